#include "network/network.h"

#include "foundation/errorstrings.h"
#include "foundation/idarray.h"
#include "network/casemanager.h"
#include "network/dbnimpl.h"
#include "network/extradefinition.h"
#include "network/node.h"
#include "network/nodecost.h"
#include "network/nodedef.h"
#include "network/nodeval.h"
#include "network/refusal.h"
#include "network/submodel.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>
#include <string>
#include <utility>

// The network's node table: nodes and their identifiers, copies of the
// whole network, selection marks, targets, settings and cases. The graph,
// the evidence and relevance reactions, inference, files and the temporal
// operations have files of their own (network*.cpp).

namespace {

bool StartsWithAt(const char* id) { return id != nullptr && id[0] == '@'; }

// Whether a node copy came out whole: a ready source gives a ready copy
// with every part the source has, each ready (one that is not ready gives an
// empty node); a fast copy has no information. The node copy reports no
// failure of its own: a part it could not copy whole is missing.
bool CopyIsWhole(const VYN_node& source, const VYN_node& copy, bool fast) {
  if (!source.IsReady()) return true;
  auto kept = [](const VYN_object* from, const VYN_object* to) {
    return from == nullptr || (to != nullptr && to->IsReady());
  };
  return copy.IsReady() && (fast || kept(source.Info(), copy.Info())) &&
         kept(source.Definition(), copy.Definition()) && kept(source.Value(), copy.Value()) &&
         kept(source.ObservCost(), copy.ObservCost()) && kept(source.ExtraDefinition(), copy.ExtraDefinition());
}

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
  improperTable = source.improperTable;
  forcedBy = source.forcedBy;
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
  improperTable = false;
  forcedBy = -1;
  VYN_object::CleanUp(deep);
}

void VYN_nodeEntry::Swap(VYN_nodeEntry& other) {
  std::swap(node, other.node);
  std::swap(temporalType, other.temporalType);
  std::swap(entryFlags, other.entryFlags);
  std::swap(improperTable, other.improperTable);
  std::swap(forcedBy, other.forcedBy);
  parents.Swap(other.parents);
  children.Swap(other.children);
  costParents.Swap(other.costParents);
  costChildren.Swap(other.costChildren);
}

bool VYN_network::HasTypeBits(const VYN_node* node, int bits) {
  return node != nullptr && node->Definition() != nullptr && (node->Definition()->GetType() & bits) != 0;
}

// Construction and the table

VYN_network::VYN_network() {
  Construct();
  SetUp(50, 50);
}

VYN_network::VYN_network(int initialCapacity, int initialGrowStep) {
  Construct();
  SetUp(initialCapacity, initialGrowStep);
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
  ForgetEvidenceState();
  idIndex.Restart();
  numberOfNodes = 0;
  growStep = 50;
  numberOfTargets = 0;
  numberOfSamples = 1000;
  numberOfDiscretizationSamples = 10000;
  faultNameFormat = VYN_SHOWAS_NODESTATE;
  caseManager = std::make_unique<VYN_caseManager>(*this);
  submodels = std::make_unique<VYN_submodelHandler>();
}

int VYN_network::SetUp(int newCapacity, int newGrowStep) {
  CleanUp(1);
  // A network that could not be set up is not ready, which its maker checks
  // (IsReady): the engine makes networks inside its calls (copies aside,
  // the temporal extension's, an algorithm's own), whose answer says what
  // the shortage stopped. A constructor has no answer; only one a user makes
  // outside any call logs it.
  const bool say = !VYN_memoryGuard::AnyRunning() && !VYN_quietRefusals::Active();
  VYN_quietRefusals quietSteps;
  growStep = newGrowStep > 0 ? newGrowStep : 50;
  int slots = newCapacity > 0 ? newCapacity : 50;
  entries.reset(new (std::nothrow) VYN_nodeEntry[slots]);
  if (!entries) return say ? ErrorH.LogError(VYN_OUT_OF_MEMORY) : VYN_OUT_OF_MEMORY;
  capacity = slots;
  allocatedSlots = slots;
  int res = submodels->ReCreate(this);
  if (res != VYN_NO_ERROR) return say ? ErrorH.LogError(res) : res;
  Header().SetId("Unnamed");
  Header().SetName("Unnamed");
  CheckReadiness(0);
  return VYN_NO_ERROR;
}

int VYN_network::ReCreate(int newCapacity, int newGrowStep) {
  // The new table and submodel tree are made before anything goes, so that
  // a lack of memory leaves the network as it was.
  return VYN_AnswerOutOfMemory(this, "re-create the network", -1, [&] {
    const int slots = newCapacity > 0 ? newCapacity : 50;
    std::unique_ptr<VYN_nodeEntry[]> table(new (std::nothrow) VYN_nodeEntry[slots]);
    if (!table) return VYN_OUT_OF_MEMORY;
    auto tree = std::make_unique<VYN_submodelHandler>();
    int res = tree->ReCreate(this);
    VYN_submodel* main = res == VYN_NO_ERROR ? tree->GetSubmodel(VYN_MAIN_SUBMODEL) : nullptr;
    if (res == VYN_NO_ERROR && main == nullptr) res = VYN_OUT_OF_MEMORY;
    if (res == VYN_NO_ERROR) res = main->header.SetId("Unnamed");
    if (res == VYN_NO_ERROR) res = main->header.SetName("Unnamed");
    if (res != VYN_NO_ERROR) return res == VYN_OUT_OF_MEMORY ? res : ErrorH.LogError(res);

    CleanUp(1);
    growStep = newGrowStep > 0 ? newGrowStep : 50;
    entries = std::move(table);
    capacity = slots;
    allocatedSlots = slots;
    // The handler stays the same object: references to it stay good.
    submodels->Swap(*tree);
    submodels->SetNetwork(this);
    CheckReadiness(0);
    return VYN_NO_ERROR;
  });
}

int VYN_network::Grow() { return GrowTo(static_cast<long long>(capacity) + growStep); }

int VYN_network::Reserve(int more) {
  long long wanted = static_cast<long long>(numberOfNodes) + (more > 0 ? more : 0);
  if (wanted <= capacity) return VYN_NO_ERROR;
  const int res = GrowTo(wanted);
  return res == VYN_OUT_OF_MEMORY ? VYN_RefuseOutOfMemory(this, "make room for more nodes in the network", -1) : res;
}

int VYN_network::GrowTo(long long wanted) {
  if (wanted > INT_MAX) return VYN_OUT_OF_MEMORY;
  int newCapacity = static_cast<int>(wanted);
  if (newCapacity > allocatedSlots) {
    // The storage grows by half at least; slots beyond the capacity stay
    // fresh until the capacity reaches them.
    long long slots = std::max<long long>(wanted, static_cast<long long>(allocatedSlots) * 3 / 2);
    if (slots > INT_MAX) slots = wanted;
    std::unique_ptr<VYN_nodeEntry[]> table(new (std::nothrow) VYN_nodeEntry[static_cast<std::size_t>(slots)]);
    if (!table) return VYN_OUT_OF_MEMORY;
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

void VYN_network::ForgetEvidenceState() {
  knownAcyclic = true;
  maybeObserved = false;
  maybeSoft = false;
  maybeImproper = false;
  maybeValid = false;
  newlyValid.clear();
  walkRun = WalkRun::kNone;
  maybePropagated = false;
  deriveEverything = false;
  forcedConflict = false;
  unannouncedEvidence = -1;
  observedCandidates.clear();
  observedListed = true;
}

void VYN_network::AssumeAnyEvidenceState() {
  maybeObserved = true;
  maybeSoft = true;
  maybeImproper = true;
  maybeValid = true;
  walkRun = WalkRun::kNone;
  maybePropagated = true;
  deriveEverything = true;
  observedListed = false;
  takenFlags = networkFlags & (VYN_NET_RELEVANCE | VYN_NET_FUNCTION_DETERMINE);
}

void VYN_network::DeleteAllNodesQuietly() {
  for (int i = 0; i < capacity; ++i) {
    if (entries[i].node != nullptr) EmptySlot(i);
  }
  idIndex.Restart();
  ForgetEvidenceState();
  numberOfNodes = 0;
  numberOfTargets = 0;
}

// Nodes

int VYN_network::AddNode(int type, const char* id) {
  // The node's parts are made by public calls, which leave the message to
  // this one.
  const int res = [&] {
    VYN_quietRefusals quietParts;
    return VYN_StatusOrOutOfMemory([&] { return PlaceNode(type, id); });
  }();
  if (res != VYN_OUT_OF_MEMORY) return res;
  // A reader names its line itself, after the code.
  if ((readingFlags & VYN_READING_FILE) != 0) return ErrorH.LogError(res);
  // The node is named as the caller named it.
  if (id == nullptr) return VYN_RefuseOutOfMemory(this, "add a node to the network", -1);
  return VYN_RefuseFormat(this, VYN_OUT_OF_MEMORY, "Not enough memory to add node [%.255s] to the network", id);
}

int VYN_network::PlaceNode(int type, const char* id) {
  char generated[32];
  if (id == nullptr) {
    CreateUniqueNodeIdentifier(generated, sizeof generated);
    id = generated;
  }
  if ((readingFlags & VYN_SUPPRESS_ID_IN_USE) == 0 && !StartsWithAt(id) &&
      IsThisIdentifierInUse(id, -1)) {
    ErrorH.LogError(VYN_DUPLICATED_IDENTIFIER);
    return VYN_RefuseIdentifier(this, VYN_DUPLICATED_IDENTIFIER, "A new node", id, HolderOf(id, -1) + " has it");
  }
  int handle = FindHole();
  if (handle < 0) return handle;

  VYN_node* node = new (std::nothrow) VYN_node(VYN_NO_DEFINITION, handle, this);
  // A node without its information could not be made either.
  if (node != nullptr && (node->Info() == nullptr || node->ObservCost() == nullptr)) {
    delete node;
    node = nullptr;
  }
  if (node == nullptr) return VYN_OUT_OF_MEMORY;
  entries[handle].node = node;
  entries[handle].temporalType = VYN_TEMPORAL_NORMAL;

  // Should memory run out on the way, the node goes again.
  bool counted = false;
  int res = VYN_StatusOrOutOfMemory([&] {
    // Through the header: a lack of memory is reported once, below.
    VYN_header& header = node->Info()->header;
    int made = header.SetId(id);
    if (made != VYN_NO_ERROR && made != VYN_OUT_OF_MEMORY) {
      char replacement[32];
      made = CreateUniqueNodeIdentifier(replacement, sizeof replacement);
      if (made == VYN_NO_ERROR) made = header.SetId(replacement);
      if (made != VYN_NO_ERROR && made != VYN_OUT_OF_MEMORY) made = VYN_OUT_OF_RANGE;
    }
    if (made == VYN_NO_ERROR) made = header.SetName(id);
    if (made != VYN_NO_ERROR) return made;
    entries[handle].entryFlags = 0;
    ++numberOfNodes;
    counted = true;
    // A kind that cannot be made leaves the node without definition or
    // value; one that cannot be made for lack of memory leaves no node.
    made = node->CreateDefinition(type);
    if (made != VYN_NO_ERROR && made != VYN_OUT_OF_MEMORY) ErrorH.LogError(made);
    if (made != VYN_OUT_OF_MEMORY) {
      made = node->CreateValue(type);
      if (made != VYN_NO_ERROR && made != VYN_OUT_OF_MEMORY) ErrorH.LogError(made);
    }
    return made == VYN_OUT_OF_MEMORY ? made : VYN_NO_ERROR;
  });
  if (res != VYN_NO_ERROR) {
    EmptySlot(handle);
    if (counted) --numberOfNodes;
    return res;
  }

  node->InheritAspect();
  node->CheckReadiness(1);
  NoteTableColumns(handle);
  TakeFlagsWritten();
  return handle;
}

int VYN_network::DeleteNode(int handle) {
  return VYN_AnswerOutOfMemory(this, "delete", handle, [&] {
    return IsOccupied(handle) ? DeleteOccupied(handle) : VYN_RefuseHandle(this, handle);
  });
}

// Every child's definition and every cost child's table lets the node go on
// a copy aside first, so that running out of memory there leaves the network
// as it was. Then the arcs go one by one, each with its relevance reaction
// (children's arcs first, then parents', then the cost arcs), which cannot
// run out of memory but for the reactions.
int VYN_network::DeleteOccupied(int handle) {
  VYN_nodeEntry& entry = entries[handle];
  std::vector<VYN_definitionAside> definitions(static_cast<std::size_t>(entry.children.NumItems()));
  std::vector<bool> inPlace(definitions.size(), false);
  for (std::size_t i = 0; i < definitions.size(); ++i) {
    const int child = entry.children.Subscript(static_cast<int>(i));
    int res = definitions[i].Start(entries[child].node->Definition());
    if (res != VYN_NO_ERROR) return VYN_RefuseOutOfMemory(this, "delete", handle);
    VYN_nodeDefinition* target = definitions[i].Target();
    if (target == nullptr) continue;
    if (!definitions[i].Aside()) {
      // A kind that cannot change aside lets the node go in place, later.
      inPlace[i] = true;
      continue;
    }
    res = target->RemoveParent(handle);
    // Any other failure is not looked at: the definition keeps what it held.
    if (res != VYN_NO_ERROR) definitions[i].Drop();
    if (res == VYN_OUT_OF_MEMORY) return VYN_RefuseOutOfMemory(this, "delete", handle);
  }
  std::vector<VYN_costAside> costs(static_cast<std::size_t>(entry.costChildren.NumItems()));
  for (std::size_t i = 0; i < costs.size(); ++i) {
    const int child = entry.costChildren.Subscript(static_cast<int>(i));
    int res = costs[i].Start(entries[child].node->ObservCost());
    if (res == VYN_NO_ERROR && costs[i].Target() != nullptr) {
      res = costs[i].Target()->RemoveParent(handle) == VYN_OUT_OF_MEMORY ? VYN_OUT_OF_MEMORY : VYN_NO_ERROR;
    }
    if (res != VYN_NO_ERROR) return VYN_RefuseOutOfMemory(this, "delete", handle);
  }

  // The temporal extension as it is to be without the node, made aside; it
  // takes the extension's place at the end.
  std::unique_ptr<VYN_dbnImpl> temporal;
  if (dbn && VYN_StatusOrOutOfMemory([&] { return dbn->PrepareNodeDeletion(handle, temporal); }) != VYN_NO_ERROR) {
    return VYN_RefuseOutOfMemory(this, "delete", handle);
  }

  // From here on nothing needs memory but the change path, which takes a
  // change it cannot work out as one that invalidates everything.
  // An observed node with several parents loses its evidence first, as one
  // change: its parent arcs then go as those of a node that no derivation
  // reads (with thousands of parents, an observed node's derivation would
  // run again for each). With one parent or none that change would only
  // cost a walk more.
  VYN_nodeValue* ownValue = entry.node->Value();
  if (entry.parents.NumItems() > 1 && ownValue != nullptr &&
      (ownValue->GetValueFlags() & (VYN_VALUE_EVIDENCE | VYN_VALUE_SOFT_EVIDENCE)) != 0) {
    VYN_StatusOrOutOfMemory([&] { return ownValue->ClearEvidence(); });
  }
  for (std::size_t i = 0; entry.children.NumItems() > 0; ++i) {
    const int child = entry.children.Subscript(0);
    if (i < definitions.size()) {
      definitions[i].Commit();
      if (inPlace[i]) VYN_StatusOrOutOfMemory([&] { return definitions[i].Target()->RemoveParent(handle); });
    }
    entry.children.DeleteShorterSide(0);
    entries[child].parents.DeleteDistinct(handle);
    RelevanceArcRemoved(handle, child);
  }
  // The node's own definition goes with it: where nothing reads it
  // meanwhile, it is not reshaped for each parent, and whether it can be is
  // not looked at.
  VYN_nodeDefinition* own = entry.node->Definition();
  const bool tellOwn = own != nullptr && (entry.parents.NumItems() < 2 || !DefinitionUnreadWhileParentsGo(handle));
  while (entry.parents.NumItems() > 0) {
    const int parent = entry.parents.Subscript(0);
    if (tellOwn) VYN_StatusOrOutOfMemory([&] { return own->RemoveParent(parent); });
    entry.parents.DeleteShorterSide(0);
    entries[parent].children.DeleteDistinct(handle);
    RelevanceArcRemoved(parent, handle);
  }
  for (std::size_t i = 0; entry.costChildren.NumItems() > 0; ++i) {
    const int child = entry.costChildren.Subscript(0);
    if (i < costs.size()) costs[i].Commit();
    entry.costChildren.DeleteShorterSide(0);
    entries[child].costParents.DeleteDistinct(handle);
    ArcChanged(handle, child, false, false);
  }
  while (entry.costParents.NumItems() > 0) {
    const int parent = entry.costParents.Subscript(0);
    entry.costParents.DeleteShorterSide(0);
    entries[parent].costChildren.DeleteDistinct(handle);
    DropGroupCost(parent);
    ArcChanged(parent, handle, false, false);
  }
  if (entry.entryFlags & VYN_ENTRY_TARGET) --numberOfTargets;
  EmptySlot(handle);
  if (temporal) dbn.swap(temporal);
  VYN_StatusOrOutOfMemory([&] {
    caseManager->OnNodeDeleted(handle);
    return VYN_NO_ERROR;
  });
  --numberOfNodes;
  TakeFlagsWritten();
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
  // While a file is read, a node may take any identifier that no other node
  // has: the network's identifier is its main submodel's ("Sub0" after the
  // read emptied it, then the one the file gives), and a file may name a
  // node as it names the network or a submodel; every node of the file
  // comes back under its own identifier.
  if ((readingFlags & VYN_READING_FILE) != 0) return 0;
  return submodels->IsThisIdentifierInUse(id) == 1 ? 1 : 0;
}

std::string VYN_network::HolderOf(const char* id, int except) const {
  const int node = LookUpId(id, except);
  if (node >= 0) return VYN_NodeRef(this, node);
  return std::string("submodel [") + id + "]";
}

int VYN_network::LookUpId(const char* id, int except) const {
  // Nodes without an identifier answer "" and are not indexed; a scan also
  // serves while the index is incomplete.
  bool scan = !idIndex.IsComplete() || id[0] == '\0';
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
  if (id == nullptr || id[0] == '\0') return;
  // When memory runs out the lookups scan the table until it is rebuilt.
  idIndex.Add(id, handle);
}

void VYN_network::UnindexId(const char* id, int handle) {
  if (id == nullptr || id[0] == '\0') return;
  idIndex.Remove(id, handle);
}

void VYN_network::RebuildIdIndex() {
  idIndex.Restart();
  idIndex.Prepare(static_cast<std::size_t>(numberOfNodes));
  for (int i = 0; i < capacity && idIndex.IsComplete(); ++i) {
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
    // The header answers the refusal with VYN_ILLEGAL_IDENTIFIER.
    VYN_RefuseIdentifier(this, VYN_ILLEGAL_IDENTIFIER, VYN_NodeSubject(this, handle), newId,
                         HolderOf(newId, handle) + " has it");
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
    if (!built) return VYN_OUT_OF_MEMORY;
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
      target.improperTable = source.improperTable;
      target.forcedBy = source.forcedBy;
      target.temporalType = source.temporalType;
    }
    // The slot only ever holds this network's own copy of the node.
    if (res == VYN_NO_ERROR && source.node != nullptr) {
      target.node = fast ? new (std::nothrow) VYN_node(*source.node, true)
                         : new (std::nothrow) VYN_node(*source.node);
      if (target.node == nullptr || !CopyIsWhole(*source.node, *target.node, fast)) res = VYN_OUT_OF_MEMORY;
    }
  }
  if (res != VYN_NO_ERROR) {
    for (int i = 0; i < other.capacity; ++i) delete built[i].node;
    return res;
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
  // The copied values hold the source's propagated evidence, derived as the
  // source took its flags.
  takenFlags = other.takenFlags;
  deriveEverything = other.deriveEverything;
  forcedConflict = other.forcedConflict;
  faultNameFormat = other.faultNameFormat;
  noisyMAXRelevance = other.noisyMAXRelevance;
  if (other.annealedMAPParams.IsValid()) annealedMAPParams = other.annealedMAPParams;
  if (other.episParams.IsValid()) episParams = other.episParams;
  if (other.lbpParams.propagationLength > 0) lbpParams = other.lbpParams;
}

void VYN_network::TakeSettings(const VYN_network& other) {
  CopySettings(other);
  annealedMAPParams = other.annealedMAPParams;
  episParams = other.episParams;
  lbpParams = other.lbpParams;
}

namespace {

// Logs the lack of memory of a copy of source into target; -42.
int RefuseCopy(const VYN_network& target, const VYN_network& source) {
  const char* id = source.Header().GetId();
  return VYN_RefuseFormat(&target, VYN_OUT_OF_MEMORY, "Not enough memory to copy the network [%.255s]",
                          id != nullptr ? id : "");
}

}  // namespace

int VYN_network::Copy(const VYN_network& other, bool dropTemporal) {
  const int res = VYN_StatusOrOutOfMemory([&] { return CopyWhole(other, dropTemporal); });
  return res == VYN_OUT_OF_MEMORY ? RefuseCopy(*this, other) : res;
}

int VYN_network::CopyWhole(const VYN_network& other, bool dropTemporal) {
  if (!other.IsReady()) return VYN_Refuse(this, VYN_OBJECT_NOT_READY, "A network that is not ready cannot be copied");
  if (&other == this) {
    if (dropTemporal) {
      for (int i = 0; i < capacity; ++i) entries[i].temporalType = VYN_TEMPORAL_NORMAL;
      dbn.reset();
    }
    return VYN_NO_ERROR;
  }
  // Everything is built first, so a failure leaves this network untouched;
  // the node table last, since its copies of the nodes are owned by no one
  // until it is handed over.
  std::unique_ptr<VYN_caseManager> cases;
  std::unique_ptr<VYN_submodelHandler> tree;
  std::unique_ptr<VYN_dbnImpl> extension;
  int res = VYN_NO_ERROR;
  // What cannot be made is said once, below.
  VYN_quietRefusals quietParts;
  try {
    cases = std::make_unique<VYN_caseManager>(*this, *other.caseManager);
    tree = std::make_unique<VYN_submodelHandler>();
    if (!dropTemporal && other.dbn) {
      extension = std::make_unique<VYN_dbnImpl>(*this);
      if (extension->CopyFrom(*other.dbn) != VYN_NO_ERROR) res = VYN_OUT_OF_MEMORY;
    }
  } catch (const std::bad_alloc&) {
    res = VYN_OUT_OF_MEMORY;
  }
  if (res == VYN_NO_ERROR) res = (*tree = *other.submodels);
  if (res == VYN_OBJECT_NOT_READY) {
    // A source whose submodel tree is not usable (a fast copy, or one
    // cleaned up) gives a fresh tree that keeps the source's header.
    VYN_submodel* main = tree->GetSubmodel(VYN_MAIN_SUBMODEL);
    res = main != nullptr ? (main->header = other.Header()) : VYN_OUT_OF_MEMORY;
  }
  VYN_creation creationCopy;
  VYN_userProperties propertiesCopy;
  VYN_intArray ordering;
  if (res == VYN_NO_ERROR) res = (creationCopy = other.creation);
  if (res == VYN_NO_ERROR) res = (propertiesCopy = other.userProperties);
  if (res == VYN_NO_ERROR) res = (ordering = other.partialOrdering);
  if (res != VYN_NO_ERROR) return res == VYN_OUT_OF_MEMORY ? res : ErrorH.LogError(res);
  std::unique_ptr<VYN_nodeEntry[]> table;
  res = CopyTable(other, false, table);
  if (res != VYN_NO_ERROR) return res;

  CleanUp(1);
  dbn = std::move(extension);
  caseManager = std::move(cases);
  entries = std::move(table);
  capacity = other.capacity;
  allocatedSlots = other.capacity;
  knownAcyclic = other.knownAcyclic;
  // The copied values may carry evidence, soft evidence and valid beliefs.
  AssumeAnyEvidenceState();
  for (int i = 0; i < capacity; ++i) {
    if (dropTemporal) entries[i].temporalType = VYN_TEMPORAL_NORMAL;
    if (entries[i].node == nullptr) continue;
    ++numberOfNodes;
    entries[i].node->SetNetwork(this);
  }
  RebuildIdIndex();
  creation.Swap(creationCopy);
  userProperties.Swap(propertiesCopy);
  // The handler stays the same object: references to it stay good.
  submodels->Swap(*tree);
  submodels->SetNetwork(this);
  CopySettings(other);
  partialOrdering.Swap(ordering);
  CheckReadiness(0);
  return VYN_NO_ERROR;
}

int VYN_network::Clone(const VYN_network& other) { return Copy(other, false); }

int VYN_network::FastCopy(VYN_network& other) {
  if (&other == this) return VYN_NO_ERROR;
  std::unique_ptr<VYN_nodeEntry[]> table;
  int res = VYN_StatusOrOutOfMemory([&] { return CopyTable(other, true, table); });
  if (res == VYN_OUT_OF_MEMORY) return RefuseCopy(*this, other);
  if (res != VYN_NO_ERROR) return ErrorH.LogError(res);

  CleanUp(1);
  entries = std::move(table);
  capacity = other.capacity;
  allocatedSlots = other.capacity;
  knownAcyclic = other.knownAcyclic;
  // The copied values may carry evidence, soft evidence and valid beliefs.
  AssumeAnyEvidenceState();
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
  // The submodel tree is made afresh first: without memory for it nothing
  // goes.
  const int res = submodels->Flush();
  if (res != VYN_NO_ERROR) return res;
  FlushAllButSubmodels();
  return VYN_NO_ERROR;
}

void VYN_network::FlushAllButSubmodels() {
  DeleteAllNodesQuietly();
  numberOfSamples = 1000;
  numberOfDiscretizationSamples = 10000;
  partialOrdering.Flush();
  caseManager->DeleteAllCases();
  dbn.reset();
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
    try {
      std::string message = std::string("ERROR: Node [") + node->GetId() +
                            "] is not consistent. Inference may not be correct";
      ErrorH.LogError(VYN_OBJECT_NOT_CONSISTENT, message.c_str());
    } catch (const std::bad_alloc&) {
      ErrorH.LogError(VYN_OBJECT_NOT_CONSISTENT);
    }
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

// Another use of the marks of the invalidation walk ends a run of walks
// over them.
int VYN_network::SetFlag(int mask) {
  if (mask & ~VYN_ENTRY_TARGET) EndWalkRun();
  for (int i = 0; i < capacity; ++i) entries[i].entryFlags |= mask;
  return VYN_NO_ERROR;
}

int VYN_network::CleanFlag(int mask) {
  if (mask & ~VYN_ENTRY_TARGET) EndWalkRun();
  for (int i = 0; i < capacity; ++i) entries[i].entryFlags &= ~mask;
  return VYN_NO_ERROR;
}

int VYN_network::CleanFlag() {
  EndWalkRun();
  for (int i = 0; i < capacity; ++i) entries[i].entryFlags = 0;
  return VYN_NO_ERROR;
}

int VYN_network::GetEntryFlags(int handle) const {
  if (handle < 0 || handle >= capacity) return 0;
  return entries[handle].entryFlags;
}

// Targets and test groups

int VYN_network::SetTarget(int node) {
  if (!IsOccupied(node)) return VYN_RefuseHandle(this, node);
  if (entries[node].entryFlags & VYN_ENTRY_TARGET) {
    return VYN_Refuse(this, VYN_OUT_OF_RANGE, VYN_NodeSubject(this, node) + " is already a target");
  }
  entries[node].entryFlags |= VYN_ENTRY_TARGET;
  ++numberOfTargets;
  return VYN_NO_ERROR;
}

int VYN_network::UnSetTarget(int node) {
  if (!IsOccupied(node)) return VYN_RefuseHandle(this, node);
  if ((entries[node].entryFlags & VYN_ENTRY_TARGET) == 0) {
    return VYN_Refuse(this, VYN_OUT_OF_RANGE, VYN_NodeSubject(this, node) + " is not a target");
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

// Settings

namespace {

// Stores id in the default algorithm setting when it is one of the family's
// (known); else the setting stays, and since the setters return nothing the
// log alone tells why.
void SetDefaultAlgorithm(const VYN_network* net, int& setting, int id, bool known, const char* family) {
  if (known) {
    setting = id;
    return;
  }
  VYN_Refuse(net, VYN_OUT_OF_RANGE,
             "Algorithm " + std::to_string(id) + " is not " + family + ": the default stays " +
                 std::to_string(setting));
}

}  // namespace

void VYN_network::SetDefaultBNAlgorithm(int id) {
  SetDefaultAlgorithm(this, defaultBNAlgorithm, id, id >= VYN_ALG_BN_CLUSTERING && id <= VYN_ALG_BN_RECURSIVE_DECOMP,
                      "a Bayesian-network algorithm (0 to 12)");
}

void VYN_network::SetDefaultHBNAlgorithm(int id) {
  SetDefaultAlgorithm(this, defaultHBNAlgorithm, id, id >= VYN_ALG_HBN_HEPIS && id <= VYN_ALG_HBN_HLOGIC,
                      "a hybrid-network algorithm (13 to 16)");
}

void VYN_network::SetDefaultIDAlgorithm(int id) {
  SetDefaultAlgorithm(this, defaultIDAlgorithm, id, id == VYN_ALG_ID_COOPER || id == VYN_ALG_ID_SHACHTER,
                      "an influence-diagram algorithm (0 or 1)");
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
  return VYN_AnswerOutOfMemory(this, "refuse the EPIS parameters", -1, [&] {
    if (!params.IsValid()) return VYN_Refuse(this, VYN_OUT_OF_RANGE, "EPIS parameters refused: " + params.BrokenRule());
    episParams = params;
    return VYN_NO_ERROR;
  });
}

int VYN_network::SetLBPParams(const VYN_LBPParams& params) {
  return VYN_AnswerOutOfMemory(this, "refuse the loopy belief propagation parameters", -1, [&] {
    if (params.propagationLength <= 0) {
      return VYN_Refuse(this, VYN_OUT_OF_RANGE, "Loopy belief propagation parameters refused: " + params.BrokenRule());
    }
    lbpParams = params;
    return VYN_NO_ERROR;
  });
}

int VYN_network::SetAnnealedMAPParams(const VYN_AnnealedMAPParams& params) {
  return VYN_AnswerOutOfMemory(this, "refuse the annealed MAP parameters", -1, [&] {
    if (!params.IsValid()) {
      return VYN_Refuse(this, VYN_OUT_OF_RANGE, "Annealed MAP parameters refused: " + params.BrokenRule());
    }
    annealedMAPParams = params;
    return VYN_NO_ERROR;
  });
}

// Cases

int VYN_network::GetNumberOfCases() const { return caseManager->GetNumberOfCases(); }

VYN_simpleCase* VYN_network::GetCase(int index) const { return caseManager->GetCase(index); }

VYN_simpleCase* VYN_network::GetCase(const std::string& name) const {
  return caseManager->GetCase(name);
}

VYN_simpleCase* VYN_network::AddCase(const std::string& name) {
  VYN_simpleCase* made = nullptr;
  VYN_AnswerOutOfMemory(this, "add a case to the network", -1, [&] {
    made = caseManager->AddCase(name);
    return VYN_NO_ERROR;
  });
  return made;
}

int VYN_network::DeleteCase(int index) { return caseManager->DeleteCase(index); }

void VYN_network::DeleteAllCases() { caseManager->DeleteAllCases(); }

void VYN_network::EnableSyncCases(bool on) { caseManager->EnableSync(on); }

bool VYN_network::IsEnableSyncCases() const { return caseManager->IsSyncEnabled(); }
