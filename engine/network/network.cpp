#include "network/network.h"

#include "foundation/dmatrix.h"
#include "foundation/doublearray.h"
#include "foundation/errorstrings.h"
#include "foundation/idarray.h"
#include "formats/text/fileformat.h"
#include "formats/formats.h"
#include "inference/algorithms.h"
#include "inference/exact/tsclustering.h"
#include "network/casemanager.h"
#include "network/dbnimpl.h"
#include "network/node.h"
#include "network/nodecost.h"
#include "network/nodedef.h"
#include "network/nodeval.h"
#include "network/submodel.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <functional>
#include <new>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

namespace {

// The four arc lists of an entry, as the graph walks name them.
enum ListKind { kParents, kChildren, kCostParents, kCostChildren };

const VYN_intArray& ListOfKind(const VYN_nodeEntry& entry, int kind) {
  switch (kind) {
    case kParents:
      return entry.parents;
    case kChildren:
      return entry.children;
    case kCostParents:
      return entry.costParents;
    default:
      return entry.costChildren;
  }
}

// One level of a depth-first walk kept on an explicit stack: the node and the
// index of the next list item to look at.
struct Frame {
  int node;
  int next;
};

const char kGroupCostProperty[] = "DIAG_TESTGROUPCOST";

bool StartsWithAt(const char* id) { return id != nullptr && id[0] == '@'; }

bool EqualNoCase(const char* a, const char* b) {
  if (a == nullptr || b == nullptr) return false;
  for (; *a != '\0' && *b != '\0'; ++a, ++b) {
    unsigned char ca = static_cast<unsigned char>(*a);
    unsigned char cb = static_cast<unsigned char>(*b);
    if (ca >= 'A' && ca <= 'Z') ca = static_cast<unsigned char>(ca - 'A' + 'a');
    if (cb >= 'A' && cb <= 'Z') cb = static_cast<unsigned char>(cb - 'A' + 'a');
    if (ca != cb) return false;
  }
  return *a == *b;
}

int DefinitionType(const VYN_node* node) {
  if (node == nullptr || node->Definition() == nullptr) return VYN_NO_DEFINITION;
  return node->Definition()->GetType();
}

void DropLast(VYN_intArray& list) { list.Delete(list.NumItems() - 1); }

}  // namespace

// VYN_nodeEntry

VYN_nodeEntry::VYN_nodeEntry() { SetFlag(VYN_OBJECT_READY); }

VYN_nodeEntry::VYN_nodeEntry(const VYN_nodeEntry& source) : VYN_object() {
  SetFlag(VYN_OBJECT_READY);
  if (source.IsReady()) operator=(source);
}

int VYN_nodeEntry::operator=(const VYN_nodeEntry& source) {
  if (!source.IsReady()) return VYN_OBJECT_NOT_READY;
  if (&source == this) return VYN_NO_ERROR;
  int res = parents = source.parents;
  if (res == VYN_NO_ERROR) res = children = source.children;
  if (res == VYN_NO_ERROR) res = costParents = source.costParents;
  if (res == VYN_NO_ERROR) res = costChildren = source.costChildren;
  if (res != VYN_NO_ERROR) return res;
  node = source.node;
  entryFlags = source.entryFlags;
  temporalType = source.temporalType;
  return VYN_NO_ERROR;
}

VYN_nodeEntry::~VYN_nodeEntry() { VYN_nodeEntry::CleanUp(0); }

void VYN_nodeEntry::CleanUp(int deep) {
  if (deep) {
    parents.CleanUp();
    children.CleanUp();
    costParents.CleanUp();
    costChildren.CleanUp();
  }
  entryFlags = 0;
  VYN_object::CleanUp(deep);
}

void VYN_nodeEntry::Swap(VYN_nodeEntry& other) {
  std::swap(node, other.node);
  std::swap(temporalType, other.temporalType);
  std::swap(entryFlags, other.entryFlags);
  parents.Swap(other.parents);
  children.Swap(other.children);
  costParents.Swap(other.costParents);
  costChildren.Swap(other.costChildren);
}

// Construction and the table

VYN_network::VYN_network() {
  Construct();
  ReCreate(50, 50);
}

VYN_network::VYN_network(int initialCapacity, int initialGrowStep) {
  Construct();
  ReCreate(initialCapacity, initialGrowStep);
}

VYN_network::VYN_network(const VYN_network& other) : VYN_object() {
  Construct();
  Copy(other, false);
  CheckReadiness(0);
}

VYN_network::VYN_network(VYN_network& other, bool) : VYN_object() {
  Construct();
  FastCopy(other);
}

int VYN_network::operator=(const VYN_network& other) { return Copy(other, false); }

VYN_network::~VYN_network() { VYN_network::CleanUp(0); }

void VYN_network::Construct() {
  defaultBNAlgorithm = VYN_ALG_BN_CLUSTERING;
  defaultIDAlgorithm = VYN_ALG_ID_COOPER;
  defaultHBNAlgorithm = VYN_ALG_HBN_HLW;
  autoDiscretize = false;
  zeroAvoidance = true;
  networkFlags = VYN_NET_RELEVANCE | VYN_NET_FUNCTION_DETERMINE;
  changeMask = VYN_CHANGE_DEFAULT_MASK;
  readingFlags = 0;
  noisyMAXRelevance = false;
  entries.reset();
  capacity = 0;
  allocatedSlots = 0;
  knownAcyclic = true;
  maybeObserved = false;
  idIndex.Clear();
  idIndexed = true;
  numberOfNodes = 0;
  growStep = 50;
  numberOfTargets = 0;
  numberOfSamples = 1000;
  numberOfDiscretizationSamples = 10000;
  faultNameFormat = VYN_SHOWAS_NODESTATE;
  caseManager = std::make_unique<VYN_caseManager>(*this);
  submodels = std::make_unique<VYN_submodelHandler>();
}

int VYN_network::ReCreate(int newCapacity, int newGrowStep) {
  CleanUp(1);
  growStep = newGrowStep > 0 ? newGrowStep : 50;
  int slots = newCapacity > 0 ? newCapacity : 50;
  entries.reset(new (std::nothrow) VYN_nodeEntry[slots]);
  if (!entries) return ErrorH.LogError(VYN_OUT_OF_MEMORY);
  capacity = slots;
  allocatedSlots = slots;
  int res = submodels->ReCreate(this);
  if (res != VYN_NO_ERROR) return ErrorH.LogError(res);
  Header().SetId("Unnamed");
  Header().SetName("Unnamed");
  CheckReadiness(0);
  return VYN_NO_ERROR;
}

int VYN_network::Grow() { return GrowTo(static_cast<long long>(capacity) + growStep); }

int VYN_network::Reserve(int more) {
  long long wanted = static_cast<long long>(numberOfNodes) + (more > 0 ? more : 0);
  return wanted <= capacity ? VYN_NO_ERROR : GrowTo(wanted);
}

int VYN_network::GrowTo(long long wanted) {
  if (wanted > INT_MAX) return ErrorH.LogError(VYN_OUT_OF_MEMORY);
  int newCapacity = static_cast<int>(wanted);
  if (newCapacity > allocatedSlots) {
    // The storage grows by half at least; slots beyond the capacity stay
    // fresh until the capacity reaches them.
    long long slots = std::max<long long>(wanted, static_cast<long long>(allocatedSlots) * 3 / 2);
    if (slots > INT_MAX) slots = wanted;
    std::unique_ptr<VYN_nodeEntry[]> table(new (std::nothrow) VYN_nodeEntry[static_cast<std::size_t>(slots)]);
    if (!table) return ErrorH.LogError(VYN_OUT_OF_MEMORY);
    for (int i = 0; i < capacity; ++i) table[i].Swap(entries[i]);
    entries = std::move(table);
    allocatedSlots = static_cast<int>(slots);
  }
  capacity = newCapacity;
  return VYN_NO_ERROR;
}

int VYN_network::FindHole() {
  int n = numberOfNodes;
  if (n == capacity) {
    int res = Grow();
    if (res != VYN_NO_ERROR) return res;
    return n;
  }
  if (entries[n].node == nullptr) return n;
  for (int i = 0; i < capacity; ++i) {
    if (entries[i].node == nullptr) return i;
  }
  return VYN_OUT_OF_RANGE;
}

void VYN_network::EmptySlot(int handle) {
  VYN_nodeEntry& entry = entries[handle];
  UnindexId(entry.node->GetId(), handle);
  delete entry.node;
  entry.node = nullptr;
  entry.CleanUp(1);
  entry.temporalType = VYN_TEMPORAL_NORMAL;
}

void VYN_network::DeleteAllNodesQuietly() {
  for (int i = 0; i < capacity; ++i) {
    if (entries[i].node != nullptr) EmptySlot(i);
  }
  idIndex.Clear();
  idIndexed = true;
  knownAcyclic = true;
  maybeObserved = false;
  numberOfNodes = 0;
  numberOfTargets = 0;
}

// Nodes

int VYN_network::AddNode(int type, const char* id) {
  char generated[32];
  if (id == nullptr) {
    CreateUniqueNodeIdentifier(generated, sizeof generated);
    id = generated;
  }
  if ((readingFlags & VYN_SUPPRESS_ID_IN_USE) == 0 && !StartsWithAt(id) &&
      IsThisIdentifierInUse(id, -1)) {
    return ErrorH.LogError(VYN_DUPLICATED_IDENTIFIER);
  }
  int handle = FindHole();
  if (handle < 0) return handle;

  VYN_node* node = new (std::nothrow) VYN_node(VYN_NO_DEFINITION, handle, this);
  if (node == nullptr) return ErrorH.LogError(VYN_OUT_OF_MEMORY);
  entries[handle].node = node;
  entries[handle].temporalType = VYN_TEMPORAL_NORMAL;

  if (node->SetId(id) != VYN_NO_ERROR) {
    char replacement[32];
    if (CreateUniqueNodeIdentifier(replacement, sizeof replacement) != VYN_NO_ERROR ||
        node->SetId(replacement) != VYN_NO_ERROR) {
      delete node;
      entries[handle].node = nullptr;
      return VYN_OUT_OF_RANGE;
    }
  }
  if (node->Info() != nullptr) node->Info()->header.SetName(id);
  entries[handle].entryFlags = 0;
  ++numberOfNodes;

  // A kind that cannot be made leaves the node without definition or value.
  int res = node->CreateDefinition(type);
  if (res != VYN_NO_ERROR) ErrorH.LogError(res);
  res = node->CreateValue(type);
  if (res != VYN_NO_ERROR) ErrorH.LogError(res);

  node->InheritAspect();
  node->CheckReadiness(1);
  return handle;
}

int VYN_network::DeleteNode(int handle) {
  if (!IsOccupied(handle)) return VYN_OUT_OF_RANGE;
  VYN_nodeEntry& entry = entries[handle];
  // Each removal goes through the arc operations so that the other ends hear
  // of it. Should one be refused, the arc is taken out of the lists directly.
  while (entry.children.NumItems() > 0) {
    int child = entry.children.Subscript(0);
    if (RemoveArc(handle, child, VYN_ARC_NORMAL) != VYN_NO_ERROR) {
      entry.children.Delete(0);
      if (IsOccupied(child)) entries[child].parents.DeleteByContent(handle);
    }
  }
  while (entry.parents.NumItems() > 0) {
    int parent = entry.parents.Subscript(0);
    if (RemoveArc(parent, handle, VYN_ARC_NORMAL) != VYN_NO_ERROR) {
      entry.parents.Delete(0);
      if (IsOccupied(parent)) entries[parent].children.DeleteByContent(handle);
    }
  }
  while (entry.costChildren.NumItems() > 0) {
    int child = entry.costChildren.Subscript(0);
    if (RemoveObservCostArc(handle, child) != VYN_NO_ERROR) {
      entry.costChildren.Delete(0);
      if (IsOccupied(child)) entries[child].costParents.DeleteByContent(handle);
    }
  }
  while (entry.costParents.NumItems() > 0) {
    int parent = entry.costParents.Subscript(0);
    if (RemoveObservCostArc(parent, handle) != VYN_NO_ERROR) {
      entry.costParents.Delete(0);
      if (IsOccupied(parent)) entries[parent].costChildren.DeleteByContent(handle);
    }
  }
  if (entry.entryFlags & VYN_ENTRY_TARGET) --numberOfTargets;
  EmptySlot(handle);
  caseManager->OnNodeDeleted(handle);
  if (dbn) dbn->OnNodeDeleted(handle);
  --numberOfNodes;
  return VYN_NO_ERROR;
}

int VYN_network::DeleteAllNodes() {
  VYN_intArray handles;
  int res = GetAllNodes(handles);
  if (res != VYN_NO_ERROR) return res;
  for (int i = handles.NumItems() - 1; i >= 0; --i) {
    res = DeleteNode(handles.Subscript(i));
    if (res != VYN_NO_ERROR) return res;
  }
  return VYN_NO_ERROR;
}

int VYN_network::FindNode(const char* id) const {
  if (id == nullptr) return VYN_OUT_OF_RANGE;
  return LookUpId(id, -1);
}

VYN_node* VYN_network::GetNode(int handle) const {
  if (handle < 0 || handle >= capacity) return nullptr;
  return entries[handle].node;
}

int VYN_network::GetFirstNode() const {
  for (int i = 0; i < capacity; ++i) {
    if (entries[i].node != nullptr) return i;
  }
  return VYN_OUT_OF_RANGE;
}

int VYN_network::GetNextNode(int handle) const {
  if (handle < 0) return VYN_OUT_OF_RANGE;
  for (int i = handle + 1; i < capacity; ++i) {
    if (entries[i].node != nullptr) return i;
  }
  return VYN_OUT_OF_RANGE;
}

int VYN_network::GetLastNode() const {
  for (int i = capacity - 1; i >= 0; --i) {
    if (entries[i].node != nullptr) return i;
  }
  return VYN_OUT_OF_RANGE;
}

int VYN_network::GetAllNodes(VYN_intArray& out) const {
  for (int i = 0; i < capacity; ++i) {
    if (entries[i].node == nullptr) continue;
    int res = out.Add(i);
    if (res != VYN_NO_ERROR) return res;
  }
  return VYN_NO_ERROR;
}

int VYN_network::GetAllNodeIds(VYN_idArray& out) const {
  for (int i = 0; i < capacity; ++i) {
    if (entries[i].node != nullptr) out.Add(entries[i].node->GetId());
  }
  return VYN_NO_ERROR;
}

// Identifiers

int VYN_network::IsThisIdentifierInUse(const char* id, int except) const {
  if (id == nullptr || StartsWithAt(id)) return 0;
  if (LookUpId(id, except) >= 0) return 1;
  return submodels->IsThisIdentifierInUse(id) == 1 ? 1 : 0;
}

int VYN_network::LookUpId(const char* id, int except) const {
  // Nodes without an identifier answer "" and are not indexed; a scan also
  // serves while the index is incomplete.
  bool scan = !idIndexed || id[0] == '\0';
  int found = VYN_OUT_OF_RANGE;
  if (!scan) {
    idIndex.ForEach(VYN_idIndex::Hash(id), [&](int h) {
      if (h != except && (found < 0 || h < found) && IsOccupied(h) &&
          std::strcmp(entries[h].node->GetId(), id) == 0) {
        found = h;
      }
    });
  }
  if (scan) {
    for (int i = 0; i < capacity && found < 0; ++i) {
      const VYN_node* node = entries[i].node;
      if (i != except && node != nullptr && std::strcmp(node->GetId(), id) == 0) found = i;
    }
  }
  return found;
}

void VYN_network::IndexId(const char* id, int handle) {
  if (!idIndexed || id == nullptr || id[0] == '\0') return;
  try {
    idIndex.Insert(VYN_idIndex::Hash(id), handle);
  } catch (const std::bad_alloc&) {
    // The lookups scan the table until the index is rebuilt.
    idIndexed = false;
    idIndex.Clear();
  }
}

void VYN_network::UnindexId(const char* id, int handle) {
  if (!idIndexed || id == nullptr || id[0] == '\0') return;
  idIndex.Erase(VYN_idIndex::Hash(id), handle);
}

void VYN_network::RebuildIdIndex() {
  idIndex.Clear();
  idIndexed = true;
  try {
    idIndex.Reserve(static_cast<std::size_t>(numberOfNodes));
  } catch (const std::bad_alloc&) {
    idIndexed = false;
    return;
  }
  for (int i = 0; i < capacity && idIndexed; ++i) {
    if (entries[i].node != nullptr) IndexId(entries[i].node->GetId(), i);
  }
}

int VYN_network::CreateUniqueNodeIdentifier(char* out, std::size_t size) const {
  if (out == nullptr) return VYN_OUT_OF_RANGE;
  // At most numberOfNodes identifiers are taken, so the search ends.
  for (long long n = numberOfNodes;; ++n) {
    std::string candidate = "Node" + std::to_string(n);
    if (IsThisIdentifierInUse(candidate.c_str(), -1)) continue;
    if (candidate.size() + 1 > size) return VYN_OUT_OF_RANGE;
    std::memcpy(out, candidate.c_str(), candidate.size() + 1);
    return VYN_NO_ERROR;
  }
}

int VYN_network::OnNodeIdChanging(int handle, const char* oldId, const char* newId) {
  if (newId == nullptr) return 0;
  if (oldId != nullptr && std::strcmp(oldId, newId) == 0) return 1;
  if ((readingFlags & VYN_SUPPRESS_ID_IN_USE) == 0 && !StartsWithAt(newId) &&
      IsThisIdentifierInUse(newId, handle)) {
    ErrorH.LogError(VYN_DUPLICATED_IDENTIFIER);
    return 0;
  }
  if (IsOccupied(handle)) {
    const VYN_intArray& children = entries[handle].children;
    for (int i = 0; i < children.NumItems(); ++i) {
      VYN_node* child = GetNode(children.Subscript(i));
      if (child != nullptr && child->Definition() != nullptr) {
        child->Definition()->ParentIdChanged(handle, oldId, newId);
      }
    }
    // An equation names its own node, and the members of a coupled component
    // (coupled-equation nodes) name each other without arcs.
    VYN_nodeDefinition* own = entries[handle].node->Definition();
    if (own != nullptr) {
      own->ParentIdChanged(handle, oldId, newId);
      for (int h = own->GetType() == VYN_EQUATION_SCC ? GetFirstNode() : -1; h >= 0; h = GetNextNode(h)) {
        VYN_nodeDefinition* def = entries[h].node->Definition();
        if (h != handle && def != nullptr && def->GetType() == VYN_EQUATION_SCC && !children.IsInList(h)) {
          def->ParentIdChanged(handle, oldId, newId);
        }
      }
    }
    // The header takes the new identifier right after this approval; a node
    // of another slot asking with this handle leaves the index alone.
    const char* before = oldId != nullptr ? oldId : "";
    if (std::strcmp(entries[handle].node->GetId(), before) == 0) {
      UnindexId(before, handle);
      IndexId(newId, handle);
    }
  }
  return 1;
}

// Whole network

int VYN_network::CopyTable(const VYN_network& other, bool fast,
                           std::unique_ptr<VYN_nodeEntry[]>& table) {
  std::unique_ptr<VYN_nodeEntry[]> built;
  if (other.capacity > 0) {
    built.reset(new (std::nothrow) VYN_nodeEntry[other.capacity]);
    if (!built) return ErrorH.LogError(VYN_OUT_OF_MEMORY);
  }
  int res = VYN_NO_ERROR;
  for (int i = 0; i < other.capacity && res == VYN_NO_ERROR; ++i) {
    const VYN_nodeEntry& source = other.entries[i];
    VYN_nodeEntry& target = built[i];
    if (source.IsReady()) {
      res = target.parents = source.parents;
      if (res == VYN_NO_ERROR) res = target.children = source.children;
      if (res == VYN_NO_ERROR) res = target.costParents = source.costParents;
      if (res == VYN_NO_ERROR) res = target.costChildren = source.costChildren;
      target.entryFlags = source.entryFlags;
      target.temporalType = source.temporalType;
    }
    // The slot only ever holds this network's own copy of the node.
    if (res == VYN_NO_ERROR && source.node != nullptr) {
      target.node = fast ? new (std::nothrow) VYN_node(*source.node, true)
                         : new (std::nothrow) VYN_node(*source.node);
      if (target.node == nullptr) res = VYN_OUT_OF_MEMORY;
    }
  }
  if (res != VYN_NO_ERROR) {
    for (int i = 0; i < other.capacity; ++i) delete built[i].node;
    return ErrorH.LogError(res);
  }
  table = std::move(built);
  return VYN_NO_ERROR;
}

void VYN_network::CopySettings(const VYN_network& other) {
  growStep = other.growStep;
  numberOfTargets = other.numberOfTargets;
  numberOfSamples = other.numberOfSamples;
  numberOfDiscretizationSamples = other.numberOfDiscretizationSamples;
  defaultBNAlgorithm = other.defaultBNAlgorithm;
  defaultIDAlgorithm = other.defaultIDAlgorithm;
  defaultHBNAlgorithm = other.defaultHBNAlgorithm;
  autoDiscretize = other.autoDiscretize;
  zeroAvoidance = other.zeroAvoidance;
  networkFlags = other.networkFlags;
  changeMask = other.changeMask;
  faultNameFormat = other.faultNameFormat;
  noisyMAXRelevance = other.noisyMAXRelevance;
  if (other.annealedMAPParams.IsValid()) annealedMAPParams = other.annealedMAPParams;
  if (other.episParams.IsValid()) episParams = other.episParams;
  if (other.lbpParams.propagationLength > 0) lbpParams = other.lbpParams;
}

int VYN_network::Copy(const VYN_network& other, bool dropTemporal) {
  if (!other.IsReady()) return VYN_OBJECT_NOT_READY;
  if (&other == this) {
    if (dropTemporal) {
      for (int i = 0; i < capacity; ++i) entries[i].temporalType = VYN_TEMPORAL_NORMAL;
      dbn.reset();
    }
    return VYN_NO_ERROR;
  }
  // Everything is built first, so a failure leaves this network untouched.
  std::unique_ptr<VYN_nodeEntry[]> table;
  int res = CopyTable(other, false, table);
  if (res != VYN_NO_ERROR) return res;
  auto cases = std::make_unique<VYN_caseManager>(*this, *other.caseManager);
  // A source whose submodel tree is not usable (a fast copy, or one cleaned
  // up) gives a fresh tree that keeps the source's header.
  auto tree = std::make_unique<VYN_submodelHandler>();
  int treeRes = (*tree = *other.submodels);
  if (treeRes == VYN_OUT_OF_MEMORY) return ErrorH.LogError(treeRes);
  std::unique_ptr<VYN_dbnImpl> extension;
  if (!dropTemporal && other.dbn) {
    extension.reset(new (std::nothrow) VYN_dbnImpl(*this));
    if (!extension || extension->CopyFrom(*other.dbn) != VYN_NO_ERROR) {
      return ErrorH.LogError(VYN_OUT_OF_MEMORY);
    }
  }

  CleanUp(1);
  dbn = std::move(extension);
  caseManager = std::move(cases);
  entries = std::move(table);
  capacity = other.capacity;
  allocatedSlots = other.capacity;
  knownAcyclic = other.knownAcyclic;
  maybeObserved = true;  // the copied values may carry evidence
  for (int i = 0; i < capacity; ++i) {
    if (dropTemporal) entries[i].temporalType = VYN_TEMPORAL_NORMAL;
    if (entries[i].node == nullptr) continue;
    ++numberOfNodes;
    entries[i].node->SetNetwork(this);
  }
  RebuildIdIndex();
  creation = other.creation;
  userProperties = other.userProperties;
  submodels = std::move(tree);
  submodels->SetNetwork(this);
  if (treeRes != VYN_NO_ERROR) Header() = other.Header();
  CopySettings(other);
  partialOrdering = other.partialOrdering;
  CheckReadiness(0);
  return VYN_NO_ERROR;
}

int VYN_network::Clone(const VYN_network& other) { return Copy(other, false); }

int VYN_network::FastCopy(VYN_network& other) {
  if (&other == this) return VYN_NO_ERROR;
  std::unique_ptr<VYN_nodeEntry[]> table;
  int res = CopyTable(other, true, table);
  if (res != VYN_NO_ERROR) return res;

  CleanUp(1);
  entries = std::move(table);
  capacity = other.capacity;
  allocatedSlots = other.capacity;
  knownAcyclic = other.knownAcyclic;
  maybeObserved = true;  // the copied values may carry evidence
  for (int i = 0; i < capacity; ++i) {
    if (entries[i].node == nullptr) continue;
    ++numberOfNodes;
    entries[i].node->SetNetwork(this);
  }
  RebuildIdIndex();
  CopySettings(other);
  SetFlagTo(VYN_OBJECT_READY, true);
  return VYN_NO_ERROR;
}

void VYN_network::CleanUp(int deep) {
  if (deep) {
    for (int i = 0; i < capacity; ++i) entries[i].CleanUp(deep);
    creation.CleanUp(deep);
    userProperties.CleanUp(deep);
    submodels->CleanUp(deep);
    detachedHeader.CleanUp(deep);
    caseManager->DeleteAllCases();
    dbn.reset();
  }
  DeleteAllNodesQuietly();
  entries.reset();
  capacity = 0;
  allocatedSlots = 0;
  growStep = 50;
  numberOfSamples = 1000;
  numberOfDiscretizationSamples = 10000;
  faultNameFormat = VYN_SHOWAS_NODESTATE;
  CheckReadiness(0);
}

int VYN_network::Flush() {
  submodels->Flush();
  DeleteAllNodesQuietly();
  numberOfSamples = 1000;
  numberOfDiscretizationSamples = 10000;
  partialOrdering.Flush();
  caseManager->DeleteAllCases();
  dbn.reset();
  return VYN_NO_ERROR;
}

void VYN_network::CheckReadiness(int deep) {
  if (deep) {
    creation.CheckReadiness(deep);
    userProperties.CheckReadiness(deep);
    submodels->CheckReadiness(deep);
  }
  for (int i = 0; i < capacity; ++i) {
    VYN_node* node = entries[i].node;
    if (node == nullptr) continue;
    if (deep) node->CheckReadiness(deep);
    if (node->IsReady()) continue;
    if (DeleteNode(i) != VYN_NO_ERROR) {
      ClearFlag(VYN_OBJECT_READY);
      return;
    }
  }
  SetFlagTo(VYN_OBJECT_READY, true);
}

void VYN_network::CheckConsistency(int deep) {
  if (deep) {
    creation.CheckConsistency(deep);
    userProperties.CheckConsistency(deep);
    submodels->CheckConsistency(deep);
  }
  if (!creation.IsConsistent() || !userProperties.IsConsistent() ||
      !submodels->IsConsistent()) {
    ClearFlag(VYN_OBJECT_CONSISTENT);
    return;
  }
  for (int i = 0; i < capacity; ++i) {
    VYN_node* node = entries[i].node;
    if (node == nullptr) continue;
    if (deep) node->CheckConsistency(deep);
    if (node->IsConsistent()) continue;
    std::string message = std::string("ERROR: Node [") + node->GetId() +
                          "] is not consistent. Inference may not be correct";
    ErrorH.LogError(VYN_OBJECT_NOT_CONSISTENT, message.c_str());
    ClearFlag(VYN_OBJECT_CONSISTENT);
    return;
  }
  SetFlagTo(VYN_OBJECT_CONSISTENT, true);
}

VYN_header& VYN_network::Header() {
  VYN_submodel* main = submodels->GetSubmodel(VYN_MAIN_SUBMODEL);
  return main != nullptr ? main->header : detachedHeader;
}

const VYN_header& VYN_network::Header() const {
  const VYN_submodel* main = submodels->GetSubmodel(VYN_MAIN_SUBMODEL);
  return main != nullptr ? main->header : detachedHeader;
}

VYN_errorStringHandler* VYN_network::ErrorHandler() const { return &ErrorH; }

// Selection and entry marks

int VYN_network::GetSelectedNodes(VYN_intArray& out) const {
  for (int i = 0; i < capacity; ++i) {
    const VYN_node* node = entries[i].node;
    if (node == nullptr || node->Info() == nullptr) continue;
    if (node->Info()->screenInfo.flags & VYN_SCREEN_SELECTED) {
      int res = out.Add(i);
      if (res != VYN_NO_ERROR) return res;
    }
  }
  return VYN_NO_ERROR;
}

int VYN_network::SelectAllNodes() {
  for (int i = 0; i < capacity; ++i) {
    VYN_node* node = entries[i].node;
    if (node != nullptr && node->Info() != nullptr) {
      node->Info()->screenInfo.flags |= VYN_SCREEN_SELECTED;
    }
  }
  return VYN_NO_ERROR;
}

int VYN_network::UnselectAllNodes() {
  for (int i = 0; i < capacity; ++i) {
    VYN_node* node = entries[i].node;
    if (node != nullptr && node->Info() != nullptr) {
      node->Info()->screenInfo.flags &= ~VYN_SCREEN_SELECTED;
    }
  }
  return VYN_NO_ERROR;
}

int VYN_network::SetFlag(int mask) {
  for (int i = 0; i < capacity; ++i) entries[i].entryFlags |= mask;
  return VYN_NO_ERROR;
}

int VYN_network::CleanFlag(int mask) {
  for (int i = 0; i < capacity; ++i) entries[i].entryFlags &= ~mask;
  return VYN_NO_ERROR;
}

int VYN_network::CleanFlag() {
  for (int i = 0; i < capacity; ++i) entries[i].entryFlags = 0;
  return VYN_NO_ERROR;
}

int VYN_network::GetEntryFlags(int handle) const {
  if (handle < 0 || handle >= capacity) return 0;
  return entries[handle].entryFlags;
}

// Temporal type

vyn_temporalType VYN_network::GetTemporalType(int handle) const {
  if (!IsOccupied(handle)) return static_cast<vyn_temporalType>(VYN_OUT_OF_RANGE);
  return entries[handle].temporalType;
}

int VYN_network::SetTemporalType(int handle, vyn_temporalType type) {
  if (!IsOccupied(handle)) return VYN_OUT_OF_RANGE;
  vyn_temporalType oldType = entries[handle].temporalType;
  if (oldType == type) return VYN_NO_ERROR;
  VYN_dbnImpl* extension = Dbn();
  if (extension == nullptr) return ErrorH.LogError(VYN_OUT_OF_MEMORY);
  int res = extension->ChangeTemporalType(handle, type);
  if (res != VYN_NO_ERROR) return res;
  entries[handle].temporalType = type;
  caseManager->OnTemporalTypeChanged(handle, oldType);
  return VYN_NO_ERROR;
}

// Arcs

int VYN_network::AddArc(int parent, int child, vyn_arcType type) {
  if (type == VYN_ARC_OBSERVATION_COST) return AddObservCostArc(parent, child);
  if (!IsOccupied(parent) || !IsOccupied(child) || parent == child) return VYN_OUT_OF_RANGE;
  VYN_nodeEntry& from = entries[parent];
  VYN_nodeEntry& to = entries[child];
  if (from.parents.IsInList(child) || from.children.IsInList(child)) return VYN_OUT_OF_RANGE;
  if ((readingFlags & VYN_SUPPRESS_ACYCLIC) == 0 && BecomesAcyclic(parent, child) != 0) {
    return VYN_OUT_OF_RANGE;
  }
  // A terminal parent takes only terminal children, a plate parent only
  // terminal or plate ones.
  if (from.temporalType == VYN_TEMPORAL_TERMINAL && to.temporalType != VYN_TEMPORAL_TERMINAL) {
    return VYN_WRONG_NODE_TYPE;
  }
  if (from.temporalType == VYN_TEMPORAL_PLATE && to.temporalType != VYN_TEMPORAL_TERMINAL &&
      to.temporalType != VYN_TEMPORAL_PLATE) {
    return VYN_WRONG_NODE_TYPE;
  }

  int res = from.children.Add(child);
  if (res != VYN_NO_ERROR) return res;
  res = to.parents.Add(parent);
  if (res != VYN_NO_ERROR) {
    DropLast(from.children);
    return res;
  }
  VYN_nodeDefinition* definition = to.node->Definition();
  int refused = definition != nullptr ? definition->AddParent(parent) : VYN_NO_ERROR;
  if (refused != VYN_NO_ERROR) {
    DropLast(to.parents);
    DropLast(from.children);
    if (refused == VYN_OUT_OF_MEMORY) {
      const std::string message =
          std::string("Arc rejected by child node [") + to.node->GetId() + "]: its table would be too large";
      return ErrorH.LogError(VYN_OUT_OF_MEMORY, message.c_str());
    }
    return ErrorH.LogError(VYN_WRONG_NODE_TYPE, "Arc rejected by child node");
  }
  if (dbn) {
    // The per-order definitions could not take the parent: the arc goes.
    res = dbn->OnAddStaticArc(parent, child);
    if (res != VYN_NO_ERROR) {
      if (definition != nullptr) definition->RemoveParent(parent);
      DropLast(to.parents);
      DropLast(from.children);
      return res;
    }
  }
  // An arc taken without the test may have closed a cycle.
  if ((readingFlags & VYN_SUPPRESS_ACYCLIC) != 0) knownAcyclic = false;
  RelevanceArcAdded(parent, child);
  return VYN_NO_ERROR;
}

int VYN_network::AddObservCostArc(int parent, int child) {
  if (!IsOccupied(parent) || !IsOccupied(child) || parent == child) return VYN_OUT_OF_RANGE;
  VYN_nodeEntry& from = entries[parent];
  VYN_nodeEntry& to = entries[child];
  // Cost arcs may neither repeat nor form a cycle: the cost orderings and
  // the cost tables rely on both.
  if (from.costChildren.IsInList(child) || CostPathExists(child, parent)) return VYN_OUT_OF_RANGE;

  int res = from.costChildren.Add(child);
  if (res != VYN_NO_ERROR) return res;
  res = to.costParents.Add(parent);
  if (res != VYN_NO_ERROR) {
    DropLast(from.costChildren);
    return res;
  }
  VYN_nodeCost* cost = to.node->ObservCost();
  if (cost != nullptr && cost->AddParent(parent) != VYN_NO_ERROR) {
    DropLast(to.costParents);
    DropLast(from.costChildren);
    return ErrorH.LogError(VYN_OUT_OF_RANGE, "Arc cannot be added");
  }
  RelevanceArcAdded(parent, child);
  return VYN_NO_ERROR;
}

bool VYN_network::CostPathExists(int from, int to) const {
  // Visits only what is reachable, so adding a long chain stays linear.
  std::vector<int> stack(1, from);
  std::unordered_set<int> seen(stack.begin(), stack.end());
  while (!stack.empty()) {
    int node = stack.back();
    stack.pop_back();
    if (node == to) return true;
    const VYN_intArray& children = entries[node].costChildren;
    for (int i = 0; i < children.NumItems(); ++i) {
      int child = children.Subscript(i);
      if (IsOccupied(child) && seen.insert(child).second) stack.push_back(child);
    }
  }
  return false;
}

int VYN_network::RemoveArc(int parent, int child, vyn_arcType type) {
  if (type == VYN_ARC_OBSERVATION_COST) return RemoveObservCostArc(parent, child);
  if (!IsOccupied(parent) || !IsOccupied(child) || parent == child) return VYN_OUT_OF_RANGE;
  if (!entries[parent].children.IsInList(child)) return VYN_OUT_OF_RANGE;
  if (dbn) dbn->OnDeleteStaticArc(parent, child);
  VYN_nodeDefinition* definition = entries[child].node->Definition();
  if (definition != nullptr) definition->RemoveParent(parent);
  entries[parent].children.DeleteByContent(child);
  entries[child].parents.DeleteByContent(parent);
  RelevanceArcRemoved(parent, child);
  return VYN_NO_ERROR;
}

int VYN_network::RemoveObservCostArc(int parent, int child) {
  if (!IsOccupied(parent) || !IsOccupied(child) || parent == child) return VYN_OUT_OF_RANGE;
  VYN_nodeCost* cost = entries[child].node->ObservCost();
  if (cost != nullptr) cost->RemoveParent(parent);
  VYN_nodeEntry& from = entries[parent];
  from.costChildren.DeleteByContent(child);
  // A test group's cost is a property of its cost arcs: it goes with the last.
  VYN_nodeInfo* info = from.node->Info();
  if (from.costChildren.NumItems() == 0 && info != nullptr) {
    int index = info->userProperties.FindProperty(kGroupCostProperty);
    if (index >= 0 && EqualNoCase(info->userProperties.GetPropertyValue(index), "True")) {
      info->userProperties.DeleteProperty(index);
    }
  }
  entries[child].costParents.DeleteByContent(parent);
  ArcRemovedRelevance(parent, child, false);
  return VYN_NO_ERROR;
}

int VYN_network::RemoveArcsFromParents(int node) {
  if (!IsOccupied(node)) return VYN_OUT_OF_RANGE;
  VYN_intArray& parents = entries[node].parents;
  while (parents.NumItems() > 0) {
    int parent = parents.Subscript(0);
    if (RemoveArc(parent, node, VYN_ARC_NORMAL) != VYN_NO_ERROR) {
      parents.Delete(0);
      if (IsOccupied(parent)) entries[parent].children.DeleteByContent(node);
    }
  }
  return VYN_NO_ERROR;
}

int VYN_network::RemoveAllArcs() {
  // Arcs go parent by parent in ascending order, and for one parent in
  // ascending order of the child: the order of trying every pair.
  for (int parent = 0; parent < capacity; ++parent) {
    if (entries[parent].node == nullptr) continue;
    std::vector<int> children;
    const VYN_intArray& list = entries[parent].children;
    for (int i = 0; i < list.NumItems(); ++i) children.push_back(list.Subscript(i));
    std::sort(children.begin(), children.end());
    for (int child : children) RemoveArc(parent, child, VYN_ARC_NORMAL);
  }
  return VYN_NO_ERROR;
}

int VYN_network::AbsorbEvidenceNode(int node, int child) {
  if (!IsOccupied(node) || !IsOccupied(child) || node == child) return VYN_OUT_OF_RANGE;
  if (!entries[node].children.IsInList(child) || !IsObserved(node)) return VYN_OUT_OF_RANGE;
  // A definition that refuses keeps its data for the parent, so the arc stays:
  // the parent list and the definition's per-parent data must never part.
  VYN_nodeDefinition* definition = entries[child].node->Definition();
  if (definition != nullptr) {
    int res = definition->AbsorbEvidenceFromParent(node);
    if (res != VYN_NO_ERROR) return res;
  }
  // The per-order definitions lose the parent as on a removed arc.
  if (dbn) dbn->OnDeleteStaticArc(node, child);
  entries[node].children.DeleteByContent(child);
  entries[child].parents.DeleteByContent(node);
  RelevanceArcRemoved(node, child);
  return VYN_NO_ERROR;
}

int VYN_network::MarginalizeNode(int node, int child) {
  if (!IsOccupied(node) || !IsOccupied(child) || node == child) return VYN_OUT_OF_RANGE;
  if (!entries[node].children.IsInList(child) || IsObserved(node)) return VYN_OUT_OF_RANGE;
  VYN_nodeDefinition* definition = entries[child].node->Definition();
  if (definition != nullptr) {
    int res = definition->MarginalizeParent(node);
    if (res != VYN_NO_ERROR) return res;
  }
  if (dbn) dbn->OnDeleteStaticArc(node, child);
  entries[node].children.DeleteByContent(child);
  entries[child].parents.DeleteByContent(node);
  RelevanceArcRemoved(node, child);
  return VYN_NO_ERROR;
}

int VYN_network::AbsorbObservCostArc(int parent, int child) {
  if (!IsOccupied(parent) || !IsOccupied(child) || parent == child) return VYN_OUT_OF_RANGE;
  if (!entries[parent].costChildren.IsInList(child) || !IsObserved(parent)) {
    return VYN_OUT_OF_RANGE;
  }
  VYN_nodeCost* cost = entries[child].node->ObservCost();
  if (cost != nullptr) cost->AbsorbEvidenceFromParent(parent);
  entries[parent].costChildren.DeleteByContent(child);
  entries[child].costParents.DeleteByContent(parent);
  ArcRemovedRelevance(parent, child, false);
  return VYN_NO_ERROR;
}

int VYN_network::ChangeOrderOfParents(int node, const VYN_intArray& order) {
  if (!IsOccupied(node)) return VYN_OUT_OF_RANGE;
  VYN_intArray& parents = entries[node].parents;
  if (order.NumItems() != parents.NumItems()) return VYN_OUT_OF_RANGE;
  VYN_intArray before;
  int res = before = parents;
  if (res != VYN_NO_ERROR) return res;
  res = parents.ChangeOrder(order);
  if (res != VYN_NO_ERROR) return res;
  VYN_nodeDefinition* definition = entries[node].node->Definition();
  if (definition == nullptr) return VYN_NO_ERROR;
  res = definition->OrderOfParentsGetsChanged(order);
  // The list must keep the order of the definition's dimensions.
  if (res != VYN_NO_ERROR) parents.Swap(before);
  return res;
}

// Parents and children

VYN_intArray& VYN_network::ListOf(int node, vyn_arcType type, bool parentsList) {
  if (!IsOccupied(node)) {
    emptyList.CleanUp();
    return emptyList;
  }
  VYN_nodeEntry& entry = entries[node];
  if (type == VYN_ARC_OBSERVATION_COST) return parentsList ? entry.costParents : entry.costChildren;
  return parentsList ? entry.parents : entry.children;
}

const VYN_intArray& VYN_network::ListOf(int node, vyn_arcType type, bool parentsList) const {
  return const_cast<VYN_network*>(this)->ListOf(node, type, parentsList);
}

VYN_intArray& VYN_network::GetParents(int node, vyn_arcType type) {
  return ListOf(node, type, true);
}

const VYN_intArray& VYN_network::GetParents(int node, vyn_arcType type) const {
  return ListOf(node, type, true);
}

VYN_intArray& VYN_network::GetChildren(int node, vyn_arcType type) {
  return ListOf(node, type, false);
}

const VYN_intArray& VYN_network::GetChildren(int node, vyn_arcType type) const {
  return ListOf(node, type, false);
}

int VYN_network::NumParents(int node, vyn_arcType type) const {
  if (!IsOccupied(node)) return VYN_OUT_OF_RANGE;
  return ListOf(node, type, true).NumItems();
}

int VYN_network::NumChildren(int node, vyn_arcType type) const {
  if (!IsOccupied(node)) return VYN_OUT_OF_RANGE;
  return ListOf(node, type, false).NumItems();
}

int VYN_network::IsThisGuyMyParent(int node, int other) const {
  if (!IsOccupied(node)) return VYN_OUT_OF_RANGE;
  return entries[node].parents.IsInList(other) ? 1 : 0;
}

int VYN_network::IsThisGuyMyChild(int node, int other, vyn_arcType type) const {
  if (!IsOccupied(node)) return VYN_OUT_OF_RANGE;
  if (type == VYN_ARC_NORMAL) return entries[node].children.IsInList(other) ? 1 : 0;
  if (type == VYN_ARC_OBSERVATION_COST) return entries[node].costChildren.IsInList(other) ? 1 : 0;
  return 0;
}

bool VYN_network::Related(int node, int other) const {
  if (!IsOccupied(node)) return false;
  return entries[node].parents.IsInList(other) || entries[node].children.IsInList(other);
}

int VYN_network::GetDiscreteParents(int node, VYN_intArray& out, vyn_arcType type) const {
  if (!IsOccupied(node)) return VYN_OUT_OF_RANGE;
  if (type != VYN_ARC_NORMAL && type != VYN_ARC_OBSERVATION_COST) return 0;
  const VYN_intArray& parents = ListOf(node, type, true);
  out.Flush();
  for (int i = 0; i < parents.NumItems(); ++i) {
    int parent = parents.Subscript(i);
    if ((DefinitionType(GetNode(parent)) & VYN_TYPE_DISCRETE) == 0) continue;
    int res = out.Add(parent);
    if (res != VYN_NO_ERROR) return res;
  }
  return out.NumItems();
}

int VYN_network::FilterByDefinitionFlag(const VYN_intArray& in, int bits, VYN_intArray& out) const {
  VYN_intArray source;
  int res = source = in;  // in and out may be the same array
  if (res != VYN_NO_ERROR) return res;
  out.Flush();
  for (int i = 0; i < source.NumItems(); ++i) {
    int handle = source.Subscript(i);
    if ((DefinitionType(GetNode(handle)) & bits) == 0) continue;
    res = out.Add(handle);
    if (res != VYN_NO_ERROR) return res;
  }
  return VYN_NO_ERROR;
}

int VYN_network::InDegree() const {
  int most = 0;
  for (int i = 0; i < capacity; ++i) {
    if (entries[i].node != nullptr && entries[i].parents.NumItems() > most) {
      most = entries[i].parents.NumItems();
    }
  }
  return most;
}

// Ancestors and descendants

void VYN_network::MarkAlong(int start, int mark, int listKind) {
  // The marking order is that of a recursion that marks each unmarked list
  // item and descends into it before looking at the next one.
  std::vector<Frame> stack;
  stack.push_back({start, 0});
  while (!stack.empty()) {
    Frame& frame = stack.back();
    const VYN_intArray& list = ListOfKind(entries[frame.node], listKind);
    if (frame.next >= list.NumItems()) {
      stack.pop_back();
      continue;
    }
    int next = list.Subscript(frame.next++);
    if (!IsOccupied(next) || (entries[next].entryFlags & mark) != 0) continue;
    entries[next].entryFlags |= mark;
    stack.push_back({next, 0});
  }
}

namespace {

int AppendMarked(const VYN_nodeEntry* entries, int capacity, int mark, VYN_intArray& out) {
  for (int i = 0; i < capacity; ++i) {
    if (entries[i].node == nullptr || (entries[i].entryFlags & mark) == 0) continue;
    int res = out.Add(i);
    if (res != VYN_NO_ERROR) return res;
  }
  return VYN_NO_ERROR;
}

int CountMarked(const VYN_nodeEntry* entries, int capacity, int mark) {
  int count = 0;
  for (int i = 0; i < capacity; ++i) {
    if (entries[i].node != nullptr && (entries[i].entryFlags & mark) != 0) ++count;
  }
  return count;
}

}  // namespace

int VYN_network::GetAncestors(int node, VYN_intArray& out) {
  if (!IsOccupied(node)) return VYN_OUT_OF_RANGE;
  CleanFlag(VYN_ENTRY_ANCESTOR);
  MarkAncestors(node);
  return AppendMarked(entries.get(), capacity, VYN_ENTRY_ANCESTOR, out);
}

int VYN_network::GetDescendants(int node, VYN_intArray& out) {
  if (!IsOccupied(node)) return VYN_OUT_OF_RANGE;
  CleanFlag(VYN_ENTRY_DESCENDANT);
  MarkDescendants(node);
  return AppendMarked(entries.get(), capacity, VYN_ENTRY_DESCENDANT, out);
}

int VYN_network::GetCostDescendants(int node, VYN_intArray& out) {
  if (!IsOccupied(node)) return VYN_OUT_OF_RANGE;
  out.Flush();
  CleanFlag(VYN_ENTRY_DESCENDANT);
  MarkCostDescendants(node);
  return AppendMarked(entries.get(), capacity, VYN_ENTRY_DESCENDANT, out);
}

int VYN_network::GetNumOfAncestors(int node) {
  if (!IsOccupied(node)) return VYN_OUT_OF_RANGE;
  CleanFlag(VYN_ENTRY_ANCESTOR);
  MarkAncestors(node);
  return CountMarked(entries.get(), capacity, VYN_ENTRY_ANCESTOR);
}

int VYN_network::GetNumOfDescendants(int node) {
  if (!IsOccupied(node)) return VYN_OUT_OF_RANGE;
  CleanFlag(VYN_ENTRY_DESCENDANT);
  MarkDescendants(node);
  return CountMarked(entries.get(), capacity, VYN_ENTRY_DESCENDANT);
}

int VYN_network::MarkAncestors(int node) {
  if (!IsOccupied(node)) return VYN_OUT_OF_RANGE;
  MarkAlong(node, VYN_ENTRY_ANCESTOR, kParents);
  return VYN_NO_ERROR;
}

int VYN_network::MarkDescendants(int node) {
  if (!IsOccupied(node)) return VYN_OUT_OF_RANGE;
  MarkAlong(node, VYN_ENTRY_DESCENDANT, kChildren);
  return VYN_NO_ERROR;
}

int VYN_network::MarkCostDescendants(int node) {
  if (!IsOccupied(node)) return VYN_OUT_OF_RANGE;
  MarkAlong(node, VYN_ENTRY_DESCENDANT, kCostChildren);
  return VYN_NO_ERROR;
}

int VYN_network::RecursiveMarkRelevant(int node) {
  if (!IsOccupied(node)) return VYN_OUT_OF_RANGE;
  // Children first, then parents, each descended into before the next.
  entries[node].entryFlags |= VYN_ENTRY_RELEVANT;
  std::vector<Frame> stack;
  stack.push_back({node, 0});
  while (!stack.empty()) {
    Frame& frame = stack.back();
    const VYN_nodeEntry& entry = entries[frame.node];
    int numChildren = entry.children.NumItems();
    if (frame.next >= numChildren + entry.parents.NumItems()) {
      stack.pop_back();
      continue;
    }
    int index = frame.next++;
    int next = index < numChildren ? entry.children.Subscript(index)
                                   : entry.parents.Subscript(index - numChildren);
    if (!IsOccupied(next) || (entries[next].entryFlags & VYN_ENTRY_RELEVANT) != 0) continue;
    entries[next].entryFlags |= VYN_ENTRY_RELEVANT;
    stack.push_back({next, 0});
  }
  return VYN_NO_ERROR;
}

// Cycle and shape tests

int VYN_network::CycleSearch() {
  CleanFlag(VYN_ENTRY_ON_PATH | VYN_ENTRY_VISITED | VYN_ENTRY_LEAF);
  std::vector<Frame> stack;
  for (int start = 0; start < capacity; ++start) {
    VYN_nodeEntry& first = entries[start];
    if (first.node == nullptr || (first.entryFlags & VYN_ENTRY_VISITED) != 0) continue;
    if (first.children.NumItems() == 0) {
      first.entryFlags |= VYN_ENTRY_LEAF;
      continue;
    }
    first.entryFlags |= VYN_ENTRY_ON_PATH;
    stack.push_back({start, 0});
    while (!stack.empty()) {
      Frame& frame = stack.back();
      VYN_nodeEntry& entry = entries[frame.node];
      if (frame.next >= entry.children.NumItems()) {
        entry.entryFlags = (entry.entryFlags | VYN_ENTRY_VISITED) & ~VYN_ENTRY_ON_PATH;
        stack.pop_back();
        continue;
      }
      int child = entry.children.Subscript(frame.next++);
      if (!IsOccupied(child)) continue;
      int& marks = entries[child].entryFlags;
      if (marks & VYN_ENTRY_ON_PATH) return 1;
      if (marks & VYN_ENTRY_VISITED) continue;
      if (entries[child].children.NumItems() == 0) {
        marks |= VYN_ENTRY_LEAF;
        continue;
      }
      marks |= VYN_ENTRY_ON_PATH;
      stack.push_back({child, 0});
    }
  }
  return 0;
}

int VYN_network::IsAcyclic() {
  int cycle = CycleSearch();
  knownAcyclic = cycle == 0;
  return cycle ? 0 : 1;
}

bool VYN_network::WalkDescendants(int from, const std::function<bool(int)>& visit) const {
  if (!IsOccupied(from) || entries[from].children.NumItems() == 0) return false;
  std::vector<int> stack{from};
  std::unordered_set<int> seen{from};
  while (!stack.empty()) {
    const VYN_intArray& children = entries[stack.back()].children;
    stack.pop_back();
    for (int k = 0; k < children.NumItems(); ++k) {
      int c = children.Subscript(k);
      if (!IsOccupied(c) || !seen.insert(c).second) continue;
      if (!visit(c)) return true;
      stack.push_back(c);
    }
  }
  return false;
}

bool VYN_network::ReachesAlongChildren(int from, int to) const {
  return WalkDescendants(from, [to](int c) { return c != to; });
}

int VYN_network::BecomesAcyclic(int parent, int child) {
  if (!IsOccupied(parent) || !IsOccupied(child) || parent == child) return VYN_OUT_OF_RANGE;
  if (Related(parent, child)) return VYN_OUT_OF_RANGE;
  // In a graph without cycles the new arc closes one exactly when the child
  // already reaches the parent.
  if (knownAcyclic) return ReachesAlongChildren(child, parent) ? 1 : 0;
  VYN_intArray& children = entries[parent].children;
  VYN_intArray& parents = entries[child].parents;
  int res = children.Add(child);
  if (res != VYN_NO_ERROR) return res;
  res = parents.Add(parent);
  if (res != VYN_NO_ERROR) {
    DropLast(children);
    return res;
  }
  int cycle = CycleSearch();
  DropLast(parents);
  DropLast(children);
  // No cycle even with the arc: none without it either.
  if (cycle == 0) knownAcyclic = true;
  return cycle;
}

int VYN_network::IsPolyTree() {
  struct PolyFrame {
    int node;
    int from;
    int next;
  };
  CleanFlag(VYN_ENTRY_VISITED);
  std::vector<PolyFrame> stack;
  for (int start = 0; start < capacity; ++start) {
    if (entries[start].node == nullptr || (entries[start].entryFlags & VYN_ENTRY_VISITED)) continue;
    entries[start].entryFlags |= VYN_ENTRY_VISITED;
    stack.push_back({start, -1, 0});
    while (!stack.empty()) {
      PolyFrame& frame = stack.back();
      const VYN_nodeEntry& entry = entries[frame.node];
      int numParents = entry.parents.NumItems();
      if (frame.next >= numParents + entry.children.NumItems()) {
        stack.pop_back();
        continue;
      }
      int index = frame.next++;
      int next = index < numParents ? entry.parents.Subscript(index)
                                    : entry.children.Subscript(index - numParents);
      if (next == frame.from || !IsOccupied(next)) continue;
      if (entries[next].entryFlags & VYN_ENTRY_VISITED) return 0;
      entries[next].entryFlags |= VYN_ENTRY_VISITED;
      int from = frame.node;
      stack.push_back({next, from, 0});
    }
  }
  return 1;
}

// Orderings

void VYN_network::OrderAlong(int listKind, VYN_intArray& out) {
  // Depth-first post-order over the parents of the given kind: each node
  // after its unplaced parents, placed in list order. A parent still on the
  // current path closes a cycle and is passed over.
  CleanFlag(VYN_ENTRY_ORDERED | VYN_ENTRY_ON_PATH);
  std::vector<Frame> stack;
  for (int start = 0; start < capacity; ++start) {
    VYN_nodeEntry& first = entries[start];
    if (first.node == nullptr || (first.entryFlags & VYN_ENTRY_ORDERED) != 0) continue;
    first.entryFlags |= VYN_ENTRY_ON_PATH;
    stack.push_back({start, 0});
    while (!stack.empty()) {
      Frame& frame = stack.back();
      VYN_nodeEntry& entry = entries[frame.node];
      const VYN_intArray& list = ListOfKind(entry, listKind);
      if (frame.next >= list.NumItems()) {
        out.Add(frame.node);
        entry.entryFlags = (entry.entryFlags | VYN_ENTRY_ORDERED) & ~VYN_ENTRY_ON_PATH;
        stack.pop_back();
        continue;
      }
      int parent = list.Subscript(frame.next++);
      if (!IsOccupied(parent)) continue;
      if (entries[parent].entryFlags & (VYN_ENTRY_ORDERED | VYN_ENTRY_ON_PATH)) continue;
      entries[parent].entryFlags |= VYN_ENTRY_ON_PATH;
      stack.push_back({parent, 0});
    }
  }
}

bool VYN_network::AllOccupied(const VYN_intArray& nodes) const {
  for (int i = 0; i < nodes.NumItems(); ++i) {
    if (!IsOccupied(nodes.Subscript(i))) return false;
  }
  return true;
}

int VYN_network::FilterByOrder(const VYN_intArray& order, VYN_intArray& nodes) const {
  std::vector<char> wanted(static_cast<std::size_t>(capacity), 0);
  for (int i = 0; i < nodes.NumItems(); ++i) wanted[static_cast<std::size_t>(nodes.Subscript(i))] = 1;
  VYN_intArray result;
  for (int i = 0; i < order.NumItems(); ++i) {
    int handle = order.Subscript(i);
    if (handle < 0 || handle >= capacity || !wanted[static_cast<std::size_t>(handle)]) continue;
    wanted[static_cast<std::size_t>(handle)] = 0;
    int res = result.Add(handle);
    if (res != VYN_NO_ERROR) return res;
  }
  return nodes = result;
}

const VYN_intArray& VYN_network::PartialOrdering() {
  partialOrdering.Flush();
  OrderAlong(kParents, partialOrdering);
  return partialOrdering;
}

int VYN_network::OrderPartially(VYN_intArray& nodes) {
  if (!AllOccupied(nodes)) return VYN_OUT_OF_RANGE;
  return FilterByOrder(PartialOrdering(), nodes);
}

int VYN_network::TemporalOrder(VYN_intArray& out) {
  out.Flush();
  const VYN_intArray& order = PartialOrdering();
  std::vector<char> placed(static_cast<std::size_t>(capacity), 0);
  auto place = [&](int handle) {
    if (placed[static_cast<std::size_t>(handle)]) return VYN_NO_ERROR;
    placed[static_cast<std::size_t>(handle)] = 1;
    return out.Add(handle);
  };
  for (int d = 0; d < order.NumItems(); ++d) {
    int decision = order.Subscript(d);
    if ((DefinitionType(entries[decision].node) & VYN_TYPE_DECISION) == 0) continue;
    const VYN_intArray& parents = entries[decision].parents;
    for (int i = 0; i < order.NumItems(); ++i) {
      int handle = order.Subscript(i);
      if (!parents.IsInList(handle)) continue;
      int res = place(handle);
      if (res != VYN_NO_ERROR) return res;
    }
    int res = place(decision);
    if (res != VYN_NO_ERROR) return res;
  }
  for (int i = 0; i < order.NumItems(); ++i) {
    int res = place(order.Subscript(i));
    if (res != VYN_NO_ERROR) return res;
  }
  return VYN_NO_ERROR;
}

int VYN_network::OrderTemporally(VYN_intArray& nodes) {
  if (!AllOccupied(nodes)) return VYN_OUT_OF_RANGE;
  VYN_intArray order;
  int res = TemporalOrder(order);
  if (res != VYN_NO_ERROR) return res;
  return FilterByOrder(order, nodes);
}

int VYN_network::CostPartialOrdering(VYN_intArray& out) {
  out.Flush();
  OrderAlong(kCostParents, out);
  return VYN_NO_ERROR;
}

int VYN_network::OrderPartiallyByCost(VYN_intArray& nodes) {
  if (!AllOccupied(nodes)) return VYN_OUT_OF_RANGE;
  VYN_intArray order;
  int res = CostPartialOrdering(order);
  if (res != VYN_NO_ERROR) return res;
  return FilterByOrder(order, nodes);
}

int VYN_network::GetDepthOfNet() {
  const VYN_intArray& order = PartialOrdering();
  for (int i = 0; i < capacity; ++i) entries[i].depth = 0;
  int deepest = 0;
  for (int k = order.NumItems() - 1; k >= 0; --k) {
    VYN_nodeEntry& entry = entries[order.Subscript(k)];
    int depth = 0;
    for (int i = 0; i < entry.children.NumItems(); ++i) {
      int child = entry.children.Subscript(i);
      if (IsOccupied(child) && entries[child].depth + 1 > depth) depth = entries[child].depth + 1;
    }
    entry.depth = depth;
    if (depth > deepest) deepest = depth;
  }
  return deepest;
}

// Targets and test groups

int VYN_network::SetTarget(int node) {
  if (!IsOccupied(node) || (entries[node].entryFlags & VYN_ENTRY_TARGET)) return VYN_OUT_OF_RANGE;
  entries[node].entryFlags |= VYN_ENTRY_TARGET;
  ++numberOfTargets;
  return VYN_NO_ERROR;
}

int VYN_network::UnSetTarget(int node) {
  if (!IsOccupied(node) || (entries[node].entryFlags & VYN_ENTRY_TARGET) == 0) {
    return VYN_OUT_OF_RANGE;
  }
  entries[node].entryFlags &= ~VYN_ENTRY_TARGET;
  --numberOfTargets;
  return VYN_NO_ERROR;
}

int VYN_network::IsTarget(int node) const {
  if (!IsOccupied(node)) return VYN_OUT_OF_RANGE;
  return (entries[node].entryFlags & VYN_ENTRY_TARGET) ? 1 : 0;
}

int VYN_network::ClearAllTargets() {
  CleanFlag(VYN_ENTRY_TARGET);
  numberOfTargets = 0;
  return VYN_NO_ERROR;
}

bool VYN_network::IsGroupCost(int node) const {
  if (!IsOccupied(node)) return false;
  return EqualNoCase(entries[node].node->GetUserProperty(kGroupCostProperty), "True");
}

// Change notification and relevance-driven invalidation

namespace {

// Where the invalidation walk goes on from a node (InvalidateStep).
constexpr int kWalkChildren = 0x1;
constexpr int kWalkParents = 0x2;

// One level of the invalidation walk: messages still to send from `node`,
// first to its children (when toChildren), then to its parents.
struct WalkFrame {
  int node;
  bool toChildren;
  bool toParents;
  int next;
};

// 1 when every entry of the table at coords (-1 ranging over the whole
// dimension) equals v, 0 when not, or a negative code.
int CheckTable(const VYN_Dmatrix& table, double v, const std::vector<int>& coords) {
  VYN_intArray fixed;
  int res = fixed.SetSize(static_cast<int>(coords.size()));
  if (res != VYN_NO_ERROR) return res;
  for (std::size_t i = 0; i < coords.size(); ++i) fixed.Subscript(static_cast<int>(i)) = coords[i];
  return table.CheckElements(v, fixed);
}

bool IsDecision(const VYN_node* node) { return (DefinitionType(node) & VYN_TYPE_DECISION) != 0; }
bool IsUtility(const VYN_node* node) { return (DefinitionType(node) & VYN_TYPE_UTILITY) != 0; }

}  // namespace

bool VYN_network::IsObserved(int node) const {
  const VYN_node* n = GetNode(node);
  return n != nullptr && n->Value() != nullptr && n->Value()->IsObserved();
}

void VYN_network::AutoUpdate() {
  if (networkFlags & VYN_NET_AUTO_UPDATE) UpdateBeliefs();
}

int VYN_network::RelevanceDefinitionChanged(int node, int code) {
  if ((networkFlags & VYN_NET_RELEVANCE) == 0 || (code & changeMask) == 0) return VYN_NO_ERROR;
  int res = VYN_NO_ERROR;
  if (code == VYN_CHANGE_OUTCOMES || code == VYN_CHANGE_PARAMETERS || code == VYN_CHANGE_DEFINITION) {
    res = NodeChanged(node);
  }
  AutoUpdate();
  return res;
}

int VYN_network::RelevanceArcAdded(int, int child) {
  if ((networkFlags & VYN_NET_RELEVANCE) == 0 || (changeMask & VYN_CHANGE_ARC_ADDED) == 0) {
    return VYN_NO_ERROR;
  }
  int res = NodeChanged(child);
  AutoUpdate();
  return res;
}

int VYN_network::RelevanceArcRemoved(int parent, int child) {
  return ArcRemovedRelevance(parent, child, true);
}

int VYN_network::ArcRemovedRelevance(int parent, int child, bool normalArc) {
  if ((networkFlags & VYN_NET_RELEVANCE) == 0 || (changeMask & VYN_CHANGE_ARC_REMOVED) == 0) {
    return VYN_NO_ERROR;
  }
  int res = NodeChanged(child);
  // The walk from the child no longer sees the former parent, whose beliefs
  // were conditioned through the arc on the evidence at or below the child:
  // it gets the message the child would have sent it.
  if (res == VYN_NO_ERROR && normalArc && IsOccupied(parent) && ReachesParents(child)) {
    int utilityTouched = 0;
    InvalidateControl(parent, VYN_ENTRY_FROM_CHILD, utilityTouched);
    if (utilityTouched) InvalidateDecisions();
  }
  AutoUpdate();
  return res;
}

bool VYN_network::ReachesParents(int node) const {
  const VYN_nodeEntry& entry = entries[node];
  return (!IsDecision(entry.node) && IsObserved(node)) ||
         (entry.entryFlags & (VYN_ENTRY_ANCESTOR | VYN_ENTRY_EVIDENCE_CLEARED)) != 0;
}

int VYN_network::RelevanceEvidenceSet(int node) {
  maybeObserved = true;
  if ((networkFlags & VYN_NET_RELEVANCE) == 0 || (changeMask & VYN_CHANGE_EVIDENCE_SET) == 0) {
    return VYN_NO_ERROR;
  }
  if (!IsOccupied(node)) return VYN_OUT_OF_RANGE;

  // Evidence on an outcome that has probability 0 under every configuration
  // the observed parents allow cannot be. A table that does not have the
  // shape of the node's parents and outcomes cannot be read, and is passed
  // over.
  int possible = CheckOutcomePossible(node);
  if (possible != VYN_NO_ERROR) return possible;

  MarkEvidenceAncestors();
  entries[node].entryFlags |= VYN_ENTRY_VISITED;
  int utilityTouched = 0;
  InvalidateFrom(node, true, true, utilityTouched);

  int res = VYN_NO_ERROR;
  if (networkFlags & VYN_NET_FUNCTION_DETERMINE) {
    CleanFlag(VYN_ENTRY_VISITED);
    res = FunctionDetermine(node);
  }
  if (utilityTouched) InvalidateDecisions();
  AutoUpdate();
  return res;
}

int VYN_network::RelevanceEvidenceCleared(int node) {
  if ((networkFlags & VYN_NET_RELEVANCE) == 0 ||
      (changeMask & VYN_CHANGE_EVIDENCE_CLEARED) == 0) {
    return VYN_NO_ERROR;
  }
  if (!IsOccupied(node)) return VYN_OUT_OF_RANGE;
  // The mark lets the walk pass through the node as if it were still
  // observed, and up to its parents, whose beliefs were conditioned on it.
  entries[node].entryFlags |= VYN_ENTRY_EVIDENCE_CLEARED;
  int res = NodeChanged(node);
  entries[node].entryFlags &= ~VYN_ENTRY_EVIDENCE_CLEARED;
  AutoUpdate();
  return res;
}

int VYN_network::RelevanceSoftEvidenceSet(int) {
  if ((networkFlags & VYN_NET_RELEVANCE) == 0) return VYN_NO_ERROR;
  InvalidateAllBeliefs();
  AutoUpdate();
  return VYN_NO_ERROR;
}

int VYN_network::RelevanceSoftEvidenceCleared(int) {
  if ((networkFlags & VYN_NET_RELEVANCE) == 0) return VYN_NO_ERROR;
  InvalidateAllBeliefs();
  AutoUpdate();
  return VYN_NO_ERROR;
}

int VYN_network::RelevanceControlValue(int) {
  if ((networkFlags & VYN_NET_RELEVANCE) == 0) return VYN_NO_ERROR;
  AutoUpdate();
  return VYN_NO_ERROR;
}

int VYN_network::RelevanceClearControlledValue(int) {
  if ((networkFlags & VYN_NET_RELEVANCE) == 0) return VYN_NO_ERROR;
  AutoUpdate();
  return VYN_NO_ERROR;
}

int VYN_network::RelevanceEvidencePropagated(int) {
  maybeObserved = true;
  return VYN_NO_ERROR;
}
int VYN_network::RelevancePropagatedEvidenceCleared(int) { return VYN_NO_ERROR; }

void VYN_network::MarkEvidenceAncestors() {
  CleanFlag(VYN_ENTRY_VISITED | VYN_ENTRY_ANCESTOR | VYN_ENTRY_FROM_CHILD | VYN_ENTRY_FROM_PARENT);
  for (int i = 0; i < capacity; ++i) {
    const VYN_node* node = entries[i].node;
    if (node == nullptr || node->Value() == nullptr) continue;
    int bits = node->Value()->GetValueFlags();
    if ((bits & VYN_VALUE_EVIDENCE) == 0 || (bits & VYN_VALUE_PROPAGATED_EVIDENCE) != 0) continue;
    const VYN_intArray& parents = entries[i].parents;
    for (int k = 0; k < parents.NumItems(); ++k) {
      int parent = parents.Subscript(k);
      if (!IsOccupied(parent) || (entries[parent].entryFlags & VYN_ENTRY_ANCESTOR) != 0) continue;
      entries[parent].entryFlags |= VYN_ENTRY_ANCESTOR;
      MarkAncestors(parent);
    }
  }
}

int VYN_network::NodeChanged(int node) {
  if ((networkFlags & VYN_NET_RELEVANCE) == 0) return VYN_NO_ERROR;
  if (!IsOccupied(node)) return VYN_OUT_OF_RANGE;

  if (maybeObserved) {
    // Propagated evidence is always derived afresh from the evidence that
    // stands after the change.
    bool anyObserved = false;
    for (int i = 0; i < capacity; ++i) {
      VYN_node* n = entries[i].node;
      if (n == nullptr || n->Value() == nullptr) continue;
      n->Value()->ClearPropagatedEvidence();
      if (n->Value()->IsObserved()) anyObserved = true;
    }
    // Propagated evidence comes only from evidence.
    if (!anyObserved) maybeObserved = false;
    CleanFlag(VYN_ENTRY_VISITED);
    if (networkFlags & VYN_NET_FUNCTION_DETERMINE) {
      std::vector<int> observed;
      for (int i = 0; i < capacity; ++i) {
        if (IsObserved(i)) observed.push_back(i);
      }
      for (int h : observed) FunctionDetermine(h);
    }
    MarkEvidenceAncestors();
  } else {
    // Nothing is observed: no propagated evidence and no ancestor marks, and
    // the walk below reaches only the node's descendants, whose marks are
    // all it reads.
    ClearWalkMarksBelow(node);
  }
  VYN_nodeEntry& entry = entries[node];
  entry.entryFlags |= VYN_ENTRY_VISITED;
  int utilityTouched = 0;
  bool observed = IsObserved(node);
  if (!observed) {
    if (entry.node->Value() != nullptr) entry.node->Value()->ClearValueFlag(VYN_VALUE_VALID);
    if (IsUtility(entry.node)) utilityTouched = 1;
  }
  InvalidateFrom(node, !observed, ReachesParents(node), utilityTouched);
  // Every expected utility of a decision depends on every utility.
  if (utilityTouched) InvalidateDecisions();
  return VYN_NO_ERROR;
}

void VYN_network::ClearWalkMarksBelow(int node) {
  constexpr int kMarks = VYN_ENTRY_VISITED | VYN_ENTRY_ANCESTOR | VYN_ENTRY_FROM_CHILD | VYN_ENTRY_FROM_PARENT;
  entries[node].entryFlags &= ~kMarks;
  WalkDescendants(node, [this](int c) {
    entries[c].entryFlags &= ~kMarks;
    return true;
  });
}

int VYN_network::InvalidateControl(int node, int direction, int& utilityTouched) {
  if (!IsOccupied(node)) return VYN_OUT_OF_RANGE;
  if (direction != VYN_ENTRY_FROM_PARENT && direction != VYN_ENTRY_FROM_CHILD) {
    return VYN_OUT_OF_RANGE;
  }
  int next = InvalidateStep(node, direction, utilityTouched);
  if (next != 0) {
    InvalidateFrom(node, (next & kWalkChildren) != 0, (next & kWalkParents) != 0, utilityTouched);
  }
  return VYN_NO_ERROR;
}

int VYN_network::InvalidateStep(int node, int direction, int& utilityTouched) {
  if (!IsOccupied(node)) return 0;
  VYN_nodeEntry& entry = entries[node];
  VYN_nodeValue* value = entry.node->Value();
  bool observed = IsObserved(node);
  bool fromChild = direction == VYN_ENTRY_FROM_CHILD;

  // Messages never pass through a decision.
  if (IsDecision(entry.node)) {
    if (fromChild && !observed && value != nullptr) value->ClearValueFlag(VYN_VALUE_VALID);
    return 0;
  }
  if (value != nullptr && (value->GetValueFlags() & VYN_VALUE_PROPAGATED_EVIDENCE) != 0 &&
      (entry.entryFlags & VYN_ENTRY_ANCESTOR) == 0) {
    return 0;
  }
  // An observed node blocks the way down and through, but opens the way
  // between its parents.
  if (observed || (entry.entryFlags & VYN_ENTRY_EVIDENCE_CLEARED) != 0) {
    if ((entry.entryFlags & VYN_ENTRY_VISITED) != 0 || fromChild) return 0;
    entry.entryFlags |= VYN_ENTRY_VISITED;
    return kWalkParents;
  }
  // A node first reached from a parent has not yet sent to its parents.
  if (entry.entryFlags & VYN_ENTRY_VISITED) {
    if (fromChild && (entry.entryFlags & VYN_ENTRY_FROM_PARENT) != 0) {
      entry.entryFlags &= ~VYN_ENTRY_FROM_PARENT;
      return kWalkParents;
    }
    return 0;
  }
  entry.entryFlags |= direction | VYN_ENTRY_VISITED;
  if (value != nullptr) value->ClearValueFlag(VYN_VALUE_VALID);
  if (IsUtility(entry.node)) utilityTouched = 1;
  if (fromChild || (entry.entryFlags & VYN_ENTRY_ANCESTOR) != 0) return kWalkChildren | kWalkParents;
  return kWalkChildren;
}

void VYN_network::InvalidateFrom(int node, bool toChildren, bool toParents, int& utilityTouched) {
  // An explicit stack keeps the depth-first order of the recursive walk
  // without its depth limit.
  std::vector<WalkFrame> stack;
  stack.push_back({node, toChildren, toParents, 0});
  while (!stack.empty()) {
    WalkFrame& frame = stack.back();
    const VYN_nodeEntry& entry = entries[frame.node];
    int numChildren = frame.toChildren ? entry.children.NumItems() : 0;
    int numParents = frame.toParents ? entry.parents.NumItems() : 0;
    if (frame.next >= numChildren + numParents) {
      stack.pop_back();
      continue;
    }
    int index = frame.next++;
    int target = index < numChildren ? entry.children.Subscript(index)
                                     : entry.parents.Subscript(index - numChildren);
    int direction = index < numChildren ? VYN_ENTRY_FROM_PARENT : VYN_ENTRY_FROM_CHILD;
    int next = InvalidateStep(target, direction, utilityTouched);  // frame may move after this
    if (next != 0) {
      stack.push_back({target, (next & kWalkChildren) != 0, (next & kWalkParents) != 0, 0});
    }
  }
}

VYN_Dmatrix* VYN_network::FittingTable(int node) const {
  const VYN_node* n = GetNode(node);
  if (n == nullptr || n->Definition() == nullptr) return nullptr;
  VYN_Dmatrix* table = nullptr;
  if (n->Definition()->GetDefinition(&table) != VYN_NO_ERROR || table == nullptr) return nullptr;
  const VYN_intArray& parents = entries[node].parents;
  int numParents = parents.NumItems();
  if (table->GetNumberOfDimensions() != numParents + 1) return nullptr;
  for (int k = 0; k < numParents; ++k) {
    const VYN_node* parent = GetNode(parents.Subscript(k));
    int count = parent != nullptr && parent->Definition() != nullptr
                    ? parent->Definition()->GetNumberOfOutcomes()
                    : VYN_OUT_OF_RANGE;
    if (count < 1 || table->GetSizeOfDimension(k) != count) return nullptr;
  }
  int own = n->Definition()->GetNumberOfOutcomes();
  if (own < 1 || table->GetSizeOfDimension(numParents) != own) return nullptr;
  return table;
}

bool VYN_network::ReadsOtherSlice(int parent, int child) const {
  return entries[child].temporalType == VYN_TEMPORAL_TERMINAL &&
         entries[parent].temporalType == VYN_TEMPORAL_PLATE;
}

bool VYN_network::ObservedCoordinates(int node, const VYN_Dmatrix& table, int last,
                                      std::vector<int>& coords) const {
  const VYN_intArray& parents = entries[node].parents;
  int numParents = parents.NumItems();
  coords.assign(static_cast<std::size_t>(numParents) + 1, -1);
  for (int k = 0; k < numParents; ++k) {
    int parent = parents.Subscript(k);
    if (!IsObserved(parent) || ReadsOtherSlice(parent, node)) continue;
    int e = entries[parent].node->Value()->GetEvidence();
    if (e < 0 || e >= table.GetSizeOfDimension(k)) return false;
    coords[static_cast<std::size_t>(k)] = e;
  }
  if (last < 0 || last >= table.GetSizeOfDimension(numParents)) return false;
  coords.back() = last;
  return true;
}

int VYN_network::CheckOutcomePossible(int node) const {
  VYN_node* n = entries[node].node;
  VYN_Dmatrix* table = FittingTable(node);
  std::vector<int> coords;
  int e = IsObserved(node) ? n->Value()->GetEvidence() : VYN_OUT_OF_RANGE;
  if (table == nullptr || !ObservedCoordinates(node, *table, e, coords)) return VYN_NO_ERROR;
  int res = CheckTable(*table, 0.0, coords);
  if (res < 0) return res;
  if (res != 1) return VYN_NO_ERROR;
  const VYN_idArray* names = n->Definition()->GetOutcomesNames();
  const char* outcome = names != nullptr ? names->Subscript(e) : nullptr;
  std::string message = std::string("Outcome [") + (outcome != nullptr ? outcome : "") + "] of node [" +
                        n->GetId() + "] is impossible";
  return ErrorH.LogError(VYN_OUT_OF_RANGE, message.c_str());
}

int VYN_network::LogConflict(int first, int second) const {
  std::string message = std::string("ERROR: conficting evidence between nodes [") +
                        GetNode(first)->GetId() + "] and [" + GetNode(second)->GetId() + "]";
  return ErrorH.LogError(VYN_CONFLICTING_EVIDENCE, message.c_str());
}

int VYN_network::FunctionDetermine(int node) {
  // The derivation recurses into every node that it forces; an explicit
  // stack of frames keeps that order without a depth limit. A frame first
  // looks at the children (downwards), then at the parents (upwards).
  enum Stage { kDown, kUpStart, kUp, kDone };
  struct Frame {
    int node;
    int evidence;
    Stage stage;
    int index;    // position in the child or parent list
    int outcome;  // next outcome of the current child; -1 before its coordinates
    std::vector<int> coords;
  };
  std::vector<Frame> stack;

  auto enter = [this, &stack](int n) {
    if (!IsObserved(n)) return VYN_OUT_OF_RANGE;
    int e = entries[n].node->Value()->GetEvidence();
    entries[n].entryFlags |= VYN_ENTRY_VISITED;
    stack.push_back(Frame{n, e, kDown, 0, -1, {}});
    return VYN_NO_ERROR;
  };

  // Observed parents force a child into outcome j when its whole column at
  // j is 1.
  auto down = [this](Frame& f, int& next) {
    const VYN_intArray& children = entries[f.node].children;
    while (f.index < children.NumItems()) {
      int child = children.Subscript(f.index);
      VYN_node* c = GetNode(child);
      VYN_Dmatrix* table = nullptr;
      if (c != nullptr && c->Value() != nullptr && !IsUtility(c) && !IsDecision(c)) {
        table = FittingTable(child);
      }
      if (table != nullptr && f.outcome < 0) {
        if (ObservedCoordinates(child, *table, 0, f.coords)) f.outcome = 0;
        else table = nullptr;
      }
      if (table == nullptr) {
        ++f.index;
        f.outcome = -1;
        continue;
      }
      int outcomes = table->GetSizeOfDimension(static_cast<int>(f.coords.size()) - 1);
      while (f.outcome < outcomes) {
        int j = f.outcome++;
        f.coords.back() = j;
        int res = CheckTable(*table, 1.0, f.coords);
        if (res < 0) return res;
        if (res != 1) continue;
        VYN_nodeValue* value = c->Value();
        if (value->IsObserved()) {
          if (value->GetEvidence() != j) return LogConflict(f.node, child);
          continue;
        }
        value->SetPropagatedEvidence(j);
        if ((entries[child].entryFlags & VYN_ENTRY_VISITED) == 0) {
          next = child;
          return VYN_NO_ERROR;
        }
      }
      ++f.index;
      f.outcome = -1;
    }
    f.stage = kUpStart;
    return VYN_NO_ERROR;
  };

  // A parent is forced into outcome i when i is its only outcome under which
  // the node's observation has a non-zero probability.
  auto up = [this](Frame& f, int& next) {
    VYN_node* n = entries[f.node].node;
    VYN_Dmatrix* table = IsDecision(n) ? nullptr : FittingTable(f.node);
    if (f.stage == kUpStart) {
      if (table == nullptr || !ObservedCoordinates(f.node, *table, f.evidence, f.coords)) {
        f.stage = kDone;
        return VYN_NO_ERROR;
      }
      f.stage = kUp;
      f.index = 0;
    }
    if (table == nullptr) {
      f.stage = kDone;
      return VYN_NO_ERROR;
    }
    const VYN_intArray& parents = entries[f.node].parents;
    while (f.index < parents.NumItems()) {
      int k = f.index++;
      int parent = parents.Subscript(k);
      VYN_node* p = GetNode(parent);
      if (p == nullptr || IsUtility(p) || IsDecision(p) || ReadsOtherSlice(parent, f.node)) continue;
      int possible = 0;
      int found = -1;
      int outcomes = table->GetSizeOfDimension(k);
      std::size_t slot = static_cast<std::size_t>(k);
      // The tried coordinate goes to -1, not back to an observed outcome.
      for (int i = 0; i < outcomes && possible < 2; ++i) {
        f.coords[slot] = i;
        int res = CheckTable(*table, 0.0, f.coords);
        f.coords[slot] = -1;
        if (res < 0) return res;
        if (res != 1) {
          ++possible;
          found = i;
        }
      }
      if (possible != 1 || p->Value() == nullptr) continue;
      VYN_nodeValue* value = p->Value();
      if (value->IsObserved()) {
        if (value->GetEvidence() != found) return LogConflict(f.node, parent);
        continue;
      }
      value->SetPropagatedEvidence(found);
      // The parent's own table may give the forced outcome no chance: the
      // evidence is then as impossible as if it had been entered there.
      int allowed = CheckOutcomePossible(parent);
      if (allowed != VYN_NO_ERROR) return allowed;
      if ((entries[parent].entryFlags & VYN_ENTRY_VISITED) == 0) {
        next = parent;
        return VYN_NO_ERROR;
      }
    }
    f.stage = kDone;
    return VYN_NO_ERROR;
  };

  int res = enter(node);
  if (res != VYN_NO_ERROR) return res;
  while (!stack.empty()) {
    Frame& f = stack.back();
    int next = -1;
    if (f.stage == kDown) res = down(f, next);
    if (res == VYN_NO_ERROR && next < 0 && f.stage != kDown && f.stage != kDone) {
      res = up(f, next);
    }
    if (res != VYN_NO_ERROR) return res;
    if (next >= 0) {
      res = enter(next);  // f may move
      if (res != VYN_NO_ERROR) return res;
      continue;
    }
    stack.pop_back();
  }
  return VYN_NO_ERROR;
}

// The cases follow these first, then the temporal extension.
int VYN_network::OnOutcomeAdded(int node, int position) {
  caseManager->OnOutcomeAdded(node, position);
  if (dbn) dbn->OnInsertOutcome(node, position);
  return VYN_NO_ERROR;
}

int VYN_network::OnOutcomeDeleted(int node, int position) {
  caseManager->OnOutcomeDeleted(node, position);
  if (dbn) dbn->OnDeleteOutcome(node, position);
  return VYN_NO_ERROR;
}

// The per-order definitions and the stored evidence of later slices follow a
// reorder as they follow inserted and deleted outcomes.
int VYN_network::OnReorderOutcomes(int node, const VYN_intArray& order) {
  caseManager->OnReorderOutcomes(node, order);
  if (dbn) dbn->OnReorderOutcomes(node, order);
  return VYN_NO_ERROR;
}

int VYN_network::OnTypeChanged(int node, int oldType) {
  caseManager->OnTypeChanged(node, oldType);
  if (dbn) dbn->OnChangeType(node);
  return VYN_NO_ERROR;
}

// Evidence over the whole network

int VYN_network::ClearAllEvidence() {
  bool relevance = (networkFlags & VYN_NET_RELEVANCE) != 0;
  networkFlags &= ~VYN_NET_RELEVANCE;
  bool cleared = false;
  for (int i = 0; i < capacity; ++i) {
    VYN_node* node = entries[i].node;
    if (node == nullptr || node->Value() == nullptr) continue;
    VYN_nodeValue* value = node->Value();
    int bits = value->GetValueFlags();
    if (bits & VYN_VALUE_PROPAGATED_EVIDENCE) {
      value->ClearPropagatedEvidence();
    } else {
      if (bits & (VYN_VALUE_EVIDENCE | VYN_VALUE_SOFT_EVIDENCE)) cleared = true;
      value->ClearEvidence();
    }
  }
  if (dbn) {
    if (dbn->HasAnyEvidence()) cleared = true;
    dbn->ClearAllEvidence();
  }
  // No walk runs with relevance off; beliefs computed under the evidence
  // that is gone must not stay marked valid.
  if (relevance && cleared) InvalidateAllBeliefs();
  AutoUpdate();
  if (relevance) networkFlags |= VYN_NET_RELEVANCE;
  return VYN_NO_ERROR;
}

int VYN_network::ClearAllPropagatedEvidence() {
  for (int i = 0; i < capacity; ++i) {
    VYN_node* node = entries[i].node;
    if (node != nullptr && node->Value() != nullptr) node->Value()->ClearPropagatedEvidence();
  }
  return VYN_NO_ERROR;
}

int VYN_network::GetAllEvidenceNodes(VYN_intArray& out) const {
  for (int i = 0; i < capacity; ++i) {
    if (!IsObserved(i)) continue;
    int res = out.Add(i);
    if (res != VYN_NO_ERROR) return res;
  }
  return VYN_NO_ERROR;
}

int VYN_network::IsThereAnyEvidence() const {
  for (int i = 0; i < capacity; ++i) {
    if (IsObserved(i)) return 1;
  }
  return 0;
}

int VYN_network::IsThereAnyDecision() const {
  for (int i = 0; i < capacity; ++i) {
    if (IsDecision(entries[i].node) && IsObserved(i)) return 1;
  }
  return 0;
}

int VYN_network::ClearAllDecision() {
  for (int i = 0; i < capacity; ++i) {
    VYN_node* node = entries[i].node;
    if (IsDecision(node) && node->Value() != nullptr) node->Value()->ClearEvidence();
  }
  return VYN_NO_ERROR;
}

int VYN_network::InvalidateDecisions() {
  for (int i = 0; i < capacity; ++i) {
    VYN_node* node = entries[i].node;
    if (!IsDecision(node) || node->Value() == nullptr) continue;
    if (node->Value()->IsValueValid()) node->Value()->ClearValueFlag(VYN_VALUE_VALID);
  }
  return VYN_NO_ERROR;
}

int VYN_network::InvalidateAllBeliefs() {
  for (int i = 0; i < capacity; ++i) {
    VYN_node* node = entries[i].node;
    if (node != nullptr && node->Value() != nullptr) node->Value()->InvalidateBeliefs();
  }
  return VYN_NO_ERROR;
}

// Inference

namespace {

using AlgorithmFamily = VYN_algorithmFamily;
using AlgorithmRunner = VYN_algorithmRunner;

AlgorithmRunner FindRunner(AlgorithmFamily family, int id) { return VYN_FindAlgorithm(family, id); }

// Switches relevance off for its lifetime and back on when it was on.
class RelevanceOff {
 public:
  explicit RelevanceOff(VYN_network& network)
      : net(network), wasOn((network.networkFlags & VYN_NET_RELEVANCE) != 0) {
    net.networkFlags &= ~VYN_NET_RELEVANCE;
  }
  ~RelevanceOff() {
    if (wasOn) net.networkFlags |= VYN_NET_RELEVANCE;
  }
  RelevanceOff(const RelevanceOff&) = delete;
  RelevanceOff& operator=(const RelevanceOff&) = delete;

 private:
  VYN_network& net;
  bool wasOn;
};

// Turns soft evidence into ordinary evidence for one Bayesian-network
// update: each node X with soft evidence gets a temporary child "@" whose
// table holds, for outcome j of X, the weight w_j and 1 - w_j, observed in
// its first outcome. The temporary nodes are deleted, newest first, when the
// context closes (also after a failed opening). The soft evidence itself is
// never touched.
class SoftEvidenceContext {
 public:
  explicit SoftEvidenceContext(VYN_network& network) : net(network) {}
  ~SoftEvidenceContext() { Close(); }
  SoftEvidenceContext(const SoftEvidenceContext&) = delete;
  SoftEvidenceContext& operator=(const SoftEvidenceContext&) = delete;

  // 0, or the status of the step that failed (logged; the nodes made so far
  // are gone again).
  int Open() {
    std::vector<int> soft;
    for (int h = net.GetFirstNode(); h >= 0; h = net.GetNextNode(h)) {
      const VYN_nodeValue* v = net.GetNode(h)->Value();
      if (v != nullptr && (v->GetValueFlags() & VYN_VALUE_SOFT_EVIDENCE)) soft.push_back(h);
    }
    if (soft.empty()) return VYN_NO_ERROR;
    RelevanceOff off(net);
    for (int x : soft) {
      int res = AddLikelihoodNode(x);
      if (res != VYN_NO_ERROR) {
        Close();
        return res;
      }
    }
    return VYN_NO_ERROR;
  }

  // The temporary nodes, in order of creation.
  const std::vector<int>& Temporary() const { return temporary; }

  void Close() {
    if (temporary.empty()) return;
    RelevanceOff off(net);
    for (auto it = temporary.rbegin(); it != temporary.rend(); ++it) net.DeleteNode(*it);
    temporary.clear();
  }

 private:
  int AddLikelihoodNode(int x) {
    VYN_node* node = net.GetNode(x);
    std::vector<double> weights;
    int res = node->Value()->GetSoftEvidence(weights);
    int outcomes = node->Definition() != nullptr ? node->Definition()->GetNumberOfOutcomes() : 0;
    if (res != VYN_NO_ERROR || outcomes < 1 || weights.size() != static_cast<std::size_t>(outcomes)) {
      std::string message = std::string("Soft evidence of node [") + node->GetId() + "] does not fit its outcomes";
      return ErrorH.LogError(VYN_OUT_OF_RANGE, message.c_str());
    }
    int h = net.AddNode(VYN_CPT, "@");
    if (h < 0) return h;
    temporary.push_back(h);
    res = net.AddArc(x, h);
    if (res != VYN_NO_ERROR) return res;
    VYN_doubleArray table;
    res = table.SetSize(2 * outcomes);
    if (res != VYN_NO_ERROR) return res;
    for (int j = 0; j < outcomes; ++j) {
      double w = weights[static_cast<std::size_t>(j)];
      table[2 * j] = w;
      table[2 * j + 1] = 1.0 - w;
    }
    VYN_node* likelihood = net.GetNode(h);
    if (likelihood->Definition() == nullptr || likelihood->Value() == nullptr) return VYN_OUT_OF_MEMORY;
    res = likelihood->Definition()->SetDefinition(table);
    if (res != VYN_NO_ERROR) return res;
    return likelihood->Value()->SetEvidence(0);
  }

  VYN_network& net;
  std::vector<int> temporary;
};

// Remembers the targets and puts exactly them back when it goes.
class TargetsKeeper {
 public:
  explicit TargetsKeeper(VYN_network& network) : net(network) {
    for (int h = net.GetFirstNode(); h >= 0; h = net.GetNextNode(h)) {
      if (net.IsTarget(h) == 1) targets.push_back(h);
    }
  }
  ~TargetsKeeper() {
    net.ClearAllTargets();
    for (int h : targets) net.SetTarget(h);
  }
  TargetsKeeper(const TargetsKeeper&) = delete;
  TargetsKeeper& operator=(const TargetsKeeper&) = delete;

 private:
  VYN_network& net;
  std::vector<int> targets;
};

// The evidence of one value as the user left it.
struct ValueEvidence {
  int handle;
  int flags;    // VYN_VALUE_EVIDENCE, VYN_VALUE_PROPAGATED_EVIDENCE, VYN_VALUE_CONTROLLED
  int outcome;  // the observed outcome
};

constexpr int kEvidenceBits = VYN_VALUE_EVIDENCE | VYN_VALUE_PROPAGATED_EVIDENCE | VYN_VALUE_CONTROLLED;

// Makes every value's evidence and propagated evidence what `saved` holds
// (values absent from it end without either), with relevance off so that
// nothing is refused or derived. True when some value had to change.
bool RestoreEvidence(VYN_network& net, const std::vector<ValueEvidence>& saved) {
  RelevanceOff off(net);
  bool changed = false;
  std::size_t next = 0;
  for (int h = net.GetFirstNode(); h >= 0; h = net.GetNextNode(h)) {
    VYN_nodeValue* v = net.GetNode(h)->Value();
    if (v == nullptr) continue;
    ValueEvidence want{h, 0, -1};
    if (next < saved.size() && saved[next].handle == h) want = saved[next++];
    int have = v->GetValueFlags() & kEvidenceBits;
    int outcome = v->IsObserved() ? v->GetEvidence() : -1;
    if (have == want.flags && outcome == want.outcome) continue;
    changed = true;
    if (have & VYN_VALUE_EVIDENCE) v->ClearEvidence();
    if (v->GetValueFlags() & VYN_VALUE_PROPAGATED_EVIDENCE) v->ClearPropagatedEvidence();
    if (want.flags & VYN_VALUE_EVIDENCE) {
      v->SetEvidence(want.outcome);
    } else if (want.flags & VYN_VALUE_PROPAGATED_EVIDENCE) {
      v->SetPropagatedEvidence(want.outcome);
    }
    if (want.flags & VYN_VALUE_CONTROLLED) {
      v->SetValueFlag(VYN_VALUE_CONTROLLED);
    } else {
      v->ClearValueFlag(VYN_VALUE_CONTROLLED);
    }
  }
  return changed;
}

// The node's current belief in one outcome; false when its beliefs are not
// valid or the outcome lies outside them.
bool ValidBelief(VYN_network& net, int h, int outcome, double& out) {
  VYN_nodeValue* v = net.GetNode(h)->Value();
  VYN_Dmatrix* beliefs = nullptr;
  if (v == nullptr || !v->IsValueValid() || v->GetValue(&beliefs) != VYN_NO_ERROR || beliefs == nullptr) {
    return false;
  }
  if (outcome < 0 || outcome >= beliefs->GetSize()) return false;
  out = beliefs->Subscript(outcome);
  return true;
}

}  // namespace

int VYN_network::UpdateBeliefs() {
  if (numberOfNodes == 0) return CallBNAlgorithm();
  bool influence = false;
  bool equation = false;
  bool hybrid = false;
  bool dynamic = false;
  for (int h = GetFirstNode(); h >= 0; h = GetNextNode(h)) {
    if (entries[h].temporalType == VYN_TEMPORAL_PLATE) {
      dynamic = true;
      break;
    }
    const VYN_nodeDefinition* def = entries[h].node->Definition();
    if (def == nullptr) continue;
    int type = def->GetType();
    if (type & (VYN_TYPE_DECISION | VYN_TYPE_UTILITY)) influence = true;
    if (type == VYN_EQUATION || type == VYN_EQUATION_SCC) equation = true;
    if (type == VYN_DCHILDHPARENT || type == VYN_DISTRIBUTION || type == VYN_HEQUATION) hybrid = true;
  }

  if (dynamic) {
    AlgorithmRunner run = FindRunner(AlgorithmFamily::kDynamic, 0);
    if (run == nullptr) return VYN_OUT_OF_RANGE;
    // The unrolled work must not trigger updates of this network.
    const bool autoUpdate = (networkFlags & VYN_NET_AUTO_UPDATE) != 0;
    networkFlags &= ~VYN_NET_AUTO_UPDATE;
    int res = run(*this);
    if (autoUpdate) networkFlags |= VYN_NET_AUTO_UPDATE;
    return res;
  }
  if (influence) {
    if (equation || hybrid) {
      return ErrorH.LogError(VYN_OUT_OF_RANGE, "Unable to handle hybrid networks in influence diagrams.");
    }
    return CallIDAlgorithm();
  }
  if (equation) return CallEqAlgorithm();
  if (hybrid) return CallHBNAlgorithm();
  return CallBNAlgorithm();
}

int VYN_network::CallBNAlgorithm() {
  AlgorithmRunner run = FindRunner(AlgorithmFamily::kBayesian, defaultBNAlgorithm);
  if (run == nullptr) return VYN_OUT_OF_RANGE;
  SoftEvidenceContext context(*this);
  int res = context.Open();
  if (res != VYN_NO_ERROR) return res;
  res = run(*this);
  context.Close();
  return res;
}

int VYN_network::CallIDAlgorithm() {
  int res = InitializeNodeValues();
  if (res != VYN_NO_ERROR) return res;
  AlgorithmRunner run = FindRunner(AlgorithmFamily::kInfluenceDiagram, defaultIDAlgorithm);
  return run != nullptr ? run(*this) : VYN_OUT_OF_RANGE;
}

int VYN_network::InitializeNodeValues() {
  for (int h = GetFirstNode(); h >= 0; h = GetNextNode(h)) {
    VYN_node* node = entries[h].node;
    VYN_nodeValue* value = node->Value();
    if (value == nullptr) continue;
    int k = node->Definition() != nullptr ? node->Definition()->GetNumberOfOutcomes() : 1;
    if (k < 1) k = 1;
    VYN_Dmatrix* table = nullptr;
    const bool indexed = value->GetIndexingParents().NumItems() > 0;
    value->ClearIndexingParents();
    if (value->GetValue(&table) == VYN_NO_ERROR && table != nullptr &&
        (indexed || table->GetNumberOfDimensions() != 1 || table->GetSize() != k)) {
      int res = table->Setup(&k, 1);
      if (res != VYN_NO_ERROR) return ErrorH.LogError(res);
      table->FillWith(0.0);
    }
    value->ClearValueFlag(VYN_VALUE_VALID);
  }
  return VYN_NO_ERROR;
}

int VYN_network::CallEqAlgorithm() {
  AlgorithmRunner run = FindRunner(AlgorithmFamily::kEquation, 0);
  return run != nullptr ? run(*this) : VYN_OUT_OF_RANGE;
}

int VYN_network::CallHBNAlgorithm() {
  AlgorithmRunner run = FindRunner(AlgorithmFamily::kHybrid, defaultHBNAlgorithm);
  return run != nullptr ? run(*this) : VYN_OUT_OF_RANGE;
}

bool VYN_network::CalcProbEvidence(double& p, bool useChainRule) {
  for (int h = GetFirstNode(); dbn && h >= 0; h = GetNextNode(h)) {
    if (entries[h].temporalType != VYN_TEMPORAL_PLATE) continue;
    // A dynamic network answers for its unrolled network.
    VYN_network flat;
    std::vector<int> map;
    if (dbn->Unroll(flat, map) != VYN_NO_ERROR) {
      p = -1.0;
      return false;
    }
    return flat.CalcProbEvidence(p, useChainRule);
  }
  // Both methods see the tables as every belief update does.
  VYN_tableNoise noise;
  if (noise.Check(*this) != VYN_NO_ERROR) {
    p = -1.0;
    return false;
  }
  TargetsKeeper targets(*this);
  if (useChainRule) return CalcProbEvidence_ChainRule(p);
  return CalcProbEvidence_JoinTree(p) || CalcProbEvidence_ChainRule(p);
}

double VYN_network::ProbEvidenceOfObserved() {
  TargetsKeeper targets(*this);
  ClearAllTargets();
  for (int h = GetFirstNode(); h >= 0; h = GetNextNode(h)) {
    const VYN_nodeValue* v = entries[h].node->Value();
    if (v == nullptr || (v->GetValueFlags() & VYN_VALUE_EVIDENCE) == 0) continue;
    const VYN_intArray& parents = entries[h].parents;
    for (int i = 0; i < parents.NumItems(); ++i) {
      if (IsTarget(parents.Subscript(i)) == 0) SetTarget(parents.Subscript(i));
    }
  }
  return TsClusteringProbE(this);
}

int VYN_network::ZeroProbabilityNode() {
  TargetsKeeper targets(*this);
  const VYN_intArray& order = PartialOrdering();
  std::vector<int> nodes;
  for (int i = 0; i < order.NumItems(); ++i) nodes.push_back(order.Subscript(i));
  std::vector<int> invalid;
  for (int h : nodes) {
    const VYN_nodeValue* v = entries[h].node->Value();
    if (v != nullptr && !v->IsValueValid()) invalid.push_back(h);
  }
  // The probability of the first k nodes: a prefix of the partial order
  // holds its nodes' ancestors, so the reduction keeps exactly them. Once 0
  // it stays 0 for every longer prefix.
  auto prefix = [&](std::size_t k) {
    ClearAllTargets();
    for (std::size_t i = 0; i < k; ++i) SetTarget(nodes[i]);
    return TsClusteringProbE(this);
  };
  int culprit = -1;
  if (!nodes.empty() && prefix(nodes.size()) == 0.0) {
    std::size_t possible = 0;  // the longest prefix known to have a probability above 0
    std::size_t impossible = nodes.size();
    while (impossible - possible > 1) {
      const std::size_t middle = possible + (impossible - possible) / 2;
      const double p = prefix(middle);
      if (p < 0.0) break;
      if (p == 0.0) {
        impossible = middle;
      } else {
        possible = middle;
      }
    }
    if (impossible - possible == 1) culprit = nodes[impossible - 1];
  }
  // Nodes left alone by a reduction get their beliefs written on the way.
  for (int h : invalid) entries[h].node->Value()->ClearValueFlag(VYN_VALUE_VALID);
  return culprit;
}

bool VYN_network::CalcProbEvidence_JoinTree(double& p) {
  VYN_tableNoise noise;
  if (noise.Check(*this) != VYN_NO_ERROR) {
    p = -1.0;
    return false;
  }
  TargetsKeeper targets(*this);
  bool soft = false;
  for (int h = GetFirstNode(); h >= 0 && !soft; h = GetNextNode(h)) {
    const VYN_nodeValue* v = entries[h].node->Value();
    soft = v != nullptr && (v->GetValueFlags() & VYN_VALUE_SOFT_EVIDENCE) != 0;
  }
  if (!soft) {
    p = ProbEvidenceOfObserved();
    return p >= 0.0;
  }

  // Soft evidence conditions, as in every belief update: P(e | s) =
  // P(e, s) / P(s), with s the observations of the temporary likelihood
  // nodes, once with the hard evidence and once with it hidden.
  p = -1.0;
  SoftEvidenceContext context(*this);
  if (context.Open() != VYN_NO_ERROR) return false;
  const double joint = ProbEvidenceOfObserved();
  if (joint < 0.0) return false;
  const std::vector<int>& temporary = context.Temporary();
  std::vector<std::pair<int, int>> hidden;
  for (int h = GetFirstNode(); h >= 0; h = GetNextNode(h)) {
    VYN_nodeValue* v = entries[h].node->Value();
    if (v == nullptr || !v->IsObserved()) continue;
    if (std::find(temporary.begin(), temporary.end(), h) != temporary.end()) continue;
    const int bits = v->GetValueFlags() & (VYN_VALUE_EVIDENCE | VYN_VALUE_PROPAGATED_EVIDENCE);
    hidden.emplace_back(h, bits);
    v->ClearValueFlag(bits);
  }
  const double softOnly = ProbEvidenceOfObserved();
  for (const auto& h : hidden) entries[h.first].node->Value()->SetValueFlag(h.second);
  context.Close();
  // Soft evidence of probability 0 leaves nothing to condition on.
  if (!(softOnly > 0.0)) return false;
  p = joint / softOnly;
  return true;
}

bool VYN_network::CalcProbEvidence_ChainRule(double& p) {
  TargetsKeeper targets(*this);
  const int savedMask = changeMask;
  const int savedFlags = networkFlags;
  std::vector<ValueEvidence> saved;
  for (int h = GetFirstNode(); h >= 0; h = GetNextNode(h)) {
    const VYN_nodeValue* v = entries[h].node->Value();
    if (v != nullptr && v->IsObserved()) {
      saved.push_back({h, v->GetValueFlags() & kEvidenceBits, v->GetEvidence()});
    }
  }

  // Take all evidence away quietly, remembering the real evidence in partial
  // order; propagated evidence is derived again as evidence comes back.
  networkFlags &= ~VYN_NET_RELEVANCE;
  std::vector<std::pair<int, int>> recorded;
  const VYN_intArray& order = PartialOrdering();
  for (int i = 0; i < order.NumItems(); ++i) {
    VYN_nodeValue* v = entries[order.Subscript(i)].node->Value();
    if (v == nullptr || !v->IsObserved()) continue;
    if (v->GetValueFlags() & VYN_VALUE_EVIDENCE) recorded.emplace_back(order.Subscript(i), v->GetEvidence());
    v->ClearValueFlag(VYN_VALUE_EVIDENCE | VYN_VALUE_VALID | VYN_VALUE_PROPAGATED_EVIDENCE);
  }
  ClearAllTargets();
  // Relevance derives the evidence that earlier evidence forces. Updating
  // after every re-entered observation would compute nothing used here.
  networkFlags |= VYN_NET_RELEVANCE;
  networkFlags &= ~VYN_NET_AUTO_UPDATE;

  p = 1.0;
  int previous = -1;
  for (const auto& entry : recorded) {
    const int h = entry.first;
    const int outcome = entry.second;
    VYN_nodeValue* v = entries[h].node->Value();
    if (v->GetValueFlags() & VYN_VALUE_PROPAGATED_EVIDENCE) {
      // Forced by the evidence so far: probability 1, or 0 when it forces
      // another outcome.
      if (v->GetEvidence() != outcome) {
        p = 0.0;
        break;
      }
      continue;
    }
    if (previous >= 0) UnSetTarget(previous);
    SetTarget(h);
    previous = h;
    InvalidateAllBeliefs();
    double belief = 0.0;
    if (UpdateBeliefs() != VYN_NO_ERROR || !ValidBelief(*this, h, outcome, belief)) {
      p = -1.0;
      break;
    }
    p *= belief;
    if (p == 0.0) break;  // impossible evidence; nothing later changes that
    if (v->SetEvidence(outcome) != VYN_NO_ERROR) {
      p = -1.0;
      break;
    }
  }

  // Whatever happened, the user's evidence, flags and mask come back.
  ClearAllTargets();
  networkFlags = savedFlags;
  changeMask = savedMask;
  if (RestoreEvidence(*this, saved)) InvalidateAllBeliefs();
  return p != -1.0;
}

// Settings

void VYN_network::SetDefaultBNAlgorithm(int id) {
  if (id >= VYN_ALG_BN_CLUSTERING && id <= VYN_ALG_BN_RECURSIVE_DECOMP) defaultBNAlgorithm = id;
}

void VYN_network::SetDefaultHBNAlgorithm(int id) {
  if (id >= VYN_ALG_HBN_HEPIS && id <= VYN_ALG_HBN_HLOGIC) defaultHBNAlgorithm = id;
}

void VYN_network::SetDefaultIDAlgorithm(int id) {
  if (id == VYN_ALG_ID_COOPER || id == VYN_ALG_ID_SHACHTER) defaultIDAlgorithm = id;
}

int VYN_network::SetNumberOfDiscretizationSamples(int n) {
  numberOfDiscretizationSamples = n;
  return n;
}

void VYN_network::EnableAutoDiscretize(bool on) {
  if (on == autoDiscretize) return;
  InvalidateAllBeliefs();
  autoDiscretize = on;
}

int VYN_network::SetEPISParams(const VYN_EPISParams& params) {
  if (!params.IsValid()) return VYN_OUT_OF_RANGE;
  episParams = params;
  return VYN_NO_ERROR;
}

int VYN_network::SetLBPParams(const VYN_LBPParams& params) {
  if (params.propagationLength <= 0) return VYN_OUT_OF_RANGE;
  lbpParams = params;
  return VYN_NO_ERROR;
}

int VYN_network::SetAnnealedMAPParams(const VYN_AnnealedMAPParams& params) {
  if (!params.IsValid()) return VYN_OUT_OF_RANGE;
  annealedMAPParams = params;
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
  if (res == VYN_NO_ERROR) InvalidateAllBeliefs();
  return res;
}

int VYN_network::GetMaxTemporalOrder() const { return dbn ? dbn->GetMaxOrder() : 0; }

int VYN_network::GetMaxTemporalOrder(int handle) const {
  VYN_dbnImpl* extension = Dbn();
  return extension != nullptr ? extension->GetMaxOrder(handle) : VYN_OUT_OF_MEMORY;
}

int VYN_network::AddTemporalArc(int parent, int child, int order) {
  VYN_dbnImpl* extension = Dbn();
  return extension != nullptr ? extension->AddArc(parent, child, order) : VYN_OUT_OF_MEMORY;
}

int VYN_network::RemoveTemporalArc(int parent, int child, int order) {
  VYN_dbnImpl* extension = Dbn();
  return extension != nullptr ? extension->DeleteArc(parent, child, order) : VYN_OUT_OF_MEMORY;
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

// Cases

int VYN_network::GetNumberOfCases() const { return caseManager->GetNumberOfCases(); }

VYN_simpleCase* VYN_network::GetCase(int index) const { return caseManager->GetCase(index); }

VYN_simpleCase* VYN_network::GetCase(const std::string& name) const {
  return caseManager->GetCase(name);
}

VYN_simpleCase* VYN_network::AddCase(const std::string& name) { return caseManager->AddCase(name); }

int VYN_network::DeleteCase(int index) { return caseManager->DeleteCase(index); }

void VYN_network::DeleteAllCases() { caseManager->DeleteAllCases(); }

void VYN_network::EnableSyncCases(bool on) { caseManager->EnableSync(on); }

bool VYN_network::IsEnableSyncCases() const { return caseManager->IsSyncEnabled(); }

// Files

namespace {

// The speaker of each format id (index 1 to 8, index 0 unused). A format
// whose speaker is not built into the engine has a null maker and answers as
// an unknown format.

std::array<VYN_fileFormatMaker, VYN_FORMAT_XVYN + 1>& FormatMakers() {
  static std::array<VYN_fileFormatMaker, VYN_FORMAT_XVYN + 1> makers = [] {
    std::array<VYN_fileFormatMaker, VYN_FORMAT_XVYN + 1> table = {};
    for (int f = VYN_FORMAT_ERGO; f <= VYN_FORMAT_XVYN; ++f) {
      table[static_cast<std::size_t>(f)] = VYN_BuiltInFileFormat(f);
    }
    return table;
  }();
  return makers;
}

struct FormatExtension {
  const char* extension;
  int format;
};

// Compared in this order, without regard to case.
const FormatExtension kFormatExtensions[] = {
    {"xvyn", VYN_FORMAT_XVYN}, {"qvyn", VYN_FORMAT_XVYN}, {"erg", VYN_FORMAT_ERGO},
    {"dne", VYN_FORMAT_NETICA}, {"dsc", VYN_FORMAT_MICROSOFT}, {"vyn", VYN_FORMAT_VYN},
    {"net", VYN_FORMAT_HUGIN},  {"dxp", VYN_FORMAT_KI},       {"xml03", VYN_FORMAT_XML},
};

// The format id of the text after the name's last ".", or -2.
int FormatFromName(const char* name) {
  if (name == nullptr) return VYN_OUT_OF_RANGE;
  const char* dot = std::strrchr(name, '.');
  if (dot == nullptr) return VYN_OUT_OF_RANGE;
  for (const FormatExtension& e : kFormatExtensions) {
    if (EqualNoCase(dot + 1, e.extension)) return e.format;
  }
  return VYN_OUT_OF_RANGE;
}

}  // namespace

int VYN_network::RegisterFileFormat(int format, VYN_fileFormatMaker maker) {
  if (format < VYN_FORMAT_ERGO || format > VYN_FORMAT_XVYN) return VYN_OUT_OF_RANGE;
  FormatMakers()[static_cast<std::size_t>(format)] = maker;
  return VYN_NO_ERROR;
}

VYN_fileFormatMaker VYN_network::FindFileFormat(int format) {
  if (format < VYN_FORMAT_ERGO || format > VYN_FORMAT_XVYN) return nullptr;
  return FormatMakers()[static_cast<std::size_t>(format)];
}

VYN_fileFormat* VYN_network::CreateFileFormat(const char* name, int& format) {
  if (format == VYN_FORMAT_BY_EXTENSION) format = FormatFromName(name);
  VYN_fileFormatMaker maker = FindFileFormat(format);
  if (maker == nullptr) {
    ErrorH.LogError(VYN_OUT_OF_RANGE, "Unknown File Format");
    return nullptr;
  }
  VYN_fileFormat* speaker = maker(this);
  if (speaker == nullptr) ErrorH.LogError(VYN_OUT_OF_MEMORY);
  return speaker;
}

int VYN_network::ReadFile(const char* name, int format, void* extension) {
  std::unique_ptr<VYN_fileFormat> speaker(CreateFileFormat(name, format));
  if (!speaker) return VYN_OUT_OF_RANGE;
  if (name == nullptr) return ErrorH.LogError(VYN_OUT_OF_RANGE, "No file name to read");
  if (extension != nullptr) speaker->SetUserExtension(extension);
  // A read that cannot begin leaves the network as it was.
  int probed = speaker->ProbeFile(name);
  if (probed != VYN_NO_ERROR) return probed;

  Flush();
  // No relevance notification acts while the file builds the network.
  int savedMask = changeMask;
  changeMask = 0;
  readingFlags = VYN_READING_FILE;
  if (speaker->SuppressIdInUse()) readingFlags |= VYN_SUPPRESS_ID_IN_USE;
  if (speaker->SuppressAcyclic()) readingFlags |= VYN_SUPPRESS_ACYCLIC;
  int res = speaker->ReadNetwork(name);
  speaker.reset();
  readingFlags = 0;
  changeMask = savedMask;

  // Their findings are logged; they never turn a read into a failure.
  if (res == VYN_NO_ERROR) {
    CheckReadiness(1);
    CheckConsistency(1);
  }
  return res;
}

int VYN_network::WriteFile(const char* name, int format, void* extension) {
  if (format == VYN_FORMAT_BY_EXTENSION) format = FormatFromName(name);
  if (format == VYN_FORMAT_KI) {
    return ErrorH.LogError(VYN_OUT_OF_RANGE, "Writing to KI file format not supported.");
  }
  std::unique_ptr<VYN_fileFormat> speaker(CreateFileFormat(name, format));
  if (!speaker) return VYN_OUT_OF_RANGE;
  if (name == nullptr) return ErrorH.LogError(VYN_OUT_OF_RANGE, "No file name to write");
  if (extension != nullptr) speaker->SetUserExtension(extension);
  return speaker->WriteNetwork(name);
}

// Value-of-information request

VYN_valueOfInformation::VYN_valueOfInformation() = default;

void VYN_valueOfInformation::CheckReadiness(int) { SetFlagTo(VYN_OBJECT_READY, network != nullptr); }

void VYN_valueOfInformation::CheckConsistency(int) {
  bool ok = network != nullptr;
  auto isDecision = [&](int h) {
    const VYN_node* node = network->GetNode(h);
    return node != nullptr && node->Definition() != nullptr &&
           (node->Definition()->GetType() & VYN_TYPE_DECISION) != 0;
  };
  auto allNodes = [&](const VYN_intArray& handles) {
    for (int i = 0; i < handles.NumItems(); ++i) {
      if (network->GetNode(handles.Subscript(i)) == nullptr) return false;
    }
    return true;
  };
  ok = ok && isDecision(decisionPoint) && isDecision(informedDecision) && allNodes(decisionSequence) &&
       allNodes(observedNodes);
  SetFlagTo(VYN_OBJECT_CONSISTENT, ok);
}
