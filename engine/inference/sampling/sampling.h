#ifndef VYN_INFERENCE_SAMPLING_SAMPLING_H
#define VYN_INFERENCE_SAMPLING_SAMPLING_H

#include "inference/exact/r_node.h"

class VYN_Dmatrix;
class VYN_network;
class VYN_node;
class VYN_rNetwork;

// The approximate belief updates of discrete networks. Each reduces the
// network by relevance and computes on every reduced network, writing
// beliefs into the node values and marking them valid. The result is 0, or
// VYN_NO_USEFUL_SAMPLES (-5, logged with "No useful samples have been
// generated for some of nodes.") when some reduced network gave no usable
// sample (impossible or too unlikely evidence, a table that allows nothing)
// or loopy propagation's beliefs vanished; its unobserved nodes (also those
// the reduction gave derived evidence) are then not valid. Where one node
// stopped every sample (or the propagation), the same message goes on to
// name it and say why (LogNoUsefulSamples). Evidence
// that the reduction finds impossible leaves nothing to sample: 0, with
// every unobserved belief not valid. A failed reduction answers its own
// code (logged), a network without nodes 0, memory failure
// VYN_OUT_OF_MEMORY (logged).
//
// Logic sampling, likelihood weighting, self-importance and backward
// sampling draw the 52-bit uniforms of VYN_fineRandGen (a 64-bit Mersenne
// twister) that each update seeds from the C library's rand, which the
// engine never seeds: seed rand() * 2^31 + rand() (the first draw the high
// part), taken only when there is something to draw (a reduced network of
// more than one node and a sample count above 0). So srand fixes a run.
// Each outcome is drawn from its row divided by the row's sum, and the
// sample is weighed by that sum (logic sampling too), so the beliefs come
// to the product of the tables over its total weight, as the exact
// algorithms' do, whether or not the rows sum to 1 (VYN_WeightedDraw). The
// weights are kept with a binary exponent of their own: a sample whose
// weight lies outside the doubles on the way or at the end still counts.
// They leave the beliefs of nodes outside the reduced networks as they were;
// a failing reduced network does not stop the others. Likelihood weighting
// with the same rand sequence gives the same beliefs under ids 3 and 5.
// Self-importance learns importance tables only for the nodes with evidence
// among their descendants (the others' own tables are already the best),
// from every weighted sample so far; each row keeps at least half of the
// model's, so it never leaves out an outcome the model allows.
int VYN_Infer_Henrion(VYN_network* net);
int VYN_Infer_LSampling(VYN_network* net);
int VYN_Infer_Self_Importance(VYN_network* net);
int VYN_Infer_Bksampling(VYN_network* net);
// AIS and EPIS sampling (seeded from the clock at every run) and loopy
// belief propagation over the network's EPIS pass count: every belief is
// invalidated first, and the first reduced network that fails ends the
// update, so the later ones stay not valid.
int VYN_Infer_AISsampling(VYN_network* net);
int VYN_Infer_EPISsampling(VYN_network* net);
int VYN_Infer_LBP(VYN_network* net);

// The belief updates of hybrid networks (discrete and continuous hybrid
// nodes), on the whole network: hybrid EPIS sampling, likelihood weighting,
// loopy propagation and logic sampling. Each clears the propagated evidence
// of the continuous values (an earlier run derived it) and invalidates every
// belief first. Discrete nodes get beliefs; continuous nodes weighted
// samples in their values (loopy propagation: the centres of 50 bins over
// the range with their weights), or propagated evidence where observed
// equations determine them. The result is 0; VYN_OUT_OF_RANGE (logged with
// the node) for a network the hybrid samplers cannot take;
// VYN_NO_USEFUL_SAMPLES, logged with "No useful samples have been generated
// for some of nodes.", when the evidence is impossible (or too unlikely to
// be met), when an observed equation has no free parent to solve, or when a
// node got no weight (it stays not valid); VYN_OUT_OF_MEMORY (logged).
// Discrete outcomes are drawn as the discrete samplers draw them: from the
// element's row divided by its sum, the sample weighed by that sum (logic
// sampling too; a row of zeros weighs 0), so rows that do not sum to 1 count
// as they are; loopy propagation draws its messages so.
// Logic sampling does not use evidence: a network holding any, hard or
// soft, is refused with VYN_NO_USEFUL_SAMPLES and "Hybrid logic sampling
// does not use evidence; use likelihood weighting." alone; the other three
// refuse soft evidence with VYN_OUT_OF_RANGE, naming its node. A refused
// update keeps the evidence and leaves every belief invalid, as any
// update does before it computes.
int VYN_Infer_HEPISsampling(VYN_network* net);
int VYN_Infer_HLWsampling(VYN_network* net);
int VYN_Infer_HLBP(VYN_network* net);
int VYN_Infer_HLOGICsampling(VYN_network* net);

// One node of a reduced network as the forward and backward samplers see
// it. The parent and child arrays and the per-outcome arrays and tables
// belong to the sampler; node and cpt are borrowed.
struct s_node {
  int mark;                  // 20 once backward sampling used the table backwards
  int state;                 // outcome in the current sample, -1 while unassigned
  int* stateCounts;          // unused: logic sampling weighs its samples like the others
  double* stateWeights;      // summed weights per outcome
  VYN_Dmatrix* icpt;         // importance table (self-importance)
  VYN_Dmatrix* icptWeights;  // summed weights per table cell (self-importance)
  VYN_node* node;            // null for an evidence node of the noisy-MAX decomposition
  int numStates;
  VYN_Dmatrix* cpt;  // parents in order, own outcomes last; null without a table
  int numParents;
  int* parents;  // positions in the reduced network, -3 for one outside it
  int numChildren;
  int* children;  // likewise, made by creat_children_list
  int evidence;   // the reduced node's observed outcome, -1 when none
};

// One record per node of the reduced network, in its current order: node,
// outcome count, table, parents and evidence set, mark 0, state -1, the
// rest empty. Null for a null network or when memory runs out. Free with
// clean_s_net.
s_node* creat_s_net(VYN_rNetwork* net);
// Gives record i the positions of rNode i's children. 0, or
// VYN_OUT_OF_MEMORY (the records then have no child arrays).
int creat_children_list(VYN_rNetwork* net, s_node* nodes);
// Frees every record's parent and child arrays, then the records.
void clean_s_net(s_node* nodes, int count);
// Clears VYN_VALUE_VALID of every record whose node value holds neither
// evidence nor propagated evidence; answers the last flags word examined (0
// when none was).
int invalidate_s_net(s_node* nodes, int count);
// Multiplies the n values by 1/sum, sum being the given one or, when that
// is 0, the values' own sum; nothing changes while the sum is 0. Answers
// the sum used.
double normalize(double* values, int n, double sum);
// Writes the prior beliefs of every reduced network of one node, deletes it
// and removes it from the list, the others keeping their order. Answers the
// list.
Vector<VYN_rNetwork*>* Subnets_Filter(Vector<VYN_rNetwork*>* list);

#endif
