#include "network/memoryguard.h"
#include "inference/exact/clustering.h"

#include "foundation/errorstrings.h"
#include "foundation/intarray.h"
#include "inference/exact/jointree.h"
#include "inference/exact/r_node.h"
#include "inference/exact/relevance.h"

#include <cstdio>
#include <memory>
#include <new>

namespace {

// Builds, fills and propagates the tree of one subnetwork; on failure the
// status, with the tree's reason in `failure` and `reached`.
int RunTree(VYN_rNetwork* net, int& failure, long long& reached, int& entries) {
  JointTree tree(net);
  int res = tree.GetStatus();
  if (res == VYN_NO_ERROR) res = tree.Posterior(net);
  failure = tree.GetFailure();
  reached = static_cast<long long>(tree.GetSizeReached());
  entries = tree.NumPotentials();
  return res;
}

void LogFailure(int status, int failure, long long reached) {
  char text[256];
  if (failure == LS_FAIL_TOTAL_SIZE) {
    std::snprintf(text, sizeof text, "Lauritzen-Spiegelhalter join tree failed: %s (reached %lld)",
                  LsFailureText(failure), reached);
  } else {
    std::snprintf(text, sizeof text, "Lauritzen-Spiegelhalter join tree failed: %s", LsFailureText(failure));
  }
  // A tree past the size limits is said to be, not a lack of memory.
  if (failure == LS_FAIL_CLUSTER_NODES || failure == LS_FAIL_CLUSTER_SIZE || failure == LS_FAIL_TOTAL_SIZE) {
    VYN_memoryGuard::Explained();
  }
  ErrorH.LogError(status, text);
}

struct ListDeleter {
  void operator()(VYN_rNetworkList* list) const { DeleteRNetworkList(list); }
};

int NewClustering(VYN_network* net) {
  int status = VYN_NO_ERROR;
  std::unique_ptr<VYN_rNetworkList, ListDeleter> list(Relevant(net, true, true, true, status));
  if (list == nullptr) return status;
  int result = VYN_NO_ERROR;
  for (int k = 0; k < list->size; ++k) {
    VYN_rNetwork* rnet = list->array[k];
    if (rnet->GetNumberOfNodes() == 1) {
      rnet->GetNode(0)->Set_Prior_Beliefs();
    } else if (rnet->GetNumberOfNodes() > 1) {
      int failure = LS_FAIL_NONE;
      long long reached = 0;
      int entries = 0;
      int res = RunTree(rnet, failure, reached, entries);
      // The other subnetworks are still computed; the first failure is the
      // answer.
      if (res != VYN_NO_ERROR && result == VYN_NO_ERROR) {
        LogFailure(res, failure, reached);
        result = res;
      }
    }
    delete rnet;
    list->array[k] = nullptr;
  }
  return result;
}

}  // namespace

int VYN_new_Clustering(VYN_network* net) {
  if (net == nullptr) return VYN_OUT_OF_RANGE;
  // A standard container that cannot grow inside the reduction or the
  // building of a tree is reported, not thrown on.
  try {
    return NewClustering(net);
  } catch (const std::bad_alloc&) {
    return ErrorH.LogError(VYN_OUT_OF_MEMORY, "Lauritzen-Spiegelhalter join tree failed: out of memory");
  }
}

int Infer_Lauritzen_Spiegelhalter(VYN_rNetwork* net) {
  if (net == nullptr) return VYN_OUT_OF_RANGE;
  int failure = LS_FAIL_NONE;
  long long reached = 0;
  int entries = 0;
  int res = RunTree(net, failure, reached, entries);
  return res != VYN_NO_ERROR ? res : entries;
}

double Infer_First_Map(VYN_rNetwork* net, VYN_intArray& states) {
  if (net == nullptr) return VYN_OUT_OF_RANGE;
  JointTree tree(net);
  if (tree.GetStatus() != VYN_NO_ERROR) return tree.GetStatus();
  return tree.FindFirstMap(net, states);
}
