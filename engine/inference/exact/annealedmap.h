#ifndef VYN_INFERENCE_EXACT_ANNEALEDMAP_H
#define VYN_INFERENCE_EXACT_ANNEALEDMAP_H

#include "foundation/randgen.h"

#include <vector>

class VYN_intArray;
class VYN_network;

// Annealed MAP: searches by simulated annealing for the most probable joint
// configuration of chosen nodes (the MAP nodes) given evidence on others. The
// search sets evidence on the network it is given and runs that network's
// ordinary belief updating for one target at a time, so any Bayesian-network
// algorithm of the network serves as its inference step; callers pass a
// copy (VYN_network::AnnealedMAP does). A searcher serves one search and
// owns its random generator.
class VYN_annealedMAP {
 public:
  VYN_annealedMAP();

  // mapNodes and evidenceNodes hold handles, evidenceStates the observed
  // outcome of each evidence node; mapStates has one entry per MAP node and
  // receives the best configuration by position. probMAP receives
  // P(configuration | evidence), probEvidence P(evidence) (1 without
  // evidence). seed 0 means time and clock. The parameters are the
  // network's annealed MAP parameters.
  //
  // 0 on success. On failure nothing is written to the outputs: -2 for a bad
  // handle, outcome or repeated node (logged); -26 for impossible evidence
  // or a MAP node whose beliefs a belief update leaves not valid (logged);
  // the status of a failed belief update, evidence setting or probability
  // of evidence otherwise. A MAP node with one outcome stays at state 0 and
  // is never visited. The network keeps the evidence and targets of the
  // search.
  int SimulatedMAP(VYN_network& net, VYN_intArray& mapNodes, VYN_intArray& mapStates, VYN_intArray& evidenceNodes,
                   VYN_intArray& evidenceStates, double& probMAP, double& probEvidence, int seed);
  // The specific heat of one temperature step's scores against the best
  // score so far; 0 for no scores or a negative variance.
  double CalculateSpecHeat(const std::vector<double>& scores, const double& T);

 private:
  // The posterior of a MAP node given the evidence set now: it becomes the
  // only target and the beliefs are updated. 0 or a failure status.
  int Visit(VYN_network& net, int node, std::vector<double>& posterior);
  int Search(VYN_network& net, const std::vector<int>& nodes, std::vector<int>& config);
  int Run(VYN_network& net, VYN_intArray& mapNodes, VYN_intArray& mapStates, VYN_intArray& evidenceNodes,
          VYN_intArray& evidenceStates, double& probMAP, double& probEvidence, int seed);

  struct MapRecord {
    int handle;
    int outcomes;
    std::vector<double> posterior;  // the last one seen
  };

  double bestScore = 0.0;
  std::vector<int> bestConfiguration;
  double coolingFactor = 0.8;
  double finalTemperature = 0.001;
  double initialTemperature = 0.99;
  double reheatFactor = 0.1;
  int sweepsPerTemperature = 1;
  int reheatAfter = 10;
  int stopAfter = 20;
  std::vector<double> history;
  double maxSpecificHeat = 0.0;
  double maxHeatTemperature = 0.99;
  std::vector<MapRecord> records;
  VYN_randGen generator;
};

#endif
