/*
 * Computes and keeps the expected utilities of a node whose definition combines other utility
 * values, one entry per cell of a matrix with one dimension per indexing parent plus one.
 * CalculateMAU walks every cell and gathers, from each normal parent holding expected or combined
 * utilities, the entry matching the cell's coordinates, which BuildCustomVector maps. It then
 * picks the definition's cell from the decision outcomes and lets ComputeUtility evaluate either
 * that cell's expression or a weighted sum. The rest mirrors the plain expected-utility value: a
 * single zero to start, copied or rebuilt by Clone, and swapped through SwapBase.
 */
#include "definitions/valmauexpectedutility.h"

#include "definitions/defmau.h"
#include "equations/expression.h"
#include "foundation/doublearray.h"
#include "foundation/errorstrings.h"
#include "foundation/general.h"
#include "foundation/intarray.h"
#include "network/network.h"
#include "network/node.h"

#include <memory>
#include <utility>

namespace {

// The index of the entry at coordinates, exactly one per dimension of m
// (items); else VYN_OUT_OF_RANGE.
int EntryIndex(const VYN_Dmatrix& m, const VYN_intArray& coordinates) {
  // For example, coordinates (1, 0, 0) against a two-dimensional matrix are refused here instead
  // of being turned into an index.
  if (coordinates.NumItems() != m.GetNumberOfDimensions()) return VYN_OUT_OF_RANGE;
  return m.CoordinatesToIndex(coordinates);
}

}  // namespace

VYN_mauExpectedUtility::VYN_mauExpectedUtility(int nodeHandle, VYN_network* net)
    : VYN_nodeValue(nodeHandle, net) {
  utilityMatrix.SetupSingleZero();
  SetFlag(VYN_OBJECT_READY);
}

VYN_mauExpectedUtility::VYN_mauExpectedUtility(VYN_nodeValue& source) : VYN_nodeValue(source) {
  FinishCopy(Clone(source));
}

VYN_mauExpectedUtility::~VYN_mauExpectedUtility() { VYN_mauExpectedUtility::CleanUp(0); }

void VYN_mauExpectedUtility::CleanUp(int deep) {
  VYN_nodeValue::CleanUp(deep);
  if (deep != 0) utilityMatrix.CleanUp();
  CheckReadiness(0);
}

int VYN_mauExpectedUtility::operator=(VYN_nodeValue& source) { return Clone(source); }

int VYN_mauExpectedUtility::Clone(VYN_nodeValue& source) {
  if (!source.IsReady()) return VYN_OBJECT_NOT_READY;
  // Checked before CleanUp(1), which would empty the matrix about to be copied.
  if (&source == this) return VYN_NO_ERROR;
  CleanUp(1);
  int res = VYN_nodeValue::Clone(source);
  if (res != VYN_NO_ERROR) return res;
  VYN_Dmatrix* table = nullptr;
  if (source.GetType() == VYN_MAUEXPECTEDUTILITY) {
    if (source.GetValue(&table) == VYN_NO_ERROR && table != nullptr) res = utilityMatrix = *table;
  } else {
    res = ReCreateFromNetworkStructure();
  }
  if (res != VYN_NO_ERROR) return res;
  CheckReadiness(1);
  CheckConsistency(1);
  return VYN_NO_ERROR;
}

int VYN_mauExpectedUtility::ReCreateFromNetworkStructure() {
  CleanUp(1);
  int res = utilityMatrix.SetupSingleZero();
  CheckReadiness(1);
  return res;
}

int VYN_mauExpectedUtility::GetType() const { return VYN_MAUEXPECTEDUTILITY; }

int VYN_mauExpectedUtility::SwapContents(VYN_nodeValue& other) {
  if (!SwapBase(other)) return VYN_WRONG_NODE_TYPE;
  utilityMatrix.SwapContents(static_cast<VYN_mauExpectedUtility&>(other).utilityMatrix);
  return VYN_NO_ERROR;
}

int VYN_mauExpectedUtility::GetValue(VYN_Dmatrix** out) {
  if (out == nullptr) return VYN_OUT_OF_RANGE;
  *out = &utilityMatrix;
  return VYN_NO_ERROR;
}

int VYN_mauExpectedUtility::SetValue(const VYN_Dmatrix& matrix) { return utilityMatrix = matrix; }

int VYN_mauExpectedUtility::BuildCustomVector(int node, const VYN_intArray& coordinates,
                                              VYN_intArray& result) const {
  const VYN_node* n = network != nullptr ? network->GetNode(node) : nullptr;
  if (n == nullptr || n->Value() == nullptr) return VYN_OUT_OF_RANGE;
  const VYN_intArray& theirs = n->Value()->GetIndexingParents();
  // Each of the node's indexing parents must sit at a position of this value's indexing parents
  // that lies inside coordinates. For example, this value indexed by [A, B] at coordinates (1, 3,
  // 0), and a node indexed by [B], give result (3).
  const int length = coordinates.Length();
  // Checked first, so that a refusal leaves result as it was.
  for (int i = 0; i < theirs.NumItems(); ++i) {
    int pos = indexingParents.FindPosition(theirs.Subscript(i));
    if (pos < 0 || pos >= length) return VYN_OUT_OF_RANGE;
  }
  // Entries are appended to whatever result already holds, so callers flush it first.
  for (int i = 0; i < theirs.NumItems(); ++i) {
    int res = result.Add(coordinates.Subscript(indexingParents.FindPosition(theirs.Subscript(i))));
    if (res != VYN_NO_ERROR) return res;
  }
  return VYN_NO_ERROR;
}

int VYN_mauExpectedUtility::ComputeUtility(const VYN_doubleArray& u, int cell, double& out) const {
  // One undefined input makes the combined utility undefined, which still counts as success,
  // before the definition is consulted.
  for (int k = 0; k < u.NumItems(); ++k) {
    if (u.Subscript(k) == VYN_UNDEF) {
      out = VYN_UNDEF;
      return VYN_NO_ERROR;
    }
  }
  const VYN_node* node = network != nullptr ? network->GetNode(handle) : nullptr;
  const VYN_mau* mau = node != nullptr ? dynamic_cast<const VYN_mau*>(node->Definition()) : nullptr;
  if (mau == nullptr) return VYN_OUT_OF_RANGE;
  VYN_intArray others;
  // u pairs with these parents by position: u[k] feeds the k-th of them.
  mau->GetDecisionParentsHelper(others, false);
  if (u.NumItems() != others.NumItems()) return VYN_OUT_OF_RANGE;

  const VYN_expressionMatrix* expressions = mau->GetExpressionMatrix();
  if (expressions != nullptr) {
    const VYN_expression* expression = expressions->GetElement(cell);
    if (expression == nullptr) return VYN_OUT_OF_RANGE;
    // Assignments go to a clone owned here and freed on return, not to the definition's own
    // expression.
    std::unique_ptr<VYN_expression> copy(expression->Clone());
    if (copy == nullptr) return VYN_OUT_OF_MEMORY;
    for (int k = 0; k < others.NumItems(); ++k) {
      const VYN_node* parent = network->GetNode(others.Subscript(k));
      // A parent without an identifier contributes no assignment.
      if (parent != nullptr && parent->GetId() != nullptr)
        copy->Assign(parent->GetId(), u.Subscript(k));
    }
    out = copy->Evaluate();
    return VYN_NO_ERROR;
  }

  const VYN_doubleArray& weights = mau->GetWeights().GetItems();
  const int count = u.NumItems();
  // The count weights read from cell must fit. With four weights and two inputs, cells 0 to 2 pass
  // and 3 is refused; without inputs the sum is 0 with no check.
  if (count > 0 && (cell < 0 || cell > weights.GetSize() - count)) return VYN_OUT_OF_RANGE;
  double sum = 0.0;
  // For example, weights (0.3, 0.7, 0.5, 0.5) read from cell 2 with u = (10, 20) give 0.5 * 10 +
  // 0.5 * 20 = 15.
  for (int k = 0; k < count; ++k) sum += weights.Subscript(cell + k) * u.Subscript(k);
  out = sum;
  return VYN_NO_ERROR;
}

double VYN_mauExpectedUtility::Utility(const VYN_doubleArray& u, int cell) const {
  // Every failure of ComputeUtility reads as VYN_UNDEF, the same as an undefined input.
  double out = VYN_UNDEF;
  return ComputeUtility(u, cell, out) == VYN_NO_ERROR ? out : VYN_UNDEF;
}

int VYN_mauExpectedUtility::CalculateMAU() {
  VYN_node* node = network != nullptr ? network->GetNode(handle) : nullptr;
  const VYN_mau* mau = node != nullptr ? dynamic_cast<const VYN_mau*>(node->Definition()) : nullptr;
  if (mau == nullptr) return VYN_OUT_OF_RANGE;
  const VYN_intArray parents(network->GetParents(handle, VYN_ARC_NORMAL));
  VYN_intArray decisions;
  VYN_intArray others;
  mau->GetDecisionParentsHelper(decisions, true);
  mau->GetDecisionParentsHelper(others, false);
  // The matrix must carry one dimension per indexing parent plus one more, for example three for
  // two indexing parents.
  if (utilityMatrix.GetNumberOfDimensions() != indexingParents.NumItems() + 1)
    return VYN_OUT_OF_RANGE;

  // Where each decision's outcome comes from: its indexing position (0 or
  // more), or its evidence (stored as -1 - outcome).
  VYN_intArray source;
  for (int i = 0; i < decisions.NumItems(); ++i) {
    int d = decisions.Subscript(i);
    int pos = indexingParents.FindPosition(d);
    if (pos < 0) {
      const VYN_node* decision = network->GetNode(d);
      int evidence = decision != nullptr && decision->Value() != nullptr
                         ? decision->Value()->GetEvidence()
                         : VYN_OUT_OF_RANGE;
      // A decision that neither indexes this value nor has evidence leaves its outcome unknown, so
      // the whole calculation fails.
      if (evidence < 0) return VYN_OUT_OF_RANGE;
      // For example, evidence 2 is stored as -3, away from positions 0 and up, and the decoding
      // below turns it back into 2.
      pos = -1 - evidence;
    }
    source.Add(pos);
  }

  // The definition's cells are addressed by the decisions' outcomes (and 0
  // for the utility dimension of the weights); its shape must fit.
  const VYN_expressionMatrix* expressions = mau->GetExpressionMatrix();
  const VYN_Dmatrix& weights = mau->GetWeights();
  if (expressions != nullptr) {
    // A definition without decisions still has one dimension, addressed by the lone 0 added below.
    if (expressions->GetNumberOfDimensions() !=
        (decisions.NumItems() > 0 ? decisions.NumItems() : 1)) {
      return VYN_OUT_OF_RANGE;
    }
  } else {
    // The weights have one dimension per decision plus, only when there are other parents, a last
    // one holding one weight per parent.
    int expected = decisions.NumItems() + (others.NumItems() > 0 ? 1 : 0);
    if (weights.GetNumberOfDimensions() != expected) return VYN_OUT_OF_RANGE;
    if (others.NumItems() > 0 && weights.GetSizeOfDimension(expected - 1) != others.NumItems()) {
      return VYN_OUT_OF_RANGE;
    }
  }

  // Computed aside and written only when every entry could be.
  VYN_doubleArray results;
  // Results are indexed like utilityMatrix's items, entry for entry.
  int res = results.SetSize(utilityMatrix.GetSize());
  if (res != VYN_NO_ERROR) return res;
  VYN_intArray coordinates;
  VYN_intArray parentCoordinates;
  VYN_intArray configuration;
  VYN_doubleArray u;
  for (int i = 0; i < utilityMatrix.GetSize(); ++i) {
    res = utilityMatrix.IndexToCoordinates(i, coordinates);
    if (res != VYN_NO_ERROR) return res;

    u.Flush();
    // Only parents whose values hold expected or combined utilities contribute, in the order of
    // the normal-arc parents.
    for (int j = 0; j < parents.NumItems(); ++j) {
      const VYN_node* parent = network->GetNode(parents.Subscript(j));
      VYN_nodeValue* value = parent != nullptr ? parent->Value() : nullptr;
      if (value == nullptr) continue;
      if (value->GetType() != VYN_EXPECTEDUTILITY && value->GetType() != VYN_MAUEXPECTEDUTILITY)
        continue;
      parentCoordinates.Flush();
      res = BuildCustomVector(parents.Subscript(j), coordinates, parentCoordinates);
      if (res != VYN_NO_ERROR) return res;
      // The extra 0 takes the first entry of the last dimension of the parent's table.
      res = parentCoordinates.Add(0);
      if (res != VYN_NO_ERROR) return res;
      VYN_Dmatrix* table = nullptr;
      if (value->GetValue(&table) != VYN_NO_ERROR || table == nullptr) return VYN_OUT_OF_RANGE;
      int entry = EntryIndex(*table, parentCoordinates);
      // A shape mismatch ends the calculation with the negative code.
      if (entry < 0) return entry;
      res = u.Add(table->Subscript(entry));
      if (res != VYN_NO_ERROR) return res;
    }

    configuration.Flush();
    for (int k = 0; k < source.NumItems(); ++k) {
      int from = source.Subscript(k);
      // Indexed decisions take their outcome from this cell's coordinates; observed ones take it
      // from their decoded evidence.
      configuration.Add(from >= 0 ? coordinates.Subscript(from) : -1 - from);
    }
    int cell = 0;
    if (expressions != nullptr) {
      if (configuration.NumItems() == 0) configuration.Add(0);
      cell = expressions->GetIndex(configuration);
    } else if (weights.GetNumberOfDimensions() > 0) {
      // The appended 0 makes cell the first of the weights that ComputeUtility reads as
      // consecutive entries.
      if (others.NumItems() > 0) configuration.Add(0);
      cell = EntryIndex(weights, configuration);
    }
    if (cell < 0) return cell;

    // Written straight into results, so an undefined output from ComputeUtility lands there too.
    res = ComputeUtility(u, cell, results.Subscript(i));
    if (res != VYN_NO_ERROR) return res;
  }
  // Every entry succeeded, so only now are the results copied over, item for item.
  VYN_doubleArray& data = utilityMatrix.GetItems();
  for (int i = 0; i < data.GetSize(); ++i) data.Subscript(i) = results.Subscript(i);
  return VYN_NO_ERROR;
}
