#ifndef VYN_NETWORK_CASEMANAGER_H
#define VYN_NETWORK_CASEMANAGER_H

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class VYN_intArray;
class VYN_network;
class VYN_simpleCase;

// The stored cases of one network, in the order added. The manager owns the
// cases and keeps the network without owning it; while synchronising is on
// it passes the network's structural news (deleted nodes, outcome edits,
// type changes) to every case so that each can mend its items. Beside the
// list an index from name to case finds a case by its name at once, so
// that adding (and reading) n cases takes time in proportion to n.
class VYN_caseManager {
 public:
  explicit VYN_caseManager(VYN_network& network);
  // A deep copy of every case of other, bound to `network`, and other's
  // synchronise switch.
  VYN_caseManager(VYN_network& network, const VYN_caseManager& other);
  VYN_caseManager(const VYN_caseManager&) = delete;
  VYN_caseManager& operator=(const VYN_caseManager&) = delete;
  ~VYN_caseManager();

  // Appends a new case with this name and returns it (owned by the manager);
  // null when the name is empty or another case has it.
  VYN_simpleCase* AddCase(const std::string& name);
  // Null for a bad index.
  VYN_simpleCase* GetCase(int index) const;
  // The case whose name equals `name` exactly (names are unique); null
  // when none.
  VYN_simpleCase* GetCase(const std::string& name) const;
  int GetNumberOfCases() const { return static_cast<int>(cases.size()); }
  // -2 for a bad index; later cases move down by one.
  int DeleteCase(int index);
  void DeleteAllCases();

  // Exchanges the cases (the same objects) with other's; each case is bound
  // to the network of the manager that holds it afterwards. The switches
  // stay. Nothing is copied or allocated.
  void SwapCases(VYN_caseManager& other) noexcept;

  void EnableSync(bool on) { synchronise = on; }
  bool IsSyncEnabled() const { return synchronise; }

  // News from the network, passed to every case while synchronising is on.
  void OnNodeDeleted(int node);
  void OnOutcomeAdded(int node, int outcome);
  void OnOutcomeDeleted(int node, int outcome);
  void OnReorderOutcomes(int node, const VYN_intArray& order);
  void OnTypeChanged(int node, int oldType);
  // Passed on only when the old or the node's new temporal type is plate.
  void OnTemporalTypeChanged(int node, int oldType);

 private:
  friend class VYN_simpleCase;
  // A case of this manager takes a new name: the index follows it.
  void OnCaseRenamed(VYN_simpleCase* renamed, const std::string& oldName, const std::string& newName);
  // Appends a case (named) to the list and the index.
  VYN_simpleCase* Adopt(std::unique_ptr<VYN_simpleCase> adopted);

  VYN_network* network;
  std::vector<std::unique_ptr<VYN_simpleCase>> cases;
  // Every case of the list under its current name.
  std::unordered_map<std::string, VYN_simpleCase*> byName;
  bool synchronise = true;
};

#endif
