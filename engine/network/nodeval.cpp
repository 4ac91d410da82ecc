/*
 * Implements the shared base of node values. It binds a value to a network and that network's
 * belief generation, keeps the value flags with a generation stamp that decides validity, and
 * maintains indexing parents. It also gives default refusals for evidence operations a kind lacks
 * and routes per-slice evidence either to the node itself or to the temporal extension. Flag
 * changes pass through SetValueFlag and ClearValueFlag to NoteFlags, which reports to the bound
 * network except while quietCopies is non-zero during CopyAside. Bind must run before any stamp is
 * compared, because IsValueValid reads the generation through the pointer Bind sets.
 */
#include "network/nodeval.h"

#include "foundation/dmatrix.h"
#include "foundation/errorstrings.h"
#include "network/dbnimpl.h"
#include "network/memoryguard.h"
#include "network/network.h"
#include "network/node.h"
#include "network/nodedef.h"
#include "network/refusal.h"

#include <typeinfo>
#include <utility>

namespace {

// While a copy aside is made, neither the copy nor anything it calls tells
// the network of flags: the copy is not the network's.
int quietCopies = 0;

// One action phrase shared by VYN_AnswerOutOfMemory and ChangeTemporalParts, so both name the
// per-slice evidence action the same way.
const char* const kSliceEvidence = "enter evidence in a time slice of";

// The definition kinds whose outcomes index a decision or utility value.
bool IndexesWithOutcomes(int type) {
  // Other kinds leave outcomes at 0 in AddIndexingParent, so such a parent is listed without
  // adding a dimension.
  return type == VYN_LIST || type == VYN_CPT || type == VYN_TRUTHTABLE || type == VYN_NOISY_MAX ||
         type == VYN_NOISY_ADDER;
}

}  // namespace

VYN_nodeValue::VYN_nodeValue(int nodeHandle, VYN_network* net)
    : network(nullptr), handle(nodeHandle), valueFlags(0) {
  // Bind comes first so the generation pointer is set before anything reads a stamp; validStamp
  // stays 0 until VYN_VALUE_VALID is raised.
  Bind(net);
  SetFlag(VYN_OBJECT_READY | VYN_OBJECT_CONSISTENT);
}

VYN_nodeValue::VYN_nodeValue(VYN_nodeValue& source)
    : VYN_object(), network(nullptr), handle(-1), valueFlags(0) {
  // Readiness is set before the early return, so an unready source or a self-copy leaves an
  // unbound, empty value that is still ready.
  SetFlag(VYN_OBJECT_READY);
  if (!source.IsReady() || &source == this) return;
  // The VYN_intArray assignment yields a status code; a non-zero code means the parents could not
  // be copied whole.
  if ((indexingParents = source.indexingParents) != VYN_NO_ERROR) {
    FinishCopy(VYN_OUT_OF_MEMORY);
    return;
  }
  Bind(source.network);
  handle = source.handle;
  // GetValueFlags already drops a stale VYN_VALUE_VALID, so the raw stale bit is not carried over.
  valueFlags = source.GetValueFlags();
  validStamp = source.validStamp;
  // Reports every copied flag as just raised to the source's network, unless a CopyAside is
  // running.
  NoteFlags(valueFlags);
  VYN_object::CheckReadiness(1);
  VYN_object::CheckConsistency(1);
}

void VYN_nodeValue::FinishCopy(int res) {
  // On success the constructor's own state is left exactly as built.
  if (res == VYN_NO_ERROR) return;
  CleanUp(1);
  ClearFlag(VYN_OBJECT_READY);
}

VYN_nodeValue::~VYN_nodeValue() {
  valueFlags = 0;
  indexingParents.CleanUp();
}

void VYN_nodeValue::CleanUp(int deep) {
  if (deep != 0) indexingParents.CleanUp();
  valueFlags = 0;
  CheckReadiness(0);
}

int VYN_nodeValue::operator=(VYN_nodeValue& source) {
  if (!source.IsReady()) return VYN_OBJECT_NOT_READY;
  if (&source == this) return VYN_NO_ERROR;
  // If the parents fail to copy, the code is returned before the binding, handle or flags are
  // touched.
  int res = indexingParents = source.indexingParents;
  if (res != VYN_NO_ERROR) return res;
  Bind(source.network);
  handle = source.handle;
  valueFlags = source.GetValueFlags();
  validStamp = source.validStamp;
  NoteFlags(valueFlags);
  CheckReadiness(1);
  CheckConsistency(1);
  return VYN_NO_ERROR;
}

// Calls the base assignment directly: derived classes implement operator= by
// Clone.
int VYN_nodeValue::Clone(VYN_nodeValue& source) { return VYN_nodeValue::operator=(source); }

int VYN_nodeValue::ReCreateFromNetworkStructure() { return VYN_WRONG_NODE_TYPE; }

int VYN_nodeValue::GetSize() const {
  VYN_Dmatrix* matrix = nullptr;
  // GetValue hands out the matrix for writing too; here it is only counted.
  int res = const_cast<VYN_nodeValue*>(this)->GetValue(&matrix);
  if (res != VYN_NO_ERROR) return res;
  // A kind that succeeds but hands out no matrix is answered with -2 rather than dereferenced.
  if (matrix == nullptr) return VYN_OUT_OF_RANGE;
  return matrix->GetSize();
}

int VYN_nodeValue::AddIndexingParent(int parent) {
  if (network == nullptr || parent < 0) return VYN_OUT_OF_RANGE;
  VYN_node* parentNode = network->GetNode(parent);
  if (parentNode == nullptr) return VYN_OUT_OF_RANGE;
  // A duplicate parent is a no-op success.
  if (indexingParents.IsInList(parent)) return VYN_NO_ERROR;
  // No two values index each other.
  VYN_nodeValue* parentValue = parentNode->Value();
  // Only direct mutual indexing is checked; a longer cycle through other values is not looked for.
  if (parentValue != nullptr && parentValue->indexingParents.IsInList(handle)) {
    return VYN_NO_ERROR;
  }

  int outcomes = 0;
  VYN_nodeDefinition* def = parentNode->Definition();
  if (def != nullptr && IndexesWithOutcomes(def->GetType())) outcomes = def->GetNumberOfOutcomes();

  int res = indexingParents.Add(parent);
  if (res != VYN_NO_ERROR) return res;
  // A parent with no table outcomes stays listed with no matrix dimension.
  if (outcomes < 1) return VYN_NO_ERROR;

  VYN_Dmatrix* matrix = nullptr;
  res = GetValue(&matrix);
  if (res == VYN_NO_ERROR && matrix == nullptr) res = VYN_OUT_OF_RANGE;
  // The new dimension goes at the new parent's list position. For example, with two parents
  // already listed and a three-outcome parent added, a dimension of size 3 is inserted at index 2.
  if (res == VYN_NO_ERROR) res = matrix->InsertDimension(indexingParents.NumItems() - 1, outcomes);
  // A parent that gets no dimension is not listed either.
  if (res != VYN_NO_ERROR) indexingParents.Delete(indexingParents.NumItems() - 1);
  return res;
}

int VYN_nodeValue::GetEvidence() const { return VYN_WRONG_NODE_TYPE; }
int VYN_nodeValue::GetEvidence(double&) const { return VYN_WRONG_NODE_TYPE; }
// The setters of evidence that a kind does not take say so; the other
// defaults are answers to the engine itself.
int VYN_nodeValue::SetEvidence(double) { return RefuseKind("takes no number as evidence"); }
int VYN_nodeValue::SetEvidence(int) { return RefuseKind("takes no outcome as evidence"); }
int VYN_nodeValue::ClearEvidence() { return VYN_WRONG_NODE_TYPE; }
int VYN_nodeValue::ClearPropagatedEvidence() { return VYN_WRONG_NODE_TYPE; }
int VYN_nodeValue::SetPropagatedEvidence(int) { return VYN_WRONG_NODE_TYPE; }
int VYN_nodeValue::SetPropagatedEvidence(double) { return VYN_WRONG_NODE_TYPE; }
int VYN_nodeValue::GetSoftEvidence(std::vector<double>&) const { return VYN_WRONG_NODE_TYPE; }
int VYN_nodeValue::SetSoftEvidence(const std::vector<double>&) { return RefuseKind("takes no soft evidence"); }

int VYN_nodeValue::RefuseKind(const char* text) const {
  // A fixed stack buffer holds the node subject, so the refusal message is built without
  // allocating.
  char subject[300];
  return VYN_RefuseFormat(network, VYN_WRONG_NODE_TYPE, "%s %s",
                          VYN_NodeSubjectInto(subject, sizeof subject, network, handle), text);
}
int VYN_nodeValue::GetValue(VYN_Dmatrix**) { return VYN_WRONG_NODE_TYPE; }
int VYN_nodeValue::SetValue(const VYN_Dmatrix&) { return VYN_WRONG_NODE_TYPE; }

int VYN_nodeValue::SwapContents(VYN_nodeValue&) { return VYN_WRONG_NODE_TYPE; }

bool VYN_nodeValue::SwapBase(VYN_nodeValue& other) {
  // Compares dynamic classes; a base-only swap between different kinds would mismatch their
  // contents.
  if (typeid(other) != typeid(*this)) return false;
  // flags are the VYN_object readiness bits, so readiness is exchanged along with the contents.
  std::swap(flags, other.flags);
  std::swap(valueFlags, other.valueFlags);
  // The stamp goes with the flags it qualifies; both stay bound to their
  // network's generation.
  std::swap(validStamp, other.validStamp);
  indexingParents.Swap(other.indexingParents);
  return true;
}

int VYN_nodeValue::CopyAside(std::unique_ptr<VYN_nodeValue>& out) {
  out.reset();
  // Swapping with itself changes nothing and only reports whether this kind can exchange contents.
  if (SwapContents(*this) != VYN_NO_ERROR) return VYN_WRONG_NODE_TYPE;
  const VYN_node* node = network != nullptr ? network->GetNode(handle) : nullptr;
  const VYN_nodeKind* kind =
      node != nullptr && node->Definition() != nullptr ? VYN_node::FindKind(node->Definition()->GetType()) : nullptr;
  // The kind's copy function must produce this value's own type id, or the copy could not be
  // swapped back.
  if (kind == nullptr || kind->copyValue == nullptr || kind->valueType != GetType()) return VYN_WRONG_NODE_TYPE;
  // The copy constructor calls NoteFlags on the source's network; the counter keeps that copy from
  // reporting itself as the network's.
  ++quietCopies;
  std::unique_ptr<VYN_nodeValue> copy(kind->copyValue(*this));
  // Unbinding sets the generation pointer to null and validStamp to 0, so the copy's validity
  // rests on its VYN_VALUE_VALID bit alone.
  if (copy != nullptr) copy->SetNetworkAndHandle(nullptr, handle);
  --quietCopies;
  // A guarded call says itself what it lacked memory for.
  if (copy == nullptr && VYN_memoryGuard::Running(network)) return VYN_OUT_OF_MEMORY;
  if (copy == nullptr) return VYN_RefuseOutOfMemory(network, "copy aside the value of", handle);
  const VYN_nodeValue& made = *copy;
  // Checks the dynamic class of what copyValue returned before handing it out.
  if (typeid(made) != typeid(*this)) return VYN_WRONG_NODE_TYPE;
  out = std::move(copy);
  return VYN_NO_ERROR;
}

int VYN_nodeValue::SetNetwork(VYN_network* net) {
  if (net == nullptr) return VYN_OUT_OF_RANGE;
  if (!net->IsReady()) return VYN_OBJECT_NOT_READY;
  SetNetworkAndHandle(net, handle);
  return VYN_NO_ERROR;
}

void VYN_nodeValue::SetNetworkAndHandle(VYN_network* net, int nodeHandle) {
  if (net != network) {
    // Made valid in the present generation of the network it leaves, valid
    // in that of the one it joins; otherwise valid there only as evidence
    // (no generation is 0). The network it leaves may be half moved: only
    // its generation is read.
    const bool current = validStamp == CurrentGeneration();
    Bind(net);
    validStamp = current ? CurrentGeneration() : 0;
  }
  handle = nodeHandle;
  // Reports all flags as raised, under the possibly new handle.
  NoteFlags(valueFlags);
}

void VYN_nodeValue::Bind(VYN_network* net) {
  network = net;
  // A pointer rather than a copy, so a new generation started by the network is seen at once by
  // IsValueValid.
  generation = net != nullptr ? &net->BeliefGenerationOf() : nullptr;
}

bool VYN_nodeValue::EvidenceStandsAsValue() const { return IsObserved() && !IsPlate(); }

// A VYN_VALUE_VALID of an earlier generation stays in valueFlags: evidence
// hidden and shown again (the probability of the evidence does so) finds
// the value valid again where it holds its evidence as its value.
void VYN_nodeValue::SetValueFlag(int bits) {
  valueFlags |= bits;
  // The stamp moves only when VYN_VALUE_VALID is among the bits raised.
  if (bits & VYN_VALUE_VALID) validStamp = CurrentGeneration();
  NoteFlags(bits);
}

void VYN_nodeValue::ClearValueFlag(int bits) {
  // Counts as lowered only if the evidence bit was actually set before the clear.
  const bool evidenceLowered = (bits & valueFlags & VYN_VALUE_EVIDENCE) != 0;
  valueFlags &= ~bits;
  if (evidenceLowered && network != nullptr && quietCopies == 0) network->NoteEvidenceChange(handle);
  // A valid value that is no longer observed is one a walk may invalidate.
  if ((bits & (VYN_VALUE_EVIDENCE | VYN_VALUE_PROPAGATED_EVIDENCE)) != 0 && IsValueValid() && !IsObserved()) {
    NoteFlags(VYN_VALUE_VALID);
  }
}

void VYN_nodeValue::NoteFlags(int raised) const {
  // A value with all flags 0 is never reported.
  if (network != nullptr && valueFlags != 0 && quietCopies == 0) network->NoteValueFlags(handle, valueFlags, raised);
}

// Slices after 0 live in the network's temporal extension.
const VYN_dbnImpl* VYN_nodeValue::Extension() const {
  return network != nullptr ? network->FindDbn() : nullptr;
}

int VYN_nodeValue::GetTemporalEvidence(int slice) const {
  // Slice 0 is the node's own virtual evidence; any later slice needs the extension.
  if (slice == 0) return GetEvidence();
  const VYN_dbnImpl* extension = Extension();
  return extension != nullptr ? extension->GetEvidence(handle, slice) : VYN_OUT_OF_RANGE;
}

int VYN_nodeValue::GetTemporalEvidence(int slice, std::vector<double>& out) const {
  if (slice == 0) return GetSoftEvidence(out);
  const VYN_dbnImpl* extension = Extension();
  return extension != nullptr ? extension->GetSoftEvidence(handle, slice, out) : VYN_OUT_OF_RANGE;
}

bool VYN_nodeValue::IsTemporalEvidence(int slice) const {
  // A negative code from GetEvidence means no evidence is held.
  if (slice == 0) return GetEvidence() >= 0;
  const VYN_dbnImpl* extension = Extension();
  return extension != nullptr && extension->GetEvidence(handle, slice) >= 0;
}

bool VYN_nodeValue::HasTemporalEvidence() const {
  const VYN_dbnImpl* extension = Extension();
  if (extension == nullptr) return false;
  // When an extension exists, the node's own flags count as slice-0 evidence without asking the
  // extension.
  if (valueFlags & (VYN_VALUE_EVIDENCE | VYN_VALUE_PROPAGATED_EVIDENCE | VYN_VALUE_SOFT_EVIDENCE)) {
    return true;
  }
  return extension->HasEvidence(handle);
}

bool VYN_nodeValue::IsPlate() const {
  return network != nullptr && network->GetTemporalType(handle) == VYN_TEMPORAL_PLATE;
}

int VYN_nodeValue::RefuseNotPlate() const {
  return RefuseKind("is not in the temporal plate: it takes no evidence per time slice");
}

int VYN_nodeValue::SetSliceEvidence(int slice, const std::function<int()>& own,
                                    const std::function<int(VYN_dbnImpl&)>& later) {
  if (!IsPlate()) return RefuseNotPlate();
  // Slice 0 bypasses ChangeTemporalParts and the belief invalidation; the node's own setter
  // handles its flags.
  if (slice == 0) return own();
  VYN_dbnImpl* extension = network->FindDbn();
  if (extension == nullptr) {
    return VYN_Refuse(network, VYN_OUT_OF_RANGE,
                      "Time slice " + std::to_string(slice) + " of " + VYN_NodeRef(network, handle) +
                          " does not exist: the network has no temporal extension");
  }
  // The beliefs are invalidated and the network is told only when the extension accepted the
  // evidence.
  return network->ChangeTemporalParts(handle, kSliceEvidence, [&] {
    int res = later(*extension);
    if (res != VYN_NO_ERROR) return res;
    InvalidateBeliefs();
    network->TemporalChanged(handle);
    return VYN_NO_ERROR;
  });
}

int VYN_nodeValue::SetTemporalEvidence(int slice, int outcome) {
  // The out-of-memory answer uses the same action phrase as the temporal change.
  return VYN_AnswerOutOfMemory(network, kSliceEvidence, handle, [&] {
    return SetSliceEvidence(
        slice, [&] { return SetEvidence(outcome); },
        [&](VYN_dbnImpl& extension) { return extension.SetEvidence(handle, slice, outcome); });
  });
}

int VYN_nodeValue::SetTemporalEvidence(int slice, const std::vector<double>& weights) {
  return VYN_AnswerOutOfMemory(network, kSliceEvidence, handle, [&] {
    return SetSliceEvidence(
        slice, [&] { return SetSoftEvidence(weights); },
        [&](VYN_dbnImpl& extension) { return extension.SetSoftEvidence(handle, slice, weights); });
  });
}

int VYN_nodeValue::ClearTemporalEvidence(int slice) {
  if (!IsPlate()) return RefuseNotPlate();
  if (slice == 0) return ClearEvidence();
  VYN_dbnImpl* extension = network->FindDbn();
  // Nothing stored in that slice is answered with -4 and no log message.
  if (extension == nullptr || !extension->HasEvidence(handle, slice)) return VYN_INVALID_VALUE;
  extension->ClearEvidence(handle, slice);
  // Unlike setting, clearing does not go through ChangeTemporalParts.
  InvalidateBeliefs();
  network->TemporalChanged(handle);
  return VYN_NO_ERROR;
}

int VYN_nodeValue::OwnOutcomeCount() const {
  VYN_node* node = network != nullptr ? network->GetNode(handle) : nullptr;
  if (node == nullptr || node->Definition() == nullptr) return 0;
  int n = node->Definition()->GetNumberOfOutcomes();
  // A negative count from the definition is treated as no outcomes.
  return n > 0 ? n : 0;
}

int VYN_nodeValue::ResetOutcomeVector(VYN_Dmatrix& vector) {
  // CleanUp(1) also empties the indexing parents, so the vector carries only the node's own
  // dimension.
  CleanUp(1);
  int n = OwnOutcomeCount();
  int res = VYN_NO_ERROR;
  if (n > 0) {
    // For example, n = 3 gives a one-dimensional vector of three zeros.
    res = vector.Setup(&n, 1);
    if (res == VYN_NO_ERROR) vector.FillWith(0.0);
  }
  CheckReadiness(1);
  return res;
}
