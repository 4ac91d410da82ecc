#ifndef VYN_INFERENCE_SAMPLING_SAMPLENODE_H
#define VYN_INFERENCE_SAMPLING_SAMPLENODE_H

#include "foundation/doublearray.h"
#include "foundation/intarray.h"
#include "inference/sampling/nosamples.h"
#include "inference/sampling/sampleweight.h"
#include "inference/familysums.h"
#include "inference/scaledproduct.h"

#include <algorithm>
#include <cstdint>
#include <vector>

class SamplingAdapter;
class VYN_Dmatrix;
class VYN_node;

// One node of a sample net: its conditional table (borrowed), the
// importance table learned or derived from it, the summed sample weights
// per state and the buffers of loopy message passing.
//
// Tables have one dimension per parent in parent order and the node's own
// states last, so the entry of parent configuration c and state x is
// c * numStates + x; configurations run with the last parent fastest.
// parentStrides[k] is the product of the state counts of parents k to the
// last (parentStrides[numParents] = 1), so parentStrides[0] is the number
// of configurations and those with parent k in state u are
// u * parentStrides[k + 1] + t + j * parentStrides[k] (0 <= t <
// parentStrides[k + 1], j >= 0). childStrides are the same over the
// children. Message matrices are numChildren x numStates (lambda, row k from
// child k) and numParents x the largest parent state count (pi, row k from
// parent k, its first parentStates[k] entries used); without children
// (parents) they hold no entries.
//
// Every sample net of the process shares one seed word, seednumber, which
// each AIS and EPIS run sets; the importance draw takes its uniforms from a
// 64-bit generator seeded with it, Rand01 and RandBest step the word itself.
class SampleNode {
 public:
  // numStates states, no evidence, no tables.
  explicit SampleNode(int numStates);
  SampleNode(const SampleNode&) = delete;
  SampleNode& operator=(const SampleNode&) = delete;
  // Frees statePointers and the owned tables.
  virtual ~SampleNode();
  // Copies the normalised weights into the node's value (made one dimension
  // of numStates entries) and marks it valid. 0, or the value's failure
  // (VYN_OUT_OF_RANGE for a node without a value).
  virtual int WriteBeliefsBack(VYN_node* node);
  // Copies the numStates weights to out.
  virtual void WriteBeliefsDirectBack(double* out);

  // Weights to 0, and 1 at the evidence state.
  void InitWeight();
  // Divides the weights by their sum when it is positive; answers the sum.
  double NormalizeWeight();
  // The importance draw: takes a uniform u inside (0, 1) of 52 bits (so
  // that every state is drawn with its own importance probability, however
  // small), leaves in currentState the state drawn from the importance row
  // divided by its sum (VYN_WeightedDraw) and answers cpt over that state's
  // share of the row times 2^exponent (0 for a row without any non-zero
  // entry): a table whose rows do not sum to 1 weighs the sample by their
  // sums. The parents' states must be set.
  double takeImportanceSample(int& exponent);
  // pi to 1, belief and prevBelief to 0, prevLambda and lambda to 1,
  // evidenceLambda the evidence vector (all 1 without evidence), every
  // message entry to 1.
  void InitAllMessages();
  // Divides every pi-message row, prevLambda and every lambda-message row by
  // its sum; a row summing to 0 becomes uniform with allowUniform, else the
  // call answers VYN_CONFLICTING_EVIDENCE there (earlier rows stay
  // normalised). 0 otherwise. Afterwards every row is plain: an entry below
  // 2^-1074 of its row's sum reads as 0.
  int NormalizeMessages(bool allowUniform);

  // Generators beside the importance draw, on the shared seed word; nothing
  // in the engine draws from them. Rand01: the minimal standard generator with
  // a 32-entry shuffle table, in [4.66e-10, 0.99999988]. psdes: the
  // four-round pseudo-DES hash of two words. RandBest: psdes of (a second
  // seed word, seednumber) as a value in [0, 1); a negative seednumber
  // moves its magnitude into the second word and restarts seednumber at 1,
  // and every call increments seednumber.
  static double Rand01();
  static void psdes(std::uint32_t* lword, std::uint32_t* irword);
  static double RandBest();

  int currentState = -1;
  VYN_doubleArray weights;
  int** statePointers = nullptr;  // owned: the parents' currentState, then its own
  int numStates;
  int evidence = -1;
  bool parentFlag = false;  // an ancestor of an evidence node
  VYN_Dmatrix* cpt = nullptr;
  VYN_Dmatrix* icpt = nullptr;            // owned while the importance parameters are set
  VYN_Dmatrix* importantTable = nullptr;  // likewise
  // AIS learning: per entry of importantTable, the summed squares of the
  // weights summed there.
  VYN_doubleArray importantSquares;
  int numChildren = 0;
  int numParents = 0;
  VYN_intArray childStates;
  VYN_intArray parentStates;
  VYN_intArray children;
  VYN_intArray parents;
  VYN_intArray childStrides;
  VYN_intArray parentStrides;
  VYN_doubleArray prevLambda;
  VYN_doubleArray lambda;
  VYN_doubleArray evidenceLambda;
  VYN_Dmatrix* lambdaMessages = nullptr;
  VYN_Dmatrix* newLambdaMessages = nullptr;
  VYN_Dmatrix* piMessages = nullptr;
  VYN_Dmatrix* newPiMessages = nullptr;
  VYN_doubleArray pi;
  VYN_doubleArray prevBelief;
  VYN_doubleArray belief;
  // Where this node sits among the children of parent k (parentSlots[k])
  // and among the parents of child k (childSlots[k]): the row it writes in
  // their message matrices.
  VYN_intArray parentSlots;
  VYN_intArray childSlots;

  // The messages are scaled (scaledproduct.h): beside each message matrix
  // the exponents of its entries, in the same layout, and per row whether
  // it is wide. Both are allocated when a row first goes wide; a plain
  // row's exponents are not read.
  struct ScaledRows {
    std::vector<std::int64_t> exponents;
    std::vector<char> wide;

    bool IsWide(int row) const { return !wide.empty() && wide[static_cast<std::size_t>(row)] != 0; }
    // Row `row` of `length` values, for reading.
    VYN_scaledView View(const double* values, int row, int length) const {
      const std::size_t at = static_cast<std::size_t>(row) * static_cast<std::size_t>(length);
      return {values + at, IsWide(row) ? exponents.data() + at : nullptr};
    }
    // Row `row` of the rows x length matrix becomes wide with these
    // exponents, or plain.
    void SetWide(int row, int rows, int length, const std::int64_t* e);
    void SetPlain(int row) {
      if (!wide.empty()) wide[static_cast<std::size_t>(row)] = 0;
    }
    // Every row plain.
    void Clear() { std::fill(wide.begin(), wide.end(), 0); }
  };
  ScaledRows lambdaScales;
  ScaledRows newLambdaScales;
  ScaledRows piScales;
  ScaledRows newPiScales;
  // The binary orders of the table's positive entries (VYN_PlainOrders).
  int tableLow = 0;
  int tableHigh = 0;

 private:
  friend class SampleNet;
  // Frees icpt, importantTable and the four message matrices.
  void FreeParameters();
  // NormalizeMessages(true) for a message pass: wide rows stay as they are.
  void NormalizeScaledMessages();
  // The importance draw from the row q of icpt (of sum `sum`) for the row
  // p of cpt with the uniform u: currentState the drawn state, and the
  // ratio times 2^exponent the weight takes for it (0, with state 0, for a
  // row of zeros).
  double Draw(const double* q, const double* p, double sum, double u, int& exponent);
  // The row of cpt and icpt at the parents' current states (the last
  // parent fastest), -1 when a parent has no state among its outcomes. The
  // tables must have one dimension per parent, of parentStates entries
  // (SampleNet builds its nodes so).
  int Configuration() const;

  RowSums importanceSums;  // of icpt's rows, kept by SampleNet while it samples
  // Whether the draws from icpt take the plain ratio (PlainRatios), kept
  // with importanceSums.
  bool plainRatios = false;
};

// The working copy of one reduced network on which AIS sampling, EPIS
// sampling and loopy belief propagation run: one SampleNode per node, in
// parent-first order (position i is the reduced network's node i after its
// partial ordering). Structure, evidence and tables are read from the
// adapter once, when the net is built; the adapter and its reduced network
// must outlive the net. Use: build, SetParameterForImportanceSampling, one
// algorithm, ClearImportanceParameter.
class SampleNet {
 public:
  // Orders the reduced network parent-first and builds the nodes. A network
  // that cannot be sampled (see SamplingAdapter::CheckTables) or memory
  // failure leave GetStatus() negative (logged) and no nodes.
  explicit SampleNet(SamplingAdapter& adapter);
  SampleNet(const SampleNet&) = delete;
  SampleNet& operator=(const SampleNet&) = delete;
  // Deletes the nodes with whatever importance parameters they still hold.
  virtual ~SampleNet();

  // Replaces the node list by a new one of nodeCount empty slots (the old
  // nodes are deleted). 0 or VYN_OUT_OF_MEMORY (nothing changed).
  virtual int CreateNodeList();
  // Puts a new node of numStates states at the position (an old node there
  // is deleted). 0, VYN_OUT_OF_RANGE for a bad position or no list, or
  // VYN_OUT_OF_MEMORY.
  virtual int CreateANode(int position, int numStates);

  int GetStatus() const { return status; }
  int GetNodeCount() const { return nodeCount; }
  // The node at position i, or null.
  SampleNode* GetNode(int i) const { return (nodes != nullptr && i >= 0 && i < nodeCount) ? nodes[i] : nullptr; }

  // Gives every node its importance table (a copy of its table), its
  // learning accumulator (zeros), message buffers and strides. 0, or
  // VYN_OUT_OF_MEMORY (logged), or the construction's failure.
  int SetParameterForImportanceSampling();
  // Frees every node's importance tables and message buffers.
  void ClearImportanceParameter();

  // Draws one sample, parents first: unobserved nodes by the importance
  // draw, evidence nodes keep their state. Answers the product of the
  // ratios and the evidence nodes' table entries (0 below the smallest
  // double; the algorithms keep it scaled instead); stops at a weight of 0.
  double OneImportanceSample();
  // Flags the node at the position and all its ancestors, each once. 0,
  // VYN_OUT_OF_RANGE for a bad position or VYN_OUT_OF_MEMORY.
  int ChangeParentFlag(int position);
  // Flags exactly the nodes that are ancestors of an evidence node (an
  // evidence node only when it is an ancestor of another one). 0 or
  // VYN_OUT_OF_MEMORY.
  int CheckChangeFlag();
  // Every node's weights to 0, 1 at the evidence state.
  void InitAllWeights();
  // For a positive w: w added at the current state of every unobserved node.
  void AddWeight(double w);
  // Every importantTable and importantSquares entry to 0.
  void SetTotalTableToZero();
  // For a positive w (the weight of the current sample): w added to
  // importantTable[e] and w^2 to importantSquares[e], for every unobserved
  // node, e the entry of the current sample. The flag is unused.
  void AddImportantTable(double w, bool unused);
  void InitAllMessages();

  // The algorithms: 0, or a negative status when no beliefs result
  // (VYN_NO_USEFUL_SAMPLES from the samplers when a node got no sample
  // weight, VYN_CONFLICTING_EVIDENCE from loopy propagation when a belief
  // vanishes). On success every node's beliefs are written and marked valid;
  // when a sampler fails at a node, the nodes before it keep their new
  // beliefs and it and the later ones are not touched.
  int BN_AIS_Sampling();
  int BN_EPIS_Sampling();
  int LBP();
  // After an algorithm failed: the node at which it found that no result
  // can be had, and why (samplers: where every sample drawn stopped with
  // weight 0; loopy propagation: the node whose belief vanished); position
  // -1 when no one node is known.
  const NoSampleWitness& GetFailure() const { return failure; }

  // The heuristic start of AIS on a flagged node's importance table: each
  // row is the table's row divided by its sum, each entry below a floor set
  // by the state count is raised to it and the row's most probable state
  // pays; with uniform (or more than 20 states) every row is uniform over
  // its non-zero table entries.
  void InitNormalizedTable(int position, bool uniform);
  // One learning step of a node: every row moves by the learning rate
  // toward an estimate of its distribution given the evidence: its weighted
  // outcome frequencies, with its table counted as two samples per state
  // (the table alone for a row without samples). No outcome with a non-zero
  // entry stays below 1% of the uniform probability 1/numStates. The
  // accumulators are cleared.
  void NormalizeImportantTable(int position);
  // NormalizeImportantTable on every flagged node, then the rate times 0.9.
  void UpdateNormalizedTable();
  // The EPIS floor on a flagged node's importance table: entries below the
  // floor ε of the node's state count are raised to ε, the others above ε
  // give what that costs in equal shares without any going below ε (a row
  // that cannot give it becomes uniform over its non-zero entries). With
  // uniform every row is made uniform over its non-zero entries instead.
  void InitPosteriorTable(int position, bool uniform);

  double learningRate = 0.0;

 private:
  int Build();
  void DeleteNodes();
  // The start of every algorithm: accumulators and weights cleared, the
  // messages too when asked. 0 when the net was built and
  // SetParameterForImportanceSampling has given every node its tables; else
  // the construction's failure, or VYN_OUT_OF_RANGE (logged).
  int StartRun(bool messages);
  // AddImportantTable, on the flagged nodes only when asked.
  void Accumulate(double w, bool flaggedOnly);
  // Flags the seeds and all their ancestors, walking each node once; marks
  // holds the nodes already reached.
  int MarkAncestors(const int* seeds, int count, bool* marks);
  // One pass of loopy message passing; strict is loopy propagation's
  // handling (a vanishing belief fails with VYN_CONFLICTING_EVIDENCE).
  int MessagePass(bool strict);
  // Starts the sums over X's table (its pi and its lambda messages) from
  // its parents' messages and its lambda.
  void StartSums(SampleNode& X, VYN_scaledView lambda);
  // The row sums of every importance table, again (after the tables
  // changed), and whether its draws take the plain ratio.
  void KeepImportanceSums();
  // Draws numberOfSamples importance samples into the weights, and notes
  // in failure the node past which none of them got, if any.
  void DrawSamples();
  // OneImportanceSample with the weight kept scaled, and the position at
  // which it became 0 (-1 while it is not).
  void DrawOneSample(int& stoppedAt, SampleWeight& w);
  // The weight relative to the run's scale (weightScale), so that weights
  // of any size add up; when the scale rises for it, the weights and
  // learning sums added so far are rescaled.
  double Amount(const SampleWeight& w);
  // Why a sample stopped at position i: the node's evidence, a row of zeros
  // under its parents' current states, or an outcome of probability 0.
  NoSampleCause StopCauseAt(int i) const;
  // Writes the normalised weights of every node in position order;
  // VYN_NO_USEFUL_SAMPLES at the first node whose weights sum to 0.
  int WriteBack();

  SampleNode** nodes = nullptr;
  SamplingAdapter& adapter;
  int nodeCount = 0;
  int status = 0;
  // The sums over the table of the node in its step.
  VYN_familySums familySums;
  // The exponents of the lambda and pi of the node in its step (read only
  // while lambdaWide or piWide), and of a message it sends.
  std::vector<std::int64_t> lambdaExponents;
  std::vector<std::int64_t> piExponents;
  std::vector<std::int64_t> sentExponents;
  bool lambdaWide = false;
  bool piWide = false;
  // A message pass's product of one node's evidence and lambda messages.
  VYN_scaledProduct lambdaProduct;
  NoSampleWitness failure;
  SampleWeightScale weightScale;
};

// Whether a test has fixed the seed of the engine's sampling generators, and
// which. Generators that are seeded from the clock take this seed instead
// while one is fixed.
bool VYN_GetSamplingTestSeed(int& seed);

#endif
