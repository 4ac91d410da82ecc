/*
 * Finds a most probable joint configuration of chosen nodes given evidence, by simulated annealing
 * over a private fast copy of the network. VYN_network::AnnealedMAP puts the search under the
 * memory guard. SearchMAP checks the request on the original network, where nodes have
 * identifiers, then checks the tables and builds the copy. SimulatedMAP and Run load the network's
 * annealing parameters, set the evidence and compute P(e), and Search does the rest. Search fixes
 * each MAP node greedily in ascending order of entropy, then anneals by freeing one node at a time
 * and reading its posterior with a single-target update. Throughout, the current states of the MAP
 * nodes are held as evidence on the copy, so each visit conditions on all the others.
 */
#include "inference/exact/annealedmap.h"

#include "foundation/dmatrix.h"
#include "foundation/errorstrings.h"
#include "foundation/intarray.h"
#include "inference/probevidence.h"
#include "inference/tablenoise.h"
#include "network/algparams.h"
#include "network/network.h"
#include "network/node.h"
#include "network/nodedef.h"
#include "network/nodeval.h"
#include "network/refusal.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <numeric>
#include <string>

namespace {

// "node [<id>]" for messages; a node of a fast copy has no identifier and
// is named by its handle.
std::string NodeName(const VYN_network& net, int h) {
  const VYN_node* node = net.GetNode(h);
  const char* id = node != nullptr ? node->GetId() : nullptr;
  // An empty identifier counts as none, so that node is also named by its handle: handle 7 gives
  // "node 7".
  if (id == nullptr || *id == '\0') return "node " + std::to_string(h);
  return std::string("node [") + id + "]";
}

// The outcome count of a node with a discrete definition and a value, or 0.
int OutcomesOf(const VYN_network& net, int h) {
  const VYN_node* node = net.GetNode(h);
  if (node == nullptr || node->Definition() == nullptr || node->Value() == nullptr) return 0;
  int n = node->Definition()->GetNumberOfOutcomes();
  // A definition that reports zero or fewer outcomes counts as none, so callers can test for fewer
  // than 1.
  return n > 0 ? n : 0;
}

// Logs under VYN_OUT_OF_RANGE and returns what LogError returns; every caller passes that straight
// back.
int Refuse(const std::string& message) { return ErrorH.LogError(VYN_OUT_OF_RANGE, message.c_str()); }

// The request of a search: MAP nodes with outcomes, each once, one state
// each; evidence nodes with outcomes, an outcome each, none a MAP node.
// 0, or -2 with the reason logged.
int CheckRequest(const VYN_network& net, const VYN_intArray& mapNodes, int mapStateCount,
                 const VYN_intArray& evidenceNodes, const VYN_intArray& evidenceStates) {
  const int m = mapNodes.NumItems();
  // Run later writes one state per MAP node by position, so the two counts must agree before
  // anything else is checked.
  if (mapStateCount != m) return Refuse("Annealed MAP: one state per MAP node is needed");
  if (evidenceStates.NumItems() != evidenceNodes.NumItems()) {
    return Refuse("Annealed MAP: one outcome per evidence node is needed");
  }
  for (int i = 0; i < m; ++i) {
    int h = mapNodes.Subscript(i);
    if (OutcomesOf(net, h) < 1) {
      return Refuse("Annealed MAP: MAP node " + std::to_string(h) + " is not a node with outcomes");
    }
    // Each node is compared only with those listed before it, so the second occurrence of a handle
    // is the one reported.
    for (int j = 0; j < i; ++j) {
      if (mapNodes.Subscript(j) == h) return Refuse("Annealed MAP: " + NodeName(net, h) + " is listed twice");
    }
  }
  for (int i = 0; i < evidenceNodes.NumItems(); ++i) {
    int h = evidenceNodes.Subscript(i);
    int s = evidenceStates.Subscript(i);
    int n = OutcomesOf(net, h);
    if (n < 1) return Refuse("Annealed MAP: evidence node " + std::to_string(h) + " is not a node with outcomes");
    // Outcomes are 0-based: a binary node accepts 0 and 1 only.
    if (s < 0 || s >= n) return Refuse("Annealed MAP: evidence outside the outcomes of " + NodeName(net, h));
    // A node both observed and searched would lose its evidence, because Search sets and clears
    // evidence on every MAP node.
    if (mapNodes.IsInList(h)) {
      return Refuse("Annealed MAP: " + NodeName(net, h) + " is both a MAP node and an evidence node");
    }
  }
  return VYN_NO_ERROR;
}

}  // namespace

// Only constructs the generator; Run seeds it again with the caller's seed at the start of every
// search.
VYN_annealedMAP::VYN_annealedMAP() : generator(0) {}

double VYN_annealedMAP::CalculateSpecHeat(const std::vector<double>& scores, const double& T) {
  // Weights are taken relative to the member bestScore, not to the largest entry of scores, so
  // Search must have set it. Scores at or near the best keep each exponent near or below 0.
  if (scores.empty()) return 0.0;
  const double best = bestScore;
  std::vector<double> q(scores.size());
  double sum = 0.0;
  for (std::size_t i = 0; i < scores.size(); ++i) {
    q[i] = std::exp((scores[i] - best) / T);
    sum += q[i];
  }
  double mean = 0.0;
  double meanSquare = 0.0;
  for (std::size_t i = 0; i < scores.size(); ++i) {
    double energy = best - scores[i];
    double w = q[i] / sum;
    mean += w * energy;
    meanSquare += w * energy * energy;
  }
  // Example: scores {0.4, 0.2}, bestScore 0.4, T 0.5. The weights 1 and exp(-0.4) ≈ 0.670
  // normalise to 0.599 and 0.401. Energies 0 and 0.2 give a mean of 0.0803 and a mean square of
  // 0.0161, so the variance is about 0.0096 and the heat about 0.0384.
  double variance = meanSquare - mean * mean;
  // The difference of two nearly equal terms can round below 0, and NaN also fails this test; both
  // give 0.
  if (!(variance >= 0.0)) return 0.0;
  return variance / (T * T);
}

int VYN_annealedMAP::Visit(VYN_network& net, int node, std::vector<double>& posterior) {
  // Clearing the other targets leaves a single node for the update to compute. Invalidating forces
  // a recomputation, so beliefs from the previous visit are never read back as current.
  net.ClearAllTargets();
  net.SetTarget(node);
  net.InvalidateAllBeliefs();
  int res = net.UpdateBeliefs();
  if (res != VYN_NO_ERROR) return res;
  VYN_nodeValue* value = net.GetNode(node)->Value();
  VYN_Dmatrix* beliefs = nullptr;
  const int n = OutcomesOf(net, node);
  // A belief update that succeeds is not enough: the value's valid flag and its size are checked
  // before anything is read.
  if (!value->IsValueValid() || value->GetValue(&beliefs) != VYN_NO_ERROR || beliefs == nullptr ||
      beliefs->GetSize() < n) {
    std::string message =
        "Annealed MAP: the beliefs of " + NodeName(net, node) + " cannot be computed under the evidence";
    return ErrorH.LogError(VYN_CONFLICTING_EVIDENCE, message.c_str());
  }
  // The vector is resized to the outcome count on every visit, so a record's posterior holds
  // exactly n entries.
  posterior.assign(static_cast<std::size_t>(n), 0.0);
  for (int x = 0; x < n; ++x) posterior[static_cast<std::size_t>(x)] = beliefs->Subscript(x);
  return VYN_NO_ERROR;
}

int VYN_annealedMAP::SimulatedMAP(VYN_network& net, VYN_intArray& mapNodes, VYN_intArray& mapStates,
                                  VYN_intArray& evidenceNodes, VYN_intArray& evidenceStates, double& probMAP,
                                  double& probEvidence, int seed) {
  try {
    // Run's vectors throw std::bad_alloc when allocation fails; the catch turns that into a logged
    // out-of-memory status.
    return Run(net, mapNodes, mapStates, evidenceNodes, evidenceStates, probMAP, probEvidence, seed);
  } catch (const std::bad_alloc&) {
    return ErrorH.LogError(VYN_OUT_OF_MEMORY, "Annealed MAP: out of memory");
  }
}

int VYN_annealedMAP::Run(VYN_network& net, VYN_intArray& mapNodes, VYN_intArray& mapStates,
                         VYN_intArray& evidenceNodes, VYN_intArray& evidenceStates, double& probMAP,
                         double& probEvidence, int seed) {
  generator.Init(seed);
  const VYN_AnnealedMAPParams& params = net.GetAnnealedMAPParams();
  // The parameters are copied into members on every run, so changing the network's parameters
  // between runs takes effect on the next run.
  coolingFactor = params.coolingFactor;
  finalTemperature = params.lowerTemperature;
  initialTemperature = params.initialTemperature;
  reheatFactor = params.reheatWeight;
  sweepsPerTemperature = params.iterationsPerTemperature;
  reheatAfter = params.reheatAfter;
  stopAfter = params.stopAfter;

  // Check the request before anything changes.
  int res = CheckRequest(net, mapNodes, mapStates.NumItems(), evidenceNodes, evidenceStates);
  if (res != VYN_NO_ERROR) return res;
  const int m = mapNodes.NumItems();
  std::vector<int> nodes;
  for (int i = 0; i < m; ++i) nodes.push_back(mapNodes.Subscript(i));

  // All evidence on the network is cleared, not only that of the request, so the search starts
  // from exactly the given evidence.
  net.ClearAllEvidence();
  for (int i = 0; i < evidenceNodes.NumItems(); ++i) {
    res = net.GetNode(evidenceNodes.Subscript(i))->Value()->SetEvidence(evidenceStates.Subscript(i));
    if (res != VYN_NO_ERROR) return res;
  }
  double pe = 1.0;
  int failure = VYN_FAILED;
  // Without evidence P(e) stays 1 and is not computed.
  if (evidenceNodes.NumItems() > 0 && !VYN_ProbEvidence(net, pe, false, &failure)) {
    // An out-of-memory status passes through without a further log entry; any other failure is
    // logged as a general failure.
    if (failure == VYN_OUT_OF_MEMORY) return failure;
    return ErrorH.LogError(VYN_FAILED, "Annealed MAP: the probability of the evidence cannot be computed");
  }
  // The negated test also catches NaN. With P(e) at 0 every posterior would be undefined, so the
  // search refuses before it starts.
  if (!(pe > 0.0)) return ErrorH.LogError(VYN_CONFLICTING_EVIDENCE, "Annealed MAP: the evidence is impossible");

  std::vector<int> config(static_cast<std::size_t>(m), 0);
  res = Search(net, nodes, config);
  if (res != VYN_NO_ERROR) return res;
  // mapStates, probMAP and probEvidence are written only after Search succeeds, so a failed run
  // leaves the caller's outputs unchanged.
  for (int i = 0; i < m; ++i) mapStates.Subscript(i) = bestConfiguration[static_cast<std::size_t>(i)];
  probMAP = bestScore;
  probEvidence = pe;
  return VYN_NO_ERROR;
}

int VYN_annealedMAP::Search(VYN_network& net, const std::vector<int>& nodes, std::vector<int>& config) {
  const int m = static_cast<int>(nodes.size());
  records.clear();
  // records is indexed like nodes and config; it caches each handle and outcome count, and Visit
  // fills the posterior.
  for (int h : nodes) records.push_back({h, OutcomesOf(net, h), {}});

  // Order: ascending entropy of the MAP nodes' beliefs given the evidence.
  net.ClearAllTargets();
  for (int h : nodes) net.SetTarget(h);
  net.InvalidateAllBeliefs();
  std::vector<double> entropy(static_cast<std::size_t>(m), 0.0);
  // With no MAP nodes there is nothing to target, so no update runs.
  if (m > 0) {
    int res = net.UpdateBeliefs();
    if (res != VYN_NO_ERROR) return res;
  }
  for (int i = 0; i < m; ++i) {
    MapRecord& rec = records[static_cast<std::size_t>(i)];
    VYN_nodeValue* value = net.GetNode(rec.handle)->Value();
    VYN_Dmatrix* beliefs = nullptr;
    if (!value->IsValueValid() || value->GetValue(&beliefs) != VYN_NO_ERROR || beliefs == nullptr ||
        beliefs->GetSize() < rec.outcomes) {
      std::string message =
          "Annealed MAP: the beliefs of " + NodeName(net, rec.handle) + " cannot be computed under the evidence";
      return ErrorH.LogError(VYN_CONFLICTING_EVIDENCE, message.c_str());
    }
    double e = 0.0;
    for (int x = 0; x < rec.outcomes; ++x) {
      double p = beliefs->Subscript(x);
      // Uses natural logs, and skipping zero entries treats 0·log 0 as 0. (0.5, 0.5) gives ln 2 ≈
      // 0.693, and (1, 0) gives 0.
      if (p > 0.0) e -= p * std::log(p);
    }
    entropy[static_cast<std::size_t>(i)] = e;
  }
  std::vector<int> order(static_cast<std::size_t>(m));
  std::iota(order.begin(), order.end(), 0);
  // stable_sort keeps request order among nodes of equal entropy, and the most certain nodes are
  // fixed first.
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
    return entropy[static_cast<std::size_t>(a)] < entropy[static_cast<std::size_t>(b)];
  });

  // Greedy start: each node's most probable outcome given the evidence and
  // the nodes chosen before it, so the score is P(configuration | e) by the
  // chain rule. A node with one outcome has nothing to choose.
  double score = 1.0;
  for (int i : order) {
    MapRecord& rec = records[static_cast<std::size_t>(i)];
    if (rec.outcomes < 2) continue;
    int res = Visit(net, rec.handle, rec.posterior);
    if (res != VYN_NO_ERROR) return res;
    int k = 0;
    // The strict comparison keeps the lowest index among equal maxima.
    for (int x = 1; x < rec.outcomes; ++x) {
      if (rec.posterior[static_cast<std::size_t>(x)] > rec.posterior[static_cast<std::size_t>(k)]) k = x;
    }
    // Example: A with P(A|e) = (0.9, 0.1) takes state 0, giving a score of 0.9. B with P(B|A=0,e)
    // = (0.3, 0.7) then takes state 1, giving 0.9 × 0.7 = 0.63 = P(A=0, B=1 | e).
    score *= rec.posterior[static_cast<std::size_t>(k)];
    config[static_cast<std::size_t>(i)] = k;
    // Holding the choice as evidence makes each later posterior conditional on it, so every MAP
    // node is fixed when annealing begins.
    res = net.GetNode(rec.handle)->Value()->SetEvidence(k);
    if (res != VYN_NO_ERROR) return res;
  }
  bestScore = score;
  bestConfiguration = config;

  double T = initialTemperature;
  int sinceReheat = 0;
  int sinceImprovement = 0;
  maxSpecificHeat = 0.0;
  maxHeatTemperature = initialTemperature;
  // Each pass is one temperature step: sweepsPerTemperature sweeps over the MAP nodes in request
  // order, not entropy order, then cooling, a possible reheat and the stop test.
  for (;;) {
    history.clear();
    bool improved = false;
    bool accepted = false;
    for (int sweep = 0; sweep < sweepsPerTemperature; ++sweep) {
      for (int i = 0; i < m; ++i) {
        MapRecord& rec = records[static_cast<std::size_t>(i)];
        if (rec.outcomes < 2) continue;
        VYN_nodeValue* value = net.GetNode(rec.handle)->Value();
        // Freeing only this node makes Visit return P(x_i | the other MAP states, e), which both
        // the proposal and the acceptance use.
        value->ClearEvidence();
        int res = Visit(net, rec.handle, rec.posterior);
        if (res != VYN_NO_ERROR) return res;
        const std::vector<double>& b = rec.posterior;
        const int c = config[static_cast<std::size_t>(i)];
        // Propose another outcome with probability in proportion to its
        // posterior.
        double u = generator.GetDouble();
        // The clamp keeps u strictly above 0; with u at 0, the first state other than c would be
        // proposed even when its posterior is 0.
        if (u == 0.0) u = 1e-11;
        if (u == 1.0) u = 0.99999999999;
        double others = 0.0;
        for (int x = 0; x < rec.outcomes; ++x) {
          if (x != c) others += b[static_cast<std::size_t>(x)];
        }
        // The node has two or more outcomes, so the loop always sets k to some state other than c.
        int k = -1;
        double sum = 0.0;
        // A roulette over the states other than c, stopping where the running sum reaches u times
        // their total. Example: c 0, posteriors (0.5, 0.2, 0.3), u 0.5. The others total 0.5, so
        // the target is 0.25; the sums are 0.2 and then 0.5, so k is 2.
        for (int x = 0; x < rec.outcomes; ++x) {
          if (x == c) continue;
          sum += b[static_cast<std::size_t>(x)];
          k = x;
          if (sum >= u * others) break;
        }
        // The current state always has a positive posterior (every state
        // reached has); a belief update that says otherwise moves nothing.
        if (b[static_cast<std::size_t>(c)] > 0.0) {
          // Changing x_i alone multiplies P(configuration | e) by the ratio of its two
          // conditionals, since the rest is unchanged; score stays exact without a joint
          // computation.
          double ratio = b[static_cast<std::size_t>(k)] / b[static_cast<std::size_t>(c)];
          // A gain of more than 0.001% is always accepted; anything else is accepted with
          // probability ratio^(1/T − 1), which is 1 at T = 1. Example: a ratio of 0.5 is accepted
          // half the time at T 0.5 and an eighth of the time at T 0.25.
          bool accept = ratio >= 1.00001 || std::pow(ratio, 1.0 / T - 1.0) > generator.GetDouble();
          if (accept) {
            score *= ratio;
            config[static_cast<std::size_t>(i)] = k;
            accepted = true;
          }
        }
        // accepted is reset only once per temperature step, so after the first accepted move the
        // cap and the best-score test run after every later visit.
        if (accepted) {
          // A product of ratios can drift above 1 through rounding; a probability is capped at 1.
          score = std::min(score, 1.0);
          // Only a relative gain above 0.001% counts, and the best is taken only from a capped
          // score, so bestScore never exceeds 1.
          if (score / bestScore > 1.00001) {
            bestScore = score;
            bestConfiguration = config;
            improved = true;
          }
        }
        // Holds one score per visit to a node with two or more outcomes in this step; this is the
        // sample used for the specific heat.
        history.push_back(score);
        // The node is fixed again at its current state, so the next visit to every other node
        // conditions on it.
        res = value->SetEvidence(config[static_cast<std::size_t>(i)]);
        if (res != VYN_NO_ERROR) return res;
      }
    }
    // Only a new best resets the counters; a step that merely accepts moves still counts as one
    // without improvement.
    if (improved) {
      sinceReheat = 0;
      sinceImprovement = 0;
    } else {
      ++sinceReheat;
      ++sinceImprovement;
    }
    double heat = CalculateSpecHeat(history, T);
    if (heat > maxSpecificHeat) {
      maxSpecificHeat = heat;
      maxHeatTemperature = T;
    }
    // Cooling is geometric: with a factor of 0.8, 0.99 becomes 0.792 and then 0.634.
    T *= coolingFactor;
    if (sinceReheat >= reheatAfter) {
      sinceReheat = 0;
      // Reheating rises further above the peak-heat temperature the further the best is from 1.
      // Example: best 0.6, factor 0.1 and peak 0.5 give T 0.54. sinceImprovement is not reset
      // here.
      T = (1.0 - bestScore) * reheatFactor + maxHeatTemperature;
      if (T >= 1.0) T = initialTemperature;
    }
    // With reheatAfter 10 and stopAfter 20, a run without improvement reheats after its 10th and
    // 20th steps and stops after its 21st.
    if (sinceImprovement > stopAfter) return VYN_NO_ERROR;
  }
}

int VYN_network::AnnealedMAP(const std::vector<std::pair<int, int>>& evidence, const std::vector<int>& mapNodes,
                             std::vector<int>& mapStates, double& p1, double& p2, int seed) {
  // Cleared before the search and again on failure, so the caller never receives a partial or
  // stale configuration.
  mapStates.clear();
  // Under the memory guard: a lack of memory anywhere in the search answers
  // -42, saying what could not be done.
  const int res = VYN_AnswerOutOfMemory(this, "search for the most probable configuration of the network", -1, [&] {
    return Derived([&] { return SearchMAP(evidence, mapNodes, mapStates, p1, p2, seed); });
  });
  if (res != VYN_NO_ERROR) mapStates.clear();
  return res;
}

int VYN_network::SearchMAP(const std::vector<std::pair<int, int>>& evidence, const std::vector<int>& mapNodes,
                           std::vector<int>& mapStates, double& p1, double& p2, int seed) {
  VYN_intArray nodes, states, evidenceNodes, evidenceStates;
  // states starts at 0 for each MAP node; the search overwrites each entry by position.
  for (int h : mapNodes) {
    if (nodes.Add(h) != VYN_NO_ERROR || states.Add(0) != VYN_NO_ERROR) return ErrorH.LogError(VYN_OUT_OF_MEMORY);
  }
  for (const auto& e : evidence) {
    if (evidenceNodes.Add(e.first) != VYN_NO_ERROR || evidenceStates.Add(e.second) != VYN_NO_ERROR) {
      return ErrorH.LogError(VYN_OUT_OF_MEMORY);
    }
  }
  // The request is checked here, where the nodes have their identifiers.
  int res = CheckRequest(*this, nodes, states.NumItems(), evidenceNodes, evidenceStates);
  if (res != VYN_NO_ERROR) return res;
  // The search works on a private copy, so this network keeps its
  // evidence and targets; updating the copy after every change it makes
  // would only repeat work. The copy takes the tables as the algorithms
  // see them; its nodes have no identifiers to name in a refusal, so the
  // tables are checked here.
  VYN_network copy;
  {
    VYN_tableNoise noise;
    res = noise.Check(*this);
    if (res == VYN_NO_ERROR) res = copy.FastCopy(*this);
  }
  if (res != VYN_NO_ERROR) return res;
  // With automatic updating off, setting evidence on the copy does not trigger updates; the search
  // updates only inside Visit, with one target.
  copy.networkFlags &= ~VYN_NET_AUTO_UPDATE;
  double probMAP = 0.0;
  double probEvidence = 0.0;
  VYN_annealedMAP search;
  // The copy, with the evidence and targets the search leaves on it, is local and goes away on
  // return.
  res = search.SimulatedMAP(copy, nodes, states, evidenceNodes, evidenceStates, probMAP, probEvidence, seed);
  if (res != VYN_NO_ERROR) return res;
  // Appends to mapStates, which AnnealedMAP has already cleared.
  for (int i = 0; i < states.NumItems(); ++i) mapStates.push_back(states.Subscript(i));
  p1 = probMAP;
  p2 = probEvidence;
  return VYN_NO_ERROR;
}
