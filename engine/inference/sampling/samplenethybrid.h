#ifndef VYN_INFERENCE_SAMPLING_SAMPLENETHYBRID_H
#define VYN_INFERENCE_SAMPLING_SAMPLENETHYBRID_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class HBNSamplingAdapter;
class VYN_hybridSampleNode;

// Sample network flags.
constexpr int VYN_SNET_LBP_DONE = 0x1;    // loopy propagation already ran
constexpr int VYN_SNET_EPIS = 0x2;        // EPIS sampling under way
constexpr int VYN_SNET_IN_LBP = 0x4;      // loopy propagation run for beliefs
constexpr int VYN_SNET_SELECTIVE = 0x8;   // selective message schedule
constexpr int VYN_SNET_UNUSABLE = 0x10;   // an observed deterministic node has no free parent

// Approximate inference on a whole network of discrete and continuous
// hybrid nodes: one sample node per network node, the evidence prepared
// (evidence ancestors, revise parents with their inverse equations, values
// that deterministic relations imply), and the algorithms: likelihood
// weighting, logic sampling, loopy propagation with beliefs and EPIS
// sampling. Results go into the node values through the sample nodes. The
// adapter and its network must outlive the sample network; the network must
// not change meanwhile (inverse equations it lacks are stored in its
// equation elements).
//
// Nodes sit in a dense array in handle order (handles may have gaps and be
// in any order along the arcs); every draw visits them parents first, and a
// revise parent after the observed node its value is solved from.
class VYN_hybridSampleNet {
 public:
  // Builds and prepares the sample nodes. A network that cannot be sampled
  // leaves GetStatus() VYN_OUT_OF_RANGE, logged with the node's identifier
  // (a node whose definition is not a hybrid one, an element its kind cannot
  // use, an element matrix that does not fit its discrete parents, a
  // continuous range that is not finite with its upper bound above the
  // lower); memory failure VYN_OUT_OF_MEMORY (logged). An observed
  // deterministic node without a free parent, or an inverse equation that
  // cannot be made, makes the network VYN_SNET_UNUSABLE.
  explicit VYN_hybridSampleNet(HBNSamplingAdapter* adapter);
  VYN_hybridSampleNet(const VYN_hybridSampleNet&) = delete;
  VYN_hybridSampleNet& operator=(const VYN_hybridSampleNet&) = delete;
  ~VYN_hybridSampleNet();

  int GetStatus() const { return status; }
  int GetCount() const { return count; }
  int GetFlags() const { return flags; }
  HBNSamplingAdapter* GetAdapter() const { return adapter; }
  // The sample node of a network handle, or null.
  VYN_hybridSampleNode* GetNode(int handle) const;

  // The algorithms. 0; VYN_OUT_OF_RANGE for an unusable network or one that
  // failed to build; VYN_NO_USEFUL_SAMPLES when 100 times the sample count
  // of consecutive draws had weight 0 (nothing written) or some non-observed
  // node got no weight (it stays not valid, the others are written);
  // VYN_OUT_OF_MEMORY. Hybrid logic sampling ignores evidence, so it refuses
  // a network with any, an unusable one included (VYN_NO_USEFUL_SAMPLES,
  // logged with why, and kept as GetStatus()); EPIS
  // sampling without evidence is logic sampling. The argument of the loopy
  // and EPIS forms selects the selective message schedule.
  int HBN_HLW_Sampling();
  int HBN_HLogic_Sampling();
  int HBN_HLBP(bool selective);
  int HBN_HEPIS_Sampling(bool selective);
  // The messages of loopy propagation (iterations passes), then, outside a
  // run for beliefs, the importance tables; runs once per sample network
  // outside a run for beliefs.
  void HLBP();

  // One importance sample over all nodes; its weight (0 once a factor is 0).
  double OneImportanceSample();
  // Solves the revise parents of the node (an observed deterministic one)
  // from its value and multiplies w by the density of the last one reached.
  void EvaluateReviseParent(const int& handle, double& w);
  // Values implied by the node's evidence through equations: a free parent
  // solved from the inverse, children computed from fully observed parents;
  // repeated for every node so fixed.
  void PrePropagateEvidence(const int& handle);
  // Prepares the inverse equations of an observed deterministic node and
  // chooses its revise parent (following deterministic parents up to a
  // chance node). 0, or VYN_OUT_OF_RANGE when no parent is free or an
  // inverse cannot be made.
  int MarkSampleReviseNodes(const int& handle);
  // Marks the node and its ancestors (passing observed nodes unmarked).
  void MarkEvidenceAncestors(const int& handle);
  // The product of every node's takeSample(), stopping at 0.
  double OneLogicSample();

  // Operations over all nodes (a node counts as observed by its sample
  // node's evidence flag).
  void InitAllWeights();
  void InitAllMessages();
  void NormalizeAllWeights();
  void CalculateBeliefs();
  void CalculateLambdaMessages();
  void CalculateICPTs();
  void AddSample(double w);
  void SwitchAllMessages();
  void NormalizeAllMessages();
  void InitAllNULLMessages();
  void SwitchMessageFlags();
  void ClearAllSamples();
  void MarkAllEvidenceChildren(VYN_hybridSampleNode* node);
  void MarkAllEvidenceParents(VYN_hybridSampleNode* node);
  // The mean distance of the non-observed nodes to the other network's
  // nodes of the same handles: -2 for another adapter, NaN without nodes.
  double CalculateDistance(VYN_hybridSampleNet& other);
  // The summed distance of the non-observed nodes with that identifier: -2
  // for another adapter, 0 without nodes.
  double CalculateDistance(VYN_hybridSampleNet& other, const std::string& id);

  // Loopy propagation steps, each for one sending node.
  void InitAllMessageUpdateFlags();
  void CalculateChancePIMessages(VYN_hybridSampleNode* x);
  void CalculateEquationPIMessages(VYN_hybridSampleNode* x);
  void CalculateChanceLambdaMessages(VYN_hybridSampleNode* x);
  void CalculateEquationLambdaMessages(VYN_hybridSampleNode* x);
  void CalculateEvidenceChanceLambdaMessages(VYN_hybridSampleNode* x);
  void CalculateEvidenceEquationLambdaMessages(VYN_hybridSampleNode* x);

  // The node's type bits, read once at construction.
  bool IsDeterministic(const VYN_hybridSampleNode* node) const;
  // Notes a memory failure inside an operation that returns nothing; the
  // running algorithm answers VYN_OUT_OF_MEMORY.
  void NoteOutOfMemory() { outOfMemory = true; }

  // Fixed settings of loopy propagation and of every continuous message.
  // Each message is drawn from messageSamples samples (MessageDraws()),
  // but in loopy propagation for beliefs from a quarter of the network's
  // sample count when that is more: there the beliefs come from the
  // messages, and more samples must make them better.
  const int messageSamples = 250;
  const int innerSamples = 12;
  const int iterations = 4;
  const double emTolerance = 0.001;
  const int components = 2;
  const double regulariser = 10.0;
  const int productSampler = 1;
  int MessageDraws() const { return messageDraws; }

 private:
  int Build();
  // Refuses what cannot be sampled: VYN_OUT_OF_RANGE with a message.
  int CheckNode(int handle) const;
  int LinkNode(VYN_hybridSampleNode& node);
  // The order every draw visits the nodes in.
  int MakeSamplingOrder();
  // The evidence marks, revise parents and pre-propagated values of the
  // construction.
  int PrepareEvidence();
  void MarkAncestorsFrom(int start, std::vector<char>& visited);
  // The inverse equations of an observed deterministic node's element for
  // every continuous parent, made where missing. 0 or VYN_OUT_OF_RANGE.
  int PrepareInverses(VYN_hybridSampleNode& node);
  // Draws samples until the sample count has positive weight;
  // VYN_NO_USEFUL_SAMPLES after too many consecutive zero weights.
  template <class Draw>
  int Collect(Draw draw);
  // Writes every node; see the algorithms.
  int WriteAll();
  // Normalises the weights, then WriteAll.
  int Finish();
  // Logs the memory failure of an algorithm; VYN_OUT_OF_MEMORY.
  static int OutOfMemory();
  template <class Weight>
  void SendLambdaMessages(VYN_hybridSampleNode* x, Weight weight);
  bool AnyEvidence() const;
  // For every node or every non-observed one, in array order.
  template <class Op>
  void ForAll(Op op);
  template <class Op>
  void ForUnobserved(Op op);

  std::vector<std::unique_ptr<VYN_hybridSampleNode>> nodes;
  HBNSamplingAdapter* adapter;
  int count = 0;
  int flags = 0;
  int status = 0;
  bool outOfMemory = false;
  int messageDraws = messageSamples;
  std::vector<int> indexOf;           // dense index by handle, -1 for none
  std::vector<int> order;             // dense indexes, the order of draws
  std::vector<char> deterministic;    // by dense index
};

#endif
