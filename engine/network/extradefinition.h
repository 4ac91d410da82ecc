#ifndef VYN_NETWORK_EXTRADEFINITION_H
#define VYN_NETWORK_EXTRADEFINITION_H

#include "foundation/generalclases.h"
#include "foundation/idarray.h"
#include "foundation/intarray.h"
#include "foundation/stringarray.h"
#include "foundation/vynobject.h"

#include <memory>
#include <string>
#include <vector>

class VYN_network;
class VYN_sfoDefinition;

// Diagnosis roles of a node.
enum vyn_troubleType : int {
  VYN_TROUBLE_TARGET = 0,
  VYN_TROUBLE_OBSERVATION = 1,
  VYN_TROUBLE_AUXILIARY = 2,  // the default
};

// Formats of a fault name: the user's text, the node's name, the state's
// name, both, or (a node's default) the network's format. Both enums hold any
// int, since their setters store what a file gives.
enum vyn_showAsType : int {
  VYN_SHOWAS_USER = 0,
  VYN_SHOWAS_NODE = 1,
  VYN_SHOWAS_STATE = 2,
  VYN_SHOWAS_NODESTATE = 3,  // the network's default
  VYN_SHOWAS_INHERIT = 4,    // a node's default
};

// A node's diagnosis extension: its role, which outcomes are faults, its
// default outcome, per-outcome texts (description, fault label, fault name,
// repair information, documentation), the question to ask, three switches,
// the fault-name format and, made on demand, an SFO record (owned). Every
// per-outcome list has one entry per outcome of the node, in outcome order
// (none for utility nodes); the definition's common outcome operations keep
// them in step. Fault labels are valid identifiers or empty, and unique across
// the network outside file reads. It keeps the network and the node's handle
// (not owned) and is always ready.
class VYN_extraDefinition : public VYN_object {
 public:
  using troubleType = vyn_troubleType;
  using showAsType = vyn_showAsType;

  // Defaults, then one empty entry per outcome of the node; ready, unless
  // the lists could not be made for lack of memory.
  VYN_extraDefinition(int handle, VYN_network* network);
  // A fresh object, then Clone(source); a copy of a ready source that cannot
  // be made for lack of memory is not ready.
  VYN_extraDefinition(VYN_extraDefinition& source);
  // Light copy (FastCopy), not ready as the full copy; the flag is not used.
  VYN_extraDefinition(VYN_extraDefinition& source, bool light);
  ~VYN_extraDefinition() override;

  // -567 for a source that is not ready, 0 for the object itself; otherwise
  // everything is copied, the SFO record too when the source has one; -42
  // when memory runs out, and then nothing has changed; 0.
  int Clone(VYN_extraDefinition& source);
  int operator=(VYN_extraDefinition& source);
  // The light copy: fault states, default outcome, role, switches, format and
  // SFO record. The texts, labels and documentation are one empty entry per
  // outcome and the question is empty. Codes as Clone.
  int FastCopy(VYN_extraDefinition& source);

  // With deep set every per-outcome list is emptied; the SFO record is
  // deleted; always ready.
  void CleanUp(int deep = 0) override;
  void CheckReadiness(int deep = 0) override;

  // Binds without a check (the SFO record too).
  void SetNetworkAndHandle(VYN_network* net, int nodeHandle);
  // -2 for null, -567 for a network that is not ready; 0.
  int SetNetwork(VYN_network* net);
  VYN_network* Network() const { return network; }
  int Handle() const { return handle; }

  // Indexes below are outcome indexes of the node; one outside [0, count)
  // answers -2 (null for the pointer forms) and changes nothing.
  // 1 when the outcome is a fault, else 0.
  int IsFaultState(int index) const;
  // Stores 1 for any non-zero flag, else 0.
  int SetFaultState(int index, int flag);
  // -2 when the count (items, or the size when there are none) differs from
  // the number of fault states; else every entry becomes 1 or 0; 0.
  int SetFaultStates(const VYN_intArray& states);
  const VYN_intArray& GetFaultStates() const { return faultStates; }

  int GetDefaultOutcome() const { return defaultOutcome; }
  // -2 for an index that is not an outcome of the node, and the default
  // becomes 0 then.
  int SetDefaultOutcome(int outcome);

  const char* GetStateDescription(int index) const;
  int SetStateDescription(int index, const char* text);
  const VYN_stringArray& GetStateDescriptions() const { return stateDescriptions; }
  const char* GetStateRepairInfo(int index) const;
  int SetStateRepairInfo(int index, const char* text);
  const VYN_stringArray& GetStateRepairInfos() const { return stateRepairInfos; }
  // The user's fault name of an outcome (null stores "").
  const char* GetFaultName(int index) const;
  int SetFaultName(int index, const char* name);
  const VYN_stringArray& GetFaultNames() const { return faultNames; }
  // Labels change only through SetLabel and its kin.
  const VYN_idArray& GetFaultLabels() const { return faultLabels; }
  // The documentation record of an outcome (owned by this object).
  VYN_documentation* GetDocumentation(int index);

  // Sets the fault label of an outcome (null is ""). While the network reads
  // a file the label is stored as it comes. Otherwise -2 for a label that
  // another node has, that is not a valid identifier, or that another outcome
  // of this node has; "" is always accepted.
  int SetLabel(int index, const char* label);
  // Replaces all labels: -2 (nothing changed) when the count differs from the
  // number of outcomes. A label that SetLabel would refuse is replaced by
  // GenerateUniqueLabel(label), or left empty when that is no valid
  // identifier either; -2 when some label was replaced, else 0.
  int SetLabels(const VYN_stringArray& labels);
  // 1 when the fault labels of a node other than `except` (-2: every node)
  // hold the label, else 0; "" is never in use.
  int IsLabelInUse(const char* label, int except) const;
  // out = label followed by the first number, from 1 plus the total number of
  // outcomes in the network, that makes a label no node uses; 0.
  int GenerateUniqueLabel(const char* label, std::string& out) const;
  // Inserts GenerateUniqueLabel(label) into the fault labels at index (an
  // extra entry: the caller keeps the count in step); the array's result.
  int CreateAndInsertValidLabel(const char* label, int index);

  // The fault name of an outcome in a format (VYN_SHOWAS_INHERIT: the
  // network's). Unless force is set it is "" for a node that is not a target
  // or an outcome that is not a fault. A null stateName means the outcome's
  // identifier; an unknown format gives "ERROR!". The second form uses the
  // node's own format.
  std::string GetEffectiveFaultName(int outcome, showAsType format, const char* stateName,
                                    bool force) const;
  std::string GetEffectiveFaultName(int outcome, bool force) const;

  // The SFO record, made on first use; null only when no memory can be had.
  // It follows the node's outcomes (a rebuild gives it fresh zeros).
  VYN_sfoDefinition* SfoDef();

  // Plain members; the setters store without checks (SetQuestion: 0, or
  // -42 when memory runs out, and the question stays).
  const char* GetQuestion() const { return question.c_str(); }
  int SetQuestion(const char* text);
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
  // reordering where new position i holds old outcome order[i]. Every
  // per-outcome list, the default outcome and the SFO record follow. -2 for
  // an index or order that does not fit the lists (nothing changed); 0.
  int NodeGetsBigger(int index);
  int NodeGetsSmaller(int index);
  int NodeChangedOrderOfStates(const VYN_intArray& order);
  // One empty entry per outcome of the node in every per-outcome list (all
  // earlier per-outcome data is lost); the other members stay; 0, or -42
  // when memory runs out, and then nothing has changed.
  int ReCreateFromNetworkStructure();
  // Brings every per-outcome list, and the SFO record, to the node's number
  // of outcomes (none for utility kinds) after its kind changed: the entries
  // of the outcomes that remain keep their places, an outcome past the old
  // count gets empty entries, the entries past the new count go, and a
  // default outcome among them becomes 0. An extension bound to no node of
  // its network stays as it is. 0, or -42 when memory runs out.
  int FitToOutcomes();
  // Exchanges every member with other's, without allocating: a kept copy is
  // given back.
  void SwapContents(VYN_extraDefinition& other);

 private:
  // Makes the per-outcome texts, labels and documentation n empty entries;
  // -42 when memory runs out.
  int FillEmptyTexts(int n);
  // ReCreateFromNetworkStructure's work.
  int RemakeLists();
  // Copies the members that both copies take; -42 when memory runs out.
  int CopyCommon(const VYN_extraDefinition& source);
  // The whole copy (Clone) and the light one (FastCopy) into this fresh
  // object; -42 when memory runs out, and this object is then unfinished.
  int CopyWhole(const VYN_extraDefinition& source);
  int CopyLight(const VYN_extraDefinition& source);
  // The node's number of outcomes; 0 for utility kinds and nodes without one.
  int NumberOfOutcomes() const;
  int Count() const { return faultStates.NumItems(); }
  // Log a refused index or count, naming the node; -2.
  int RefuseIndex(int index) const;
  int RefuseCount(const char* what, int given) const;
  bool InRange(int index) const { return index >= 0 && index < Count(); }
  // Whether every per-outcome list has the count of the fault states.
  bool ListsInStep() const;
  // Whether the lists already are what ReCreateFromNetworkStructure makes for
  // n outcomes: zero fault states, empty texts and labels, untouched
  // documentation records, and no SFO record.
  bool FreshFor(int n) const;
  bool Reading() const;

  VYN_network* network;
  int handle;
  VYN_intArray faultStates;
  int defaultOutcome;
  std::vector<std::unique_ptr<VYN_documentation>> documentation;
  VYN_stringArray stateDescriptions;
  VYN_idArray faultLabels;
  VYN_stringArray faultNames;
  VYN_stringArray stateRepairInfos;
  std::string question;
  troubleType trouble;
  bool ranked;
  bool mandatory;
  bool setAsDefault;
  showAsType showAs;
  std::unique_ptr<VYN_sfoDefinition> sfo;
};

#endif
