// The model files of other tools in the shared data folder (formats/net,
// formats/dsc and formats/dne): every file reads with the counts and
// messages stated here; the classic networks give the tables of their
// native conversions in vyn/ and the reference marginals beside them; and
// the native networks survive a write and a read in each format.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "definitions/deftruthtable.h"
#include "foundation/errorstrings.h"
#include "foundation/stringarray.h"
#include "netbuild.h"
#include "netcompare.h"
#include "network/network.h"
#include "network/node.h"
#include "network/nodedef.h"
#include "readcase.h"
#include "shareddata.h"
#include "vyntest.h"

namespace foreign_shared_data_test {
namespace {

namespace fs = std::filesystem;

// One row of the expectations for a foreign file: where it lies, what it must read to, and which
// messages its read must log.
struct RealFile {
  // Relative to the formats folder of the shared data; the same string is the key the folder scan
  // below builds from the folder and file name.
  const char* path;  // under formats/
  // Six counts compared after the read; the bnlearn rows built at run time fill the first four
  // from the manifest's nodes, arcs, outcomes and entries and leave the last two zero.
  vyntest::Counts counts;
  // Must equal the log's first message exactly; when null, the read must log nothing.
  const char* first;  // the first message; null: none at all
  // May sit anywhere in the log; when null while `first` is set, the log must hold that one
  // message and no other.
  const char* also;   // a later message that must be there, or null
};

// The bnlearn networks with a bare name in their net block; the counts are
// those of the native conversions (vyn/MANIFEST).
const char* const kBnlearn[] = {"alarm",  "andes",     "asia",   "barley", "cancer", "child",  "hailfinder",
                                "hepar2", "insurance", "link",   "munin",  "munin1", "munin2", "munin3",
                                "munin4", "pathfinder", "pigs",  "sachs",  "survey", "water",  "win95pts"};

// The bnlearn files with a bare name in their net block have no row here: the test adds one for
// each name of kBnlearn, so this table plus those rows must cover every file of the six scanned
// folders.
const RealFile kRealFiles[] = {
    {"net/bnlearn/alarm.agrum-copy.net", {37, 46, 105, 752, 0, 0}, nullptr, nullptr},
    {"net/hugin-saved/agrum-bn_with_xp.net", {20, 52, 98, 9405, 0, 0},
     "(line 50) : ERROR: 'number' : String expected",
     "(line 267) : ERROR: 'experience' : Unknown potential statement"},
    {"net/hugin-saved/agrum-test1.net", {4, 4, 8, 20, 0, 0}, nullptr, nullptr},
    {"net/hugin-saved/agrum-test2.net", {19, 18, 110, 557, 0, 0},
     "(line 50) : ERROR: 'number' : String expected",
     "(line 205) : ERROR: 'experience' : Unknown potential statement"},
    {"net/hugin-saved/unbbayes-ex-alarm.net", {37, 46, 105, 752, 0, 0}, nullptr, nullptr},
    {"net/hugin-saved/unbbayes-ex-asia.net", {8, 8, 16, 36, 0, 0}, nullptr, nullptr},
    {"net/hugin-saved/unbbayes-ex-car_buyer.net", {7, 16, 18, 274, 3, 1}, nullptr, nullptr},
    {"net/hugin-saved/unbbayes-ex-mildew3.net", {10, 12, 34, 241, 2, 2}, nullptr, nullptr},
    {"net/hugin-saved/unbbayes-ex-mildew3-2.net", {10, 12, 16, 34, 2, 2}, nullptr, nullptr},
    {"net/hugin-saved/unbbayes-msbn-5part1c.net", {4, 3, 8, 16, 0, 0}, nullptr, nullptr},
    {"net/hugin-saved/unbbayes-msbn-5part4c.net", {6, 7, 12, 30, 0, 0}, nullptr, nullptr},
    {"net/hugin-saved/unbbayes-msbn-5part5c.net", {5, 6, 10, 26, 0, 0}, nullptr, nullptr},
    {"net/hugin-saved/unbbayes-msbn-5partcmono.net", {21, 28, 43, 136, 0, 0}, nullptr, nullptr},
    {"net/hugin-saved/unbbayes-testcases-asia.net", {8, 8, 16, 36, 0, 0}, nullptr, nullptr},
    // Cardiopatia has one state, and a CPT keeps two: its table and its
    // children's no longer fit their data.
    {"net/unbbayes-saved/Cardio7Final4.net", {40, 43, 80, 800, 0, 0},
     "(line 376) : ERROR: Node [DSAV] was expecting 64 numbers but 32 were read",
     "(line 477) : ERROR: Node [Cardiopatia] was expecting 2 numbers but 1 were read"},
    // Every node has a colour "(-256)": skipped, one message each.
    {"net/unbbayes-saved/ChestClinicNetica.net", {8, 8, 16, 36, 0, 0}, "(line 15) : ERROR: '(' : String expected",
     "(line 72) : ERROR: '(' : String expected"},
    // Six tables hold -1.1920929E-7, which counts as 0: no message.
    {"net/unbbayes-saved/Pathfinder.net", {135, 200, 655, 177160, 0, 0}, nullptr, nullptr},
    {"net/unbbayes-saved/RegularID.net", {8, 11, 14, 20, 4, 1}, nullptr, nullptr},
    // 21 identifiers hold a full stop: those nodes are refused.
    {"net/unbbayes-saved/SSID.net", {53, 81, 124, 634, 14, 14}, "(line 101) : ERROR: '.' : '{' expected",
     "(line 1081) : ERROR: Node (\"FeatureUtility__RCP_hmm\") not found"},
    {"net/unbbayes-saved/featureTransition.net", {15, 19, 28, 299, 2, 3}, nullptr, nullptr},
    {"net/unbbayes-saved/fisherID.net", {16, 22, 44, 292, 4, 4}, nullptr, nullptr},
    {"net/unbbayes-saved/id-example.net", {14, 16, 39, 399, 1, 2}, nullptr, nullptr},
    {"dsc/alarm.dsc", {37, 46, 105, 752, 0, 0}, nullptr, nullptr},
    {"dsc/asia.dsc", {8, 8, 16, 36, 0, 0}, nullptr, nullptr},
    {"dsc/cancer.dsc", {5, 4, 10, 20, 0, 0}, nullptr, nullptr},
    {"dsc/covid.dsc", {17, 37, 69, 10125, 0, 0}, nullptr, nullptr},
    {"dsc/pathfinder.dsc", {109, 195, 448, 97851, 0, 0}, nullptr, nullptr},
    // Netica: files without equation nodes.
    {"dne/rnetica/ACEDMotif1.dne", {15, 14, 39, 111, 0, 0}, nullptr, nullptr},
    {"dne/rnetica/ACEDMotif2.dne", {15, 14, 39, 111, 0, 0}, nullptr, nullptr},
    {"dne/rnetica/EMSMMotif.dne", {9, 13, 21, 73, 0, 0}, nullptr, nullptr},
    {"dne/rnetica/GeometricPM.dne", {13, 12, 39, 111, 0, 0}, nullptr, nullptr},
    {"dne/rnetica/IRT5.dne", {6, 5, 15, 55, 0, 0}, nullptr, nullptr},
    {"dne/rnetica/IRT5n.dne", {6, 5, 15, 55, 0, 0}, nullptr, nullptr},
    {"dne/rnetica/LangAss_3.dne", {8, 13, 26, 282, 0, 0}, nullptr, nullptr},
    {"dne/rnetica/LangAss_4.dne", {12, 20, 40, 444, 0, 0}, nullptr, nullptr},
    {"dne/rnetica/LanguagePM.dne", {4, 6, 12, 120, 0, 0}, nullptr, nullptr},
    {"dne/rnetica/MiniACEDPM-Motif.dne", {9, 11, 24, 126, 0, 0}, nullptr, nullptr},
    {"dne/rnetica/MiniACEDPM.dne", {6, 5, 18, 48, 0, 0}, nullptr, nullptr},
    {"dne/rnetica/System.dne", {3, 1, 7, 9, 0, 0}, nullptr, nullptr},
    {"dne/unbbayes/Challenge_1.dne", {12, 15, 24, 106, 0, 0}, nullptr, nullptr},
    {"dne/unbbayes/Challenge_1v3.dne", {12, 15, 24, 106, 0, 0}, nullptr, nullptr},
    {"dne/unbbayes/Challenge_2v5.dne", {28, 42, 56, 380, 0, 0}, nullptr, nullptr},
    {"dne/unbbayes/Challenge_3.dne", {10, 12, 20, 66, 0, 0}, nullptr, nullptr},
    {"dne/unbbayes/LahoreSSBN1mod.dne", {13, 15, 26, 66, 0, 0}, nullptr, nullptr},
    {"dne/unbbayes/LahoreSSBN2mod.dne", {25, 33, 50, 166, 0, 0}, nullptr, nullptr},
    {"dne/unbbayes/PhysicallyDamagedGrid-Final.dne", {9, 11, 20, 99, 0, 0}, nullptr, nullptr},
    {"dne/unbbayes/RCP3.dne", {10, 12, 20, 66, 0, 0}, nullptr, nullptr},
    {"dne/unbbayes/Threat_Assessment.dne", {13, 14, 52, 447, 0, 0}, nullptr, nullptr},
    {"dne/unbbayes/Vehicles.dne", {7, 7, 23, 106, 0, 0}, nullptr, nullptr},
    {"dne/unbbayes/VehiclesSSBN.dne", {19, 29, 74, 1178, 0, 0}, nullptr, nullptr},
    {"dne/unbbayes/VehiclesSSBNa.dne", {19, 29, 74, 1178, 0, 0}, nullptr, nullptr},
    {"dne/unbbayes/testModel_DEF_FgivenE.dne", {4, 4, 8, 18, 0, 0}, nullptr, nullptr},
    // Netica: constant nodes (a kind the reader does not know) marked
    // continuous, read on as equation nodes whose levels do not fit.
    {"dne/rnetica/CostOfTesting.dne", {11, 9, 11, 28, 2, 3}, "(line 200) : ERROR: 'CONSTANT' : Unknown Node Type",
     "(line 203) : ERROR: Node [C1] was expecting 1 numbers but 2 were read"},
    {"dne/rnetica/DiBelloSamejimaExample.dne", {6, 1, 6, 12, 0, 0},
     "(line 40) : ERROR: 'CONSTANT' : Unknown Node Type",
     "(line 94) : ERROR: Node [A1] was expecting 1 numbers but 2 were read"},
    {"dne/rnetica/DiBelloSamejimaFourLevel.dne", {7, 1, 7, 15, 0, 0},
     "(line 41) : ERROR: 'CONSTANT' : Unknown Node Type",
     "(line 151) : ERROR: Node [B1_3] was expecting 1 numbers but 2 were read"},
    {"dne/rnetica/IRT5P.dne", {12, 5, 15, 55, 0, 0}, "(line 200) : ERROR: 'CONSTANT' : Unknown Node Type",
     "(line 288) : ERROR: Node [B_5] was expecting 1 numbers but 2 were read"},
    {"dne/unbbayes/coma.dne", {7, 5, 10, 22, 0, 0}, "(line 147) : ERROR: 'CONSTANT' : Unknown Node Type",
     "(line 160) : ERROR: 'CONSTANT' : Unknown Node Type"},
    // "@imposs" marks impossible parent configurations in 17 tables, which
    // keep their uniform entries; two constant nodes.
    {"dne/unbbayes/Pathfinder.dne", {137, 200, 520, 106432, 0, 0}, "(line 5320) : ERROR: '@' : Unexpected",
     "(line 31502) : ERROR: 'CONSTANT' : Unknown Node Type"},
    // Continuous nodes with levels only: equation nodes without intervals,
    // whose discrete parents an equation node refuses.
    {"dne/unbbayes/AirID-netica1.dne", {11, 6, 32, 294, 0, 0},
     "(line 210) : ERROR: Node [MF] was expecting 1 numbers but 11 were read",
     "Only VYN_equation or VYN_equationSCC can be the parents."},
    {"dne/unbbayes/AirID_2009.dne", {11, 7, 32, 339, 0, 0},
     "(line 220) : ERROR: Node [MF] was expecting 1 numbers but 11 were read",
     "Only VYN_equation or VYN_equationSCC can be the parents."},
    // Evidence-model fragments: their parents are stubs declared in param
    // blocks, so the arcs are refused and the tables of the child's own
    // states do not fit.
    {"dne/rnetica/CommonRatioEasyEM.dne", {1, 0, 2, 2, 0, 0},
     "(line 8) : ERROR: 'user' : Unknown Net Statement",
     "(line 34) : ERROR: Node [isCorrect] was expecting 2 numbers but 6 were read"},
    {"dne/rnetica/CommonRatioHardEM.dne", {1, 0, 2, 2, 0, 0},
     "(line 26) : ERROR: Couldn't add arc from node [X_CommonRatio_1] to node [isCorrect]",
     "(line 31) : ERROR: Node [isCorrect] was expecting 2 numbers but 6 were read"},
    {"dne/rnetica/CommonRatioMedEM.dne", {1, 0, 2, 2, 0, 0},
     "(line 26) : ERROR: Couldn't add arc from node [X_CommonRatio_1] to node [isCorrect]",
     "(line 31) : ERROR: Node [isCorrect] was expecting 2 numbers but 6 were read"},
    {"dne/rnetica/EMTask1a.dne", {2, 1, 4, 6, 0, 0},
     "(line 68) : ERROR: Couldn't add arc from node [X_Skill1_1] to node [Obs1a1]",
     "(line 105) : ERROR: Node [Obs1a2] was expecting 4 numbers but 8 were read"},
    {"dne/rnetica/EMTask1b.dne", {2, 1, 4, 6, 0, 0},
     "(line 80) : ERROR: Couldn't add arc from node [X_Skill1_1] to node [Obs1b1]",
     "(line 116) : ERROR: Node [Obs1b2] was expecting 4 numbers but 8 were read"},
    {"dne/rnetica/EMTask2a.dne", {1, 0, 3, 3, 0, 0},
     "(line 68) : ERROR: Couldn't add arc from node [X_Skill2_1] to node [Obs2a]",
     "(line 74) : ERROR: Node [Obs2a] was expecting 3 numbers but 12 were read"},
    {"dne/rnetica/EMTask2b.dne", {1, 0, 3, 3, 0, 0},
     "(line 68) : ERROR: Couldn't add arc from node [X_Skill2_1] to node [Obs2b]",
     "(line 74) : ERROR: Node [Obs2b] was expecting 3 numbers but 12 were read"},
    {"dne/rnetica/Easy3EM.dne", {1, 0, 2, 2, 0, 0},
     "(line 33) : ERROR: Couldn't add arc from node [Param1] to node [X3Easy]",
     "(line 38) : ERROR: Node [X3Easy] was expecting 2 numbers but 6 were read"},
    {"dne/rnetica/ExamplesEasyEM.dne", {1, 0, 2, 2, 0, 0},
     "(line 26) : ERROR: Couldn't add arc from node [X_ExamplesGeometric_1] to node [isCorrect]",
     "(line 31) : ERROR: Node [isCorrect] was expecting 2 numbers but 6 were read"},
    {"dne/rnetica/ExamplesHardEM.dne", {1, 0, 2, 2, 0, 0},
     "(line 26) : ERROR: Couldn't add arc from node [X_ExamplesGeometric_1] to node [isCorrect]",
     "(line 31) : ERROR: Node [isCorrect] was expecting 2 numbers but 6 were read"},
    {"dne/rnetica/ExamplesMedEM.dne", {1, 0, 2, 2, 0, 0},
     "(line 26) : ERROR: Couldn't add arc from node [X_ExamplesGeometric_1] to node [isCorrect]",
     "(line 31) : ERROR: Node [isCorrect] was expecting 2 numbers but 6 were read"},
    {"dne/rnetica/ExtendEasyEM.dne", {1, 0, 2, 2, 0, 0},
     "(line 26) : ERROR: Couldn't add arc from node [X_ExtendGeometric_1] to node [isCorrect]",
     "(line 31) : ERROR: Node [isCorrect] was expecting 2 numbers but 6 were read"},
    {"dne/rnetica/ExtendHardEM.dne", {1, 0, 2, 2, 0, 0},
     "(line 26) : ERROR: Couldn't add arc from node [X_ExtendGeometric_1] to node [isCorrect]",
     "(line 31) : ERROR: Node [isCorrect] was expecting 2 numbers but 6 were read"},
    {"dne/rnetica/ExtendMedEM.dne", {1, 0, 2, 2, 0, 0},
     "(line 26) : ERROR: Couldn't add arc from node [X_ExtendGeometric_1] to node [isCorrect]",
     "(line 31) : ERROR: Node [isCorrect] was expecting 2 numbers but 6 were read"},
    {"dne/rnetica/Hard3EM.dne", {1, 0, 2, 2, 0, 0},
     "(line 33) : ERROR: Couldn't add arc from node [Param1] to node [X3Hard]",
     "(line 38) : ERROR: Node [X3Hard] was expecting 2 numbers but 6 were read"},
    {"dne/rnetica/ListeningTask.dne", {1, 0, 2, 2, 0, 0},
     "(line 52) : ERROR: Couldn't add arc from node [X_Listening_1] to node [TaskD]",
     "(line 57) : ERROR: Node [TaskD] was expecting 2 numbers but 6 were read"},
    {"dne/rnetica/Medium3EM.dne", {1, 0, 2, 2, 0, 0},
     "(line 33) : ERROR: Couldn't add arc from node [Param1] to node [X3Medium]",
     "(line 38) : ERROR: Node [X3Medium] was expecting 2 numbers but 6 were read"},
    {"dne/rnetica/ModelTableExtendEasyEM.dne", {1, 0, 2, 2, 0, 0},
     "(line 46) : ERROR: Couldn't add arc from node [X_ModelGeometric_1] to node [isCorrect]",
     "(line 75) : ERROR: Node [isCorrect] was expecting 2 numbers but 54 were read"},
    {"dne/rnetica/ModelTableExtendHardEM.dne", {1, 0, 2, 2, 0, 0},
     "(line 46) : ERROR: Couldn't add arc from node [X_ModelGeometric_1] to node [isCorrect]",
     "(line 75) : ERROR: Node [isCorrect] was expecting 2 numbers but 54 were read"},
    {"dne/rnetica/ModelTableExtendMedEM.dne", {1, 0, 2, 2, 0, 0},
     "(line 46) : ERROR: Couldn't add arc from node [X_ModelGeometric_1] to node [isCorrect]",
     "(line 75) : ERROR: Node [isCorrect] was expecting 2 numbers but 54 were read"},
    {"dne/rnetica/ReadingTask.dne", {1, 0, 4, 4, 0, 0},
     "(line 53) : ERROR: Couldn't add arc from node [X_Reading_1] to node [TaskA]",
     "(line 58) : ERROR: Node [TaskA] was expecting 4 numbers but 12 were read"},
    {"dne/rnetica/SpeakingTask.dne", {1, 0, 4, 4, 0, 0},
     "(line 71) : ERROR: Couldn't add arc from node [X_Reading_1] to node [TaskC]",
     "(line 100) : ERROR: Node [TaskC] was expecting 4 numbers but 108 were read"},
    {"dne/rnetica/TableExtendEasyEM.dne", {1, 0, 2, 2, 0, 0},
     "(line 36) : ERROR: Couldn't add arc from node [X_TableGeometric_1] to node [isCorrect]",
     "(line 47) : ERROR: Node [isCorrect] was expecting 2 numbers but 18 were read"},
    {"dne/rnetica/TableExtendHardEM.dne", {1, 0, 2, 2, 0, 0},
     "(line 36) : ERROR: Couldn't add arc from node [X_TableGeometric_1] to node [isCorrect]",
     "(line 47) : ERROR: Node [isCorrect] was expecting 2 numbers but 18 were read"},
    {"dne/rnetica/TableExtendMedEM.dne", {1, 0, 2, 2, 0, 0},
     "(line 36) : ERROR: Couldn't add arc from node [X_TableGeometric_1] to node [isCorrect]",
     "(line 47) : ERROR: Node [isCorrect] was expecting 2 numbers but 18 were read"},
    {"dne/rnetica/WritingTask.dne", {1, 0, 4, 4, 0, 0},
     "(line 62) : ERROR: Couldn't add arc from node [X_Reading_1] to node [TaskB]",
     "(line 73) : ERROR: Node [TaskB] was expecting 4 numbers but 36 were read"},
};

// Every test below runs on this fixture, which adds nothing to VynTest.
class ForeignSharedDataTest : public vyntest::VynTest {};


TEST_F(ForeignSharedDataTest, EveryFileReadsWithItsCountsAndMessages) {
  // Gives `dir`, the shared data folder every path below starts from.
  VYN_REQUIRE_SHARED_DATA(dir);
  ExpectMessages();
  std::map<std::string, RealFile> files;
  // Keyed by path so the folder scan can look each file up; a path listed twice would keep its
  // later row.
  for (const RealFile& f : kRealFiles) files[f.path] = f;
  std::map<std::string, vyntest::ManifestEntry> manifest;
  // Indexed by the native file name, such as "alarm.vyn", which is how the bnlearn rows find their
  // counts.
  for (const vyntest::ManifestEntry& e : vyntest::ReadManifest(dir + "/vyn/MANIFEST")) manifest[e.file] = e;
  std::vector<std::string> bareNames;
  for (const char* name : kBnlearn) {
    // operator[] inserts a default entry for a name the manifest lacks, so such a name reaches the
    // read below with default counts rather than failing here.
    const vyntest::ManifestEntry& e = manifest[std::string(name) + ".vyn"];
    // The path stays null because the map key carries it; the four counts are those of the native
    // conversion of the same network.
    RealFile f{nullptr, {e.nodes, e.arcs, e.outcomes, e.entries, 0, 0}, nullptr, nullptr};
    bareNames.push_back("(line 3) : ERROR: '" + std::string(name) + "' : Unknown Net Statement");
    // The row keeps a pointer into bareNames, so the vector has to outlive the loop over `files`
    // below.
    f.first = bareNames.back().c_str();
    files["net/bnlearn/" + std::string(name) + ".net"] = f;
  }
  // Every file of the folders is in the table.
  std::set<std::string> found;
  // Only these six folders are scanned; the xmlbif folder is not part of this table.
  for (const char* sub :
       {"net/bnlearn", "net/hugin-saved", "net/unbbayes-saved", "dsc", "dne/rnetica", "dne/unbbayes"}) {
    // directory_iterator lists every entry of a folder, so any file dropped into one of them,
    // model or not, needs a row or the check below fails.
    for (const auto& entry : fs::directory_iterator(fs::path(dir) / "formats" / sub)) {
      found.insert(std::string(sub) + "/" + entry.path().filename().string());
    }
  }
  // The total over the six folders; a file added or removed shows here even when the per-file
  // check passes.
  EXPECT_EQ(found.size(), 107u);
  // Checks one direction only: a row whose file has gone is caught later, when its read fails.
  for (const std::string& name : found) EXPECT_EQ(files.count(name), 1u) << name << " has no row";

  // Runs in the map's order of paths, which is also the order the traces show.
  for (const auto& [name, f] : files) {
    SCOPED_TRACE(name);
    // Emptied per file so that the log read below holds this file's messages only.
    ErrorH.Flush();
    VYN_network net;
    // The reader is chosen by extension, and the read must succeed even for files that log errors:
    // those messages report what was skipped, not a failed read.
    ASSERT_EQ(net.ReadFile((dir + "/formats/" + name).c_str(), VYN_FORMAT_BY_EXTENSION, nullptr), VYN_NO_ERROR)
        << vyntest::LogText();
    // The counts are checked before the messages, so a wrong count is reported even when the log
    // is right.
    vyntest::ExpectCounts(vyntest::CountsOf(net), f.counts);
    const std::vector<std::string> log = vyntest::LoggedMessages();
    // No expected message: any logged line fails the file, and the text of the whole log is
    // printed.
    if (f.first == nullptr) {
      EXPECT_TRUE(log.empty()) << vyntest::LogText();
      continue;
    }
    // A fatal assert here, because log[0] below must exist.
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log[0], f.first);
    if (f.also != nullptr) {
      // The later message is matched exactly, as a whole entry of the log.
      EXPECT_NE(std::find(log.begin(), log.end(), f.also), log.end()) << vyntest::LogText();
    } else {
      // With no later message given, the first must also be the last.
      EXPECT_EQ(log.size(), 1u) << vyntest::LogText();
    }
  }
}

// Netica tables as the reader takes them: flat lists of any length, a
// deterministic node's flat functable of state names, and a node without
// probs, which keeps its uniform table.
TEST_F(ForeignSharedDataTest, NeticaTablesAsRead) {
  VYN_REQUIRE_SHARED_DATA(dir);
  VYN_network system;
  ASSERT_EQ(system.ReadFile((dir + "/formats/dne/rnetica/System.dne").c_str(), VYN_FORMAT_BY_EXTENSION, nullptr),
            VYN_NO_ERROR);
  // Skill3's flat list comes back in the order the file lists it, four numbers with no grouping
  // read into them.
  EXPECT_EQ(vyntest::TableOf(system, system.FindNode("Skill3")), (std::vector<double>{0.8, 0.2, 0.4, 0.6}));

  VYN_network challenge;
  ASSERT_EQ(challenge.ReadFile((dir + "/formats/dne/unbbayes/Challenge_2v5.dne").c_str(), VYN_FORMAT_BY_EXTENSION,
                               nullptr),
            VYN_NO_ERROR);
  // The functable makes Alert a truth table; if the reader built another kind, the cast yields
  // null and the assert stops the test.
  auto* alert = dynamic_cast<VYN_truthTable*>(challenge.GetNode(challenge.FindNode("Alert"))->Definition());
  ASSERT_NE(alert, nullptr);
  VYN_stringArray states;
  // The resulting states are the functable's state names, one per parent configuration, in the
  // file's order.
  ASSERT_EQ(alert->GetResultingStates(states), VYN_NO_ERROR);
  // Of the 64 results, all are "True" but the seven positions set to "False" on the next line.
  std::vector<std::string> want(64, "True");
  for (int i : {31, 47, 55, 59, 61, 62, 63}) want[static_cast<std::size_t>(i)] = "False";
  std::vector<std::string> got;
  // Copied into std::strings so that a mismatch prints both lists in full.
  for (int i = 0; i < states.NumItems(); ++i) got.emplace_back(states.Subscript(i));
  EXPECT_EQ(got, want);

  VYN_network model;
  ASSERT_EQ(model.ReadFile((dir + "/formats/dne/unbbayes/testModel_DEF_FgivenE.dne").c_str(),
                           VYN_FORMAT_BY_EXTENSION, nullptr),
            VYN_NO_ERROR);
  // D has no probs in the file, so it keeps the uniform table of its two states.
  EXPECT_EQ(vyntest::TableOf(model, model.FindNode("D")), (std::vector<double>{0.5, 0.5}));
}

// The classic networks in the foreign formats hold the tables of their
// native conversions: MSBN exactly, Hugin to the normalisation of its
// tables. bnlearn's sachs.net holds the parameters of another fit. The
// sanitizer pass takes the smaller networks.
TEST_F(ForeignSharedDataTest, ClassicNetworksGiveTheTablesOfTheirNativeFiles) {
  VYN_REQUIRE_SHARED_DATA(dir);
  ExpectMessages();
  // The first limit lets every network through; the second, under the sanitizers, skips the pairs
  // whose native file has more than 20000 entries.
  const long long largest = vyntest::ScaleSize(1 << 30, 20000);
  std::map<std::string, long long> entries;
  // Entries per native file, keyed like "asia.vyn"; a name absent from the manifest reads as 0 and
  // is never skipped.
  for (const vyntest::ManifestEntry& e : vyntest::ReadManifest(dir + "/vyn/MANIFEST")) entries[e.file] = e.entries;
  struct Pair {
    std::string foreign;
    std::string name;
    double tolerance;
  };
  std::vector<Pair> pairs;
  for (const char* name : kBnlearn) {
    // Hugin's reader normalises each column, so the bnlearn tables may differ from the native ones
    // by up to 1e-7.
    if (std::string(name) != "sachs") pairs.push_back({"net/bnlearn/" + std::string(name) + ".net", name, 1e-7});
  }
  for (const char* name : {"alarm", "asia", "cancer", "pathfinder"}) {
    // MSBN needs no tolerance: its tables must equal the native ones exactly.
    pairs.push_back({"dsc/" + std::string(name) + ".dsc", name, 0.0});
  }
  for (const Pair& p : pairs) {
    // The native file's size decides, since both files hold the same network.
    if (entries[p.name + ".vyn"] > largest) continue;
    SCOPED_TRACE(p.foreign);
    VYN_network foreign;
    VYN_network native;
    ASSERT_EQ(foreign.ReadFile((dir + "/formats/" + p.foreign).c_str(), VYN_FORMAT_BY_EXTENSION, nullptr),
              VYN_NO_ERROR);
    ASSERT_EQ(native.ReadFile((dir + "/vyn/" + p.name + ".vyn").c_str(), VYN_FORMAT_VYN, nullptr), VYN_NO_ERROR);
    // The native network is the first argument, the one compared against.
    vyntest::ExpectSameNetwork(native, foreign, p.tolerance, true);
    // Flushed after each pair, so nothing one file logged is counted for the next.
    ErrorH.Flush();
  }
}

TEST_F(ForeignSharedDataTest, ClassicNetworksGiveTheReferenceMarginals) {
  VYN_REQUIRE_SHARED_DATA(dir);
  ExpectMessages();
  // Two foreign files of alarm and asia each share one reference file, so both formats are held to
  // the same marginals.
  const std::vector<std::pair<std::string, std::string>> files = {
      {"net/bnlearn/alarm.net", "alarm"},   {"net/bnlearn/andes.net", "andes"},
      {"net/bnlearn/asia.net", "asia"},     {"net/bnlearn/child.net", "child"},
      {"net/bnlearn/hepar2.net", "hepar2"}, {"net/bnlearn/insurance.net", "insurance"},
      {"net/bnlearn/win95pts.net", "win95pts"}, {"dsc/alarm.dsc", "alarm"},
      {"dsc/asia.dsc", "asia"}};
  for (const auto& [file, name] : files) {
    SCOPED_TRACE(file);
    VYN_network net;
    ASSERT_EQ(net.ReadFile((dir + "/formats/" + file).c_str(), VYN_FORMAT_BY_EXTENSION, nullptr), VYN_NO_ERROR);
    // Flushed after the read, so the check at the end looks only at what inference logs.
    ErrorH.Flush();
    const std::vector<vyntest::RefCase> cases = vyntest::ReadRef(dir + "/vyn/" + name + ".ref");
    // At least two cases: the first below, with no evidence, which gives the prior marginals, and
    // one or more with evidence.
    ASSERT_GT(cases.size(), 1u);
    ASSERT_TRUE(cases[0].evidence.empty());
    for (std::size_t k = 0; k < cases.size(); ++k) {
      SCOPED_TRACE(testing::Message() << "case " << k);
      // Each case is matched to 1e-6, per state of each node the case names.
      vyntest::ExpectReferenceMarginals(net, cases[k], 1e-6);
      // Stops the whole test at the first fatal failure rather than reporting every later case of
      // a broken network.
      if (HasFatalFailure()) return;
    }
    // A null first message means the updates for every case of this file logged nothing.
    EXPECT_EQ(ErrorH.GetErrorMessage(0), nullptr) << vyntest::LogText();
  }
}

// Each native network written in each format and read back keeps its
// structure and tables. The sanitizer pass takes the smaller ones.
TEST_F(ForeignSharedDataTest, NativeNetworksSurviveEachFormat) {
  VYN_REQUIRE_SHARED_DATA(dir);
  // As in the test above, under the sanitizers, with a lower limit of 5000 entries.
  const long long largest = vyntest::ScaleSize(1 << 30, 5000);
  const fs::path out = vyntest::TempDir();
  // One writer and reader pair per format; only Hugin gets a tolerance, because its reader
  // normalises each column after the write.
  const struct {
    int format;
    const char* extension;
    double tolerance;
  } formats[] = {{VYN_FORMAT_MICROSOFT, ".dsc", 0.0},
                 {VYN_FORMAT_HUGIN, ".net", 1e-6},
                 {VYN_FORMAT_ERGO, ".erg", 0.0},
                 {VYN_FORMAT_NETICA, ".dne", 0.0}};
  int done = 0;
  for (const vyntest::ManifestEntry& e : vyntest::ReadManifest(dir + "/vyn/MANIFEST")) {
    if (e.entries > largest) continue;
    SCOPED_TRACE(e.file);
    VYN_network native;
    ASSERT_EQ(native.ReadFile((dir + "/vyn/" + e.file).c_str(), VYN_FORMAT_VYN, nullptr), VYN_NO_ERROR);
    for (const auto& f : formats) {
      SCOPED_TRACE(f.extension);
      // Named after the native file and the format, so no two writes of this test share a path.
      const std::string path = (out / (e.file + f.extension)).string();
      ASSERT_EQ(native.WriteFile(path.c_str(), f.format, nullptr), VYN_NO_ERROR) << vyntest::LogText();
      VYN_network back;
      // Read back with the format given explicitly, not by extension, so the written file is
      // checked against its own format's reader.
      ASSERT_EQ(back.ReadFile(path.c_str(), f.format, nullptr), VYN_NO_ERROR) << vyntest::LogText();
      vyntest::ExpectSameNetwork(native, back, f.tolerance, true);
      // Removed after each pair, so the temporary folder holds at most one written file at a time.
      fs::remove(path);
    }
    // Counts only native files that passed every format; a fatal failure leaves the test before
    // the count.
    done++;
  }
  // Guards against a limit, or a manifest, that would leave almost nothing to trip.
  EXPECT_GE(done, 10);
}

// The largest difference between the beliefs of two networks of the same
// nodes after an update of each.
double LargestBeliefChange(VYN_network& a, VYN_network& b) {
  // Both networks are updated first, so the beliefs compared are the ones after propagation.
  EXPECT_EQ(a.UpdateBeliefs(), VYN_NO_ERROR);
  EXPECT_EQ(b.UpdateBeliefs(), VYN_NO_ERROR);
  double largest = 0.0;
  // Walks a's nodes and finds each in b by identifier, so the two may hold their nodes in
  // different orders.
  for (int h = a.GetFirstNode(); h >= 0; h = a.GetNextNode(h)) {
    const std::vector<double> before = vyntest::Beliefs(a, h);
    const std::vector<double> after = vyntest::Beliefs(b, b.FindNode(a.GetNode(h)->GetId()));
    // A node whose states differ in number is reported; the loop below compares only the states
    // both have.
    EXPECT_EQ(after.size(), before.size()) << a.GetNode(h)->GetId();
    for (std::size_t i = 0; i < before.size() && i < after.size(); ++i) {
      // Keeps the largest absolute difference over all nodes and states: beliefs of {0.3, 0.7}
      // against {0.3000061, 0.6999939} give 6.1e-6.
      largest = std::max(largest, std::fabs(after[i] - before[i]));
    }
  }
  // Two networks without nodes give 0.
  return largest;
}

// Hugin's reader divides each chance-table column by its sum. A trip of the
// shared insurance.xml through .net moves its beliefs by 6.144e-6 at most
// today (RuggedAuto, from OtherCarCost's columns, whose sums miss 1), and
// later trips keep that: bounded at 1e-5, so that a trip that keeps more
// passes and one that changes a table more does not; carpo.xml, whose update
// fails for a column of zeros, updates after one.
TEST_F(ForeignSharedDataTest, HuginTripsNormaliseTheSharedXmlbifTables) {
  VYN_REQUIRE_SHARED_DATA(dir);
  ExpectMessages();
  const fs::path out = vyntest::TempDir();
  // Writes `from` as Hugin and reads the file into `to`; the asserts inside only leave the lambda,
  // so each call needs ASSERT_NO_FATAL_FAILURE.
  auto trip = [&out](VYN_network& from, VYN_network& to, const char* name) {
    const std::string path = (out / name).string();
    ASSERT_EQ(from.WriteFile(path.c_str(), VYN_FORMAT_HUGIN, nullptr), VYN_NO_ERROR) << vyntest::LogText();
    ASSERT_EQ(to.ReadFile(path.c_str(), VYN_FORMAT_HUGIN, nullptr), VYN_NO_ERROR) << vyntest::LogText();
    // Flushed so that what the trip logs does not reach the updates below.
    ErrorH.Flush();
  };
  VYN_network insurance;
  ASSERT_EQ(insurance.ReadFile((dir + "/formats/xmlbif/bn/insurance.xml").c_str(), VYN_FORMAT_XML, nullptr),
            VYN_NO_ERROR);
  ErrorH.Flush();
  VYN_network once;
  VYN_network twice;
  // The second trip starts from what the first read back, not from the XML network.
  ASSERT_NO_FATAL_FAILURE(trip(insurance, once, "insurance.net"));
  ASSERT_NO_FATAL_FAILURE(trip(once, twice, "insurance2.net"));
  // Bounds the drift of the first trip, from the normalisation of the columns that do not sum to
  // 1.
  EXPECT_LT(LargestBeliefChange(insurance, once), 1e-5);
  // A second trip may move the eighth decimal of a renormalised column.
  EXPECT_LT(LargestBeliefChange(once, twice), 1e-8);
  // The drift from the start must stay inside the same bound after two trips, so it does not add
  // up trip by trip.
  EXPECT_LT(LargestBeliefChange(insurance, twice), 1e-5);

  VYN_network carpo;
  ASSERT_EQ(carpo.ReadFile((dir + "/formats/xmlbif/bn/carpo.xml").c_str(), VYN_FORMAT_XML, nullptr), VYN_NO_ERROR);
  // The XMLBIF network has a column of zeros, and its update fails out of range.
  EXPECT_EQ(carpo.UpdateBeliefs(), VYN_OUT_OF_RANGE);
  // Flushed so that the failed update's messages do not reach the trip's checks.
  ErrorH.Flush();
  VYN_network carpoBack;
  // The trip goes through Hugin's reader, which divides each column by its sum; the network it
  // reads back is the one whose update is checked next.
  ASSERT_NO_FATAL_FAILURE(trip(carpo, carpoBack, "carpo.net"));
  // The update that failed on the original succeeds on what the trip read back, and the log is
  // printed if it does not.
  EXPECT_EQ(carpoBack.UpdateBeliefs(), VYN_NO_ERROR) << vyntest::LogText();
  ErrorH.Flush();
}

}  // namespace
}  // namespace foreign_shared_data_test
