#include "inference/sampling/samplenode.h"

#include "foundation/dmatrix.h"
#include "foundation/errorstrings.h"
#include "foundation/general.h"
#include "foundation/randgen.h"
#include "inference/sampling/samplenodehybrid.h"
#include "inference/sampling/samplingadapter.h"
#include "network/algparams.h"
#include "network/node.h"
#include "network/nodeval.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>

namespace {

// The generator state shared by every sample net of the process: the seed
// of the run (0 at load), which Rand01 and RandBest step further and read as
// a signed word; the wrap-around is intended.
std::uint32_t seednumber = 0;
// The importance draw's uniforms, seeded with seednumber whenever a run (or
// a test) seeds it. They carry 52 bits, so that an outcome of probability
// below 1/32767 is drawn as often as it should be: weights divide by the
// importance probabilities as they are.
VYN_fineRandGen drawGenerator(0);
std::int32_t iv[32];
std::int32_t iy = 0;
std::uint32_t secondSeed = 0;  // RandBest's second word

// A seed fixed by a test instead of the clock.
bool testSeedFixed = false;
int testSeed = 0;

constexpr int kLearningSamples = 25000;
constexpr int kUpdateInterval = 2500;
constexpr double kFirstLearningRate = 0.4;
constexpr double kRateFactor = 0.9;

// AIS's learning estimates each row's distribution given the evidence from
// the weighted samples of an interval, with the row's table standing in for
// this many samples per state: a row that few samples reached (or a few
// heavy ones dominated) stays near its table instead of following them, and
// a row that no sample reached moves toward its table.
constexpr double kTableSamplesPerState = 2.0;
// The share of a row's uniform probability below which learning lets no
// possible outcome fall: the floors of a row hold at most 1% of it.
constexpr double kLearnedFloorShare = 0.01;

std::int32_t AsSigned(std::uint32_t v) {
  return v <= static_cast<std::uint32_t>(INT32_MAX) ? static_cast<std::int32_t>(v)
                                                    : static_cast<std::int32_t>(v - 2147483648u) + INT32_MIN;
}

// The seed of a new AIS or EPIS run.
std::uint32_t RunSeed() {
  if (testSeedFixed) return static_cast<std::uint32_t>(testSeed);
  return static_cast<std::uint32_t>((VYN_time(nullptr) ^ VYN_clock()) & 0x7fff);
}

void SeedDraws(std::uint32_t seed) {
  seednumber = seed;
  drawGenerator.Seed(seed);
}

// The next draw of the importance generator, inside (0, 1).
double NextDraw() { return drawGenerator.GetDouble(); }

double* Data(VYN_doubleArray& a) { return a.GetSize() > 0 ? &a.Subscript(0) : nullptr; }
double* Data(VYN_Dmatrix* m) { return (m != nullptr && m->GetSize() > 0) ? &m->GetItems().Subscript(0) : nullptr; }

// A matrix of rows x columns, empty when either is 0. Null when memory runs
// out.
VYN_Dmatrix* NewMessageMatrix(int rows, int columns) {
  auto m = std::unique_ptr<VYN_Dmatrix>(new (std::nothrow) VYN_Dmatrix());
  if (!m) return nullptr;
  if (rows > 0 && columns > 0) {
    int sizes[2] = {rows, columns};
    if (m->Setup(sizes, 2) != VYN_NO_ERROR) return nullptr;
  }
  return m.release();
}

// A copy of the table, null when memory runs out.
VYN_Dmatrix* CopyTable(const VYN_Dmatrix& table) {
  auto m = std::unique_ptr<VYN_Dmatrix>(new (std::nothrow) VYN_Dmatrix(table));
  if (!m || m->GetSize() != table.GetSize()) return nullptr;
  return m.release();
}

// Every row of n entries uniform over its non-zero entries.
void UniformOverNonZero(double* q, int n) {
  int nonZero = 0;
  for (int x = 0; x < n; ++x) nonZero += q[x] != 0.0 ? 1 : 0;
  for (int x = 0; x < n; ++x) q[x] = q[x] != 0.0 ? 1.0 / nonZero : 0.0;
}

// Takes `due` from the entries of the row above eps in equal shares, no
// entry going below eps: an entry that cannot pay its share pays down to
// eps and the others share the rest. False (row unchanged) when the entries
// above eps cannot pay it all.
bool PayFromEntriesAboveFloor(double* q, int n, double eps, double due) {
  double available = 0.0;
  int payers = 0;
  for (int x = 0; x < n; ++x) {
    if (q[x] > eps) {
      available += q[x] - eps;
      ++payers;
    }
  }
  if (available < due) return false;
  // Marks of the entries still paying: those above eps.
  while (payers > 0) {
    double share = due / payers;
    bool exhausted = false;
    for (int x = 0; x < n; ++x) {
      if (q[x] > eps && q[x] - eps <= share) {
        due -= q[x] - eps;
        q[x] = eps;
        --payers;
        exhausted = true;
      }
    }
    if (exhausted) continue;
    for (int x = 0; x < n; ++x) {
      if (q[x] > eps) q[x] -= share;
    }
    break;
  }
  return true;
}

// Raises every non-zero entry of the row below eps to eps, and takes what
// that costs from the entries above eps (a row that cannot pay becomes
// uniform over its non-zero entries). The row keeps its sum.
void RaiseToFloor(double* row, int n, double eps) {
  double due = 0.0;
  for (int x = 0; x < n; ++x) {
    if (row[x] > 0.0 && row[x] < eps) {
      due += eps - row[x];
      row[x] = eps;
    }
  }
  if (due > 0.0 && !PayFromEntriesAboveFloor(row, n, eps, due)) UniformOverNonZero(row, n);
}

}  // namespace

// Test-only (declared under tests/common, never installed): fixes the seed
// of the sampling generators. seednumber and the generators of the hybrid
// algorithms take it at once, and every later AIS, EPIS and hybrid run
// starts from it instead of the clock.
void VYN_SetSamplingTestSeed(int seed) {
  testSeedFixed = true;
  testSeed = seed;
  SeedDraws(static_cast<std::uint32_t>(seed));
  VYN_SeedHybridGenerators(seed);
}

// Test-only: the runs take their seeds from the clock again.
void VYN_ClearSamplingTestSeed() { testSeedFixed = false; }

bool VYN_GetSamplingTestSeed(int& seed) {
  if (testSeedFixed) seed = testSeed;
  return testSeedFixed;
}

// Sample node

SampleNode::SampleNode(int states) : numStates(states > 0 ? states : 0) {
  if (weights.SetSize(numStates) == VYN_NO_ERROR) weights.FillWith(0.0);
}

SampleNode::~SampleNode() {
  delete[] statePointers;
  FreeParameters();
}

void SampleNode::FreeParameters() {
  delete icpt;
  delete importantTable;
  delete lambdaMessages;
  delete newLambdaMessages;
  delete piMessages;
  delete newPiMessages;
  icpt = importantTable = lambdaMessages = newLambdaMessages = piMessages = newPiMessages = nullptr;
  for (ScaledRows* rows : {&lambdaScales, &newLambdaScales, &piScales, &newPiScales}) {
    if (!rows->wide.empty()) *rows = ScaledRows{};
  }
}

void SampleNode::ScaledRows::SetWide(int row, int rows, int length, const std::int64_t* e) {
  if (wide.empty()) {
    exponents.assign(static_cast<std::size_t>(rows) * static_cast<std::size_t>(length), 0);
    wide.assign(static_cast<std::size_t>(rows), 0);
  }
  wide[static_cast<std::size_t>(row)] = 1;
  std::copy(e, e + length, exponents.begin() + static_cast<std::ptrdiff_t>(row) * length);
}

void SampleNode::InitWeight() {
  weights.FillWith(0.0);
  if (evidence >= 0 && evidence < weights.GetSize()) weights.Subscript(evidence) = 1.0;
}

double SampleNode::NormalizeWeight() {
  double sum = 0.0;
  for (int x = 0; x < weights.GetSize(); ++x) sum += weights.Subscript(x);
  if (sum > 0.0) {
    for (int x = 0; x < weights.GetSize(); ++x) weights.Subscript(x) /= sum;
  }
  return sum;
}

double SampleNode::takeImportanceSample(int& exponent) {
  const double u = NextDraw();
  currentState = 0;
  exponent = 0;
  if (icpt == nullptr || cpt == nullptr || numStates < 1) return 0.0;
  const int r = icpt->CoordinatesToIndex(statePointers);
  if (r < 0) return 0.0;  // a parent without a state
  const double* q = Data(icpt) + r;
  return Draw(q, Data(cpt) + r, VYN_RowSum(q, numStates), u, exponent);
}

double SampleNode::Draw(const double* q, const double* p, double sum, double u, int& exponent) {
  double ratio = 0.0;
  const int x = ImportanceRatio(q, p, numStates, sum, u, ratio, exponent);
  if (x < 0) return 0.0;  // an importance row that allows nothing: state 0, weight 0
  currentState = x;
  return ratio;
}

int SampleNode::Configuration() const {
  const int* states = numParents > 0 ? &parentStates.Subscript(0) : nullptr;
  int c = 0;
  for (int k = 0; k < numParents; ++k) {
    const int state = *statePointers[k];
    if (state < 0 || state >= states[k]) return -1;
    c = c * states[k] + state;
  }
  return c;
}

void SampleNode::InitAllMessages() {
  pi.FillWith(1.0);
  belief.FillWith(0.0);
  prevBelief.FillWith(0.0);
  prevLambda.FillWith(1.0);
  lambda.FillWith(1.0);
  for (int x = 0; x < evidenceLambda.GetSize(); ++x) {
    evidenceLambda.Subscript(x) = (evidence < 0 || x == evidence) ? 1.0 : 0.0;
  }
  for (VYN_Dmatrix* m : {lambdaMessages, newLambdaMessages, piMessages, newPiMessages}) {
    if (m != nullptr) m->FillWith(1.0);
  }
  for (ScaledRows* rows : {&lambdaScales, &newLambdaScales, &piScales, &newPiScales}) rows->Clear();
  if (cpt != nullptr && cpt->GetSize() > 0) VYN_PlainOrders(Data(cpt), cpt->GetSize(), tableLow, tableHigh);
}

namespace {

// Scales a row to sum 1; a row summing to 0 (or, for the messages, not
// positive) becomes uniform with allowUniform, else answers false. A wide
// row (exponents given) is flattened first: an entry below 2^-1074 of the
// largest becomes 0.
bool NormalizeRow(double* row, const std::int64_t* exponents, int n, bool positive, bool allowUniform) {
  if (exponents != nullptr) {
    for (int x = 0; x < n; ++x) {
      row[x] = exponents[x] < -1100 ? 0.0 : std::ldexp(row[x], static_cast<int>(exponents[x]));
    }
  }
  double sum = 0.0;
  for (int x = 0; x < n; ++x) sum += row[x];
  if (positive ? sum > 0.0 : sum != 0.0) {
    for (int x = 0; x < n; ++x) row[x] /= sum;
    return true;
  }
  if (!allowUniform) return false;
  for (int x = 0; x < n; ++x) row[x] = 1.0 / n;
  return true;
}

}  // namespace

int SampleNode::NormalizeMessages(bool allowUniform) {
  if (numParents > 0 && piMessages != nullptr && piMessages->GetSize() > 0) {
    double* pm = Data(piMessages);
    int stride = piMessages->GetSizeOfDimension(1);
    for (int k = 0; k < numParents; ++k) {
      const VYN_scaledView row = piScales.View(pm, k, stride);
      piScales.SetPlain(k);
      if (!NormalizeRow(pm + k * stride, row.exponent, parentStates.Subscript(k), true, allowUniform)) {
        return VYN_CONFLICTING_EVIDENCE;
      }
    }
  }
  if (numStates > 0 && prevLambda.GetSize() >= numStates &&
      !NormalizeRow(Data(prevLambda), nullptr, numStates, false, allowUniform)) {
    return VYN_CONFLICTING_EVIDENCE;
  }
  if (numChildren > 0 && lambdaMessages != nullptr && lambdaMessages->GetSize() > 0) {
    double* lm = Data(lambdaMessages);
    for (int k = 0; k < numChildren; ++k) {
      const VYN_scaledView row = lambdaScales.View(lm, k, numStates);
      lambdaScales.SetPlain(k);
      if (!NormalizeRow(lm + k * numStates, row.exponent, numStates, true, allowUniform)) {
        return VYN_CONFLICTING_EVIDENCE;
      }
    }
  }
  return VYN_NO_ERROR;
}

void SampleNode::NormalizeScaledMessages() {
  // A wide row is scaled already: its largest entry is a mantissa times 2^0.
  if (numParents > 0 && piMessages != nullptr && piMessages->GetSize() > 0) {
    double* pm = Data(piMessages);
    int stride = piMessages->GetSizeOfDimension(1);
    for (int k = 0; k < numParents; ++k) {
      if (!piScales.IsWide(k)) NormalizeRow(pm + k * stride, nullptr, parentStates.Subscript(k), true, true);
    }
  }
  if (numStates > 0 && prevLambda.GetSize() >= numStates) {
    NormalizeRow(Data(prevLambda), nullptr, numStates, false, true);
  }
  if (numChildren > 0 && lambdaMessages != nullptr && lambdaMessages->GetSize() > 0) {
    double* lm = Data(lambdaMessages);
    for (int k = 0; k < numChildren; ++k) {
      if (!lambdaScales.IsWide(k)) NormalizeRow(lm + k * numStates, nullptr, numStates, true, true);
    }
  }
}

void SampleNode::WriteBeliefsDirectBack(double* out) {
  for (int x = 0; x < numStates && x < weights.GetSize(); ++x) out[x] = weights.Subscript(x);
}

int SampleNode::WriteBeliefsBack(VYN_node* node) {
  if (node == nullptr || node->Value() == nullptr) return VYN_OUT_OF_RANGE;
  VYN_Dmatrix* beliefs = nullptr;
  int res = node->Value()->GetValue(&beliefs);
  if (res != VYN_NO_ERROR) return res;
  if (beliefs == nullptr || numStates < 1) return VYN_OUT_OF_RANGE;
  if (beliefs->GetNumberOfDimensions() == 1) {
    res = beliefs->ResizeDimension(0, numStates);
  } else {
    res = beliefs->Setup(&numStates, 1);
  }
  if (res != VYN_NO_ERROR) return res;
  WriteBeliefsDirectBack(Data(beliefs));
  node->Value()->SetValueFlag(VYN_VALUE_VALID);
  return VYN_NO_ERROR;
}

double SampleNode::Rand01() {
  constexpr std::int32_t kA = 16807;
  constexpr std::int32_t kM = 2147483647;
  constexpr std::int32_t kQ = 127773;  // kM / kA
  constexpr std::int32_t kR = 2836;    // kM % kA
  constexpr std::int32_t kDiv = 67108864;  // 1 + (kM - 1) / 32
  std::int32_t idum = AsSigned(seednumber);
  // One step of idum * kA mod kM without overflow (Schrage).
  auto step = [&idum]() {
    std::int32_t k = idum / kQ;
    idum = kA * (idum - k * kQ) - kR * k;
    if (idum < 0) idum += kM;
  };
  if (idum <= 0 || iy == 0) {
    idum = (idum < 0 && idum != INT32_MIN) ? -idum : 1;
    for (int j = 39; j >= 0; --j) {
      step();
      if (j < 32) iv[j] = idum;
    }
    iy = iv[0];
  }
  step();
  int j = iy / kDiv;
  iy = iv[j];
  iv[j] = idum;
  seednumber = static_cast<std::uint32_t>(idum);
  double value = iy * 4.656612875245797e-10;
  return value < 0.99999988 ? value : 0.99999988;
}

void SampleNode::psdes(std::uint32_t* lword, std::uint32_t* irword) {
  static const std::uint32_t c1[4] = {0xbaa96887u, 0x1e17d32cu, 0x03bcdc3cu, 0x0f33d1b2u};
  static const std::uint32_t c2[4] = {0x4b0f3b58u, 0xe874f0c3u, 0x6955c5a6u, 0x55a7ca46u};
  for (int i = 0; i < 4; ++i) {
    std::uint32_t swap = *irword;
    std::uint32_t ia = swap ^ c1[i];
    std::uint32_t low = ia & 0xffffu;
    std::uint32_t high = ia >> 16;
    std::uint32_t ib = low * low + ~(high * high);
    ia = (ib >> 16) | ((ib & 0xffffu) << 16);
    *irword = *lword ^ ((ia ^ c2[i]) + low * high);
    *lword = swap;
  }
}

double SampleNode::RandBest() {
  std::int32_t s = AsSigned(seednumber);
  if (s < 0) {
    secondSeed = 0u - seednumber;  // the magnitude, also of the smallest int
    seednumber = 1;
  }
  std::uint32_t irword = seednumber;
  std::uint32_t lword = secondSeed;
  psdes(&lword, &irword);
  ++seednumber;
  return static_cast<double>(irword & 0x007fffffu) / 8388608.0;
}

// Sample net

SampleNet::SampleNet(SamplingAdapter& a) : adapter(a) {
  try {
    status = Build();
  } catch (...) {
    // A constructor that throws (std::bad_alloc) runs no destructor: the
    // nodes made so far go here.
    DeleteNodes();
    throw;
  }
  if (status != VYN_NO_ERROR) DeleteNodes();
}

SampleNet::~SampleNet() { DeleteNodes(); }

void SampleNet::DeleteNodes() {
  if (nodes != nullptr) {
    for (int i = 0; i < nodeCount; ++i) delete nodes[i];
  }
  delete[] nodes;
  nodes = nullptr;
  nodeCount = 0;
}

int SampleNet::CreateNodeList() {
  int count = nodeCount;
  auto fresh = std::unique_ptr<SampleNode*[]>(new (std::nothrow) SampleNode*[static_cast<std::size_t>(count)]());
  if (!fresh) return VYN_OUT_OF_MEMORY;
  DeleteNodes();
  nodes = fresh.release();
  nodeCount = count;
  return VYN_NO_ERROR;
}

int SampleNet::CreateANode(int position, int numStates) {
  if (nodes == nullptr || position < 0 || position >= nodeCount) return VYN_OUT_OF_RANGE;
  auto made = std::unique_ptr<SampleNode>(new (std::nothrow) SampleNode(numStates));
  if (!made || made->weights.GetSize() != made->numStates) return VYN_OUT_OF_MEMORY;
  delete nodes[position];
  nodes[position] = made.release();
  return VYN_NO_ERROR;
}

int SampleNet::Build() {
  const char* memory = "Sampling: out of memory while building the sample network";
  nodeCount = std::max(adapter.GetNodeCount(), 0);
  nodes = new (std::nothrow) SampleNode*[static_cast<std::size_t>(nodeCount)]();
  if (nodes == nullptr) return ErrorH.LogError(VYN_OUT_OF_MEMORY, memory);
  adapter.PartialOrdering();
  int res = adapter.CheckTables();
  if (res != VYN_NO_ERROR) return res;
  for (int i = 0; i < nodeCount; ++i) {
    res = CreateANode(i, adapter.GetStateCount(i));
    if (res != VYN_NO_ERROR) return ErrorH.LogError(res, memory);
  }
  fastarray<int, 24, int> list;
  for (int i = 0; i < nodeCount; ++i) {
    SampleNode& s = *nodes[i];
    s.numParents = adapter.GetNumParents(i);
    s.numChildren = adapter.GetNumChildren(i);
    s.statePointers = new (std::nothrow) int*[static_cast<std::size_t>(s.numParents) + 1];
    if (s.statePointers == nullptr) return ErrorH.LogError(VYN_OUT_OF_MEMORY, memory);
    if (adapter.GetParents(i, list) != VYN_NO_ERROR || s.parents.RoomGuaranteed(s.numParents) != VYN_NO_ERROR ||
        s.parentStates.RoomGuaranteed(s.numParents) != VYN_NO_ERROR) {
      return ErrorH.LogError(VYN_OUT_OF_MEMORY, memory);
    }
    for (int k = 0; k < s.numParents; ++k) {
      s.parents.Add(list[k]);  // room guaranteed above; positions checked by CheckTables
      s.parentStates.Add(adapter.GetStateCount(list[k]));
      s.statePointers[k] = &nodes[list[k]]->currentState;
    }
    s.statePointers[s.numParents] = &s.currentState;
    if (adapter.GetChildren(i, list) != VYN_NO_ERROR || s.children.RoomGuaranteed(s.numChildren) != VYN_NO_ERROR ||
        s.childStates.RoomGuaranteed(s.numChildren) != VYN_NO_ERROR) {
      return ErrorH.LogError(VYN_OUT_OF_MEMORY, memory);
    }
    for (int k = 0; k < s.numChildren; ++k) {
      s.children.Add(list[k]);
      s.childStates.Add(adapter.GetStateCount(list[k]));
    }
    s.cpt = adapter.GetMatrix(i);
    int e = adapter.GetEvidence(i);  // within the outcomes: checked above
    if (e >= 0) s.evidence = s.currentState = e;
  }
  // The row each node writes in its neighbours' message matrices, found
  // from the parent's side of every arc: a node has few parents (its table
  // holds their product) but may have any number of children.
  for (int i = 0; i < nodeCount; ++i) {
    SampleNode& s = *nodes[i];
    if (s.parentSlots.SetSize(s.numParents) != VYN_NO_ERROR ||
        s.childSlots.RoomGuaranteed(s.numChildren) != VYN_NO_ERROR) {
      return ErrorH.LogError(VYN_OUT_OF_MEMORY, memory);
    }
    s.parentSlots.FillWith(-1);
  }
  const char* differ = "Sampling: parent and child lists of the reduced network differ";
  for (int i = 0; i < nodeCount; ++i) {
    SampleNode& s = *nodes[i];
    for (int k = 0; k < s.numChildren; ++k) {
      SampleNode& child = *nodes[s.children.Subscript(k)];
      const int slot = child.parents.FindPosition(i);
      if (slot < 0) return ErrorH.LogError(VYN_OUT_OF_RANGE, differ);
      s.childSlots.Add(slot);
      child.parentSlots.Subscript(slot) = k;
    }
  }
  for (int i = 0; i < nodeCount; ++i) {
    for (int k = 0; k < nodes[i]->numParents; ++k) {
      if (nodes[i]->parentSlots.Subscript(k) < 0) return ErrorH.LogError(VYN_OUT_OF_RANGE, differ);
    }
  }
  res = CheckChangeFlag();
  return res != VYN_NO_ERROR ? ErrorH.LogError(res, memory) : VYN_NO_ERROR;
}

int SampleNet::SetParameterForImportanceSampling() {
  if (status != VYN_NO_ERROR) return status;
  int maxStates = 1;
  bool ok = true;
  for (int i = 0; i < nodeCount && ok; ++i) {
    SampleNode& s = *nodes[i];
    const int n = s.numStates;
    maxStates = std::max(maxStates, n);
    s.FreeParameters();
    s.icpt = CopyTable(*s.cpt);
    s.importantTable = CopyTable(*s.cpt);
    ok = s.icpt != nullptr && s.importantTable != nullptr;
    if (!ok) break;
    s.importantTable->FillWith(0.0);
    ok = s.importantSquares.SetSize(s.cpt->GetSize()) == VYN_NO_ERROR;
    if (!ok) break;
    s.importantSquares.FillWith(0.0);
    for (VYN_doubleArray* v : {&s.prevLambda, &s.lambda, &s.evidenceLambda, &s.pi, &s.prevBelief, &s.belief}) {
      ok = ok && v->SetSize(n) == VYN_NO_ERROR;
    }
    ok = ok && s.parentStrides.SetSize(s.numParents + 1) == VYN_NO_ERROR &&
         s.childStrides.SetSize(s.numChildren + 1) == VYN_NO_ERROR;
    if (!ok) break;
    // Products of table dimensions: they fit in an int. The children's
    // products need not; nothing reads them beyond the int range.
    s.parentStrides.Subscript(s.numParents) = 1;
    int largest = 0;
    for (int k = s.numParents - 1; k >= 0; --k) {
      s.parentStrides.Subscript(k) = s.parentStrides.Subscript(k + 1) * s.parentStates.Subscript(k);
      largest = std::max(largest, s.parentStates.Subscript(k));
    }
    long long product = 1;
    s.childStrides.Subscript(s.numChildren) = 1;
    for (int k = s.numChildren - 1; k >= 0; --k) {
      product = std::min<long long>(product * s.childStates.Subscript(k), INT_MAX);
      s.childStrides.Subscript(k) = static_cast<int>(product);
    }
    s.lambdaMessages = NewMessageMatrix(s.numChildren, n);
    s.newLambdaMessages = NewMessageMatrix(s.numChildren, n);
    s.piMessages = NewMessageMatrix(s.numParents, largest);
    s.newPiMessages = NewMessageMatrix(s.numParents, largest);

    ok = s.lambdaMessages != nullptr && s.newLambdaMessages != nullptr && s.piMessages != nullptr &&
         s.newPiMessages != nullptr;
  }
  for (std::vector<std::int64_t>* e : {&lambdaExponents, &piExponents, &sentExponents}) {
    e->assign(static_cast<std::size_t>(maxStates), 0);
  }
  if (!ok) {
    ClearImportanceParameter();
    return ErrorH.LogError(VYN_OUT_OF_MEMORY, "Sampling: out of memory for the importance tables");
  }
  return VYN_NO_ERROR;
}

void SampleNet::ClearImportanceParameter() {
  for (int i = 0; i < nodeCount; ++i) {
    if (nodes[i] != nullptr) nodes[i]->FreeParameters();
  }
}

double SampleNet::OneImportanceSample() {
  int stoppedAt = -1;
  SampleWeight w;
  for (int i = 0; i < nodeCount; ++i) {
    if (nodes[i]->icpt == nullptr || nodes[i]->cpt == nullptr) return 0.0;  // no importance parameters
  }
  KeepImportanceSums();
  DrawOneSample(stoppedAt, w);
  return w.ToDouble();
}

void SampleNet::DrawOneSample(int& stoppedAt, SampleWeight& weight) {
  stoppedAt = -1;
  SampleWeight w;  // local, so that it stays in registers
  for (int i = 0; i < nodeCount; ++i) {
    SampleNode& s = *nodes[i];
    // The nodes were built to fit their tables: the row of the parents'
    // states is found directly, and its importance row's sum is kept.
    double factor = 0.0;
    int exponent = 0;
    if (s.evidence < 0) {
      const double u = NextDraw();
      s.currentState = 0;
      const int c = s.Configuration();
      if (c >= 0) {
        const std::size_t r = static_cast<std::size_t>(c) * static_cast<std::size_t>(s.numStates);
        const double* q = Data(s.icpt) + r;
        const double* p = Data(s.cpt) + r;
        if (s.plainRatios) {
          const int x = VYN_CumulativeDraw(q, s.numStates, u);
          if (x >= 0) {
            s.currentState = x;
            factor = p[x] / q[x];
          }
        } else {
          const double* sums = s.importanceSums.Inexact();
          factor = s.Draw(q, p, sums == nullptr ? 1.0 : sums[c], u, exponent);
        }
      }
    } else {
      const int c = s.Configuration();
      if (c >= 0) factor = Data(s.cpt)[static_cast<std::size_t>(c) * static_cast<std::size_t>(s.numStates) + s.evidence];
    }
    if (!w.Multiply(factor, exponent)) {
      stoppedAt = i;
      break;
    }
  }
  weight = w;
}

double SampleNet::Amount(const SampleWeight& w) {
  double rescale = 1.0;
  const double amount = weightScale.Relative(w, rescale);
  if (rescale == 1.0) return amount;
  const double squared = rescale * rescale;
  for (int i = 0; i < nodeCount; ++i) {
    SampleNode& s = *nodes[i];
    if (s.evidence < 0) {
      for (int x = 0; x < s.weights.GetSize(); ++x) s.weights.Subscript(x) *= rescale;
    }
    if (s.importantTable != nullptr) s.importantTable->Multiply(rescale);
    for (int e = 0; e < s.importantSquares.GetSize(); ++e) s.importantSquares.Subscript(e) *= squared;
  }
  return amount;
}

NoSampleCause SampleNet::StopCauseAt(int i) const {
  const SampleNode& s = *nodes[i];
  if (s.evidence >= 0) return NoSampleCause::kEvidence;
  // The entry of the current sample; its row starts currentState before it.
  const int e = s.cpt->CoordinatesToIndex(s.statePointers);
  if (e < 0 || s.currentState < 0) return NoSampleCause::kStopped;
  const double* row = Data(s.cpt) + (e - s.currentState);
  return IsAllZero(row, s.numStates) ? NoSampleCause::kZeroRow : NoSampleCause::kStopped;
}

int SampleNet::MarkAncestors(const int* seeds, int count, bool* marks) {
  // Each node is pushed once, when it is first marked.
  auto stack = std::unique_ptr<int[]>(new (std::nothrow) int[static_cast<std::size_t>(nodeCount) + 1]);
  if (!stack) return VYN_OUT_OF_MEMORY;
  int top = 0;
  for (int k = 0; k < count; ++k) {
    int i = seeds[k];
    if (i >= 0 && i < nodeCount && !marks[i]) {
      marks[i] = true;
      stack[top++] = i;
    }
  }
  while (top > 0) {
    SampleNode& s = *nodes[stack[--top]];
    s.parentFlag = true;
    for (int k = 0; k < s.numParents; ++k) {
      int p = s.parents.Subscript(k);
      if (p >= 0 && p < nodeCount && !marks[p]) {
        marks[p] = true;
        stack[top++] = p;
      }
    }
  }
  return VYN_NO_ERROR;
}

int SampleNet::ChangeParentFlag(int position) {
  if (position < 0 || position >= nodeCount) return VYN_OUT_OF_RANGE;
  auto marks = std::unique_ptr<bool[]>(new (std::nothrow) bool[static_cast<std::size_t>(nodeCount)]());
  if (!marks) return VYN_OUT_OF_MEMORY;
  return MarkAncestors(&position, 1, marks.get());
}

int SampleNet::CheckChangeFlag() {
  auto marks = std::unique_ptr<bool[]>(new (std::nothrow) bool[static_cast<std::size_t>(nodeCount)]());
  auto seeds = std::unique_ptr<int[]>(new (std::nothrow) int[static_cast<std::size_t>(nodeCount) + 1]);
  if (!marks || !seeds) return VYN_OUT_OF_MEMORY;
  // The parents of every evidence node, whose ancestors are then walked
  // once in all.
  int count = 0;
  for (int i = 0; i < nodeCount; ++i) {
    SampleNode& s = *nodes[i];
    s.parentFlag = false;
    if (s.evidence < 0) continue;
    for (int k = 0; k < s.numParents; ++k) {
      int p = s.parents.Subscript(k);
      if (p >= 0 && p < nodeCount && !marks[p]) {
        marks[p] = true;
        seeds[count++] = p;
      }
    }
  }
  for (int k = 0; k < count; ++k) marks[seeds[k]] = false;
  return MarkAncestors(seeds.get(), count, marks.get());
}

void SampleNet::InitAllWeights() {
  for (int i = 0; i < nodeCount; ++i) nodes[i]->InitWeight();
}

void SampleNet::AddWeight(double w) {
  if (!(w > 0.0)) return;
  for (int i = 0; i < nodeCount; ++i) {
    SampleNode& s = *nodes[i];
    if (s.evidence < 0 && s.currentState >= 0 && s.currentState < s.numStates) {
      s.weights.Subscript(s.currentState) += w;
    }
  }
}

void SampleNet::SetTotalTableToZero() {
  for (int i = 0; i < nodeCount; ++i) {
    if (nodes[i]->importantTable != nullptr) nodes[i]->importantTable->FillWith(0.0);
    nodes[i]->importantSquares.FillWith(0.0);
  }
}

void SampleNet::AddImportantTable(double w, bool) { Accumulate(w, false); }

void SampleNet::Accumulate(double w, bool flaggedOnly) {
  if (!(w > 0.0)) return;
  for (int i = 0; i < nodeCount; ++i) {
    SampleNode& s = *nodes[i];
    if (s.evidence >= 0 || (flaggedOnly && !s.parentFlag) || s.importantTable == nullptr) continue;
    int e = s.importantTable->CoordinatesToIndex(s.statePointers);
    if (e < 0) continue;
    Data(s.importantTable)[e] += w;
    s.importantSquares.Subscript(e) += w * w;
  }
}

void SampleNet::InitAllMessages() {
  for (int i = 0; i < nodeCount; ++i) nodes[i]->InitAllMessages();
}

int SampleNet::StartRun(bool messages) {
  failure = NoSampleWitness{};
  weightScale = SampleWeightScale{};
  if (status != VYN_NO_ERROR) return status;
  for (int i = 0; i < nodeCount; ++i) {
    if (nodes[i] == nullptr || nodes[i]->icpt == nullptr) {
      return ErrorH.LogError(VYN_OUT_OF_RANGE, "Sampling: the importance parameters of the sample network are not set");
    }
  }
  SetTotalTableToZero();
  InitAllWeights();
  if (messages) InitAllMessages();
  return VYN_NO_ERROR;
}

// Importance tables

void SampleNet::InitNormalizedTable(int position, bool uniform) {
  SampleNode* s = GetNode(position);
  if (s == nullptr || !s->parentFlag || s->icpt == nullptr) return;
  const int n = s->numStates;
  double floor = 0.0;
  if (n <= 5) {
    floor = 0.1;
  } else if (n <= 8) {
    floor = 0.04;
  } else if (n <= 20) {
    floor = 0.0025;
  } else {
    uniform = true;
  }
  const double* table = Data(s->cpt);
  double* q = Data(s->icpt);
  for (int start = 0; start < s->cpt->GetSize(); start += n) {
    const double* p = table + start;
    double* row = q + start;
    if (uniform) {
      for (int x = 0; x < n; ++x) row[x] = p[x];
      UniformOverNonZero(row, n);
      continue;
    }
    // The floors apply to the row as a distribution: a row that does not
    // sum to 1 is divided by its sum first (the draw divides by it anyway),
    // so its entries are measured against the floor by their shares.
    // Each share is a quotient of its own: 1 / mass overflows for a row
    // that sums to less than about 5.6e-309.
    double mass = 0.0;
    for (int x = 0; x < n; ++x) mass += p[x];
    int most = 0;
    double deficit = 0.0;
    for (int x = 0; x < n; ++x) {
      const double share = mass > 0.0 ? p[x] / mass : 0.0;
      if (p[x] > p[most]) most = x;
      if (share > 0.0 && share < floor) {
        row[x] = floor;
        deficit += floor - share;
      } else {
        row[x] = share;
      }
    }
    row[most] -= deficit;
  }
}

void SampleNet::NormalizeImportantTable(int position) {
  SampleNode* s = GetNode(position);
  if (s == nullptr || s->icpt == nullptr || s->importantTable == nullptr || s->cpt == nullptr) return;
  const int n = s->numStates;
  if (n < 1 || s->importantSquares.GetSize() != s->icpt->GetSize()) return;
  const double tableSamples = kTableSamplesPerState * n;
  const double floor = kLearnedFloorShare / n;
  const double* table = Data(s->cpt);
  double* q = Data(s->icpt);
  double* acc = Data(s->importantTable);
  const double* accSquares = Data(s->importantSquares);
  for (int start = 0; start < s->icpt->GetSize(); start += n) {
    // The row's effective number of samples, (sum w)^2 / sum w^2: k equal
    // weights count k, one dominant weight about 1.
    double sum = 0.0;
    double squares = 0.0;
    for (int x = 0; x < n; ++x) {
      sum += acc[start + x];
      squares += accSquares[start + x];
    }
    const double samples = (sum > 0.0 && squares > 0.0) ? sum * sum / squares : 0.0;
    // The table's row stands in as a distribution, like the frequencies: a
    // row that does not sum to 1 is divided by its sum.
    double mass = 0.0;
    for (int x = 0; x < n; ++x) mass += table[start + x];
    for (int x = 0; x < n; ++x) {
      const double frequency = sum > 0.0 ? acc[start + x] / sum : 0.0;
      // The share first: tableSamples / mass overflows for a row that sums
      // to about 2.2e-308 or less.
      const double share = mass > 0.0 ? table[start + x] / mass : 0.0;
      const double estimate = (samples * frequency + tableSamples * share) / (samples + tableSamples);
      q[start + x] = learningRate * estimate + (1.0 - learningRate) * q[start + x];
    }
    RaiseToFloor(q + start, n, floor);
  }
  s->importantTable->FillWith(0.0);
  s->importantSquares.FillWith(0.0);
}

void SampleNet::UpdateNormalizedTable() {
  for (int i = 0; i < nodeCount; ++i) {
    if (nodes[i]->parentFlag) NormalizeImportantTable(i);
  }
  learningRate *= kRateFactor;
}

void SampleNet::InitPosteriorTable(int position, bool uniform) {
  SampleNode* s = GetNode(position);
  if (s == nullptr || !s->parentFlag || s->icpt == nullptr) return;
  const int n = s->numStates;
  double* q = Data(s->icpt);
  const VYN_EPISParams& params = *adapter.GetEPISParams();
  double eps = params.eps4;
  if (n <= params.numstates1) {
    eps = params.eps1;
  } else if (n <= params.numstates2) {
    eps = params.eps2;
  } else if (n <= params.numstates3) {
    eps = params.eps3;
  }
  for (int start = 0; start < s->icpt->GetSize(); start += n) {
    double* row = q + start;
    if (uniform) {
      UniformOverNonZero(row, n);
    } else {
      RaiseToFloor(row, n, eps);
    }
  }
}

// Algorithms

void SampleNet::KeepImportanceSums() {
  for (int i = 0; i < nodeCount; ++i) {
    SampleNode& s = *nodes[i];
    if (s.icpt == nullptr) continue;
    s.importanceSums.Keep(Data(s.icpt), s.icpt->GetSize(), s.numStates);
    s.plainRatios = s.importanceSums.Inexact() == nullptr && s.cpt != nullptr &&
                    s.cpt->GetSize() == s.icpt->GetSize() &&
                    PlainRatios(Data(s.cpt), Data(s.icpt), s.icpt->GetSize());
  }
}

void SampleNet::DrawSamples() {
  KeepImportanceSums();
  const int samples = adapter.GetNumberOfSamples();
  StopTally stops;
  SampleWeight w;
  for (int k = 0; k < samples; ++k) {
    int stoppedAt = -1;
    DrawOneSample(stoppedAt, w);
    if (stoppedAt >= 0) stops.Add(stoppedAt, stoppedAt, StopCauseAt(stoppedAt));
    AddWeight(Amount(w));
  }
  failure = stops.Witness(samples);
}

int SampleNet::WriteBack() {
  for (int i = 0; i < nodeCount; ++i) {
    SampleNode& s = *nodes[i];
    if (!(s.NormalizeWeight() > 0.0)) return VYN_NO_USEFUL_SAMPLES;
    double* out = adapter.GetBeliefs(i);
    if (out == nullptr) continue;  // no network node behind it
    s.WriteBeliefsDirectBack(out);
    adapter.SetValueValid(i);
  }
  return VYN_NO_ERROR;
}

int SampleNet::BN_AIS_Sampling() {
  int res = StartRun(false);
  if (res != VYN_NO_ERROR) return res;
  learningRate = kFirstLearningRate;
  SeedDraws(RunSeed());
  for (int i = 0; i < nodeCount; ++i) {
    if (nodes[i]->evidence < 0) InitNormalizedTable(i, false);
  }
  for (int i = 0; i < nodeCount; ++i) {
    SampleNode& s = *nodes[i];
    if (s.evidence < 0) continue;
    for (int k = 0; k < s.numParents; ++k) InitNormalizedTable(s.parents.Subscript(k), true);
  }
  // Only flagged nodes learn, so only their accumulators are filled. The
  // learning samples serve the tables only; the beliefs come from the
  // samples drawn after it.
  SampleWeight w;
  for (int sample = 1; sample <= kLearningSamples; ++sample) {
    // The sums follow the tables, which learning changes at every update.
    if (sample % kUpdateInterval == 1) KeepImportanceSums();
    int stoppedAt = -1;
    DrawOneSample(stoppedAt, w);
    Accumulate(Amount(w), true);
    if (sample % kUpdateInterval == 0) UpdateNormalizedTable();
  }
  SetTotalTableToZero();
  DrawSamples();
  return WriteBack();
}

void SampleNet::StartSums(SampleNode& X, VYN_scaledView lambda) {
  familySums.Start(Data(X.cpt), X.numStates, X.tableLow, X.tableHigh);
  const int piStride = X.numParents > 0 ? X.piMessages->GetSizeOfDimension(1) : 0;
  const double* pm = Data(X.piMessages);
  for (int k = 0; k < X.numParents; ++k) {
    familySums.AddParent(X.parentStates.Subscript(k), X.piScales.View(pm, k, piStride));
  }
  familySums.SetLambda(lambda);
}

int SampleNet::MessagePass(bool strict) {
  for (int j = 0; j < nodeCount; ++j) {
    SampleNode& X = *nodes[j];
    X.NormalizeScaledMessages();
    const int n = X.numStates;
    // lambda: the evidence times the children's messages, a product kept
    // scaled (thousands of children would underflow a plain one); the
    // belief and the pi messages are taken from the product itself.
    double* lambda = Data(X.lambda);
    const double* lm = Data(X.lambdaMessages);
    lambdaProduct.Reset(n);
    lambdaProduct.Multiply(Data(X.evidenceLambda));
    if (X.evidence < 0) {
      for (int k = 0; k < X.numChildren; ++k) lambdaProduct.Multiply(X.lambdaScales.View(lm, k, n));
    }
    lambdaWide = lambdaProduct.Scaled(lambda, lambdaExponents.data());

    // pi and the lambda messages: sums over the table (familysums.h).
    StartSums(X, {lambda, lambdaWide ? lambdaExponents.data() : nullptr});
    piWide = familySums.Pi(Data(X.pi), piExponents.data());
    const VYN_scaledView pi{Data(X.pi), piWide ? piExponents.data() : nullptr};

    double* belief = Data(X.belief);
    if (n < 1 || !lambdaProduct.Normalized(belief, pi)) {
      if (strict) {
        failure.position = j;
        failure.cause = X.evidence >= 0 ? NoSampleCause::kLoopyEvidence : NoSampleCause::kLoopyNoOutcome;
        return VYN_CONFLICTING_EVIDENCE;
      }
      for (int x = 0; x < n; ++x) belief[x] = 1.0 / n;
    }

    // Lambda messages to the unobserved parents.
    for (int k = 0; k < X.numParents; ++k) {
      SampleNode& P = *nodes[X.parents.Subscript(k)];
      if (P.evidence >= 0) continue;
      const int slot = X.parentSlots.Subscript(k);
      double* out = Data(P.newLambdaMessages) + slot * P.numStates;
      if (familySums.LambdaTo(k, out, sentExponents.data())) {
        P.newLambdaScales.SetWide(slot, P.numChildren, P.numStates, sentExponents.data());
      } else {
        P.newLambdaScales.SetPlain(slot);
      }
    }

    // Pi messages to every child: pi times the evidence and the messages
    // of the other children (the product without that child's own, which
    // is exact where the child's message is 0); an observed node's product
    // is its evidence alone. Scaled: the child normalises them.
    for (int k = 0; k < X.numChildren; ++k) {
      SampleNode& C = *nodes[X.children.Subscript(k)];
      const int slot = X.childSlots.Subscript(k);
      const int stride = C.piMessages->GetSizeOfDimension(1);
      double* out = Data(C.newPiMessages) + slot * stride;
      const VYN_scaledView without = X.evidence < 0 ? X.lambdaScales.View(lm, k, n) : VYN_scaledView{};
      if (lambdaProduct.Scaled(out, sentExponents.data(), pi, without)) {
        C.newPiScales.SetWide(slot, C.numParents, stride, sentExponents.data());
      } else {
        C.newPiScales.SetPlain(slot);
      }
    }
  }

  // What this pass sent is read in the next one.
  for (int i = 0; i < nodeCount; ++i) {
    SampleNode& s = *nodes[i];
    if (s.numChildren > 0) {
      std::swap(s.lambdaMessages, s.newLambdaMessages);
      std::swap(s.lambdaScales, s.newLambdaScales);
      s.newLambdaMessages->FillWith(1.0);
      s.newLambdaScales.Clear();
    }
    if (s.numParents > 0) {
      std::swap(s.piMessages, s.newPiMessages);
      std::swap(s.piScales, s.newPiScales);
      s.newPiMessages->FillWith(1.0);
      s.newPiScales.Clear();
    }
    if (s.evidence < 0 && s.numChildren > 0) {
      s.prevLambda = s.lambda;
      s.lambda.FillWith(1.0);
    }
    s.prevBelief = s.belief;
    s.belief.FillWith(0.0);
  }
  return VYN_NO_ERROR;
}

int SampleNet::BN_EPIS_Sampling() {
  int res = StartRun(true);
  if (res != VYN_NO_ERROR) return res;
  SeedDraws(RunSeed());
  const VYN_EPISParams& params = *adapter.GetEPISParams();
  const int depth = adapter.GetDepthOfNet();
  if (depth < 0) return depth;
  int passes = std::min(depth, params.proplen);
  for (int p = 0; p < passes; ++p) MessagePass(false);

  for (int i = 0; i < nodeCount; ++i) {
    SampleNode& s = *nodes[i];
    const int n = s.numStates;
    s.NormalizeMessages(true);
    double* lambda = Data(s.prevLambda);
    const double* evidenceLambda = Data(s.evidenceLambda);
    for (int x = 0; x < n; ++x) lambda[x] = evidenceLambda[x];
    if (s.evidence < 0) {
      const double* lm = Data(s.lambdaMessages);
      for (int k = 0; k < s.numChildren; ++k) {
        for (int x = 0; x < n; ++x) lambda[x] *= lm[k * n + x];
      }
    }
    // The importance table: the table times the final lambda, per row
    // normalised (uniform when nothing is left). Each row is first scaled
    // by a power of two (exact) that takes its largest entry to [0.5, 1),
    // so that entries below the normal doubles keep their shares in the
    // product instead of rounding to 0.
    const double* table = Data(s.cpt);
    double* q = Data(s.icpt);
    for (int start = 0; start < s.icpt->GetSize(); start += n) {
      double largest = 0.0;
      for (int x = 0; x < n; ++x) largest = std::max(largest, table[start + x]);
      int shift = 0;
      if (largest > 0.0) std::frexp(largest, &shift);
      double sum = 0.0;
      for (int x = 0; x < n; ++x) sum += (q[start + x] = std::ldexp(table[start + x], -shift) * lambda[x]);
      for (int x = 0; x < n; ++x) q[start + x] = sum > 0.0 ? q[start + x] / sum : 1.0 / n;
    }
  }
  for (int i = 0; i < nodeCount; ++i) {
    if (nodes[i]->evidence < 0) InitPosteriorTable(i, false);
  }
  SetTotalTableToZero();
  DrawSamples();
  return WriteBack();
}

int SampleNet::LBP() {
  int res = StartRun(true);
  if (res != VYN_NO_ERROR) return res;
  const int passes = adapter.GetEPISParams()->proplen;
  for (int p = 0; p < passes; ++p) {
    res = MessagePass(true);
    if (res < 0) return res;
  }
  for (int i = 0; i < nodeCount; ++i) {
    SampleNode& s = *nodes[i];
    for (int x = 0; x < s.numStates; ++x) s.weights.Subscript(x) = s.prevBelief.Subscript(x);
  }
  return WriteBack();
}
