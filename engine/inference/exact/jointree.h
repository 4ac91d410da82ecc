#ifndef VYN_INFERENCE_EXACT_JOINTREE_H
#define VYN_INFERENCE_EXACT_JOINTREE_H

#include "foundation/intarray.h"
#include "inference/exact/clique.h"

#include <cstdint>
#include <utility>
#include <vector>

class VYN_Dmatrix;
class VYN_rNetwork;

// Why building or running a join tree of the second engine failed.
constexpr int LS_FAIL_NONE = 0;
constexpr int LS_FAIL_CLUSTER_NODES = 1;   // a cluster would hold more than 30 nodes
constexpr int LS_FAIL_CLUSTER_SIZE = 2;    // a cluster would exceed 2^30 entries
constexpr int LS_FAIL_TOTAL_SIZE = 3;      // the potentials together exceed 2^28 entries
constexpr int LS_FAIL_BAD_NETWORK = 4;     // a table, outcome count, parent or evidence that does not fit
constexpr int LS_FAIL_OUT_OF_MEMORY = 5;   // an allocation failed
constexpr int LS_FAIL_PROPAGATED = 6;      // the tree has taken its evidence already
// A short English text for a failure above.
const char* LsFailureText(int failure);

// The join tree of the second exact engine over one reduced network
// (Lauritzen-Spiegelhalter propagation). Building moralises the network,
// eliminates nodes by fewest fill-ins then smallest clique table, keeps the
// elimination cliques that no earlier one contains as clusters, joins them
// by a maximum spanning tree of separators (most shared nodes, then the
// cheapest pair), gives every node's table to the smallest cluster holding
// its family, and roots the tree at its smallest cluster so that every
// separator points from an upper to a lower cluster; clusters and
// separators are listed breadth first from the root. Sizes are checked
// against the limits (clique.h) before any potential is allocated.
//
// A tree takes evidence once (the observed slices are cut out of every
// potential), propagates once and is read; Posterior, Prior and
// FindFirstMap each work on a freshly filled tree. Clusters and separators
// are constructed in place in two stores that are reused while large
// enough. Nothing here logs: a failed step answers a status and GetFailure
// says why (the driver logs).
class JointTree {
 public:
  // An empty tree.
  JointTree();
  // Builds and fills a tree for the network (see GetStatus).
  explicit JointTree(VYN_rNetwork* net);
  // An empty tree, then Copy (see GetStatus).
  JointTree(const JointTree& other);
  // Becomes a copy of other. A tree of the same shape is copied in place,
  // without allocating. Otherwise the potential buffers and the separators'
  // map and odometer buffers of this tree are parked in the block caches
  // first, for the copy to take again; the caches are off again when it
  // returns. On failure the tree is empty and GetStatus answers -42.
  JointTree& operator=(const JointTree& other);
  ~JointTree();

  // 0, or the status of the last failed step (-42 for the size limits and
  // memory, -2 for a network that does not fit, see GetFailure).
  int GetStatus() const { return status; }
  int GetFailure() const { return failure; }
  // The entries the size check had counted when it failed.
  std::int64_t GetSizeReached() const { return sizeReached; }

  // Building and filling (0 or a failure status)
  int Create(VYN_rNetwork* net);
  // numNodes, then the four building steps.
  int BuildTreeStructure(VYN_rNetwork* net);
  int WeightHeurTriangulate(VYN_rNetwork* net);
  int BuildOptimalTree();
  int FindFamilyHost(VYN_rNetwork* net);
  int PartialOrderTree();
  // Potentials of ones, then every node's table into its family host.
  int InitializeTree(VYN_rNetwork* net);
  // Room for n clusters (separators); old stores are freed when too small.
  // 0 or -42.
  int InitClusterStorage(int n);
  int InitSepsetStorage(int n);

  // Propagation (0 or a failure status)
  // Evidence, collect, distribute, beliefs into the node values.
  int Posterior(VYN_rNetwork* net);
  // The same without evidence.
  int Prior(VYN_rNetwork* net);
  int IncoperateEvidence(VYN_rNetwork* net);
  // Collect and distribute alone.
  int BalanceTree();
  // Every unobserved node's normalised marginal from its belief host into
  // its value (valid); a node fixed by the reduction without evidence flags
  // gets 1 at its state (valid flag unchanged).
  int StoreBeliefs(VYN_rNetwork* net);
  // Per node the smallest potential holding it (separators win ties):
  // ~cluster id, or separator index + 1, or kNoHost.
  int FindBeliefHost();
  // The host CalculateFamilyBeliefs uses for the listed nodes, encoded as
  // above; kNoHost when no potential holds them all.
  int FindBeliefHost(const VYN_intArray& positions) const;
  // The normalised joint of the listed nodes into out (one dimension per
  // listed node, in list order, with its outcome count). VYN_OUT_OF_RANGE
  // when no potential holds them all or out has another shape.
  int CalculateFamilyBeliefs(const VYN_intArray& positions, VYN_Dmatrix& out);
  // A most probable configuration: evidence, max-collect, then from the
  // root outwards each cluster's largest entry agreeing with the states
  // already chosen. states gets one entry per node (observed nodes at their
  // evidence); the answer is the largest joint value P(x, e), or a negative
  // status (states then unchanged).
  double FindFirstMap(VYN_rNetwork* net, VYN_intArray& states);

  // The entries of all cluster and separator potentials.
  int NumPotentials() const;

  int Copy(const JointTree& other);
  // Whether the other tree has this tree's shape (the same clusters and
  // separators with the same sizes), so that CopyInPlace allocates nothing.
  bool SameShape(const JointTree& other) const;
  // Copies the other tree into this one of the same shape, reusing every
  // buffer. 0 or -42.
  int CopyInPlace(const JointTree& other);
  // Destroys clusters and separators in place; the stores stay.
  void FastCleanUp();
  // FastCleanUp, then the stores, lists and hosts are freed.
  void CleanUp();
  void PrintClusters() const {}
  void PrintSepsets() const {}

  int GetNumClusters() const { return numClusters; }
  int GetNumSepsets() const { return numSepsets; }
  int GetNumNodes() const { return numNodes; }
  cluster* GetCluster(int i) const { return clusters[i]; }
  sepset* GetSepset(int i) const { return sepsets[i]; }
  cluster* GetFamilyHost(int position) const { return familyHosts[position]; }
  const VYN_intArray& GetBeliefHosts() const { return beliefHosts; }

  static constexpr int kNoHost = static_cast<int>(0x80000001u);

 private:
  int Fail(int why, int code);
  // A separator between clusters a and b in the next store slot.
  int AddSepset(int a, int b, int& count);
  // The clusters are built from these member lists (eliminated node first).
  int MakeClusters(VYN_rNetwork* net, const int* members, const int* offsets, int count);
  int CheckTotalSize();
  // Makes every wide potential plain, relative to its largest entry, for
  // the readers of beliefs.
  void FlattenAll();
  // The last step of both copies: family hosts (mapped to this tree's
  // clusters), belief hosts and the state. 0 or -42.
  int CopyHostsAndState(const JointTree& other);

  int numClusters = 0;
  cluster** clusters = nullptr;
  int numSepsets = 0;
  sepset** sepsets = nullptr;
  cluster* clusterStore = nullptr;
  sepset* sepsetStore = nullptr;
  int sepsetCapacity = 0;
  int clusterCapacity = 0;
  int familyHostCapacity = 0;
  int numNodes = 0;
  cluster** familyHosts = nullptr;
  VYN_intArray beliefHosts;

  int status = 0;
  int failure = LS_FAIL_NONE;
  std::int64_t sizeReached = 0;
  bool propagated = false;
  // Tree edges of the elimination (pairs of cluster ids), kept from the
  // triangulation for BuildOptimalTree.
  std::vector<std::pair<int, int>> eliminationEdges;
};

#endif
