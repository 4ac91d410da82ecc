#ifndef VYN_NETWORK_NODEVAL_H
#define VYN_NETWORK_NODEVAL_H

#include "foundation/intarray.h"
#include "foundation/vynobject.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class VYN_network;
class VYN_Dmatrix;
class VYN_dbnImpl;

// Node value type ids (GetType of a value).
constexpr int VYN_BELIEFVECTOR = 3;
constexpr int VYN_EXPECTEDUTILITY = 4;
constexpr int VYN_LISTOFDECISIONS = 6;
constexpr int VYN_MAUEXPECTEDUTILITY = 7;
constexpr int VYN_VALEQEVALUATION = 8;
constexpr int VYN_VALCONTINUOUS = 9;

// Node value flags. A node counts as observed when 0x1 or 0x4 is set; to
// invalidate a value is to clear VYN_VALUE_VALID. A value bound to a network
// is valid only while the network's belief generation is the one it was made
// valid in (VYN_network::InvalidateEveryBelief starts a new one), unless it
// holds its evidence as its value (EvidenceStandsAsValue).
constexpr int VYN_VALUE_EVIDENCE = 0x1;
constexpr int VYN_VALUE_VALID = 0x2;               // beliefs or utilities up to date
constexpr int VYN_VALUE_PROPAGATED_EVIDENCE = 0x4;  // implied by other evidence
constexpr int VYN_VALUE_CONTROLLED = 0x8;
constexpr int VYN_VALUE_SOFT_EVIDENCE = 0x10;

// Abstract base of every node value: what inference computes for a node,
// together with the evidence put on it. Keeps the node's network and handle
// (not owned), the value flags and the indexing parents; the value matrix
// belongs to each subclass and is reached through GetValue. Every operation a
// kind does not implement answers VYN_WRONG_NODE_TYPE (-51); the evidence
// setters among them log so. Refused evidence is logged, naming the node;
// clearing evidence that is not there answers without a message. A value
// that cannot be made whole for lack of memory (a copy of a ready source, a
// new one of a node in its network) is left not ready, which the node
// factories refuse with -42.
class VYN_nodeValue : public VYN_object {
 public:
  // Ready and consistent at once; no flags, no indexing parents.
  VYN_nodeValue(int handle, VYN_network* network);
  // Copies binding, flags and indexing parents of a ready source that is not
  // this object; otherwise unbound. Ends ready, unless the copy of a ready
  // source could not be made whole for lack of memory.
  VYN_nodeValue(VYN_nodeValue& source);
  ~VYN_nodeValue() override;

  // A non-zero deep empties the indexing parents; the flags become 0.
  void CleanUp(int deep = 0) override;

  // -567 for a source that is not ready; 0 at once for this object; otherwise
  // copies binding, flags and indexing parents, re-checks; 0. A subclass
  // that does not override it keeps it visible with a using-declaration.
  virtual int operator=(VYN_nodeValue& source);
  // The base: the same as operator=.
  virtual int Clone(VYN_nodeValue& source);
  virtual int ReCreateFromNetworkStructure();
  virtual int GetType() const = 0;
  // Element count of the value matrix, or the failure code of GetValue.
  virtual int GetSize() const;
  // Lists parent as an indexing parent (decision and utility values index
  // their matrix by them): -2 for a bad or free handle; 0 without change when
  // it already is one or when this node indexes parent's value; for a parent
  // of a table kind with outcomes a dimension is inserted into the value
  // matrix at the new parent's position and that result is returned.
  virtual int AddIndexingParent(int parent);

  // The observed outcome, or a negative code when there is none.
  virtual int GetEvidence() const;
  // The observed number of a continuous or equation node.
  virtual int GetEvidence(double& out) const;
  virtual int SetEvidence(double number);
  virtual int SetEvidence(int outcome);
  virtual int ClearEvidence();
  virtual int ClearPropagatedEvidence();
  virtual int SetPropagatedEvidence(int outcome);
  virtual int SetPropagatedEvidence(double number);
  virtual int GetSoftEvidence(std::vector<double>& out) const;
  virtual int SetSoftEvidence(const std::vector<double>& weights);
  // Hands out the value's own matrix (owned by the value).
  virtual int GetValue(VYN_Dmatrix** out);
  virtual int SetValue(const VYN_Dmatrix& matrix);

  // Exchanges everything but the binding (flags, indexing parents and the
  // kind's own contents) with other, a value of the same class, without
  // allocating and without telling the network: a kept copy is given back,
  // and pointers to this value stay good. 0; -51 (nothing exchanged) for
  // another class and for a kind that cannot (the base). With this value
  // itself it changes nothing and tells whether the kind can.
  virtual int SwapContents(VYN_nodeValue& other);
  // A whole copy of this value into out for SwapContents, made and held
  // without telling the network (unbound). 0; -42 when memory runs out
  // (logged);
  // -51 for a kind without copy form or that cannot exchange contents (out
  // is then empty).
  int CopyAside(std::unique_ptr<VYN_nodeValue>& out);

  // -2 for null, -567 for a network that is not ready; else rebinds; 0.
  int SetNetwork(VYN_network* net);
  // Binds without a check.
  void SetNetworkAndHandle(VYN_network* net, int nodeHandle);
  VYN_network* Network() const { return network; }
  int Handle() const { return handle; }

  // The flags, VYN_VALUE_VALID only while the value is valid (IsValueValid).
  int GetValueFlags() const {
    return (valueFlags & VYN_VALUE_VALID) != 0 && !IsValueValid() ? valueFlags & ~VYN_VALUE_VALID : valueFlags;
  }
  // The network hears of the flags set (NoteFlags): its relevance walks keep
  // hints of whether values may be observed, have soft evidence, or be valid.
  // VYN_VALUE_VALID makes the value valid in the network's belief generation.
  void SetValueFlag(int bits);
  // Clearing an evidence bit of a value that stays valid is heard too, and
  // so is every lowered VYN_VALUE_EVIDENCE (NoteEvidenceChange).
  void ClearValueFlag(int bits);
  // Evidence or propagated evidence.
  bool IsObserved() const {
    return (valueFlags & (VYN_VALUE_EVIDENCE | VYN_VALUE_PROPAGATED_EVIDENCE)) != 0;
  }
  // VYN_VALUE_VALID is set and the value was made valid in the network's
  // present belief generation, or holds its evidence as its value.
  bool IsValueValid() const {
    if ((valueFlags & VYN_VALUE_VALID) == 0) return false;
    return generation == nullptr || validStamp == *generation || EvidenceStandsAsValue();
  }
  // Marks the beliefs out of date: VYN_VALUE_VALID goes unless the value is
  // observed, since an observed value holds its evidence, which no algorithm
  // computes again.
  void InvalidateBeliefs() {
    if (!IsObserved()) valueFlags &= ~VYN_VALUE_VALID;
  }
  const VYN_intArray& GetIndexingParents() const { return indexingParents; }
  // Forgets the indexing parents; the value matrix is the caller's to reshape.
  void ClearIndexingParents() { indexingParents.Flush(); }

  // Evidence per time slice of a dynamic network. Slice 0 is the node's own
  // evidence; later slices live in the network's temporal extension (-2
  // without one). Setting and clearing are allowed on plate nodes only (-51
  // otherwise); a later slice takes an outcome of the node in a slice below
  // the slice count (-2 otherwise), soft evidence one non-negative weight per
  // outcome with a positive sum. Each refusal is logged, naming the node. Slice 0 is the node's own SetEvidence,
  // SetSoftEvidence or ClearEvidence, flags and all; a later slice, stored or
  // cleared, invalidates the beliefs (InvalidateBeliefs).
  int GetTemporalEvidence(int slice) const;
  int GetTemporalEvidence(int slice, std::vector<double>& out) const;
  bool IsTemporalEvidence(int slice) const;
  // False without a temporal extension; else any evidence in any slice.
  bool HasTemporalEvidence() const;
  int SetTemporalEvidence(int slice, int outcome);
  int SetTemporalEvidence(int slice, const std::vector<double>& weights);
  // -4 when a later slice holds nothing to clear (hard or soft).
  int ClearTemporalEvidence(int slice);

 protected:
  bool HasFlag(int bit) const { return (GetValueFlags() & bit) != 0; }
  // Whether the value is what its evidence makes it, whatever changed in the
  // network since it was made valid: an observed value outside the temporal
  // plate (whose rows per slice an update computes). A kind whose value is
  // computed also where it is observed (a decision's expected utilities), or
  // whose value must take a shape of the node's, says so.
  virtual bool EvidenceStandsAsValue() const;
  // The belief generation of the bound network; 0 without one.
  std::uint64_t CurrentGeneration() const { return generation != nullptr ? *generation : 0; }
  // The network's temporal extension, or null.
  const VYN_dbnImpl* Extension() const;
  bool IsPlate() const;
  // The temporal evidence setters: -51 unless a plate node; slice 0 through
  // `own`, a later slice through `later` on the extension (-2 without one),
  // which then invalidates the beliefs.
  int SetSliceEvidence(int slice, const std::function<int()>& own,
                       const std::function<int(VYN_dbnImpl&)>& later);
  // Logs that the node takes no evidence per time slice; -51.
  int RefuseNotPlate() const;
  // Logs "Node [<id>] <text>" under -51, written without allocating; -51.
  int RefuseKind(const char* text) const;
  // The outcome count of the node's definition; 0 without one.
  int OwnOutcomeCount() const;
  // The ReCreateFromNetworkStructure of a value held in one vector over the
  // node's outcomes: CleanUp(1), then vector gets that one dimension, all 0
  // (it stays empty without outcomes); CheckReadiness(1); Setup's result.
  int ResetOutcomeVector(VYN_Dmatrix& vector);

  // The part of SwapContents that every kind shares: whether other is of
  // this value's class (false: nothing exchanged), and then the exchange of
  // the flags, the readiness bits and the indexing parents.
  bool SwapBase(VYN_nodeValue& other);
  // The end of a copy constructor whose copying got res: on a failure the
  // copy is emptied (CleanUp(1)) and left not ready, which the copy maker
  // (VYN_CopyValue) refuses.
  void FinishCopy(int res);
  // Tells the bound network this value's flags and which of them were just
  // raised (VYN_network::NoteValueFlags). A subclass that sets bits of
  // valueFlags itself, rather than through SetValueFlag, calls it.
  void NoteFlags(int raised) const;

  VYN_network* network;
  // The bound network's belief generation (VYN_network::BeliefGeneration),
  // read where validity is asked; null without a network.
  const std::uint64_t* generation = nullptr;
  int handle;
  // Raw flags: VYN_VALUE_VALID here holds only with validStamp (IsValueValid).
  int valueFlags;
  // The network's belief generation when VYN_VALUE_VALID was last set.
  std::uint64_t validStamp = 0;
  VYN_intArray indexingParents;

 private:
  // Binds the value to the network (and its belief generation).
  void Bind(VYN_network* net);
};

#endif
