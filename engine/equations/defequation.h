#ifndef VYN_EQUATIONS_DEFEQUATION_H
#define VYN_EQUATIONS_DEFEQUATION_H

#include "equations/generalequation.h"
#include "network/nodedef.h"

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class VYN_Dmatrix;
class VYN_doubleArray;
class VYN_network;

// Shared by the equation and coupled-equation definitions.
// The identifier of the node at handle, "" when there is none.
const char* VYN_EquationNodeId(const VYN_network* network, int handle);
// Takes an equation or coupled-equation parent into the equation (its
// identifier joins the right side); any other is refused with -2, logged
// ("Only VYN_equation or VYN_equationSCC can be the parents.").
int VYN_AddEquationParent(const VYN_network* network, int parent, VYN_generalEquation& equation);
// The values of the node's descendants, and with itself set the node's own,
// lose VYN_VALUE_VALID (every value of the network, when no memory can be
// had to find the descendants). Allocates nothing that must be given back.
void VYN_InvalidateEquationValues(VYN_network* network, int handle, bool itself);

// The definition of an equation node: a deterministic continuous node whose
// value is given by an equation between its own identifier and its parents'
// (y = 2*x + Normal(0, 1)). Beside the equation it keeps a value range and,
// optionally, discretisation intervals (an identifier and an upper bound
// each; interval i runs from the upper bound of interval i - 1, or the lower
// bound for the first, to its own upper bound, the last always to the upper
// bound of the range), and a cached discretised table sampled from them:
// one dimension per parent that is a discretised equation node (its
// intervals) in parent order, then the node's own intervals, fastest last.
// Only equation and coupled-equation nodes can be its parents; their
// identifiers are the equation's variables.
class VYN_equation : public VYN_nodeDefinition {
 public:
  using VYN_nodeDefinition::operator=;

  // The equation id = 0, the range -1 to 1, no intervals, no table.
  VYN_equation(int handle, VYN_network* network);
  // The default state, then Clone(source).
  explicit VYN_equation(VYN_nodeDefinition& source);
  VYN_equation(const VYN_equation&) = delete;
  ~VYN_equation() override;

  // Back to the default state (the equation id = 0).
  void CleanUp(int deep = 0) override;
  int GetType() const override;
  const char* GetTypeName() const override;

  // Only equation and coupled-equation parents: the parent's identifier is
  // added to the right side; any other is refused with -2, logged ("Only
  // VYN_equation or VYN_equationSCC can be the parents."). The table is
  // dropped.
  int AddParent(int parent) override;
  // The equation becomes id = the sum of the other parents (0 without);
  // the table is dropped; 0. While SetEquation replaces the parents (with
  // no automatic update to see the sums) the equation is left as it is.
  int RemoveParent(int parent) override;
  // Renames the variable on both sides (also for the node's own identifier).
  void ParentIdChanged(int parent, const char* oldId, const char* newId) override;
  // -567 for a source that is not ready; 0 for this object. Otherwise back to
  // the default state, then the base part; a source that is not an equation
  // gives -2 here. Takes over equation, range, intervals and table; 0.
  int Clone(VYN_nodeDefinition& source) override;
  // Exchanges everything but the binding with other
  // (VYN_nodeDefinition::SwapContents).
  int SwapContents(VYN_nodeDefinition& other) override;
  // The parts are objects of their own (VYN_nodeDefinition::KeepsObjects).
  bool KeepsObjects() const override;
  // The same as Clone.
  int operator=(VYN_nodeDefinition& source) override;

  // Checks the text, rebuilds the parent arcs from its variables (every
  // variable but the node's own identifier; a node whose arc the network
  // refuses stays in the equation without one) and stores it: 0. -2 when
  // refused (the reason logged and stored in errorText; nothing changes).
  // -42 (logged) when memory runs out: checking the text changes nothing,
  // an arc that cannot be had leaves the arcs made so far and the old text.
  // The node's and its descendants' values lose VYN_VALUE_VALID; the table
  // is dropped.
  int SetEquation(const std::string& text, int* errorPos, std::string* errorText);
  // True when the text parses into an equation whose variables name the
  // node itself or nodes that are not its descendants; vars gets the
  // variables. Otherwise false with the reason.
  bool ValidateEquation(const std::string& text, std::vector<std::string>& vars, std::string& reason,
                        int* errorPos) const;
  const VYN_generalEquation& GetEquation() const { return equation; }
  // Gives the variable a value on both sides (the solvers assign the
  // parents' values before they evaluate); the equation keeps it.
  void Assign(const std::string& name, double value) { equation.Assign(name, value); }
  // The same for every name of values, each side walked once.
  void Assign(const std::map<std::string, double>& values) { equation.Assign(values); }

  // Stores the range when it differs; then the node's table and its
  // children's tables are dropped. Not checked against anything.
  void SetBounds(double lower, double upper);
  double GetLowerBound() const { return lowerBound; }
  double GetUpperBound() const { return upperBound; }

  // At least two intervals with valid, unique identifiers (-2, -30) and
  // upper bounds rising strictly above the lower bound of the range, the
  // upper bound of the range above the last but one (-4). The last upper
  // bound is stored as the range's. The node's and the children's tables
  // are dropped; 0. A refusal is logged, naming the node, and keeps the old
  // intervals.
  int SetDiscIntervals(const std::vector<std::pair<std::string, double>>& intervals);
  const std::vector<std::pair<std::string, double>>& GetDiscIntervals() const { return discIntervals; }
  // The ends of interval i: -51 without intervals, -2 for another index.
  int GetDiscInterval(int i, double& lower, double& upper) const;

  // The cached table, null when none is cached (owned by the definition).
  const VYN_Dmatrix* GetDiscProbs() const { return discProbs.get(); }
  // Stores a table given flat in the table's order: -2 without intervals or
  // for another entry count (logged; the old table stays); 0.
  int SetDiscProbs(const VYN_doubleArray& probs);
  void InvalidateDiscProbs();
  // Every descendant's value loses VYN_VALUE_VALID.
  void InvalidateDescendants();
  // Samples the table: per parent configuration, N times (the network's
  // discretisation sample count) the parents get values drawn uniformly
  // from their interval or range (a generator seeded with seed) and the
  // equation solved for the node gives a value that is counted in its
  // interval (values outside the range are dropped). Zero avoidance gives
  // an empty interval a count of 1 when the equation holds a distribution; a
  // configuration with no count is uniform. samples, when given, receives
  // the counted values per configuration. -2 (logged) without intervals,
  // and -2 (logged, no table) when the equation cannot be solved for the
  // node, uses a node that is not its parent or has a coupled-equation
  // parent (no range); -42 (logged) for a table too large, and when memory
  // runs out; 0.
  int UpdateDiscProbs(int seed, std::vector<std::vector<float>>* samples);

 private:
  void SetDefaultEquation();
  // SetEquation, which runs it catching a failed allocation.
  int TakeEquation(const std::string& text, int* errorPos, std::string* errorText);
  // Takes other's equation, bounds, intervals and table: 0, or
  // VYN_OUT_OF_MEMORY with the equation, intervals and table as they were.
  int CopyParts(const VYN_equation& other);
  // Logs "<refused>: it has no discretisation intervals", naming the node; -2.
  int RefuseNoIntervals(const char* refused) const;
  // Drops the tables of the children that are equation nodes.
  void InvalidateChildrenDiscProbs();
  const char* OwnId() const { return VYN_EquationNodeId(network, handle); }

  VYN_generalEquation equation;
  double lowerBound;
  double upperBound;
  std::vector<std::pair<std::string, double>> discIntervals;
  std::unique_ptr<VYN_Dmatrix> discProbs;
  // Set while SetEquation removes the parents it then replaces:
  // RemoveParent leaves the equation alone.
  bool replacingParents = false;
  // SetDiscIntervals' and SetDiscProbs' changes, which they run under the
  // memory guard.
  int TakeDiscIntervals(const std::vector<std::pair<std::string, double>>& intervals);
  int TakeDiscProbs(const VYN_doubleArray& probs);
  // UpdateDiscProbs' work, which it runs under the memory guard.
  int SampleDiscProbs(int seed, std::vector<std::vector<float>>* samples);

 protected:
  // Clone's taking over of source, which Clone runs under the memory guard.
  int TakeOver(VYN_nodeDefinition& source);
};

#endif
