/*
 * Keeps the cases of one network: owned objects in a vector in the order added, plus a map from
 * name to case for lookup by name. AddCase makes a case, names it and adopts it. Renames reach
 * OnCaseRenamed through the friend VYN_simpleCase, so the map follows each case's current name.
 * Structural news from the network is forwarded to every case only while synchronise is set.
 * SwapCases and the copying constructor rebind each case's manager and network pointers, so a case
 * always refers to the manager that owns it.
 */
#include "network/casemanager.h"

#include "foundation/errorstrings.h"
#include "foundation/general.h"
#include "network/network.h"
#include "network/refusal.h"
#include "network/simplecase.h"

VYN_caseManager::VYN_caseManager(VYN_network& net) : network(&net) {}

// Reserves both containers for other's count, then deep-copies each case against `net`. Adopt
// keeps the order and indexes each copy under the name it carries.
VYN_caseManager::VYN_caseManager(VYN_network& net, const VYN_caseManager& other)
    : network(&net), synchronise(other.synchronise) {
  cases.reserve(other.cases.size());
  byName.reserve(other.cases.size());
  for (const std::unique_ptr<VYN_simpleCase>& c : other.cases) Adopt(std::make_unique<VYN_simpleCase>(net, *c));
}

VYN_caseManager::~VYN_caseManager() = default;

VYN_simpleCase* VYN_caseManager::AddCase(const std::string& name) {
  // SetName asks the network for a case of that name; the new case is not
  // among them yet.
  auto created = std::make_unique<VYN_simpleCase>(*network);
  // On a refused name the unadopted case is destroyed with the unique_ptr, and neither the list
  // nor the map has seen it.
  if (created->SetName(name) != VYN_NO_ERROR) return nullptr;
  return Adopt(std::move(created));
}

VYN_simpleCase* VYN_caseManager::Adopt(std::unique_ptr<VYN_simpleCase> adopted) {
  // The back pointer is set before anything can fail, so an adopted case reports later renames to
  // this manager.
  adopted->manager = this;
  VYN_simpleCase* c = adopted.get();
  // The room and the name first: should memory run out, no list knows the
  // case.
  VYN_RoomForOneMore(cases);
  byName[c->GetName()] = c;
  cases.push_back(std::move(adopted));
  return c;
}

void VYN_caseManager::SwapCases(VYN_caseManager& other) noexcept {
  cases.swap(other.cases);
  byName.swap(other.byName);
  // After the exchange, each case still points at its old manager and network. Both loops rebind
  // them, or a later rename would update the other manager's map.
  for (std::unique_ptr<VYN_simpleCase>& c : cases) {
    c->manager = this;
    c->network = network;
  }
  for (std::unique_ptr<VYN_simpleCase>& c : other.cases) {
    c->manager = &other;
    c->network = other.network;
  }
}

void VYN_caseManager::OnCaseRenamed(VYN_simpleCase* renamed, const std::string& oldName,
                                    const std::string& newName) {
  // The new name first: when no memory can be had for it, the old stays.
  byName[newName] = renamed;
  // When the old and new names are equal, the erase is skipped, so the entry just written stays.
  // The old entry goes only if it still points at this case, which leaves another case of that
  // name in place.
  auto it = oldName != newName ? byName.find(oldName) : byName.end();
  if (it != byName.end() && it->second == renamed) byName.erase(it);
}

VYN_simpleCase* VYN_caseManager::GetCase(int index) const {
  // Valid indexes run from 0 to the number of cases minus one; anything else, negative included,
  // gives null.
  if (index < 0 || index >= GetNumberOfCases()) return nullptr;
  return cases[static_cast<std::size_t>(index)].get();
}

VYN_simpleCase* VYN_caseManager::GetCase(const std::string& name) const {
  auto it = byName.find(name);
  return it != byName.end() ? it->second : nullptr;
}

int VYN_caseManager::DeleteCase(int index) {
  if (index < 0 || index >= GetNumberOfCases()) {
    return VYN_Refuse(network, VYN_OUT_OF_RANGE, "There is no case with index " + std::to_string(index));
  }
  auto it = cases.begin() + index;
  // The map entry is removed by the case's name while the case is still alive, before erase
  // destroys it.
  byName.erase((*it)->GetName());
  cases.erase(it);
  return VYN_NO_ERROR;
}

void VYN_caseManager::DeleteAllCases() {
  // The map is emptied first, so it never holds pointers to cases already destroyed.
  byName.clear();
  cases.clear();
}

void VYN_caseManager::OnNodeDeleted(int node) {
  // With synchronising off, each forwarding method returns at once and the cases keep items that
  // may no longer match the network.
  if (!synchronise) return;
  for (std::unique_ptr<VYN_simpleCase>& c : cases) c->OnNodeDeleted(node);
}

void VYN_caseManager::OnOutcomeAdded(int node, int outcome) {
  if (!synchronise) return;
  for (std::unique_ptr<VYN_simpleCase>& c : cases) c->OnOutcomeAdded(node, outcome);
}

void VYN_caseManager::OnOutcomeDeleted(int node, int outcome) {
  if (!synchronise) return;
  for (std::unique_ptr<VYN_simpleCase>& c : cases) c->OnOutcomeDeleted(node, outcome);
}

void VYN_caseManager::OnReorderOutcomes(int node, const VYN_intArray& order) {
  if (!synchronise) return;
  for (std::unique_ptr<VYN_simpleCase>& c : cases) c->OnReorderOutcomes(node, order);
}

void VYN_caseManager::OnTypeChanged(int node, int oldType) {
  if (!synchronise) return;
  for (std::unique_ptr<VYN_simpleCase>& c : cases) c->OnTypeChanged(node, oldType);
}

void VYN_caseManager::OnTemporalTypeChanged(int node, int oldType) {
  if (!synchronise) return;
  // For example, a change from normal to anchor involves no plate type on either side, and nothing
  // is forwarded.
  if (oldType != VYN_TEMPORAL_PLATE && network->GetTemporalType(node) != VYN_TEMPORAL_PLATE) {
    return;
  }
  for (std::unique_ptr<VYN_simpleCase>& c : cases) c->OnTemporalTypeChanged(node, oldType);
}
