#ifndef VYN_INFERENCE_EXACT_VALUEINFOASSESSOR_H
#define VYN_INFERENCE_EXACT_VALUEINFOASSESSOR_H

#include "foundation/dmatrix.h"
#include "foundation/vynobject.h"
#include "network/network.h"

// The value-of-information assessment behind VYN_network::ValueOfInformation.
// It copies the request's network, puts a dummy decision of two options in
// front of the decision point (after the decision before it in the
// request's sequence, and tied to the first utility table), solves the copy
// with Cooper's solver twice, without and with arcs from the observed nodes
// to the informed decision, and stores the difference of the dummy
// decision's expected utilities: for each combination of what is known at
// the decision point, what the observations are worth. The request's
// network is not changed. An assessor serves one Solve and owns its copy.
class VYN_valueOfInformationAssessor : public VYN_object {
 public:
  VYN_valueOfInformationAssessor();
  ~VYN_valueOfInformationAssessor() override;
  VYN_valueOfInformationAssessor(const VYN_valueOfInformationAssessor&) = delete;
  VYN_valueOfInformationAssessor& operator=(const VYN_valueOfInformationAssessor&) = delete;

  void CleanUp(int deep = 0) override;

  // 0 with the result in the request; on failure the request's result is
  // left as it was: -567 for a request without network, -568 for one whose
  // decision point or informed decision is not a decision of that network,
  // or whose other handles are not its nodes (both logged); -2 without a
  // utility table, and when the two solves index the dummy decision's
  // table differently; else the status of the failing step (a solve, an arc
  // that cannot be added, -42 when memory runs out).
  int Solve(VYN_valueOfInformation& request);
  // The first utility table of the copy in handle order; -2 (logged) when
  // there is none.
  int FindOneUtility();
  int InsertFakeDesicionNode(int point);

  VYN_network workingCopy;
  VYN_valueOfInformation* request = nullptr;
  int utility = -1;
  int dummyDecision = -1;
  VYN_Dmatrix withoutInformation;
  VYN_Dmatrix withInformation;

 private:
  int Run(VYN_valueOfInformation& voi);
  // Solves the copy and takes the dummy decision's table and indexing
  // parents.
  int SolveCopy(VYN_Dmatrix& table, VYN_intArray& parents);
};

#endif
