/*
 * Builds and edits the reduced network that relevance reduction works on. VYN_rNode records come
 * from a fixed-capacity pool and are linked into a VYN_rNetwork through parent and child lists.
 * Each record either borrows its definition's table or owns a table derived from it. Build sizes
 * the pool from the same test the noisy-MAX decomposition uses, makes one record per network node,
 * cuts controlled nodes from their parents, may split noisy-MAX evidence nodes, and then swaps any
 * remaining noisy-MAX weights for full CPTs. Later calls marginalize or clamp parent dimensions
 * (copying a borrowed table on its first change), delete nodes, reorder them and test for polytree
 * shape. A pool deletes itself when its last live node is freed through Delete.
 */
#include "inference/exact/r_node.h"

#include "definitions/cidefinition.h"
#include "definitions/defnoisymax.h"
#include "foundation/dmatrix.h"
#include "foundation/doublearray.h"
#include "foundation/errorstrings.h"
#include "foundation/general.h"
#include "foundation/generalclases.h"
#include "foundation/intarray.h"
#include "network/network.h"
#include "network/node.h"
#include "network/nodedef.h"
#include "network/nodeval.h"
#include "network/tablecolumns.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <new>
#include <utility>

namespace {

// Build looks this name up in the network's user properties: when it is present, a nonzero integer
// value turns noisy-MAX relevance on and 0 turns it off, whatever the network's own setting says.
const char* const kNoisyMaxRelevanceProperty = "VYN_NOISYMAXRELEVANCE";

// The outcome an rNode takes from a network node's value: hard evidence
// always, propagated evidence only when the evidence is used fully.
int ObservedOutcome(const VYN_nodeValue* value, bool useEvidenceFully) {
  // A missing value counts as unobserved.
  if (value == nullptr) return -1;
  int flags = value->GetValueFlags();
  // Hard evidence always counts. Propagated evidence counts only under useEvidenceFully, so the
  // same node can be observed in one reduction and unobserved in another.
  bool observed = (flags & VYN_VALUE_EVIDENCE) != 0 ||
                  ((flags & VYN_VALUE_PROPAGATED_EVIDENCE) != 0 && useEvidenceFully);
  if (!observed) return -1;
  // A negative outcome is reported as -1, the same as unobserved.
  int e = value->GetEvidence();
  return e >= 0 ? e : -1;
}

bool IsControlled(const VYN_nodeValue* value) {
  return value != nullptr && (value->GetValueFlags() & VYN_VALUE_CONTROLLED) != 0;
}

// Whether the noisy-MAX decomposition will split this node: noisy-MAX,
// evidence in its last outcome, two or more parents in the reduced network.
// The pool's capacity and Decompose_NoisyMAX_Evidence both use this test.
bool Decomposes(VYN_nodeDefinition* def, int evidence, int parentCount) {
  // Example: a noisy-MAX node with 3 outcomes, observed at outcome 2, with 2 parents, splits. The
  // same node observed at outcome 1, or with a single parent, does not.
  if (def == nullptr || def->GetType() != VYN_NOISY_MAX) return false;
  int outcomes = def->GetNumberOfOutcomes();
  return outcomes > 0 && evidence == outcomes - 1 && parentCount > 1;
}

// Never gives a null pointer, so the %s in LogNodeFailure always has a string.
const char* IdOf(const VYN_node* node) {
  const char* id = node != nullptr ? node->GetId() : nullptr;
  return id != nullptr ? id : "";
}

int LogNodeFailure(int code, const VYN_node* node, const char* what) {
  // snprintf truncates a long id so the message fits in the 512 bytes.
  char message[512];
  std::snprintf(message, sizeof message, "Reduced network: node '%s' %s", IdOf(node), what);
  return ErrorH.LogError(code, message);
}

}  // namespace

// Deletes each network in the list, then the array, then the list itself. A null list is ignored.
void DeleteRNetworkList(VYN_rNetworkList* list) {
  if (list == nullptr) return;
  for (int i = 0; i < list->size; ++i) delete list->array[i];
  delete[] list->array;
  delete list;
}

// Pool

VYN_rNode::VYN_rNodePool::VYN_rNodePool(void* block, int cap) : storage(block), capacity(cap) {}

// Frees only the raw block. Node destructors have already run in VYN_rNode::Delete, before
// Free_Node reached this point.
VYN_rNode::VYN_rNodePool::~VYN_rNodePool() { ::operator delete(storage); }

// A negative capacity counts as 0, and a capacity of 0 allocates no block. Both allocations are
// nothrow, so failure gives null; if the pool object cannot be made, the block is freed here.
VYN_rNode::VYN_rNodePool* VYN_rNode::VYN_rNodePool::Create(int cap) {
  if (cap < 0) cap = 0;
  void* block = nullptr;
  if (cap > 0) {
    std::size_t bytes = static_cast<std::size_t>(cap) * sizeof(VYN_rNode);
    block = ::operator new(bytes, std::nothrow);
    if (block == nullptr) return nullptr;
  }
  VYN_rNodePool* pool = new (std::nothrow) VYN_rNodePool(block, cap);
  if (pool == nullptr) ::operator delete(block);
  return pool;
}

// Bump allocation: handedOut only grows, so a freed slot is never reused, and capacity bounds the
// total number of nodes ever made. Returns null once the pool is exhausted.
VYN_rNode* VYN_rNode::VYN_rNodePool::Create_Node() {
  if (handedOut >= capacity) return nullptr;
  void* slot = static_cast<char*>(storage) + static_cast<std::size_t>(handedOut) * sizeof(VYN_rNode);
  VYN_rNode* made = new (slot) VYN_rNode(this);
  ++handedOut;
  ++live;
  return made;
}

// Same bump allocation as above, but the node is built from a network node.
VYN_rNode* VYN_rNode::VYN_rNodePool::Create_Node(VYN_node& source, bool useEvidenceFully) {
  if (handedOut >= capacity) return nullptr;
  void* slot = static_cast<char*>(storage) + static_cast<std::size_t>(handedOut) * sizeof(VYN_rNode);
  VYN_rNode* made = new (slot) VYN_rNode(source, useEvidenceFully, this);
  ++handedOut;
  ++live;
  return made;
}

// live counts the nodes not yet freed. The pool deletes itself when the last one goes, so nothing
// may use the pool after that.
void VYN_rNode::VYN_rNodePool::Free_Node() {
  if (--live <= 0) delete this;
}

// A pool that never handed out a node never gets a Free_Node call, so it must be released this
// way. Build does this when the network has no nodes.
void VYN_rNode::VYN_rNodePool::ReleaseIfUnused() {
  if (handedOut == 0) delete this;
}

// Reduced node

VYN_rNode::VYN_rNode(VYN_rNodePool* owner) : pool(owner) {}

// The evidence comes from ObservedOutcome. The table is chosen below: an owned indicator for a
// controlled node, borrowed noisy-MAX weights, or the borrowed definition CPT.
VYN_rNode::VYN_rNode(VYN_node& source, bool useEvidenceFully, VYN_rNodePool* owner)
    : node(&source), pool(owner) {
  VYN_nodeValue* value = source.Value();
  evidence = ObservedOutcome(value, useEvidenceFully);
  VYN_nodeDefinition* def = source.Definition();
  if (def == nullptr) return;
  // Example: 3 outcomes set to outcome 1 give the owned one-dimensional table [0, 1, 0]. An
  // outcome outside the range leaves no table, and Build then refuses the node.
  if (IsControlled(value)) {
    // An intervention: a root set to its value, whatever its table says
    // under its parents (it weighs 1, and tells its parents nothing).
    const int outcomes = def->GetNumberOfOutcomes();
    const int set = value->GetEvidence();
    if (outcomes < 1 || set < 0 || set >= outcomes) return;
    auto own = std::make_unique<VYN_Dmatrix>();
    if (own->Setup(&outcomes, 1) != VYN_NO_ERROR) return;
    own->FillWith(0.0);
    own->Subscript(set) = 1.0;
    table = own.release();
    tableKind = VYN_RNODE_OWN_TABLE;
    return;
  }
  int type = def->GetType();
  // A noisy-MAX node borrows its weights. If the cast fails the node gets no table.
  // ChangeProbsFromMAXToCPT replaces the weights later.
  if (type == VYN_NOISY_MAX) {
    auto* ci = dynamic_cast<VYN_ciDefinition*>(def);
    if (ci != nullptr) {
      table = &ci->GetCiWeights();
      tableKind = VYN_RNODE_NOISYMAX_WEIGHTS;
    }
    return;
  }
  // Every other node borrows its definition's CPT. When the definition gives none, the table stays
  // null.
  VYN_Dmatrix* cpt = nullptr;
  if (def->GetDefinition(&cpt) == VYN_NO_ERROR && cpt != nullptr) {
    table = cpt;
    tableKind = VYN_RNODE_DEFINITION_TABLE;
  }
}

// Only owned tables are deleted. Borrowed tables belong to definitions or to another network.
VYN_rNode::~VYN_rNode() {
  if (tableKind == VYN_RNODE_OWN_TABLE) delete table;
  table = nullptr;
  tableKind = VYN_RNODE_NO_TABLE;
}

// The pool pointer is copied out first because members must not be read after the explicit
// destructor call. Free_Node may then delete the pool itself.
void VYN_rNode::Delete() {
  VYN_rNodePool* owner = pool;
  if (owner == nullptr) {
    delete this;
    return;
  }
  this->~VYN_rNode();
  owner->Free_Node();
}

// Deletes an earlier owned table unless it is the very table being taken. A borrowed table is
// simply let go.
void VYN_rNode::TakeOwnTable(VYN_Dmatrix* own) {
  if (tableKind == VYN_RNODE_OWN_TABLE && table != own) delete table;
  table = own;
  tableKind = VYN_RNODE_OWN_TABLE;
}

// False for a node that stands for no network node, such as a split made by the decomposition.
bool VYN_rNode::IsTargetNode() const {
  if (node == nullptr || node->Network() == nullptr) return false;
  return node->Network()->IsTarget(node->Handle()) == 1;
}

// A split node has no network node, so its count is the last dimension of its table. For example,
// an outcomes x m split table gives m.
int VYN_rNode::Get_Num_of_States() const {
  if (node != nullptr) {
    VYN_nodeDefinition* def = node->Definition();
    if (def == nullptr) return 0;
    int n = def->GetNumberOfOutcomes();
    return n > 0 ? n : 0;
  }
  if (table == nullptr || table->GetNumberOfDimensions() < 1) return 0;
  return table->GetSizeOfDimension(table->GetNumberOfDimensions() - 1);
}

// Makes the value matrix one-dimensional of size n: an existing one-dimensional matrix is resized,
// and any other shape is set up again.
int VYN_rNode::Expand_Beliefs(int n) {
  if (node == nullptr || node->Value() == nullptr || n < 1) return VYN_OUT_OF_RANGE;
  VYN_Dmatrix* beliefs = nullptr;
  int res = node->Value()->GetValue(&beliefs);
  if (res != VYN_NO_ERROR) return res;
  if (beliefs == nullptr) return VYN_OUT_OF_RANGE;
  if (beliefs->GetNumberOfDimensions() == 1) {
    if (beliefs->GetSizeOfDimension(0) == n) return VYN_NO_ERROR;
    return beliefs->ResizeDimension(0, n);
  }
  return beliefs->Setup(&n, 1);
}

// Rejects an out-of-range outcome and changes nothing. Otherwise, for a real node, the beliefs
// become the indicator of s and are marked valid. Example: s = 2 with 4 outcomes gives [0, 0, 1,
// 0].
int VYN_rNode::Set_Evidence(int s) {
  int n = Get_Num_of_States();
  if (s < 0 || s >= n) return VYN_OUT_OF_RANGE;
  if (node != nullptr) {
    int res = Expand_Beliefs(n);
    if (res != VYN_NO_ERROR) return res;
    VYN_Dmatrix* beliefs = nullptr;
    node->Value()->GetValue(&beliefs);
    beliefs->FillWith(0.0);
    beliefs->Subscript(s) = 1.0;
    node->Value()->SetValueFlag(VYN_VALUE_VALID);
  }
  evidence = s;
  return VYN_NO_ERROR;
}

// Tells whether weighting the table by these weights and summing stays within doubles. Example: a
// smallest weight of 1e-200 and a smallest entry of 1e-200 give 1e-400, below DBL_MIN, so the
// answer is false. The test compares w with DBL_MIN / t so the check itself does not underflow.
// When either side has no positive entry, the answer is true.
bool VYN_WeightsKeepDigits(const VYN_Dmatrix& table, const double* weights, int count) {
  // The smallest products are those of the smallest nonzero factors.
  auto smallest = [](const double* x, int n) {
    double low = HUGE_VAL;
    for (int i = 0; i < n; ++i) {
      if (x[i] > 0.0 && x[i] < low) low = x[i];
    }
    return low;
  };
  const VYN_doubleArray& items = table.GetItems();
  const int size = items.GetSize();
  const double w = smallest(weights, count);
  const double t = size > 0 ? smallest(&items.Subscript(0), size) : HUGE_VAL;
  if (w == HUGE_VAL || t == HUGE_VAL) return true;
  // w * t >= DBL_MIN, without the product's own underflow.
  if (w < DBL_MIN / t) return false;
  // Weights above 1 (a sum of ancestors, a prior that is no distribution)
  // may take a sum past the largest double: every column of the result,
  // at most the weights' total times the table's largest column sum, must
  // stay finite.
  double total = 0.0;
  // Only positive weights add to the total, which bounds every weighted column sum.
  for (int i = 0; i < count; ++i) total += weights[i] > 0.0 ? weights[i] : 0.0;
  const int dims = table.GetNumberOfDimensions();
  // A column is a run of the node's own outcomes, the last dimension. A table with no dimensions
  // is treated as one run.
  const int run = dims > 0 ? table.GetSizeOfDimension(dims - 1) : size;
  double column = 0.0;
  for (int start = 0; run > 0 && start < size; start += run) {
    double sum = 0.0;
    for (int i = start; i < start + run && i < size; ++i) sum += items.Subscript(i) > 0.0 ? items.Subscript(i) : 0.0;
    column = std::max(column, sum);
  }
  // Example: a total of 3 and a largest column of 1.5 pass, since 3 <= DBL_MAX / 1.5. A column of
  // at most 1 cannot push a finite total past the largest double.
  return std::isfinite(total) && std::isfinite(column) && (column <= 1.0 || total <= DBL_MAX / column);
}

// Sums the first n entries, which is the whole prior of a table over the node's outcomes alone.
// Gives -1 for no node, no table, or a table shorter than n.
double VYN_rNode::Prior_Mass() const {
  int n = Get_Num_of_States();
  if (node == nullptr || table == nullptr || n < 1 || table->GetSize() < n) return -1.0;
  double sum = 0.0;
  for (int i = 0; i < n; ++i) sum += table->Subscript(i);
  return sum;
}

// Example: a table [2, 6] has mass 8, so the beliefs are [0.25, 0.75]. A mass that is zero,
// negative, NaN (the negated test catches it) or infinite clears the valid flag and returns
// VYN_OUT_OF_RANGE.
int VYN_rNode::Set_Prior_Beliefs() {
  const double mass = Prior_Mass();
  if (!(mass > 0.0) || !std::isfinite(mass)) {
    if (node != nullptr && node->Value() != nullptr) node->Value()->ClearValueFlag(VYN_VALUE_VALID);
    return VYN_OUT_OF_RANGE;
  }
  int n = Get_Num_of_States();
  int res = Expand_Beliefs(n);
  if (res != VYN_NO_ERROR) return res;
  VYN_Dmatrix* beliefs = nullptr;
  node->Value()->GetValue(&beliefs);
  for (int i = 0; i < n; ++i) beliefs->Subscript(i) = table->Subscript(i) / mass;
  node->Value()->SetValueFlag(VYN_VALUE_VALID);
  return VYN_NO_ERROR;
}

// Sums out the parent's dimension. A root parent with a table weights it by its prior; any other
// parent weights every outcome 1. An owned table changes in place, while a borrowed one is copied
// first, so the definition is never altered. Noisy-MAX weights are refused.
int VYN_rNode::Marginalize(VYN_rNode* parent) {
  int d = DimensionOf(parent);
  if (d < 0 || table == nullptr || tableKind == VYN_RNODE_NOISYMAX_WEIGHTS) return VYN_OUT_OF_RANGE;
  int size = table->GetSizeOfDimension(d);
  if (size < 1) return VYN_OUT_OF_RANGE;
  VYN_doubleArray weights;
  int res = weights.SetSize(size);
  if (res != VYN_NO_ERROR) return res;
  // The root's prior must have exactly one entry per outcome of this dimension.
  if (parent->parents.Empty() && parent->table != nullptr) {
    // A root's table is its prior; anything else would not weight this
    // dimension.
    if (parent->table->GetSize() != size) return VYN_OUT_OF_RANGE;
    for (int i = 0; i < size; ++i) weights.Subscript(i) = parent->table->Subscript(i);
  } else {
    weights.FillWith(1.0);
  }
  if (tableKind == VYN_RNODE_OWN_TABLE) return table->RemoveDimension(d, weights);
  auto own = std::make_unique<VYN_Dmatrix>();
  res = table->RemoveDimension(d, weights, *own);
  if (res != VYN_NO_ERROR) return res;
  TakeOwnTable(own.release());
  return VYN_NO_ERROR;
}

// True whenever the weights would all be 1, or there is no table. Otherwise VYN_WeightsKeepDigits
// checks the root prior against this table.
bool VYN_rNode::Marginalizes_Exactly(const VYN_rNode* parent) const {
  if (table == nullptr || !parent->parents.Empty() || parent->table == nullptr) return true;  // weights of 1
  const VYN_doubleArray& prior = parent->table->GetItems();
  return prior.GetSize() < 1 || VYN_WeightsKeepDigits(*table, &prior.Subscript(0), prior.GetSize());
}

// Removes the parent's dimension at the parent's observed outcome. As in Marginalize, a borrowed
// table is copied rather than changed. Refused when the parent is unobserved or its outcome is
// outside the dimension.
int VYN_rNode::Clamp_Evidence(VYN_rNode* parent) {
  int d = DimensionOf(parent);
  if (d < 0 || table == nullptr || tableKind == VYN_RNODE_NOISYMAX_WEIGHTS) return VYN_OUT_OF_RANGE;
  int e = parent->evidence;
  if (e < 0 || e >= table->GetSizeOfDimension(d)) return VYN_OUT_OF_RANGE;
  if (tableKind == VYN_RNODE_OWN_TABLE) return table->RemoveDimension(d, e);
  auto own = std::make_unique<VYN_Dmatrix>();
  int res = table->RemoveDimension(d, e, *own);
  if (res != VYN_NO_ERROR) return res;
  TakeOwnTable(own.release());
  return VYN_NO_ERROR;
}

// Builds an owned table over the parents' outcome counts followed by the node's own. It is zero
// everywhere, except for a 1 at the evidence outcome in every column. Example: one parent with 2
// outcomes, n = 3 and evidence 2 give 1s at entries 2 and 5. Without evidence the table is all
// zeros.
int VYN_rNode::Set_Probabilities_Table() {
  std::vector<int> sizes;
  sizes.reserve(static_cast<std::size_t>(parents.Count()) + 1);
  for (VYN_rNode* p : parents) sizes.push_back(p->Get_Num_of_States());
  int n = Get_Num_of_States();
  sizes.push_back(n);
  auto own = std::make_unique<VYN_Dmatrix>();
  int res = own->Setup(sizes.data(), static_cast<int>(sizes.size()));
  if (res != VYN_NO_ERROR) return res;
  own->FillWith(0.0);
  if (evidence >= 0 && evidence < n) {
    for (int start = 0; start < own->GetSize(); start += n) own->Subscript(start + evidence) = 1.0;
  }
  TakeOwnTable(own.release());
  return VYN_NO_ERROR;
}

namespace {

// The box of a table over the parents and the node (see
// network/tablecolumns.h) with dimension d at c and the node at `own`; empty
// when d is not a parent dimension of the table.
std::vector<int> BoxAt(const VYN_Dmatrix* table, int d, int c, int own) {
  // Example: a table of three dimensions with d = 0, c = 1 and own = 2 gives {1, -1, 2}, where -1
  // leaves the other parent free. The result is empty when d is the node's own (last) dimension or
  // lies beyond it.
  if (table == nullptr || d < 0) return {};
  const int last = table->GetNumberOfDimensions() - 1;
  if (last <= d) return {};
  std::vector<int> coords(static_cast<std::size_t>(last) + 1, -1);
  coords[static_cast<std::size_t>(d)] = c;
  coords.back() = own;
  return coords;
}

}  // namespace

// Gives the first own outcome that VYN_OutcomeForced reports for the parent at parentState. Gives
// -1 when no outcome is forced, the parent has no dimension here, or the table holds noisy-MAX
// weights.
int VYN_rNode::Forced_State(VYN_rNode* parent, int parentState) const {
  if (tableKind == VYN_RNODE_NOISYMAX_WEIGHTS) return -1;
  std::vector<int> coords = BoxAt(table, DimensionOf(parent), parentState, 0);
  if (coords.empty()) return -1;
  const int n = table->GetSizeOfDimension(static_cast<int>(coords.size()) - 1);
  for (int k = 0; k < n; ++k) {
    coords.back() = k;
    if (VYN_OutcomeForced(*table, coords) == 1) return k;
  }
  return -1;
}

// Noisy-MAX weights and a parent with no dimension here never count as impossible.
bool VYN_rNode::Is_State_Impossible(VYN_rNode* parent, int parentState, int ownState) const {
  if (tableKind == VYN_RNODE_NOISYMAX_WEIGHTS) return false;
  const std::vector<int> coords = BoxAt(table, DimensionOf(parent), parentState, ownState);
  return !coords.empty() && VYN_OutcomeImpossible(*table, coords) == 1;
}

// Checks the evidence outcome over every parent configuration (all coordinates -1). An unobserved
// node, a node with no table, a controlled node, noisy-MAX weights, or a table whose shape does
// not match parents + 1 dimensions all count as possible.
bool VYN_rNode::Is_Evidence_Possible() const {
  if (evidence < 0 || table == nullptr || (node != nullptr && IsControlled(node->Value()))) return true;
  if (tableKind == VYN_RNODE_NOISYMAX_WEIGHTS) return true;
  const int dims = table->GetNumberOfDimensions();
  if (dims != parents.Count() + 1) return true;
  if (evidence >= table->GetSizeOfDimension(dims - 1)) return true;
  std::vector<int> coords(static_cast<std::size_t>(dims), -1);
  coords.back() = evidence;
  return VYN_OutcomeImpossible(*table, coords) != 1;
}

namespace {

// Appends the position of every listed node. A node not held at that position by the owner adds -1
// and makes the result VYN_NOT_FOUND, but the loop goes on. A negative return from Add stops it at
// once.
template <int N>
int AppendPositions(const VYN_rNodeArray<N>& list, const VYN_rNetwork* owner, VYN_intArray& out) {
  int res = VYN_NO_ERROR;
  for (VYN_rNode* n : list) {
    int pos = n->GetPosition();
    bool held = owner != nullptr && n->network == owner && owner->GetNode(pos) == n;
    if (!held) {
      pos = -1;
      res = VYN_NOT_FOUND;
    }
    int added = out.Add(pos);
    if (added < 0) return added;
  }
  return res;
}

}  // namespace

int VYN_rNode::GetParentsNos(VYN_intArray& out) const { return AppendPositions(parents, network, out); }

int VYN_rNode::GetChildrenNos(VYN_intArray& out) const { return AppendPositions(children, network, out); }

// Only nodes still holding noisy-MAX weights switch to their definition's CPT. Split nodes own
// their tables and are left alone. On failure the node is left with no table.
int VYN_rNode::ChangeProbsFromMAXToCPT() {
  if (tableKind != VYN_RNODE_NOISYMAX_WEIGHTS) return VYN_NO_ERROR;
  table = nullptr;
  tableKind = VYN_RNODE_NO_TABLE;
  VYN_nodeDefinition* def = node != nullptr ? node->Definition() : nullptr;
  VYN_Dmatrix* cpt = nullptr;
  if (def == nullptr || def->GetDefinition(&cpt) != VYN_NO_ERROR || cpt == nullptr) {
    return VYN_OUT_OF_RANGE;
  }
  table = cpt;
  tableKind = VYN_RNODE_DEFINITION_TABLE;
  return VYN_NO_ERROR;
}

// For a noisy-MAX node observed at its last outcome with k >= 2 parents, this makes one split node
// per parent. Each split is observed at that outcome and owns a parents-outcomes x m table taken
// from the Henrion probabilities. The split replaces this node in that parent's children. This
// node loses its parents and keeps only the leak row.
int VYN_rNode::Decompose_NoisyMAX_Evidence() {
  VYN_nodeDefinition* def = node != nullptr ? node->Definition() : nullptr;
  if (!Decomposes(def, evidence, parents.Count())) return VYN_NO_ERROR;
  auto* noisy = dynamic_cast<VYN_noisyMAX*>(def);
  if (noisy == nullptr || network == nullptr || pool == nullptr) return VYN_OUT_OF_RANGE;
  int k = parents.Count();
  int m = def->GetNumberOfOutcomes();
  // Build sized the pool by Decomposes, so this check holds for every node it builds.
  if (pool->GetCapacity() - pool->GetHandedOut() < k) return VYN_OUT_OF_MEMORY;

  VYN_Dmatrix henrion;
  int res = noisy->GetHenrionProbabilities(henrion);
  if (res != VYN_NO_ERROR) return res;
  if (henrion.GetNumberOfDimensions() != 2 || henrion.GetSizeOfDimension(1) != m) {
    return VYN_OUT_OF_RANGE;
  }
  // Each parent's outcomes occupy rows from its starting position. The last row is the leak.
  int rows = henrion.GetSizeOfDimension(0);
  int leakRow = rows - 1;

  // Every table first, so that a refusal leaves the node as it was.
  std::vector<std::unique_ptr<VYN_Dmatrix>> tables;
  tables.reserve(static_cast<std::size_t>(k));
  for (int p = 0; p < k; ++p) {
    const VYN_intArray* order = noisy->GetParentOutcomeStrengths(p);
    int start = noisy->GetParentStartingPosition(p);
    int outcomes = parents[p]->Get_Num_of_States();
    if (order == nullptr || start < 0 || outcomes < 1 || order->NumItems() != outcomes ||
        start + outcomes > leakRow) {
      return VYN_OUT_OF_RANGE;
    }
    auto t = std::make_unique<VYN_Dmatrix>();
    int sizes[2] = {outcomes, m};
    res = t->Setup(sizes, 2);
    if (res != VYN_NO_ERROR) return res;
    for (int o = 0; o < outcomes; ++o) {
      int strength = order->FindPosition(o);
      if (strength < 0) return VYN_OUT_OF_RANGE;
      // The outcome in the last strength position takes the leak row. Example: a parent with 3
      // outcomes starting at row 4 maps strength positions 0 and 1 to rows 4 and 5, and position 2
      // to the leak row.
      int row = strength == outcomes - 1 ? leakRow : start + strength;
      for (int j = 0; j < m; ++j) t->Subscript(o * m + j) = henrion.Subscript(row * m + j);
    }
    tables.push_back(std::move(t));
  }
  auto leak = std::make_unique<VYN_Dmatrix>();
  res = leak->Setup(&m, 1);
  if (res != VYN_NO_ERROR) return res;
  for (int j = 0; j < m; ++j) leak->Subscript(j) = henrion.Subscript(leakRow * m + j);
  // Room is reserved here, and the pool was checked above, so the loop below cannot fail partway.
  if (!network->Reserve(network->GetNumberOfNodes() + k)) return VYN_OUT_OF_MEMORY;

  for (int p = 0; p < k; ++p) {
    VYN_rNode* parent = parents[p];
    VYN_rNode* split = pool->Create_Node();
    network->AddNode(split);  // room reserved above
    // Each split carries the node's evidence and adds to the network's evidence count.
    split->evidence = evidence;
    ++network->evidenceCount;
    split->parents.Add(parent);
    split->TakeOwnTable(tables[static_cast<std::size_t>(p)].release());
    parent->children.Replace(this, split);
  }
  parents.Clear();
  TakeOwnTable(leak.release());
  return VYN_NO_ERROR;
}

// Reduced network

VYN_rNetwork::VYN_rNetwork(int cap) {
  // A failed Reserve here is not reported; AddNode reserves again.
  if (cap > 0) Reserve(cap);
}

// The outcome of the build is kept in status, and callers read it through GetStatus.
VYN_rNetwork::VYN_rNetwork(VYN_network& net, bool useEvidenceFully, bool allowNoisyMaxDecomposition) {
  Constructed([&] { return Build(net, useEvidenceFully, allowNoisyMaxDecomposition); });
}

// Copies the nodes of part at the given positions, which must be ascending for the search in Copy.
VYN_rNetwork::VYN_rNetwork(const VYN_rNetwork& part, const std::vector<int>& positions,
                           const std::vector<VYN_Dmatrix*>* alone) {
  Constructed([&] { return Copy(part, positions, alone); });
}

// On an exception, every node made so far is given back and the array freed, and then the
// exception is rethrown.
template <class Make>
void VYN_rNetwork::Constructed(Make&& make) {
  try {
    status = make();
  } catch (...) {
    // A constructor that throws (std::bad_alloc) runs no destructor: what
    // was made so far goes here.
    DestroyNodes();
    delete[] nodes;
    nodes = nullptr;
    throw;
  }
}

VYN_rNetwork::~VYN_rNetwork() {
  DestroyNodes();
  delete[] nodes;
}

// Nodes are given back through Delete, so their pool can free itself. The array is kept for reuse.
void VYN_rNetwork::DestroyNodes() {
  for (int i = 0; i < count; ++i) {
    if (nodes[i] != nullptr) nodes[i]->Delete();
  }
  count = 0;
}

// Grows to the largest of n, twice the capacity and 8. Example: capacity 8 and n = 9 give 16. When
// doubling would pass INT_MAX, exactly n is used. Returns false if the allocation fails.
bool VYN_rNetwork::Reserve(int n) {
  if (n <= capacity) return true;
  long long grown = std::max<long long>({static_cast<long long>(n), 2LL * capacity, 8LL});
  if (grown > INT_MAX) grown = n;
  auto* bigger = new (std::nothrow) VYN_rNode*[static_cast<std::size_t>(grown)];
  if (bigger == nullptr) return false;
  for (int i = 0; i < count; ++i) bigger[i] = nodes[i];
  delete[] nodes;
  nodes = bigger;
  capacity = static_cast<int>(grown);
  return true;
}

// Sets the node's owner and its position at the end of the array.
int VYN_rNetwork::AddNode(VYN_rNode* node) {
  if (node == nullptr) return VYN_OUT_OF_RANGE;
  if (count == INT_MAX || !Reserve(count + 1)) return VYN_OUT_OF_MEMORY;
  node->network = this;
  node->position = count;
  nodes[count++] = node;
  return VYN_NO_ERROR;
}

// Brings each node's position back in line with its slot, from `from` on.
void VYN_rNetwork::Renumber(int from) {
  for (int i = from; i < count; ++i) {
    if (nodes[i] != nullptr) nodes[i]->position = i;
  }
}

int VYN_rNetwork::Build(VYN_network& net, bool useEvidenceFully, bool allowNoisyMaxDecomposition) {
  VYN_intArray handles;
  int res = net.GetAllNodes(handles);
  if (res < 0) return ErrorH.LogError(res, "Reduced network: the nodes of the network cannot be listed");
  int total = handles.NumItems();

  // The network's setting, overridden by the user property when present, and allowed only when the
  // caller permits decomposition.
  noisyMaxRelevance = net.IsNoisyMAXRelevance();
  int property = net.UserProperties().FindProperty(kNoisyMaxRelevanceProperty);
  if (property >= 0) {
    int v = 0;
    const char* text = net.UserProperties().GetPropertyValue(property);
    StringToInt(text != nullptr ? text : "", v);
    noisyMaxRelevance = v != 0;
  }
  noisyMaxRelevance = noisyMaxRelevance && allowNoisyMaxDecomposition;

  // Check every node and size the pool by the same test the decomposition
  // applies, so the pool can never run out.
  long long needed = total;
  // lastHandle sizes the lookup from handle to record used to link the nodes.
  int lastHandle = -1;
  for (int i = 0; i < total; ++i) {
    int h = handles.Subscript(i);
    VYN_node* n = net.GetNode(h);
    if (n == nullptr) return ErrorH.LogError(VYN_OUT_OF_RANGE, "Reduced network: a listed node does not exist");
    if (n->Definition() == nullptr || n->Value() == nullptr) {
      return LogNodeFailure(VYN_OUT_OF_RANGE, n, "has no definition or value");
    }
    lastHandle = std::max(lastHandle, h);
    if (!noisyMaxRelevance) continue;
    // Controlled nodes get no parents below, so they count 0 and never decompose.
    int parentCount = IsControlled(n->Value()) ? 0 : net.NumParents(h);
    if (Decomposes(n->Definition(), ObservedOutcome(n->Value(), useEvidenceFully), parentCount)) {
      needed += parentCount;
    }
  }
  // The pool's capacity is an int.
  if (needed > INT_MAX) {
    return ErrorH.LogError(VYN_OUT_OF_MEMORY, "Reduced network: too many nodes");
  }
  int cap = static_cast<int>(needed);
  // Everything that may throw comes before the pool, which only its nodes
  // give back.
  std::vector<VYN_rNode*> byHandle(static_cast<std::size_t>(lastHandle + 1), nullptr);
  if (!Reserve(cap)) return ErrorH.LogError(VYN_OUT_OF_MEMORY, "Reduced network: out of memory");
  VYN_rNode::VYN_rNodePool* pool = VYN_rNode::VYN_rNodePool::Create(cap);
  if (pool == nullptr) return ErrorH.LogError(VYN_OUT_OF_MEMORY, "Reduced network: out of memory");

  for (int i = 0; i < total; ++i) {
    int h = handles.Subscript(i);
    VYN_node* n = net.GetNode(h);
    VYN_rNode* rn = pool->Create_Node(*n, useEvidenceFully);
    // Room was reserved above, so AddNode cannot fail here.
    AddNode(rn);  // room reserved above
    if (n->Value()->IsObserved()) ++evidenceCount;
    byHandle[static_cast<std::size_t>(h)] = rn;
    // A node with no table undoes the whole build. The pool frees itself when the last node is
    // deleted.
    if (rn->table == nullptr) {
      DestroyNodes();
      evidenceCount = 0;
      return LogNodeFailure(VYN_OUT_OF_RANGE, n, "has no probability table");
    }
  }
  // With no nodes, nothing would ever call Free_Node, so the pool is released here.
  if (total == 0) pool->ReleaseIfUnused();

  // A controlled node is cut from its parents in both directions.
  for (int i = 0; i < total; ++i) {
    // A controlled node lists no parents, and no parent lists a controlled child, so the cut holds
    // in both directions.
    VYN_rNode* rn = nodes[i];
    int h = rn->node->Handle();
    if (!IsControlled(rn->node->Value())) {
      const VYN_intArray& ps = net.GetParents(h);
      for (int k = 0; k < ps.NumItems(); ++k) rn->parents.Add(byHandle[static_cast<std::size_t>(ps.Subscript(k))]);
    }
    const VYN_intArray& cs = net.GetChildren(h);
    for (int k = 0; k < cs.NumItems(); ++k) {
      VYN_rNode* c = byHandle[static_cast<std::size_t>(cs.Subscript(k))];
      if (!IsControlled(c->node->Value())) rn->children.Add(c);
    }
  }

  // Only the first total nodes are tried. Splits are appended after them and never decompose.
  if (noisyMaxRelevance) {
    for (int i = 0; i < total; ++i) {
      res = nodes[i]->Decompose_NoisyMAX_Evidence();
      if (res != VYN_NO_ERROR) {
        VYN_node* n = nodes[i]->node;
        DestroyNodes();
        evidenceCount = 0;
        return LogNodeFailure(res, n, "could not be decomposed for its noisy-MAX evidence");
      }
    }
  }
  // The loop covers the splits too. They own their tables, so ChangeProbsFromMAXToCPT leaves them
  // as they are.
  for (int i = 0; i < count; ++i) {
    if (nodes[i]->ChangeProbsFromMAXToCPT() != VYN_NO_ERROR) {
      VYN_node* n = nodes[i]->node;
      DestroyNodes();
      evidenceCount = 0;
      return LogNodeFailure(VYN_OUT_OF_RANGE, n, "has no probability table");
    }
  }
  return VYN_NO_ERROR;
}

int VYN_rNetwork::Copy(const VYN_rNetwork& part, const std::vector<int>& positions,
                       const std::vector<VYN_Dmatrix*>* alone) {
  // The copy keeps the part's setting, plus each node's network node, evidence and table, but no
  // marks.
  noisyMaxRelevance = part.noisyMaxRelevance;
  const int total = static_cast<int>(positions.size());
  if (total == 0) return VYN_NO_ERROR;
  // An alone list whose size does not match the positions is ignored.
  if (alone != nullptr && alone->size() != positions.size()) alone = nullptr;
  auto aloneAt = [alone](int i) { return alone != nullptr ? (*alone)[static_cast<std::size_t>(i)] : nullptr; };
  if (!Reserve(total)) return ErrorH.LogError(VYN_OUT_OF_MEMORY, "Reduced network: out of memory");
  VYN_rNode::VYN_rNodePool* pool = VYN_rNode::VYN_rNodePool::Create(total);
  if (pool == nullptr) return ErrorH.LogError(VYN_OUT_OF_MEMORY, "Reduced network: out of memory");
  for (int i = 0; i < total; ++i) {
    const VYN_rNode* from = part.GetNode(positions[static_cast<std::size_t>(i)]);
    VYN_rNode* rn = pool->Create_Node();
    AddNode(rn);  // room reserved above
    // A position with no node leaves a blank record, and the linking loop then refuses the whole
    // copy.
    if (from == nullptr) continue;  // refused below
    rn->node = from->node;
    rn->evidence = from->evidence;
    // Every table is borrowed, from part or from alone, so the copy never deletes one.
    rn->table = aloneAt(i) != nullptr ? aloneAt(i) : from->table;
    rn->tableKind = rn->table != nullptr ? VYN_RNODE_DEFINITION_TABLE : VYN_RNODE_NO_TABLE;
    if (rn->evidence >= 0) ++evidenceCount;
  }
  // Parents by search in the ascending list, so the work follows the
  // copy's size, not the part's; children come from their parents.
  for (int i = 0; i < total; ++i) {
    const VYN_rNode* from = part.GetNode(positions[static_cast<std::size_t>(i)]);
    bool linked = from != nullptr;
    // A node given an alone table is left with no parents.
    if (aloneAt(i) != nullptr) continue;
    for (int k = 0; linked && k < from->parents.Count(); ++k) {
      const int p = from->parents[k]->GetPosition();
      auto at = std::lower_bound(positions.begin(), positions.end(), p);
      // A parent must be among the copied positions and be the very node found there. Otherwise
      // the copy is undone.
      linked = at != positions.end() && *at == p && part.GetNode(p) == from->parents[k];
      if (!linked) break;
      VYN_rNode* parent = nodes[at - positions.begin()];
      nodes[i]->parents.Add(parent);
      parent->children.Add(nodes[i]);
    }
    if (!linked) {
      DestroyNodes();
      evidenceCount = 0;
      return ErrorH.LogError(VYN_OUT_OF_RANGE, "Reduced network: a copied node has a parent outside the copy");
    }
  }
  return VYN_NO_ERROR;
}

// Marks are overwritten on every held node. Empty slots are skipped.
void VYN_rNetwork::Clean_Marks(int mark) {
  for (int i = 0; i < count; ++i) {
    if (nodes[i] != nullptr) nodes[i]->mark = mark;
  }
}

// Also zeroes evidenceCount, so it agrees with the nodes.
void VYN_rNetwork::Clear_All_Evidence() {
  for (int i = 0; i < count; ++i) {
    if (nodes[i] != nullptr) nodes[i]->evidence = -1;
  }
  evidenceCount = 0;
}

// Matches by handle, giving the first position found or -1.
int VYN_rNetwork::FindThisNode(const VYN_node* target) const {
  if (target == nullptr) return -1;
  for (int i = 0; i < count; ++i) {
    const VYN_node* n = nodes[i] != nullptr ? nodes[i]->node : nullptr;
    if (n != nullptr && n->Handle() == target->Handle()) return i;
  }
  return -1;
}

// Unlinks the node from its neighbours and destroys it. The count is not changed, so a null hole
// remains until something compacts the array.
void VYN_rNetwork::Del_Node(VYN_rNode* node) {
  if (node == nullptr) return;
  for (VYN_rNode* p : node->parents) p->children.Remove(node);
  for (VYN_rNode* c : node->children) c->parents.Remove(node);
  // The slot is left empty rather than dangling; callers compact the list.
  if (node->network == this && node->position >= 0 && node->position < count &&
      nodes[node->position] == node) {
    nodes[node->position] = nullptr;
  }
  node->Delete();
}

// When the node's stored position is out of date, it is found by search (the last match wins).
// Later nodes then shift down one place and are renumbered.
void VYN_rNetwork::Delete_Node(VYN_rNode* node) {
  if (node == nullptr) return;
  int pos = -1;
  if (node->network == this && node->position >= 0 && node->position < count &&
      nodes[node->position] == node) {
    pos = node->position;
  } else {
    for (int i = 0; i < count; ++i) {
      if (nodes[i] == node) pos = i;
    }
  }
  if (pos >= 0) {
    for (int i = pos + 1; i < count; ++i) nodes[i - 1] = nodes[i];
    --count;
    Renumber(pos);
  }
  node->position = -1;
  Del_Node(node);
}

// Null holes left by Del_Node are compacted here too, even when no node carries the mark.
int VYN_rNetwork::Delete_Marked_Nodes(int mark) {
  // Linear: the doomed nodes get a mark no algorithm uses, every surviving
  // neighbour filters its lists once, then the doomed nodes are destroyed.
  constexpr int kDoomed = INT_MIN;
  std::vector<VYN_rNode*> doomed;
  bool holes = false;
  for (int i = 0; i < count; ++i) {
    if (nodes[i] == nullptr) {
      holes = true;
    } else if (nodes[i]->mark == mark) {
      nodes[i]->mark = kDoomed;
      doomed.push_back(nodes[i]);
    }
  }
  if (doomed.empty() && !holes) return VYN_NO_ERROR;
  std::vector<VYN_rNode*> touched;
  for (VYN_rNode* d : doomed) {
    for (VYN_rNode* p : d->parents) {
      if (p->mark != kDoomed) touched.push_back(p);
    }
    for (VYN_rNode* c : d->children) {
      if (c->mark != kDoomed) touched.push_back(c);
    }
  }
  // Sorting and removing duplicates means each surviving neighbour filters its lists only once.
  std::sort(touched.begin(), touched.end());
  touched.erase(std::unique(touched.begin(), touched.end()), touched.end());
  auto isDoomed = [](const VYN_rNode* n) { return n->mark == kDoomed; };
  for (VYN_rNode* t : touched) {
    t->parents.RemoveIf(isDoomed);
    t->children.RemoveIf(isDoomed);
  }
  int kept = 0;
  for (int i = 0; i < count; ++i) {
    if (nodes[i] != nullptr && nodes[i]->mark != kDoomed) nodes[kept++] = nodes[i];
  }
  count = kept;
  Renumber(0);
  // Nodes are destroyed only after no list refers to them.
  for (VYN_rNode* d : doomed) d->Delete();
  return VYN_NO_ERROR;
}

// Drops the array without deleting the nodes it held.
void VYN_rNetwork::ReleaseNodes() {
  delete[] nodes;
  nodes = nullptr;
  count = 0;
  capacity = 0;
}

// Points every held node back at this network and renumbers it.
void VYN_rNetwork::ReclaimNodes() {
  for (int i = 0; i < count; ++i) {
    if (nodes[i] != nullptr) nodes[i]->network = this;
  }
  Renumber(0);
}

// Appends n after all of its unordered ancestors in this network. Example: a -> b -> c with
// Mark_Ordered(c) appends a, b, c.
void VYN_rNetwork::Mark_Ordered(VYN_rNode* n) {
  if (n == nullptr || n->mark == VYN_RMARK_ORDERED) return;
  // Post-order walk over the parents: a node is appended once all of its
  // parents are. Parents held by another network are not followed.
  std::vector<std::pair<VYN_rNode*, int>> stack;
  stack.emplace_back(n, 0);
  while (!stack.empty()) {
    VYN_rNode* x = stack.back().first;
    int& next = stack.back().second;
    // next is incremented before emplace_back may reallocate the stack, and the reference is not
    // used after that.
    if (next < x->parents.Count()) {
      VYN_rNode* p = x->parents[next++];
      if (p->mark != VYN_RMARK_ORDERED && p->network == this) stack.emplace_back(p, 0);
      continue;
    }
    stack.pop_back();
    if (x->mark == VYN_RMARK_ORDERED) continue;
    x->mark = VYN_RMARK_ORDERED;
    if (count < capacity || Reserve(count + 1)) {
      x->position = count;
      nodes[count++] = x;
    }
  }
}

// The old list is copied aside, the count is reset, and the array is refilled in place in
// parent-before-child order. Each walk starts from a node in its old order.
void VYN_rNetwork::Partial_Ordering() {
  Clean_Marks(VYN_RMARK_CLEAR);
  std::vector<VYN_rNode*> old(nodes, nodes + count);
  count = 0;
  try {
    for (VYN_rNode* n : old) Mark_Ordered(n);  // skips empty slots
  } catch (...) {
    // A walk that runs out of memory leaves the nodes in their old order,
    // all held (and deleted with the network).
    std::copy(old.begin(), old.end(), nodes);
    count = static_cast<int>(old.size());
    Renumber(0);
    throw;
  }
}

// Observed nodes come first, in ascending share of zero entries in their tables (stable), and
// unobserved nodes after them. Example: 1 zero among 4 entries gives 0.25. Partial_Ordering then
// walks from the nodes in this order.
void VYN_rNetwork::Priority_Partial_Ordering() {
  std::vector<std::pair<double, VYN_rNode*>> observed;
  std::vector<VYN_rNode*> others;
  for (int i = 0; i < count; ++i) {
    VYN_rNode* n = nodes[i];
    if (n == nullptr) continue;
    if (n->evidence < 0) {
      others.push_back(n);
      continue;
    }
    double zeros = 0.0;
    int size = n->table != nullptr ? n->table->GetSize() : 0;
    if (size > 0) {
      int z = 0;
      for (int k = 0; k < size; ++k) {
        if (n->table->Subscript(k) == 0.0) ++z;
      }
      zeros = static_cast<double>(z) / size;
    }
    observed.emplace_back(zeros, n);
  }
  std::stable_sort(observed.begin(), observed.end(),
                   [](const std::pair<double, VYN_rNode*>& a, const std::pair<double, VYN_rNode*>& b) {
                     return a.first < b.first;
                   });
  int k = 0;
  for (const auto& o : observed) nodes[k++] = o.second;
  for (VYN_rNode* n : others) nodes[k++] = n;
  count = k;
  Renumber(0);
  Partial_Ordering();
}

// Returns 0 when the undirected walk meets an already visited node by an edge other than the one
// it came in on, which is a cycle. Otherwise it returns 1. Nodes held by another network are not
// followed.
int VYN_rNetwork::visit(VYN_rNode* n, VYN_rNode* from) {
  if (n == nullptr) return 1;
  // Depth-first over the undirected graph; meeting a visited node by any
  // edge other than the one walked in closes a cycle.
  struct Frame {
    VYN_rNode* node;
    VYN_rNode* from;
    int next;  // parents first, then children
  };
  std::vector<Frame> stack;
  n->mark = VYN_RMARK_VISITED;
  stack.push_back({n, from, 0});
  while (!stack.empty()) {
    Frame& f = stack.back();
    int np = f.node->parents.Count();
    int total = np + f.node->children.Count();
    if (f.next >= total) {
      stack.pop_back();
      continue;
    }
    int i = f.next++;
    VYN_rNode* w = i < np ? f.node->parents[i] : f.node->children[i - np];
    if (w == f.from || w->network != this) continue;
    if (w->mark == VYN_RMARK_VISITED) return 0;
    w->mark = VYN_RMARK_VISITED;
    VYN_rNode* parentInWalk = f.node;
    stack.push_back({w, parentInWalk, 0});
  }
  return 1;
}

// Starts a walk at every node not yet visited, so each connected component is checked. Gives 1
// only when no component has an undirected cycle.
int VYN_rNetwork::Is_PolyTree() {
  Clean_Marks(VYN_RMARK_CLEAR);
  for (int i = 0; i < count; ++i) {
    if (nodes[i] != nullptr && nodes[i]->mark == VYN_RMARK_CLEAR && visit(nodes[i], nullptr) == 0) {
      return 0;
    }
  }
  return 1;
}
