#include "inference/sampling/sampling.h"

#include "foundation/dmatrix.h"
#include "foundation/errorstrings.h"
#include "foundation/randgen.h"
#include "equations/valcontinuous.h"
#include "inference/exact/relevance.h"
#include "inference/sampling/hbnsamplingadapter.h"
#include "inference/sampling/nosamples.h"
#include "inference/sampling/samplenethybrid.h"
#include "inference/sampling/samplenodehybrid.h"
#include "inference/sampling/samplenode.h"
#include "inference/sampling/sampleweight.h"
#include "inference/sampling/samplingadapter.h"
#include "network/network.h"
#include "network/node.h"
#include "network/nodeval.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace {

const char* const kOutOfMemory = "Sampling: out of memory";

// Self-importance revises its tables after every 100th sample.
constexpr int kRevisionInterval = 100;
// How many samples of average weight a row of a learned importance table
// must have seen before what they show counts as much as the model.
constexpr double kLearningPrior = 10.0;
constexpr int kBackwardMark = 20;

// The uniform draws of one update. The C library's rand is not drawn from
// directly: glibc's is an additive lagged-Fibonacci generator whose outputs
// 3 and 31 apart are related, and a network whose nodes each take one draw
// per sample turns that into a bias that more samples do not remove. rand
// only seeds the update's generator, so srand still fixes a run: seed
// rand() * 2^31 + rand(), the first draw the high part.
using Uniform = VYN_fineRandGen;

Uniform UpdateGenerator() {
  const auto high = static_cast<std::uint64_t>(std::rand());
  return Uniform((high << 31) + static_cast<std::uint64_t>(std::rand()));
}

// Backward sampling's stages: its backward steps in the order taken, then
// the nodes of the forward pass.
constexpr long long kForwardPass = 1LL << 62;

struct ListDeleter {
  void operator()(VYN_rNetworkList* list) const { DeleteRNetworkList(list); }
};
using ListPtr = std::unique_ptr<VYN_rNetworkList, ListDeleter>;

struct RecordsDeleter {
  int count;
  void operator()(s_node* records) const { clean_s_net(records, count); }
};

enum class Sampler { kLogic, kLikelihood, kSelfImportance, kBackward };

// One reduced network being sampled by a forward or backward sampler: its
// records with their accumulators, tables and work space. The reduced
// network stays in the list.
struct Subnet {
  VYN_rNetwork* net = nullptr;
  std::unique_ptr<s_node, RecordsDeleter> records{nullptr, RecordsDeleter{0}};
  int count = 0;
  std::vector<const double*> tables;  // each record's cpt entries
  std::vector<RowSums> rowSums;         // each record's cpt row sums
  std::vector<RowSums> importanceSums;  // self-importance: a learner's icpt row sums
  // The records whose draws need more than their model's rows that all sum
  // to exactly 1, in order and closed by count: those with another row sum,
  // with the RowSums::Inexact of their table, and self-importance's
  // learners, with null where their draws take the plain ratio
  // (PlainRatios) and else every row sum of the importance table.
  struct Listed {
    int record;
    const double* sums;
    bool learns;
  };
  std::vector<Listed> listed;
  // Self-importance: per record, whether the ratios of its table to any
  // learned importance table are plain (PlainRatios; found once per run).
  std::vector<char> plainModel;
  std::vector<int> rowStart;          // table index of the current row
  std::vector<double> weights;        // stateWeights of all records
  std::vector<std::unique_ptr<VYN_Dmatrix>> importance;  // icpt, icptWeights
  std::vector<double*> seen;          // self-importance: each record's icptWeights entries
  std::vector<int> learners;          // self-importance: records above evidence
  std::vector<double> slice;          // backward sampling: the table left to draw from
  std::vector<int> freeParent, freeStride, freeSize, freeDigit;
  int kept = 0;  // samples of weight above 0
  // The summed weights (total, stateWeights, self-importance's icptWeights),
  // relative to the power of two that scale keeps.
  double total = 0.0;
  SampleWeightScale scale;
  StopTally stops;  // where the samples that failed stopped

  s_node* Records() const { return records.get(); }

  // Notes that the sample stopped at the stage, at record i, for the
  // cause. Answers false, the sample's end.
  bool Stopped(long long stage, int i, NoSampleCause cause) {
    stops.Add(stage, i, cause);
    return false;
  }
  // Why a sample stopped at record i, whose row under its parents' current
  // states was all zeros or not.
  NoSampleCause CauseAt(int i, bool zeroRow) const {
    if (records.get()[i].evidence >= 0) return NoSampleCause::kEvidence;
    return zeroRow ? NoSampleCause::kZeroRow : NoSampleCause::kStopped;
  }

  // Lists the records whose draws need more than their model's rows, after
  // the sums changed.
  void NoteListed() {
    listed.clear();
    for (int i = 0; i < count; ++i) {
      const std::size_t k = static_cast<std::size_t>(i);
      const bool learns = !importanceSums.empty() && importanceSums[k].Rows() > 0;
      const double* sums = rowSums[k].Inexact();
      if (learns) {
        const bool plain = importanceSums[k].Inexact() == nullptr && plainModel[k] != 0;
        sums = plain ? nullptr : importanceSums[k].All();
      }
      if (learns || sums != nullptr) listed.push_back({i, sums, learns});
    }
    listed.push_back({count, nullptr, false});
  }

  // Runs step(i, sums, learns) on every record in order, until one answers
  // false (then false): the listed records with their sums (above) and
  // whether their draw takes self-importance's learned icpt rather than the
  // cpt; the others, the most, with the constants null and false, so that
  // their draws test neither.
  template <typename Step>
  bool EachRecord(Step&& step) const {
    int i = 0;
    for (const Listed& next : listed) {
      for (; i < next.record; ++i) {
        if (!step(i, static_cast<const double*>(nullptr), false)) return false;
      }
      if (i == count) break;
      if (!step(i, next.sums, next.learns)) return false;
      ++i;
    }
    return true;
  }

  // EachRecord with one call of the step, which then sees the listed
  // records' sums and learns as variables: where the listed records are
  // many (self-importance's learners), one inlined step costs less than a
  // second copy called for each of them.
  template <typename Step>
  bool EachRecordAlike(Step&& step) const {
    const Listed* next = listed.data();
    for (int i = 0; i < count; ++i) {
      const bool isListed = next->record == i;
      const double* sums = isListed ? next->sums : nullptr;
      const bool learns = isListed && next->learns;
      next += isListed ? 1 : 0;
      if (!step(i, sums, learns)) return false;
    }
    return true;
  }

  // The configuration of record r's parents' current states: its row
  // starts at the configuration times numStates.
  int Configuration(const s_node& r) const {
    const s_node* recs = records.get();
    int index = 0;
    for (int k = 0; k < r.numParents; ++k) {
      const s_node& p = recs[r.parents[k]];
      index = index * p.numStates + p.state;
    }
    return index;
  }
};

// Orders the reduced network and makes its records and accumulators. 0, or
// a logged failure.
int Prepare(Subnet& s, Sampler kind) {
  if (kind == Sampler::kLogic) {
    s.net->Priority_Partial_Ordering();
  } else {
    s.net->Partial_Ordering();
  }
  int res = SamplingAdapter(*s.net).CheckTables();
  if (res != VYN_NO_ERROR) return res;
  s.count = s.net->GetNumberOfNodes();
  s.records = std::unique_ptr<s_node, RecordsDeleter>(creat_s_net(s.net), RecordsDeleter{s.count});
  if (!s.records) return ErrorH.LogError(VYN_OUT_OF_MEMORY, kOutOfMemory);
  s_node* recs = s.Records();
  std::size_t outcomes = 0;
  int maxRows = 1;
  int maxParents = 0;
  for (int i = 0; i < s.count; ++i) {
    outcomes += static_cast<std::size_t>(recs[i].numStates);
    maxRows = std::max(maxRows, recs[i].cpt->GetSize() / recs[i].numStates);
    maxParents = std::max(maxParents, recs[i].numParents);
  }
  s.tables.resize(static_cast<std::size_t>(s.count));
  s.rowStart.assign(static_cast<std::size_t>(s.count), 0);
  s.weights.assign(outcomes, 0.0);
  std::size_t offset = 0;
  for (int i = 0; i < s.count; ++i) {
    s_node& r = recs[i];
    s.tables[static_cast<std::size_t>(i)] = &r.cpt->GetItems().Subscript(0);
    r.stateWeights = s.weights.data() + offset;
    offset += static_cast<std::size_t>(r.numStates);
  }
  s.rowSums.resize(static_cast<std::size_t>(s.count));
  for (int i = 0; i < s.count; ++i) {
    s.rowSums[static_cast<std::size_t>(i)].Keep(s.tables[static_cast<std::size_t>(i)], recs[i].cpt->GetSize(),
                                                recs[i].numStates);
  }
  if (kind == Sampler::kSelfImportance) {
    // A node without evidence among its descendants has its own table as
    // the best importance table (given its parents, the evidence says
    // nothing more about it): only the others learn. The records run
    // parents first, so one pass from the end finds them.
    std::vector<char> aboveEvidence(static_cast<std::size_t>(s.count), 0);
    for (int i = s.count - 1; i >= 0; --i) {
      if (recs[i].evidence < 0 && aboveEvidence[static_cast<std::size_t>(i)] == 0) continue;
      if (recs[i].evidence < 0) s.learners.push_back(i);
      for (int k = 0; k < recs[i].numParents; ++k) aboveEvidence[static_cast<std::size_t>(recs[i].parents[k])] = 1;
    }
    for (int i = 0; i < s.count; ++i) {
      auto icpt = std::make_unique<VYN_Dmatrix>(*recs[i].cpt);
      auto icptWeights = std::make_unique<VYN_Dmatrix>(*recs[i].cpt);
      if (icpt->GetSize() != recs[i].cpt->GetSize() || icptWeights->GetSize() != recs[i].cpt->GetSize()) {
        return ErrorH.LogError(VYN_OUT_OF_MEMORY, kOutOfMemory);
      }
      icptWeights->FillWith(0.0);
      recs[i].icpt = icpt.get();
      recs[i].icptWeights = icptWeights.get();
      s.seen.push_back(&icptWeights->GetItems().Subscript(0));
      s.importance.push_back(std::move(icpt));
      s.importance.push_back(std::move(icptWeights));
    }
    // A learner's importance table starts as its table, and so do its sums;
    // the others draw from their tables (which their importance tables
    // stay), with the same outcomes and weights.
    s.importanceSums.resize(static_cast<std::size_t>(s.count));
    for (int i : s.learners) s.importanceSums[static_cast<std::size_t>(i)] = s.rowSums[static_cast<std::size_t>(i)];
    // A learned row holds at least half of its table's row divided by that
    // row's sum (ReviseImportanceTables): the ratios stay plain wherever
    // they are plain at the start, from the table itself.
    s.plainModel.assign(static_cast<std::size_t>(s.count), 0);
    for (int i : s.learners) {
      const double* table = s.tables[static_cast<std::size_t>(i)];
      s.plainModel[static_cast<std::size_t>(i)] = PlainRatios(table, table, recs[i].cpt->GetSize()) ? 1 : 0;
    }
  }
  s.NoteListed();
  if (kind == Sampler::kBackward) {
    s.slice.assign(static_cast<std::size_t>(maxRows), 0.0);
    s.freeParent.assign(static_cast<std::size_t>(maxParents), 0);
    s.freeStride.assign(static_cast<std::size_t>(maxParents), 0);
    s.freeSize.assign(static_cast<std::size_t>(maxParents), 0);
    s.freeDigit.assign(static_cast<std::size_t>(maxParents), 0);
  }
  return VYN_NO_ERROR;
}

// Logic sampling: every node drawn forward, observed ones too; false when
// an observed node drew another outcome than its evidence or a node met a
// row of zeros (the rest is skipped).
bool LogicSample(Subnet& s, SampleWeight& weight, Uniform& uniform) {
  s_node* recs = s.Records();
  SampleWeight w;  // local, so that it stays in registers
  const bool kept = s.EachRecord([&](int i, const double* sums, bool) {
    s_node& r = recs[i];
    const int c = s.Configuration(r);
    const double* row = s.tables[static_cast<std::size_t>(i)] + c * r.numStates;
    r.state = SampleDraw(row, r.numStates, sums, c, uniform.GetDouble(), w);
    if (r.evidence >= 0) {
      if (r.state != r.evidence) return s.Stopped(i, i, NoSampleCause::kEvidence);
    } else if (r.state < 0) {
      return s.Stopped(i, i, NoSampleCause::kZeroRow);
    }
    return true;
  });
  weight = w;
  return kept;
}

// Likelihood weighting: observed nodes keep their evidence and weigh the
// sample by their entry; false once the weight is 0 (also at a row of
// zeros).
bool LikelihoodSample(Subnet& s, SampleWeight& weight, Uniform& uniform) {
  s_node* recs = s.Records();
  SampleWeight w;  // local, so that it stays in registers
  const bool kept = s.EachRecord([&](int i, const double* sums, bool) {
    s_node& r = recs[i];
    const int c = s.Configuration(r);
    const double* row = s.tables[static_cast<std::size_t>(i)] + c * r.numStates;
    if (r.evidence >= 0) {
      r.state = r.evidence;
      if (!w.Multiply(row[r.state])) return s.Stopped(i, i, NoSampleCause::kEvidence);
    } else {
      r.state = SampleDraw(row, r.numStates, sums, c, uniform.GetDouble(), w);
      if (r.state < 0) return s.Stopped(i, i, NoSampleCause::kZeroRow);
    }
    return true;
  });
  weight = w;
  return kept;
}

// Self-importance: as likelihood weighting, the unobserved nodes drawn from
// their importance rows. The rows used stay in rowStart.
bool SelfImportanceSample(Subnet& s, SampleWeight& weight, Uniform& uniform) {
  s_node* recs = s.Records();
  SampleWeight w;  // local, so that it stays in registers
  const bool kept = s.EachRecordAlike([&](int i, const double* sums, bool learns) {
    s_node& r = recs[i];
    const int c = s.Configuration(r);
    const int lo = c * r.numStates;
    s.rowStart[static_cast<std::size_t>(i)] = lo;
    const double* row = s.tables[static_cast<std::size_t>(i)] + lo;
    if (r.evidence >= 0) {
      r.state = r.evidence;
      if (!w.Multiply(row[r.state])) return s.Stopped(i, i, NoSampleCause::kEvidence);
      return true;
    }
    const double u = uniform.GetDouble();
    if (!learns) {
      r.state = SampleDraw(row, r.numStates, sums, c, u, w);
    } else if (sums == nullptr) {
      r.state = PlainImportanceDraw(&r.icpt->GetItems().Subscript(lo), row, r.numStates, u, w);
    } else {
      r.state = ImportanceDraw(&r.icpt->GetItems().Subscript(lo), row, r.numStates, sums, c, u, w);
    }
    if (r.state < 0) {
      return s.Stopped(i, i, IsAllZero(row, r.numStates) ? NoSampleCause::kZeroRow : NoSampleCause::kStopped);
    }
    return true;
  });
  weight = w;
  return kept;
}

// Each learning row of an importance table becomes a mixture of the
// model's row and the row of weights summed over every sample so far
// (normalised), which estimates the node's posterior given its parents. The
// early samples are never discounted, so the learned rows settle as samples
// accumulate. The weighted row's share is half the row's weight in samples
// of average weight over that plus kLearningPrior: a row that few samples
// reached stays near the model instead of following their noise, and a
// well-sampled row tends to the mean of the two. The model keeps at least
// half of every row, so every outcome the model allows keeps at least half
// its probability: no ratio of model to importance exceeds 2.
void ReviseImportanceTables(Subnet& s) {
  s_node* recs = s.Records();
  const double meanWeight = s.total / s.kept;
  if (!(meanWeight > 0.0)) return;  // weights too small to tell anything
  for (int i : s.learners) {
    s_node& r = recs[i];
    const double* model = s.tables[static_cast<std::size_t>(i)];
    const double* seen = &r.icptWeights->GetItems().Subscript(0);
    double* q = &r.icpt->GetItems().Subscript(0);
    const int n = r.numStates;
    const RowSums& masses = s.rowSums[static_cast<std::size_t>(i)];
    RowSums& sums = s.importanceSums[static_cast<std::size_t>(i)];
    for (int row = 0, lo = 0, size = r.cpt->GetSize(); lo < size; ++row, lo += n) {
      double weight = 0.0;
      for (int k = 0; k < n; ++k) weight += seen[lo + k];
      const double mass = masses[row];
      if (!(weight > 0.0) || !(mass > 0.0)) continue;  // stays the model's row
      const double samples = weight / meanWeight;
      const double share = 0.5 * samples / (samples + kLearningPrior);
      double sum = 0.0;
      for (int k = 0; k < n; ++k) {
        q[lo + k] = share * seen[lo + k] / weight + (1.0 - share) * model[lo + k] / mass;
        sum += q[lo + k];
      }
      sums.Update(row, sum);
    }
  }
  s.NoteListed();
}

// One backward step at record `current`, whose state is set: its
// unassigned parents are drawn together from its table sliced at the
// assigned coordinates, normalised, and the sample's weight takes the
// slice's sum. False when the slice is 0.
bool BackwardStep(Subnet& s, int current, SampleWeight& w, Uniform& uniform) {
  s_node* recs = s.Records();
  s_node& c = recs[current];
  // Free parents from the last (fastest in the slice) to the first.
  int free = 0;
  int base = c.state;
  int stride = c.numStates;
  for (int k = c.numParents - 1; k >= 0; --k) {
    const s_node& p = recs[c.parents[k]];
    if (p.state < 0) {
      s.freeParent[static_cast<std::size_t>(free)] = c.parents[k];
      s.freeStride[static_cast<std::size_t>(free)] = stride;
      s.freeSize[static_cast<std::size_t>(free)] = p.numStates;
      ++free;
    } else {
      base += p.state * stride;
    }
    stride *= p.numStates;
  }
  if (free == 0) return true;
  c.mark = kBackwardMark;

  // The slice, in the order of its free parents (the last one fastest),
  // walked like an odometer whose fastest digit comes first.
  const double* table = s.tables[static_cast<std::size_t>(current)];
  int cells = 1;
  for (int j = 0; j < free; ++j) {
    cells *= s.freeSize[static_cast<std::size_t>(j)];
    s.freeDigit[static_cast<std::size_t>(j)] = 0;
  }
  int offset = base;
  double sum = 0.0;  // added in order, as VYN_RowSum adds
  for (int cell = 0; cell < cells; ++cell) {
    s.slice[static_cast<std::size_t>(cell)] = table[offset];
    sum += table[offset];
    for (std::size_t j = 0; j < static_cast<std::size_t>(free); ++j) {
      offset += s.freeStride[j];
      if (++s.freeDigit[j] < s.freeSize[j]) break;
      offset -= s.freeDigit[j] * s.freeStride[j];
      s.freeDigit[j] = 0;
    }
  }
  // The slice is a table of one row, of sum `sum`.
  int chosen = SampleDraw(s.slice.data(), cells, &sum, 0, uniform.GetDouble(), w);
  if (chosen < 0) return false;
  for (std::size_t j = 0; j < static_cast<std::size_t>(free); ++j) {
    recs[s.freeParent[j]].state = chosen % s.freeSize[j];
    chosen /= s.freeSize[j];
  }
  return true;
}

// Backward sampling: the parents of evidence are drawn backwards from the
// evidence, climbing through first parents; the rest forward. False when
// the sample is abandoned. The backward steps' slice sums come first and
// the forward pass's entries after them, so the weight on the way may lie
// far outside the doubles where the whole does not: it is kept scaled.
bool BackwardSample(Subnet& s, SampleWeight& weight, Uniform& uniform) {
  s_node* recs = s.Records();
  for (int i = 0; i < s.count; ++i) {
    recs[i].state = recs[i].evidence >= 0 ? recs[i].evidence : -1;
    recs[i].mark = 0;
  }
  SampleWeight w;  // local, so that it stays in registers
  // The steps come in the same order in every sample until one fails.
  long long step = 0;
  for (int i = 0; i < s.count; ++i) {
    const s_node& r = recs[i];
    if (r.evidence < 0 || r.numParents == 0 || r.mark != 0) continue;
    for (int current = i;;) {
      if (!BackwardStep(s, current, w, uniform)) return s.Stopped(step, current, s.CauseAt(current, false));
      ++step;
      int first = recs[current].parents[0];
      if (recs[first].mark != 0 || recs[first].numParents == 0) break;
      current = first;
    }
  }
  const bool kept = s.EachRecord([&](int i, const double* sums, bool) {
    s_node& r = recs[i];
    const int c = s.Configuration(r);
    const double* row = s.tables[static_cast<std::size_t>(i)] + c * r.numStates;
    if (r.state < 0) {
      r.state = SampleDraw(row, r.numStates, sums, c, uniform.GetDouble(), w);
      if (r.state < 0) return s.Stopped(kForwardPass + i, i, NoSampleCause::kZeroRow);
    } else if (r.mark == 0) {
      if (!w.Multiply(row[r.state])) {
        return s.Stopped(kForwardPass + i, i, s.CauseAt(i, IsAllZero(row, r.numStates)));
      }
    }
    return true;
  });
  weight = w;
  return kept;
}

// Adds a kept sample of weight w to the sums; answers its amount there
// (relative to the sums' scale).
double AddWeightedSample(Subnet& s, const SampleWeight& w) {
  double rescale = 1.0;
  const double amount = s.scale.Relative(w, rescale);
  if (rescale != 1.0) {
    s.total *= rescale;
    for (double& x : s.weights) x *= rescale;
    for (int i : s.learners) s.Records()[i].icptWeights->Multiply(rescale);
  }
  s.total += amount;
  ++s.kept;
  s_node* recs = s.Records();
  for (int i = 0; i < s.count; ++i) recs[i].stateWeights[recs[i].state] += amount;
  return amount;
}

// Writes the reduced network's beliefs, or invalidates its unobserved nodes
// and logs, with the node that stopped its `drawn` samples where there is
// one, when it had no usable sample. 0 or VYN_NO_USEFUL_SAMPLES.
int WriteBeliefs(Subnet& s, int drawn) {
  s_node* recs = s.Records();
  if (!(s.total > 0.0)) {
    invalidate_s_net(recs, s.count);
    return LogNoUsefulSamples(SamplingAdapter(*s.net), s.stops.Witness(drawn));
  }
  for (int i = 0; i < s.count; ++i) {
    s_node& r = recs[i];
    VYN_rNode* rn = s.net->GetNode(i);
    if (r.node == nullptr || r.node->Value() == nullptr || rn->Expand_Beliefs(r.numStates) != VYN_NO_ERROR) {
      continue;  // nothing to write for a decomposition node
    }
    VYN_Dmatrix* beliefs = nullptr;
    r.node->Value()->GetValue(&beliefs);
    for (int k = 0; k < r.numStates; ++k) beliefs->Subscript(k) = r.stateWeights[k] / s.total;
    r.node->Value()->SetValueFlag(VYN_VALUE_VALID);
  }
  return VYN_NO_ERROR;
}

// Draws the samples of every reduced network into its accumulators.
void DrawSamples(std::vector<Subnet>& subnets, Sampler kind, int samples) {
  if (subnets.empty() || samples <= 0) return;  // rand stays untouched
  Uniform uniform = UpdateGenerator();
  SampleWeight w;
  if (kind == Sampler::kBackward) {
    for (Subnet& s : subnets) {
      for (int n = 0; n < samples; ++n) {
        if (BackwardSample(s, w, uniform)) AddWeightedSample(s, w);
      }
    }
  } else {
    for (int n = 0; n < samples; ++n) {
      for (Subnet& s : subnets) {
        if (kind == Sampler::kLogic) {
          if (LogicSample(s, w, uniform)) AddWeightedSample(s, w);
        } else if (kind == Sampler::kLikelihood) {
          if (LikelihoodSample(s, w, uniform)) AddWeightedSample(s, w);
        } else {
          if (!SelfImportanceSample(s, w, uniform)) continue;
          const double amount = AddWeightedSample(s, w);
          s_node* recs = s.Records();
          for (int i : s.learners) {
            s.seen[static_cast<std::size_t>(i)][s.rowStart[static_cast<std::size_t>(i)] + recs[i].state] += amount;
          }
          if (n > 0 && n % kRevisionInterval == 0) ReviseImportanceTables(s);
        }
      }
    }
  }
}

// The frame of the four forward and backward samplers.
int RunSNodeFrame(VYN_network* net, Sampler kind) {
  if (net == nullptr) return VYN_OUT_OF_RANGE;
  int status = VYN_NO_ERROR;
  ListPtr list(Relevant(net, true, true, true, status));
  if (!list) return status;
  Subnets_Filter(list.get());
  const int samples = net->GetNumberOfSamples();

  std::vector<Subnet> subnets(static_cast<std::size_t>(list->size));
  for (int k = 0; k < list->size; ++k) {
    Subnet& s = subnets[static_cast<std::size_t>(k)];
    s.net = list->array[k];
    int res = Prepare(s, kind);
    if (res != VYN_NO_ERROR) return res;
  }

  DrawSamples(subnets, kind, samples);

  // A reduced network without usable samples does not stop the others, but
  // the update answers its failure.
  int result = VYN_NO_ERROR;
  for (int k = 0; k < list->size; ++k) {
    Subnet& s = subnets[static_cast<std::size_t>(k)];
    if (WriteBeliefs(s, samples) != VYN_NO_ERROR) result = VYN_NO_USEFUL_SAMPLES;
    s.records.reset();
    s.importance.clear();
    delete list->array[k];
    list->array[k] = nullptr;
  }
  return result;
}

using SampleNetAlgorithm = int (SampleNet::*)();

// Every node of a reduced network that is not observed loses
// VYN_VALUE_VALID, also one whose evidence the reduction instantiated (and
// whose beliefs it wrote).
void InvalidateReduced(VYN_rNetwork& reduced) {
  for (int i = 0; i < reduced.GetNumberOfNodes(); ++i) {
    VYN_node* node = reduced.GetNode(i)->node;
    if (node != nullptr && node->Value() != nullptr) node->Value()->InvalidateBeliefs();
  }
}

// The frame of the sample-net algorithms: all beliefs invalidated, then
// every reduced network in turn until one fails, which keeps no belief and
// is logged with the node that the algorithm found at fault, if any.
int RunSampling(VYN_network* net, SampleNetAlgorithm algorithm) {
  if (net == nullptr) return VYN_OUT_OF_RANGE;
  net->InvalidateAllBeliefs();
  int status = VYN_NO_ERROR;
  ListPtr list(Relevant(net, true, true, true, status));
  if (!list) return status;
  int depth = -1;  // of the whole network, found by the first run that asks
  for (int i = 0; i < list->size; ++i) {
    if (list->array[i]->GetNumberOfNodes() == 1) {
      // A node alone takes its table divided by its sum, as with the other
      // samplers; one whose table holds only zeros stays not valid, which
      // refuses its part after the run and leaves the others computed.
      const int res = list->array[i]->GetNode(0)->Set_Prior_Beliefs();
      if (res == VYN_OUT_OF_MEMORY) return ErrorH.LogError(res, kOutOfMemory);
    } else {
      SamplingAdapter adapter(*list->array[i], &depth);
      SampleNet sampleNet(adapter);
      int res = sampleNet.SetParameterForImportanceSampling();
      if (res != VYN_NO_ERROR) return res;  // logged
      res = (sampleNet.*algorithm)();
      sampleNet.ClearImportanceParameter();
      if (res < 0) {
        InvalidateReduced(*list->array[i]);
        // A lack of memory is logged where it was met; it says nothing of
        // the samples.
        if (res == VYN_OUT_OF_MEMORY) return res;
        return LogNoUsefulSamples(adapter, sampleNet.GetFailure());
      }
    }
    delete list->array[i];
    list->array[i] = nullptr;
  }
  return VYN_NO_ERROR;
}

using HybridAlgorithm = int (*)(VYN_hybridSampleNet& net);

// The first node whose value holds one of the flags (evidence, soft
// evidence), -1 when none does.
int FirstNodeFlagged(const VYN_network& net, int flags) {
  for (int h = net.GetFirstNode(); h >= 0; h = net.GetNextNode(h)) {
    const VYN_nodeValue* value = net.GetNode(h)->Value();
    if (value != nullptr && (value->GetValueFlags() & flags) != 0) return h;
  }
  return -1;
}

// What the hybrid algorithms refuse before they sample.
enum class HybridEvidence { kHardOnly, kNone };

// The frame of the hybrid algorithms: on the whole network, with the
// evidence that earlier runs derived for continuous values dropped (the
// sample network derives it again) and every belief invalidated, also when
// the run is then refused: beliefs of an earlier run do not reflect the
// evidence entered since (evidence on a continuous node invalidates
// nothing by itself). Refused, keeping the evidence: soft evidence (-2,
// naming its node) and, for an algorithm that uses none, any evidence
// (VYN_NO_USEFUL_SAMPLES). A network the sample network refuses, before or
// while running the algorithm, answers its code (logged); memory failure
// VYN_OUT_OF_MEMORY (logged); any other failure of the algorithm
// VYN_NO_USEFUL_SAMPLES.
int RunHybrid(VYN_network* net, HybridAlgorithm algorithm, HybridEvidence takes = HybridEvidence::kHardOnly) {
  if (net == nullptr) return VYN_OUT_OF_RANGE;
  for (int h = net->GetFirstNode(); h >= 0; h = net->GetNextNode(h)) {
    auto* value = dynamic_cast<VYN_valcontinuous*>(net->GetNode(h)->Value());
    if (value != nullptr && (value->GetValueFlags() & VYN_VALUE_PROPAGATED_EVIDENCE) != 0) {
      value->ClearPropagatedEvidence();
    }
  }
  net->InvalidateAllBeliefs();
  // Evidence, hard or soft, would only be drawn over by an algorithm that
  // uses none.
  if (takes == HybridEvidence::kNone && FirstNodeFlagged(*net, VYN_VALUE_EVIDENCE | VYN_VALUE_SOFT_EVIDENCE) >= 0) {
    return ErrorH.LogError(VYN_NO_USEFUL_SAMPLES, kHybridLogicWithEvidence);
  }
  // The hybrid samplers weigh hard evidence only; beliefs that passed over
  // soft evidence would answer a question the caller did not ask.
  const int soft = FirstNodeFlagged(*net, VYN_VALUE_SOFT_EVIDENCE);
  if (soft >= 0) {
    const std::string text = std::string("Soft evidence on node [") + net->GetNode(soft)->GetId() +
                             "] is not used by the hybrid algorithms; enter hard evidence or clear it";
    return ErrorH.LogError(VYN_OUT_OF_RANGE, text.c_str());
  }
  int seed = 0;
  if (VYN_GetSamplingTestSeed(seed)) VYN_SeedHybridGenerators(seed);
  HBNSamplingAdapter adapter(*net);
  VYN_hybridSampleNet sampleNet(&adapter);
  if (sampleNet.GetStatus() != VYN_NO_ERROR) return sampleNet.GetStatus();
  const int res = algorithm(sampleNet);
  if (sampleNet.GetStatus() != VYN_NO_ERROR) return sampleNet.GetStatus();
  if (res == VYN_OUT_OF_MEMORY) return res;
  if (res < 0) return ErrorH.LogError(VYN_NO_USEFUL_SAMPLES, kNoUsefulSamples);
  return VYN_NO_ERROR;
}

int HybridEPIS(VYN_hybridSampleNet& net) { return net.HBN_HEPIS_Sampling(true); }
int HybridLikelihood(VYN_hybridSampleNet& net) { return net.HBN_HLW_Sampling(); }
// The non-selective schedule: messages between all neighbours.
int HybridLoopy(VYN_hybridSampleNet& net) { return net.HBN_HLBP(false); }
int HybridLogic(VYN_hybridSampleNet& net) { return net.HBN_HLogic_Sampling(); }

// Runs an entry point's body; memory failure anywhere in it answers
// VYN_OUT_OF_MEMORY instead of an exception.
template <typename Body>
int Guarded(Body body) {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return ErrorH.LogError(VYN_OUT_OF_MEMORY, kOutOfMemory);
  }
}

}  // namespace

// Entry points

int VYN_Infer_Henrion(VYN_network* net) {
  return Guarded([net] { return RunSNodeFrame(net, Sampler::kLogic); });
}

int VYN_Infer_LSampling(VYN_network* net) {
  return Guarded([net] { return RunSNodeFrame(net, Sampler::kLikelihood); });
}

int VYN_Infer_Self_Importance(VYN_network* net) {
  return Guarded([net] { return RunSNodeFrame(net, Sampler::kSelfImportance); });
}

int VYN_Infer_Bksampling(VYN_network* net) {
  return Guarded([net] { return RunSNodeFrame(net, Sampler::kBackward); });
}

int VYN_Infer_AISsampling(VYN_network* net) {
  return Guarded([net] { return RunSampling(net, &SampleNet::BN_AIS_Sampling); });
}

int VYN_Infer_EPISsampling(VYN_network* net) {
  return Guarded([net] { return RunSampling(net, &SampleNet::BN_EPIS_Sampling); });
}

int VYN_Infer_LBP(VYN_network* net) {
  return Guarded([net] { return RunSampling(net, &SampleNet::LBP); });
}

int VYN_Infer_HEPISsampling(VYN_network* net) {
  return Guarded([net] { return RunHybrid(net, HybridEPIS); });
}

int VYN_Infer_HLWsampling(VYN_network* net) {
  return Guarded([net] { return RunHybrid(net, HybridLikelihood); });
}

int VYN_Infer_HLBP(VYN_network* net) {
  return Guarded([net] { return RunHybrid(net, HybridLoopy); });
}

int VYN_Infer_HLOGICsampling(VYN_network* net) {
  return Guarded([net] { return RunHybrid(net, HybridLogic, HybridEvidence::kNone); });
}

// Records

s_node* creat_s_net(VYN_rNetwork* net) {
  if (net == nullptr) return nullptr;
  const int count = net->GetNumberOfNodes();
  auto records = std::unique_ptr<s_node, RecordsDeleter>(
      new (std::nothrow) s_node[static_cast<std::size_t>(count)](), RecordsDeleter{count});
  if (!records) return nullptr;
  SamplingAdapter adapter(*net);
  fastarray<int, 24, int> positions;
  for (int i = 0; i < count; ++i) {
    VYN_rNode* rn = net->GetNode(i);
    s_node& r = records.get()[i];
    r.node = rn->node;
    r.numStates = rn->Get_Num_of_States();
    r.cpt = rn->tableKind != VYN_RNODE_NO_TABLE ? rn->table : nullptr;
    r.state = -1;
    r.evidence = rn->evidence;
    if (adapter.GetParents(i, positions) != VYN_NO_ERROR) return nullptr;
    r.numParents = positions.GetCount();
    if (r.numParents > 0) {
      r.parents = new (std::nothrow) int[static_cast<std::size_t>(r.numParents)];
      if (r.parents == nullptr) return nullptr;
      for (int k = 0; k < r.numParents; ++k) r.parents[k] = positions[k];
    }
  }
  return records.release();
}

int creat_children_list(VYN_rNetwork* net, s_node* nodes) {
  if (net == nullptr || nodes == nullptr) return VYN_OUT_OF_RANGE;
  SamplingAdapter adapter(*net);
  fastarray<int, 24, int> positions;
  for (int i = 0; i < net->GetNumberOfNodes(); ++i) {
    s_node& r = nodes[i];
    delete[] r.children;
    r.children = nullptr;
    r.numChildren = 0;
    if (adapter.GetChildren(i, positions) != VYN_NO_ERROR) return VYN_OUT_OF_MEMORY;
    if (positions.GetCount() == 0) continue;
    r.children = new (std::nothrow) int[static_cast<std::size_t>(positions.GetCount())];
    if (r.children == nullptr) return VYN_OUT_OF_MEMORY;
    r.numChildren = positions.GetCount();
    for (int k = 0; k < r.numChildren; ++k) r.children[k] = positions[k];
  }
  return VYN_NO_ERROR;
}

void clean_s_net(s_node* nodes, int count) {
  if (nodes == nullptr) return;
  for (int i = 0; i < count; ++i) {
    delete[] nodes[i].parents;
    delete[] nodes[i].children;
  }
  delete[] nodes;
}

int invalidate_s_net(s_node* nodes, int count) {
  int flags = 0;
  for (int i = 0; nodes != nullptr && i < count; ++i) {
    if (nodes[i].node == nullptr || nodes[i].node->Value() == nullptr) continue;
    VYN_nodeValue* value = nodes[i].node->Value();
    flags = value->GetValueFlags();
    if (!value->IsObserved()) value->ClearValueFlag(VYN_VALUE_VALID);
  }
  return flags;
}

double normalize(double* values, int n, double sum) {
  if (sum == 0.0) {
    for (int i = 0; i < n; ++i) sum += values[i];
  }
  if (sum == 0.0) return sum;
  const double factor = 1.0 / sum;
  for (int i = 0; i < n; ++i) values[i] *= factor;
  return sum;
}

Vector<VYN_rNetwork*>* Subnets_Filter(Vector<VYN_rNetwork*>* list) {
  if (list == nullptr) return nullptr;
  int kept = 0;
  for (int k = 0; k < list->size; ++k) {
    VYN_rNetwork* net = list->array[k];
    if (net != nullptr && net->GetNumberOfNodes() == 1) {
      net->GetNode(0)->Set_Prior_Beliefs();
      delete net;
      continue;
    }
    list->array[kept++] = net;
  }
  for (int k = kept; k < list->size; ++k) list->array[k] = nullptr;
  list->size = kept;
  return list;
}
