/*
 * Builds the messages of refused calls and logs them through the global error handler ErrorH.
 * While the network reads a file or carries VYN_NET_QUIET_REFUSALS, it only returns the code. The
 * std::string helpers name a node or an outcome for use inside longer sentences. VYN_RefuseFormat,
 * VYN_NodeSubjectInto and VYN_RefuseOutOfMemory write into fixed stack arrays, so a refusal can
 * still be worded when allocation fails. VYN_CheckSoftEvidence checks a weight vector against the
 * node's outcome count and, for weights that will be scaled by the largest, uses RatioHeld to make
 * sure no ratio loses precision.
 */
#include "network/refusal.h"

#include "foundation/errorstrings.h"
#include "foundation/general.h"
#include "foundation/idarray.h"
#include "network/network.h"
#include "network/node.h"
#include "network/nodedef.h"

#include <algorithm>
#include <cctype>
#include <cfloat>
#include <cmath>
#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <new>

namespace {

// The outcome count of the node's definition; 0 without one.
int OutcomeCount(const VYN_network* network, int handle) {
  const VYN_node* node = network != nullptr ? network->GetNode(handle) : nullptr;
  int n = node != nullptr && node->Definition() != nullptr ? node->Definition()->GetNumberOfOutcomes() : 0;
  // A negative count from the definition is clamped to 0, so callers can compare it with a size_t
  // and print it as a count.
  return n > 0 ? n : 0;
}

// Whether w / largest (0 < w <= largest, both finite) comes out as a double
// to full precision. Below the smallest normal double a quotient keeps
// fewer digits, down to none: it is taken only where it is exact, as the
// same quotient 2^600 higher (a normal double there, as w < 4) shows.
bool RatioHeld(double w, double largest) {
  const double ratio = w / largest;
  // A normal quotient keeps all 53 significant bits, so it is accepted without a further test.
  if (ratio >= DBL_MIN) return true;
  // The quotient underflowed completely: a positive w has a ratio that cannot be stored at all.
  if (ratio == 0.0) return false;
  // Example: w = 0.75 and largest = 2^1023 give the subnormal 3 * 2^-1025, which is exact; both
  // sides equal 3 * 2^-425, so it passes. w = 1 + 2^-52 with the same largest needs a bit below
  // 2^-1074 and is rounded, so the two sides differ and it is refused.
  return std::ldexp(ratio, 600) == std::ldexp(w, 600) / largest;
}

}  // namespace

std::string VYN_NodeRef(const VYN_network* network, int handle) {
  const VYN_node* node = network != nullptr ? network->GetNode(handle) : nullptr;
  // The same text is used for a null network, where GetNode is never called; it begins in lower
  // case so it can sit inside a sentence.
  if (node == nullptr) return "handle " + std::to_string(handle) + ", which names no node";
  return std::string("node [") + node->GetId() + "]";
}

std::string VYN_NodeSubject(const VYN_network* network, int handle) {
  std::string text = VYN_NodeRef(network, handle);
  // Both phrases VYN_NodeRef can return begin with a lower-case 'n' or 'h', so shifting by 'A' -
  // 'a' gives 'N' or 'H'.
  text[0] = static_cast<char>(text[0] - 'a' + 'A');
  return text;
}

std::string VYN_OutcomeRef(const VYN_network* network, int handle, int outcome) {
  const VYN_node* node = network != nullptr ? network->GetNode(handle) : nullptr;
  const VYN_idArray* names =
      node != nullptr && node->Definition() != nullptr ? node->Definition()->GetOutcomesNames() : nullptr;
  const char* name =
      names != nullptr && outcome >= 0 && outcome < names->NumItems() ? names->Subscript(outcome) : nullptr;
  // A missing name list, an index outside it, or a null name entry falls back to the bare number,
  // e.g. "3" instead of "[up]".
  return name != nullptr ? std::string("[") + name + "]" : std::to_string(outcome);
}

int VYN_Refuse(const VYN_network* network, int code, const std::string& message) {
  // A file reader and the owner of a quiet network report refusals themselves, so only the code
  // comes back; with a null network the message is always logged.
  if (network != nullptr && ((network->GetReadingFlags() & VYN_READING_FILE) != 0 ||
                             (network->GetNetworkFlags() & VYN_NET_QUIET_REFUSALS) != 0)) {
    return code;
  }
  return ErrorH.LogError(code, message.c_str());
}

int VYN_RefuseFormat(const VYN_network* network, int code, const char* format, ...) {
  // This is checked before formatting, so a quiet refusal spends no work on vsnprintf.
  if (network != nullptr && ((network->GetReadingFlags() & VYN_READING_FILE) != 0 ||
                             (network->GetNetworkFlags() & VYN_NET_QUIET_REFUSALS) != 0)) {
    return code;
  }
  char message[512];
  va_list args;
  va_start(args, format);
  // vsnprintf writes at most 511 characters plus a terminating NUL, so a longer message is cut to
  // fit the array.
  std::vsnprintf(message, sizeof message, format, args);
  va_end(args);
  return ErrorH.LogError(code, message);
}

const char* VYN_NodeSubjectInto(char* out, std::size_t size, const VYN_network* network, int handle) {
  const VYN_node* node = network != nullptr ? network->GetNode(handle) : nullptr;
  if (node != nullptr) {
    // snprintf cuts the text at size - 1 characters and terminates it; VYN_RefuseOutcome lowers
    // the first letter afterwards.
    std::snprintf(out, size, "Node [%s]", node->GetId());
  } else {
    std::snprintf(out, size, "Handle %d, which names no node", handle);
  }
  return out;
}

int VYN_RefuseOutOfMemory(const VYN_network* network, const char* action, int handle) {
  // A reader reports a lack of memory itself, with its place in the file,
  // and the owner of a network that keeps its refusals quiet (the temporal
  // extension's) under its user's node.
  if (network != nullptr && ((network->GetReadingFlags() & VYN_READING_FILE) != 0 ||
                             (network->GetNetworkFlags() & VYN_NET_QUIET_REFUSALS) != 0)) {
    return VYN_OUT_OF_MEMORY;
  }
  // Written without allocating: there may be no memory left at all.
  char message[256];
  // A negative handle means the call concerns no particular node, so the network is not asked for
  // one.
  const VYN_node* node = network != nullptr && handle >= 0 ? network->GetNode(handle) : nullptr;
  if (handle < 0) {
    // Example: action "change a case of the network" with handle -1 gives "Not enough memory to
    // change a case of the network".
    std::snprintf(message, sizeof message, "Not enough memory to %s", action);
  } else if (node != nullptr) {
    std::snprintf(message, sizeof message, "Not enough memory to %s node [%s]", action, node->GetId());
  } else {
    std::snprintf(message, sizeof message, "Not enough memory to %s handle %d, which names no node", action, handle);
  }
  return ErrorH.LogError(VYN_OUT_OF_MEMORY, message);
}

// Counts records by asking ErrorH for messages at 0, 1, 2, and so on until one is null, so it
// counts up to the first gap.
int VYN_LoggedCount() {
  int n = 0;
  while (ErrorH.GetErrorMessage(n) != nullptr) ++n;
  return n;
}

int VYN_RefuseHandle(const VYN_network* network, int handle) {
  // The message goes through VYN_RefuseFormat, so it stays quiet under the same flags.
  return VYN_RefuseFormat(network, VYN_OUT_OF_RANGE, "There is no node with handle %d", handle);
}

const char* const VYN_IDENTIFIER_RULE = "it is not a letter followed by letters, digits and \"_\"";

int VYN_RefuseIdentifier(const VYN_network* network, int code, const std::string& subject, const char* id,
                         const std::string& why) {
  // A null id is caught here, before anything appends it to a std::string.
  if (id == nullptr || id[0] == '\0') return VYN_Refuse(network, code, subject + " cannot take an empty identifier");
  return VYN_Refuse(network, code, subject + " cannot take the identifier [" + id + "]: " + why);
}

int VYN_RefuseOutcome(const VYN_network* network, int handle, int outcome) {
  const int n = OutcomeCount(network, handle);
  // 300 bytes hold "Node [" plus a long id; a longer id is cut by snprintf.
  char subject[300];
  VYN_NodeSubjectInto(subject, sizeof subject, network, handle);
  // "node [...]" within the sentence.
  subject[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(subject[0])));
  // Example: outcome 4 of a node with 2 outcomes gives "Outcome 4 of node [x] does not exist: the
  // node has 2 outcomes"; a count of 1 takes the singular.
  return VYN_RefuseFormat(network, VYN_OUT_OF_RANGE, "Outcome %d of %s does not exist: the node has %d %s", outcome,
                          subject, n, n == 1 ? "outcome" : "outcomes");
}

int VYN_CheckSoftEvidence(const VYN_network* network, int handle, const std::vector<double>& weights) {
  const std::string subject = "Soft evidence on " + VYN_NodeRef(network, handle);
  const int n = OutcomeCount(network, handle);
  // The size is checked first. A handle that names no node has 0 outcomes, so any non-empty vector
  // is refused for it, and an empty one is later refused as all 0.
  if (weights.size() != static_cast<std::size_t>(n)) {
    return VYN_Refuse(
        network, VYN_OUT_OF_RANGE,
        subject + " has " + std::to_string(weights.size()) + " weights for its " + std::to_string(n) + " outcomes");
  }
  double sum = 0.0;
  double largest = 0.0;
  for (std::size_t i = 0; i < weights.size(); ++i) {
    const double w = weights[i];
    // The negated comparison also catches NaN, for which w >= 0.0 is false.
    if (!(w >= 0.0) || !std::isfinite(w)) {
      return VYN_Refuse(network, VYN_OUT_OF_RANGE,
                        subject + " gives outcome " + VYN_OutcomeRef(network, handle, static_cast<int>(i)) +
                            " the weight " + VYN_MessageNumber(w) +
                            ": each weight must be finite and not negative");
    }
    sum += w;
    // largest starts at 0, so after the loop it is the greatest weight, and stays 0 only when
    // every weight is 0.
    largest = std::max(largest, w);
  }
  if (!(largest > 0.0)) return VYN_Refuse(network, VYN_OUT_OF_RANGE, subject + " gives every outcome the weight 0");
  // Weights kept as given keep their ratios; scaled ones (by the largest
  // first) must not lose them.
  if (std::fabs(sum - 1.0) <= VYN_SOFT_SUM_TOLERANCE) return VYN_NO_ERROR;
  for (std::size_t i = 0; i < weights.size(); ++i) {
    // Zero weights are skipped: their ratio is exactly 0 and needs no precision.
    if (weights[i] > 0.0 && !RatioHeld(weights[i], largest)) {
      return VYN_Refuse(network, VYN_OUT_OF_RANGE,
                        "The soft evidence of " + VYN_NodeRef(network, handle) + " cannot be held: its weight " +
                            VYN_MessageNumber(weights[i]) + " of outcome " + std::to_string(i) + " beside " +
                            VYN_MessageNumber(largest) + " is further apart than a double reaches");
    }
  }
  return VYN_NO_ERROR;
}
