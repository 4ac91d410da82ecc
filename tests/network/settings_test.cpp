// Network settings: default algorithms and the ids they accept, sample counts,
// discretisation switches, and the EPIS, loopy-propagation, annealed-MAP and
// layout parameter records with their defaults and validity rules.
#include "network/algparams.h"
#include "network/simplegraphlayout.h"

#include "foundation/errorstrings.h"
#include "network/network.h"
#include "network/node.h"
#include "network/nodeval.h"
#include "testkinds.h"
#include "vyntest.h"

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace settings_test {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

class SettingsTest : public vyntest::VynTest {};

// Each record is built with its default constructor and compared with exact equality, so every
// double default must match its literal exactly, not just closely.
TEST_F(SettingsTest, RecordsStartWithTheirDefaults) {
  // The defaults meet the record's own rules: numstates 5 < 8 < 20 and eps1 0.006 >= eps2 0.0001
  // >= eps3 0.00005.
  const VYN_EPISParams epis;
  EXPECT_EQ(epis.proplen, 5);
  EXPECT_EQ(epis.numstates1, 5);
  EXPECT_EQ(epis.numstates2, 8);
  EXPECT_EQ(epis.numstates3, 20);
  EXPECT_EQ(epis.eps1, 0.006);
  EXPECT_EQ(epis.eps2, 0.0001);
  EXPECT_EQ(epis.eps3, 0.00005);
  EXPECT_EQ(epis.eps4, 0.00005);
  EXPECT_TRUE(epis.IsValid());

  const VYN_LBPParams lbp;
  EXPECT_EQ(lbp.propagationLength, 5);
  EXPECT_TRUE(lbp.IsValid());

  const VYN_AnnealedMAPParams map;
  EXPECT_EQ(map.coolingFactor, 0.8);
  EXPECT_EQ(map.lowerTemperature, 0.001);
  EXPECT_EQ(map.initialTemperature, 0.99);
  EXPECT_EQ(map.reheatWeight, 0.1);
  EXPECT_EQ(map.iterationsPerTemperature, 1);
  EXPECT_EQ(map.reheatAfter, 10);
  EXPECT_EQ(map.stopAfter, 20);
  EXPECT_TRUE(map.IsValid());

  // The layout record has no IsValid call here, so only its starting values are checked.
  const VYN_SimpleGraphLayoutParams layout;
  EXPECT_FALSE(layout.swapAxes);
  EXPECT_EQ(layout.spacing, 30);
  EXPECT_FALSE(layout.fixedSize);
  EXPECT_EQ(layout.width, 0);
  EXPECT_EQ(layout.height, 0);
}

// One table row: a named edit applied to a default EPIS record, and whether IsValid must then
// hold.
struct EpisCase {
  const char* name;
  std::function<void(VYN_EPISParams&)> edit;
  bool valid;
};

TEST_F(SettingsTest, EpisRecordFollowsItsThreeRules) {
  const std::vector<EpisCase> cases = {
      {"proplen 0", [](VYN_EPISParams& p) { p.proplen = 0; }, false},
      {"proplen -1", [](VYN_EPISParams& p) { p.proplen = -1; }, false},
      {"proplen 1", [](VYN_EPISParams& p) { p.proplen = 1; }, true},
      {"numstates2 equal to numstates1", [](VYN_EPISParams& p) { p.numstates2 = 5; }, false},
      {"numstates3 equal to numstates2", [](VYN_EPISParams& p) { p.numstates3 = 8; }, false},
      {"numstates1 above numstates2", [](VYN_EPISParams& p) { p.numstates1 = 9; }, false},
      {"eps2 above eps1", [](VYN_EPISParams& p) { p.eps2 = 0.007; }, false},
      {"eps2 below eps3", [](VYN_EPISParams& p) { p.eps2 = 0.00001; }, false},
      {"eps1, eps2, eps3 equal", [](VYN_EPISParams& p) { p.eps1 = p.eps2 = p.eps3 = 0.001; }, true},
      {"eps4 0", [](VYN_EPISParams& p) { p.eps4 = 0; }, true},
      {"eps4 above eps1", [](VYN_EPISParams& p) { p.eps4 = 1; }, true},
      {"eps4 NaN", [](VYN_EPISParams& p) { p.eps4 = kNaN; }, true},
      {"eps1 NaN", [](VYN_EPISParams& p) { p.eps1 = kNaN; }, false},
      {"eps2 NaN", [](VYN_EPISParams& p) { p.eps2 = kNaN; }, false},
      {"eps3 NaN", [](VYN_EPISParams& p) { p.eps3 = kNaN; }, false},
  };
  // Each case starts from a fresh default record, so only its own edit can make the record
  // invalid.
  for (const EpisCase& tc : cases) {
    VYN_EPISParams p;
    tc.edit(p);
    // The case name is streamed into the failure message so a failing row can be found in the
    // table.
    EXPECT_EQ(p.IsValid(), tc.valid) << tc.name;
  }
}

// Each edit changes one of the eight fields to a value other than its default. Equals must then be
// false in both directions, and a field that Equals skipped would be reported by its index.
TEST_F(SettingsTest, EpisRecordsAreEqualOnlyInAllEightFields) {
  const std::vector<std::function<void(VYN_EPISParams&)>> edits = {
      [](VYN_EPISParams& p) { p.proplen = 6; },
      [](VYN_EPISParams& p) { p.numstates1 = 4; },
      [](VYN_EPISParams& p) { p.numstates2 = 9; },
      [](VYN_EPISParams& p) { p.numstates3 = 21; },
      [](VYN_EPISParams& p) { p.eps1 = 0.007; },
      [](VYN_EPISParams& p) { p.eps2 = 0.0002; },
      [](VYN_EPISParams& p) { p.eps3 = 0.00004; },
      [](VYN_EPISParams& p) { p.eps4 = 0.1; },
  };
  const VYN_EPISParams base;
  // Two default records must compare equal, or the inequality checks below would prove nothing.
  EXPECT_TRUE(base.Equals(VYN_EPISParams()));
  for (size_t i = 0; i < edits.size(); ++i) {
    VYN_EPISParams other;
    edits[i](other);
    EXPECT_FALSE(base.Equals(other)) << "field " << i;
    EXPECT_FALSE(other.Equals(base)) << "field " << i;
  }
}

// The boundary lies between 0 and 1: -1 and 0 must be refused, and 1 and the default 5 must be
// accepted.
TEST_F(SettingsTest, LbpRecordNeedsAPositivePropagationLength) {
  for (int length : {-1, 0, 1, 5}) {
    VYN_LBPParams p;
    p.propagationLength = length;
    EXPECT_EQ(p.IsValid(), length > 0) << length;
  }
}

// One table row for the annealed-MAP record, built the same way as EpisCase.
struct MapCase {
  const char* name;
  std::function<void(VYN_AnnealedMAPParams&)> edit;
  bool valid;
};

TEST_F(SettingsTest, AnnealedMapRecordFollowsItsRules) {
  using P = VYN_AnnealedMAPParams;
  const std::vector<MapCase> cases = {
      {"cooling 0.49", [](P& p) { p.coolingFactor = 0.49; }, false},
      {"cooling 0.5", [](P& p) { p.coolingFactor = 0.5; }, true},
      {"cooling 0.99", [](P& p) { p.coolingFactor = 0.99; }, true},
      {"cooling 0.995", [](P& p) { p.coolingFactor = 0.995; }, false},
      {"cooling NaN", [](P& p) { p.coolingFactor = kNaN; }, false},
      {"lower temperature 0", [](P& p) { p.lowerTemperature = 0; }, false},
      {"lower equal to initial", [](P& p) { p.lowerTemperature = p.initialTemperature; }, false},
      {"lower above initial", [](P& p) { p.lowerTemperature = 1; }, false},
      {"initial temperature 0", [](P& p) { p.initialTemperature = 0; }, false},
      {"initial temperature 5", [](P& p) { p.initialTemperature = 5; }, true},
      {"reheat weight 0", [](P& p) { p.reheatWeight = 0; }, false},
      {"reheat weight NaN", [](P& p) { p.reheatWeight = kNaN; }, false},
      {"iterations 0", [](P& p) { p.iterationsPerTemperature = 0; }, false},
      {"reheat after 0", [](P& p) { p.reheatAfter = 0; }, false},
      {"stop below reheat", [](P& p) { p.stopAfter = 9; }, false},
      {"stop equal to reheat", [](P& p) { p.stopAfter = 10; }, true},
  };
  for (const MapCase& tc : cases) {
    P p;
    tc.edit(p);
    EXPECT_EQ(p.IsValid(), tc.valid) << tc.name;
  }
}

// A new network starts with clustering, HLW and Cooper as its default algorithms, and with 1000
// and 10000 samples. Its records equal freshly built ones.
TEST_F(SettingsTest, NewNetworkHasTheDefaultSettings) {
  VYN_network net;
  EXPECT_EQ(net.GetDefaultBNAlgorithm(), VYN_ALG_BN_CLUSTERING);
  EXPECT_EQ(net.GetDefaultHBNAlgorithm(), VYN_ALG_HBN_HLW);
  EXPECT_EQ(net.GetDefaultIDAlgorithm(), VYN_ALG_ID_COOPER);
  EXPECT_EQ(net.GetNumberOfSamples(), 1000);
  EXPECT_EQ(net.GetNumberOfDiscretizationSamples(), 10000);
  EXPECT_TRUE(net.IsZeroAvoidanceEnabled());
  EXPECT_FALSE(net.IsAutoDiscretizeEnabled());
  EXPECT_FALSE(net.IsNoisyMAXRelevance());
  EXPECT_EQ(net.GetFaultNameFormat(), 3);
  EXPECT_TRUE(net.GetEPISParams().Equals(VYN_EPISParams()));
  EXPECT_EQ(net.GetLBPParams().propagationLength, 5);
  EXPECT_EQ(net.GetAnnealedMAPParams().coolingFactor, 0.8);
  EXPECT_EQ(net.GetAnnealedMAPParams().stopAfter, 20);
}

// first and last bound an inclusive range of accepted ids. set and get reach the one setter and
// getter being tested.
struct AlgorithmCase {
  const char* name;
  const char* family;  // as the refusal names it
  int first;
  int last;
  std::function<void(VYN_network&, int)> set;
  std::function<int(const VYN_network&)> get;
};

// Every id in the range is stored and read back. After that loop the stored id is tc.last, so each
// refused id below must leave it there. For example, BN ends at 12, then 13 and 1000 are refused
// and 12 stays.
TEST_F(SettingsTest, AlgorithmSettersStoreOnlyIdsInTheirRange) {
  const std::vector<AlgorithmCase> cases = {
      {"BN", "a Bayesian-network algorithm (0 to 12)", 0, 12,
       [](VYN_network& n, int id) { n.SetDefaultBNAlgorithm(id); },
       [](const VYN_network& n) { return n.GetDefaultBNAlgorithm(); }},
      {"HBN", "a hybrid-network algorithm (13 to 16)", 13, 16,
       [](VYN_network& n, int id) { n.SetDefaultHBNAlgorithm(id); },
       [](const VYN_network& n) { return n.GetDefaultHBNAlgorithm(); }},
      {"ID", "an influence-diagram algorithm (0 or 1)", 0, 1,
       [](VYN_network& n, int id) { n.SetDefaultIDAlgorithm(id); },
       [](const VYN_network& n) { return n.GetDefaultIDAlgorithm(); }},
  };
  for (const AlgorithmCase& tc : cases) {
    SCOPED_TRACE(tc.name);
    VYN_network net;
    for (int id = tc.first; id <= tc.last; ++id) {
      tc.set(net, id);
      EXPECT_EQ(tc.get(net), id);
    }
    // first-1 and last+1 test both edges, while -1 and 1000 test far values. For ID, first-1 is
    // already -1, so that value is tried twice.
    for (int bad : {tc.first - 1, tc.last + 1, -1, 1000}) {
      tc.set(net, bad);
      EXPECT_EQ(tc.get(net), tc.last) << bad;
      // The setter answers nothing: the log says why the id stays out.
      EXPECT_EQ(vyntest::TakeLoggedMessages(),
                std::vector<std::string>{"Algorithm " + std::to_string(bad) + " is not " + tc.family +
                                         ": the default stays " + std::to_string(tc.last)});
    }
  }
}

// SetNumberOfDiscretizationSamples returns the value it stores. numberOfSamples has no setter in
// use here, so it is written as a public field.
TEST_F(SettingsTest, SampleCountsAndDiscretisationSwitches) {
  VYN_network net;
  EXPECT_EQ(net.SetNumberOfDiscretizationSamples(250), 250);
  EXPECT_EQ(net.GetNumberOfDiscretizationSamples(), 250);
  EXPECT_EQ(net.SetNumberOfDiscretizationSamples(-3), -3);  // stored without a check
  EXPECT_EQ(net.GetNumberOfDiscretizationSamples(), -3);
  net.numberOfSamples = 42;  // set directly by formats and algorithms
  EXPECT_EQ(net.GetNumberOfSamples(), 42);
  // Turning zero avoidance off and then on shows the switch works both ways. It is on again before
  // Flush, so the check after Flush cannot tell a reset from the kept value.
  net.EnableZeroAvoidance(false);
  EXPECT_FALSE(net.IsZeroAvoidanceEnabled());
  net.EnableZeroAvoidance(true);
  EXPECT_TRUE(net.IsZeroAvoidanceEnabled());

  // Flush restores the sample counts only.
  net.SetDefaultBNAlgorithm(VYN_ALG_BN_LBP);
  // Changing the algorithm and LBP length before Flush shows which settings survive it.
  VYN_LBPParams lbp;
  lbp.propagationLength = 9;
  ASSERT_EQ(net.SetLBPParams(lbp), VYN_NO_ERROR);
  // After Flush the counts are back at 1000 and 10000, while the BN algorithm and the LBP length 9
  // are kept.
  EXPECT_EQ(net.Flush(), VYN_NO_ERROR);
  EXPECT_EQ(net.GetNumberOfSamples(), 1000);
  EXPECT_EQ(net.GetNumberOfDiscretizationSamples(), 10000);
  EXPECT_TRUE(net.IsZeroAvoidanceEnabled());
  EXPECT_EQ(net.GetDefaultBNAlgorithm(), VYN_ALG_BN_LBP);
  EXPECT_EQ(net.GetLBPParams().propagationLength, 9);
}

TEST_F(SettingsTest, AutoDiscretizeInvalidatesUnobservedValuesOnAChangeOnly) {
  // The test node kinds are registered before any node is added.
  ASSERT_EQ(vyntest::RegisterTestKinds(), VYN_NO_ERROR);
  VYN_network net;
  int free = net.AddNode(VYN_CPT, "Free");
  int seen = net.AddNode(VYN_CPT, "Seen");
  ASSERT_GE(free, 0);
  ASSERT_GE(seen, 0);
  VYN_nodeValue& vf = *net.GetNode(free)->Value();
  VYN_nodeValue& vs = *net.GetNode(seen)->Value();
  // Evidence on Seen makes it observed. Both values are then marked valid so the checks below can
  // see which one loses its flag.
  ASSERT_EQ(vs.SetEvidence(1), VYN_NO_ERROR);
  vf.SetValueFlag(VYN_VALUE_VALID);
  vs.SetValueFlag(VYN_VALUE_VALID);

  // Going from off to on is a change, so Free, which has no evidence, loses its valid flag, while
  // the observed Seen keeps it.
  net.EnableAutoDiscretize(true);
  EXPECT_TRUE(net.IsAutoDiscretizeEnabled());
  EXPECT_FALSE(vf.IsValueValid());
  EXPECT_TRUE(vs.IsValueValid());

  vf.SetValueFlag(VYN_VALUE_VALID);
  net.EnableAutoDiscretize(true);  // no change: nothing is invalidated
  EXPECT_TRUE(vf.IsValueValid());

  // Turning the switch back off is again a change and invalidates Free once more.
  net.EnableAutoDiscretize(false);
  EXPECT_FALSE(net.IsAutoDiscretizeEnabled());
  EXPECT_FALSE(vf.IsValueValid());
  EXPECT_TRUE(vs.IsValueValid());
}

// Each record setter checks the record and refuses a broken one with VYN_OUT_OF_RANGE. The message
// names the broken rule and the given values, and the network keeps the record it already held.
TEST_F(SettingsTest, RecordSettersRefuseBrokenRecordsAndKeepTheirOwn) {
  VYN_network net;
  VYN_EPISParams epis;
  epis.proplen = 7;
  epis.eps4 = 0;
  ASSERT_EQ(net.SetEPISParams(epis), VYN_NO_ERROR);
  EXPECT_TRUE(net.GetEPISParams().Equals(epis));
  VYN_EPISParams badEpis;
  // This gives numstates 5, 5, 20, which breaks the strict ordering, as the message reports.
  badEpis.numstates2 = badEpis.numstates1;
  vyntest::ExpectRefused(net.SetEPISParams(badEpis), VYN_OUT_OF_RANGE,
                         "EPIS parameters refused: numstates1 < numstates2 < numstates3 must hold (5, 5, 20 given)");
  EXPECT_TRUE(net.GetEPISParams().Equals(epis));

  VYN_LBPParams lbp;
  lbp.propagationLength = 3;
  ASSERT_EQ(net.SetLBPParams(lbp), VYN_NO_ERROR);
  VYN_LBPParams badLbp;
  badLbp.propagationLength = 0;
  vyntest::ExpectRefused(net.SetLBPParams(badLbp), VYN_OUT_OF_RANGE,
                         "Loopy belief propagation parameters refused: propagationLength must be above 0 (0 given)");
  EXPECT_EQ(net.GetLBPParams().propagationLength, 3);

  VYN_AnnealedMAPParams map;
  map.coolingFactor = 0.6;
  map.stopAfter = 30;
  ASSERT_EQ(net.SetAnnealedMAPParams(map), VYN_NO_ERROR);
  VYN_AnnealedMAPParams badMap;
  // The default reheatAfter of 10 makes this 9, one below the allowed minimum.
  badMap.stopAfter = badMap.reheatAfter - 1;
  vyntest::ExpectRefused(net.SetAnnealedMAPParams(badMap), VYN_OUT_OF_RANGE,
                         "Annealed MAP parameters refused: stopAfter >= reheatAfter must hold (9, 10 given)");
  EXPECT_EQ(net.GetAnnealedMAPParams().coolingFactor, 0.6);
  EXPECT_EQ(net.GetAnnealedMAPParams().stopAfter, 30);
}

// Every setting is moved off its default first, so a copy that only had default settings would
// fail each check.
TEST_F(SettingsTest, CopiesTakeOverTheSettings) {
  VYN_network net;
  net.SetDefaultBNAlgorithm(VYN_ALG_BN_EPISSAMPLING);
  net.SetDefaultHBNAlgorithm(VYN_ALG_HBN_HLOGIC);
  net.SetDefaultIDAlgorithm(VYN_ALG_ID_SHACHTER);
  net.numberOfSamples = 123;
  net.SetNumberOfDiscretizationSamples(456);
  net.EnableZeroAvoidance(false);
  net.EnableAutoDiscretize(true);
  VYN_EPISParams epis;
  epis.numstates3 = 30;
  ASSERT_EQ(net.SetEPISParams(epis), VYN_NO_ERROR);
  VYN_LBPParams lbp;
  lbp.propagationLength = 11;
  ASSERT_EQ(net.SetLBPParams(lbp), VYN_NO_ERROR);
  VYN_AnnealedMAPParams map;
  map.reheatWeight = 0.3;
  ASSERT_EQ(net.SetAnnealedMAPParams(map), VYN_NO_ERROR);

  // The one-argument copy and the copy made with true as its second argument are checked in the
  // same way.
  VYN_network full(net);
  VYN_network fast(net, true);
  // Both copies must carry all ten settings, including the whole EPIS record, compared through
  // Equals.
  for (const VYN_network* copy : {&full, &fast}) {
    SCOPED_TRACE(copy == &full ? "full copy" : "fast copy");
    EXPECT_EQ(copy->GetDefaultBNAlgorithm(), VYN_ALG_BN_EPISSAMPLING);
    EXPECT_EQ(copy->GetDefaultHBNAlgorithm(), VYN_ALG_HBN_HLOGIC);
    EXPECT_EQ(copy->GetDefaultIDAlgorithm(), VYN_ALG_ID_SHACHTER);
    EXPECT_EQ(copy->GetNumberOfSamples(), 123);
    EXPECT_EQ(copy->GetNumberOfDiscretizationSamples(), 456);
    EXPECT_FALSE(copy->IsZeroAvoidanceEnabled());
    EXPECT_TRUE(copy->IsAutoDiscretizeEnabled());
    EXPECT_TRUE(copy->GetEPISParams().Equals(epis));
    EXPECT_EQ(copy->GetLBPParams().propagationLength, 11);
    EXPECT_EQ(copy->GetAnnealedMAPParams().reheatWeight, 0.3);
  }
}

}  // namespace
}  // namespace settings_test
