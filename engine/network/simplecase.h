#ifndef VYN_NETWORK_SIMPLECASE_H
#define VYN_NETWORK_SIMPLECASE_H

#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

class VYN_caseManager;
class VYN_intArray;
class VYN_network;

// A stored scenario of a network: a name, descriptive texts, the target
// nodes and the evidence items (at most one per node). An item holds an
// outcome, a value for an equation node, or (slice, outcome) pairs for a
// node in the temporal plate. The case keeps its network without owning it,
// and mends its items when the network reports structural changes. Indexes
// beside the lists of items and targets find a node's item or target mark
// at once, so that a case of n items is filled in time in proportion to n.
class VYN_simpleCase {
 public:
  // One evidence item. The node's kind decides which member counts: the
  // value for an equation node, the temporal list for a plate node, the
  // outcome (-1: none) otherwise.
  struct Item {
    int handle = -1;
    int outcome = -1;
    double value = 0.0;
    std::vector<std::pair<int, int>> temporalEvidence;  // (slice, outcome)
    // No pair has a later slice (-1 for none): a slice past it is new to
    // the list without a search, so a list filled slice by slice in rising
    // order grows in linear time.
    int sliceBound = -1;
  };

  explicit VYN_simpleCase(VYN_network& network);
  // Copies names, texts, stamps, items and targets, bound to `network`.
  VYN_simpleCase(VYN_network& network, const VYN_simpleCase& other);
  VYN_simpleCase(const VYN_simpleCase&) = delete;
  VYN_simpleCase& operator=(const VYN_simpleCase&) = delete;

  // VYN_ILLEGAL_IDENTIFIER for an empty name, VYN_DUPLICATED_IDENTIFIER when
  // another case of the network has exactly this name; logged. Every refusal
  // of a case is logged, naming the node, the case or the item.
  int SetName(const std::string& name);
  const std::string& GetName() const { return name; }
  // The texts: 0, or -42 (logged) when memory runs out, and the text stays.
  int SetDescription(const std::string& text);
  const std::string& GetDescription() const { return description; }
  int SetCategory(const std::string& text);
  const std::string& GetCategory() const { return category; }
  int GetCreated() const { return created; }
  void SetCreated(int stamp) { created = stamp; }
  int GetModified() const { return modified; }
  void SetModified(int stamp) { modified = stamp; }

  // Targets
  // -2 unless the handle names a node; 0 also when it already is a target.
  int AddTarget(int node);
  // -2 when the node is not a target.
  int RemoveTarget(int node);
  int IsTarget(int node) const;
  int GetNumberOfTargets() const { return static_cast<int>(targets.size()); }
  // The handle at index, or -2 for a bad index.
  int GetTarget(int index) const;

  // Evidence. Each Add first appends an empty item for the node (-2 for
  // a handle that names no node, -32 when the node already has an item);
  // when the evidence itself is refused the empty item stays. A form of
  // evidence that the node does not take (a number for a node that is not
  // an equation node, slices for a node outside the temporal plate) is
  // refused first with -51, and nothing is added. -42 (logged) when memory runs
  // out: nothing is added. Every refusal is logged,
  // naming the node.
  // -2 for an outcome index the node does not have (and for an equation
  // node); on a plate node the outcome is that of slice 0.
  int AddEvidence(int node, int outcome);
  int AddEvidence(int node, double value);
  // As SetEvidence(item, temporal).
  int AddEvidence(int node, const std::vector<std::pair<int, int>>& temporal);
  // Appends (slice, outcome) to the node's item: -51 for a node outside the
  // temporal plate, -2 for a bad outcome, -32 when the item already has
  // evidence for the slice. Without an item, one is added with this single
  // pair (then also -4 for a negative slice).
  int AppendTemporalEvidence(int node, int outcome, int slice);
  int GetNumberOfEvidence() const { return static_cast<int>(evidence.size()); }

  // Items by index (-2 for a bad index)
  int GetHandle(int index) const;
  int GetEvidence(int index, int& node, int& outcome) const;
  int GetEvidence(int index, int& node, double& value) const;
  // Copies the item's temporal list into `temporal` (replacing its content).
  int GetEvidence(int index, int& node, std::vector<std::pair<int, int>>& temporal) const;
  // -2 for an outcome index the node does not have (and for an equation
  // node); on a plate node it sets the outcome of slice 0, adding that
  // slice when the item has none.
  int SetEvidence(int index, int outcome);
  // -51 unless the node is an equation node.
  int SetEvidence(int index, double value);
  // -51 unless the node is a plate node; then checks each pair in order (-4
  // for a negative slice, then -2 for a bad outcome); on success the list
  // replaces the item's, else it stays.
  int SetEvidence(int index, const std::vector<std::pair<int, int>>& temporal);
  // Later items move down by one.
  int RemoveEvidence(int index);
  // The item index of the node, or -4 when it has none.
  int HandleToIndex(int node) const;
  int ValidateIndex(int index) const;
  // 1 when outcome is an outcome index of the node's definition, else 0.
  int ValidateOutcomeIndex(int node, int outcome) const;

  // Replaces items and targets by the network's evidence (also propagated
  // evidence; not soft evidence or controlled values) and targets; 0, or -42
  // (logged) when memory runs out, and the case is as it was.
  int NetworkToCase();
  // Clears the network's evidence and targets, then sets the stored ones.
  // Refused evidence is simply missing afterwards; items and targets whose
  // handle names no node are skipped. 0, or -42 (logged) when memory runs
  // out, and the network's evidence and targets are as they were.
  int CaseToNetwork();

  // News from the network (through the case manager)
  // Removes the node's item and drops it from the targets.
  void OnNodeDeleted(int node);
  void OnOutcomeAdded(int node, int outcome);
  void OnOutcomeDeleted(int node, int outcome);
  // order[i] is the old outcome now at position i.
  void OnReorderOutcomes(int node, const VYN_intArray& order);
  void OnTypeChanged(int node, int oldType);
  void OnTemporalTypeChanged(int node, int oldType);

 private:
  friend class VYN_caseManager;

  // The evidence an item of a node holds: an outcome, a number (equation
  // nodes) or (slice, outcome) pairs (plate nodes).
  enum class Form { kOutcome, kNumber, kSlices };

  // -2 for a handle without node, -32 for a node with an item; else appends
  // an empty item and returns its index.
  int AddEvidenceHelper(int node);
  // Appends the item (for a node without one) to the list and its index.
  int AppendItem(Item item);
  // Adds an item for the node and sets its evidence by set(index); an item
  // whose evidence memory could not be had for goes again.
  template <class Set>
  int AddItem(int node, Set&& set);
  // AppendTemporalEvidence's work.
  int AppendSlice(int node, int outcome, int slice);
  // NetworkToCase's reading into this fresh case; -42 when memory runs out.
  int ReadNetwork();
  // CaseToNetwork's work under its guard: keeps the values aside, then
  // SetInNetwork; -42 when memory runs out.
  int WriteNetwork();
  int SetInNetwork();
  Form FormOf(int node) const;
  // Logs which form of evidence the node takes; code.
  int RefuseForm(int code, int node) const;
  // Logs that the case has no item at index; -2.
  int RefuseIndex(int index) const;
  bool IsNode(int node) const;
  bool IsPlate(int node) const;
  bool IsEquation(int node) const;
  bool ValidIndex(int index) const {
    return index >= 0 && index < static_cast<int>(evidence.size());
  }

  VYN_network* network;
  // The manager that holds the case in its list (null for a case of the
  // caller's own); it indexes the case by name.
  VYN_caseManager* manager = nullptr;
  std::string name;
  std::string description;
  std::string category;
  int created = 0;
  int modified = 0;
  std::vector<int> targets;
  std::unordered_set<int> targetSet;  // the same handles
  std::vector<Item> evidence;
  std::unordered_map<int, int> itemOf;  // node handle -> its item's index
};

#endif
