#ifndef VYN_NETWORK_EVIDENCETRIAL_H
#define VYN_NETWORK_EVIDENCETRIAL_H

#include "network/handlemap.h"
#include "network/network.h"

#include <string>
#include <utility>
#include <vector>

// A trial of the evidence checks and derivations: the outcomes it assumes in
// place of what the values hold (node -> outcome, -1: not observed), read
// before those of the trial it builds on; the nodes its derivation entered;
// the node whose table forced each outcome it forced; and the refusals it
// noted (status, message) instead of logging them. With passOver a
// derivation that meets a conflict passes over that one step and goes on
// (a change that is not checked: the evidence it contradicts stays, and an
// update refuses the part).
struct VYN_network::EvidenceTrial {
  const EvidenceTrial* base = nullptr;
  bool passOver = false;
  bool conflicted = false;
  VYN_handleMap evidence;
  VYN_handleSet visited;
  VYN_handleMap support;
  std::vector<std::pair<int, std::string>> messages;
};

// Makes the trial the network's current one for as long as the scope lives,
// and puts back the one before.
class VYN_network::TrialScope {
 public:
  TrialScope(EvidenceTrial*& slot, EvidenceTrial& trial) : held(slot), before(slot) { held = &trial; }
  TrialScope(const TrialScope&) = delete;
  TrialScope& operator=(const TrialScope&) = delete;
  ~TrialScope() { held = before; }

 private:
  EvidenceTrial*& held;
  EvidenceTrial* before;
};

#endif
