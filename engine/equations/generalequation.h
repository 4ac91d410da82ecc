#ifndef VYN_EQUATIONS_GENERALEQUATION_H
#define VYN_EQUATIONS_GENERALEQUATION_H

#include <map>
#include <string>
#include <vector>

class VYN_expression;

// An equation "left side = right side" over two owned expression trees
// (both null while no equation is set). It can be solved for a variable that
// occurs once, turned into its residual form 0 = right - left, and written.
// Copies are deep.
class VYN_generalEquation {
 public:
  VYN_generalEquation() = default;
  // A side that cannot be copied for lack of memory is left null; CopyFrom
  // tells.
  VYN_generalEquation(const VYN_generalEquation& other);
  VYN_generalEquation& operator=(const VYN_generalEquation& other);
  // Deep copy of other: 0, or VYN_OUT_OF_MEMORY with this equation
  // unchanged.
  int CopyFrom(const VYN_generalEquation& other);
  ~VYN_generalEquation();

  // Replaces the equation by the parsed text: 0; -2 for a text that does not
  // parse (the parser's message and position stored where the pointers are
  // not null), -42 when the parser ran out of memory; -3 with "Toplevel '=' sign missing in equation" when the root
  // is not "=". Both sides are null after a failure.
  int SetEquation(const std::string& text, int* errorPos, std::string* errorText);
  // The text of the equation, sides joined by "=" without blanks; a side
  // that binds as loosely as "=" is put in parentheses.
  void Write(std::string& out) const;
  // The same with the constants written to parse back exactly
  // (VYN_expression::WriteExact).
  void WriteExact(std::string& out) const;
  // One simplification pass on each side.
  void Simplify();
  void Assign(const std::string& name, double value);
  // Assign of every name of values, each side walked once.
  void Assign(const std::map<std::string, double>& values);
  void RenameVariable(const std::string& from, const std::string& to);
  // Empties names, then lists the variables of the left side and the new
  // ones of the right side, in order of first occurrence.
  void GetVariables(std::vector<std::string>& names) const;
  // The equation becomes var = the sum of names (0 without names); clears
  // the distribution flag. Returns the new right side (null when no memory
  // could be had; the equation is then empty).
  VYN_expression* MakeSum(const std::string& var, const std::vector<std::string>& names);
  // The right side becomes right + name (the variable alone when it was the
  // constant 0, or when there was none). Returns it; null when no memory can
  // be had (the equation is then unchanged).
  VYN_expression* AppendRHS(const std::string& name);
  // The residual form 0 = right - left.
  void GeneralForm();
  // Rewrites the equation as var = expression: 0; -2 when var does not
  // occur exactly once after the first simplification pass, or when a node
  // on its path cannot be undone (the equation keeps the rearranged form it
  // reached).
  int SolveFor(const std::string& var);

  VYN_expression* GetLHS() const { return lhs; }
  VYN_expression* GetRHS() const { return rhs; }
  // Whether a side of the equation last set by SetEquation holds a
  // distribution.
  bool HasDistributions() const { return hasDistributions; }

  // Exchanges both sides with other's, without allocating.
  void Swap(VYN_generalEquation& other);

 private:
  void Clear();
  void WriteText(std::string& out, bool exact) const;
  int DoSolveFor(const std::string& var);

  VYN_expression* lhs = nullptr;
  VYN_expression* rhs = nullptr;
  bool hasDistributions = false;
};

#endif
