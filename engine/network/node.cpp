#include "network/node.h"

#include "foundation/errorstrings.h"
#include "foundation/intarray.h"
#include "network/dbnimpl.h"
#include "network/extradefinition.h"
#include "network/memoryguard.h"
#include "network/network.h"
#include "network/nodecost.h"
#include "network/nodedef.h"
#include "network/nodeval.h"
#include "network/refusal.h"
#include "network/submodel.h"

#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

namespace {

// The built-in row of a definition type id, or null.
const VYN_nodeKind* BuiltInKind(int type) {
  size_t count = 0;
  const VYN_nodeKind* rows = VYN_BuiltInNodeKinds(count);
  for (size_t i = 0; i < count; i++) {
    if (rows[i].type == type) return &rows[i];
  }
  return nullptr;
}

// The kinds known to the factories: the built-in rows, which a program (a
// test) may replace or remove through VYN_node::RegisterKind and
// UnregisterKind.
std::vector<VYN_nodeKind>& KindTable() {
  static std::vector<VYN_nodeKind> table = [] {
    size_t count = 0;
    const VYN_nodeKind* rows = VYN_BuiltInNodeKinds(count);
    return std::vector<VYN_nodeKind>(rows, rows + count);
  }();
  return table;
}

}  // namespace

// nodeInfo

VYN_nodeInfo::VYN_nodeInfo() { SetFlag(VYN_OBJECT_READY); }

VYN_nodeInfo::VYN_nodeInfo(const VYN_nodeInfo& source) : VYN_object() {
  if (source.IsReady()) {
    header = source.header;
    screenInfo = source.screenInfo;
    userProperties = source.userProperties;
  }
  SetFlag(VYN_OBJECT_READY);
}

int VYN_nodeInfo::operator=(const VYN_nodeInfo& source) {
  return VYN_AnswerOutOfMemory(nullptr, "copy the information of a node", -1, [&] {
    if (!source.IsReady()) return VYN_OBJECT_NOT_READY;
    if (&source == this) return VYN_NO_ERROR;
    // The properties are copied aside first and the header assignment changes
    // nothing when it fails, so running out of memory changes nothing.
    VYN_userProperties properties;
    int res = (properties = source.userProperties);
    if (res == VYN_NO_ERROR) res = (header = source.header);
    if (res != VYN_NO_ERROR) return res;
    userProperties.Swap(properties);
    screenInfo = source.screenInfo;
    return VYN_NO_ERROR;
  });
}

VYN_nodeInfo::~VYN_nodeInfo() = default;

// Kinds

int VYN_node::RegisterKind(const VYN_nodeKind& kind) {
  const VYN_nodeKind* builtIn = BuiltInKind(kind.type);
  if (builtIn == nullptr || kind.valueType != builtIn->valueType || kind.newDefinition == nullptr ||
      kind.newValue == nullptr) {
    return ErrorH.LogError(VYN_OUT_OF_RANGE, "Node kind not accepted by the factories");
  }
  std::vector<VYN_nodeKind>& table = KindTable();
  for (VYN_nodeKind& k : table) {
    if (k.type == kind.type) {
      k = kind;
      return VYN_NO_ERROR;
    }
  }
  table.push_back(kind);
  return VYN_NO_ERROR;
}

int VYN_node::UnregisterKind(int type) {
  std::vector<VYN_nodeKind>& table = KindTable();
  for (size_t i = 0; i < table.size(); i++) {
    if (table[i].type == type) {
      table.erase(table.begin() + static_cast<std::ptrdiff_t>(i));
      return VYN_NO_ERROR;
    }
  }
  return VYN_OUT_OF_RANGE;
}

const VYN_nodeKind* VYN_node::FindKind(int type) {
  for (const VYN_nodeKind& k : KindTable()) {
    if (k.type == type) return &k;
  }
  return nullptr;
}

int VYN_node::NodeTypeFromName(const char* name) {
  if (name == nullptr) return VYN_OUT_OF_RANGE;
  size_t count = 0;
  const VYN_nodeKind* rows = VYN_BuiltInNodeKinds(count);
  for (size_t i = 0; i < count; i++) {
    if (rows[i].name != nullptr && std::strcmp(rows[i].name, name) == 0) return rows[i].type;
  }
  return VYN_OUT_OF_RANGE;
}

// Node

int VYN_node::IdOwner::OnIdChanging(const char* oldId, const char* newId) {
  if (node->network == nullptr) return 1;
  return node->network->OnNodeIdChanging(node->handle, oldId != nullptr ? oldId : "", newId);
}

void VYN_node::IdOwner::OnIdRefused(const VYN_header& header, const char* newId) {
  const char* id = header.GetId();
  const std::string subject = id != nullptr && id[0] != '\0' ? std::string("Node [") + id + "]" : "A new node";
  VYN_RefuseIdentifier(node->network, VYN_ILLEGAL_IDENTIFIER, subject, newId, VYN_IDENTIFIER_RULE);
}

void VYN_node::Empty() {
  info = nullptr;
  definition = nullptr;
  value = nullptr;
  observCost = nullptr;
  extraDefinition = nullptr;
  network = nullptr;
  handle = -1;
  submodel = VYN_MAIN_SUBMODEL;
  light = false;
  ClearFlag(VYN_OBJECT_READY);
}

VYN_node::VYN_node(int type, int nodeHandle, VYN_network* net) : idOwner(this) {
  Empty();
  if (net == nullptr) return;
  network = net;
  handle = nodeHandle;
  info = new (std::nothrow) VYN_nodeInfo();
  if (info != nullptr) info->header.AssociateWithNode(&idOwner);
  // A failed factory leaves the node without that part (and not ready); the
  // network's AddNode builds with type 0 and reports its own factory calls.
  CreateDefinition(type);
  CreateValue(type);
  observCost = new (std::nothrow) VYN_nodeCost(handle, network);
  CheckReadiness(0);
}

VYN_node::VYN_node(VYN_node& source) : VYN_object(), idOwner(this) {
  Empty();
  if (!source.IsReady()) return;
  network = source.network;
  handle = source.handle;
  submodel = source.submodel;
  light = source.light;
  // Some parts' copies throw when memory runs out: the node is then left
  // empty and not ready.
  try {
    CopyParts(source);
  } catch (const std::bad_alloc&) {
    ReleaseParts();
  }
  CheckReadiness(0);
}

void VYN_node::CopyParts(VYN_node& source) {
  if (source.info != nullptr) {
    // An information that cannot be copied whole is left out.
    info = new (std::nothrow) VYN_nodeInfo();
    if (info != nullptr && (*info = *source.info) != VYN_NO_ERROR) {
      delete info;
      info = nullptr;
    }
    if (info != nullptr) info->header.AssociateWithNode(&idOwner);
  }
  if (source.definition != nullptr) CreateDefinition(*source.definition);
  if (source.value != nullptr) CreateValue(*source.value);
  if (source.observCost != nullptr) {
    observCost = VYN_WholeCopy<VYN_nodeCost>(*source.observCost);
    if (observCost != nullptr) observCost->SetNetworkAndHandle(network, handle);
  }
  if (source.extraDefinition != nullptr) {
    extraDefinition = VYN_WholeCopy<VYN_extraDefinition>(*source.extraDefinition);
    if (extraDefinition != nullptr) extraDefinition->SetNetworkAndHandle(network, handle);
  }
}

VYN_node::VYN_node(VYN_node& source, bool) : VYN_object(), idOwner(this) {
  Empty();
  FastCopy(source);
}

VYN_node::~VYN_node() { VYN_node::CleanUp(0); }

void VYN_node::ReleaseParts() {
  delete info;
  delete definition;
  delete value;
  delete observCost;
  delete extraDefinition;
  info = nullptr;
  definition = nullptr;
  value = nullptr;
  observCost = nullptr;
  extraDefinition = nullptr;
}

void VYN_node::CleanUp(int deep) {
  if (deep != 0) {
    if (info != nullptr) info->CleanUp(deep);
    if (definition != nullptr) definition->CleanUp(deep);
    if (value != nullptr) value->CleanUp(deep);
    if (observCost != nullptr) observCost->CleanUp(deep);
    if (extraDefinition != nullptr) extraDefinition->CleanUp(deep);
  }
  ReleaseParts();
  ClearFlag(VYN_OBJECT_READY);
}

bool VYN_node::PartsHave(int bit) const {
  bool infoOk = info != nullptr ? (info->GetFlags() & bit) != 0 : light;
  return infoOk && definition != nullptr && (definition->GetFlags() & bit) != 0 &&
         value != nullptr && (value->GetFlags() & bit) != 0;
}

void VYN_node::CheckReadiness(int deep) {
  if (deep != 0) {
    if (info != nullptr) info->CheckReadiness(deep);
    if (definition != nullptr) definition->CheckReadiness(deep);
    if (value != nullptr) value->CheckReadiness(deep);
  }
  SetFlagTo(VYN_OBJECT_READY, PartsHave(VYN_OBJECT_READY));
}

void VYN_node::CheckConsistency(int deep) {
  if (deep != 0) {
    if (info != nullptr) info->CheckConsistency(deep);
    if (definition != nullptr) definition->CheckConsistency(deep);
    if (value != nullptr) value->CheckConsistency(deep);
  }
  SetFlagTo(VYN_OBJECT_CONSISTENT, PartsHave(VYN_OBJECT_CONSISTENT));
}

int VYN_node::FastCopy(VYN_node& source) {
  return VYN_AnswerOutOfMemory(source.network, "copy", source.handle, [&] {
    if (&source == this) return VYN_NO_ERROR;
    // A node with parts takes the copy made aside in a node of its own,
    // whole or not at all.
    if (info != nullptr || definition != nullptr || value != nullptr || observCost != nullptr ||
        extraDefinition != nullptr) {
      VYN_node made(0, -1, nullptr);
      const int res = made.CopyLight(source);
      if (res != VYN_NO_ERROR) return res;
      ReleaseParts();
      std::swap(definition, made.definition);
      std::swap(value, made.value);
      std::swap(observCost, made.observCost);
      std::swap(extraDefinition, made.extraDefinition);
      network = source.network;
      handle = source.handle;
      submodel = source.submodel;
      light = true;
      SetFlag(VYN_OBJECT_READY);
      return VYN_NO_ERROR;
    }
    return CopyLight(source);
  });
}

int VYN_node::CopyLight(VYN_node& source) {
  ReleaseParts();
  network = source.network;
  handle = source.handle;
  submodel = source.submodel;
  light = true;
  // A part that cannot be copied for lack of memory is missing; the answer
  // says so.
  int res = VYN_NO_ERROR;
  try {
    if (source.definition != nullptr) res = CreateDefinition(*source.definition);
    int valueRes = source.value != nullptr ? CreateValue(*source.value) : VYN_NO_ERROR;
    if (res == VYN_NO_ERROR) res = valueRes;
    if (source.observCost != nullptr) {
      observCost = VYN_WholeCopy<VYN_nodeCost>(*source.observCost);
      if (observCost != nullptr) observCost->SetNetworkAndHandle(network, handle);
      if (observCost == nullptr && res == VYN_NO_ERROR) res = VYN_OUT_OF_MEMORY;
    }
    if (source.extraDefinition != nullptr) {
      extraDefinition = VYN_WholeCopy<VYN_extraDefinition>(*source.extraDefinition, true);
      if (extraDefinition != nullptr) extraDefinition->SetNetworkAndHandle(network, handle);
      if (extraDefinition == nullptr && res == VYN_NO_ERROR) res = VYN_OUT_OF_MEMORY;
    }
  } catch (const std::bad_alloc&) {
    res = VYN_OUT_OF_MEMORY;
  }
  SetFlag(VYN_OBJECT_READY);
  return res;
}

int VYN_node::operator=(VYN_node& source) {
  return VYN_AnswerOutOfMemory(network, "copy into", handle, [&] {
    if (!source.IsReady()) return VYN_OBJECT_NOT_READY;
    if (&source == this) return VYN_NO_ERROR;
    // Every part is assigned; the first that runs out of memory is answered.
    int res = VYN_NO_ERROR;
    auto note = [&res](int code) {
      if (res == VYN_NO_ERROR && code == VYN_OUT_OF_MEMORY) res = code;
    };
    try {
      if (info != nullptr && source.info != nullptr && source.info->IsReady()) {
        note(*info = *source.info);
        info->CheckReadiness(0);
      }
      if (definition != nullptr && source.definition != nullptr) note(*definition = *source.definition);
      if (value != nullptr && source.value != nullptr) note(*value = *source.value);
      if (observCost != nullptr && source.observCost != nullptr) note(*observCost = *source.observCost);
      if (extraDefinition != nullptr && source.extraDefinition != nullptr) {
        note(*extraDefinition = *source.extraDefinition);
      }
    } catch (const std::bad_alloc&) {
      note(VYN_OUT_OF_MEMORY);
    }
    submodel = source.submodel;
    // The parts' own assignments copy the source's binding; they belong to
    // this node.
    BindParts();
    CheckReadiness(0);
    return res;
  });
}

void VYN_node::BindParts() {
  if (definition != nullptr) definition->SetNetworkAndHandle(network, handle);
  if (value != nullptr) value->SetNetworkAndHandle(network, handle);
  if (observCost != nullptr) observCost->SetNetworkAndHandle(network, handle);
  if (extraDefinition != nullptr) extraDefinition->SetNetworkAndHandle(network, handle);
}

// Factories

namespace {

// Puts the part a kind made in place of the node's old one; where it could
// not be made, or not whole, the old one stays (VYN_OUT_OF_MEMORY).
template <class Part>
int TakeMade(Part*& part, Part* made, bool whole) {
  if (!whole) {
    delete made;
    return VYN_OUT_OF_MEMORY;
  }
  delete part;
  part = made;
  return VYN_NO_ERROR;
}

}  // namespace

int VYN_node::CreateDefinition(int type) {
  return VYN_AnswerOutOfMemory(network, "make the definition of", handle, [&] {
    int res = ReplaceDefinition(type);
    if (res != VYN_NO_ERROR) return res;
    return FitExtraDefinition();
  });
}

int VYN_node::ReplaceDefinition(int type) {
  if (type == VYN_NO_DEFINITION) {
    delete definition;
    definition = nullptr;
    return VYN_NO_ERROR;
  }
  const VYN_nodeKind* kind = FindKind(type);
  if (kind == nullptr) return VYN_OUT_OF_RANGE;
  VYN_nodeDefinition* made = kind->newDefinition(handle, network);
  return TakeMade(definition, made, made != nullptr && MadeWhole(*made));
}

bool VYN_node::MadeWhole(const VYN_object& part) const {
  return part.IsReady() || network == nullptr || network->GetNode(handle) != this;
}

int VYN_node::FitExtraDefinition() {
  // Made, or fitted, after the definition is in place: it sizes itself by the
  // node's outcomes.
  if (extraDefinition != nullptr) return extraDefinition->FitToOutcomes();
  return definition != nullptr ? CreateExtraDefinition() : VYN_NO_ERROR;
}

int VYN_node::CreateValue(int type) {
  return VYN_AnswerOutOfMemory(network, "make the value of", handle, [&] {
    if (type == VYN_NO_DEFINITION) {
      delete value;
      value = nullptr;
      return VYN_NO_ERROR;
    }
    const VYN_nodeKind* kind = FindKind(type);
    if (kind == nullptr) return VYN_OUT_OF_RANGE;
    VYN_nodeValue* made = kind->newValue(handle, network);
    return TakeMade(value, made, made != nullptr && MadeWhole(*made));
  });
}

int VYN_node::CreateDefinition(VYN_nodeDefinition& source) {
  return VYN_AnswerOutOfMemory(network, "copy the definition of", handle, [&] {
    if (!source.IsReady()) return VYN_OBJECT_NOT_READY;
    int type = source.GetType();
    if (type == VYN_NO_DEFINITION) {
      delete definition;
      definition = nullptr;
      return VYN_NO_ERROR;
    }
    const VYN_nodeKind* kind = FindKind(type);
    if (kind == nullptr || kind->copyDefinition == nullptr) return VYN_OUT_OF_RANGE;
    VYN_nodeDefinition* made = kind->copyDefinition(source);
    if (made == nullptr) return VYN_OUT_OF_MEMORY;
    made->SetNetworkAndHandle(network, handle);
    delete definition;  // after the copy: source may be this node's own definition
    definition = made;
    // A node being copied gets its diagnosis extension afterwards.
    return extraDefinition != nullptr ? extraDefinition->FitToOutcomes() : VYN_NO_ERROR;
  });
}

int VYN_node::CreateValue(VYN_nodeValue& source) {
  return VYN_AnswerOutOfMemory(network, "copy the value of", handle, [&] {
    if (!source.IsReady()) return VYN_OBJECT_NOT_READY;
    int type = source.GetType();
    if (type == 0) {
      delete value;
      value = nullptr;
      return VYN_NO_ERROR;
    }
    const VYN_nodeKind* kind = nullptr;
    for (const VYN_nodeKind& k : KindTable()) {
      if (k.valueType == type && k.copyValue != nullptr) {
        kind = &k;
        break;
      }
    }
    if (kind == nullptr) return VYN_OUT_OF_RANGE;
    VYN_nodeValue* made = kind->copyValue(source);
    if (made == nullptr) return VYN_OUT_OF_MEMORY;
    made->SetNetworkAndHandle(network, handle);
    delete value;
    value = made;
    return VYN_NO_ERROR;
  });
}

int VYN_node::CreateExtraDefinition() {
  if (extraDefinition != nullptr) return VYN_NO_ERROR;
  std::unique_ptr<VYN_extraDefinition> made(new (std::nothrow) VYN_extraDefinition(handle, network));
  if (made == nullptr || !made->IsReady()) return VYN_OUT_OF_MEMORY;
  extraDefinition = made.release();
  return VYN_NO_ERROR;
}

// Type change

namespace {

// Holds back the network's reactions to changes while it lives, and the
// refusals its parts log (the type change names what it did itself).
class HeldChanges {
 public:
  explicit HeldChanges(VYN_network& net) : network(net), quiet(net.networkFlags & VYN_NET_QUIET_REFUSALS) {
    network.SuspendChanges();
    network.networkFlags |= VYN_NET_QUIET_REFUSALS;
  }
  ~HeldChanges() {
    network.networkFlags = (network.networkFlags & ~VYN_NET_QUIET_REFUSALS) | quiet;
    network.ResumeChanges();
  }
  HeldChanges(const HeldChanges&) = delete;
  HeldChanges& operator=(const HeldChanges&) = delete;

 private:
  VYN_network& network;
  const int quiet;
};

}  // namespace

// The type change runs under the memory guard, which keeps the temporal
// extension and, through the guarded steps inside (the arcs the structure
// checks drop), the children's definitions that change.
int VYN_node::ChangeType(int type) {
  return VYN_Guarded(network, handle, "change the type of", VYN_KEEP_NESTED | VYN_KEEP_TEMPORAL, 0,
                     [&] { return TakeType(type); });
}

int VYN_node::TakeType(int type) {
  if (definition != nullptr && definition->GetType() == type) return VYN_NO_ERROR;
  // Refused before anything changes: a node that had a type keeps a usable
  // definition and value, which its children's checks rely on.
  if (type == VYN_NO_DEFINITION || FindKind(type) == nullptr) {
    return VYN_AnswerOutOfMemory(network, "change the type of", handle, [&] {
      std::string message = "Node [" + std::string(GetId()) + "] cannot take the definition type " +
                            std::to_string(type);
      return ErrorH.LogError(VYN_OUT_OF_RANGE, message.c_str());
    });
  }
  if (network == nullptr) {
    const int res = SwapKind(type);
    if (res == VYN_OUT_OF_MEMORY) return VYN_RefuseOutOfMemory(network, "change the type of", handle);
    if (res != VYN_NO_ERROR) return ErrorH.LogError(res);
    CheckNetworkStructure(0);
    CheckReadiness(0);
    return VYN_NO_ERROR;
  }

  // The new kind may drop the arcs from the node's parents (those of a
  // decision), and its children's kinds the arcs from the node: the arc
  // lists are kept, to be put back when the change fails (the guard keeps
  // the definitions the dropped arcs change), and the network hears of the
  // change only once it is whole.
  VYN_arcListsAside arcs;
  if (arcs.Keep(*network, handle) != VYN_NO_ERROR) return VYN_OUT_OF_MEMORY;
  // The diagnosis extension follows the new outcomes: a copy of it is kept.
  std::unique_ptr<VYN_extraDefinition> keptExtra;
  const bool hadExtra = extraDefinition != nullptr;
  if (hadExtra) {
    keptExtra.reset(VYN_WholeCopy<VYN_extraDefinition>(*extraDefinition));
    if (keptExtra == nullptr) return VYN_RefuseOutOfMemory(network, "change the type of", handle);
    keptExtra->SetNetworkAndHandle(network, handle);
  }
  std::unique_ptr<VYN_nodeDefinition> oldDefinition;
  std::unique_ptr<VYN_nodeValue> oldValue;
  const int oldType = definition != nullptr ? definition->GetType() : VYN_NO_DEFINITION;
  int res = VYN_NO_ERROR;
  {
    HeldChanges held(*network);
    const int logged = VYN_LoggedCount();
    // A structure check that cannot let an arc go for lack of memory
    // reports it, or leaves the arc without a word: a second check that
    // finds more to drop tells the second case.
    auto lacked = [this, logged] {
      if (VYN_memoryGuard::Failed(network)) return true;
      for (int i = VYN_LoggedCount() - 1; i >= logged; --i) {
        if (ErrorH.GetError(i) == VYN_OUT_OF_MEMORY) return true;
      }
      return false;
    };
    bool swapped = false;
    // The temporal extension, which follows the new kind, is kept aside
    // over the whole change and put back when it fails for memory.
    // The children's tables are shaped by the node's number of outcomes: a
    // kind that has another number of them keeps no child (the children's
    // own checks see to a kind without outcomes). The arcs go while the old
    // definition stands in again, so that each child lets go of the parent
    // it has a table for.
    auto outcomes = [](const VYN_nodeDefinition* def) {
      const int n = def != nullptr ? def->GetNumberOfOutcomes() : 0;
      return n > 0 ? n : 0;
    };
    auto dropChildren = [&] {
      VYN_nodeDefinition* made = definition;
      definition = oldDefinition.release();
      int step = VYN_NO_ERROR;
      const VYN_intArray kept(Children());
      for (int i = 0; i < kept.NumItems() && step == VYN_NO_ERROR; ++i) {
        step = network->RemoveArc(handle, kept[i]) == VYN_OUT_OF_MEMORY ? VYN_OUT_OF_MEMORY : VYN_NO_ERROR;
      }
      oldDefinition.reset(definition);
      definition = made;
      return step;
    };
    auto steps = [&] {
      int step = SwapKind(type, &oldDefinition, &oldValue);
      swapped = step == VYN_NO_ERROR;
      const int before = outcomes(oldDefinition.get());
      const int after = outcomes(definition);
      if (step == VYN_NO_ERROR && before > 0 && after > 0 && after != before) {
        step = VYN_StatusOrOutOfMemory(dropChildren);
      }
      if (step == VYN_NO_ERROR) step = VYN_StatusOrOutOfMemory([&] { return CheckNetworkStructure(1); });
      if (step == VYN_NO_ERROR && lacked()) step = VYN_OUT_OF_MEMORY;
      if (step == VYN_NO_ERROR) {
        const int arcCount = NumberOfArcs();
        step = VYN_StatusOrOutOfMemory([&] { return CheckNetworkStructure(1); });
        if (step == VYN_NO_ERROR && (lacked() || NumberOfArcs() != arcCount)) step = VYN_OUT_OF_MEMORY;
      }
      return step;
    };
    // By reference: the function made of it allocates nothing.
    res = VYN_StatusOrOutOfMemory([&] { return network->KeepTemporalAside(std::ref(steps), handle); });
    if (res != VYN_NO_ERROR) {
      // Everything goes back as it was: the old pair (SwapKind put it back
      // itself when it failed), the diagnosis extension, the arcs and the
      // children's definitions.
      if (swapped) {
        delete definition;
        delete value;
        definition = oldDefinition.release();
        value = oldValue.release();
      }
      if (hadExtra) {
        extraDefinition->SwapContents(*keptExtra);
      } else {
        delete extraDefinition;
        extraDefinition = nullptr;
      }
      arcs.PutBack(*network);
      CheckReadiness(0);
    }
  }
  if (res == VYN_OUT_OF_MEMORY) return VYN_RefuseOutOfMemory(network, "change the type of", handle);
  if (res != VYN_NO_ERROR) return ErrorH.LogError(res);
  oldDefinition.reset();
  oldValue.reset();
  // From here on the change stands: what it reaches is worked out, or every
  // belief goes.
  VYN_memoryGuard::Commit(network);

  // The node may have become ready (a node made without type is not).
  CheckReadiness(0);
  // What a change of an arc or of the kind reaches is worked out now; where
  // it cannot be, the change stands and every belief goes.
  VYN_StatusOrOutOfMemory([&] {
    // The arcs that went: looked up in a set only where some went (a hub
    // keeps its thousands of children).
    auto gone = [](const VYN_intArray& before, const VYN_intArray& now, auto tell) {
      if (before.NumItems() == now.NumItems()) return;
      std::unordered_set<int> kept;
      for (int i = 0; i < now.NumItems(); ++i) kept.insert(now[i]);
      for (int i = 0; i < before.NumItems(); ++i) {
        if (kept.count(before[i]) == 0) tell(before[i]);
      }
    };
    // Each arc that the new kind, or a child's kind, does not keep is named.
    auto removed = [&](int parent, int child) {
      VYN_Refuse(network, VYN_WRONG_NODE_TYPE,
                 "The type change of " + VYN_NodeRef(network, handle) + " to " + definition->GetTypeName() +
                     " removes the arc from " + VYN_NodeRef(network, parent) + " to " + VYN_NodeRef(network, child));
      network->RelevanceArcRemoved(parent, child);
    };
    gone(arcs.Parents(), network->GetParents(handle), [&](int parent) { removed(parent, handle); });
    gone(arcs.Children(), network->GetChildren(handle), [&](int child) { removed(handle, child); });
    return network->OnTypeChanged(handle, oldType);
  });
  return VYN_NO_ERROR;
}

int VYN_node::NumberOfArcs() const {
  int n = Parents().NumItems() + Children().NumItems();
  const VYN_intArray& children = Children();
  for (int i = 0; i < children.NumItems(); ++i) n += network->GetParents(children[i]).NumItems();
  return n;
}

int VYN_node::SwapKind(int type, std::unique_ptr<VYN_nodeDefinition>* keptDefinition,
                       std::unique_ptr<VYN_nodeValue>* keptValue) {
  std::unique_ptr<VYN_nodeDefinition> oldDefinition(definition);
  std::unique_ptr<VYN_nodeValue> oldValue(value);
  definition = nullptr;
  value = nullptr;

  // The new parts take over what they can; what they cannot take is left
  // behind, but running out of memory fails the change. The diagnosis lists
  // follow the outcomes the new definition ended with (a utility kind has
  // none), which its Clone may have taken over or not.
  auto memoryOnly = [](int code) { return code == VYN_OUT_OF_MEMORY ? code : VYN_NO_ERROR; };
  auto replace = [&] {
    int made = ReplaceDefinition(type);
    if (made == VYN_NO_ERROR) made = CreateValue(type);
    if (made == VYN_NO_ERROR && oldDefinition != nullptr) {
      const int taken = definition->Clone(*oldDefinition);
      // A kind that takes nothing over from the old one (it may have
      // emptied itself first) is made afresh, as for a new node: its
      // outcomes and a table for the node's parents.
      if (taken != VYN_NO_ERROR) made = taken == VYN_OUT_OF_MEMORY ? taken : ReplaceDefinition(type);
    }
    if (made == VYN_NO_ERROR && oldValue != nullptr) made = memoryOnly(value->Clone(*oldValue));
    if (made == VYN_NO_ERROR) made = FitExtraDefinition();
    // The temporal extension's definitions of the node take the new kind
    // too (ChangeType keeps the extension aside over the whole change).
    VYN_dbnImpl* extension = network != nullptr ? network->FindDbn() : nullptr;
    if (made == VYN_NO_ERROR && extension != nullptr) made = extension->OnChangeType(handle);
    return made;
  };
  const int res = VYN_StatusOrOutOfMemory(replace);
  if (res != VYN_NO_ERROR) {
    // The old pair goes back.
    delete definition;
    delete value;
    definition = oldDefinition.release();
    value = oldValue.release();
    return res;
  }
  // Kept for the caller, who may still put them back; else they go.
  if (keptDefinition != nullptr) *keptDefinition = std::move(oldDefinition);
  if (keptValue != nullptr) *keptValue = std::move(oldValue);
  return VYN_NO_ERROR;
}

int VYN_node::ChangeType(const char* name) {
  return VYN_AnswerOutOfMemory(network, "change the type of", handle, [&] {
    int type = NodeTypeFromName(name);
    if (type < 0) {
      std::string message = "Node [" + std::string(GetId()) + "]: unknown definition type name [" +
                            std::string(name != nullptr ? name : "") + "]";
      return ErrorH.LogError(VYN_OUT_OF_RANGE, message.c_str());
    }
    return ChangeType(type);
  });
}

int VYN_node::CheckNetworkStructure(int children) {
  if (definition != nullptr) definition->CheckParentsStructure();
  if (children == 0 || network == nullptr) return VYN_NO_ERROR;
  // A child's check may remove its arc from this node, so walk a copy.
  VYN_intArray list(Children());
  for (int i = 0; i < list.NumItems(); i++) {
    VYN_node* child = network->GetNode(list[i]);
    if (child != nullptr && child->Definition() != nullptr) {
      child->Definition()->CheckParentsStructure();
    }
  }
  return VYN_NO_ERROR;
}

// Identity

int VYN_node::SetId(const char* id) {
  if (info == nullptr) {
    return ErrorH.LogError(VYN_OUT_OF_RANGE, "Node without information cannot take an identifier");
  }
  // The header answers a lack of memory without a message.
  return VYN_AnswerOutOfMemory(network, "change the identifier of", handle,
                                      [&] { return info->header.SetId(id); });
}

const char* VYN_node::GetId() const {
  if (info == nullptr || info->header.GetId() == nullptr) return "";
  return info->header.GetId();
}

const char* VYN_node::GetUserProperty(const char* name) const {
  if (info == nullptr || name == nullptr) return nullptr;
  int index = info->userProperties.FindProperty(name);
  if (index < 0) return nullptr;
  return info->userProperties.GetPropertyValue(index);
}

// Placement

int VYN_node::SetSubmodel(int submodelHandle) {
  if (network == nullptr) return VYN_OUT_OF_RANGE;
  // The slot must lie in the handler's table and be used.
  if (submodelHandle < 0 || network->Submodels().GetSubmodel(submodelHandle) == nullptr) {
    return VYN_Refuse(network, VYN_OUT_OF_RANGE,
                      "Node [" + std::string(GetId()) + "] cannot move to submodel handle " +
                          std::to_string(submodelHandle) + ": there is no such submodel");
  }
  submodel = submodelHandle;
  return VYN_NO_ERROR;
}

int VYN_node::SetSubmodel(const char* identifier) {
  if (identifier == nullptr) {
    return VYN_Refuse(network, VYN_OUT_OF_RANGE,
                      "Node [" + std::string(GetId()) + "] cannot move to a submodel: no identifier given");
  }
  int found = network != nullptr ? network->Submodels().FindSubmodel(identifier) : VYN_OUT_OF_RANGE;
  if (found < 0) {
    ErrorH.LogError(VYN_ILLEGAL_IDENTIFIER, "Unknown submodel");
    return VYN_Refuse(network, VYN_ILLEGAL_IDENTIFIER,
                      "Node [" + std::string(GetId()) + "] cannot move to submodel [" + identifier +
                          "]: there is no such submodel");
  }
  return SetSubmodel(found);
}

int VYN_node::SetNetwork(VYN_network* net) {
  if (net == nullptr) return VYN_OUT_OF_RANGE;
  if (!net->IsReady()) return VYN_OBJECT_NOT_READY;
  network = net;
  if (definition != nullptr) definition->SetNetwork(net);
  if (value != nullptr) value->SetNetwork(net);
  if (observCost != nullptr) observCost->SetNetwork(net);
  if (extraDefinition != nullptr) extraDefinition->SetNetwork(net);
  return VYN_NO_ERROR;
}

int VYN_node::InheritAspect() {
  if (info == nullptr) return VYN_NO_ERROR;
  if (network == nullptr) return VYN_NO_ERROR;
  return info->screenInfo.FillDefaultValues(network->Submodels().DefaultNodeAspect());
}

const VYN_intArray& VYN_node::Parents() const {
  static const VYN_intArray none;
  if (network == nullptr) return none;
  return network->GetParents(handle, VYN_ARC_NORMAL);
}

const VYN_intArray& VYN_node::Children() const {
  static const VYN_intArray none;
  if (network == nullptr) return none;
  return network->GetChildren(handle, VYN_ARC_NORMAL);
}
