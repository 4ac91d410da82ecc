#include "network/network.h"

#include "foundation/dmatrix.h"
#include "foundation/errorstrings.h"
#include "inference/algorithms.h"
#include "inference/probevidence.h"
#include "inference/updatescope.h"
#include "network/memoryguard.h"
#include "network/node.h"
#include "network/nodedef.h"
#include "network/nodeval.h"
#include "network/refusal.h"

#include <functional>
#include <string>

// The network's inference entry points: the choice of algorithm family for
// a belief update and the probability of the evidence.

namespace {

const char* const kUpdate = "update the beliefs of the network";

}  // namespace

// Every entry point runs its work under the memory guard (VYN_Guarded),
// which keeps nothing aside: the scopes of an update (the temporary nodes of
// soft evidence, relevance off, the targets kept) put the network back as
// they go, and the values it could not compute stay not valid. A lack of
// memory anywhere inside, also one a step answered with another code,
// answers -42, the last message saying what the update could not do. Every
// entry that computes goes through Derived, so that no algorithm reads a
// forced outcome kept from an earlier state.
int VYN_network::UpdateBeliefs() {
  return VYN_Guarded(this, -1, kUpdate, 0, 0, [&] { return Derived([&] { return UpdateByKind(); }); });
}

int VYN_network::Derived(const std::function<int()>& work) {
  const int res = TakeForcedAfresh();
  return res != VYN_NO_ERROR ? res : work();
}

int VYN_network::UpdateByKind() {
  if (numberOfNodes == 0) return RunFamily(VYN_algorithmFamily::kBayesian, defaultBNAlgorithm);
  bool influence = false;
  bool equation = false;
  bool hybrid = false;
  bool dynamic = false;
  for (int h = GetFirstNode(); h >= 0; h = GetNextNode(h)) {
    if (entries[h].temporalType == VYN_TEMPORAL_PLATE) {
      dynamic = true;
      break;
    }
    const VYN_nodeDefinition* def = entries[h].node->Definition();
    if (def == nullptr) continue;
    int type = def->GetType();
    if (type & (VYN_TYPE_DECISION | VYN_TYPE_UTILITY)) influence = true;
    if (type == VYN_EQUATION || type == VYN_EQUATION_SCC) equation = true;
    if (type == VYN_DCHILDHPARENT || type == VYN_DISTRIBUTION || type == VYN_HEQUATION) hybrid = true;
  }

  if (dynamic) {
    // The unrolled work must not trigger updates of this network.
    struct AutoUpdateOff {
      explicit AutoUpdateOff(int& f) : flags(f), was(f & VYN_NET_AUTO_UPDATE) { flags &= ~VYN_NET_AUTO_UPDATE; }
      ~AutoUpdateOff() { flags |= was; }
      int& flags;
      const int was;
    } off(networkFlags);
    return RunFamily(VYN_algorithmFamily::kDynamic, 0);
  }
  if (influence) {
    if (equation || hybrid) {
      return ErrorH.LogError(VYN_OUT_OF_RANGE, "Unable to handle hybrid networks in influence diagrams.");
    }
    return RunFamily(VYN_algorithmFamily::kInfluenceDiagram, defaultIDAlgorithm);
  }
  if (equation) return RunFamily(VYN_algorithmFamily::kEquation, 0);
  if (hybrid) return RunFamily(VYN_algorithmFamily::kHybrid, defaultHBNAlgorithm);
  return RunFamily(VYN_algorithmFamily::kBayesian, defaultBNAlgorithm);
}

int VYN_network::RunFamily(VYN_algorithmFamily family, int id) {
  VYN_algorithmRunner run = VYN_FindAlgorithm(family, id);
  if (run == nullptr) return VYN_OUT_OF_RANGE;
  if (family == VYN_algorithmFamily::kInfluenceDiagram) {
    const int res = ResetValuesForDiagram();
    return res != VYN_NO_ERROR ? res : run(*this);
  }
  if (family != VYN_algorithmFamily::kBayesian) return run(*this);
  VYN_softEvidenceContext context(*this);
  int res = context.Open();
  if (res != VYN_NO_ERROR) return res;
  res = run(*this);
  context.Close();
  return res;
}

int VYN_network::CallBNAlgorithm() {
  return VYN_AnswerOutOfMemory(this, kUpdate, -1, [&] {
    return Derived([&] { return RunFamily(VYN_algorithmFamily::kBayesian, defaultBNAlgorithm); });
  });
}

int VYN_network::CallIDAlgorithm() {
  return VYN_AnswerOutOfMemory(this, kUpdate, -1, [&] {
    return Derived([&] { return RunFamily(VYN_algorithmFamily::kInfluenceDiagram, defaultIDAlgorithm); });
  });
}

int VYN_network::InitializeNodeValues() {
  return VYN_Guarded(this, -1, kUpdate, 0, 0, [&] { return ResetValuesForDiagram(); });
}

int VYN_network::ResetValuesForDiagram() {
  for (int h = GetFirstNode(); h >= 0; h = GetNextNode(h)) {
    VYN_node* node = entries[h].node;
    VYN_nodeValue* value = node->Value();
    if (value == nullptr) continue;
    int k = node->Definition() != nullptr ? node->Definition()->GetNumberOfOutcomes() : 1;
    if (k < 1) k = 1;
    VYN_Dmatrix* table = nullptr;
    const bool indexed = value->GetIndexingParents().NumItems() > 0;
    value->ClearIndexingParents();
    if (value->GetValue(&table) == VYN_NO_ERROR && table != nullptr &&
        (indexed || table->GetNumberOfDimensions() != 1 || table->GetSize() != k)) {
      int res = table->Setup(&k, 1);
      if (res != VYN_NO_ERROR) return ErrorH.LogError(res);
      table->FillWith(0.0);
    }
    value->ClearValueFlag(VYN_VALUE_VALID);
  }
  return VYN_NO_ERROR;
}

int VYN_network::CallEqAlgorithm() {
  return VYN_AnswerOutOfMemory(this, kUpdate, -1, [&] {
    return Derived([&] { return RunFamily(VYN_algorithmFamily::kEquation, 0); });
  });
}

int VYN_network::CallHBNAlgorithm() {
  return VYN_AnswerOutOfMemory(this, kUpdate, -1, [&] {
    return Derived([&] { return RunFamily(VYN_algorithmFamily::kHybrid, defaultHBNAlgorithm); });
  });
}

namespace {

// True, with -1 in p and the reason logged, when a node is observed at a
// number rather than an outcome (a continuous or equation node): such
// evidence has a density, not a probability, and neither method reads it.
// Nothing changes.
bool RefuseNumberEvidence(const VYN_network& net, double& p) {
  for (int h = net.GetFirstNode(); h >= 0; h = net.GetNextNode(h)) {
    const VYN_nodeValue* v = net.GetNode(h)->Value();
    if (v == nullptr || !v->IsObserved() || v->GetEvidence() >= 0) continue;
    p = -1.0;
    VYN_Refuse(&net, VYN_WRONG_NODE_TYPE,
               "The probability of the evidence cannot be computed: " + VYN_NodeRef(&net, h) +
                   " is observed at a number, not at an outcome");
    return true;
  }
  return false;
}

}  // namespace

template <class Method>
bool VYN_network::ProbEvidenceOrOutOfMemory(double& p, Method method) {
  bool ok = false;
  const int res = VYN_AnswerOutOfMemory(this, "compute the probability of the evidence", -1, [&] {
    return Derived([&] {
      const int logged = VYN_LoggedCount();
      ok = !RefuseNumberEvidence(*this, p) && method();
      // A method that answers false for a lack of memory has logged it.
      for (int i = logged; !ok && ErrorH.GetErrorMessage(i) != nullptr; ++i) {
        if (ErrorH.GetError(i) == VYN_OUT_OF_MEMORY) return VYN_OUT_OF_MEMORY;
      }
      return VYN_NO_ERROR;
    });
  });
  if (res == VYN_NO_ERROR) return ok;
  p = -1.0;
  return false;
}

bool VYN_network::CalcProbEvidence(double& p, bool useChainRule) {
  return ProbEvidenceOrOutOfMemory(p, [&] { return VYN_ProbEvidence(*this, p, useChainRule); });
}

bool VYN_network::CalcProbEvidence_JoinTree(double& p) {
  return ProbEvidenceOrOutOfMemory(p, [&] { return VYN_ProbEvidenceJoinTree(*this, p); });
}

bool VYN_network::CalcProbEvidence_ChainRule(double& p) {
  return ProbEvidenceOrOutOfMemory(p, [&] { return VYN_ProbEvidenceChainRule(*this, p); });
}
