#ifndef VYN_DEFINITIONS_DEFMAU_H
#define VYN_DEFINITIONS_DEFMAU_H

#include "equations/tmatrix.h"
#include "foundation/dmatrix.h"
#include "network/nodedef.h"

#include <string>
#include <vector>

class VYN_doubleArray;
class VYN_expression;
class VYN_intArray;
class VYN_network;

// The default cell of an expression matrix: the constant 0.
struct VYN_EmatrixPolicy {
  static VYN_expression* CreateDefault();
};

// One utility expression per configuration of a MAU node's decision parents.
using VYN_expressionMatrix = VYN_Tmatrix<VYN_expression, VYN_EmatrixPolicy>;

// The definition of a multi-attribute utility node: it combines the utilities
// of its utility parents (utility tables and other MAU nodes) into one
// utility for every configuration of its decision parents, either as a
// weighted sum (weights mode, the default) or by an expression over the
// parents' identifiers (expression mode). It has no outcomes.
//
// Weights layout: one dimension per decision parent (VYN_LIST) of its outcome
// count, in parent order, then one last dimension with one weight per
// utility parent in parent order (only while there is one). Row-major, so the
// weights of a decision configuration (d0, ..., dk-1) are the run starting at
// d0*preProd[0] + ... + dk-1*preProd[k-1]. New weights are 1.0. The weights
// follow the utility parents in expression mode too.
//
// Expression layout: one dimension per decision parent, of its outcome count,
// in parent order; the single dimension [1] without decision parents. Every
// cell is owned by the definition; null pointer in weights mode.
//
// Parent kinds: decisions index the tables, every other parent must be a
// utility table or a MAU node. Always ready.
class VYN_mau : public VYN_nodeDefinition {
 public:
  using VYN_nodeDefinition::GetDefinition;
  using VYN_nodeDefinition::SetDefinition;
  using VYN_nodeDefinition::operator=;

  // Weights mode over the node's parents.
  VYN_mau(int handle, VYN_network* network);
  // A ready MAU source is copied whole (weights and expressions) without
  // telling the network; any other source goes through Clone.
  explicit VYN_mau(VYN_nodeDefinition& source);
  VYN_mau(const VYN_mau&) = delete;
  ~VYN_mau() override;

  // Deletes the expressions (weights mode); a non-zero deep also empties the
  // weights.
  void CleanUp(int deep = 0) override;
  // Sets the ready bit.
  void CheckReadiness(int deep = 0) override;

  int GetType() const override;
  const char* GetTypeName() const override;

  // Parent reactions; -567 when not ready. AddParent refuses with -2 a
  // parent that is neither a decision nor a utility table or MAU node, and a
  // decision without outcomes. A new decision repeats the weights and the
  // expressions along its dimension; a new utility parent gets weight 1.0 and
  // is added to every expression. RemoveParent keeps the slice of a
  // decision's first outcome; a removed utility parent takes its weights
  // along, and every expression that names it becomes the plain sum of the
  // other identifiers it names.
  int AddParent(int parent) override;
  int RemoveParent(int parent) override;
  // A decision parent's outcome edits: a new outcome gets weights 1.0 and
  // copies of the matrix's first expression. Other parents: nothing; 0.
  int DaddyGetsBigger(int parent, int outcome) override;
  int DaddyGetsSmaller(int parent, int outcome) override;
  int DaddyChangedOrderOfOutcomes(int parent, const VYN_intArray& order) override;
  // order: new parent i = old parent order[i] (the network's list is already
  // in the new order). The weights and expressions move with their parents;
  // -2 for an order of another length, and nothing changes.
  int OrderOfParentsGetsChanged(const VYN_intArray& order) override;
  // Renames the variable in every expression.
  void ParentIdChanged(int parent, const char* oldId, const char* newId) override;

  // The number of weights.
  int GetSize() const override;
  // The same as Clone.
  int operator=(VYN_nodeDefinition& source) override;
  // Weights mode, weights 1.0, then AddParent for each parent in order. A
  // refused parent loses its arc (RemoveRefusedParent), so that every
  // remaining parent has its place; 0.
  int ReCreateFromNetworkStructure() override;
  // Conversion from another kind (type change): -567 for a source that is not
  // ready, -2 for a kind that cannot be converted. Equations give empty
  // weights; decisions lose the arcs from the node's parents; the table kinds
  // rebuild; a MAU source gives its weights and a copy of its expressions.
  // Success tells the network VYN_CHANGE_DEFINITION.
  int Clone(VYN_nodeDefinition& source) override;
  // Exchanges everything but the binding with other
  // (VYN_nodeDefinition::SwapContents).
  int SwapContents(VYN_nodeDefinition& other) override;
  // The parts are objects of their own (VYN_nodeDefinition::KeepsObjects).
  bool KeepsObjects() const override;
  // Removes the arcs from parents with outcomes that are not decisions. When
  // a parent's change of kind has left the weights or expressions out of
  // shape with the parents, the definition is rebuilt (weights 1.0, weights
  // mode); 0.
  int CheckParentsStructure() override;

  // The weights and their data (owned by this definition); -2 for null.
  int GetDefinition(VYN_Dmatrix** out) override;
  int GetDefinition(VYN_doubleArray** out) override;
  // Copies as many numbers as there are weights (the item count, or the size
  // of an array without items); -2 for another count. Tells the network
  // VYN_CHANGE_PARAMETERS.
  int SetDefinition(const VYN_doubleArray& numbers) override;
  // -2 unless the matrix has the weights' shape; then a copy; tells the
  // network VYN_CHANGE_PARAMETERS.
  int SetDefinition(const VYN_Dmatrix& matrix) override;

  // -567 when not ready, -2 for another shape; tells the network
  // VYN_CHANGE_PARAMETERS.
  int SetWeights(const VYN_Dmatrix& matrix);
  // Expression mode from a matrix of the shape InitExpressionMatrix gives
  // (or of the current expressions). Null returns to weights mode. Each
  // expression may use the identifiers of utility tables and MAU nodes that
  // are neither this node nor its descendants, and no distribution. On
  // success a copy of the matrix is installed, the utility parents become
  // exactly the identifiers used, in identifier order after the decisions,
  // and the network hears VYN_CHANGE_PARAMETERS. Failures change nothing and
  // leave their reason in *message (when not null): -2 "Wrong matrix
  // dimensions", -1 "Invalid expression at index <i>: <reason>"; -42 when no
  // copy can be made. An arc that cannot be added answers its code with
  // "Parent <id> could not be added"; the expressions are installed then.
  int SetExpressions(const VYN_expressionMatrix* matrix, std::string* message);
  // The same from texts in cell order; an empty list returns to weights
  // mode. -2 with "Wrong vector size" for another count, -2 with "Can't parse
  // expression at index <i>, error at position <p>: <reason>".
  int SetExpressions(const std::vector<std::string>& texts, std::string* message);
  // The texts of the expressions in cell order (texts is resized to the
  // cell count), exact enough to be set again unchanged; -51 in weights mode.
  int GetExpressions(std::vector<std::string>& texts) const;
  // Whether text parses as an expression this node may use; otherwise the
  // reason and its position (when position is not null).
  bool ValidateExpression(const std::string& text, std::string& message, int* position);
  // Gives matrix the shape of this node's expressions (the decision parents'
  // outcome counts, [1] without decisions), every cell the constant 0. -2
  // for null, -42 when the cells cannot be made.
  int InitExpressionMatrix(VYN_expressionMatrix* matrix) const;
  // Appends the node's parents (normal arcs, parent order) that are
  // decisions (decisions true) or that are not.
  void GetDecisionParentsHelper(VYN_intArray& result, bool decisions) const;
  // Removes the arcs from the utility parents that no expression names.
  void AfterExpressionMatrixShrink();

  const VYN_Dmatrix& GetWeights() const { return weights; }
  // Null in weights mode.
  const VYN_expressionMatrix* GetExpressionMatrix() const { return expressions; }

 private:
  // Empties the definition and adds the parents again.
  int Rebuild();
  // Whether the weights (and expressions) have the shape of the parents.
  bool ShapeFits() const;
  // The outcome counts of the decision parents, [1] without any.
  int ExpressionShape(VYN_intArray& sizes) const;
  // A refused SetExpressions: the caller's reason becomes why, and the log
  // has it with the node. Answers code.
  int RefuseExpressions(std::string& reason, int code, const std::string& why) const;
  // The definition's part of a parent edit of the expressions: map is the
  // index map transformed by the edit; on success the matrix is
  // consolidated to it.
  int ReshapeExpressions(const VYN_Dmatrix& map);
  // Replaces every expression by make(old expression); a null result
  // (no memory) leaves them all as they were and answers -42.
  template <class Make>
  int RebuildExpressions(Make make);
  // An edit of a decision parent's dimension: edit(table, dimension, fill)
  // runs on the expressions' index map (fill 0: new cells take the first
  // expression) and then on the weights (fill 1.0). 0 for other parents.
  template <class Edit>
  int EditDecisionDimension(int parent, Edit edit);
  void DeleteExpressions();

  VYN_Dmatrix weights;
  VYN_expressionMatrix* expressions;
  // A parent refused while rebuilding, whose arc is being removed: it has no
  // place in the weights.
  int placeless;
  // SetExpressions' changes, which they run under the memory guard.
  int TakeExpressions(const VYN_expressionMatrix* matrix, std::string* message);
  int ParseExpressions(const std::vector<std::string>& texts, std::string* message);

 protected:
  // Clone's taking over of source, which Clone runs under the memory guard.
  int TakeOver(VYN_nodeDefinition& source);
};

#endif
