// Files cut short, in every format the shared data holds: each model file of
// the shared folder is cut at line ends (its first and last ones and some
// between) and inside tokens, and read. A cut inside a statement fails with
// its line and leaves the network read into as it was; a read that answers 0
// names what the cut left out (a node without its table), unless what it
// read is the whole file's network in part, each node as the whole file
// gives it (a cut between whole statements; for XMLBIF only one after its
// NETWORK element). Fixtures of the project's own show each kind of cut.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "foundation/errorstrings.h"
#include "foundation/doublearray.h"
#include "foundation/intarray.h"
#include "network/network.h"
#include "network/node.h"
#include "network/nodedef.h"
#include "readcase.h"
#include "vyntest.h"

namespace cut_files_test {
namespace {

namespace fs = std::filesystem;

using vyntest::operator<<;

struct CutFolder {
  const char* name;
  const char* folder;  // under the shared data folder
  const char* extension;
  int format;
};

const CutFolder kCutFolders[] = {
    {"Hugin", "formats/net", ".net", VYN_FORMAT_HUGIN},
    {"Msbn", "formats/dsc", ".dsc", VYN_FORMAT_MICROSOFT},
    {"Netica", "formats/dne", ".dne", VYN_FORMAT_NETICA},
    {"Xmlbif", "formats/xmlbif", ".xml", VYN_FORMAT_XML},
    {"Native", "vyn", ".vyn", VYN_FORMAT_VYN},
};

// Whether every node of `part` is the node of that identifier in `whole`,
// with the same kind, parents and numbers: what a file cut between whole
// statements gives, and no more may be read without a message.
bool IsFaithfulPart(VYN_network& part, VYN_network& whole) {
  for (int h = part.GetFirstNode(); h >= 0; h = part.GetNextNode(h)) {
    const int w = whole.FindNode(part.GetNode(h)->GetId());
    if (w < 0) return false;
    VYN_nodeDefinition* a = part.GetNode(h)->Definition();
    VYN_nodeDefinition* b = whole.GetNode(w)->Definition();
    if (a->GetType() != b->GetType() || a->GetNumberOfOutcomes() != b->GetNumberOfOutcomes()) return false;
    // A decision has no table; Hugin gives its parents in a potential that a
    // file may leave out.
    VYN_doubleArray* numbers = nullptr;
    VYN_doubleArray* wholeNumbers = nullptr;
    if (a->GetDefinition(&numbers) != VYN_NO_ERROR || numbers == nullptr || numbers->GetSize() == 0) continue;
    const VYN_intArray& parents = part.GetParents(h);
    const VYN_intArray& wholeParents = whole.GetParents(w);
    if (parents.NumItems() != wholeParents.NumItems()) return false;
    for (int i = 0; i < parents.NumItems(); ++i) {
      if (std::string(part.GetNode(parents[i])->GetId()) != whole.GetNode(wholeParents[i])->GetId()) return false;
    }
    if (b->GetDefinition(&wholeNumbers) != VYN_NO_ERROR || wholeNumbers == nullptr) return false;
    if (numbers->GetSize() != wholeNumbers->GetSize()) return false;
    for (int i = 0; i < numbers->GetSize(); ++i) {
      if (numbers->Subscript(i) != wholeNumbers->Subscript(i)) return false;
    }
  }
  return true;
}

// The places a file is cut: line ends (the first and last `edge` of them
// and `between` spread over the rest) and, inside tokens, `between` / 4
// points spread over the file.
std::vector<std::size_t> CutPlaces(const std::string& text, std::size_t edge, std::size_t between) {
  std::vector<std::size_t> ends;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n') ends.push_back(i + 1);
  }
  std::vector<std::size_t> cuts;
  for (std::size_t i = 0; i < ends.size(); ++i) {
    const bool spread = between > 0 && i % std::max<std::size_t>(1, ends.size() / between) == 0;
    if (i < edge || i + edge >= ends.size() || spread) cuts.push_back(ends[i]);
  }
  for (std::size_t k = 1; k <= between / 4; ++k) cuts.push_back(text.size() * k / (between / 4 + 1));
  std::sort(cuts.begin(), cuts.end());
  cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
  // A cut that leaves out only blanks leaves the whole file.
  cuts.erase(std::remove_if(cuts.begin(), cuts.end(),
                            [&text](std::size_t at) {
                              return at == 0 || text.find_first_not_of(" \t\r\n", at) == std::string::npos;
                            }),
             cuts.end());
  return cuts;
}

class CutSharedFileTest : public vyntest::VynTest, public ::testing::WithParamInterface<CutFolder> {};

TEST_P(CutSharedFileTest, FailsWithItsLineOrNamesWhatIsLeftOut) {
  VYN_REQUIRE_SHARED_DATA(shared);
  const CutFolder& f = GetParam();
  ExpectMessages();
  std::vector<fs::path> files;
  for (const auto& entry : fs::recursive_directory_iterator(fs::path(shared) / f.folder)) {
    if (entry.is_regular_file() && entry.path().extension() == f.extension) files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  ASSERT_FALSE(files.empty());
  const std::string path = (vyntest::TempDir() / (std::string("cut") + f.extension)).string();
  int cutCount = 0;
  for (const fs::path& file : files) {
    const std::string text = vyntest::ReadWholeFile(file.string());
    // Fewer cuts of the files of megabytes, which take long to read.
    const bool large = text.size() > (1u << 18);
    const std::size_t edge = vyntest::ScaleSize(large ? 2 : 5, 2);
    const std::size_t between = vyntest::ScaleSize(large ? 4 : 12, 4);
    ErrorH.Flush();
    VYN_network whole;
    ASSERT_EQ(whole.ReadFile(file.string().c_str(), f.format, nullptr), VYN_NO_ERROR) << file << vyntest::LogText();
    const std::vector<std::string> wholeLog = vyntest::TakeLoggedMessages();
    const std::set<std::string> wholeMessages(wholeLog.begin(), wholeLog.end());
    for (std::size_t at : CutPlaces(text, edge, between)) {
      SCOPED_TRACE(file.string() + " cut after byte " + std::to_string(at));
      const std::string cut = text.substr(0, at);
      std::ofstream(path, std::ios::binary | std::ios::trunc) << cut;
      ++cutCount;
      VYN_network net;
      const int res = net.ReadFile(path.c_str(), f.format, nullptr);
      if (res != VYN_NO_ERROR) {
        EXPECT_TRUE(vyntest::SyntaxErrorExplained() || res == VYN_OUT_OF_RANGE) << res << vyntest::LogText();
        EXPECT_EQ(net.GetNumberOfNodes(), 0);
      } else if (f.format == VYN_FORMAT_XML ? cut.find("</NETWORK>") == std::string::npos
                                             : !IsFaithfulPart(net, whole)) {
        // A message the whole file does not give names what the cut left out
        // (XMLBIF's network must be whole).
        bool named = false;
        for (const std::string& message : vyntest::LoggedMessages()) {
          named = named || wholeMessages.count(message) == 0;
        }
        EXPECT_TRUE(named) << "read as a whole file" << vyntest::LogText();
      }
      ErrorH.Flush();
    }
  }
  EXPECT_GT(cutCount, 0);
}

INSTANTIATE_TEST_SUITE_P(Folders, CutSharedFileTest, ::testing::ValuesIn(kCutFolders),
                         [](const ::testing::TestParamInfo<CutFolder>& param) { return std::string(param.param.name); });

// A fixture of each kind of cut, with its answer and messages.
struct CutCase {
  const char* name;
  const char* fixture;  // under tests/data
  int format;
  int result;
  std::vector<std::string> messages;
};

std::ostream& operator<<(std::ostream& os, const CutCase& c) { return os << c.name; }

const CutCase kCutCases[] = {
    // The node statements whole, the potentials cut off.
    {"HuginWithoutPotentials", "hugin/bad/no_potentials.net", VYN_FORMAT_HUGIN, VYN_NO_ERROR,
     {"(line 17) : ERROR: Node [Rain] has no table in the file; it is left uniform",
      "(line 17) : ERROR: Node [Wet] has no table in the file; it is left uniform",
      "(line 17) : ERROR: Node [Cost] has no table in the file; it is left at 0"}},
    // Potentials of a decision have no data: only the others are named.
    {"HuginLastPotentialsCutOff", "hugin/bad/last_potentials_cut_off.net", VYN_FORMAT_HUGIN, VYN_NO_ERROR,
     {"(line 27) : ERROR: Node [Wet] has no table in the file; it is left uniform"}},
    {"MsbnWithoutProbabilities", "msbn/bad/no_probabilities.dsc", VYN_FORMAT_MICROSOFT, VYN_NO_ERROR,
     {"(line 11) : ERROR: Node [Smoker] has no table in the file; it is left uniform",
      "(line 11) : ERROR: Node [Cancer] has no table in the file; it is left uniform"}},
    // A definition head at the end of the input: its body was cut off.
    {"MsbnCutAfterADefinitionHead", "msbn/bad/cut_after_definition_head.dsc", VYN_FORMAT_MICROSOFT,
     VYN_UNEXPECTED_END_OF_FILE,
     {"(line 11) : ERROR: End of File : Expecting '{'", "(line 11) : UNEXPECTED END OF FILE"}},
    // A body-less definition between two others leaves its node uniform.
    {"MsbnDefinitionWithoutBody", "msbn/bad/definition_without_body.dsc", VYN_FORMAT_MICROSOFT, VYN_NO_ERROR,
     {"(line 20) : ERROR: Node [Smoker] has no table in the file; it is left uniform"}},
    {"XmlbifCutAfterTheBifTag", "xmlbif/bad/cut_after_bif_tag.xml", VYN_FORMAT_XML, VYN_UNEXPECTED_END_OF_FILE,
     {"(line 2) : ERROR: End of File : Expecting 'NETWORK'"}},
};

class CutFixtureTest : public vyntest::VynTest, public ::testing::WithParamInterface<CutCase> {};

TEST_P(CutFixtureTest, AnswersAndNamesTheCut) {
  const CutCase& c = GetParam();
  ExpectMessages();
  VYN_network net;
  EXPECT_EQ(net.ReadFile(vyntest::TestData(c.fixture).c_str(), c.format, nullptr), c.result) << vyntest::LogText();
  EXPECT_EQ(vyntest::LoggedMessages(), c.messages);
  if (c.result != VYN_NO_ERROR) {
    EXPECT_EQ(net.GetNumberOfNodes(), 0);
  }
  ErrorH.Flush();
}

INSTANTIATE_TEST_SUITE_P(Cases, CutFixtureTest, ::testing::ValuesIn(kCutCases),
                         [](const ::testing::TestParamInfo<CutCase>& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace cut_files_test
