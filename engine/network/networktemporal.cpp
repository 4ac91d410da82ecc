#include "network/network.h"

#include "foundation/errorstrings.h"
#include "network/casemanager.h"
#include "network/dbnimpl.h"
#include "network/refusal.h"

#include <climits>
#include <new>
#include <vector>

// The temporal operations of a network: the temporal type of its nodes and
// the forwarding to its temporal extension.

// Temporal type

vyn_temporalType VYN_network::GetTemporalType(int handle) const {
  if (!IsOccupied(handle)) return static_cast<vyn_temporalType>(VYN_OUT_OF_RANGE);
  return entries[handle].temporalType;
}

int VYN_network::SetTemporalType(int handle, vyn_temporalType type) {
  if (!IsOccupied(handle)) return VYN_RefuseHandle(this, handle);
  vyn_temporalType oldType = entries[handle].temporalType;
  if (oldType == type) return VYN_NO_ERROR;
  VYN_dbnImpl* extension = Dbn();
  if (extension == nullptr) return ErrorH.LogError(VYN_OUT_OF_MEMORY);
  int res = extension->ChangeTemporalType(handle, type);
  if (res != VYN_NO_ERROR) return res;
  entries[handle].temporalType = type;
  // Which slice a child's table reads of a parent changes with the types.
  TemporalChanged(handle);
  caseManager->OnTemporalTypeChanged(handle, oldType);
  return VYN_NO_ERROR;
}

// Dynamic networks: the operations of the temporal extension

VYN_dbnImpl* VYN_network::Dbn() const {
  if (!dbn) dbn.reset(new (std::nothrow) VYN_dbnImpl(*this));
  return dbn.get();
}

int VYN_network::GetNumberOfSlices() const { return dbn ? dbn->GetSliceCount() : 0; }

int VYN_network::SetNumberOfSlices(int n) {
  VYN_dbnImpl* extension = Dbn();
  if (extension == nullptr) return ErrorH.LogError(VYN_OUT_OF_MEMORY);
  int res = extension->SetSliceCount(n);
  if (res == VYN_NO_ERROR) InvalidateEveryBelief();
  return res;
}

int VYN_network::GetMaxTemporalOrder() const { return dbn ? dbn->GetMaxOrder() : 0; }

int VYN_network::GetMaxTemporalOrder(int handle) const {
  VYN_dbnImpl* extension = Dbn();
  return extension != nullptr ? extension->GetMaxOrder(handle) : VYN_OUT_OF_MEMORY;
}

int VYN_network::AddTemporalArc(int parent, int child, int order) {
  VYN_dbnImpl* extension = Dbn();
  if (extension == nullptr) return ErrorH.LogError(VYN_OUT_OF_MEMORY);
  const int res = extension->AddArc(parent, child, order);
  if (res == VYN_NO_ERROR) TemporalChanged(child);
  return res;
}

int VYN_network::RemoveTemporalArc(int parent, int child, int order) {
  VYN_dbnImpl* extension = Dbn();
  if (extension == nullptr) return ErrorH.LogError(VYN_OUT_OF_MEMORY);
  const int res = extension->DeleteArc(parent, child, order);
  if (res == VYN_NO_ERROR) TemporalChanged(child);
  return res;
}

bool VYN_network::TemporalArcExists(int parent, int child, int order) const {
  VYN_dbnImpl* extension = Dbn();
  return extension != nullptr && extension->ArcExists(parent, child, order);
}

int VYN_network::GetTemporalParents(int handle, int order, VYN_intArray& out) const {
  VYN_dbnImpl* extension = Dbn();
  return extension != nullptr ? extension->GetParents(handle, order, out) : VYN_OUT_OF_MEMORY;
}

int VYN_network::GetTemporalOrders(int handle, VYN_intArray& out) const {
  VYN_dbnImpl* extension = Dbn();
  return extension != nullptr ? extension->GetOrders(handle, out) : VYN_OUT_OF_MEMORY;
}

int VYN_network::GetTemporalChildren(int handle, std::vector<std::pair<int, int>>& out) const {
  VYN_dbnImpl* extension = Dbn();
  return extension != nullptr ? extension->GetChildren(handle, out) : VYN_OUT_OF_MEMORY;
}

int VYN_network::GetUnrolledParents(int handle, int limit,
                                    std::vector<std::pair<int, int>>& out) const {
  VYN_dbnImpl* extension = Dbn();
  if (extension == nullptr) return VYN_OUT_OF_MEMORY;
  int perOrderNode = -1;
  return extension->GetUnrolledParents(handle, limit, out, perOrderNode);
}

int VYN_network::GetUnrolledParents(int handle, std::vector<std::pair<int, int>>& out) const {
  return GetUnrolledParents(handle, INT_MAX, out);
}

int VYN_network::UnrollNetwork(VYN_network& out, std::vector<int>& map) const {
  if (!dbn) return VYN_OUT_OF_RANGE;
  return dbn->Unroll(out, map);
}
