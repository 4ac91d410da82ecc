/*
 * Records where failed samples stopped and turns that record into the logged VYN_NO_USEFUL_SAMPLES
 * message. StopTally::Add counts stops per stage in an ordered map. Witness walks the stages in
 * ascending order and picks the one at which the running count first equals the samples drawn.
 * LogNoUsefulSamples asks Explanation, through the adapter, for a sentence on that witness node
 * and appends it to kNoUsefulSamples, or logs the bare text when no node is known.
 */
#include "inference/sampling/nosamples.h"

#include "foundation/dmatrix.h"
#include "foundation/errorstrings.h"
#include "inference/sampling/samplingadapter.h"
#include "inference/updatescope.h"
#include "network/network.h"
#include "network/node.h"
#include "network/nodeval.h"

#include <string>

bool IsAllZero(const double* values, int count) {
  for (int i = 0; i < count; ++i) {
    if (values[i] != 0.0) return false;
  }
  return true;
}

void StopTally::Add(long long stage, int position, NoSampleCause cause) {
  Stop& stop = stops[stage];
  // A cause that differs from the one already recorded at this stage turns it into kStopped.
  // Example: kZeroRow then kEvidence gives kStopped, and every later add keeps kStopped.
  if (stop.count > 0 && stop.witness.cause != cause) cause = NoSampleCause::kStopped;
  ++stop.count;
  // Each add overwrites the position, so the witness names the node of the latest stop at the
  // stage.
  stop.witness.position = position;
  stop.witness.cause = cause;
}

NoSampleWitness StopTally::Witness(long long drawn) const {
  long long stopped = 0;
  for (const auto& entry : stops) {
    stopped += entry.second.count;
    // The running total reaches drawn only at the stage where the last surviving sample stopped.
    // Example: drawn 5 with stops {2: 3, 7: 2} gives totals 3 and then 5, so stage 7's witness is
    // returned. If the total never reaches drawn, or drawn is 0, the default witness with position
    // -1 is returned.
    if (drawn > 0 && stopped == drawn) return entry.second.witness;
  }
  return NoSampleWitness{};
}

namespace {

bool AllZero(const VYN_Dmatrix* table) {
  // A missing table does not count as all zeros, so kLoopyNoOutcome then falls back to its general
  // sentence.
  if (table == nullptr) return false;
  for (int e = 0; e < table->GetSize(); ++e) {
    if (table->Subscript(e) != 0.0) return false;
  }
  return true;
}

// What stopped the samples at the witness, naming the node; empty when the
// witness stands for no node of the network.
std::string Explanation(const SamplingAdapter& adapter, const NoSampleWitness& witness) {
  const VYN_node* node = adapter.GetNetworkNode(witness.position);
  VYN_network* net = node != nullptr ? node->Network() : nullptr;
  // A node with no network or no id gives empty text, and LogNoUsefulSamples then logs only the
  // standard message.
  if (net == nullptr || node->GetId() == nullptr) return std::string();
  const int h = node->Handle();
  // Whether the node is a root is judged on the witness node itself, before it may be replaced by
  // the node that owns the soft evidence.
  const bool root = net->NumParents(h) == 0;
  // Soft evidence is observed on a temporary child of its node (and derives
  // evidence on the node when one outcome alone has weight): the message
  // speaks of the node and its soft evidence.
  const int owner = VYN_SoftEvidenceNodeOf(*net, h);
  if (owner >= 0) node = net->GetNode(owner);
  const std::string name = std::string("[") + node->GetId() + "]";
  const int flags = node->Value() != nullptr ? node->Value()->GetValueFlags() : 0;
  // A node flagged with both kinds of evidence is described as having plain evidence.
  const bool soft = (flags & VYN_VALUE_SOFT_EVIDENCE) != 0 && (flags & VYN_VALUE_EVIDENCE) == 0;
  const std::string evidence = std::string(soft ? "the soft evidence on node " : "the evidence on node ") + name;
  const std::string zeros = "The table of node " + name + " holds only zeros.";
  switch (witness.cause) {
    case NoSampleCause::kZeroRow:
      return root ? zeros : "Every sample that reached node " + name + " met a row of zeros in its table.";
    case NoSampleCause::kEvidence:
      return "No sample matched " + evidence + ".";
    case NoSampleCause::kLoopyEvidence:
      return "Loopy belief propagation gives " + evidence + " probability 0.";
    case NoSampleCause::kLoopyNoOutcome:
      if (root && AllZero(adapter.GetMatrix(witness.position))) return zeros;
      return "Loopy belief propagation leaves node " + name + " no outcome of positive probability.";
    default:
      return "No sample got past node " + name + ".";
  }
}

}  // namespace

int LogNoUsefulSamples(const SamplingAdapter& adapter, const NoSampleWitness& witness) {
  // A negative position never reaches the adapter.
  const std::string why = witness.position >= 0 ? Explanation(adapter, witness) : std::string();
  if (why.empty()) return ErrorH.LogError(VYN_NO_USEFUL_SAMPLES, kNoUsefulSamples);
  const std::string message = std::string(kNoUsefulSamples) + " " + why;
  return ErrorH.LogError(VYN_NO_USEFUL_SAMPLES, message.c_str());
}
