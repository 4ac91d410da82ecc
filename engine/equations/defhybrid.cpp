/*
 * Keeps the element matrix of a hybrid definition in step with the node's discrete parents. Each
 * parent edit goes through ReactToParent, which picks a reaction from a table indexed by the edit
 * and by the parent's kind. Only a discrete child of continuous parents reshapes the matrix,
 * through a lambda that ReshapeElements applies to an index map before consolidating the matrix to
 * it. ReCreateFromNetworkStructure builds the matrix from its trailing dimension, then calls
 * AddParentAt once per discrete parent. Cloning copies the source's elements first and swaps them
 * in only after the base binding has been taken over. VYN_defContinuous adds two bounds that are
 * copied and swapped the same way.
 */
#include "equations/defhybrid.h"

#include "foundation/dmatrix.h"
#include "foundation/errorstrings.h"
#include "foundation/intarray.h"
#include "network/memoryguard.h"
#include "network/network.h"
#include "network/node.h"
#include "network/refusal.h"

#include <string>
#include <utility>

namespace {

// "a, b, c": the items of list.
std::string ListOf(const VYN_intArray& list) {
  std::string out;
  // A separator goes before every item but the first: {3, 7} gives "3, 7", and an empty list gives
  // "".
  for (int i = 0; i < list.Length(); ++i) out += (i > 0 ? ", " : "") + std::to_string(list.Subscript(i));
  return out;
}

// The kinds of parent a hybrid definition tells apart.
enum ParentKind { kDiscreteChild, kContinuous, kEquation, kTable, kOtherKind, kParentKinds };

// Maps a node type id to a column of the reaction table; every type not listed falls into
// kOtherKind, the last column.
ParentKind KindOf(int type) {
  switch (type) {
    case VYN_DCHILDHPARENT:
      return kDiscreteChild;
    case VYN_DISTRIBUTION:
    case VYN_HEQUATION:
      return kContinuous;
    case VYN_EQUATION:
      return kEquation;
    case VYN_TABLE:
    case VYN_LIST:
    case VYN_CPT:
    case VYN_TRUTHTABLE:
    case VYN_NOISY_MAX:
    case VYN_NOISY_ADDER:
      return kTable;
    default:
      return kOtherKind;
  }
}

// What a parent edit does by the parent's kind: reshape the parent's
// dimension, nothing (0), re-check readiness (0), or refuse (-2).
enum class Reaction { kDimension, kNothing, kReadiness, kRefused };

// One-letter aliases keep the rows of the table below aligned and readable.
constexpr Reaction D = Reaction::kDimension;
constexpr Reaction N = Reaction::kNothing;
constexpr Reaction R = Reaction::kReadiness;
constexpr Reaction X = Reaction::kRefused;

// Rows by edit, columns by ParentKind (discrete child, continuous,
// equation, table kinds, any other).
constexpr Reaction kReactions[][kParentKinds] = {
    {D, N, X, X, X},  // AddParent
    {D, N, X, X, R},  // RemoveParent
    {D, X, X, X, R},  // DaddyGetsBigger
    {D, X, R, X, R},  // DaddyGetsSmaller
};

}  // namespace

// Only Consolidate touches the matrix itself: a failure of BuildIndexMap or of reshape returns
// before it, so those failures leave the matrix as it was.
template <class Reshape>
int VYN_defHybrid::ReshapeElements(Reshape reshape) {
  VYN_Dmatrix map;
  int res = elements.BuildIndexMap(map);
  if (res != VYN_NO_ERROR) return res;
  res = reshape(map);
  if (res != VYN_NO_ERROR) return res;
  return elements.Consolidate(map);
}

VYN_defHybrid::VYN_defHybrid(int nodeHandle, VYN_network* net) : VYN_nodeDefinition(nodeHandle, net) {}

VYN_defHybrid::VYN_defHybrid(VYN_nodeDefinition& source) : VYN_nodeDefinition(source) {}

VYN_defHybrid::~VYN_defHybrid() = default;

// The deep argument is ignored here.
void VYN_defHybrid::CleanUp(int) { CheckReadiness(0); }

int VYN_defHybrid::GetSize() const { return elements.GetSize(); }

int VYN_defHybrid::operator=(VYN_nodeDefinition& source) { return AssignAside(source); }

// Dimensions follow the order of GetDiscreteParents, so this position is also the parent's
// dimension index. Without a network or a parent list the answer is VYN_OUT_OF_RANGE.
int VYN_defHybrid::GetPosOfDiscParent(int parent) const {
  if (network == nullptr) return VYN_OUT_OF_RANGE;
  VYN_intArray discrete;
  if (network->GetDiscreteParents(handle, discrete) < 0) return VYN_OUT_OF_RANGE;
  return discrete.FindPosition(parent);
}

// Parents

template <class Edit>
int VYN_defHybrid::ReactToParent(VYN_defHybrid::ParentEdit which, int parent, int pos, Edit edit) {
  // Readiness and the parent handle are checked before the table is read, so an unready definition
  // answers VYN_OBJECT_NOT_READY even for a parent kind that would change nothing.
  if (!IsReady()) return VYN_OBJECT_NOT_READY;
  if (network == nullptr || network->GetNode(parent) == nullptr) return VYN_OUT_OF_RANGE;
  // Rows are indexed by the ParentEdit value, so their order in kReactions must stay kAdd,
  // kRemove, kBigger, kSmaller. Example: removing a parent of equation kind reads row 1, column
  // kEquation, finds X and answers VYN_OUT_OF_RANGE. Removing a parent of an unlisted kind finds R
  // and only re-checks readiness.
  switch (kReactions[static_cast<int>(which)][KindOf(TypeOf(parent))]) {
    case Reaction::kNothing:
      return VYN_NO_ERROR;
    case Reaction::kRefused:
      return VYN_OUT_OF_RANGE;
    case Reaction::kReadiness:
      CheckReadiness(0);
      return VYN_NO_ERROR;
    case Reaction::kDimension:
      break;
  }
  // Only a discrete child reaches here. A negative pos, such as the code GetPosOfDiscParent gives
  // for a parent the network does not list as discrete, is passed back as the result.
  if (pos < 0) return pos;
  // Only the dimensions before the trailing one belong to parents.
  const int parentDimensions = ParentDimensions();
  // Adapts the three-argument edit to the one-argument reshape that ReshapeElements expects,
  // capturing the dimension count taken before the map is built.
  int res = ReshapeElements([&edit, pos, parentDimensions](VYN_Dmatrix& map) {
    return edit(map, pos, parentDimensions);
  });
  if (res != VYN_NO_ERROR) return res;
  // Readiness is re-checked only after a successful reshape; a failed one returns its code with
  // the matrix unchanged.
  CheckReadiness(0);
  return VYN_NO_ERROR;
}

// The position comes from the network's discrete-parent list, so the network must already list the
// new parent when this is called.
int VYN_defHybrid::AddParent(int parent) { return AddParentAt(parent, GetPosOfDiscParent(parent)); }

int VYN_defHybrid::AddParentAt(int parent, int pos) {
  // The outcome count is read once, before the edit, and captured by the lambda.
  const int outcomes = OutcomeCountOf(parent);
  return ReactToParent(ParentEdit::kAdd, parent, pos, [outcomes](VYN_Dmatrix& map, int p, int dims) {
    // p may equal dims, which places the new dimension just before the trailing one: with parent
    // dimensions {2, 3} and p = 2, the shape {2, 3, 1} becomes {2, 3, n, 1}.
    if (p > dims) return VYN_OUT_OF_RANGE;
    // A parent without outcomes takes no dimension.
    return outcomes < 1 ? VYN_NO_ERROR : map.InsertDimension(p, outcomes);
  });
}

int VYN_defHybrid::RemoveParent(int parent) {
  return ReactToParent(ParentEdit::kRemove, parent, GetPosOfDiscParent(parent), [](VYN_Dmatrix& map, int p, int dims) {
    // p must be strictly below dims, so the trailing dimension can never be removed. The 0 passed
    // to RemoveDimension selects the outcome whose elements stay, as the class comment describes.
    return p < dims ? map.RemoveDimension(p, 0) : VYN_OUT_OF_RANGE;
  });
}

// Both outcome edits reshape once: the index map takes the whole edit, so a
// failure leaves the matrix as it was.
int VYN_defHybrid::DaddyGetsBigger(int parent, int outcome) {
  return ReactToParent(ParentEdit::kBigger, parent, GetPosOfDiscParent(parent),
                       [outcome](VYN_Dmatrix& map, int p, int dims) {
                         // outcome may equal the current size, which appends: a size-3 dimension
                         // with outcome 3 grows to 4 and the new cell goes at the end, while
                         // outcome 4 is refused.
                         if (p >= dims || outcome < 0 || outcome > map.GetSizeOfDimension(p)) {
                           return VYN_OUT_OF_RANGE;
                         }
                         // The dimension is enlarged first so that ShiftDataUpwards has room to
                         // open the cell at outcome.
                         int res = map.IncreaseDimensionSize(p);
                         return res != VYN_NO_ERROR ? res : map.ShiftDataUpwards(p, outcome, 0.0);
                       });
}

int VYN_defHybrid::DaddyGetsSmaller(int parent, int outcome) {
  return ReactToParent(ParentEdit::kSmaller, parent, GetPosOfDiscParent(parent),
                       [outcome](VYN_Dmatrix& map, int p, int dims) {
                         // Here outcome must name an existing cell, so it must lie between 0 and
                         // size minus 1.
                         if (p >= dims || outcome < 0 || outcome >= map.GetSizeOfDimension(p)) {
                           return VYN_OUT_OF_RANGE;
                         }
                         // The data above outcome slides down over it before the dimension
                         // shrinks: for size 3 and outcome 1, cell 2 moves to 1, then the size
                         // becomes 2.
                         int res = map.ShiftDataDownwards(p, outcome);
                         return res != VYN_NO_ERROR ? res : map.DecreaseDimensionSize(p);
                       });
}

int VYN_defHybrid::DaddyChangedOrderOfOutcomes(int parent, const VYN_intArray& order) {
  if (!IsReady()) return VYN_OBJECT_NOT_READY;
  const int pos = GetPosOfDiscParent(parent);
  // The trailing dimension (pos equal to ParentDimensions()) belongs to no parent, so it is
  // refused along with a parent that is absent.
  if (pos < 0 || pos >= ParentDimensions()) return VYN_OUT_OF_RANGE;
  VYN_intArray perm;
  // ItemsOf turns order into the permutation perm, which the map then applies within the parent's
  // dimension.
  int res = ItemsOf(order, perm);
  if (res != VYN_NO_ERROR) return res;
  res = ReshapeElements([pos, &perm](VYN_Dmatrix& map) { return map.ChangeOrderWithinDimension(pos, perm); });
  if (res != VYN_NO_ERROR) return res;
  CheckReadiness(0);
  return VYN_NO_ERROR;
}

int VYN_defHybrid::OrderOfParentsGetsChanged(const VYN_intArray& order) {
  VYN_intArray perm;
  // Example: two parent dimensions reordered by {1, 0} give perm {1, 0, 2} after the Add below, so
  // the trailing dimension keeps index 2.
  int res = ItemsOf(order, perm);
  if (res != VYN_NO_ERROR) return res;
  // The trailing dimension stays last.
  res = perm.Add(perm.NumItems());
  if (res != VYN_NO_ERROR) return res;
  return ReshapeElements([&perm](VYN_Dmatrix& map) { return map.ChangeOrderOfDimensions(perm); });
}

bool VYN_defHybrid::FitsParents() const {
  // False without a network or with an empty matrix, so ReCreateFromNetworkStructure then
  // rebuilds.
  if (network == nullptr || elements.GetNumberOfDimensions() < 1) return false;
  VYN_intArray discrete;
  // The counts must match first. Then each parent dimension must equal that parent's outcome
  // count, and the trailing one must be 1: parents with 2 and 3 outcomes fit only the shape {2, 3,
  // 1}.
  if (network->GetDiscreteParents(handle, discrete) < 0 || discrete.NumItems() != ParentDimensions()) return false;
  for (int i = 0; i < discrete.NumItems(); ++i) {
    if (elements.GetDimensions()[i] != OutcomeCountOf(discrete[i])) return false;
  }
  return elements.GetDimensions()[ParentDimensions()] == 1;
}

int VYN_defHybrid::ReCreateFromNetworkStructure() {
  if (elements.GetNumberOfDimensions() > 0) {
    // A matrix that already fits keeps its elements; any other is emptied and built anew.
    if (FitsParents()) return VYN_NO_ERROR;
    elements.CleanUp();
  }
  // The trailing dimension makes the one default element.
  int res = ReshapeElements([](VYN_Dmatrix& map) { return map.InsertDimension(map.GetNumberOfDimensions(), 1); });
  // A failure here is logged and returned before any parent is added.
  if (res != VYN_NO_ERROR) return ErrorH.LogError(res);
  VYN_intArray discrete;
  // Without a network or a parent list, the single default element is kept and the call succeeds.
  if (network == nullptr || network->GetDiscreteParents(handle, discrete) < 0) return VYN_NO_ERROR;
  for (int i = 0; i < discrete.NumItems(); ++i) {
    // The next dimension goes after those made so far, so that a refused
    // parent moves no later one behind the trailing dimension.
    res = AddParentAt(discrete[i], ParentDimensions());
    // Only lack of memory stops the loop and is returned; the equation constructor in this
    // document turns it into an unready object. Other codes are logged and the next parent is
    // tried. Example: for parents A (2 outcomes) and B (3), A is inserted at 0 giving {2, 1}, then
    // B at 1 giving {2, 3, 1}.
    if (res == VYN_OUT_OF_MEMORY) return res;
    if (res != VYN_NO_ERROR) ErrorH.LogError(res, "Parent could not be added");
  }
  return VYN_NO_ERROR;
}

int VYN_defHybrid::Clone(VYN_nodeDefinition& source) {
  return CloneGuarded([&] { return TakeOver(source); });
}

int VYN_defHybrid::TakeOver(VYN_nodeDefinition& source) {
  if (!source.IsReady()) return VYN_OBJECT_NOT_READY;
  // Taking over itself is a no-op that still requires the readiness checked just above.
  if (&source == this) return VYN_NO_ERROR;
  const auto* hybrid = dynamic_cast<const VYN_defHybrid*>(&source);
  if (hybrid == nullptr) return VYN_OUT_OF_RANGE;
  // Copied before anything changes: a copy that fails leaves this as it was.
  VYN_HelementMatrix copy;
  // The matrix assignment returns an error code, which is stored in res.
  int res = copy = hybrid->elements;
  if (res != VYN_NO_ERROR) return res;
  // CleanUp is virtual, so a subclass's version runs here; in this class it only re-checks
  // readiness.
  CleanUp(1);
  res = VYN_nodeDefinition::Clone(source);
  if (res != VYN_NO_ERROR) return res;
  // The swap happens only after the base Clone succeeded, so a failure there leaves the old
  // elements in place. The previous elements move into copy, which goes out of scope here.
  elements.Swap(copy);
  return VYN_NO_ERROR;
}

// Elements

int VYN_defHybrid::GetHelement(const int* const* coordinates, VYN_Helement*& element) const {
  const int index = elements.GetIndex(coordinates);
  // A negative index from GetIndex is the error code returned, and element is not written.
  if (index < 0) return index;
  element = elements.GetElement(index);
  return VYN_NO_ERROR;
}

int VYN_defHybrid::GetHelement(const VYN_intArray& coordinates, VYN_Helement*& element) const {
  const int index = elements.GetIndex(coordinates);
  if (index < 0) return index;
  element = elements.GetElement(index);
  return VYN_NO_ERROR;
}

int VYN_defHybrid::GetHelement(int index, VYN_Helement*& element) const {
  if (index < 0) return index;
  // Unlike the coordinate forms, this overload checks the upper end itself.
  if (index >= elements.GetSize()) return VYN_OUT_OF_RANGE;
  element = elements.GetElement(index);
  return VYN_NO_ERROR;
}

int VYN_defHybrid::SetHelement(const VYN_intArray& coordinates, VYN_Helement* element) {
  // The element the cell held is kept until the network has taken the new
  // one: when it cannot for lack of memory, it goes back (and the caller
  // keeps element).
  return VYN_Guarded(network, handle, "set an element of", VYN_KEEP_DEFINITION, VYN_KEEP_DEFINITION, [&] {
    // A null element is refused before the coordinates are looked at.
    if (element == nullptr) return Refuse(VYN_OUT_OF_RANGE, "cannot take a null element");
    const int index = elements.GetIndex(coordinates);
    if (index < 0) {
      std::string shape;
      // The shape names every dimension, the trailing one included: {2, 3, 1} reads "2 x 3 x 1".
      for (int i = 0; i < elements.GetNumberOfDimensions(); ++i) {
        shape += (i > 0 ? " x " : "") + std::to_string(elements.GetDimensions()[i]);
      }
      return Refuse(index, "has no element at the coordinates (" + ListOf(coordinates) +
                               "): its element matrix is " + (shape.empty() ? "empty" : shape));
    }
    VYN_Helement* old = elements.ExchangeElement(index, element);
    // Only lack of memory undoes the exchange; any other result of TellNetwork keeps the new
    // element.
    if (TellNetwork(VYN_CHANGE_PARAMETERS) == VYN_OUT_OF_MEMORY) {
      elements.ExchangeElement(index, old);
      return VYN_OUT_OF_MEMORY;
    }
    // Storing the pointer the cell already holds deletes nothing.
    if (old != element) delete old;
    return VYN_NO_ERROR;
  });
}

int VYN_defHybrid::SetValue(const std::string& name, const double& value) {
  return VYN_AnswerOutOfMemory(network, "set a variable of", handle, [&] {
    // Every cell is visited and null cells are skipped, so fewer than GetSize() elements may
    // change.
    for (int i = 0; i < elements.GetSize(); ++i) {
      VYN_Helement* e = elements.GetElement(i);
      if (e != nullptr) e->SetValue(name, value);
    }
    return VYN_NO_ERROR;
  });
}

// States and bounds

// The setters log that the kind has none; the queries answer without a
// message.
int VYN_defHybrid::GetNumberOfStates() const { return VYN_WRONG_NODE_TYPE; }
int VYN_defHybrid::RenameState(int, const char*) { return RefuseKind("states to edit"); }
int VYN_defHybrid::RenameStates(const VYN_stringArray&) { return RefuseKind("states to edit"); }
int VYN_defHybrid::AddState(const char*) { return RefuseKind("states to edit"); }
int VYN_defHybrid::InsertState(int, const char*) { return RefuseKind("states to edit"); }
int VYN_defHybrid::RemoveState(int) { return RefuseKind("states to edit"); }
int VYN_defHybrid::SetNumberOfStates(int) { return RefuseKind("states to edit"); }
int VYN_defHybrid::SetNumberOfStates(const VYN_stringArray&) { return RefuseKind("states to edit"); }
int VYN_defHybrid::ChangeOrderOfStates(const VYN_intArray&) { return RefuseKind("states to edit"); }
int VYN_defHybrid::CreateUniqueStateName(char*, std::size_t) const { return VYN_WRONG_NODE_TYPE; }
int VYN_defHybrid::SetUpperBound(double) { return RefuseKind("value range"); }
int VYN_defHybrid::GetUpperBound(double&) const { return VYN_WRONG_NODE_TYPE; }
int VYN_defHybrid::SetLowerBound(double) { return RefuseKind("value range"); }
int VYN_defHybrid::GetLowerBound(double&) const { return VYN_WRONG_NODE_TYPE; }

// Continuous kinds

VYN_defContinuous::VYN_defContinuous(int nodeHandle, VYN_network* net)
    : VYN_defHybrid(nodeHandle, net), lowerBound(-1.0), upperBound(1.0) {}

// The copy starts with the default bounds. The source's bounds arrive later through CopyFrom,
// which the equation subclass calls in its copy constructor.
VYN_defContinuous::VYN_defContinuous(VYN_nodeDefinition& source)
    : VYN_defHybrid(source), lowerBound(-1.0), upperBound(1.0) {}

int VYN_defContinuous::Clone(VYN_nodeDefinition& source) {
  return CloneGuarded([&] { return TakeOver(source); });
}

int VYN_defContinuous::TakeOver(VYN_nodeDefinition& source) {
  // Taking over itself changes nothing and reports only whether this object is ready.
  if (&source == this) return source.IsReady() ? VYN_NO_ERROR : VYN_OBJECT_NOT_READY;
  int res = CopyFrom(source);
  if (res != VYN_NO_ERROR) return res;
  // The network is told only after a successful copy, and the result of telling it is not checked.
  TellNetwork(VYN_CHANGE_DEFINITION);
  return VYN_NO_ERROR;
}

int VYN_defContinuous::CopyFrom(VYN_nodeDefinition& source) {
  if (!source.IsReady()) return VYN_OBJECT_NOT_READY;
  if (&source == this) return VYN_NO_ERROR;
  // The class decides, not a claimed type id.
  const auto* other = dynamic_cast<const VYN_defContinuous*>(&source);
  // Both tests are needed: the two continuous kinds share this class but have different type ids,
  // so neither kind can be copied into the other.
  if (other == nullptr || source.GetType() != GetType()) return VYN_OUT_OF_RANGE;
  // The bounds are assigned only after the elements were taken over, so a failed take-over leaves
  // both bounds unchanged.
  const double lower = other->lowerBound;
  const double upper = other->upperBound;
  int res = VYN_defHybrid::TakeOver(source);
  if (res != VYN_NO_ERROR) return res;
  lowerBound = lower;
  upperBound = upper;
  CheckReadiness(1);
  CheckConsistency(1);
  return VYN_NO_ERROR;
}

int VYN_defContinuous::SetUpperBound(double bound) {
  // An equal bound returns at once, so the network hears only of real changes.
  if (bound == upperBound) return VYN_NO_ERROR;
  upperBound = bound;
  // The samples and intervals of the node follow its range.
  return ParametersSet(VYN_NO_ERROR);
}

int VYN_defContinuous::GetUpperBound(double& bound) const {
  bound = upperBound;
  return VYN_NO_ERROR;
}

int VYN_defContinuous::SetLowerBound(double bound) {
  if (bound == lowerBound) return VYN_NO_ERROR;
  lowerBound = bound;
  // The samples and intervals of the node follow its range.
  return ParametersSet(VYN_NO_ERROR);
}

int VYN_defContinuous::GetLowerBound(double& bound) const {
  bound = lowerBound;
  return VYN_NO_ERROR;
}

int VYN_defHybrid::SwapContents(VYN_nodeDefinition& other) {
  // The static_cast below is reached only after SwapBase has returned true.
  if (!SwapBase(other)) return VYN_WRONG_NODE_TYPE;
  elements.Swap(static_cast<VYN_defHybrid&>(other).elements);
  return VYN_NO_ERROR;
}

bool VYN_defHybrid::KeepsObjects() const { return true; }

int VYN_defContinuous::SwapContents(VYN_nodeDefinition& other) {
  const int res = VYN_defHybrid::SwapContents(other);
  // Swapping with itself stops after the base swap and leaves the bounds alone.
  if (res != VYN_NO_ERROR || &other == this) return res;
  auto& o = static_cast<VYN_defContinuous&>(other);
  std::swap(lowerBound, o.lowerBound);
  std::swap(upperBound, o.upperBound);
  return VYN_NO_ERROR;
}
