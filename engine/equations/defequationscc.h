#ifndef VYN_EQUATIONS_DEFEQUATIONSCC_H
#define VYN_EQUATIONS_DEFEQUATIONSCC_H

#include "equations/generalequation.h"
#include "network/nodedef.h"

#include <set>
#include <string>

class VYN_network;

// The definition of a member of a strongly coupled component: equation
// nodes whose equations refer to each other in a cycle and are solved
// together by Newton iteration. Arcs cannot express the cycle, so each member
// lists the identifiers of the other members (kept sorted). Its equation may
// use its own identifier, its parents' and the other members'. It has no
// value range and no intervals. Only equation and coupled-equation nodes can
// be its parents.
class VYN_equationSCC : public VYN_nodeDefinition {
 public:
  using VYN_nodeDefinition::operator=;

  // The equation "id = 0" and no other members.
  VYN_equationSCC(int handle, VYN_network* network);
  // A member is copied whole (equation and other members) without telling
  // the network; any other source goes through Clone.
  explicit VYN_equationSCC(VYN_nodeDefinition& source);
  VYN_equationSCC(const VYN_equationSCC&) = delete;
  ~VYN_equationSCC() override;

  // Back to "id = 0" and no other members.
  void CleanUp(int deep = 0) override;
  int GetType() const override;
  const char* GetTypeName() const override;

  // As for VYN_equation: the parent's identifier joins the right side;
  // other kinds are refused with -2, logged.
  int AddParent(int parent) override;
  // The default equation followed by "+" and every other parent, through
  // SetEquation (whose result is returned).
  int RemoveParent(int parent) override;
  // Renames the variable in the equation, and the listed member when it is
  // one (also for the node's own identifier).
  void ParentIdChanged(int parent, const char* oldId, const char* newId) override;
  // -567 for a source that is not ready; 0 for this object. Takes over the
  // network and handle, and from another member its equation and other
  // members; 0.
  int Clone(VYN_nodeDefinition& source) override;
  // Exchanges everything but the binding with other
  // (VYN_nodeDefinition::SwapContents).
  int SwapContents(VYN_nodeDefinition& other) override;
  // The parts are objects of their own (VYN_nodeDefinition::KeepsObjects).
  bool KeepsObjects() const override;
  // The same as Clone.
  int operator=(VYN_nodeDefinition& source) override;

  // True when the text parses into an equation whose variables are the
  // node's identifier, its parents' or the other members'; else false with
  // the reason (false without one, and -42 logged, when memory runs out).
  bool ValidateEquation(const std::string& text, std::string& reason) const;
  // After ValidateEquation stores the equation: the node's and its
  // descendants' values lose VYN_VALUE_VALID; 0. -2 when refused (logged;
  // nothing changes); -42 (logged) when memory runs out, and the equation
  // stays. No arcs change.
  int SetEquation(const std::string& text);
  // Lists the other members (each must name a coupled-equation node) and
  // sets the default equation, the node's identifier equal to their sum:
  // 0, or -42 (logged) when memory runs out. -2 (logged, nothing stored)
  // for an empty set or a name that is not a member node.
  int SetOtherSCCVars(const std::set<std::string>& vars);
  // "id = " and the other members separated by " + ".
  void ComposeDefaultEquation(std::string& out) const;
  void InvalidateDescendants();

  const VYN_generalEquation& GetEquation() const { return equation; }
  const std::set<std::string>& GetOtherSCCVars() const { return otherSCCVars; }

 private:
  const char* OwnId() const;
  void SetDefaultEquation();
  // ValidateEquation's check, which leaves the parsed text in `parsed`: 0;
  // -2 with the reason; -42 when memory runs out.
  int CheckEquation(const std::string& text, VYN_generalEquation& parsed, std::string& reason) const;
  // "id = " and the members separated by " + ".
  void ComposeEquation(const std::set<std::string>& members, std::string& out) const;
  // Takes other's equation and members: 0, or VYN_OUT_OF_MEMORY with both as
  // they were.
  int CopyParts(const VYN_equationSCC& other);

  VYN_generalEquation equation;
  std::set<std::string> otherSCCVars;
 protected:
  // Clone's taking over of source, which Clone runs under the memory guard.
  int TakeOver(VYN_nodeDefinition& source);
};

#endif
