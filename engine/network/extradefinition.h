#ifndef VYN_NETWORK_EXTRADEFINITION_H
#define VYN_NETWORK_EXTRADEFINITION_H

#include "foundation/intarray.h"
#include "foundation/vynobject.h"

#include <string>

class VYN_network;

// Diagnosis roles of a node.
enum vyn_troubleType {
  VYN_TROUBLE_TARGET = 0,
  VYN_TROUBLE_OBSERVATION = 1,
  VYN_TROUBLE_AUXILIARY = 2,  // the default
};

// Formats of a fault name: the user's text, the node's name, the state's
// name, both, or (a node's default) the network's format.
enum vyn_showAsType {
  VYN_SHOWAS_USER = 0,
  VYN_SHOWAS_NODE = 1,
  VYN_SHOWAS_STATE = 2,
  VYN_SHOWAS_NODESTATE = 3,  // the network's default
  VYN_SHOWAS_INHERIT = 4,    // a node's default
};

// A node's diagnosis extension: its role, which outcomes are faults (one flag
// per outcome, in outcome order), its default outcome, the question to ask,
// three switches and the fault-name format. It keeps the network and the
// node's handle (not owned) and is always ready. The light copy (for the
// network's fast copy) leaves out the descriptive texts (the question).
class VYN_extraDefinition : public VYN_object {
 public:
  using troubleType = vyn_troubleType;
  using showAsType = vyn_showAsType;

  // Defaults, then one non-fault flag per outcome of the node; ready.
  VYN_extraDefinition(int handle, VYN_network* network);
  // A fresh object, then Clone(source).
  VYN_extraDefinition(VYN_extraDefinition& source);
  // Light copy (FastCopy); the flag is not used.
  VYN_extraDefinition(VYN_extraDefinition& source, bool light);
  ~VYN_extraDefinition() override;

  // -567 for a source that is not ready, 0 for the object itself; otherwise
  // everything is copied; 0.
  int Clone(VYN_extraDefinition& source);
  int operator=(VYN_extraDefinition& source);
  // Copies everything but the descriptive texts; ready; 0.
  int FastCopy(VYN_extraDefinition& source);

  // With deep set the fault states are emptied; always ready.
  void CleanUp(int deep = 0) override;
  void CheckReadiness(int deep = 0) override;

  // Binds without a check.
  void SetNetworkAndHandle(VYN_network* net, int nodeHandle);
  // -2 for null, -567 for a network that is not ready; 0.
  int SetNetwork(VYN_network* net);
  VYN_network* Network() const { return network; }
  int Handle() const { return handle; }

  // 1 when outcome `index` is a fault, 0 otherwise (also outside the list).
  int IsFaultState(int index) const;
  // Stores 1 for any non-zero flag, else 0; -2 for an index outside the list.
  int SetFaultState(int index, int flag);
  // -2 when the count differs from the number of fault states; else every entry
  // becomes 1 or 0; 0.
  int SetFaultStates(const VYN_intArray& states);
  const VYN_intArray& GetFaultStates() const { return faultStates; }

  int GetDefaultOutcome() const { return defaultOutcome; }
  // -2 (and the default becomes 0) for an index that is not an outcome.
  int SetDefaultOutcome(int outcome);

  // Plain members; the setters store without checks.
  const char* GetQuestion() const { return question.c_str(); }
  void SetQuestion(const char* text) { question = text != nullptr ? text : ""; }
  troubleType GetTroubleType() const { return trouble; }
  void SetTroubleType(troubleType type) { trouble = type; }
  bool IsRanked() const { return ranked; }
  void SetRanked(bool on) { ranked = on; }
  bool IsMandatory() const { return mandatory; }
  void SetMandatory(bool on) { mandatory = on; }
  bool IsSetAsDefault() const { return setAsDefault; }
  void SetSetAsDefault(bool on) { setAsDefault = on; }
  showAsType GetShowAs() const { return showAs; }
  void SetShowAs(showAsType format) { showAs = format; }

  // Reactions to the node's outcomes (called by the definition's common
  // outcome operations): an outcome inserted at, or removed from, `index`; a
  // reordering where new position i holds old outcome order[i].
  int NodeGetsBigger(int index);
  int NodeGetsSmaller(int index);
  int NodeChangedOrderOfStates(const VYN_intArray& order);
  // One non-fault flag per outcome of the node (none for utility nodes); the
  // other members stay; 0.
  int ReCreateFromNetworkStructure();

 private:
  void CopyCommon(const VYN_extraDefinition& source);
  // The node's number of outcomes; 0 for utility kinds and nodes without one.
  int NumberOfOutcomes() const;

  VYN_network* network;
  int handle;
  VYN_intArray faultStates;
  int defaultOutcome;
  std::string question;
  troubleType trouble;
  bool ranked;
  bool mandatory;
  bool setAsDefault;
  showAsType showAs;
};

#endif
