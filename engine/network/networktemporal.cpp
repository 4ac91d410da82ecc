#include "network/network.h"

#include "foundation/errorstrings.h"
#include "network/casemanager.h"
#include "network/dbnimpl.h"
#include "network/memoryguard.h"
#include "network/refusal.h"

#include <climits>
#include <functional>
#include <memory>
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
  const char* const kAction = "change the temporal type of";
  return VYN_AnswerOutOfMemory(this, kAction, handle, [&] {
    if (!IsOccupied(handle)) return VYN_RefuseHandle(this, handle);
    vyn_temporalType oldType = entries[handle].temporalType;
    if (oldType == type) return VYN_NO_ERROR;
    int res = ChangeTemporal(kAction, handle, [&](VYN_dbnImpl& extension) {
      return extension.ChangeTemporalType(handle, type);
    });
    if (res != VYN_NO_ERROR) return res;
    entries[handle].temporalType = type;
    // A node that leaves the plate holds its evidence as its beliefs again,
    // where an update left rows per slice.
    if (oldType == VYN_TEMPORAL_PLATE) {
      FitEvidence(handle, [](int e) { return e; }, [](std::vector<double>&) { return true; });
    }
    // Which slice a child's table reads of a parent changes with the types.
    TemporalChanged(handle);
    // The walk of that change sees no temporal arc and, once the last plate
    // node has left, no plate either: the beliefs that the unrolled network
    // gave (a parent's, computed with the node's evidence of later slices
    // among others) are not the network's any more.
    InvalidateEveryBelief();
    VYN_StatusOrOutOfMemory([&] {
      caseManager->OnTemporalTypeChanged(handle, oldType);
      return VYN_NO_ERROR;
    });
    return VYN_NO_ERROR;
  });
}

int VYN_network::ChangeTemporal(const char* action, int handle,
                                const std::function<int(VYN_dbnImpl&)>& change) {
  return VYN_Guarded(this, handle, action, VYN_KEEP_EXTENSION, 0, [&] {
    VYN_dbnImpl* extension = Dbn();
    return extension != nullptr ? change(*extension) : VYN_OUT_OF_MEMORY;
  });
}

int VYN_network::ChangeTemporalPartsOf(int handle, const char* action, const std::function<int()>& change) {
  return VYN_Guarded(this, handle, action, VYN_KEEP_TEMPORAL, 0, change);
}

int VYN_network::KeepTemporalAside(const std::function<int()>& change, int onlyFor) {
  // Without an extension there is nothing to keep, and none is made.
  if (!dbn || (onlyFor >= 0 && !dbn->Holds(onlyFor))) return VYN_StatusOrOutOfMemory(change);
  // A guard that holds what the steps of its call change holds the
  // extension once for them all, and gives it back when one fails.
  if (VYN_memoryGuard* guard = VYN_memoryGuard::Holding(this)) {
    if (guard->Hold(onlyFor, VYN_KEEP_TEMPORAL) != VYN_NO_ERROR) return VYN_OUT_OF_MEMORY;
    const int res = VYN_StatusOrOutOfMemory(change);
    if (res == VYN_OUT_OF_MEMORY) guard->Fail();
    return res;
  }
  std::unique_ptr<VYN_dbnImpl> kept(new (std::nothrow) VYN_dbnImpl(*this));
  if (kept == nullptr || kept->CopyWhole(*dbn) != VYN_NO_ERROR) return VYN_OUT_OF_MEMORY;
  const int res = VYN_StatusOrOutOfMemory(change);
  if (res == VYN_OUT_OF_MEMORY) dbn.swap(kept);
  return res;
}

// Dynamic networks: the operations of the temporal extension

VYN_dbnImpl* VYN_network::Dbn() const {
  if (!dbn) {
    try {
      dbn.reset(new VYN_dbnImpl(*this));
    } catch (const std::bad_alloc&) {
      dbn.reset();
    }
  }
  return dbn.get();
}

int VYN_network::GetNumberOfSlices() const { return dbn ? dbn->GetSliceCount() : 0; }

int VYN_network::SetNumberOfSlices(int n) {
  const char* const kAction = "change the number of time slices";
  return VYN_AnswerOutOfMemory(this, kAction, -1, [&] {
    int res = ChangeTemporal(kAction, -1, [&](VYN_dbnImpl& extension) { return extension.SetSliceCount(n); });
    if (res != VYN_NO_ERROR) return res;
    InvalidateEveryBelief();
    TakeFlagsWritten();
    return VYN_NO_ERROR;
  });
}

int VYN_network::GetMaxTemporalOrder() const { return dbn ? dbn->GetMaxOrder() : 0; }

int VYN_network::GetMaxTemporalOrder(int handle) const {
  VYN_dbnImpl* extension = Dbn();
  return extension != nullptr ? extension->GetMaxOrder(handle) : VYN_OUT_OF_MEMORY;
}

int VYN_network::AddTemporalArc(int parent, int child, int order) {
  return TemporalArcEdit(parent, child, order, true);
}

int VYN_network::RemoveTemporalArc(int parent, int child, int order) {
  return TemporalArcEdit(parent, child, order, false);
}

int VYN_network::TemporalArcEdit(int parent, int child, int order, bool add) {
  const char* const action = add ? "add a temporal arc to" : "remove a temporal arc to";
  return VYN_AnswerOutOfMemory(this, action, child, [&] {
    const int res = ChangeTemporal(action, child, [&](VYN_dbnImpl& extension) {
      return add ? extension.AddArc(parent, child, order) : extension.DeleteArc(parent, child, order);
    });
    // The child's table reads another slice of its parents now.
    if (res == VYN_NO_ERROR) TemporalChanged(child);
    return res;
  });
}

bool VYN_network::TemporalArcExists(int parent, int child, int order) const {
  VYN_dbnImpl* extension = Dbn();
  return extension != nullptr && extension->ArcExists(parent, child, order);
}

int VYN_network::GetTemporalParents(int handle, int order, VYN_intArray& out) const {
  return VYN_AnswerOutOfMemory(this, "look up the temporal arcs of", handle, [&] {
    VYN_dbnImpl* extension = Dbn();
    return extension != nullptr ? extension->GetParents(handle, order, out) : VYN_OUT_OF_MEMORY;
  });
}

int VYN_network::GetTemporalOrders(int handle, VYN_intArray& out) const {
  return VYN_AnswerOutOfMemory(this, "look up the temporal arcs of", handle, [&] {
    VYN_dbnImpl* extension = Dbn();
    return extension != nullptr ? extension->GetOrders(handle, out) : VYN_OUT_OF_MEMORY;
  });
}

int VYN_network::GetTemporalChildren(int handle, std::vector<std::pair<int, int>>& out) const {
  return VYN_AnswerOutOfMemory(this, "look up the temporal arcs of", handle, [&] {
    VYN_dbnImpl* extension = Dbn();
    return extension != nullptr ? extension->GetChildren(handle, out) : VYN_OUT_OF_MEMORY;
  });
}

int VYN_network::GetUnrolledParents(int handle, int limit,
                                    std::vector<std::pair<int, int>>& out) const {
  return VYN_AnswerOutOfMemory(this, "look up the temporal arcs of", handle, [&] {
    VYN_dbnImpl* extension = Dbn();
    if (extension == nullptr) return VYN_OUT_OF_MEMORY;
    int perOrderNode = -1;
    return extension->GetUnrolledParents(handle, limit, out, perOrderNode);
  });
}

int VYN_network::GetUnrolledParents(int handle, std::vector<std::pair<int, int>>& out) const {
  return GetUnrolledParents(handle, INT_MAX, out);
}

int VYN_network::UnrollNetwork(VYN_network& out, std::vector<int>& map) const {
  return VYN_AnswerOutOfMemory(this, "unroll the network", -1, [&] {
    return dbn ? dbn->Unroll(out, map) : VYN_OUT_OF_RANGE;
  });
}
