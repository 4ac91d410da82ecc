#ifndef VYN_NETWORK_REFUSAL_H
#define VYN_NETWORK_REFUSAL_H

#include "foundation/errorstrings.h"
#include "network/memoryguard.h"

#include <cstddef>
#include <new>
#include <string>
#include <utility>
#include <vector>

class VYN_network;

// The messages of refused calls. A setter that refuses its argument logs
// one message saying what was wrong and naming the node it concerns, through
// these helpers, and returns its code. While the network reads a file
// (VYN_READING_FILE) they log nothing: the reader reports a refused step
// itself, with its line; nor on a network with VYN_NET_QUIET_REFUSALS.

// "node [<id>]" for an occupied handle; "handle <h>, which names no node"
// otherwise (also without a network).
std::string VYN_NodeRef(const VYN_network* network, int handle);
// The same with a capital first letter, to begin a message.
std::string VYN_NodeSubject(const VYN_network* network, int handle);
// "[<id>]" of the node's outcome at `outcome`, or the bare number when the
// node has no such outcome name.
std::string VYN_OutcomeRef(const VYN_network* network, int handle, int outcome);
// Logs message under code; returns code.
int VYN_Refuse(const VYN_network* network, int code, const std::string& message);
// VYN_Refuse with the message written by format (as printf) into room of
// its own, without allocating, so that a refusal made while no memory can
// be had still says why (cut at 511 characters).
int VYN_RefuseFormat(const VYN_network* network, int code, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
// VYN_NodeSubject written into out (size bytes, cut there) without
// allocating; out.
const char* VYN_NodeSubjectInto(char* out, std::size_t size, const VYN_network* network, int handle);
// Logs "There is no node with handle <h>" under VYN_OUT_OF_RANGE; -2.
int VYN_RefuseHandle(const VYN_network* network, int handle);
// What the identifier rules find wrong with an identifier they refuse.
extern const char* const VYN_IDENTIFIER_RULE;
// Names a refused identifier after the message that refused it: logs
// "<subject> cannot take the identifier [<id>]: <why>" ("<subject> cannot
// take an empty identifier" for a null or empty id) under code; code.
int VYN_RefuseIdentifier(const VYN_network* network, int code, const std::string& subject, const char* id,
                         const std::string& why);
// Logs "Outcome <o> of node [<id>] does not exist: the node has <n>
// outcomes" under VYN_OUT_OF_RANGE; -2.
int VYN_RefuseOutcome(const VYN_network* network, int handle, int outcome);
// Soft evidence whose weights sum to within this distance of 1 is kept as
// given; other weights are scaled.
constexpr double VYN_SOFT_SUM_TOLERANCE = 5e-6;
// 0 when weights are soft evidence for the node: one finite weight, not
// negative, per outcome, and not all 0; where they are to be scaled, each
// positive weight over the largest must come out to a double's full
// precision (a ratio below the smallest normal double only where it is held
// exactly). Otherwise logs what is wrong with them, naming the node, under
// VYN_OUT_OF_RANGE; -2.
int VYN_CheckSoftEvidence(const VYN_network* network, int handle, const std::vector<double>& weights);

// Logs "Not enough memory to <action>" under VYN_OUT_OF_MEMORY, followed by
// " " and VYN_NodeRef when handle is not negative; -42. The text is made
// without allocating, so that it is logged while no memory can be had at
// all (see VYN_errorStringHandler::LogError). Nothing is logged while the
// network reads a file (the reader reports it), nor on a network that keeps
// its refusals quiet (its owner reports).
int VYN_RefuseOutOfMemory(const VYN_network* network, const char* action, int handle);

// Runs call(), which answers a status, under the memory guard of the public
// calls (network/memoryguard.h) keeping nothing aside: its answer, or
// VYN_OUT_OF_MEMORY when memory runs out inside it (std::bad_alloc, or the
// answer -42 of a step, also one that logged nothing), logged as
// VYN_RefuseOutOfMemory(network, action, handle) logs unless a call around
// it says what it could not do. For calls that change nothing, or keep what
// they change whole by themselves.
template <class Call>
int VYN_AnswerOutOfMemory(const VYN_network* network, const char* action, int handle, Call&& call) {
  // A guard that keeps nothing changes nothing of the network.
  return VYN_Guarded(const_cast<VYN_network*>(network), handle, action, 0, 0, std::forward<Call>(call));
}

// The number of records the error log holds.
int VYN_LoggedCount();

// call()'s status, or VYN_OUT_OF_MEMORY (not logged) when memory runs out
// inside it: for a step whose failure the caller undoes and reports.
template <class Call>
int VYN_StatusOrOutOfMemory(Call&& call) {
  try {
    return call();
  } catch (const std::bad_alloc&) {
    return VYN_OUT_OF_MEMORY;
  }
}

#endif
