#include "network/network.h"

#include "foundation/errorstrings.h"
#include "network/dbnimpl.h"
#include "network/evidencetrial.h"
#include "network/memoryguard.h"
#include "network/node.h"
#include "network/nodedef.h"
#include "network/nodeval.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

// The one path of every change: the notifications of definitions, arcs and
// values build a Change, and ApplyChange derives the propagated evidence that
// the change can alter afresh, refuses evidence calls that cannot be, and
// invalidates what the change and the altered forced outcomes reach.

namespace {

constexpr int kRelevanceBits = VYN_NET_RELEVANCE | VYN_NET_FUNCTION_DETERMINE;

// A list of nodes without repeats, kept in storage that outlives it (so
// that its capacity serves the next change): looked through while short
// (most changes touch a few nodes), hashed once it grows.
class NodeList {
 public:
  explicit NodeList(std::vector<int>& storage) : items(storage) { items.clear(); }
  bool Add(int h) {
    if (Has(h)) return false;
    items.push_back(h);
    if (items.size() == kShort + 1) {
      hashed.insert(items.begin(), items.end());
    } else if (items.size() > kShort) {
      hashed.insert(h);
    }
    return true;
  }
  bool Has(int h) const {
    if (items.size() <= kShort) return std::find(items.begin(), items.end(), h) != items.end();
    return hashed.count(h) != 0;
  }
  const std::vector<int>& Items() const { return items; }

 private:
  static constexpr std::size_t kShort = 16;
  std::vector<int>& items;
  std::unordered_set<int> hashed;
};

}  // namespace

// Notifications

int VYN_network::RelevanceDefinitionChanged(int node, int code) {
  if (code != VYN_CHANGE_OUTCOMES && code != VYN_CHANGE_PARAMETERS && code != VYN_CHANGE_DEFINITION &&
      code != VYN_DIRECT_CHANGE) {
    return VYN_NO_ERROR;
  }
  return TableChanged(node, code);
}

int VYN_network::NodeChanged(int node) {
  if ((networkFlags & VYN_NET_RELEVANCE) == 0) return VYN_NO_ERROR;
  return TableChanged(node, 0);
}

int VYN_network::TableChanged(int node, int code, bool structural) {
  if (!IsOccupied(node)) return VYN_OUT_OF_RANGE;
  EndWalkRun();
  // A table of another number of outcomes takes the node's evidence along.
  const int refitted = FitEvidenceToOutcomes(node);
  Change change;
  if (refitted == VYN_OUT_OF_MEMORY) return ChangeOutOfMemory(change);
  // A change that cannot even be described leaves nothing trusted.
  changeStored = true;
  try {
  change.code = code;
  // New outcomes or a new definition reshape what every belief was computed
  // from; new numbers in a table of the same shape reach what the walk finds.
  change.structural = structural || code == VYN_CHANGE_OUTCOMES || code == VYN_CHANGE_DEFINITION;
  change.tables.push_back(node);
  if (entries[node].improperTable) change.improperBefore.push_back(node);
  if (code == VYN_CHANGE_OUTCOMES) {
    // The children's tables follow the node's outcomes, and so does the
    // index of its own observation.
    const VYN_intArray& children = entries[node].children;
    for (int k = 0; k < children.NumItems(); ++k) {
      const int child = children.Subscript(k);
      if (!IsOccupied(child)) continue;
      change.tables.push_back(child);
      if (entries[child].improperTable) change.improperBefore.push_back(child);
    }
    change.evidence.push_back(node);
  } else if (refitted != 0) {
    // Evidence refitted, or evidence that could not be and no longer
    // fits: derived and walked from as a change of the node's evidence.
    change.evidence.push_back(node);
  }
  } catch (const std::bad_alloc&) {
    return ChangeOutOfMemory(change);
  }
  for (int t : change.tables) NoteTableColumns(t);
  return ApplyChange(change);
}

bool VYN_network::Describe(std::vector<int>& list, int node, const Change&) {
  try {
    list.push_back(node);
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

int VYN_network::TemporalChanged(int node) {
  if (!IsOccupied(node)) return VYN_OUT_OF_RANGE;
  return TableChanged(node, 0, true);
}

int VYN_network::RelevanceArcAdded(int parent, int child) { return ArcChanged(parent, child, true, true); }

int VYN_network::RelevanceArcRemoved(int parent, int child) { return ArcChanged(parent, child, true, false); }

int VYN_network::ArcChanged(int parent, int child, bool normalArc, bool added) {
  if (!IsOccupied(child)) return VYN_OUT_OF_RANGE;
  EndWalkRun();
  Change change;
  change.code = added ? VYN_CHANGE_ARC_ADDED : VYN_CHANGE_ARC_REMOVED;
  // A cost arc changes no table that a belief reads.
  if (!normalArc) return VYN_NO_ERROR;
  change.structural = true;
  changeStored = true;
  if (!Describe(change.tables, child, change)) return ChangeOutOfMemory(change);
  if (entries[child].improperTable && !Describe(change.improperBefore, child, change)) {
    return ChangeOutOfMemory(change);
  }
  if (!added && IsOccupied(parent)) {
    change.removedParent = parent;
    change.removedChild = child;
  }
  // A kind whose new parents bring rows that are distributions is looked
  // at again only while it is flagged (an arc that goes may make it proper):
  // a node of thousands of parents is not scanned per arc.
  const VYN_nodeDefinition* def = entries[child].node->Definition();
  if (def != nullptr && def->ParentKeepsColumns()) {
    NoteImproperTable(child);
  } else {
    NoteTableColumns(child);
  }
  return ApplyChange(change);
}

int VYN_network::RelevanceEvidenceSet(int node) {
  maybeObserved = true;
  if (!IsOccupied(node)) return VYN_OUT_OF_RANGE;
  Change change;
  change.code = VYN_CHANGE_EVIDENCE_SET;
  change.check = Change::Check::kHard;
  change.checked = node;
  changeStored = false;
  if (!Describe(change.evidence, node, change)) return ChangeOutOfMemory(change);
  return ApplyChange(change);
}

int VYN_network::RelevanceEvidenceCleared(int node) {
  if (!IsOccupied(node)) return VYN_OUT_OF_RANGE;
  Change change;
  change.code = VYN_CHANGE_EVIDENCE_CLEARED;
  changeStored = true;
  if (!Describe(change.evidence, node, change)) return ChangeOutOfMemory(change);
  return ApplyChange(change);
}

int VYN_network::RelevanceSoftEvidenceSet(int node) { return SoftEvidenceStored(node, true); }

int VYN_network::SoftEvidenceStored(int node, bool replacedHard) {
  if (!IsOccupied(node)) return VYN_OUT_OF_RANGE;
  maybeSoft = true;
  Change change;
  change.check = Change::Check::kSoft;
  change.checked = node;
  changeStored = false;
  // Soft evidence that replaced hard evidence changes that too.
  if ((replacedHard && !Describe(change.evidence, node, change)) || !Describe(change.soft, node, change)) {
    return ChangeOutOfMemory(change);
  }
  return ApplyChange(change);
}

int VYN_network::RelevanceSoftEvidenceCleared(int node) {
  if (!IsOccupied(node)) return VYN_OUT_OF_RANGE;
  Change change;
  changeStored = true;
  if (!Describe(change.soft, node, change)) return ChangeOutOfMemory(change);
  return ApplyChange(change);
}

int VYN_network::RelevanceControlValue(int) {
  EndWalkRun();
  // The value took propagated evidence from every other node: it is
  // derived afresh, the controlled value forcing nothing above it.
  deriveEverything = true;
  if ((networkFlags & VYN_NET_RELEVANCE) == 0) return VYN_NO_ERROR;
  Change change;
  return ApplyChange(change);
}

int VYN_network::RelevanceClearControlledValue(int node) { return RelevanceControlValue(node); }

int VYN_network::RelevanceEvidencePropagated(int) {
  maybeObserved = true;
  EndWalkRun();
  return VYN_NO_ERROR;
}

int VYN_network::RelevancePropagatedEvidenceCleared(int) { return VYN_NO_ERROR; }

// The path

int VYN_network::SetNetworkFlags(int newFlags) {
  networkFlags = newFlags;
  Change change;
  return ApplyChange(change);
}

void VYN_network::SyncFlags() {
  const int bits = networkFlags & kRelevanceBits;
  if (bits == takenFlags) return;
  takenFlags = bits;
  EndWalkRun();
  if (bits == kRelevanceBits) {
    deriveEverything = true;
  } else {
    DropAllForced(false);
  }
}

void VYN_network::TakeFlagsWritten() {
  if ((networkFlags & kRelevanceBits) == takenFlags) return;
  Change change;
  ApplyChange(change);
}

int VYN_network::TakeForcedAfresh() {
  if (changesSuspended > 0) return VYN_NO_ERROR;
  try {
    // A direct write to networkFlags is taken here too.
    SyncFlags();
    EvidenceTrial all;
    if ((networkFlags & kRelevanceBits) == kRelevanceBits) {
      TrialScope scope(trial, all);
      DeriveEverything(all);
    } else if (!maybePropagated) {
      return VYN_NO_ERROR;
    }
    // The stored forced outcomes against the derivation's: a node forced
    // by both to the same outcome, and no other.
    bool same = true;
    for (int i = 0; i < capacity; ++i) {
      const VYN_node* n = entries[i].node;
      if (n == nullptr || n->Value() == nullptr) continue;
      const VYN_nodeValue* value = n->Value();
      const bool forced = (value->GetValueFlags() & VYN_VALUE_PROPAGATED_EVIDENCE) != 0;
      auto derived = all.evidence.find(i);
      const int outcome = derived != all.evidence.end() ? derived->second : -1;
      if (forced) {
        all.evidence[i] = outcome;  // taken back unless derived again
        if (outcome != value->GetEvidence()) same = false;
      } else if (outcome >= 0 && (value->GetValueFlags() & VYN_VALUE_EVIDENCE) == 0) {
        same = false;
      }
    }
    if (!same) {
      // What a call left forced, or unforced, against what its tables and
      // evidence give: the derivation's outcomes are stored (the list sized
      // first, so that the values change only once nothing more is
      // allocated), and no belief computed beside the old ones is trusted.
      std::vector<int> changed;
      changed.reserve(all.evidence.size());
      CommitForced(all, changed);
      InvalidateEveryBelief();
    }
    deriveEverything = false;
    forcedConflict = all.conflicted;
    return VYN_NO_ERROR;
  } catch (const std::bad_alloc&) {
    // Nothing was stored: the network is as it was.
    return ErrorH.LogError(VYN_OUT_OF_MEMORY,
                           "Not enough memory to derive the forced outcomes from the tables and the evidence");
  }
}

void VYN_network::DropAllForced(bool rederive) {
  if (maybePropagated) {
    for (int i = 0; i < capacity; ++i) {
      VYN_node* n = entries[i].node;
      entries[i].forcedBy = -1;
      if (n == nullptr || n->Value() == nullptr) continue;
      if (n->Value()->GetValueFlags() & VYN_VALUE_PROPAGATED_EVIDENCE) n->Value()->ClearPropagatedEvidence();
    }
    maybePropagated = false;
  }
  if (rederive) deriveEverything = true;
}

int VYN_network::ApplyChange(Change& change) {
  changeStored = false;
  try {
    return TakeChange(change);
  } catch (const std::bad_alloc&) {
    return ChangeOutOfMemory(change);
  }
}

int VYN_network::ChangeOutOfMemory(const Change& change) {
  // A suspended change is not reported: whoever suspended puts it back.
  if (changesSuspended > 0) return VYN_NO_ERROR;
  EndWalkRun();
  if (change.check != Change::Check::kNone && !changeStored) {
    // Nothing is stored yet: the value puts back what it held.
    const VYN_node* n = GetNode(change.checked);
    const std::string message = std::string("Not enough memory to check the evidence on node [") +
                                (n != nullptr ? n->GetId() : "") + "]: it is not entered";
    return ErrorH.LogError(VYN_OUT_OF_MEMORY, message.c_str());
  }
  // Inside a guarded call the call fails whole: its guard gives back what
  // it changed, and the network derives from that again.
  if (VYN_memoryGuard::FailInside(this)) {
    EndWalkRun();
    return VYN_OUT_OF_MEMORY;
  }
  // What the change forces could not be derived, or not walked from: no
  // forced outcome and no belief is trusted until the next change derives
  // and an update computes them again. The change itself stands.
  ++changesNotWorkedOut;
  DropAllForced(true);
  InvalidateEveryBelief();
  // The call that made the change answers as it would have; the log says
  // why nothing is valid, once for the changes of one call.
  static const char* const kNotWorkedOut =
      "Not enough memory to work out what a change reaches: it is made, and every belief is to be updated again";
  const char* last = ErrorH.GetLastErrorMessage();
  if (ErrorH.GetLastError() != VYN_OUT_OF_MEMORY || last == nullptr || std::strcmp(last, kNotWorkedOut) != 0) {
    ErrorH.LogError(VYN_OUT_OF_MEMORY, kNotWorkedOut);
  }
  return VYN_NO_ERROR;
}

int VYN_network::TakeChange(Change& change) {
  if (changesSuspended > 0) return VYN_NO_ERROR;
  EvidenceAnnounced(change.evidence);
  // An evidence call that may be refused takes a direct write of the flags
  // only once its checks pass: a refused call takes nothing.
  const bool checksFirst = change.check != Change::Check::kNone && (networkFlags & VYN_NET_RELEVANCE) != 0;
  softEntered = change.check == Change::Check::kSoft ? change.checked : -1;
  if (!checksFirst) SyncFlags();
  if ((networkFlags & VYN_NET_RELEVANCE) == 0) {
    // Without relevance nothing is derived, checked or walked: every belief
    // that is not observed goes.
    EndWalkRun();
    DropAllForced(false);
    InvalidateEveryBelief();
    return VYN_NO_ERROR;
  }
  const bool acts = change.code == 0 || (change.code & changeMask) != 0;
  const bool determine = (networkFlags & VYN_NET_FUNCTION_DETERMINE) != 0;
  // Flags not taken yet that call for a derivation afresh.
  const bool flagsDerive = determine && takenFlags != kRelevanceBits;
  if (!acts) {
    if (checksFirst) SyncFlags();
    // A change that the mask leaves out derives and invalidates nothing;
    // the forced outcomes that it can alter go, and the next change that
    // acts derives afresh from every observation.
    EndWalkRun();
    if (determine && maybePropagated) {
      EvidenceTrial view;
      ChangedTables(change, changedScratch);
      for (int d : CollectRetracted(changedScratch, change.removedParent, change.removedChild)) {
        view.evidence[d] = -1;
      }
      std::vector<int> dropped;
      CommitForced(view, dropped);
    }
    if (determine && maybeObserved) deriveEverything = true;
    return VYN_NO_ERROR;
  }
  // Evidence set is checked only where its change code acts.
  const bool checks = change.check != Change::Check::kNone &&
                      (change.check == Change::Check::kSoft || (changeMask & VYN_CHANGE_EVIDENCE_SET) != 0);

  std::vector<int> forcedChanged;
  const bool hard = checks && change.check == Change::Check::kHard;
  int res = VYN_NO_ERROR;
  if (determine && (deriveEverything || forcedConflict || flagsDerive)) {
    // The propagated evidence is not known to be what the tables and
    // observations give (or they contradict each other, and only a
    // derivation in one fixed order gives the same answer however the
    // state came about): it is derived afresh, the observation to check
    // left out and then checked on top. Nothing is stored before the
    // checks pass.
    EvidenceTrial all;
    {
      TrialScope scope(trial, all);
      if (hard && IsOccupied(change.checked)) all.evidence[change.checked] = -1;
      DeriveEverything(all);
    }
    // Only an observation to check was left out; a node that takes soft
    // evidence keeps the outcome the derivation forces it into, which the
    // check weighs the new weights against.
    if (hard) all.evidence.erase(change.checked);
    if (checks) {
      EvidenceTrial view;
      view.base = &all;
      {
        TrialScope scope(trial, view);
        res = Derive(change, view, hard, false);
        if (res == VYN_NO_ERROR) res = CheckChange(change);
      }
      if (res != VYN_NO_ERROR) {
        LogNoted(view);
        return res;
      }
      SyncFlags();
      for (const auto& f : view.evidence) all.evidence[f.first] = f.second;
      for (const auto& f : view.support) all.support[f.first] = f.second;
      all.conflicted = all.conflicted || view.conflicted;
    }
    changeStored = true;
    CommitForced(all, forcedChanged);
    deriveEverything = false;
    forcedConflict = all.conflicted;
  } else {
    EvidenceTrial view;
    {
      TrialScope scope(trial, view);
      if (determine && (maybeObserved || maybePropagated)) {
        // A refusal of soft evidence is the check's, which names it.
        res = Derive(change, view, hard, true);
      } else if (hard) {
        res = CheckOutcomePossible(change.checked);
      }
      if (res == VYN_NO_ERROR && checks) res = CheckChange(change);
    }
    if (res != VYN_NO_ERROR) {
      LogNoted(view);
      return res;
    }
    SyncFlags();
    changeStored = true;
    if (view.conflicted) {
      // The change leaves the observations contradicting each other: the
      // derivation in the fixed order decides what stays forced.
      EvidenceTrial all;
      {
        TrialScope scope(trial, all);
        DeriveEverything(all);
      }
      CommitForced(all, forcedChanged);
      forcedConflict = all.conflicted;
    } else {
      CommitForced(view, forcedChanged);
    }
  }
  if (change.structural) {
    InvalidateEveryBelief();
  } else {
    WalkChange(change, forcedChanged);
  }
  AutoUpdate();
  return VYN_NO_ERROR;
}

int VYN_network::CheckChange(const Change& change) {
  const int node = change.checked;
  if (!IsOccupied(node)) return VYN_OUT_OF_RANGE;
  if (change.check == Change::Check::kHard) return CheckSoftEvidenceKeepsRoom(node, *trial);
  VYN_nodeValue* value = entries[node].node->Value();
  std::vector<double> weights;
  if (value == nullptr || value->GetSoftEvidence(weights) != VYN_NO_ERROR) return VYN_NO_ERROR;
  // Hard evidence at one of its outcomes of positive weight must be
  // possible beside what stands after the change.
  if (SomeOutcomeAllowed(node, weights, trial)) return VYN_NO_ERROR;
  return LogSoftEvidenceConflict(node);
}

void VYN_network::LogNoted(const EvidenceTrial& view) {
  for (const auto& m : view.messages) ErrorH.LogError(m.first, m.second.c_str());
}

// Derivation

std::vector<int> VYN_network::CollectRetracted(const std::vector<int>& tables, int formerParent,
                                               int formerChild) const {
  std::vector<int> out;
  if (!maybePropagated) return out;
  std::unordered_set<int> taken;
  auto forcedBy = [this](int m) -> bool {
    const VYN_nodeValue* v = entries[m].node->Value();
    return v != nullptr && (v->GetValueFlags() & VYN_VALUE_PROPAGATED_EVIDENCE) != 0;
  };
  // The forced members of the table's family that the table forced (or
  // that no table is known to have forced).
  auto consider = [&](int t) {
    if (!IsOccupied(t)) return;
    auto look = [&](int m) {
      if (!IsOccupied(m) || taken.count(m) != 0 || !forcedBy(m)) return;
      const int by = entries[m].forcedBy;
      if (by != t && by >= 0) return;
      taken.insert(m);
      out.push_back(m);
    };
    look(t);
    const VYN_intArray& parents = entries[t].parents;
    if (observedListed && observedCandidates.size() < static_cast<std::size_t>(parents.NumItems())) {
      for (int h : observedCandidates) {
        if (IsArc(h, t)) look(h);
      }
    } else {
      for (int k = 0; k < parents.NumItems(); ++k) look(parents.Subscript(k));
    }
  };
  for (int t : tables) consider(t);
  // A parent whose arc went is no longer in its former child's family.
  if (IsOccupied(formerParent) && taken.count(formerParent) == 0 && forcedBy(formerParent) &&
      (entries[formerParent].forcedBy == formerChild || entries[formerParent].forcedBy < 0)) {
    taken.insert(formerParent);
    out.push_back(formerParent);
  }
  // A forcing that read a node taken back is taken back too: its table is
  // the node's own or a child's.
  for (std::size_t i = 0; i < out.size(); ++i) {
    const int d = out[i];
    consider(d);
    const VYN_intArray& children = entries[d].children;
    for (int k = 0; k < children.NumItems(); ++k) consider(children.Subscript(k));
  }
  return out;
}

void VYN_network::ChangedTables(const Change& change, std::vector<int>& out) const {
  NodeList tables(out);
  for (int t : change.tables) {
    if (IsOccupied(t)) tables.Add(t);
  }
  // An observation is read by the steps of its own table and its children's.
  for (int x : change.evidence) {
    if (!IsOccupied(x)) continue;
    tables.Add(x);
    const VYN_intArray& children = entries[x].children;
    for (int k = 0; k < children.NumItems(); ++k) {
      if (IsOccupied(children.Subscript(k))) tables.Add(children.Subscript(k));
    }
  }
}

int VYN_network::Derive(const Change& change, EvidenceTrial& view, bool checks, bool retract) {
  view.passOver = !checks;
  ChangedTables(change, changedScratch);
  NodeList tables(tableScratch);
  for (int t : changedScratch) tables.Add(t);
  const std::size_t changed = tables.Items().size();
  auto touchFamilyOf = [&](int h) {
    if (!IsOccupied(h)) return;
    tables.Add(h);
    const VYN_intArray& children = entries[h].children;
    for (int k = 0; k < children.NumItems(); ++k) {
      if (IsOccupied(children.Subscript(k))) tables.Add(children.Subscript(k));
    }
  };

  // The forcings that may read what changed are taken back and derived
  // again, with every step that could force or read them.
  const std::vector<int> retracted =
      retract ? CollectRetracted(tables.Items(), change.removedParent, change.removedChild) : std::vector<int>();
  for (int d : retracted) {
    view.evidence[d] = -1;
    touchFamilyOf(d);
  }

  std::vector<std::pair<int, std::vector<double>>> unused;
  int res = VYN_NO_ERROR;
  if (change.check == Change::Check::kHard) {
    // The observation itself first: what the rest forces on the node, its
    // table, then what it forces.
    const int x = change.checked;
    res = CheckForcedElsewhere(x, view);
    if (res == VYN_NO_ERROR) res = CheckOutcomePossible(x);
    if (res == VYN_NO_ERROR) res = DetermineFrom(x, unused, view.visited);
    if (res != VYN_NO_ERROR && checks) return res;
  }
  // The steps of the node's own table and its children's are those its
  // entry took: for hard evidence only the tables of forcings taken back
  // remain.
  const std::size_t first = change.check == Change::Check::kHard ? changed : 0;
  const std::vector<int>& seeds = tables.Items();
  for (std::size_t i = first; i < seeds.size(); ++i) {
    res = DeriveTable(seeds[i], view);
    if (res != VYN_NO_ERROR && checks) return res;
  }
  // A refusal of an unchecked change is passed over: the evidence it
  // contradicts stays, and the update refuses the part.
  view.messages.clear();
  return VYN_NO_ERROR;
}

int VYN_network::CheckForcedElsewhere(int node, EvidenceTrial& view) {
  int e = -1;
  if (!ObservedAt(node, e)) return VYN_NO_ERROR;
  EvidenceTrial without;
  without.base = &view;
  without.passOver = true;
  without.evidence[node] = -1;
  {
    TrialScope scope(trial, without);
    DeriveTable(node, without);
    const VYN_intArray& children = entries[node].children;
    for (int k = 0; k < children.NumItems(); ++k) {
      int shown = -1;
      const int child = children.Subscript(k);
      if (IsOccupied(child) && ObservedAt(child, shown)) DeriveTable(child, without);
    }
  }
  auto forced = without.evidence.find(node);
  if (forced == without.evidence.end() || forced->second < 0 || forced->second == e) return VYN_NO_ERROR;
  return LogOutcomeConflict(node, e);
}

int VYN_network::DeriveTable(int node, EvidenceTrial& view) {
  const VYN_node* n = entries[node].node;
  if (n->Value() == nullptr) return VYN_NO_ERROR;
  std::vector<std::pair<int, std::vector<double>>> unused;
  int e = -1;
  if (ObservedAt(node, e)) {
    const int res = DetermineFrom(node, unused, view.visited, kNoChildren, true, false);
    if (res != VYN_NO_ERROR) return res;
  }
  if (HasTypeBits(n, VYN_TYPE_UTILITY | VYN_TYPE_DECISION) || IsControlled(node)) return VYN_NO_ERROR;
  const int parent = ObservedParent(node);
  if (parent < 0) return VYN_NO_ERROR;
  return DetermineFrom(parent, unused, view.visited, node, false, false);
}

void VYN_network::DeriveEverything(EvidenceTrial& view) {
  // Every forced outcome is taken back; every observation (as the trial
  // sees it) is entered.
  view.passOver = true;
  // The candidates listed already stay (a set rebuilt at every derivation
  // would allocate per observed node); those no longer observed are
  // dropped when met, or all at once when they outnumber the observed.
  std::size_t observedValues = 0;
  for (int i = 0; i < capacity; ++i) {
    const VYN_node* n = entries[i].node;
    if (n == nullptr || n->Value() == nullptr) continue;
    const int bits = n->Value()->GetValueFlags();
    if (bits & VYN_VALUE_PROPAGATED_EVIDENCE) view.evidence[i] = -1;
    if ((bits & (VYN_VALUE_EVIDENCE | VYN_VALUE_PROPAGATED_EVIDENCE)) == 0) continue;
    ++observedValues;
    if (observedCandidates.count(i) == 0) observedCandidates.insert(i);
  }
  if (observedCandidates.size() > 2 * observedValues + 16) {
    observedCandidates.clear();
    for (int i = 0; i < capacity; ++i) {
      if (IsObserved(i)) observedCandidates.insert(i);
    }
  }
  observedListed = true;
  // What was forced is forced again, mostly: room for it.
  view.evidence.reserve(observedValues);
  view.support.reserve(observedValues);
  view.visited.reserve(observedValues);
  std::vector<int> observed;
  int e = -1;
  for (int h : observedCandidates) {
    if (ObservedAt(h, e)) observed.push_back(h);
  }
  std::sort(observed.begin(), observed.end());
  if (observedValues == 0) maybeObserved = false;
  std::vector<std::pair<int, std::vector<double>>> unused;
  for (int x : observed) DetermineFrom(x, unused, view.visited);
  view.messages.clear();
}

void VYN_network::CommitForced(const EvidenceTrial& view, std::vector<int>& changed) {
  if (view.evidence.empty()) return;
  // In handle order, so that what the walks and the messages see does not
  // hang on the order of the trial's table.
  std::vector<std::pair<int, int>> forced(view.evidence.begin(), view.evidence.end());
  std::sort(forced.begin(), forced.end());
  for (const auto& f : forced) {
    const int node = f.first;
    if (!IsOccupied(node) || entries[node].node->Value() == nullptr) continue;
    VYN_nodeValue* value = entries[node].node->Value();
    const int bits = value->GetValueFlags();
    const bool wasForced = (bits & VYN_VALUE_PROPAGATED_EVIDENCE) != 0;
    auto support = view.support.find(node);
    const int by = support != view.support.end() ? support->second : -1;
    if (f.second < 0) {
      if (!wasForced) continue;
      value->ClearPropagatedEvidence();
      entries[node].forcedBy = -1;
      changed.push_back(node);
      continue;
    }
    if (wasForced && value->GetEvidence() == f.second) {
      // Forced again the same way: the soft evidence beside it stays.
      entries[node].forcedBy = by;
      continue;
    }
    if ((bits & VYN_VALUE_EVIDENCE) != 0 && !wasForced) continue;
    if (wasForced) value->ClearPropagatedEvidence();
    entries[node].forcedBy = -1;
    // Soft evidence that the call being taken enters stays beside the
    // outcome it is forced into (its check found weight there).
    std::vector<double> entered;
    if (node != softEntered || value->GetSoftEvidence(entered) != VYN_NO_ERROR) entered.clear();
    if (value->SetPropagatedEvidence(f.second) == VYN_NO_ERROR) {
      entries[node].forcedBy = by;
      if (!entered.empty()) {
        SuspendChanges();
        value->SetSoftEvidence(entered);
        ResumeChanges();
      }
    }
    changed.push_back(node);
  }
}

int VYN_network::ObservedParent(int node) {
  const VYN_intArray& parents = entries[node].parents;
  int e = -1;
  if (observedListed && observedCandidates.size() < static_cast<std::size_t>(parents.NumItems())) {
    // The observed nodes are fewer than the parents: look through them, and
    // through those a trial assumes.
    int found = -1;
    for (auto it = observedCandidates.begin(); it != observedCandidates.end();) {
      const int h = *it;
      if (!IsObserved(h) && (trial == nullptr || trial->evidence.count(h) == 0)) {
        it = observedCandidates.erase(it);  // each one dropped once
        continue;
      }
      if ((found < 0 || h < found) && ObservedAt(h, e) && IsArc(h, node)) found = h;
      ++it;
    }
    for (const EvidenceTrial* layer = trial; layer != nullptr; layer = layer->base) {
      for (const auto& a : layer->evidence) {
        if (a.second >= 0 && (found < 0 || a.first < found) && ObservedAt(a.first, e) && IsArc(a.first, node)) {
          found = a.first;
        }
      }
    }
    return found;
  }
  for (int k = 0; k < parents.NumItems(); ++k) {
    if (ObservedAt(parents.Subscript(k), e)) return parents.Subscript(k);
  }
  return -1;
}

// The walk of a change

void VYN_network::InvalidateEveryBelief() {
  ++beliefGeneration;
  // No value that a walk could invalidate is valid now: an unobserved
  // value's stamp is an old generation, and a decision's value is computed
  // also where a decision is taken.
  EndWalkRun();
  maybeValid = false;
  newlyValid.clear();
}

bool VYN_network::HasPlateNodes() const {
  if (!dbn) return false;
  for (int i = 0; i < capacity; ++i) {
    if (entries[i].node != nullptr && entries[i].temporalType == VYN_TEMPORAL_PLATE) return true;
  }
  return false;
}

void VYN_network::WalkChange(const Change& change, const std::vector<int>& forcedChanged) {
  // The walk sees no temporal arc.
  if (HasPlateNodes()) {
    InvalidateEveryBelief();
    return;
  }
  // While no value that a walk could invalidate is valid, it would change
  // nothing.
  if (!SomeWalkableValueValid()) {
    EndWalkRun();
    return;
  }
  NodeList seen(walkSources);
  for (int x : change.evidence) {
    if (IsOccupied(x)) seen.Add(x);
  }
  for (int x : forcedChanged) seen.Add(x);
  const std::vector<int>& evidence = seen.Items();

  // Evidence entered, or cleared, one observation after another with
  // nothing else changing is a run of walks over the same marks.
  // Soft evidence entered weighs as an observed child of its node would:
  // such a walk belongs to a run of evidence entered.
  WalkRun kind = WalkRun::kNone;
  const bool quiet = forcedChanged.empty() && change.tables.empty() && change.removedParent < 0;
  const bool lone = quiet && evidence.size() == 1 && change.soft.size() <= 1 &&
                    (change.soft.empty() || change.soft.front() == evidence.front());
  const bool loneSoft = quiet && evidence.empty() && change.soft.size() == 1 && change.check == Change::Check::kSoft;
  if ((lone && change.check == Change::Check::kHard) || loneSoft) kind = WalkRun::kEntered;
  if (lone && change.check == Change::Check::kNone && !IsObserved(evidence.front())) kind = WalkRun::kCleared;

  // Tables that weighed their parents before the change walk as they did.
  std::vector<int> raised;
  for (int t : change.improperBefore) {
    if (IsOccupied(t) && !entries[t].improperTable) {
      entries[t].improperTable = true;
      raised.push_back(t);
    }
  }
  const int start = !evidence.empty() ? evidence.front()
                    : !change.tables.empty() ? change.tables.front()
                    : !change.soft.empty() ? change.soft.front()
                                           : -1;
  if (!IsOccupied(start)) {
    for (int t : raised) entries[t].improperTable = false;
    EndWalkRun();
    return;
  }
  // A walk that starts at soft evidence starts at the observed child it
  // stands for: its node is not marked.
  BeginWalk(kind, start, !evidence.empty() || !change.tables.empty());
  // A node whose evidence changed passes the walk up to its parents, whose
  // beliefs were conditioned on it, as an observed node would.
  std::vector<int> marked;
  for (int x : evidence) {
    if (!IsObserved(x)) {
      entries[x].entryFlags |= VYN_ENTRY_EVIDENCE_CLEARED;
      marked.push_back(x);
    }
  }
  int utilityTouched = 0;
  for (int x : evidence) {
    VYN_nodeEntry& entry = entries[x];
    entry.entryFlags = (entry.entryFlags | VYN_ENTRY_VISITED) & ~VYN_ENTRY_FROM_PARENT;
    if (!IsObserved(x)) {
      WalkInvalidate(entry.node->Value());
      if (HasTypeBits(entry.node, VYN_TYPE_UTILITY)) utilityTouched = 1;
    }
    InvalidateFrom(x, true, true, utilityTouched);
  }
  for (int s : change.soft) {
    // Soft evidence weighs as an observed child of its node would: the
    // message comes from such a child.
    if (!IsOccupied(s) || seen.Has(s) || IsObserved(s)) continue;
    SendWalkMessage(s, VYN_ENTRY_FROM_CHILD, utilityTouched);
  }
  for (int t : change.tables) {
    if (!IsOccupied(t) || seen.Has(t)) continue;
    VYN_nodeEntry& entry = entries[t];
    entry.entryFlags = (entry.entryFlags | VYN_ENTRY_VISITED) & ~VYN_ENTRY_FROM_PARENT;
    const bool observed = IsObserved(t);
    if (!observed) {
      WalkInvalidate(entry.node->Value());
      if (HasTypeBits(entry.node, VYN_TYPE_UTILITY)) utilityTouched = 1;
    }
    InvalidateFrom(t, !observed, ReachesParents(t), utilityTouched);
  }
  for (int x : marked) entries[x].entryFlags &= ~VYN_ENTRY_EVIDENCE_CLEARED;
  for (int t : raised) entries[t].improperTable = false;
  // Every expected utility of a decision depends on every utility.
  if (utilityTouched) InvalidateDecisions();
  EndWalk();
}
