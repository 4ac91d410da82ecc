// Files cut short: every model file of the shared folder, and every file
// the engine writes of them and of the project's own fixtures in each format
// it writes, is cut at line ends (its first and last ones and some between),
// inside the last word of those lines, and at points spread over the file,
// and read into a network that holds a node already. Each read either fails
// with a message that carries its line and leaves that network as it was, or
// answers 0 with the whole file's network (nodes, kinds, outcomes, parents,
// tables, names and positions), or names a node that the cut left without
// its table or its parents, or stops where the format cannot tell a cut file
// from a whole one (a Hugin or MSBN file cut before its first node reads as
// an empty network; an Ergo file cut before a section reads without it).
// Fixtures of the project's own show each kind of cut.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "foundation/errorstrings.h"
#include "netcompare.h"
#include "network/network.h"
#include "network/node.h"
#include "network/nodedef.h"
#include "readcase.h"
#include "vyntest.h"

namespace cut_files_test {
namespace {

namespace fs = std::filesystem;

using vyntest::operator<<;

// Whether a format cannot tell this cut from a whole file: `rest` is what
// the cut left out, `part` what the cut file read as.
bool CannotTell(int format, const std::string& rest, VYN_network& part) {
  switch (format) {
    case VYN_FORMAT_HUGIN:
    case VYN_FORMAT_MICROSOFT:
      // The header whole and no node: a network without nodes.
      return part.GetNumberOfNodes() == 0;
    case VYN_FORMAT_ERGO: {
      // Sections are optional and unterminated: a cut before a heading.
      const std::size_t at = rest.find_first_not_of(" \t\r\n");
      return at != std::string::npos && rest.compare(at, 2, "/*") == 0;
    }
    default:
      return false;
  }
}

// Whether the log says why a failed read failed, and where.
bool FailureExplained() {
  if (vyntest::SyntaxErrorExplained()) return true;
  for (const std::string& message : vyntest::LoggedMessages()) {
    // The network XML reader's form, and a file cut before its first word
    // was whole.
    if (message.compare(0, 9, "Error at ") == 0 || message.compare(0, 17, "No network found ") == 0) return true;
  }
  return false;
}

// Whether the read logged a message the whole file does not give that names
// a node.
bool NamesANode(const std::set<std::string>& wholeMessages) {
  for (const std::string& message : vyntest::LoggedMessages()) {
    if (wholeMessages.count(message) == 0 && message.find("Node [") != std::string::npos) return true;
  }
  return false;
}

// The places a file is cut: line ends (the first and last `edge` of them
// and `between` spread over the rest), with `insideWords` one character
// before the end of the last word of those lines, and `between` / 4 points
// spread over the file.
std::vector<std::size_t> CutPlaces(const std::string& text, std::size_t edge, std::size_t between,
                                   bool insideWords) {
  std::vector<std::size_t> ends;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n') ends.push_back(i + 1);
  }
  std::vector<std::size_t> cuts;
  for (std::size_t i = 0; i < ends.size(); ++i) {
    const bool spread = between > 0 && i % std::max<std::size_t>(1, ends.size() / between) == 0;
    if (!(i < edge || i + edge >= ends.size() || spread)) continue;
    cuts.push_back(ends[i]);
    const std::size_t word = text.find_last_not_of(" \t\r\n", ends[i] - 1);
    if (insideWords && word != std::string::npos && word > 0) cuts.push_back(word);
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

// Cuts the file `text` (read whole as `format` into `whole`, which logged
// `wholeLog`) at its places, reads each cut, and adds each read that breaks
// the rules above to `faults`, one line each; the number of cuts read.
int SweepCuts(const std::string& label, const std::string& text, int format, const std::string& path,
              VYN_network& whole, const std::vector<std::string>& wholeLog, std::size_t edge, std::size_t between,
              bool insideWords, std::vector<std::string>& faults) {
  const std::set<std::string> wholeMessages(wholeLog.begin(), wholeLog.end());
  int count = 0;
  for (std::size_t at : CutPlaces(text, edge, between, insideWords)) {
    const std::string where = label + " cut after byte " + std::to_string(at) + ": ";
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text.substr(0, at);
    ++count;
    ErrorH.Flush();
    VYN_network net;
    if (net.AddNode(VYN_CPT, "Before") < 0) faults.push_back(where + "no node to read over");
    const int res = net.ReadFile(path.c_str(), format, nullptr);
    if (res != VYN_NO_ERROR) {
      if (!FailureExplained()) {
        faults.push_back(where + "failed with " + std::to_string(res) + " without its line" + vyntest::LogText());
      }
      if (vyntest::NodeOrder(net) != std::vector<std::string>{"Before"}) {
        faults.push_back(where + "the failed read changed the network");
      }
    } else {
      const std::vector<std::string> differences = vyntest::NetworkDifferences(whole, net, vyntest::Allowance{}, 1);
      if (!differences.empty() && !NamesANode(wholeMessages) && !CannotTell(format, text.substr(at), net)) {
        faults.push_back(where + "read with 0 and no message, " + differences[0] + vyntest::LogText());
      }
    }
  }
  ErrorH.Flush();
  return count;
}

// Reads a file whole; false when it is not read.
bool ReadWhole(const std::string& file, int format, VYN_network& whole, std::vector<std::string>& log) {
  ErrorH.Flush();
  const bool read = whole.ReadFile(file.c_str(), format, nullptr) == VYN_NO_ERROR;
  log = vyntest::TakeLoggedMessages();
  return read;
}

// The sweep's faults as one text, at most 20 of them.
std::string Faults(const std::vector<std::string>& faults) {
  std::string text = std::to_string(faults.size()) + " reads break the rules:";
  for (std::size_t i = 0; i < faults.size() && i < 20; ++i) text += "\n" + faults[i];
  return text;
}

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

// The model files of a folder and its subfolders with this extension, sorted.
std::vector<fs::path> FilesIn(const fs::path& folder, const std::string& extension) {
  std::vector<fs::path> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file() && entry.path().extension() == extension) files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

class CutSharedFileTest : public vyntest::VynTest, public ::testing::WithParamInterface<CutFolder> {};

TEST_P(CutSharedFileTest, FailsWithItsLineOrReadsWholeOrNamesWhatIsLeftOut) {
  VYN_REQUIRE_SHARED_DATA(shared);
  const CutFolder& f = GetParam();
  ExpectMessages();
  const std::vector<fs::path> files = FilesIn(fs::path(shared) / f.folder, f.extension);
  ASSERT_FALSE(files.empty());
  const std::string path = (vyntest::TempDir() / (std::string("cut") + f.extension)).string();
  int cutCount = 0;
  std::vector<std::string> faults;
  for (const fs::path& file : files) {
    const std::string text = vyntest::ReadWholeFile(file.string());
    // Fewer cuts of the files of megabytes, which take long to read; the
    // files the engine writes below are cut inside words at every place.
    const bool large = text.size() > (1u << 18);
    VYN_network whole;
    std::vector<std::string> wholeLog;
    ASSERT_TRUE(ReadWhole(file.string(), f.format, whole, wholeLog)) << file;
    cutCount += SweepCuts(file.string(), text, f.format, path, whole, wholeLog,
                          vyntest::ScaleSize(large ? 2 : 5, 2), vyntest::ScaleSize(large ? 4 : 12, 4), !large, faults);
  }
  EXPECT_GT(cutCount, 0);
  EXPECT_TRUE(faults.empty()) << Faults(faults);
}

INSTANTIATE_TEST_SUITE_P(Folders, CutSharedFileTest, ::testing::ValuesIn(kCutFolders),
                         [](const ::testing::TestParamInfo<CutFolder>& param) { return std::string(param.param.name); });

// A format the engine writes.
struct WrittenFormat {
  const char* name;
  int format;
  const char* extension;
};

const WrittenFormat kWrittenFormats[] = {
    {"Ergo", VYN_FORMAT_ERGO, ".erg"},         {"Netica", VYN_FORMAT_NETICA, ".dne"},
    {"Msbn", VYN_FORMAT_MICROSOFT, ".dsc"},    {"Native", VYN_FORMAT_VYN, ".vyn"},
    {"Hugin", VYN_FORMAT_HUGIN, ".net"},       {"Xmlbif", VYN_FORMAT_XML, ".xml03"},
    {"NetworkXml", VYN_FORMAT_XVYN, ".xvyn"},
};

// The networks written: the model fixtures of the project's own and, where
// the shared folder is there, a few of its files of each kind of network
// (every write costs a file made safe on disk, and the readers' own sweep
// above cuts every shared file).
std::vector<std::pair<std::string, int>> SourceFiles() {
  std::vector<std::pair<std::string, int>> sources;
  const std::pair<const char*, int> fixtures[] = {
      {"vyn/every_statement.vyn", VYN_FORMAT_VYN},   {"vyn/legacy_noisy.vyn", VYN_FORMAT_VYN},
      {"hugin/every_field.net", VYN_FORMAT_HUGIN},   {"msbn/every_field.dsc", VYN_FORMAT_MICROSOFT},
      {"msbn/utility.dsc", VYN_FORMAT_MICROSOFT},    {"netica/every_field.dne", VYN_FORMAT_NETICA},
      {"netica/equations.dne", VYN_FORMAT_NETICA},   {"ergo/every_section.erg", VYN_FORMAT_ERGO},
      {"ki/car.dxp", VYN_FORMAT_KI},                 {"xmlbif/every_element.xml", VYN_FORMAT_XML},
      {"xvyn/all_kinds.xvyn", VYN_FORMAT_XVYN},
  };
  for (const auto& fixture : fixtures) sources.emplace_back(vyntest::TestData(fixture.first), fixture.second);
  std::string shared;
  if (!vyntest::SharedDataAvailable(&shared)) return sources;
  const std::pair<const char*, int> sharedFiles[] = {
      {"formats/net/bnlearn/asia.net", VYN_FORMAT_HUGIN},
      // Influence diagrams: decisions take their parents from potentials.
      {"formats/net/hugin-saved/unbbayes-ex-mildew3.net", VYN_FORMAT_HUGIN},
      {"formats/net/unbbayes-saved/id-example.net", VYN_FORMAT_HUGIN},
      {"formats/dsc/asia.dsc", VYN_FORMAT_MICROSOFT},
      {"formats/dne/rnetica/ExtendHardEM.dne", VYN_FORMAT_NETICA},
      // Equation nodes.
      {"formats/dne/rnetica/IRT5P.dne", VYN_FORMAT_NETICA},
      {"formats/dne/rnetica/CostOfTesting.dne", VYN_FORMAT_NETICA},
      {"formats/xmlbif/id/IDBIFXMLIO_file.xml", VYN_FORMAT_XML},
      {"formats/xmlbif/id/OilWildcatter.xml", VYN_FORMAT_XML},
      {"vyn/cancer.vyn", VYN_FORMAT_VYN},
  };
  for (const auto& file : sharedFiles) sources.emplace_back((fs::path(shared) / file.first).string(), file.second);
  return sources;
}

class CutWrittenFileTest : public vyntest::VynTest, public ::testing::WithParamInterface<WrittenFormat> {};

TEST_P(CutWrittenFileTest, FailsWithItsLineOrReadsWholeOrNamesWhatIsLeftOut) {
  const WrittenFormat& f = GetParam();
  ExpectMessages();
  const fs::path dir = vyntest::TempDir();
  const std::string written = (dir / (std::string("written") + f.extension)).string();
  const std::string path = (dir / (std::string("cut") + f.extension)).string();
  int writtenCount = 0;
  int cutCount = 0;
  std::vector<std::string> faults;
  for (const auto& source : SourceFiles()) {
    VYN_network net;
    std::vector<std::string> log;
    ASSERT_TRUE(ReadWhole(source.first, source.second, net, log)) << source.first << vyntest::LogText();
    // A network the format cannot hold is refused, and not cut.
    if (net.WriteFile(written.c_str(), f.format, nullptr) != VYN_NO_ERROR) continue;
    ++writtenCount;
    const std::string text = vyntest::ReadWholeFile(written);
    VYN_network whole;
    std::vector<std::string> wholeLog;
    ASSERT_TRUE(ReadWhole(written, f.format, whole, wholeLog)) << source.first;
    cutCount += SweepCuts(source.first + " written", text, f.format, path, whole, wholeLog, vyntest::ScaleSize(5, 2),
                          vyntest::ScaleSize(12, 4), true, faults);
  }
  EXPECT_GT(writtenCount, 0);
  EXPECT_GT(cutCount, 0);
  EXPECT_TRUE(faults.empty()) << Faults(faults);
}

INSTANTIATE_TEST_SUITE_P(Formats, CutWrittenFileTest, ::testing::ValuesIn(kWrittenFormats),
                         [](const ::testing::TestParamInfo<WrittenFormat>& param) {
                           return std::string(param.param.name);
                         });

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
    // Decisions take their parents from potentials, which the cut left out.
    {"HuginDecisionPotentialsCutOff", "hugin/bad/decision_potentials_cut_off.net", VYN_FORMAT_HUGIN, VYN_NO_ERROR,
     {"(line 41) : ERROR: Node [Sell] has no parent list in the file; it is left without parents",
      "(line 41) : ERROR: Node [Hedge] has no parent list in the file; it is left without parents"}},
    // The file ends inside its last word, which reads as another name.
    {"ErgoCutInsideItsLastName", "ergo/bad/cut_inside_last_name.erg", VYN_FORMAT_ERGO, VYN_UNEXPECTED_END_OF_FILE,
     {"(line 17) : ERROR: End of File inside 'isCor' : the file is cut short"}},
    {"XmlbifCutAfterTheBifTag", "xmlbif/bad/cut_after_bif_tag.xml", VYN_FORMAT_XML, VYN_UNEXPECTED_END_OF_FILE,
     {"(line 2) : ERROR: End of File : Expecting 'NETWORK'"}},
};

class CutFixtureTest : public vyntest::VynTest, public ::testing::WithParamInterface<CutCase> {};

TEST_P(CutFixtureTest, AnswersAndNamesTheCut) {
  const CutCase& c = GetParam();
  ExpectMessages();
  VYN_network net;
  ASSERT_GE(net.AddNode(VYN_CPT, "Before"), 0);
  EXPECT_EQ(net.ReadFile(vyntest::TestData(c.fixture).c_str(), c.format, nullptr), c.result) << vyntest::LogText();
  EXPECT_EQ(vyntest::LoggedMessages(), c.messages);
  if (c.result != VYN_NO_ERROR) {
    // A failed read leaves the network as it was.
    EXPECT_EQ(vyntest::NodeOrder(net), std::vector<std::string>{"Before"});
  }
  ErrorH.Flush();
}

INSTANTIATE_TEST_SUITE_P(Cases, CutFixtureTest, ::testing::ValuesIn(kCutCases),
                         [](const ::testing::TestParamInfo<CutCase>& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace cut_files_test
