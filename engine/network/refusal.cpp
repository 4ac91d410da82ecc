#include "network/refusal.h"

#include "foundation/errorstrings.h"
#include "foundation/general.h"
#include "foundation/idarray.h"
#include "network/network.h"
#include "network/node.h"
#include "network/nodedef.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <new>

namespace {

// The outcome count of the node's definition; 0 without one.
int OutcomeCount(const VYN_network* network, int handle) {
  const VYN_node* node = network != nullptr ? network->GetNode(handle) : nullptr;
  int n = node != nullptr && node->Definition() != nullptr ? node->Definition()->GetNumberOfOutcomes() : 0;
  return n > 0 ? n : 0;
}

// Whether w / largest (0 < w <= largest, both finite) comes out as a double
// to full precision. Below the smallest normal double a quotient keeps
// fewer digits, down to none: it is taken only where it is exact, as the
// same quotient 2^600 higher (a normal double there, as w < 4) shows.
bool RatioHeld(double w, double largest) {
  const double ratio = w / largest;
  if (ratio >= DBL_MIN) return true;
  if (ratio == 0.0) return false;
  return std::ldexp(ratio, 600) == std::ldexp(w, 600) / largest;
}

}  // namespace

std::string VYN_NodeRef(const VYN_network* network, int handle) {
  const VYN_node* node = network != nullptr ? network->GetNode(handle) : nullptr;
  if (node == nullptr) return "handle " + std::to_string(handle) + ", which names no node";
  return std::string("node [") + node->GetId() + "]";
}

std::string VYN_NodeSubject(const VYN_network* network, int handle) {
  std::string text = VYN_NodeRef(network, handle);
  text[0] = static_cast<char>(text[0] - 'a' + 'A');
  return text;
}

std::string VYN_OutcomeRef(const VYN_network* network, int handle, int outcome) {
  const VYN_node* node = network != nullptr ? network->GetNode(handle) : nullptr;
  const VYN_idArray* names =
      node != nullptr && node->Definition() != nullptr ? node->Definition()->GetOutcomesNames() : nullptr;
  const char* name =
      names != nullptr && outcome >= 0 && outcome < names->NumItems() ? names->Subscript(outcome) : nullptr;
  return name != nullptr ? std::string("[") + name + "]" : std::to_string(outcome);
}

int VYN_Refuse(const VYN_network* network, int code, const std::string& message) {
  if (network != nullptr && ((network->GetReadingFlags() & VYN_READING_FILE) != 0 ||
                             (network->GetNetworkFlags() & VYN_NET_QUIET_REFUSALS) != 0)) {
    return code;
  }
  return ErrorH.LogError(code, message.c_str());
}

int VYN_RefuseOutOfMemory(const VYN_network* network, const char* action, int handle) {
  // A reader reports a lack of memory itself, with its place in the file.
  if (network != nullptr && (network->GetReadingFlags() & VYN_READING_FILE) != 0) return VYN_OUT_OF_MEMORY;
  try {
    std::string message = std::string("Not enough memory to ") + action;
    if (handle >= 0) message += " " + VYN_NodeRef(network, handle);
    return ErrorH.LogError(VYN_OUT_OF_MEMORY, message.c_str());
  } catch (const std::bad_alloc&) {
    return ErrorH.LogError(VYN_OUT_OF_MEMORY);
  }
}

int VYN_LoggedCount() {
  int n = 0;
  while (ErrorH.GetErrorMessage(n) != nullptr) ++n;
  return n;
}

bool VYN_OutOfMemoryUnexplained(int from) {
  const int n = VYN_LoggedCount();
  if (n <= from) return true;
  const char* last = ErrorH.GetErrorMessage(n - 1);
  static const char kStep[] = "Not enough memory to ";
  return std::strcmp(last, ErrorH.GetDefaultErrorString(VYN_OUT_OF_MEMORY)) == 0 ||
         std::strncmp(last, kStep, sizeof kStep - 1) == 0;
}

int VYN_RefuseHandle(const VYN_network* network, int handle) {
  return VYN_Refuse(network, VYN_OUT_OF_RANGE, "There is no node with handle " + std::to_string(handle));
}

const char* const VYN_IDENTIFIER_RULE = "it is not a letter followed by letters, digits and \"_\"";

int VYN_RefuseIdentifier(const VYN_network* network, int code, const std::string& subject, const char* id,
                         const std::string& why) {
  if (id == nullptr || id[0] == '\0') return VYN_Refuse(network, code, subject + " cannot take an empty identifier");
  return VYN_Refuse(network, code, subject + " cannot take the identifier [" + id + "]: " + why);
}

int VYN_RefuseOutcome(const VYN_network* network, int handle, int outcome) {
  const int n = OutcomeCount(network, handle);
  std::string message = "Outcome " + std::to_string(outcome) + " of " + VYN_NodeRef(network, handle) +
                        " does not exist: the node has " + std::to_string(n) + (n == 1 ? " outcome" : " outcomes");
  return VYN_Refuse(network, VYN_OUT_OF_RANGE, message);
}

int VYN_CheckSoftEvidence(const VYN_network* network, int handle, const std::vector<double>& weights) {
  const std::string subject = "Soft evidence on " + VYN_NodeRef(network, handle);
  const int n = OutcomeCount(network, handle);
  if (weights.size() != static_cast<std::size_t>(n)) {
    return VYN_Refuse(
        network, VYN_OUT_OF_RANGE,
        subject + " has " + std::to_string(weights.size()) + " weights for its " + std::to_string(n) + " outcomes");
  }
  double sum = 0.0;
  double largest = 0.0;
  for (std::size_t i = 0; i < weights.size(); ++i) {
    const double w = weights[i];
    if (!(w >= 0.0) || !std::isfinite(w)) {
      return VYN_Refuse(network, VYN_OUT_OF_RANGE,
                        subject + " gives outcome " + VYN_OutcomeRef(network, handle, static_cast<int>(i)) +
                            " the weight " + VYN_MessageNumber(w) +
                            ": each weight must be finite and not negative");
    }
    sum += w;
    largest = std::max(largest, w);
  }
  if (!(largest > 0.0)) return VYN_Refuse(network, VYN_OUT_OF_RANGE, subject + " gives every outcome the weight 0");
  // Weights kept as given keep their ratios; scaled ones (by the largest
  // first) must not lose them.
  if (std::fabs(sum - 1.0) <= VYN_SOFT_SUM_TOLERANCE) return VYN_NO_ERROR;
  for (std::size_t i = 0; i < weights.size(); ++i) {
    if (weights[i] > 0.0 && !RatioHeld(weights[i], largest)) {
      return VYN_Refuse(network, VYN_OUT_OF_RANGE,
                        "The soft evidence of " + VYN_NodeRef(network, handle) + " cannot be held: its weight " +
                            VYN_MessageNumber(weights[i]) + " of outcome " + std::to_string(i) + " beside " +
                            VYN_MessageNumber(largest) + " is further apart than a double reaches");
    }
  }
  return VYN_NO_ERROR;
}
