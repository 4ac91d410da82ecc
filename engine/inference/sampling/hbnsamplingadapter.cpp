/*
 * Implements the hybrid samplers' view of a network by node handle, forwarding each query to the
 * held VYN_network and stepping through node, definition and value. When any step yields null, the
 * query answers a neutral result (0, null, an empty string or an error code) instead of
 * dereferencing it. Range and element queries cast the definition to VYN_defHybrid and fail when
 * the cast gives null. Results are written back in two ways: discrete weights become the node's
 * one-dimensional belief vector, marked valid, and continuous samples are copied into a
 * VYN_valcontinuous value.
 */
#include "inference/sampling/hbnsamplingadapter.h"

#include "equations/valcontinuous.h"
#include "foundation/dmatrix.h"
#include "foundation/doublearray.h"
#include "foundation/errorstrings.h"
#include "foundation/intarray.h"
#include "network/network.h"
#include "network/node.h"
#include "network/nodedef.h"
#include "network/nodeval.h"

#include <new>

namespace {

// Sizes out to the list's length before writing, so every index assigned exists; when that resize
// fails, nothing is copied.
int CopyList(const VYN_intArray& list, fastarray<int, 24, int>& out) {
  if (!out.SetCount(list.NumItems())) return VYN_OUT_OF_MEMORY;
  for (int k = 0; k < list.NumItems(); ++k) out[k] = list.Subscript(k);
  return VYN_NO_ERROR;
}

}  // namespace

HBNSamplingAdapter::HBNSamplingAdapter(VYN_network& network) : net(network) {}

int HBNSamplingAdapter::GetNodeCount() const { return net.GetNumberOfNodes(); }

int HBNSamplingAdapter::GetNumberOfSamples() const { return net.GetNumberOfSamples(); }

VYN_node* HBNSamplingAdapter::GetNode(int h) const { return net.GetNode(h); }

// Null when the handle names no node, so callers need only one null check.
VYN_nodeDefinition* HBNSamplingAdapter::GetNodeDefinition(int h) const {
  VYN_node* node = GetNode(h);
  return node != nullptr ? node->Definition() : nullptr;
}

// A missing node or definition gives type 0, which has no type bits. The type tests in GetEvidence
// and the discrete WriteWeightsBack therefore reject such a handle before GetNode(h) is
// dereferenced.
int HBNSamplingAdapter::GetNodeType(int h) const {
  const VYN_nodeDefinition* def = GetNodeDefinition(h);
  return def != nullptr ? def->GetType() : 0;
}

// Each link is checked, so a node without a value counts as unobserved rather than failing.
bool HBNSamplingAdapter::IsEvidence(int h) const {
  VYN_node* node = GetNode(h);
  return node != nullptr && node->Value() != nullptr && node->Value()->IsObserved();
}

int HBNSamplingAdapter::GetAllEvidenceNodes(VYN_intArray& out) const { return net.GetAllEvidenceNodes(out); }

const VYN_intArray& HBNSamplingAdapter::GetParents(int h) const { return net.GetParents(h); }

const VYN_intArray& HBNSamplingAdapter::GetChildren(int h) const { return net.GetChildren(h); }

int HBNSamplingAdapter::GetParents(int h, fastarray<int, 24, int>& out) const { return CopyList(GetParents(h), out); }

int HBNSamplingAdapter::GetChildren(int h, fastarray<int, 24, int>& out) const {
  return CopyList(GetChildren(h), out);
}

int HBNSamplingAdapter::GetNumParents(int h) const { return GetParents(h).NumItems(); }

int HBNSamplingAdapter::GetNumChildren(int h) const { return GetChildren(h).NumItems(); }

// An absent node or id gives "", never a null pointer inside the string.
std::string HBNSamplingAdapter::GetId(int h) const {
  VYN_node* node = GetNode(h);
  const char* id = node != nullptr ? node->GetId() : nullptr;
  return id != nullptr ? id : "";
}

int HBNSamplingAdapter::GetStateCount(int h) const {
  const VYN_nodeDefinition* def = GetNodeDefinition(h);
  return def != nullptr ? def->GetNumberOfOutcomes() : 0;
}

// dynamic_cast yields null both for a null definition and for any definition that is not a
// VYN_defHybrid; the accessors below turn that into VYN_OUT_OF_RANGE or null.
VYN_defHybrid* HBNSamplingAdapter::Hybrid(int h) const { return dynamic_cast<VYN_defHybrid*>(GetNodeDefinition(h)); }

int HBNSamplingAdapter::GetLowerBound(int h, double& bound) const {
  const VYN_defHybrid* def = Hybrid(h);
  return def != nullptr ? def->GetLowerBound(bound) : VYN_OUT_OF_RANGE;
}

int HBNSamplingAdapter::GetUpperBound(int h, double& bound) const {
  const VYN_defHybrid* def = Hybrid(h);
  return def != nullptr ? def->GetUpperBound(bound) : VYN_OUT_OF_RANGE;
}

const VYN_HelementMatrix* HBNSamplingAdapter::GetHmatrix(int h) const {
  const VYN_defHybrid* def = Hybrid(h);
  return def != nullptr ? &def->GetHmatrix() : nullptr;
}

VYN_Helement* HBNSamplingAdapter::GetHelement(int h, int index) const {
  const VYN_HelementMatrix* matrix = GetHmatrix(h);
  return matrix != nullptr ? matrix->GetElement(index) : nullptr;
}

int HBNSamplingAdapter::GetHelement(int h, const VYN_intArray& coordinates, VYN_Helement*& element) const {
  const VYN_defHybrid* def = Hybrid(h);
  return def != nullptr ? def->GetHelement(coordinates, element) : VYN_OUT_OF_RANGE;
}

int HBNSamplingAdapter::GetHelement(int h, const int* const* coordinates, VYN_Helement*& element) const {
  const VYN_defHybrid* def = Hybrid(h);
  return def != nullptr ? def->GetHelement(coordinates, element) : VYN_OUT_OF_RANGE;
}

int HBNSamplingAdapter::GetEvidence(int h, double& out) const {
  // The type test runs first, so by the time GetNode(h)->Value() is reached the node exists, and
  // IsEvidence has shown that its value exists too.
  if ((GetNodeType(h) & VYN_TYPE_CONTINUOUS) == 0 || !IsEvidence(h)) return VYN_FAILED;
  return GetNode(h)->Value()->GetEvidence(out);
}

int HBNSamplingAdapter::GetEvidence(int h, int& out) const {
  if ((GetNodeType(h) & VYN_TYPE_DISCRETE) == 0 || !IsEvidence(h)) return VYN_FAILED;
  out = GetNode(h)->Value()->GetEvidence();
  return VYN_NO_ERROR;
}

void HBNSamplingAdapter::SetValueValid(int h) const {
  VYN_node* node = GetNode(h);
  if (node != nullptr && node->Value() != nullptr) node->Value()->SetValueFlag(VYN_VALUE_VALID);
}

int HBNSamplingAdapter::WriteWeightsBack(int h, const VYN_doubleArray& weights) const {
  VYN_node* node = GetNode(h);
  // Because of the short-circuit, node is dereferenced only once the discrete bit shows that a
  // node and definition exist.
  if ((GetNodeType(h) & VYN_TYPE_DISCRETE) == 0 || node->Value() == nullptr) return VYN_OUT_OF_RANGE;
  VYN_Dmatrix* beliefs = nullptr;
  int res = node->Value()->GetValue(&beliefs);
  if (res != VYN_NO_ERROR) return res;
  if (beliefs == nullptr) return VYN_OUT_OF_RANGE;
  // Weights given as a vector (no items) count by their size.
  const int n = weights.Length();
  if (n < 1) return VYN_OUT_OF_RANGE;
  // A one-dimensional matrix is resized only when its length differs; any other shape is rebuilt
  // as one dimension of n. For example, a 3x2 matrix and four weights become a vector of 4.
  if (beliefs->GetNumberOfDimensions() == 1) {
    if (beliefs->GetSizeOfDimension(0) != n) res = beliefs->ResizeDimension(0, n);
  } else {
    res = beliefs->Setup(&n, 1);
  }
  if (res != VYN_NO_ERROR) return res;
  for (int i = 0; i < n; ++i) beliefs->Subscript(i) = weights.Subscript(i);
  // The flag is set only after every entry is copied; any earlier failure returns with validity
  // untouched.
  node->Value()->SetValueFlag(VYN_VALUE_VALID);
  return VYN_NO_ERROR;
}

int HBNSamplingAdapter::WriteWeightsBack(int h, const std::vector<std::pair<double, double>>& samples) const {
  // Only the discrete bit is tested here, so a node whose type is 0 gets past this check and is
  // rejected by the cast below instead.
  if (GetNode(h) == nullptr || (GetNodeType(h) & VYN_TYPE_DISCRETE) != 0) return VYN_OUT_OF_RANGE;
  // An observed node keeps its value: success is reported and nothing is written.
  if (IsEvidence(h)) return VYN_NO_ERROR;
  auto* value = dynamic_cast<VYN_valcontinuous*>(GetNode(h)->Value());
  if (value == nullptr) return VYN_OUT_OF_RANGE;
  // SetSamples' status is returned as it is, so an allocation failure comes through unchanged.
  return value->SetSamples(samples);
}
