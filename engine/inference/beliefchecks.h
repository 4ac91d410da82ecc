#ifndef VYN_INFERENCE_BELIEFCHECKS_H
#define VYN_INFERENCE_BELIEFCHECKS_H

#include "inference/exact/zeroparts.h"

#include <memory>
#include <vector>

class VYN_network;
class VYN_targetsKeeper;

// What a Bayesian-network update answers where the network, or a part of
// it, has probability 0 (its evidence is impossible, or its tables leave no
// configuration possible). The nodes asked for are the targets, or every
// node when none is set. A node asked for whose part (VYN_networkParts)
// has probability 0 is refused: the update answers -2 naming the first such
// node in handle order (the first that is not observed, when there is one),
// and no belief of that part that is not observed stays valid. A node asked
// for in a part of positive probability is computed whatever the other
// parts hold, and a part of probability 0 holding no node asked for
// refuses nothing.
//
// One object serves one update, around its algorithm:
//   Before(), then the algorithm when Computes(), then After(status).
// The parts of probability 0 are found before the algorithm runs as far as
// `search` reaches, and the algorithm does not see them; the algorithm
// finds the others itself, by leaving a node asked for without valid
// beliefs.
class VYN_beliefRefusals {
 public:
  VYN_beliefRefusals(VYN_network& network, VYN_zeroSearch search);
  ~VYN_beliefRefusals();
  VYN_beliefRefusals(const VYN_beliefRefusals&) = delete;
  VYN_beliefRefusals& operator=(const VYN_beliefRefusals&) = delete;

  // Before the algorithm, with the tables as it will see them (`improper`:
  // VYN_tableNoise::ImproperNodes): the parts of probability 0 holding a
  // node asked for are found, and the targets changed until After so that
  // the algorithm computes the other parts only. 0, or the failure of the
  // relevance reduction (logged; every belief that is not observed then
  // loses VYN_VALUE_VALID).
  int Before(const std::vector<int>& improper);
  // Whether any node asked for is left to compute.
  bool Computes() const { return computes; }
  // After the algorithm, given its status: beliefs that are not a
  // distribution (an entry NaN, infinite or negative, or no positive sum)
  // lose VYN_VALUE_VALID; after a success every observed node (entered or
  // forced evidence) of a part not refused holds its outcome as valid
  // beliefs; a node asked for that the algorithm left without
  // valid beliefs refuses its part too. Every refused part loses its
  // beliefs that are not observed. Answers the algorithm's failure when it
  // failed, else -2 for a refusal, logged with a message naming the node:
  //   "The evidence is impossible: the beliefs of node [X] cannot be
  //   computed" when X's part holds evidence and its tables alone leave it a
  //   positive probability;
  //   "The table of node [Z] makes the probability of the network 0:
  //   beliefs cannot be computed" when Z is X itself, else with "the
  //   beliefs of node [X] cannot be computed" after the colon, Z being the
  //   node of X's part whose table makes its probability 0 (the first, in
  //   partial order, at which the probability of the nodes up to it falls
  //   to 0);
  //   "The beliefs of node [X] cannot be computed" when neither is found.
  // Else 0.
  int After(int status);

 private:
  void Refuse(int part);
  // With targets set: each node of `improper` in a part that is computed
  // and holds a node asked for becomes a target until After.
  int AskImproper(const std::vector<int>& improper, const std::vector<char>& holdsAsked);
  int LogRefusal();

  VYN_network& net;
  VYN_zeroSearch search;
  VYN_networkParts parts;
  std::vector<char> asked;     // by handle
  std::vector<char> refused;   // by part
  std::vector<int> zeroColumns;
  // By part (empty: none): parts left uncomputed that hold a table that is
  // not a distribution, whose beliefs an algorithm may write without it.
  std::vector<char> unweighed;
  std::unique_ptr<VYN_targetsKeeper> targets;  // while the refused parts are hidden
  bool computes = true;
};

#endif
