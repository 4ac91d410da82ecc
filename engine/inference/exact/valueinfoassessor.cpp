/*
 * Works out what observing some nodes before a decision is worth, by solving a private copy of the
 * request's network twice and subtracting the results. Solve checks the request, then Run makes
 * the copy and switches its solver to Cooper's, with automatic updates off and refusals quiet. Run
 * then finds a utility table, puts a dummy decision in front of the decision point, solves, adds
 * arcs from the observed nodes to the informed decision, and solves again. The steps share the
 * copy and two handles: FindOneUtility sets utility and InsertFakeDesicionNode sets dummyDecision,
 * and SolveCopy reads dummyDecision, so they must run in that order. ValueOfInformation is the
 * network-level entry point.
 */
#include "inference/exact/valueinfoassessor.h"

#include "foundation/errorstrings.h"
#include "foundation/general.h"
#include "foundation/intarray.h"
#include "network/node.h"
#include "network/nodedef.h"
#include "network/nodeval.h"
#include "network/refusal.h"

#include <new>
#include <string>

namespace {

// What a lack of memory keeps the assessment from: "Not enough memory to ...".
const char* const kAssess = "assess the value of information";

// Names a node in error messages by its id, or by its handle written as digits when the handle
// names no node.
std::string IdOf(const VYN_network& net, int h) {
  const VYN_node* node = net.GetNode(h);
  return node != nullptr ? node->GetId() : std::to_string(h);
}

}  // namespace

VYN_valueOfInformationAssessor::VYN_valueOfInformationAssessor() { SetFlag(VYN_OBJECT_READY); }

VYN_valueOfInformationAssessor::~VYN_valueOfInformationAssessor() { VYN_valueOfInformationAssessor::CleanUp(0); }

// With deep 0, as the destructor passes, only the handles and the request pointer are reset; the
// copy and the two tables are then released by their own destructors.
void VYN_valueOfInformationAssessor::CleanUp(int deep) {
  if (deep != 0) {
    workingCopy.CleanUp(deep);
    withoutInformation.CleanUp();
    withInformation.CleanUp();
  }
  request = nullptr;
  utility = -1;
  dummyDecision = -1;
}

int VYN_valueOfInformationAssessor::Solve(VYN_valueOfInformation& voi) {
  voi.CheckReadiness(0);
  if (!voi.IsReady()) {
    return ErrorH.LogError(VYN_OBJECT_NOT_READY, "Value of information: the request names no network");
  }
  voi.CheckConsistency(0);
  if (!voi.IsConsistent()) {
    return ErrorH.LogError(VYN_OBJECT_NOT_CONSISTENT,
                           "Value of information: the decision point and the informed decision must be decisions, "
                           "and the other handles nodes, of the request's network");
  }
  // A bad_alloc thrown anywhere in Run becomes a logged VYN_OUT_OF_MEMORY instead of leaving
  // Solve.
  try {
    return Run(voi);
  } catch (const std::bad_alloc&) {
    return ErrorH.LogError(VYN_OUT_OF_MEMORY, "Value of information: out of memory");
  }
}

int VYN_valueOfInformationAssessor::Run(VYN_valueOfInformation& voi) {
  request = &voi;
  int res = workingCopy.Copy(*voi.network, false);
  if (res != VYN_NO_ERROR) return res;
  // Only Cooper's solver gives each option its expected utility; the arcs
  // added below must not start updates of their own.
  workingCopy.SetDefaultIDAlgorithm(VYN_ALG_ID_COOPER);
  workingCopy.networkFlags &= ~VYN_NET_AUTO_UPDATE;
  // The assessment reports a refused step of its own copy itself.
  workingCopy.networkFlags |= VYN_NET_QUIET_REFUSALS;
  res = FindOneUtility();
  // Each step runs only when the one before it succeeded; the first failing status is returned.
  if (res == VYN_NO_ERROR) res = InsertFakeDesicionNode(voi.decisionPoint);
  VYN_intArray parentsWithout;
  if (res == VYN_NO_ERROR) res = SolveCopy(withoutInformation, parentsWithout);
  if (res != VYN_NO_ERROR) return res;

  // Observed nodes that are already parents of the informed decision are skipped, so AddArc never
  // receives an existing arc; the first arc that cannot be added stops the assessment.
  for (int i = 0; i < voi.observedNodes.NumItems(); ++i) {
    const int observed = voi.observedNodes.Subscript(i);
    if (workingCopy.IsThisGuyMyParent(voi.informedDecision, observed) == 1) continue;
    res = workingCopy.AddArc(observed, voi.informedDecision);
    if (res != VYN_NO_ERROR) {
      const std::string message = "Value of information: the arc from node [" + IdOf(workingCopy, observed) +
                                  "] to node [" + IdOf(workingCopy, voi.informedDecision) + "] cannot be added";
      return ErrorH.LogError(res, message.c_str());
    }
  }
  VYN_intArray parentsWith;
  res = SolveCopy(withInformation, parentsWith);
  if (res != VYN_NO_ERROR) return res;
  // The tables are subtracted entry by entry, so both solves must index the dummy decision alike
  // and have compatible shapes.
  if (!(parentsWith == parentsWithout) || !withInformation.CompatibleWith(withoutInformation)) {
    const std::string message = "Value of information: the observations change what is known before decision [" +
                                IdOf(workingCopy, voi.decisionPoint) +
                                "], so the expected utilities with and without them cannot be compared";
    return ErrorH.LogError(VYN_OUT_OF_RANGE, message.c_str());
  }

  VYN_doubleArray& with = withInformation.GetItems();
  const VYN_doubleArray& without = withoutInformation.GetItems();
  // For example, 12.5 with information and 10 without stores 2.5; an entry undefined in either
  // solve stays undefined.
  for (int i = 0; i < withInformation.GetSize(); ++i) {
    if (with.Subscript(i) == VYN_UNDEF || without.Subscript(i) == VYN_UNDEF) {
      with.Subscript(i) = VYN_UNDEF;
    } else {
      with.Subscript(i) -= without.Subscript(i);
    }
  }
  // The dummy decision's two options are worth the same: one is kept.
  res = withInformation.DecreaseDimensionSize(withInformation.GetNumberOfDimensions() - 1);
  // Stored whole or not at all: the table's assignment leaves it as it was
  // when it fails.
  VYN_intArray parents;
  // Each assignment returns a status. The parents go into a local array and are swapped in at the
  // end, so the request's parents change only after its table has been stored.
  if (res == VYN_NO_ERROR) res = (parents = parentsWith);
  if (res == VYN_NO_ERROR) res = (voi.resultTable = withInformation);
  if (res == VYN_OUT_OF_MEMORY) return VYN_RefuseOutOfMemory(nullptr, kAssess, -1);
  if (res != VYN_NO_ERROR) return ErrorH.LogError(res);
  voi.resultIndexingParents.Swap(parents);
  return VYN_NO_ERROR;
}

int VYN_valueOfInformationAssessor::SolveCopy(VYN_Dmatrix& table, VYN_intArray& parents) {
  int res = workingCopy.UpdateBeliefs();
  if (res != VYN_NO_ERROR) return res;
  // dummyDecision is the handle set by InsertFakeDesicionNode; FindOneUtility and
  // InsertFakeDesicionNode must have succeeded before this call.
  VYN_nodeValue* value = workingCopy.GetNode(dummyDecision)->Value();
  VYN_Dmatrix* values = nullptr;
  if (!value->IsValueValid() || value->GetValue(&values) != VYN_NO_ERROR || values == nullptr) {
    return ErrorH.LogError(VYN_OUT_OF_RANGE, "Value of information: the solve gave no expected utilities");
  }
  res = (table = *values);
  if (res == VYN_NO_ERROR) res = (parents = value->GetIndexingParents());
  // A failed copy reports its lack of memory through a refusal here, because the copy's own
  // refusals are quiet.
  return res == VYN_OUT_OF_MEMORY ? VYN_RefuseOutOfMemory(nullptr, kAssess, -1) : res;
}

int VYN_valueOfInformationAssessor::FindOneUtility() {
  utility = -1;
  // Nodes are visited in handle order; the first whose definition type equals VYN_TABLE is taken,
  // and the rest are not looked at.
  for (int h = workingCopy.GetFirstNode(); h >= 0; h = workingCopy.GetNextNode(h)) {
    const VYN_nodeDefinition* definition = workingCopy.GetNode(h)->Definition();
    if (definition != nullptr && definition->GetType() == VYN_TABLE) {
      utility = h;
      return VYN_NO_ERROR;
    }
  }
  return ErrorH.LogError(VYN_OUT_OF_RANGE, "Value of information can't be computed without utility nodes");
}

int VYN_valueOfInformationAssessor::InsertFakeDesicionNode(int point) {
  // AddNode returns the new handle, or a negative status.
  const int dummy = workingCopy.AddNode(VYN_LIST, nullptr);
  // The copy's refusals are quiet: a lack of memory is told here.
  if (dummy == VYN_OUT_OF_MEMORY) return VYN_RefuseOutOfMemory(nullptr, kAssess, -1);
  if (dummy < 0) return dummy;
  dummyDecision = dummy;
  int res = VYN_NO_ERROR;
  // Only a decision point found after the start of the sequence gets an arc from the decision just
  // before it.
  const int position = request->decisionSequence.FindPosition(point);
  if (position > 0) res = workingCopy.AddArc(request->decisionSequence.Subscript(position - 1), dummy);
  // If any arc fails, the later arcs are not tried, and the dummy node stays in the copy.
  if (res == VYN_NO_ERROR) res = workingCopy.AddArc(dummy, point);
  if (res == VYN_NO_ERROR) res = workingCopy.AddArc(dummy, utility);
  if (res == VYN_NO_ERROR) return VYN_NO_ERROR;
  return ErrorH.LogError(res, "Value of information: the dummy decision cannot be placed before the decision point");
}

// The request.

VYN_valueOfInformation::VYN_valueOfInformation() = default;

void VYN_valueOfInformation::CheckReadiness(int) { SetFlagTo(VYN_OBJECT_READY, network != nullptr); }

void VYN_valueOfInformation::CheckConsistency(int) {
  // Without a network the lambdas are never called, because the && below stops at the first false.
  bool ok = network != nullptr;
  auto isDecision = [&](int h) {
    const VYN_node* node = network->GetNode(h);
    return node != nullptr && node->Definition() != nullptr &&
           (node->Definition()->GetType() & VYN_TYPE_DECISION) != 0;
  };
  auto allNodes = [&](const VYN_intArray& handles) {
    for (int i = 0; i < handles.NumItems(); ++i) {
      if (network->GetNode(handles.Subscript(i)) == nullptr) return false;
    }
    return true;
  };
  ok = ok && isDecision(decisionPoint) && isDecision(informedDecision) && allNodes(decisionSequence) &&
       allNodes(observedNodes);
  SetFlagTo(VYN_OBJECT_CONSISTENT, ok);
}

int VYN_network::ValueOfInformation(VYN_valueOfInformation& voi) {
  return VYN_AnswerOutOfMemory(this, kAssess, -1, [&] {
    // The request's network is the one copied and solved.
    VYN_network& source = voi.network != nullptr ? *voi.network : *this;
    return source.Derived([&] {
      VYN_valueOfInformationAssessor assessor;
      return assessor.Solve(voi);
    });
  });
}
