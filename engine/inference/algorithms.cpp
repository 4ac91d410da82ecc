#include "inference/algorithms.h"

#include "foundation/errorstrings.h"
#include "inference/exact/clustering.h"
#include "inference/exact/pearl.h"
#include "inference/exact/tsclustering.h"
#include "network/network.h"

#include <string>

// The list of the engine's algorithms: adding one is one row here plus its
// own folder.

namespace {

int RunClustering(VYN_network& net) { return TsClustering(&net) ? VYN_NO_ERROR : VYN_OUT_OF_MEMORY; }
int RunLinearDecomposition(VYN_network& net) {
  return TsClusteringLinearDecomp(&net) ? VYN_NO_ERROR : VYN_OUT_OF_MEMORY;
}
int RunRecursiveDecomposition(VYN_network& net) {
  return TsClusteringRecursiveDecomp(&net) ? VYN_NO_ERROR : VYN_OUT_OF_MEMORY;
}
int RunPearl(VYN_network& net) { return VYN_Infer_Pearl(&net); }
int RunNewClustering(VYN_network& net) { return VYN_new_Clustering(&net); }

using Family = VYN_algorithmFamily;

const VYN_inferenceAlgorithm kInferenceAlgorithms[] = {
    {Family::kBayesian, VYN_ALG_BN_CLUSTERING, "Join tree clustering", RunClustering},
    {Family::kBayesian, VYN_ALG_BN_HENRION, "Logic sampling", nullptr},
    {Family::kBayesian, VYN_ALG_BN_PEARL, "Polytree propagation", RunPearl},
    {Family::kBayesian, VYN_ALG_BN_LSAMPLING, "Likelihood sampling", nullptr},
    {Family::kBayesian, VYN_ALG_BN_SELF_IMPORTANCE, "Self-importance sampling", nullptr},
    {Family::kBayesian, VYN_ALG_BN_LSAMPLING_ALIAS, "Likelihood sampling", nullptr},
    {Family::kBayesian, VYN_ALG_BN_BKSAMPLING, "Backward sampling", nullptr},
    {Family::kBayesian, VYN_ALG_BN_AISSAMPLING, "AIS sampling", nullptr},
    {Family::kBayesian, VYN_ALG_BN_EPISSAMPLING, "EPIS sampling", nullptr},
    {Family::kBayesian, VYN_ALG_BN_LBP, "Loopy belief propagation", nullptr},
    {Family::kBayesian, VYN_ALG_BN_NEW_CLUSTERING, "Lauritzen-Spiegelhalter join tree", RunNewClustering},
    {Family::kBayesian, VYN_ALG_BN_LINEAR_DECOMP, "Join tree clustering with linear decomposition",
     RunLinearDecomposition},
    {Family::kBayesian, VYN_ALG_BN_RECURSIVE_DECOMP, "Join tree clustering with recursive decomposition",
     RunRecursiveDecomposition},
    {Family::kHybrid, VYN_ALG_HBN_HEPIS, "Hybrid EPIS sampling", nullptr},
    {Family::kHybrid, VYN_ALG_HBN_HLW, "Hybrid likelihood weighting", nullptr},
    {Family::kHybrid, VYN_ALG_HBN_HLBP, "Hybrid loopy belief propagation", nullptr},
    {Family::kHybrid, VYN_ALG_HBN_HLOGIC, "Hybrid logic sampling", nullptr},
    {Family::kInfluenceDiagram, VYN_ALG_ID_COOPER, "Cooper's influence-diagram solver", nullptr},
    {Family::kInfluenceDiagram, VYN_ALG_ID_SHACHTER, "Shachter's influence-diagram solver", nullptr},
    {Family::kEquation, 0, "The equation network solver", nullptr},
    {Family::kDynamic, 0, "Belief updating of dynamic networks", nullptr},
};

const char* FamilyText(Family family) {
  switch (family) {
    case Family::kBayesian:
      return "Bayesian-network";
    case Family::kHybrid:
      return "hybrid-network";
    case Family::kInfluenceDiagram:
      return "influence-diagram";
    case Family::kEquation:
      return "equation-network";
    default:
      return "dynamic-network";
  }
}

}  // namespace

VYN_algorithmRunner VYN_FindAlgorithm(VYN_algorithmFamily family, int id) {
  for (const VYN_inferenceAlgorithm& a : kInferenceAlgorithms) {
    if (a.family != family || a.id != id) continue;
    if (a.run != nullptr) return a.run;
    std::string message = std::string(a.name) + " is not available in this engine";
    ErrorH.LogError(VYN_OUT_OF_RANGE, message.c_str());
    return nullptr;
  }
  std::string message = std::string("Unknown ") + FamilyText(family) + " algorithm id " + std::to_string(id);
  ErrorH.LogError(VYN_OUT_OF_RANGE, message.c_str());
  return nullptr;
}
