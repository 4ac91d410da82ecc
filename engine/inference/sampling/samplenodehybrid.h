#ifndef VYN_INFERENCE_SAMPLING_SAMPLENODEHYBRID_H
#define VYN_INFERENCE_SAMPLING_SAMPLENODEHYBRID_H

#include "equations/defhybrid.h"
#include "equations/mixgaussian.h"
#include "foundation/doublearray.h"
#include "foundation/intarray.h"
#include "inference/sampling/messagehybrid.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

class VYN_Helement;
class VYN_hybridSampleNet;
class VYN_node;

// Sample node types (GetSampleNodeType).
constexpr int VYN_SAMPLE_NODE_DISCRETE = 0;
constexpr int VYN_SAMPLE_NODE_CONTINUOUS = 1;

// Sample node flags.
constexpr int VYN_SNODE_EVIDENCE = 0x1;           // observed, or fixed by evidence pre-propagation
constexpr int VYN_SNODE_EVIDENCE_ANCESTOR = 0x2;  // a non-observed ancestor of an observed node
constexpr int VYN_SNODE_REVISE_PARENT = 0x4;      // its value is solved from an observed child
constexpr int VYN_SNODE_CHILDREN_OBSERVED = 0x8;  // has children, all observed
constexpr int VYN_SNODE_PARENTS_OBSERVED = 0x10;  // has parents, all observed
constexpr int VYN_SNODE_REVISED = 0x20;           // deterministic, its evidence pushed to reviseParent

// Weight bins of a continuous node's range.
constexpr int VYN_HISTOGRAM_BINS = 50;
// Draws a continuous importance draw makes to land inside the node's range.
constexpr int VYN_IMPORTANCE_DRAW_LIMIT = 1000;

// One node of the hybrid sample network: the node's current value during
// sampling, its evidence, its neighbours, the weights it accumulates, its
// importance table and, for loopy propagation, its messages (all owned).
// Parents and children are listed discrete ones first, then continuous
// ones, each group in the network's order. The element that applies is the
// one of the discrete parents' current states (coordinates), given the
// continuous parents' current values (SetValues).
//
// An equation element stands for a point mass wherever a node draws from
// or weighs an element: its draw is its value, its probability 1 at that
// value exactly and 0 elsewhere, its Gaussian approximation (value, 0).
// Probabilities that an element cannot give (negative, NaN) count as 0, and
// a ratio whose denominator is 0 weighs 0.
class VYN_hybridSampleNode {
 public:
  // id from the adapter, no neighbours, no messages, no importance table.
  VYN_hybridSampleNode(VYN_hybridSampleNet* net, int handle);
  VYN_hybridSampleNode(const VYN_hybridSampleNode&) = delete;
  VYN_hybridSampleNode& operator=(const VYN_hybridSampleNode&) = delete;
  // CleanUp.
  virtual ~VYN_hybridSampleNode();

  virtual int GetSampleNodeType() const = 0;
  // The distance of the accumulated weights (discrete: the weights;
  // continuous: the histogram) to the other node's: the square root of the
  // summed squared differences of their square roots. 0 in the base and for
  // a node of the other kind.
  virtual double CalculateDistance(VYN_hybridSampleNode& other);
  virtual int GetCurrentState(double& value);
  virtual int GetCurrentState(int& state);
  virtual int* GetCurrentStatePointer();
  virtual void SetCurrentState(const double& value);
  virtual void SetCurrentState(const int& state);
  virtual int GetEvidence(double& value) const;
  virtual int GetEvidence(int& state) const;
  // The messages of loopy propagation, made uniform: those over the node's
  // values (observed nodes have none; in the selective schedule only
  // evidence ancestors get the ones from their children) and those from
  // every parent (a point mass at an observed parent's evidence).
  virtual void InitAllMessages();
  // The probability (density) of the present value under the element that
  // applies.
  virtual double currentWeight() = 0;
  // Moments 0; weights, samples and histogram emptied.
  virtual void InitWeight();
  virtual void ClearSamples();
  // Accumulates the present value with weight w.
  virtual void AddSample(double w);
  // Weights (histogram) and moments divided by the weights' sum when it is
  // positive: the moments become mean and variance.
  virtual void NormalizeWeight();
  // A forward draw from the element, and its weight: 1 for a value; for an
  // outcome the sum of the element's row, which it is drawn from divided by
  // (so that the weighted samples come to the row as it is); 0 when the
  // element cannot draw.
  virtual double takeSample() = 0;
  // An importance draw (importance table, lambda or element); its weight.
  virtual double takeImportanceSample() = 0;
  // The belief message's distribution into the node's value (no algorithm
  // uses it). 0, or the value's failure.
  virtual int WriteBeliefsBack(VYN_node* node);
  // The accumulated weights into the node's value, marked valid. 0;
  // VYN_NO_USEFUL_SAMPLES for a non-observed node without weight (its value
  // stays not valid); or the value's failure.
  virtual int WriteWeightsBack(VYN_node* node);
  virtual void CalculateICPT();
  virtual void CalculateBelief();
  virtual void CalculateLambdaMessage();
  // Draws from the element times the message (the element alone when the
  // message is missing or uniform); answers the density drawn from at the
  // result, 0 when nothing could be drawn. A continuous product answers the
  // density its draws really have (its normal draws are sums of twelve
  // uniforms), so the importance weights divided by it are exact.
  virtual double SampleFromProduct(VYN_Helement* element, VYN_hybridMessage* message, int& state);
  virtual double SampleFromProduct(VYN_Helement* element, VYN_hybridMessage* message, double& value);

  // Steps of loopy propagation (the sample network runs the schedule).
  void InitAllNULLMessages();
  void NormalizeMessages();
  void SwitchMessages();
  void SwitchMessageFlags();
  void UpdateMessageFlags(int sender, bool fromParent);
  // Whether the node uses the pi message from the parent: a free node
  // always, an observed one when it has another free parent (its lambda
  // messages to that one are drawn with this parent's pi message). Observed
  // children that do not are sent none.
  bool NeedsPiFrom(const VYN_hybridSampleNode* parent) const;
  // Gives the element the continuous parents' current values. 0.
  int SetValues(VYN_Helement* element);
  // The element of the discrete parents' current states with the continuous
  // parents' values set; null when the states address none.
  VYN_Helement* CurrentElement();
  // Draws the node's value from the element times lambda and answers its
  // weight: the element's probability of it over the density drawn from,
  // times lambda's probability when lambda is informative; 0 for a value
  // outside a continuous node's range.
  double DrawWithLambda(VYN_Helement* element);
  // A message over this node's values (a point mass at the evidence for an
  // observed node when evidence is set).
  virtual std::unique_ptr<VYN_hybridMessage> MakeMessage(bool uniform, bool evidence) = 0;
  // The messages and the element lookup deleted (the importance tables go
  // with the node).
  void CleanUp();
  // The beliefs of loopy propagation: one draw per sample of the network,
  // the parents' values from their pi messages, the node's from the element
  // times lambda; add takes each draw's weight (the value is the node's).
  template <class Add>
  void DrawBeliefs(Add add);
  // NormalizeWeight over the first n accumulated sums.
  void NormalizeAccumulated(VYN_doubleArray& sums, int n);

  bool Has(int bits) const { return (flags & bits) != 0; }
  bool IsObserved() const { return Has(VYN_SNODE_EVIDENCE); }
  // Whether the message is present and informative (not uniform).
  static bool Informative(const VYN_hybridMessage* message);

  VYN_hybridSampleNet* net;
  int handle;
  int index = -1;  // position in the sample network's node array
  std::string id;
  int reviseParent = -2;
  double moment1 = 0.0;
  double moment2 = 0.0;
  std::vector<std::unique_ptr<VYN_hybridMessage>> lambdaFromChildren;
  std::vector<std::unique_ptr<VYN_hybridMessage>> lambdaFromChildrenNext;
  std::vector<std::unique_ptr<VYN_hybridMessage>> piFromParents;
  std::vector<std::unique_ptr<VYN_hybridMessage>> piFromParentsNext;
  std::unique_ptr<VYN_hybridMessage> lambda;
  std::unique_ptr<VYN_hybridMessage> lambdaNext;
  std::unique_ptr<VYN_hybridMessage> belief;
  // The discrete parents' current states, then zero: the element lookup.
  std::vector<const int*> coordinates;
  const int zero = 0;
  const VYN_HelementMatrix* matrix = nullptr;  // the node's elements (borrowed)
  int numParents = 0;
  VYN_intArray parents;  // handles
  int numDiscreteParents = 0;
  VYN_intArray parentStates;
  int numChildren = 0;
  VYN_intArray children;
  int numDiscreteChildren = 0;
  VYN_intArray childStates;
  int flags = 0;
  std::vector<char> lambdaToParentNext;
  std::vector<char> lambdaToParent;
  std::vector<char> piToChildNext;
  std::vector<char> piToChild;
  // The neighbours' sample nodes, in list order, and where this node sits
  // in their lists: positionInParent[k] among parent k's children,
  // positionInChild[k] among child k's parents.
  std::vector<VYN_hybridSampleNode*> parentNodes;
  std::vector<VYN_hybridSampleNode*> childNodes;
  std::vector<int> positionInParent;
  std::vector<int> positionInChild;
};

// A node with outcomes. Its importance table, when made, holds one row of
// numStates probabilities per element (flat index order).
class VYN_discreteSampleNode : public VYN_hybridSampleNode {
 public:
  using VYN_hybridSampleNode::GetCurrentState;
  using VYN_hybridSampleNode::GetEvidence;
  using VYN_hybridSampleNode::SampleFromProduct;
  using VYN_hybridSampleNode::SetCurrentState;

  // numStates from the adapter; state and evidenceState the evidence for an
  // observed node (flag set), else -1.
  VYN_discreteSampleNode(VYN_hybridSampleNet* net, int handle);

  int GetSampleNodeType() const override;
  double CalculateDistance(VYN_hybridSampleNode& other) override;
  int GetCurrentState(int& out) override;
  int* GetCurrentStatePointer() override;
  void SetCurrentState(const int& in) override;
  int GetEvidence(int& out) const override;
  double currentWeight() override;
  void InitWeight() override;
  void AddSample(double w) override;
  void NormalizeWeight() override;
  double takeSample() override;
  double takeImportanceSample() override;
  int WriteBeliefsBack(VYN_node* node) override;
  int WriteWeightsBack(VYN_node* node) override;
  void CalculateICPT() override;
  void CalculateBelief() override;
  void CalculateLambdaMessage() override;
  double SampleFromProduct(VYN_Helement* element, VYN_hybridMessage* message, int& out) override;
  std::unique_ptr<VYN_hybridMessage> MakeMessage(bool uniform, bool evidence) override;

  int numStates;
  int state = -1;
  int evidenceState = -1;
  VYN_doubleArray weights;
  std::vector<double> icpt;  // empty: no importance table

 private:
  std::vector<double> product;  // scratch of SampleFromProduct
};

// A continuous node over [lowerBound, upperBound]: weighted samples of its
// value and a histogram of their weights in VYN_HISTOGRAM_BINS even bins
// (a value below the range counts in the first, one above in the last).
// Its importance table, when made, holds one mixture per element.
class VYN_continuousSampleNode : public VYN_hybridSampleNode {
 public:
  using VYN_hybridSampleNode::GetCurrentState;
  using VYN_hybridSampleNode::GetEvidence;
  using VYN_hybridSampleNode::SampleFromProduct;
  using VYN_hybridSampleNode::SetCurrentState;

  // Bounds from the adapter; evidenceValue and value the evidence for an
  // observed node (flag set), else -1.0.
  VYN_continuousSampleNode(VYN_hybridSampleNet* net, int handle);

  int GetSampleNodeType() const override;
  double CalculateDistance(VYN_hybridSampleNode& other) override;
  int GetCurrentState(double& out) override;
  void SetCurrentState(const double& in) override;
  int GetEvidence(double& out) const override;
  double currentWeight() override;
  void InitWeight() override;
  void ClearSamples() override;
  void AddSample(double w) override;
  void NormalizeWeight() override;
  double takeSample() override;
  double takeImportanceSample() override;
  int WriteBeliefsBack(VYN_node* node) override;
  int WriteWeightsBack(VYN_node* node) override;
  void CalculateICPT() override;
  void CalculateBelief() override;
  void CalculateLambdaMessage() override;
  double SampleFromProduct(VYN_Helement* element, VYN_hybridMessage* message, double& out) override;
  std::unique_ptr<VYN_hybridMessage> MakeMessage(bool uniform, bool evidence) override;

  // The histogram bin of a value.
  int BinOf(double x) const;
  // Whether x lies in the node's range, the values it can take.
  bool InRange(double x) const { return x >= lowerBound && x <= upperBound; }

  std::vector<VYN_mixGaussian*> mixtures;  // scratch of CalculateLambdaMessage
  int sampleCount = 0;
  std::vector<std::pair<double, double>> samples;
  double evidenceValue = -1.0;
  double value = -1.0;
  double lowerBound = 0.0;
  double upperBound = 0.0;
  VYN_doubleArray histogram;
  std::vector<VYN_mixGaussian> icpt;  // empty: no importance table

 private:
  // Draws until the value lies in the range (at most
  // VYN_IMPORTANCE_DRAW_LIMIT times); false when it never did.
  template <class Draw>
  bool DrawInRange(Draw draw);

  VYN_mixGaussian product;  // scratch of SampleFromProduct
};

// Seeds the generator of the sample nodes' own draws (0: the time XOR the
// processor clock, as at load).
void VYN_SeedHybridSampleNodeGenerator(int seed);
// Seeds every generator a hybrid algorithm draws from (the messages', the
// sample nodes', the mixtures', the elements' and the expression
// language's), each with its own seed derived from seed; 0 means the clock
// for all.
void VYN_SeedHybridGenerators(int seed);

#endif
