#include "inference/algorithms.h"

#include "equations/defequation.h"
#include "equations/equationsolver.h"
#include "foundation/errorstrings.h"
#include "inference/beliefchecks.h"
#include "inference/exact/clustering.h"
#include "inference/exact/cooper.h"
#include "inference/exact/pearl.h"
#include "inference/exact/shachter.h"
#include "inference/exact/tsclustering.h"
#include "inference/sampling/sampling.h"
#include "inference/tablenoise.h"
#include "network/dbnimpl.h"
#include "network/network.h"
#include "network/node.h"
#include "network/nodedef.h"
#include "network/nodeval.h"

#include <string>

// The list of the engine's algorithms: adding one is one row here plus its
// own folder.

namespace {

// A Bayesian-network algorithm between the checks of its input and of its
// result: 0, -4 from the tables, the algorithm's own failure (-42 when the
// join trees cannot be built), -2 when a node asked for lies in a part of
// probability 0 (VYN_beliefRefusals). It sees the tables with their float
// noise zeroed. `search` is how far the parts of probability 0 are looked
// for before it runs: the exact algorithms find them in what they compute,
// loopy propagation in no part reliably, the samplers where they draw.
template <typename Engine>
int RunChecked(VYN_network& net, Engine engine, VYN_zeroSearch search) {
  VYN_tableNoise noise;
  int res = noise.Check(net);
  if (res != VYN_NO_ERROR) {
    net.InvalidateAllBeliefs();
    return res;
  }
  VYN_beliefRefusals refusals(net, search);
  res = refusals.Before(noise.ImproperNodes());
  if (res != VYN_NO_ERROR) return res;
  if (refusals.Computes()) res = engine(&net);
  return refusals.After(res);
}

template <typename Engine>
int RunExact(VYN_network& net, Engine engine) {
  return RunChecked(net, engine, VYN_zeroSearch::kUntargeted);
}
template <typename Engine>
int RunSampler(VYN_network& net, Engine engine) {
  return RunChecked(net, engine, VYN_zeroSearch::kLoneNodes);
}

// The default engine's entries answer true on success.
template <bool (*Engine)(VYN_network*)>
int StatusOf(VYN_network* net) {
  return Engine(net) ? VYN_NO_ERROR : VYN_OUT_OF_MEMORY;
}

int RunClustering(VYN_network& net) { return RunExact(net, StatusOf<TsClustering>); }
int RunLinearDecomposition(VYN_network& net) { return RunExact(net, StatusOf<TsClusteringLinearDecomp>); }
int RunRecursiveDecomposition(VYN_network& net) { return RunExact(net, StatusOf<TsClusteringRecursiveDecomp>); }
int RunPearl(VYN_network& net) { return RunExact(net, VYN_Infer_Pearl); }
int RunNewClustering(VYN_network& net) { return RunExact(net, VYN_new_Clustering); }

int RunLogicSampling(VYN_network& net) { return RunSampler(net, VYN_Infer_Henrion); }
int RunLikelihoodSampling(VYN_network& net) { return RunSampler(net, VYN_Infer_LSampling); }
int RunSelfImportance(VYN_network& net) { return RunSampler(net, VYN_Infer_Self_Importance); }
int RunBackwardSampling(VYN_network& net) { return RunSampler(net, VYN_Infer_Bksampling); }
int RunAISSampling(VYN_network& net) { return RunSampler(net, VYN_Infer_AISsampling); }
int RunEPISSampling(VYN_network& net) { return RunSampler(net, VYN_Infer_EPISsampling); }
int RunLoopyPropagation(VYN_network& net) { return RunChecked(net, VYN_Infer_LBP, VYN_zeroSearch::kEverywhere); }
int RunHybridEPIS(VYN_network& net) { return VYN_Infer_HEPISsampling(&net); }
int RunHybridLikelihood(VYN_network& net) { return VYN_Infer_HLWsampling(&net); }
int RunHybridLoopy(VYN_network& net) { return VYN_Infer_HLBP(&net); }
int RunHybridLogic(VYN_network& net) { return VYN_Infer_HLOGICsampling(&net); }

// The influence-diagram solvers: one solver on the stack per solve. A
// solver works on a copy of the diagram, which takes the tables as every
// algorithm sees them; a broken table is refused here, by its node's name.
template <typename Solver>
int RunSolver(VYN_network& net) {
  VYN_tableNoise noise;
  int res = noise.Check(net);
  if (res != VYN_NO_ERROR) return res;
  Solver solver;
  res = solver.Solve(&net);
  solver.CleanUp(0);
  return res;
}

// A dynamic network is unrolled and the unrolled network updated.
int RunDynamic(VYN_network& net) {
  VYN_dbnImpl* extension = net.Dbn();
  if (extension == nullptr) return ErrorH.LogError(VYN_OUT_OF_MEMORY);
  return extension->UpdateBeliefs();
}

// The equation algorithm: evidence derived by an earlier run is dropped and
// every unobserved value invalidated; then automatic discretisation sends
// the network to the discretised solve (which needs a node with intervals),
// evidence on a node with parents to the conversion to a hybrid network,
// and any other network to the equation solver.
int RunEquationNetwork(VYN_network& net) {
  for (int h = net.GetFirstNode(); h >= 0; h = net.GetNextNode(h)) {
    VYN_nodeValue* value = net.GetNode(h)->Value();
    if (value != nullptr) value->ClearPropagatedEvidence();
  }
  net.InvalidateAllBeliefs();
  if (net.IsAutoDiscretizeEnabled()) {
    bool intervals = false;
    for (int h = net.GetFirstNode(); h >= 0 && !intervals; h = net.GetNextNode(h)) {
      const auto* def = dynamic_cast<const VYN_equation*>(net.GetNode(h)->Definition());
      intervals = def != nullptr && !def->GetDiscIntervals().empty();
    }
    if (!intervals) {
      return ErrorH.LogError(VYN_WRONG_NODE_TYPE, "At least one node with discretization intervals is required.");
    }
    VYN_algorithmRunner run = VYN_FindAlgorithm(VYN_algorithmFamily::kEquation, VYN_ALG_EQ_DISCRETIZED);
    return run != nullptr ? run(net) : VYN_OUT_OF_RANGE;
  }
  for (int h = net.GetFirstNode(); h >= 0; h = net.GetNextNode(h)) {
    const VYN_nodeValue* value = net.GetNode(h)->Value();
    if (value != nullptr && (value->GetValueFlags() & VYN_VALUE_EVIDENCE) != 0 && net.NumParents(h) > 0) {
      VYN_algorithmRunner run = VYN_FindAlgorithm(VYN_algorithmFamily::kEquation, VYN_ALG_EQ_HYBRID);
      return run != nullptr ? run(net) : VYN_OUT_OF_RANGE;
    }
  }
  VYN_equationSolver solver(&net);
  return solver.Solve();
}

int RunDiscretized(VYN_network& net) { return VYN_SolveDiscretized(net); }
int RunAsHybrid(VYN_network& net) { return ConvertToHbnAndSolve(net); }

using Family = VYN_algorithmFamily;

const VYN_inferenceAlgorithm kInferenceAlgorithms[] = {
    {Family::kBayesian, VYN_ALG_BN_CLUSTERING, "Join tree clustering", RunClustering},
    {Family::kBayesian, VYN_ALG_BN_HENRION, "Logic sampling", RunLogicSampling},
    {Family::kBayesian, VYN_ALG_BN_PEARL, "Polytree propagation", RunPearl},
    {Family::kBayesian, VYN_ALG_BN_LSAMPLING, "Likelihood sampling", RunLikelihoodSampling},
    {Family::kBayesian, VYN_ALG_BN_SELF_IMPORTANCE, "Self-importance sampling", RunSelfImportance},
    {Family::kBayesian, VYN_ALG_BN_LSAMPLING_ALIAS, "Likelihood sampling", RunLikelihoodSampling},
    {Family::kBayesian, VYN_ALG_BN_BKSAMPLING, "Backward sampling", RunBackwardSampling},
    {Family::kBayesian, VYN_ALG_BN_AISSAMPLING, "AIS sampling", RunAISSampling},
    {Family::kBayesian, VYN_ALG_BN_EPISSAMPLING, "EPIS sampling", RunEPISSampling},
    {Family::kBayesian, VYN_ALG_BN_LBP, "Loopy belief propagation", RunLoopyPropagation},
    {Family::kBayesian, VYN_ALG_BN_NEW_CLUSTERING, "Lauritzen-Spiegelhalter join tree", RunNewClustering},
    {Family::kBayesian, VYN_ALG_BN_LINEAR_DECOMP, "Join tree clustering with linear decomposition",
     RunLinearDecomposition},
    {Family::kBayesian, VYN_ALG_BN_RECURSIVE_DECOMP, "Join tree clustering with recursive decomposition",
     RunRecursiveDecomposition},
    {Family::kHybrid, VYN_ALG_HBN_HEPIS, "Hybrid EPIS sampling", RunHybridEPIS},
    {Family::kHybrid, VYN_ALG_HBN_HLW, "Hybrid likelihood weighting", RunHybridLikelihood},
    {Family::kHybrid, VYN_ALG_HBN_HLBP, "Hybrid loopy belief propagation", RunHybridLoopy},
    {Family::kHybrid, VYN_ALG_HBN_HLOGIC, "Hybrid logic sampling", RunHybridLogic},
    {Family::kInfluenceDiagram, VYN_ALG_ID_COOPER, "Cooper's influence-diagram solver", RunSolver<VYN_CooperSolver>},
    {Family::kInfluenceDiagram, VYN_ALG_ID_SHACHTER, "Shachter's influence-diagram solver",
     RunSolver<VYN_ShachterSolver>},
    {Family::kEquation, VYN_ALG_EQ_ENTRY, "The equation algorithm", RunEquationNetwork},
    {Family::kEquation, VYN_ALG_EQ_DISCRETIZED, "Discretised solving of equation networks", RunDiscretized},
    {Family::kEquation, VYN_ALG_EQ_HYBRID, "Solving equation networks as hybrid networks", RunAsHybrid},
    {Family::kDynamic, 0, "Belief updating of dynamic networks", RunDynamic},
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
