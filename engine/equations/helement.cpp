/*
 * Implements the elements of hybrid definitions and their shared helpers. The base class answers
 * every operation with VYN_WRONG_ELEMENT_TYPE, and each subclass overrides only what it supports.
 * The equation element parses its text into a tree and keeps named inverse trees, plus a lazily
 * rebuilt index of their variables that SetValue uses. The softmax and vector elements keep their
 * probabilities in a VYN_Dmatrix, and both edit its state dimension through the same file-local
 * helpers (dimension 0 for softmax, dimension 1 for vector). Both draw through DrawState from the
 * module generator. Every Clone goes through CloneOf, which rejects a copy whose trees or arrays
 * did not come along.
 */
#include "equations/helement.h"

#include "equations/exprparse.h"
#include "foundation/errorstrings.h"
#include "foundation/intarray.h"
#include "foundation/randgen.h"

#include <algorithm>
#include <cstddef>
#include <memory>
#include <new>
#include <vector>

namespace {

// The generator of the vector and softmax elements, built when the library
// is loaded; their draws take its 52-bit uniforms (15 bits would draw a
// state of probability below 1/32767 about 1/32768 of the time).
VYN_randGenPair rGenerator(0);

// Parsing of every element text: the parse (no error report) and one
// simplification pass; null when the text does not parse.
VYN_expressionPtr ParseEquation(const std::string& text) { return VYN_expressionPtr(text, true); }

// A state drawn from probabilities p[offset] .. p[offset + n - 1] divided
// by their sum (VYN_WeightedDraw), as the samplers draw: a row that does not
// sum to 1 is drawn by its shares, and the sampler weighs the draw by the
// row's sum. -1 when the row has nothing to draw from (no positive sum, or
// n < 1).
int DrawState(const VYN_doubleArray& p, int offset, int n) {
  // Checked before the row's address is taken, so an element with no states never subscripts its
  // array.
  if (n <= 0) return -1;
  const double* row = &p.Subscript(offset);
  double sum = 0.0;
  // The uniform comes from the generator's fine stream, and VYN_RowSum supplies the row's total.
  return VYN_WeightedDraw(row, row, n, VYN_RowSum(row, n), rGenerator.Fine().GetDouble(), sum);
}

// A drawn state into `state`; a row that allows no state (all its
// probabilities 0) is refused with VYN_OUT_OF_RANGE and `state` kept: a
// sample there has probability 0.
int SetDrawnState(int drawn, int& state) {
  // The -1 of an undrawable row becomes VYN_OUT_OF_RANGE, and `state` is left as it was.
  if (drawn < 0) return VYN_OUT_OF_RANGE;
  state = drawn;
  return VYN_NO_ERROR;
}

// The one-dimensional shape [count], all 0.
int ShapeVector(VYN_Dmatrix& m, int count) {
  const int sizes[] = {count};
  int res = m.Setup(sizes, 1);
  // Only a successful Setup is zero-filled; on failure the error passes up unchanged.
  if (res == VYN_NO_ERROR) m.FillWith(0.0);
  return res;
}

// The state edits shared by the softmax and vector elements, on dimension d
// of their probabilities. Checked before anything changes.
int AddStateTo(VYN_Dmatrix& m, int d) {
  // Refuses a matrix that never got the dimension, such as one that was never shaped, before
  // IncreaseDimensionSize is reached.
  if (m.GetNumberOfDimensions() <= d) return VYN_OUT_OF_RANGE;
  return m.IncreaseDimensionSize(d);
}

int InsertStateInto(VYN_Dmatrix& m, int d, int i) {
  // i may equal the size, which appends: with 3 states, i may be 0 to 3.
  if (m.GetNumberOfDimensions() <= d || i < 0 || i > m.GetSizeOfDimension(d)) return VYN_OUT_OF_RANGE;
  int res = m.IncreaseDimensionSize(d);
  if (res != VYN_NO_ERROR) return res;
  // Growing first gives the shift room; the opened slot at i gets 0 in every row, so the new state
  // starts with probability 0.
  return m.ShiftDataUpwards(d, i, 0.0);
}

int RemoveStateFrom(VYN_Dmatrix& m, int d, int i) {
  // A size below 2 is refused so that at least one state always remains.
  if (m.GetNumberOfDimensions() <= d || i < 0 || i >= m.GetSizeOfDimension(d) || m.GetSizeOfDimension(d) < 2) {
    return VYN_OUT_OF_RANGE;
  }
  // Shifting before shrinking moves the data above i down over state i, so only the then-redundant
  // last slot is dropped.
  int res = m.ShiftDataDownwards(d, i);
  if (res != VYN_NO_ERROR) return res;
  return m.DecreaseDimensionSize(d);
}

int ReorderStatesOf(VYN_Dmatrix& m, int d, const VYN_intArray& order) {
  if (m.GetNumberOfDimensions() <= d) return VYN_OUT_OF_RANGE;
  VYN_intArray perm;
  // The order is converted before the matrix is touched, so a bad order leaves the probabilities
  // unchanged.
  int res = ItemsOf(order, perm);
  if (res != VYN_NO_ERROR) return res;
  return m.ChangeOrderWithinDimension(d, perm);
}

// A copy of element, or null when no memory can be had for all of it: the
// copies of its parts (trees, arrays) report no failure, so whole(copy)
// tells whether each part came along.
template <class Element, class Whole>
VYN_Helement* CloneOf(const Element& element, Whole whole) {
  std::unique_ptr<Element> copy;
  try {
    // nothrow covers only the allocation; the catch takes a bad_alloc thrown by the copy
    // constructor itself.
    copy.reset(new (std::nothrow) Element(element));
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  // On a null allocation or an incomplete part, the unique_ptr frees the partial copy.
  if (copy == nullptr || !whole(*copy)) return nullptr;
  return copy.release();
}

// Whether a copied tree came along: a copy that failed is null.
bool Kept(const VYN_expressionPtr& from, const VYN_expressionPtr& to) { return !from || to; }

bool KeptAll(const std::vector<VYN_expressionPtr>& from, const std::vector<VYN_expressionPtr>& to) {
  // A container copy of a different length counts as a failed copy.
  if (from.size() != to.size()) return false;
  for (std::size_t i = 0; i < from.size(); ++i) {
    if (!Kept(from[i], to[i])) return false;
  }
  return true;
}

}  // namespace

void VYN_SeedHelementGenerator(int seed) {
  rGenerator.Init(seed);
}

// Root

VYN_Helement::~VYN_Helement() = default;
bool VYN_Helement::IsEquationType() const { return false; }
int VYN_Helement::GetApproximateGaussian(double&, double&) const { return VYN_WRONG_ELEMENT_TYPE; }
int VYN_Helement::Evaluate(double&) const { return VYN_WRONG_ELEMENT_TYPE; }
int VYN_Helement::EvaluateFor(const std::string&, double&) const { return VYN_WRONG_ELEMENT_TYPE; }
int VYN_Helement::Sample(int&) { return VYN_WRONG_ELEMENT_TYPE; }
int VYN_Helement::Sample(double&) { return VYN_WRONG_ELEMENT_TYPE; }
double VYN_Helement::GetCurrentProbability(int) { return VYN_WRONG_ELEMENT_TYPE; }
double VYN_Helement::GetCurrentProbability(double) { return VYN_WRONG_ELEMENT_TYPE; }
int VYN_Helement::Normalize() { return VYN_WRONG_ELEMENT_TYPE; }

VYN_Helement* VYN_HBNmatrixPolicy::CreateDefault() {
  try {
    std::unique_ptr<VYN_equationElement> made(new (std::nothrow) VYN_equationElement("0"));
    // An element whose equation could not be parsed for lack of memory is
    // not made.
    if (made == nullptr || made->GetExpression() == nullptr) return nullptr;
    return made.release();
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

// Equation

namespace {

// Collects the variables of a tree by name.
class VariableIndex : public VYN_variableVisitor {
 public:
  // Holds a reference to the element's map; the stored pointers point into the trees and last only
  // as long as those trees.
  explicit VariableIndex(std::map<std::string, std::vector<VYN_variable*>>& index) : byName(index) {}
  void Visit(VYN_variable& variable) override { byName[variable.GetName()].push_back(&variable); }

 private:
  std::map<std::string, std::vector<VYN_variable*>>& byName;
};

}  // namespace

// `indexed` starts false, so the first SetValue builds the index.
VYN_equationElement::VYN_equationElement(const std::string& equation)
    : text(equation), expression(ParseEquation(equation)) {}

// The variable index is not copied, because it points into the source's trees; the copy builds its
// own on its first SetValue.
VYN_equationElement::VYN_equationElement(const VYN_equationElement& other)
    : VYN_Helement(other), text(other.text), expression(other.expression), inverses(other.inverses) {}

void VYN_equationElement::IndexVariables() {
  // Cleared first so that pointers into replaced trees do not survive a rebuild.
  variables.clear();
  indexed = true;
  VariableIndex index(variables);
  if (expression) expression->Accept(index);
  for (auto& entry : inverses) {
    if (entry.second) entry.second->Accept(index);
  }
}

VYN_Helement* VYN_equationElement::Clone() const {
  return CloneOf(*this, [this](const VYN_equationElement& copy) {
    if (!Kept(expression, copy.expression) || copy.inverses.size() != inverses.size()) return false;
    // Both maps have the same keys in the same order, so the two iterators walk matching entries.
    for (auto a = inverses.begin(), b = copy.inverses.begin(); a != inverses.end(); ++a, ++b) {
      if (!Kept(a->second, b->second)) return false;
    }
    return true;
  });
}
bool VYN_equationElement::IsEquationType() const { return true; }

void VYN_equationElement::SetValue(const std::string& name, double value) {
  // Rebuilt here rather than on each change, so a run of SetEquation or SetInvEquation calls costs
  // one walk.
  if (!indexed) IndexVariables();
  auto found = variables.find(name);
  // A name that occurs in no tree is ignored.
  if (found == variables.end()) return;
  for (VYN_variable* v : found->second) v->SetValue(value);
}

int VYN_equationElement::Evaluate(double& value) const {
  // An unparsed text gives VYN_OUT_OF_RANGE, and `value` is left untouched.
  if (!expression) return VYN_OUT_OF_RANGE;
  value = expression->Evaluate();
  return VYN_NO_ERROR;
}

int VYN_equationElement::EvaluateFor(const std::string& name, double& value) const {
  auto found = inverses.find(name);
  if (found == inverses.end()) return VYN_OUT_OF_RANGE;
  value = found->second->Evaluate();
  return VYN_NO_ERROR;
}

void VYN_equationElement::SetEquation(const std::string& equation) {
  text = equation;
  // The old tree is freed here, which is why the index is marked stale on the next line.
  expression = ParseEquation(equation);
  indexed = false;
}

int VYN_equationElement::SetInvEquation(const std::string& name, const std::string& inverseText) {
  try {
    int position = 0;
    std::string error;
    VYN_expressionPtr inverse;
    inverse.reset(VYN_expression::Parse(inverseText, &position, &error));
    // Only a memory failure is reported; any other parse failure leaves `inverse` null, and the
    // entry for the name is then removed below.
    if (!inverse && error == VYN_PARSE_OUT_OF_MEMORY) return VYN_OUT_OF_MEMORY;
    // A simplification short of memory would leave another inverse than
    // the one made with memory.
    VYN_expression::TakeTransformLack();
    if (inverse) inverse->Simplify(inverse.Slot());
    if (VYN_expression::TakeTransformLack()) return VYN_OUT_OF_MEMORY;
    // The entry is made before the old one goes, and takes the tree whole.
    auto found = inverses.find(name);
    if (!inverse) {
      if (found != inverses.end()) inverses.erase(found);
    } else if (found != inverses.end()) {
      found->second.reset(inverse.release());
    } else {
      // If emplace throws, `inverse` still owns the tree and frees it, and the catch answers
      // VYN_OUT_OF_MEMORY with the map unchanged.
      inverses.emplace(name, VYN_expressionPtr()).first->second.reset(inverse.release());
    }
    // Both replacing and removing an inverse invalidate pointers in the index.
    indexed = false;
    return VYN_NO_ERROR;
  } catch (const std::bad_alloc&) {
    return VYN_OUT_OF_MEMORY;
  }
}

int VYN_equationElement::GetInvEquation(const std::string& name, VYN_expression*& inverse) const {
  auto found = inverses.find(name);
  if (found == inverses.end()) return VYN_OUT_OF_RANGE;
  // The pointer is to the element's own tree, valid until that name's inverse is replaced or
  // removed, or until the element is destroyed.
  inverse = found->second.get();
  return VYN_NO_ERROR;
}

std::vector<std::string> VYN_equationElement::GetInverseNames() const {
  std::vector<std::string> names;
  // The map yields the names sorted by std::string comparison.
  for (const auto& entry : inverses) names.push_back(entry.first);
  return names;
}

// Distribution

VYN_distributionElement::VYN_distributionElement(const VYN_distribution* d) {
  // A null argument leaves the element without a distribution.
  if (d != nullptr) distribution.reset(d->Clone());
}

VYN_distributionElement::VYN_distributionElement(const std::string& text)
    : distribution(text, false) {
  // Any text that parses to something other than a distribution is discarded, so the element holds
  // nothing.
  if (distribution && distribution->Type() != VYN_EXPR_DISTRIBUTION) distribution.reset();
}

VYN_Helement* VYN_distributionElement::Clone() const {
  return CloneOf(*this, [this](const VYN_distributionElement& copy) { return Kept(distribution, copy.distribution); });
}

void VYN_distributionElement::SetValue(const std::string& name, double value) {
  if (distribution) distribution->Assign(name, value);
}

const VYN_distribution* VYN_distributionElement::GetDistribution() const {
  // Both constructors store only distribution trees, which this cast assumes.
  return static_cast<const VYN_distribution*>(distribution.get());
}

int VYN_distributionElement::GetApproximateGaussian(double& mean, double& variance) const {
  if (!distribution) return VYN_OUT_OF_RANGE;
  GetDistribution()->GetApproximateGaussian(mean, variance);
  return VYN_NO_ERROR;
}

int VYN_distributionElement::Sample(double& value) {
  if (!distribution) return VYN_OUT_OF_RANGE;
  value = distribution->Evaluate();
  return VYN_NO_ERROR;
}

double VYN_distributionElement::GetCurrentProbability(double x) {
  if (!distribution) return 0.0;
  return GetDistribution()->GetCurrentProbability(x);
}

// Softmax

VYN_softmaxElement::VYN_softmaxElement() : numStates(0), current(false) {}

VYN_softmaxElement::VYN_softmaxElement(const std::vector<std::string>& expressionTexts)
    : numStates(static_cast<int>(expressionTexts.size()) + 1), texts(expressionTexts), current(false) {
  for (const std::string& t : texts) expressions.push_back(ParseEquation(t));
  // Normalizing the all-zero vector makes it uniform, for example 1/3 each for three states.
  if (ShapeVector(probabilities, numStates) == VYN_NO_ERROR) probabilities.Normalize();
}

VYN_softmaxElement::VYN_softmaxElement(const VYN_softmaxElement& other) = default;

VYN_Helement* VYN_softmaxElement::Clone() const {
  return CloneOf(*this, [this](const VYN_softmaxElement& copy) {
    // A probabilities size that differs from the original's shows that the matrix copy failed.
    return KeptAll(expressions, copy.expressions) && copy.probabilities.GetSize() == probabilities.GetSize();
  });
}

bool VYN_softmaxElement::Broken() const {
  // An element counts as broken when it has no states, has any unparsed text, or has a matrix that
  // no longer matches numStates.
  if (numStates < 1) return true;
  for (const VYN_expressionPtr& e : expressions) {
    if (!e) return true;
  }
  return probabilities.GetSize() != numStates;
}

void VYN_softmaxElement::SetValue(const std::string& name, double value) {
  // The cached probabilities depend on the variable values, so every assignment invalidates them.
  current = false;
  for (VYN_expressionPtr& e : expressions) {
    if (e) e->Assign(name, value);
  }
}

// State i weighs the value of expression i while there is one (below the
// last state), every other state 1.
void VYN_softmaxElement::UpdateProbabilities() {
  if (current) return;
  VYN_doubleArray& p = probabilities.GetItems();
  // With 2 expressions evaluating to 3 and 1 and numStates 3, the weights are 3, 1, 1 with sum 5,
  // giving 0.6, 0.2, 0.2; after AddState, state 3 also weighs 1.
  const int weighted = std::min(numStates - 1, static_cast<int>(expressions.size()));
  double sum = 0.0;
  for (int i = 0; i < numStates; ++i) {
    p.Subscript(i) = i < weighted ? expressions[static_cast<std::size_t>(i)]->Evaluate() : 1.0;
    sum += p.Subscript(i);
  }
  for (int i = 0; i < numStates; ++i) p.Subscript(i) /= sum;
  current = true;
}

double VYN_softmaxElement::GetCurrentProbability(int state) {
  // Checked before UpdateProbabilities, so a broken element never evaluates a null expression.
  if (Broken() || state < 0 || state >= numStates) return 0.0;
  UpdateProbabilities();
  return probabilities.GetItems().Subscript(state);
}

int VYN_softmaxElement::Sample(int& state) {
  if (Broken()) return VYN_OUT_OF_RANGE;
  UpdateProbabilities();
  return SetDrawnState(DrawState(probabilities.GetItems(), 0, numStates), state);
}

int VYN_softmaxElement::Normalize() {
  probabilities.Normalize();
  return VYN_NO_ERROR;
}

int VYN_softmaxElement::AddState() {
  int res = AddStateTo(probabilities, 0);
  // numStates moves only on success, so it keeps matching the size of the matrix's dimension 0.
  if (res == VYN_NO_ERROR) ++numStates;
  return res;
}

int VYN_softmaxElement::InsertState(int i) {
  int res = InsertStateInto(probabilities, 0, i);
  if (res == VYN_NO_ERROR) ++numStates;
  return res;
}

int VYN_softmaxElement::RemoveState(int i) {
  int res = RemoveStateFrom(probabilities, 0, i);
  if (res == VYN_NO_ERROR) --numStates;
  return res;
}

int VYN_softmaxElement::ChangeOrderOfStates(const VYN_intArray& order) {
  return ReorderStatesOf(probabilities, 0, order);
}

int VYN_softmaxElement::SetNumStates(int count) {
  if (count < 1) return VYN_OUT_OF_RANGE;
  if (count == numStates) return VYN_NO_ERROR;
  int res = ShapeVector(probabilities, count);
  if (res != VYN_NO_ERROR) return res;
  // numStates is set only after Setup succeeds; a failed reshape leaves the count and the old
  // matrix as they were.
  numStates = count;
  return VYN_NO_ERROR;
}

// Vector

VYN_vectorElement::VYN_vectorElement() : numStates(0), intervalIndex(-1) {}

VYN_vectorElement::VYN_vectorElement(const std::string& expressionText, int states,
                                     const VYN_doubleArray& evalPoints)
    : numStates(states > 0 ? states : 0), text(expressionText), expression(ParseEquation(expressionText)),
      intervalIndex(-1) {
  // The matrix starts empty, so SetEvalPoints always shapes the rows here.
  SetEvalPoints(evalPoints);
  // Each zero row becomes uniform, for example 1/3 per state for three states.
  if (probabilities.GetSize() > 0) probabilities.Normalize();
}

VYN_Helement* VYN_vectorElement::Clone() const {
  return CloneOf(*this, [this](const VYN_vectorElement& copy) {
    return Kept(expression, copy.expression) && copy.points.GetSize() == points.GetSize() &&
           copy.probabilities.GetSize() == probabilities.GetSize();
  });
}

int VYN_vectorElement::ShapeRows() {
  if (numStates < 1) {
    // With no states the matrix is emptied instead of being given a zero-width shape.
    probabilities.CleanUp();
    return VYN_NO_ERROR;
  }
  // Two points and three states give a [3, 3] matrix, one row per interval.
  const int sizes[] = {PointCount() + 1, numStates};
  int res = probabilities.Setup(sizes, 2);
  if (res == VYN_NO_ERROR) probabilities.FillWith(0.0);
  return res;
}

void VYN_vectorElement::SetValue(const std::string& name, double value) {
  // -1 marks the cached row as stale.
  intervalIndex = -1;
  if (expression) expression->Assign(name, value);
}

int VYN_vectorElement::GetIntervalIndex() {
  if (!expression) return VYN_OUT_OF_RANGE;
  // Without points there is only row 0, so the expression is not evaluated.
  if (PointCount() == 0) return 0;
  if (intervalIndex != -1) return intervalIndex;
  const double x = expression->Evaluate();
  int index = 0;
  while (index < PointCount() && x > points.Subscript(index)) ++index;
  // With points {1, 5}: x = 0.5 or x = 1 gives row 0, x = 3 gives row 1, and x = 7 gives row 2.
  intervalIndex = index;
  return index;
}

double VYN_vectorElement::GetCurrentProbability(int state) {
  if (state < 0 || state >= numStates) return 0.0;
  const int row = GetIntervalIndex();
  // The size check catches a matrix reshaped through Probabilities(); the index is row-major, so
  // row 1, state 2 with n = 3 reads item 5.
  if (row < 0 || probabilities.GetSize() != (PointCount() + 1) * numStates) return 0.0;
  return probabilities.GetItems().Subscript(row * numStates + state);
}

int VYN_vectorElement::Sample(int& state) {
  const int row = GetIntervalIndex();
  if (row < 0 || numStates < 1 || probabilities.GetSize() != (PointCount() + 1) * numStates) {
    return VYN_OUT_OF_RANGE;
  }
  // The row starts at item row * n of the flat array.
  return SetDrawnState(DrawState(probabilities.GetItems(), row * numStates, numStates), state);
}

int VYN_vectorElement::Normalize() {
  probabilities.Normalize();
  return VYN_NO_ERROR;
}

int VYN_vectorElement::SetEvalPoints(const VYN_doubleArray& evalPoints) {
  // Passing the element's own points is a no-op, which keeps the filled rows and the cached row.
  if (&evalPoints == &points) return VYN_NO_ERROR;
  // Points given as a vector (no items) count by their size.
  const int count = evalPoints.Length();
  VYN_doubleArray fresh;
  for (int i = 0; i < count; ++i) {
    // A failed Add returns before the points or rows change.
    int res = fresh.Add(evalPoints.Subscript(i));
    if (res != VYN_NO_ERROR) return res;
  }
  // With an unchanged count, the filled rows are kept and only the thresholds move.
  const bool reshape = count != PointCount() || probabilities.GetSize() == 0;
  points.Swap(fresh);
  // The new thresholds can place the current value in another row.
  intervalIndex = -1;
  return reshape ? ShapeRows() : VYN_NO_ERROR;
}

int VYN_vectorElement::AddState() {
  // Dimension 1 of the [P + 1, n] matrix holds the states, so every row gains a column.
  int res = AddStateTo(probabilities, 1);
  if (res == VYN_NO_ERROR) ++numStates;
  return res;
}

int VYN_vectorElement::InsertState(int i) {
  int res = InsertStateInto(probabilities, 1, i);
  if (res == VYN_NO_ERROR) ++numStates;
  return res;
}

int VYN_vectorElement::RemoveState(int i) {
  int res = RemoveStateFrom(probabilities, 1, i);
  if (res == VYN_NO_ERROR) --numStates;
  return res;
}

int VYN_vectorElement::ChangeOrderOfStates(const VYN_intArray& order) {
  return ReorderStatesOf(probabilities, 1, order);
}

int VYN_vectorElement::SetNumStates(int count) {
  if (count < 1) return VYN_OUT_OF_RANGE;
  if (count == numStates) return VYN_NO_ERROR;
  const int old = numStates;
  numStates = count;
  int res = ShapeRows();
  // numStates is set before ShapeRows, which reads it, and restored if the reshape fails.
  if (res != VYN_NO_ERROR) numStates = old;
  return res;
}
