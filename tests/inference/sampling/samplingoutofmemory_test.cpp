// The samplers and loopy propagation, each run once for every allocation of
// an update with that allocation refused: no exception leaves the update and
// nothing leaks (the sanitizer build checks); it answers 0 as it does with
// all the memory it wants, or VYN_OUT_OF_MEMORY (logged, with a message)
// with every node's evidence as it was and each belief either not valid or
// the one the update computes with all its memory (the same seed).
//
//   hybrid:  X = Normal(0, 1)          alarm (shared data) with six nodes
//            |                         observed
//            Y* = Normal(X, 1), Y = 1.5
#include "equations/valcontinuous.h"
#include "foundation/dmatrix.h"
#include "foundation/errorstrings.h"
#include "inference/sampling/samplenodehybrid.h"
#include "network/network.h"
#include "network/node.h"
#include "network/nodeval.h"
#include "allocfail.h"
#include "netbuild.h"
#include "samplingseed.h"
#include "vyntest.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace samplingoutofmemory_test {
namespace {

// Every node's evidence: hard (discrete or continuous) and soft.
std::string EvidenceOf(VYN_network& net) {
  std::ostringstream out;
  out.precision(17);
  for (int h = net.GetFirstNode(); h >= 0; h = net.GetNextNode(h)) {
    VYN_nodeValue* v = net.GetNode(h)->Value();
    out << net.GetNode(h)->GetId() << ":";
    if (v == nullptr) continue;
    out << " flags " << (v->GetValueFlags() & (VYN_VALUE_EVIDENCE | VYN_VALUE_SOFT_EVIDENCE));
    if (auto* c = dynamic_cast<VYN_valcontinuous*>(v)) {
      double x = 0.0;
      if (c->GetEvidence(x) == VYN_NO_ERROR) out << " at " << x;
    } else if ((v->GetValueFlags() & VYN_VALUE_EVIDENCE) != 0) {
      out << " state " << v->GetEvidence();
    }
    std::vector<double> soft;
    if (v->GetSoftEvidence(soft) == VYN_NO_ERROR) {
      for (double w : soft) out << " " << w;
    }
    out << "\n";
  }
  return out.str();
}

// The valid beliefs of one node, to 12 digits (a continuous node's weighted
// samples), or "" when they are not valid.
std::string BeliefOf(VYN_network& net, int h) {
  VYN_nodeValue* v = net.GetNode(h)->Value();
  if (v == nullptr || !v->IsValueValid()) return "";
  std::ostringstream out;
  out.precision(12);
  if (auto* c = dynamic_cast<VYN_valcontinuous*>(v)) {
    for (const auto& s : c->GetSamples()) out << " " << s.first << "/" << s.second;
    return out.str();
  }
  VYN_Dmatrix* m = nullptr;
  if (v->GetValue(&m) != VYN_NO_ERROR || m == nullptr) return "(unreadable)";
  for (int i = 0; i < m->GetSize(); ++i) out << " " << m->Subscript(i);
  return out.str();
}

// X and its observed child Y, as the README's hybrid example builds them.
void BuildHybrid(VYN_network& net) {
  vyntest::Builder b(net);
  const int x = b.Distribution("X", {}, {"Normal(0, 1)"}, -10, 10);
  b.Observe(b.Distribution("Y", {x}, {"Normal(X, 1)"}, -20, 20), 1.5);
}

// Alarm with the evidence of the second case of its reference marginals.
void BuildAlarm(VYN_network& net) {
  std::string dir;
  ASSERT_TRUE(vyntest::SharedDataAvailable(&dir));
  ASSERT_EQ(net.ReadFile((dir + "/vyn/alarm.vyn").c_str(), VYN_FORMAT_VYN, nullptr), VYN_NO_ERROR);
  const std::pair<const char*, int> evidence[] = {{"HRBP", 2},  {"PULMEMBOLUS", 1}, {"HREKG", 2},
                                                  {"PRESS", 3}, {"ANAPHYLAXIS", 1}, {"PVSAT", 0}};
  for (const auto& e : evidence) {
    const int h = net.FindNode(e.first);
    ASSERT_GE(h, 0) << e.first;
    ASSERT_EQ(net.GetNode(h)->Value()->SetEvidence(e.second), VYN_NO_ERROR) << e.first;
  }
}

// The same draws for every run: the forward and backward samplers seed
// from the C library's generator, the others from the test seed.
void Seed() {
  std::srand(7);
  VYN_SetSamplingTestSeed(7);
}

struct Case {
  const char* name;
  void (*build)(VYN_network&);
  bool hybrid;
  int algorithm;
  int samples;
};

const Case kCases[] = {
    {"HybridEpis", BuildHybrid, true, VYN_ALG_HBN_HEPIS, 300},
    {"HybridLikelihood", BuildHybrid, true, VYN_ALG_HBN_HLW, 300},
    {"HybridLoopy", BuildHybrid, true, VYN_ALG_HBN_HLBP, 300},
    {"AlarmLogic", BuildAlarm, false, VYN_ALG_BN_HENRION, 200},
    {"AlarmLikelihood", BuildAlarm, false, VYN_ALG_BN_LSAMPLING, 200},
    {"AlarmSelfImportance", BuildAlarm, false, VYN_ALG_BN_SELF_IMPORTANCE, 200},
    {"AlarmBackward", BuildAlarm, false, VYN_ALG_BN_BKSAMPLING, 200},
    {"AlarmAis", BuildAlarm, false, VYN_ALG_BN_AISSAMPLING, 200},
    {"AlarmEpis", BuildAlarm, false, VYN_ALG_BN_EPISSAMPLING, 200},
    {"AlarmLoopy", BuildAlarm, false, VYN_ALG_BN_LBP, 200},
};

class SamplingOutOfMemoryTest : public vyntest::VynTest, public ::testing::WithParamInterface<Case> {
 protected:
  void TearDown() override {
    VYN_ClearSamplingTestSeed();
    vyntest::VynTest::TearDown();
  }
};

TEST_P(SamplingOutOfMemoryTest, RefusedAllocationAnswersOutOfMemoryAndKeepsTheEvidence) {
  ExpectMessages();
  const Case& c = GetParam();
  if (!c.hybrid) {
    std::string dir;
    if (!vyntest::SharedDataAvailable(&dir)) GTEST_SKIP() << "shared data folder missing";
  }
  // The case's network, with its algorithm and sample count.
  auto build = [&c](VYN_network& net) {
    c.build(net);
    if (c.hybrid) {
      net.SetDefaultHBNAlgorithm(c.algorithm);
    } else {
      net.SetDefaultBNAlgorithm(c.algorithm);
    }
    net.numberOfSamples = c.samples;
  };
  VYN_network reference;
  build(reference);
  ASSERT_FALSE(HasFatalFailure());
  const std::string evidence = EvidenceOf(reference);

  long allocations = 0;
  Seed();
  {
    vyntest::FailingAllocation none(0);
    ASSERT_EQ(reference.UpdateBeliefs(), VYN_NO_ERROR) << ErrorH.GetLastErrorMessage();
    allocations = none.Count();
  }
  std::vector<std::string> expected;
  for (int h = reference.GetFirstNode(); h >= 0; h = reference.GetNextNode(h)) {
    expected.push_back(BeliefOf(reference, h));
    if (!reference.GetNode(h)->Value()->IsObserved()) {
      ASSERT_NE(expected.back(), "") << reference.GetNode(h)->GetId();
    }
  }
  ErrorH.Flush();

  int refused = 0;
  for (long n = 1; n <= allocations && !HasFailure(); ++n) {
    SCOPED_TRACE("allocation " + std::to_string(n) + " of " + std::to_string(allocations) + " refused");
    VYN_network net;
    build(net);
    ASSERT_FALSE(HasFatalFailure());
    ErrorH.Flush();
    Seed();
    const vyntest::RefusedRun run = vyntest::RunRefusing(n, [&] { return net.UpdateBeliefs(); });
    ASSERT_FALSE(run.thrown);
    EXPECT_EQ(EvidenceOf(net), evidence);
    if (run.status != VYN_NO_ERROR) {
      ++refused;
      EXPECT_EQ(run.status, VYN_OUT_OF_MEMORY) << ErrorH.GetLastErrorMessage();
      EXPECT_EQ(ErrorH.GetError(0), VYN_OUT_OF_MEMORY) << ErrorH.GetLastErrorMessage();
      const char* message = ErrorH.GetErrorMessage(0);
      ASSERT_NE(message, nullptr);
      EXPECT_NE(std::string(message), "");
    }
    int i = 0;
    for (int h = net.GetFirstNode(); h >= 0; h = net.GetNextNode(h), ++i) {
      const std::string got = BeliefOf(net, h);
      if (run.status == VYN_NO_ERROR || got != "") {
        EXPECT_EQ(got, expected[static_cast<std::size_t>(i)]) << net.GetNode(h)->GetId() << " after status " << run.status;
      }
    }
    ErrorH.Flush();
  }
  EXPECT_GT(refused, 0);
}

INSTANTIATE_TEST_SUITE_P(Algorithms, SamplingOutOfMemoryTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace samplingoutofmemory_test
