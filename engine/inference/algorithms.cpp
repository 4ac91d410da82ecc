#include "inference/algorithms.h"

#include "definitions/cidefinition.h"
#include "equations/defequation.h"
#include "equations/equationsolver.h"
#include "foundation/dmatrix.h"
#include "foundation/doublearray.h"
#include "foundation/errorstrings.h"
#include "foundation/intarray.h"
#include "inference/exact/clustering.h"
#include "inference/exact/cooper.h"
#include "inference/exact/pearl.h"
#include "inference/exact/shachter.h"
#include "inference/exact/tsclustering.h"
#include "inference/probevidence.h"
#include "inference/sampling/sampling.h"
#include "network/dbnimpl.h"
#include "network/network.h"
#include "network/node.h"
#include "network/nodedef.h"
#include "network/nodeval.h"

#include <cmath>
#include <limits>
#include <string>

// The list of the engine's algorithms: adding one is one row here plus its
// own folder.

namespace {

// The exact engines: 0, -4 or -2 from the checks of their input, the
// engine's own failure (-42 when the join trees cannot be built), -2 when
// beliefs asked for cannot be computed. They see the tables with their
// float noise zeroed.
template <typename Engine>
int RunExact(VYN_network& net, Engine engine) {
  VYN_tableNoise noise;
  int res = VYN_CheckBeliefInputs(net, noise, false);
  if (res != VYN_NO_ERROR) return res;
  res = engine(&net);
  if (res != VYN_NO_ERROR) return res;
  return VYN_CheckBeliefsComputed(net);
}

// The samplers and loopy propagation: the same checks of the tables and of
// the beliefs, and of the evidence what they never draw (evidence of
// probability 0 that they draw leaves them without useful samples, -5,
// their own answer).
template <typename Engine>
int RunSampler(VYN_network& net, Engine engine) {
  VYN_tableNoise noise;
  int res = VYN_CheckBeliefInputs(net, noise, true);
  if (res != VYN_NO_ERROR) return res;
  res = engine(&net);
  if (res != VYN_NO_ERROR) return res;
  return VYN_CheckBeliefsComputed(net);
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

// The numbers the algorithms read of a node's definition: the weights of a
// canonical model (its CPT is derived from them, and may be too large to
// make; `canonical` is then set), else its table; null when it has none or
// holds utilities or decisions.
VYN_Dmatrix* ProbabilityTable(VYN_node& node, VYN_ciDefinition*& canonical) {
  canonical = nullptr;
  VYN_nodeDefinition* definition = node.Definition();
  if (definition == nullptr || (definition->GetType() & (VYN_TYPE_DECISION | VYN_TYPE_UTILITY)) != 0) {
    return nullptr;
  }
  if ((canonical = dynamic_cast<VYN_ciDefinition*>(definition)) != nullptr) return &canonical->GetCiWeights();
  VYN_Dmatrix* table = nullptr;
  return definition->GetDefinition(&table) == VYN_NO_ERROR ? table : nullptr;
}

// Whether a value's numbers can be beliefs: finite and non-negative, every
// run of the node's outcomes with a positive sum.
bool IsDistribution(VYN_nodeValue& value) {
  VYN_Dmatrix* beliefs = nullptr;
  if (value.GetValue(&beliefs) != VYN_NO_ERROR || beliefs == nullptr) return false;
  const int size = beliefs->GetSize();
  const int dims = beliefs->GetNumberOfDimensions();
  const int run = dims > 0 ? beliefs->GetSizeOfDimension(dims - 1) : 0;
  if (size < 1 || run < 1) return false;
  double sum = 0.0;
  for (int i = 0; i < size; ++i) {
    const double x = beliefs->Subscript(i);
    if (!(x >= 0.0) || !std::isfinite(x)) return false;
    sum += x;
    if ((i + 1) % run != 0) continue;
    if (!(sum > 0.0)) return false;
    sum = 0.0;
  }
  return true;
}

bool IsObserved(VYN_network& net, int h) {
  VYN_node* node = net.GetNode(h);
  return node != nullptr && node->Value() != nullptr && node->Value()->IsObserved();
}

bool ParentsObserved(VYN_network& net, int h) {
  const VYN_intArray& parents = net.GetParents(h);
  for (int k = 0; k < parents.NumItems(); ++k) {
    if (!IsObserved(net, parents.Subscript(k))) return false;
  }
  return true;
}

int RunLogicSampling(VYN_network& net) { return RunSampler(net, VYN_Infer_Henrion); }
int RunLikelihoodSampling(VYN_network& net) { return RunSampler(net, VYN_Infer_LSampling); }
int RunSelfImportance(VYN_network& net) { return RunSampler(net, VYN_Infer_Self_Importance); }
int RunBackwardSampling(VYN_network& net) { return RunSampler(net, VYN_Infer_Bksampling); }
int RunAISSampling(VYN_network& net) { return RunSampler(net, VYN_Infer_AISsampling); }
int RunEPISSampling(VYN_network& net) { return RunSampler(net, VYN_Infer_EPISsampling); }
int RunLoopyPropagation(VYN_network& net) { return RunSampler(net, VYN_Infer_LBP); }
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

VYN_tableNoise::~VYN_tableNoise() {
  for (auto it = zeroed.rbegin(); it != zeroed.rend(); ++it) it->table->Subscript(it->index) = it->stored;
  for (VYN_ciDefinition* ci : rederived) ci->MarkCptOutOfDate();
}

int VYN_tableNoise::Check(VYN_network& net) {
  for (int h = net.GetFirstNode(); h >= 0; h = net.GetNextNode(h)) {
    VYN_node* node = net.GetNode(h);
    VYN_ciDefinition* canonical = nullptr;
    VYN_Dmatrix* table = node != nullptr ? ProbabilityTable(*node, canonical) : nullptr;
    if (table == nullptr) continue;
    const std::size_t before = zeroed.size();
    VYN_doubleArray& items = table->GetItems();
    const int size = items.GetSize();
    for (int i = 0; i < size; ++i) {
      double& x = items.Subscript(i);
      if (x >= 0.0 && x <= std::numeric_limits<double>::max()) continue;
      if (!(x >= -VYN_TABLE_NOISE && x < 0.0)) {
        const std::string message = std::string("The table of node [") + node->GetId() +
                                    "] holds NaN, an infinity or a negative number: beliefs cannot be computed";
        return ErrorH.LogError(VYN_INVALID_VALUE, message.c_str());
      }
      zeroed.push_back({table, i, x});
      x = 0.0;
    }
    if (canonical != nullptr && zeroed.size() != before) {
      rederived.push_back(canonical);
      canonical->MarkCptOutOfDate();
    }
  }
  return VYN_NO_ERROR;
}

int VYN_CheckBeliefInputs(VYN_network& net, VYN_tableNoise& noise, bool sampling) {
  int res = noise.Check(net);
  for (int h = net.GetFirstNode(); h >= 0 && res == VYN_NO_ERROR; h = net.GetNextNode(h)) {
    if (IsObserved(net, h) && (!sampling || ParentsObserved(net, h))) res = net.CheckOutcomePossible(h);
  }
  // Evidence is vetted as it is entered only while relevance and functional
  // determination are on; otherwise a combination of probability 0 is
  // looked for here (by a join tree, so not for the samplers).
  const int vetting = VYN_NET_RELEVANCE | VYN_NET_FUNCTION_DETERMINE;
  if (res == VYN_NO_ERROR && !sampling && (net.networkFlags & vetting) != vetting &&
      net.IsThereAnyEvidence() == 1 && VYN_ProbEvidenceOfObserved(net) == 0.0) {
    res = ErrorH.LogError(VYN_OUT_OF_RANGE, "The evidence is impossible: its probability is 0");
  }
  if (res != VYN_NO_ERROR) net.InvalidateAllBeliefs();
  return res;
}

int VYN_CheckBeliefsComputed(VYN_network& net) {
  const bool targetsOnly = net.GetNumberOfTargets() > 0;
  int failed = -1;
  for (int h = net.GetFirstNode(); h >= 0; h = net.GetNextNode(h)) {
    VYN_node* node = net.GetNode(h);
    VYN_nodeValue* value = node != nullptr ? node->Value() : nullptr;
    if (value == nullptr || value->GetType() != VYN_BELIEFVECTOR) continue;
    if (value->IsValueValid() && !IsDistribution(*value)) value->ClearValueFlag(VYN_VALUE_VALID);
    if (failed < 0 && !value->IsValueValid() && (!targetsOnly || net.IsTarget(h) == 1)) failed = h;
  }
  if (failed < 0) return VYN_NO_ERROR;
  const std::string node = std::string("[") + net.GetNode(failed)->GetId() + "]";
  std::string message;
  if (net.IsThereAnyEvidence() == 1) {
    message = "The evidence is impossible: the beliefs of node " + node + " cannot be computed";
    // Beliefs written before the computation showed it (evidence that the
    // relevance reduction instantiated) go too.
    net.InvalidateAllBeliefs();
  } else if (const int culprit = VYN_ZeroProbabilityNode(net); culprit >= 0) {
    message = std::string("The table of node [") + net.GetNode(culprit)->GetId() +
              "] makes the probability of the network 0: beliefs cannot be computed";
  } else {
    message = "The beliefs of node " + node + " cannot be computed";
  }
  return ErrorH.LogError(VYN_OUT_OF_RANGE, message.c_str());
}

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
