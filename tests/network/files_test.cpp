// Reading and writing network files: the choice of the speaker by format id
// or extension, and what ReadFile and WriteFile do around the speaker. No
// file format is built into the engine yet, so the tests plug a probe
// speaker into the format table. When asked to read, the probe notes what
// the network had set and builds (handles in brackets)
//
//   A[0] ---> B[1] ---> C[2]      Bare[4]
//     ^                  |
//     +------------------+        (closing arc, and a second node "A" [3])
//
// where the second "A" and the closing arc are accepted only while the
// network suppresses the identifier and cycle tests, and Bare has no
// definition, so it is not ready.

#include "formats/text/fileformat.h"

#include "definitions/defcpt.h"
#include "definitions/valbeliefvector.h"
#include "foundation/doublearray.h"
#include "foundation/errorstrings.h"
#include "network/network.h"
#include "network/node.h"
#include "network/nodedef.h"
#include "network/simplecase.h"
#include "allocfail.h"
#include "vyntest.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <new>
#include <ostream>
#include <string>

namespace files_test {
namespace {

// What the probe is told to do and what it saw.
struct Probe {
  // Status that both ReadNetwork and WriteNetwork hand back after their work; failure tests set it
  // to VYN_SYNTAX_ERROR or VYN_FILE_IO_FAILED, so ReadFile and WriteFile must pass a failing
  // status through.
  int result = VYN_NO_ERROR;
  // Answers for SuppressIdInUse and SuppressAcyclic; each true one must show up as
  // VYN_SUPPRESS_ID_IN_USE or VYN_SUPPRESS_ACYCLIC in the reading flags seen during the read.
  bool suppressId = false;
  bool suppressAcyclic = false;
  bool inconsistent = false;  // leave a CPT whose column does not sum to 1
  bool rewrite = false;       // also change the records, settings and cases
  // made counts constructions and alive counts constructions minus destructions, so alive at 0
  // after a call shows every speaker made was deleted, and made at 0 shows a refusal came before
  // any speaker was built.
  int made = 0;
  int alive = 0;
  // Count and last argument of SetUserExtension calls; a null extension must leave the count at 0.
  int extensionCalls = 0;
  void* extension = nullptr;
  int reads = 0;
  int writes = 0;
  std::string name;
  // Starting at -1 tells a read that never ran apart from one that saw an empty network, whose
  // counts are 0.
  int flagsSeen = -1;
  int maskSeen = -1;
  int nodesSeen = -1;
  int casesSeen = -1;
  // Handle 3 when the identifier test is suppressed, a negative status otherwise.
  int duplicate = 0;
  // VYN_NO_ERROR only while cycles are allowed, VYN_OUT_OF_RANGE otherwise.
  int closingArc = 0;
};

// Global because the network builds speakers through a plain maker function with no context to
// carry; SetUp resets it, and some tests reset it between calls so the counts belong to one call.
Probe probe;

class ProbeSpeaker : public VYN_fileFormat {
 public:
  explicit ProbeSpeaker(VYN_network* net) : VYN_fileFormat(net) {
    ++probe.made;
    ++probe.alive;
  }
  ~ProbeSpeaker() override { --probe.alive; }

  // State is noted before anything is added, so nodesSeen and casesSeen show what ReadFile left in
  // the network before handing it over.
  int ReadNetwork(const char* path) override {
    ++probe.reads;
    probe.name = path;
    probe.flagsSeen = network->GetReadingFlags();
    probe.maskSeen = network->GetChangeMask();
    probe.nodesSeen = network->GetNumberOfNodes();
    probe.casesSeen = network->GetNumberOfCases();
    // In the emptied network these take handles 0, 1 and 2.
    int a = network->AddNode(VYN_CPT, "A");
    int b = network->AddNode(VYN_CPT, "B");
    int c = network->AddNode(VYN_CPT, "C");
    network->AddArc(a, b);
    network->AddArc(b, c);
    probe.duplicate = network->AddNode(VYN_CPT, "A");
    probe.closingArc = network->AddArc(c, a);
    // No definition, so the readiness check after a successful read must delete it.
    network->AddNode(VYN_NO_DEFINITION, "Bare");
    // Touches each kind of record and setting that ReadFile must put back when the read then
    // fails.
    if (probe.rewrite) {
      network->Header().SetId("Read");
      network->UserProperties().AddProperty("source", "file");
      network->Documentation().AddDocument("notes", "notes.txt");
      network->Creation().SetCreator("reader");
      network->SetDefaultBNAlgorithm(VYN_ALG_BN_CLUSTERING);
      network->numberOfSamples = 9;
      network->AddCase("read");
      // After a failed read FindDbn must answer null again.
      network->SetNumberOfSlices(4);
    }
    // Filled with 0.25, each column for one outcome of A sums to 0.5, not 1, so the consistency
    // check reports node B.
    if (probe.inconsistent) {
      VYN_doubleArray half;
      half.SetSize(4);  // B's table: A's two outcomes by B's two
      half.FillWith(0.25);
      network->GetNode(b)->Definition()->SetDefinition(half);
    }
    // Returned only after every change, so a failing status reaches ReadFile with the network
    // already altered.
    return probe.result;
  }
  // Writes no file; it notes only the name and the node count at the time.
  int WriteNetwork(const char* path) override {
    ++probe.writes;
    probe.name = path;
    probe.nodesSeen = network->GetNumberOfNodes();
    return probe.result;
  }
  bool SuppressIdInUse() const override { return probe.suppressId; }
  bool SuppressAcyclic() const override { return probe.suppressAcyclic; }
  // Reached only when the caller passes a non-null extension, VYN_NO_EXTENSION included.
  void SetUserExtension(void* extension) override {
    ++probe.extensionCalls;
    probe.extension = extension;
  }
};

// new (std::nothrow) makes a failed allocation answer null instead of throwing.
VYN_fileFormat* MakeProbe(VYN_network* net) { return new (std::nothrow) ProbeSpeaker(net); }

// Makers for the CPT kind SetUp registers, so VYN_CPT nodes get a VYN_cpt definition and a
// VYN_beliefVector value.
VYN_nodeDefinition* NewCpt(int h, VYN_network* n) { return new (std::nothrow) VYN_cpt(h, n); }
VYN_nodeDefinition* CopyCpt(VYN_nodeDefinition& s) { return new (std::nothrow) VYN_cpt(s); }
VYN_nodeValue* NewBeliefs(int h, VYN_network* n) {
  return new (std::nothrow) VYN_beliefVector(h, n);
}
VYN_nodeValue* CopyBeliefs(VYN_nodeValue& s) { return new (std::nothrow) VYN_beliefVector(s); }

// Each test starts with the probe as the speaker of every format id and puts
// the table back afterwards. The network holds a node, a case and settings
// of its own.
class FilesTest : public vyntest::VynTest {
 protected:
  void SetUp() override {
    VynTest::SetUp();
    probe = Probe();
    // The maker already held for each id, possibly null, is kept in makers under that id and the
    // probe takes its place; TearDown registers the kept makers back.
    for (int id = VYN_FORMAT_ERGO; id <= VYN_FORMAT_XVYN; ++id) {
      makers[static_cast<std::size_t>(id)] = VYN_network::FindFileFormat(id);
      ASSERT_EQ(VYN_network::RegisterFileFormat(id, &MakeProbe), VYN_NO_ERROR);
    }
    // The CPT kind is copied so TearDown can register it again.
    const VYN_nodeKind* found = VYN_node::FindKind(VYN_CPT);
    ASSERT_NE(found, nullptr);
    cptKind = *found;
    ASSERT_EQ(VYN_node::RegisterKind(
                  {VYN_CPT, VYN_BELIEFVECTOR, &NewCpt, &NewBeliefs, &CopyCpt, &CopyBeliefs}),
              VYN_NO_ERROR);

    // Node "Old", a case, a property, the LBP algorithm and mask 0x0F differ from what a read
    // builds, so tests can tell whether ReadFile kept, emptied or restored each.
    ASSERT_EQ(net.AddNode(VYN_CPT, "Old"), 0);
    ASSERT_NE(net.AddCase("before"), nullptr);
    ASSERT_EQ(net.UserProperties().AddProperty("owner", "tests"), VYN_NO_ERROR);
    net.SetDefaultBNAlgorithm(VYN_ALG_BN_LBP);
    net.changeMask = 0x0F;
  }
  void TearDown() override {
    for (int id = VYN_FORMAT_ERGO; id <= VYN_FORMAT_XVYN; ++id) {
      VYN_network::RegisterFileFormat(id, makers[static_cast<std::size_t>(id)]);
    }
    VYN_node::RegisterKind(cptKind);
    VynTest::TearDown();
  }

  // The network as SetUp left it.
  void ExpectUntouched() {
    EXPECT_EQ(net.GetNumberOfNodes(), 1);
    EXPECT_EQ(net.FindNode("Old"), 0);
    EXPECT_EQ(net.GetNumberOfCases(), 1);
    EXPECT_EQ(net.GetReadingFlags(), 0);
    EXPECT_EQ(net.GetChangeMask(), 0x0F);
  }
  // Exactly one record: the first holds the code and text, and a second is absent.
  static void ExpectOnlyMessage(int code, const char* message) {
    EXPECT_EQ(ErrorH.GetError(0), code);
    EXPECT_STREQ(ErrorH.GetErrorMessage(0), message);
    EXPECT_EQ(ErrorH.GetErrorMessage(1), nullptr);
  }

  // Sized VYN_FORMAT_XVYN + 1 so every format id is a valid index.
  std::array<VYN_fileFormatMaker, VYN_FORMAT_XVYN + 1> makers{};
  VYN_nodeKind cptKind{};
  VYN_network net;
};

struct ExtensionCase {
  const char* name;
  int format;
};

// A null name prints as "null" so that parameter still gets a test name.
void PrintTo(const ExtensionCase& c, std::ostream* os) { *os << (c.name != nullptr ? c.name : "null"); }

class ExtensionTest : public FilesTest, public ::testing::WithParamInterface<ExtensionCase> {};

TEST_P(ExtensionTest, NameChoosesTheFormat) {
  const ExtensionCase& k = GetParam();
  int format = VYN_FORMAT_BY_EXTENSION;
  // With VYN_FORMAT_BY_EXTENSION the chosen id is written back through format, or VYN_OUT_OF_RANGE
  // when no extension matches.
  VYN_fileFormat* speaker = net.CreateFileFormat(k.name, format);
  EXPECT_EQ(format, k.format);
  if (k.format > 0) {
    EXPECT_NE(speaker, nullptr);
  } else {
    ExpectMessages();
    EXPECT_EQ(speaker, nullptr);
    ExpectOnlyMessage(VYN_OUT_OF_RANGE, "Unknown File Format");
  }
  // Deleting null does nothing, so both branches end alike; alive at 0 shows the speaker belonged
  // to the caller.
  delete speaker;
  EXPECT_EQ(probe.alive, 0);
}

// Matching ignores case and looks only after the last dot: "dir.x/model.old.vyn" is VYN, while
// "model.vyn.txt", "model.", "model.vy" and "model.xml" match nothing.
INSTANTIATE_TEST_SUITE_P(
    Names, ExtensionTest,
    ::testing::Values(ExtensionCase{"m.xvyn", VYN_FORMAT_XVYN}, ExtensionCase{"m.XVYN", VYN_FORMAT_XVYN},
                      ExtensionCase{"m.qvyn", VYN_FORMAT_XVYN}, ExtensionCase{"m.QVyn", VYN_FORMAT_XVYN},
                      ExtensionCase{"m.erg", VYN_FORMAT_ERGO}, ExtensionCase{"m.ERG", VYN_FORMAT_ERGO},
                      ExtensionCase{"m.dne", VYN_FORMAT_NETICA}, ExtensionCase{"m.DNE", VYN_FORMAT_NETICA},
                      ExtensionCase{"m.dsc", VYN_FORMAT_MICROSOFT},
                      ExtensionCase{"m.DSC", VYN_FORMAT_MICROSOFT},
                      ExtensionCase{"m.vyn", VYN_FORMAT_VYN}, ExtensionCase{"m.VYN", VYN_FORMAT_VYN},
                      ExtensionCase{"m.net", VYN_FORMAT_HUGIN}, ExtensionCase{"m.Net", VYN_FORMAT_HUGIN},
                      ExtensionCase{"m.dxp", VYN_FORMAT_KI}, ExtensionCase{"m.DXP", VYN_FORMAT_KI},
                      ExtensionCase{"m.xml03", VYN_FORMAT_XML}, ExtensionCase{"m.XML03", VYN_FORMAT_XML},
                      ExtensionCase{"dir.x/model.old.vyn", VYN_FORMAT_VYN},
                      ExtensionCase{"model.vyn.txt", VYN_OUT_OF_RANGE},
                      ExtensionCase{"model", VYN_OUT_OF_RANGE},
                      ExtensionCase{"model.", VYN_OUT_OF_RANGE},
                      ExtensionCase{"model.xml", VYN_OUT_OF_RANGE},
                      ExtensionCase{"model.vy", VYN_OUT_OF_RANGE},
                      ExtensionCase{nullptr, VYN_OUT_OF_RANGE}),
    vyntest::PrintedName());

// Only ids with no maker before SetUp are cleared to null; for them an explicit id yields null,
// leaves format as given and logs the unknown-format message.
TEST_F(FilesTest, FormatsWithoutSpeakerAnswerAsUnknown) {
  ExpectMessages();
  for (int id = VYN_FORMAT_ERGO; id <= VYN_FORMAT_XVYN; ++id) {
    if (makers[static_cast<std::size_t>(id)] != nullptr) continue;
    ASSERT_EQ(VYN_network::RegisterFileFormat(id, nullptr), VYN_NO_ERROR);
    int format = id;
    ErrorH.Flush();
    EXPECT_EQ(net.CreateFileFormat("m.vyn", format), nullptr) << id;
    EXPECT_EQ(format, id);
    ExpectOnlyMessage(VYN_OUT_OF_RANGE, "Unknown File Format");
  }
  // Ids outside 1 to 8 are refused by RegisterFileFormat, have no maker to find and count as
  // unknown.
  for (int id : {-1, 9, 100}) {
    ErrorH.Flush();
    vyntest::ExpectRefused(VYN_network::RegisterFileFormat(id, &MakeProbe), VYN_OUT_OF_RANGE,
                           "File format " + std::to_string(id) + " is not one of 1 to 8");
    EXPECT_EQ(VYN_network::FindFileFormat(id), nullptr);
    int format = id;
    EXPECT_EQ(net.CreateFileFormat("m.vyn", format), nullptr) << id;
    ExpectOnlyMessage(VYN_OUT_OF_RANGE, "Unknown File Format");
  }
}

// Explicit ids 9 and -1, and format 0 with a name lacking a known extension or no name: both calls
// refuse alike, the read empties nothing and no speaker is made.
TEST_F(FilesTest, UnknownFormatLeavesTheNetworkAlone) {
  ExpectMessages();
  const struct {
    const char* name;
    int format;
  } cases[] = {{"m.vyn", 9}, {"m.vyn", -1}, {"m.txt", 0}, {"model", 0}, {nullptr, 0}};
  for (const auto& k : cases) {
    ErrorH.Flush();
    EXPECT_EQ(net.ReadFile(k.name, k.format, nullptr), VYN_OUT_OF_RANGE);
    ExpectOnlyMessage(VYN_OUT_OF_RANGE, "Unknown File Format");
    ExpectUntouched();
    ErrorH.Flush();
    EXPECT_EQ(net.WriteFile(k.name, k.format, nullptr), VYN_OUT_OF_RANGE);
    ExpectOnlyMessage(VYN_OUT_OF_RANGE, "Unknown File Format");
  }
  EXPECT_EQ(probe.made, 0);
}

// Writing KI is refused whether the id comes from the extension or is given, before any speaker is
// made; a real temporary directory makes the exists check meaningful.
TEST_F(FilesTest, KiIsNeverWritten) {
  ExpectMessages();
  std::filesystem::path dir = vyntest::TempDir();
  const struct {
    std::string name;
    int format;
  } cases[] = {{(dir / "m.dxp").string(), 0}, {(dir / "m.DXP").string(), 0},
               {(dir / "m.vyn").string(), VYN_FORMAT_KI}};
  for (const auto& k : cases) {
    ErrorH.Flush();
    EXPECT_EQ(net.WriteFile(k.name.c_str(), k.format, nullptr), VYN_OUT_OF_RANGE);
    ExpectOnlyMessage(VYN_OUT_OF_RANGE, "Writing to KI file format not supported.");
    EXPECT_FALSE(std::filesystem::exists(k.name));
  }
  EXPECT_EQ(probe.made, 0);
  // Reading the format is allowed.
  ErrorH.Flush();
  // Format 0 chooses by extension, and reading .dxp goes through the speaker.
  EXPECT_EQ(net.ReadFile("m.dxp", 0, nullptr), VYN_NO_ERROR);
  EXPECT_EQ(probe.reads, 1);
}

struct ReadCase {
  const char* name;
  bool suppressId;
  bool suppressAcyclic;
};

void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

class ReadTest : public FilesTest, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(ReadTest, SuccessfulReadRunsBetweenFlagsAndChecksAfterwards) {
  const ReadCase& k = GetParam();
  ExpectMessages();
  probe.suppressId = k.suppressId;
  probe.suppressAcyclic = k.suppressAcyclic;
  EXPECT_EQ(net.ReadFile("model.vyn", 0, nullptr), VYN_NO_ERROR);

  // During the read: an emptied network, the reading flags, a zero mask.
  EXPECT_EQ(probe.reads, 1);
  EXPECT_EQ(probe.name, "model.vyn");
  // The speaker starts from an emptied network: "Old" and the case "before" are gone.
  EXPECT_EQ(probe.nodesSeen, 0);
  EXPECT_EQ(probe.casesSeen, 0);
  EXPECT_EQ(probe.flagsSeen, VYN_READING_FILE | (k.suppressId ? VYN_SUPPRESS_ID_IN_USE : 0) |
                                 (k.suppressAcyclic ? VYN_SUPPRESS_ACYCLIC : 0));
  EXPECT_EQ(probe.maskSeen, 0);
  EXPECT_EQ(probe.alive, 0);
  // A null extension means SetUserExtension is never called.
  EXPECT_EQ(probe.extensionCalls, 0);
  if (k.suppressId) {
    EXPECT_EQ(probe.duplicate, 3);
  } else {
    EXPECT_LT(probe.duplicate, 0);
  }
  EXPECT_EQ(probe.closingArc, k.suppressAcyclic ? VYN_NO_ERROR : VYN_OUT_OF_RANGE);

  // Afterwards: flags and mask back, the node that is not ready deleted,
  // records and settings kept.
  EXPECT_EQ(net.GetReadingFlags(), 0);
  EXPECT_EQ(net.GetChangeMask(), 0x0F);
  // "Old" was removed when the network was emptied and does not return after a successful read.
  EXPECT_EQ(net.FindNode("Bare"), VYN_OUT_OF_RANGE);
  EXPECT_EQ(net.FindNode("Old"), VYN_OUT_OF_RANGE);
  // A, B and C, plus the second "A" when duplicates were allowed.
  EXPECT_EQ(net.GetNumberOfNodes(), k.suppressId ? 4 : 3);
  // Cases are not kept across a successful read, unlike the algorithm and the property.
  EXPECT_EQ(net.GetNumberOfCases(), 0);
  EXPECT_EQ(net.GetDefaultBNAlgorithm(), VYN_ALG_BN_LBP);
  EXPECT_STREQ(net.UserProperties().GetPropertyValue(net.UserProperties().FindProperty("owner")),
               "tests");
  // A new node again meets the identifier test.
  EXPECT_LT(net.AddNode(VYN_CPT, "B"), 0);
  EXPECT_EQ(net.GetNumberOfNodes(), k.suppressId ? 4 : 3);
}

INSTANTIATE_TEST_SUITE_P(Flags, ReadTest,
                         ::testing::Values(ReadCase{"NoneSuppressed", false, false},
                                           ReadCase{"IdSuppressed", true, false},
                                           ReadCase{"AcyclicSuppressed", false, true},
                                           ReadCase{"BothSuppressed", true, true}),
                         [](const ::testing::TestParamInfo<ReadCase>& p) {
                           return std::string(p.param.name);
                         });

// A read that fails after the speaker has built nodes and changed the
// records, settings and cases puts the network back as it was; the
// speaker's status is answered and nothing more is logged.
TEST_F(FilesTest, FailedReadPutsTheNetworkBack) {
  // With both suppressions the probe's own adds log nothing, so the empty log checked below can
  // only come from ReadFile.
  probe.result = VYN_SYNTAX_ERROR;
  probe.suppressId = true;
  probe.suppressAcyclic = true;
  probe.rewrite = true;
  ASSERT_EQ(net.Header().SetId("Mine"), VYN_NO_ERROR);
  net.numberOfSamples = 4321;
  // A node without a definition (not ready) comes back too.
  const int bare = net.AddNode(VYN_NO_DEFINITION, "Kept");
  ASSERT_EQ(bare, 1);
  EXPECT_EQ(net.ReadFile("model.xvyn", 0, nullptr), VYN_SYNTAX_ERROR);
  EXPECT_EQ(probe.flagsSeen, VYN_READING_FILE | VYN_SUPPRESS_ID_IN_USE | VYN_SUPPRESS_ACYCLIC);
  EXPECT_EQ(probe.maskSeen, 0);
  EXPECT_EQ(probe.nodesSeen, 0);
  EXPECT_EQ(probe.alive, 0);
  // The speaker's failure is answered, not logged.
  EXPECT_EQ(ErrorH.GetErrorMessage(0), nullptr);
  EXPECT_EQ(net.FindNode("Kept"), bare);
  // The node comes back as it was, without a definition, not deleted as Bare is after a successful
  // read; it is deleted here so ExpectUntouched sees one node.
  EXPECT_EQ(net.GetNode(bare)->Definition(), nullptr);
  ASSERT_EQ(net.DeleteNode(bare), VYN_NO_ERROR);
  ExpectUntouched();
  EXPECT_STREQ(net.Header().GetId(), "Mine");
  EXPECT_STREQ(net.GetCase(0)->GetName().c_str(), "before");
  EXPECT_EQ(net.UserProperties().GetNumberOfProperties(), 1);
  EXPECT_EQ(net.Documentation().GetNumberOfDocuments(), 0);
  EXPECT_EQ(net.Creation().GetCreator(), nullptr);
  EXPECT_EQ(net.GetDefaultBNAlgorithm(), VYN_ALG_BN_LBP);
  EXPECT_EQ(net.GetNumberOfSamples(), 4321);
  // No DBN is found, so the four slices the probe set were dropped too.
  EXPECT_EQ(net.FindDbn(), nullptr);
  // The network works as before: a new node meets the identifier test.
  ExpectMessages();
  // Handle 1 was just freed and is given out again; "A" is free since the read's nodes are gone.
  EXPECT_EQ(net.AddNode(VYN_CPT, "A"), bare);
  EXPECT_LT(net.AddNode(VYN_CPT, "Old"), 0);
}

// Without memory to set the network aside (here for the empty table that
// the read starts from), the read is refused before the speaker runs.
TEST_F(FilesTest, ReadWithoutMemoryToKeepTheNetworkIsRefused) {
  ExpectMessages();
  // The table is grown to at least 20000 entries before the scope in which FailingArrays is
  // active.
  ASSERT_GE(net.Reserve(20000), 0);
  ASSERT_GE(net.GetCapacity(), 20000);
  {
    vyntest::FailingArrays failing(std::size_t{1} << 20);
    EXPECT_EQ(net.ReadFile("model.vyn", 0, nullptr), VYN_OUT_OF_MEMORY);
  }
  EXPECT_EQ(ErrorH.GetLastError(), VYN_OUT_OF_MEMORY);
  EXPECT_STREQ(ErrorH.GetLastErrorMessage(),
               "Not enough memory to keep the network while model.vyn is read; the read is refused");
  EXPECT_EQ(probe.reads, 0);
  EXPECT_EQ(probe.alive, 0);
  ExpectUntouched();
  // With the scope over, the same read goes ahead.
  EXPECT_EQ(net.ReadFile("model.vyn", 0, nullptr), VYN_NO_ERROR);
  EXPECT_EQ(probe.reads, 1);
}

// A consistency finding is only logged and the read still succeeds; Bare is still deleted, so the
// readiness check runs as well.
TEST_F(FilesTest, FindingsOfTheChecksDoNotFailTheRead) {
  ExpectMessages();
  probe.inconsistent = true;
  EXPECT_EQ(net.ReadFile("model.vyn", 0, nullptr), VYN_NO_ERROR);
  EXPECT_EQ(ErrorH.GetLastError(), VYN_OBJECT_NOT_CONSISTENT);
  EXPECT_STREQ(ErrorH.GetLastErrorMessage(),
               "ERROR: Node [B] is not consistent. Inference may not be correct");
  EXPECT_EQ(net.FindNode("Bare"), VYN_OUT_OF_RANGE);
}

// VYN_NO_EXTENSION is the pointer value -1, not null, so it reaches SetUserExtension like a real
// object; only null skips the call, in reads and writes alike.
TEST_F(FilesTest, ExtensionObjectReachesTheSpeaker) {
  int caller = 0;
  EXPECT_EQ(reinterpret_cast<std::intptr_t>(VYN_NO_EXTENSION), -1);
  ExpectMessages();  // the probe's reads log the refused duplicate
  for (void* extension : {VYN_NO_EXTENSION, static_cast<void*>(&caller)}) {
    probe = Probe();
    EXPECT_EQ(net.ReadFile("m.xvyn", 0, extension), VYN_NO_ERROR);
    EXPECT_EQ(probe.extensionCalls, 1);
    EXPECT_EQ(probe.extension, extension);
    probe = Probe();
    EXPECT_EQ(net.WriteFile("m.xvyn", 0, extension), VYN_NO_ERROR);
    EXPECT_EQ(probe.extensionCalls, 1);
    EXPECT_EQ(probe.extension, extension);
  }
  probe = Probe();
  EXPECT_EQ(net.WriteFile("m.xvyn", 0, nullptr), VYN_NO_ERROR);
  EXPECT_EQ(probe.extensionCalls, 0);
}

// Both statuses come back unchanged and the network is untouched either way.
TEST_F(FilesTest, WriteHandsTheSpeakersResultBack) {
  for (int result : {VYN_NO_ERROR, VYN_FILE_IO_FAILED}) {
    probe.result = result;
    EXPECT_EQ(net.WriteFile("out.net", 0, nullptr), result);
  }
  EXPECT_EQ(probe.writes, 2);
  EXPECT_EQ(probe.name, "out.net");
  EXPECT_EQ(probe.nodesSeen, 1);
  EXPECT_EQ(probe.alive, 0);
  ExpectUntouched();
}

// With an explicit format a missing name gets its own message for each direction, unlike format 0,
// where a null name gives "Unknown File Format".
TEST_F(FilesTest, MissingNameWithAGivenFormatIsRefused) {
  ExpectMessages();
  EXPECT_EQ(net.ReadFile(nullptr, VYN_FORMAT_VYN, nullptr), VYN_OUT_OF_RANGE);
  ExpectOnlyMessage(VYN_OUT_OF_RANGE, "No file name to read");
  ExpectUntouched();
  ErrorH.Flush();
  EXPECT_EQ(net.WriteFile(nullptr, VYN_FORMAT_VYN, nullptr), VYN_OUT_OF_RANGE);
  ExpectOnlyMessage(VYN_OUT_OF_RANGE, "No file name to write");
  EXPECT_EQ(probe.reads + probe.writes, 0);
  EXPECT_EQ(probe.alive, 0);
}

}  // namespace
}  // namespace files_test
