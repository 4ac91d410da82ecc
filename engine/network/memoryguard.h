#ifndef VYN_NETWORK_MEMORYGUARD_H
#define VYN_NETWORK_MEMORYGUARD_H

#include "foundation/intarray.h"

#include <memory>
#include <new>
#include <unordered_set>
#include <vector>

class VYN_network;
class VYN_node;
class VYN_nodeDefinition;
class VYN_nodeValue;
class VYN_nodeCost;
class VYN_extraDefinition;
class VYN_dbnImpl;

// The parts of a node that a call may change, for VYN_Guarded to keep aside.
// The node's definition and its value (evidence, beliefs and flags):
constexpr int VYN_KEEP_DEFINITION = 0x1;
constexpr int VYN_KEEP_VALUE = 0x2;
// What reads the node's outcomes: its children's definitions, its cost
// children's cost tables, its own cost table and diagnosis extension.
constexpr int VYN_KEEP_OUTCOME_READERS = 0x4;
// The network's temporal extension, where it holds something of the node
// or the node is a plate node.
constexpr int VYN_KEEP_TEMPORAL = 0x8;
// The temporal extension whatever it holds, or that the network has none
// (one the call makes goes again).
constexpr int VYN_KEEP_EXTENSION = 0x40;
// The node's normal arcs (VYN_arcListsAside).
constexpr int VYN_KEEP_ARCS = 0x80;

// The normal arcs of a node, kept before a change that may add or drop
// some: the node's parent and child lists and the lists of its parents and
// children that name it, put back whole by exchanging them (nothing is
// allocated then).
class VYN_arcListsAside {
 public:
  // 0, or -42 when memory runs out.
  int Keep(VYN_network& net, int handle);
  // Every list as it was kept (a list of a node that has gone is left).
  void PutBack(VYN_network& net);
  // The node's parents and children as they were.
  const VYN_intArray& Parents() const { return kept[0].list; }
  const VYN_intArray& Children() const { return kept[1].list; }

 private:
  struct Kept {
    int node;
    bool parents;
    VYN_intArray list;
  };
  std::vector<Kept> kept;
};
// What the guarded calls made inside this one change: they keep it in this
// guard, which gives it back when this call fails (the call keeps whole by
// itself what those calls do not keep, such as the arc lists).
constexpr int VYN_KEEP_NESTED = 0x10;
// A change of the graph whose relevance reaction finds no memory stands:
// the network then trusts no forced outcome and no belief until they are
// derived and computed again, and the call answers as with memory (saying
// so in the log). Without it, such a reaction fails a call that keeps
// parts: what the call changed goes back.
constexpr int VYN_CHANGE_STANDS = 0x20;

// The one guard of the public calls that change a network: while a call
// runs, it holds aside the parts the call may change; when memory runs out
// inside the call (std::bad_alloc, or the answer VYN_OUT_OF_MEMORY), it
// exchanges them back into the same objects (pointers a caller holds to a
// definition or value stay good; nothing is allocated on the way back),
// lets the network derive its forced outcomes again from what it holds
// again, and answers VYN_OUT_OF_MEMORY, logged as "Not enough memory to
// <action> node [<id>]" by the outermost guarded call (the calls inside it
// do not log their own).
//
// Guards nest: a guarded call made inside another guarded call on the same
// network keeps what it may change in the outer guard that holds what
// nested calls change (VYN_KEEP_NESTED), so that a step that succeeded is
// undone when a later one fails (a type change keeps a child's definition
// only where the child lets the node go); and a shortage inside it fails
// every guarded call around it. Only what a
// refused allocation must give back is held: a call that keeps a part whole
// by itself (builds it aside and takes it over without allocating) names it
// among `whole`, which is held only for an outer guard. Definitions and
// values of kinds that cannot exchange contents (SwapContents) are not held:
// their setters keep them whole by themselves.
class VYN_memoryGuard {
 public:
  // handle: the node the call is about (-1: the network); action: what the
  // message says the call could not do ("change the type of").
  VYN_memoryGuard(VYN_network* network, int handle, const char* action, int changes, int whole);
  // For a call on a definition, which may be one that is not its node's (a
  // copy aside, or one without network): such a one is held itself, and
  // only by this guard.
  VYN_memoryGuard(VYN_nodeDefinition& definition, const char* action, int changes, int whole);
  ~VYN_memoryGuard();
  VYN_memoryGuard(const VYN_memoryGuard&) = delete;
  VYN_memoryGuard& operator=(const VYN_memoryGuard&) = delete;

  // Holds what the call may change aside (in the guard that holds for this
  // one); 0, or -42 when no memory can be had for a copy.
  int Start();
  // The end of the call that answered res: what the call answers.
  int Finish(int res);

  // The guard of the network that holds what the calls inside it change
  // (null when none runs): a step that cannot undo itself holds its parts
  // there (Hold) and reports its failure (Fail).
  static VYN_memoryGuard* Holding(const VYN_network* network);
  // Holds the parts of node among `parts` (those not held yet); 0, or -42.
  int Hold(int node, int parts);
  // A step inside the call ran out of memory: the call fails, and what is
  // held goes back.
  void Fail() { failedInside = true; }
  // Whether a guarded call runs on the network (which then says what a
  // lack of memory stopped).
  static bool Running(const VYN_network* network);
  // Whether any guarded call runs, on any network.
  static bool AnyRunning() { return Innermost() != nullptr; }
  // Whether the innermost guarded call on the network has met a shortage in
  // a step inside it (a step that said nothing of it).
  static bool Failed(const VYN_network* network);
  // The guarded calls that run answer -42 for a table past the engine's
  // limits, which a step has said: no "Not enough memory to ..." follows
  // it.
  static void Explained();
  // The innermost guarded call on the network has made its change whole
  // and keeps it: what it held goes, and what comes after (its reactions)
  // no longer fails it.
  static void Commit(const VYN_network* network);
  // Fails the innermost guarded call on the network, when one runs: true
  // then (the step's change is given back with the call's), false without
  // one.
  static bool FailInside(const VYN_network* network);

 private:
  static const VYN_memoryGuard* Innermost();
  struct KeptDefinition {
    int handle;
    VYN_node* node;
    VYN_nodeDefinition* live;
    std::unique_ptr<VYN_nodeDefinition> copy;
  };
  struct KeptValue {
    int handle;
    VYN_node* node;
    VYN_nodeValue* live;
    std::unique_ptr<VYN_nodeValue> copy;
  };
  struct KeptCost {
    VYN_node* node;
    VYN_nodeCost* live;
    std::unique_ptr<VYN_nodeCost> copy;
  };
  struct KeptExtra {
    VYN_node* node;
    VYN_extraDefinition* live;
    std::unique_ptr<VYN_extraDefinition> copy;
  };

  void Link(int whole);
  int KeepDefinition(int node);
  int KeepDefinitionObject(VYN_node* node, VYN_nodeDefinition* live, int handle);
  int KeepValue(int node);
  int KeepOutcomeReaders(int node);
  int KeepTemporal(int node, bool whole);
  bool First(const void* part);
  void GiveBack();
  void Drop();
  int Refuse();

  VYN_network* network;
  int handle;
  const char* action;
  // The definition the call is on, where it is not its node's.
  VYN_nodeDefinition* detached = nullptr;
  // The parts this call may change (those it keeps whole by itself left
  // out where this guard holds for itself), and as the call named them.
  int changes;
  int declared;
  VYN_memoryGuard* previous;
  // The guard of the same network around this one, and the one that holds
  // parts for this one (itself when none around does).
  VYN_memoryGuard* around;
  VYN_memoryGuard* holder;
  bool failedInside = false;
  // The count of -42 records when the call started.
  long shortagesBefore = 0;
  bool committed = false;
  bool explained = false;
  std::unordered_set<const void*> held;
  std::vector<KeptDefinition> definitions;
  std::vector<KeptValue> values;
  std::vector<KeptCost> costs;
  std::vector<KeptExtra> extras;
  std::unique_ptr<VYN_dbnImpl> temporal;
  bool temporalHeld = false;
  VYN_arcListsAside arcs;
  bool arcsHeld = false;
};

// While it lives, a guarded call that runs out of memory answers -42
// without logging: for an engine step made of public calls that says itself,
// in its own terms, what it could not do (adding a node, keeping the network
// for a read).
class VYN_quietRefusals {
 public:
  VYN_quietRefusals();
  ~VYN_quietRefusals();
  // Whether a quiet scope lives.
  static bool Active();
  VYN_quietRefusals(const VYN_quietRefusals&) = delete;
  VYN_quietRefusals& operator=(const VYN_quietRefusals&) = delete;
};

// Runs call(), a public call that changes the network (it answers a
// status), under a VYN_memoryGuard: `changes` are the parts of node
// `handle` it may change, `whole` those among them it keeps whole by itself.
// Answers what call() answers, or VYN_OUT_OF_MEMORY as the guard says.
template <class Call>
int VYN_RunGuarded(VYN_memoryGuard& guard, Call&& call) {
  int res;
  try {
    res = guard.Start();
    if (res == 0) res = call();
  } catch (const std::bad_alloc&) {
    res = -42;  // VYN_OUT_OF_MEMORY
  }
  return guard.Finish(res);
}

template <class Call>
int VYN_Guarded(VYN_network* network, int handle, const char* action, int changes, int whole, Call&& call) {
  VYN_memoryGuard guard(network, handle, action, changes, whole);
  return VYN_RunGuarded(guard, call);
}

// VYN_Guarded for a call on a definition (the node's, a copy aside or one
// without network): `changes` and `whole` name its parts as for its node.
template <class Call>
int VYN_GuardedDefinition(VYN_nodeDefinition& definition, const char* action, int changes, int whole,
                          Call&& call) {
  VYN_memoryGuard guard(definition, action, changes, whole);
  return VYN_RunGuarded(guard, call);
}

#endif
