// Every model file of the shared data folder, and every model fixture of the
// project's own, read with its own reader, is written in every writable
// format and read back: the network comes back whole (identifiers, kinds,
// outcomes, parents in order, tables, names and positions) but for what the
// format changes by design, the write and the reads back log nothing the
// format does not document, and what was read back is written again to the
// same bytes. A writer that refuses the network refuses it as documented,
// before anything is written.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "foundation/errorstrings.h"
#include "foundation/general.h"
#include "netcompare.h"
#include "network/network.h"
#include "network/node.h"
#include "network/nodedef.h"
#include "readcase.h"
#include "shareddata.h"
#include "vyntest.h"

namespace format_trips_shared_data_test {
namespace {

namespace fs = std::filesystem;

using Numbers = std::vector<double>;

const std::vector<int> kHybridKinds = {VYN_EQUATION_SCC, VYN_DISTRIBUTION, VYN_HEQUATION, VYN_DCHILDHPARENT};

std::vector<int> With(std::vector<int> kinds, std::initializer_list<int> more) {
  kinds.insert(kinds.end(), more);
  return kinds;
}

// One unit of the eighth decimal, with room for the binary form.
constexpr double kLastDecimal = 1.5e-8;

bool IsChanceKind(int type) { return type != VYN_LIST && type != VYN_TABLE; }

// The number as the text formats write it and read it back: eight
// decimals below 1e15, the shortest exact form from there on.
double Written(double x) {
  char text[64];
  double back = 0.0;
  if (DoubleToString(x, text, static_cast<int>(sizeof text)) != VYN_NO_ERROR ||
      StringToDouble(text, back) != VYN_NO_ERROR) {
    return std::nan("");
  }
  return back;
}

Numbers AsWritten(int, int, const Numbers& table) {
  Numbers out;
  for (double x : table) out.push_back(Written(x));
  return out;
}

// Hugin's reader divides every chance-table column by its sum (a column of
// zeros becomes uniform; one that sums to exactly 1 stays).
Numbers AsWrittenAndNormalised(int type, int outcomes, const Numbers& table) {
  Numbers out = AsWritten(type, outcomes, table);
  if (!IsChanceKind(type) || outcomes <= 0) return out;
  for (std::size_t start = 0; start + static_cast<std::size_t>(outcomes) <= out.size(); start += outcomes) {
    double sum = 0.0;
    for (int i = 0; i < outcomes; ++i) sum += out[start + i];
    if (sum == 1.0) continue;
    const double factor = 1.0 / sum;
    for (int i = 0; i < outcomes; ++i) out[start + i] = sum == 0.0 ? 1.0 / outcomes : out[start + i] * factor;
  }
  return out;
}

bool Equal(double got, double want) { return got == want || (std::isnan(got) && std::isnan(want)); }

// The network XML format writes 16 significant digits.
bool SixteenDigits(double got, double want) {
  return Equal(got, want) || std::fabs(got - want) <= 1e-15 * std::fabs(want);
}

// A message that a write or a read back may log because the format says so:
// a part of its text, and why it is there.
struct Notice {
  const char* text;
  const char* reason;
};

struct TripFormat {
  const char* name;
  int id;
  const char* extension;
  int refusal;             // the status of a refused write
  std::vector<int> refuses;  // the kinds it refuses (all but `holds` where that is given)
  std::vector<int> holds;
  std::vector<int> asCpt;  // the kinds that come back as CPTs
  vyntest::Allowance allowance;
  // For a reader that changes the numbers it reads (Hugin normalises every
  // chance-table column, which at eight decimals may not sum to 1 again):
  // how far a number of the third file may be from the second's, the second
  // differing from the first in numbers only. Negative where the second
  // file must equal the first.
  double settling;
  std::vector<Notice> notices;  // what the write and the reads back may log
  // The TYPE names that the reader does not make: the rest of such a node
  // object cannot be read into a node either, which the reader says line by
  // line.
  std::vector<std::string> untyped;
};

// The native text format writes equation nodes by their type only, which
// its reader does not take back: its writer says so for each such node (the
// README's table of what each format holds).
const std::vector<Notice> kNativeNotices = {
    {"): the native text format keeps only its type, not ", "the writer names each node it keeps by type only"},
    {"): the native text format cannot hold this kind; the node is written by its type and will not read back",
     "the writer names each node that does not come back"},
    {"]: unknown definition type name [EQUATION", "an equation node is written by type, which the reader does not make"},
    {"): the native text format keeps only its weights, not its expressions",
     "a multi-attribute utility node of expressions is written by its weights"},
    {"] is dynamic: temporal types, temporal arcs, per-order definitions and the slice count are not written",
     "the format has no temporal statement"},
};

// The Netica format writes equation nodes with their parents only: its
// writer says so for each such node.
const std::vector<Notice> kNeticaNotices = {
    {" (EQUATION): the Netica format keeps only its parents, not its equation; it reads back with a default "
     "equation",
     "the writer names each equation node whose equation it leaves out"},
};

// What each format keeps, as the README's table of formats states it.
// Ergo and XMLBIF name each node by its identifier; Hugin flips the y axis
// around the top of the layout, which a read places anew, so the centres
// come back with one shift of y common to all nodes; XMLBIF keeps no
// positions, and only the native and network XML formats keep sizes. The
// native text format has no equation nodes: they do not come back.
std::vector<TripFormat> TripFormats() {
  vyntest::Allowance text;
  text.table = AsWritten;
  text.agree = Equal;
  text.layout = vyntest::Layout::kCentres;
  std::vector<TripFormat> formats = {
      {"Ergo", VYN_FORMAT_ERGO, ".erg", VYN_OUT_OF_RANGE, {}, {VYN_CPT, VYN_TRUTHTABLE}, {VYN_TRUTHTABLE}, text, -1, {}, {}},
      {"Netica", VYN_FORMAT_NETICA, ".dne", VYN_OUT_OF_RANGE, With(kHybridKinds, {VYN_CAST, VYN_DEMORGAN, VYN_MAU}),
       {}, {VYN_NOISY_MAX, VYN_NOISY_ADDER}, text, -1, kNeticaNotices, {}},
      {"Msbn", VYN_FORMAT_MICROSOFT, ".dsc", VYN_OUT_OF_RANGE,
       With(kHybridKinds, {VYN_CAST, VYN_DEMORGAN, VYN_MAU, VYN_EQUATION}), {},
       {VYN_TRUTHTABLE, VYN_NOISY_MAX, VYN_NOISY_ADDER}, text, -1, {}, {}},
      {"Native", VYN_FORMAT_VYN, ".vyn", VYN_OUT_OF_RANGE, {}, {}, {}, text, -1, kNativeNotices,
       {"EQUATION", "EQUATION_SCC"}},
      {"Hugin", VYN_FORMAT_HUGIN, ".net", VYN_OUT_OF_RANGE,
       With(kHybridKinds, {VYN_CAST, VYN_DEMORGAN, VYN_MAU, VYN_EQUATION}), {},
       {VYN_TRUTHTABLE, VYN_NOISY_MAX, VYN_NOISY_ADDER}, text, kLastDecimal, {}, {}},
      {"Xmlbif", VYN_FORMAT_XML, ".xml03", VYN_OUT_OF_RANGE, With(kHybridKinds, {VYN_MAU, VYN_EQUATION}), {},
       {VYN_TRUTHTABLE, VYN_NOISY_MAX, VYN_NOISY_ADDER, VYN_CAST, VYN_DEMORGAN}, text, -1, {}, {}},
      {"NetworkXml", VYN_FORMAT_XVYN, ".xvyn", VYN_FILE_IO_FAILED, kHybridKinds, {}, {}, {}, -1, {}, {}},
  };
  for (TripFormat& f : formats) {
    vyntest::Allowance& a = f.allowance;
    const std::vector<int> asCpt = f.asCpt;
    a.kind = [asCpt](int type) {
      return std::find(asCpt.begin(), asCpt.end(), type) != asCpt.end() ? VYN_CPT : type;
    };
    if (f.id == VYN_FORMAT_ERGO || f.id == VYN_FORMAT_XML) a.names = false;
    if (f.id == VYN_FORMAT_XML) a.layout = vyntest::Layout::kNone;
    if (f.id == VYN_FORMAT_HUGIN) {
      a.table = AsWrittenAndNormalised;
      a.layout = vyntest::Layout::kCentresShiftedY;
    }
    if (f.id == VYN_FORMAT_VYN) {
      // Noisy-MAX and CAST nodes are written by their weights in eight
      // decimals, from which the reader derives the table anew; noisy-adder
      // and DeMorgan nodes come back with default parameters (and a
      // noisy-adder with its default outcomes).
      a.derived = [](int type) {
        if (type == VYN_NOISY_MAX || type == VYN_CAST) return 1e-7;
        return type == VYN_NOISY_ADDER || type == VYN_DEMORGAN ? HUGE_VAL : -1.0;
      };
      a.layout = vyntest::Layout::kRectangles;
      a.dropped = [](int type) { return type == VYN_EQUATION || type == VYN_EQUATION_SCC; };
    }
    if (f.id == VYN_FORMAT_XVYN) {
      a.agree = SixteenDigits;
      // Its layout section writes a line break of a name as a backslash pair
      // and reads it back as a carriage return and a line feed.
      a.nameAsRead = [](const std::string& name) {
        std::string out;
        for (char c : name) {
          if (c == '\n') out += '\r';
          if (c != '\r') out += c;
        }
        return out;
      };
    }
  }
  return formats;
}

// The first node, in the network's order, of a kind the format refuses, or
// -1.
int FirstRefusedNode(VYN_network& net, const TripFormat& f) {
  for (int h = net.GetFirstNode(); h >= 0; h = net.GetNextNode(h)) {
    const VYN_nodeDefinition* def = net.GetNode(h)->Definition();
    const int type = def != nullptr ? def->GetType() : VYN_NO_DEFINITION;
    const bool held = f.holds.empty() ? std::find(f.refuses.begin(), f.refuses.end(), type) == f.refuses.end()
                                      : std::find(f.holds.begin(), f.holds.end(), type) != f.holds.end();
    if (!held) return h;
  }
  return -1;
}

bool Dropped(VYN_network& net, const TripFormat& f) {
  if (!f.allowance.dropped) return false;
  for (int h = net.GetFirstNode(); h >= 0; h = net.GetNextNode(h)) {
    if (f.allowance.dropped(net.GetNode(h)->Definition()->GetType())) return true;
  }
  return false;
}

// The words of a file: runs of characters between blanks, parentheses,
// braces, commas and semicolons.
std::vector<std::string> Words(const std::string& text) {
  std::vector<std::string> out;
  std::string word;
  for (char c : text) {
    if (std::isspace(static_cast<unsigned char>(c)) || std::string("(){},;").find(c) != std::string::npos) {
      if (!word.empty()) out.push_back(word);
      word.clear();
    } else {
      word += c;
    }
  }
  if (!word.empty()) out.push_back(word);
  return out;
}

constexpr double kAnyNumber = HUGE_VAL;

// Whether two files hold the same words but for numbers, which may differ
// by at most `tolerance`.
bool SameWordsButNumbers(const std::string& first, const std::string& second, double tolerance) {
  const std::vector<std::string> a = Words(first);
  const std::vector<std::string> b = Words(second);
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i] == b[i]) continue;
    char* endA = nullptr;
    char* endB = nullptr;
    const double x = std::strtod(a[i].c_str(), &endA);
    const double y = std::strtod(b[i].c_str(), &endB);
    if (*endA != '\0' || *endB != '\0' || !(std::fabs(x - y) <= tolerance)) return false;
  }
  return true;
}

// The identifiers of the nodes whose tables are not consistent (a column
// that does not sum to 1, say), as the file had them.
std::set<std::string> InconsistentNodes(VYN_network& net) {
  std::set<std::string> out;
  for (int h = net.GetFirstNode(); h >= 0; h = net.GetNextNode(h)) {
    VYN_node* node = net.GetNode(h);
    node->CheckConsistency(1);
    if (!node->IsConsistent()) out.insert(node->GetId());
  }
  return out;
}

// The numbers of the lines of the node objects of a native text file whose
// TYPE is one of `types`.
std::set<int> LinesOfNodesTyped(const std::string& text, const std::vector<std::string>& types) {
  std::set<int> out;
  std::vector<int> object;  // the lines of the node object being read
  bool typed = false;
  auto closeObject = [&] {
    if (typed) out.insert(object.begin(), object.end());
    object.clear();
    typed = false;
  };
  std::size_t start = 0;
  for (int line = 1; start < text.size(); ++line) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::vector<std::string> words = Words(text.substr(start, end - start));
    start = end + 1;
    // A node object ends where the next object or the cost block starts.
    if (!words.empty() && (words[0] == "node" || words[0] == "OBSERVATION_COST" || words[0] == "submodel")) {
      closeObject();
      if (words[0] == "node") object.push_back(line);
      continue;
    }
    if (object.empty()) continue;
    object.push_back(line);
    if (words.size() == 3 && words[0] == "TYPE" && words[1] == "=" &&
        std::find(types.begin(), types.end(), words[2]) != types.end()) {
      typed = true;
    }
  }
  closeObject();
  return out;
}

// The line number of a message of a text reader ("(line N) : ..."), or -1.
int LineOf(const std::string& message) {
  if (message.rfind("(line ", 0) != 0) return -1;
  return std::atoi(message.c_str() + 6);
}

// The messages of the log (which is emptied) that neither the format's
// notices nor the original file account for: a read warns of a node that is
// not consistent, which it may do again only where the original node was
// not consistent either. `file` is the path of the file read, if any.
std::vector<std::string> Unexplained(const TripFormat& f, const std::set<std::string>& inconsistent,
                                     const std::string& file = std::string()) {
  // Made only for a message to explain: most reads log none.
  std::set<int> untypedLines;
  bool untypedKnown = f.untyped.empty() || file.empty();
  static const std::string kWarning = "ERROR: Node [";
  static const std::string kWarningEnd = "] is not consistent. Inference may not be correct";
  std::vector<std::string> out;
  for (const std::string& m : vyntest::TakeLoggedMessages()) {
    const std::size_t end = m.size() >= kWarningEnd.size() ? m.size() - kWarningEnd.size() : std::string::npos;
    if (m.rfind(kWarning, 0) == 0 && end != std::string::npos && m.compare(end, std::string::npos, kWarningEnd) == 0 &&
        inconsistent.count(m.substr(kWarning.size(), end - kWarning.size())) > 0) {
      continue;
    }
    if (std::any_of(f.notices.begin(), f.notices.end(),
                    [&m](const Notice& n) { return m.find(n.text) != std::string::npos; })) {
      continue;
    }
    if (!untypedKnown && LineOf(m) >= 0) {
      untypedLines = LinesOfNodesTyped(vyntest::ReadWholeFile(file), f.untyped);
      untypedKnown = true;
    }
    if (untypedLines.count(LineOf(m)) > 0) continue;
    out.push_back(m);
  }
  return out;
}

struct Source {
  std::string path;  // under the shared data folder
  int format;
};

// Every model file of the folder, with the format its reader has.
std::vector<Source> SharedModelFiles(const std::string& dir) {
  const struct {
    const char* folder;
    const char* extension;
    int format;
  } folders[] = {{"vyn", ".vyn", VYN_FORMAT_VYN},
                 {"formats/net/bnlearn", ".net", VYN_FORMAT_HUGIN},
                 {"formats/net/hugin-saved", ".net", VYN_FORMAT_HUGIN},
                 {"formats/net/unbbayes-saved", ".net", VYN_FORMAT_HUGIN},
                 {"formats/dsc", ".dsc", VYN_FORMAT_MICROSOFT},
                 {"formats/dne/rnetica", ".dne", VYN_FORMAT_NETICA},
                 {"formats/dne/unbbayes", ".dne", VYN_FORMAT_NETICA},
                 {"formats/xmlbif/bn", ".xml", VYN_FORMAT_XML},
                 {"formats/xmlbif/id", ".xml", VYN_FORMAT_XML}};
  std::vector<Source> out;
  for (const auto& f : folders) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(fs::path(dir) / f.folder)) {
      if (entry.path().extension() == f.extension) names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    for (const std::string& n : names) out.push_back({std::string(f.folder) + "/" + n, f.format});
  }
  return out;
}

// The identifiers of `net`'s partial ordering, of the nodes that `back` has.
std::vector<std::string> PartialOrderKeptIn(VYN_network& net, VYN_network& back) {
  std::vector<std::string> out;
  const VYN_intArray order(net.PartialOrdering());
  for (int i = 0; i < order.NumItems(); ++i) {
    const char* id = net.GetNode(order.Subscript(i))->GetId();
    if (back.FindNode(id) >= 0) out.emplace_back(id);
  }
  return out;
}

// Writes `before` in every writable format and reads each file back, as the
// file comment says; `out` is the folder for the files.
void TripThroughEveryFormat(VYN_network& before, const fs::path& out) {
  const std::set<std::string> inconsistent = InconsistentNodes(before);
  for (const TripFormat& f : TripFormats()) {
    SCOPED_TRACE(f.name);
    ErrorH.Flush();
    const std::string first = (out / (std::string("first") + f.extension)).string();
    const std::string second = (out / (std::string("second") + f.extension)).string();
    fs::remove(first);
    fs::remove(second);
    const int res = before.WriteFile(first.c_str(), f.id, nullptr);
    const int refused = FirstRefusedNode(before, f);
    if (refused >= 0) {
      // The documented refusal: its status, the node named, no file.
      EXPECT_EQ(res, f.refusal);
      const std::string named = std::string("ERROR: Node [") + before.GetNode(refused)->GetId() + "]";
      const std::vector<std::string> log = vyntest::TakeLoggedMessages();
      EXPECT_TRUE(std::any_of(log.begin(), log.end(),
                              [&named](const std::string& m) { return m.rfind(named, 0) == 0; }))
          << named << " not in" << ::testing::PrintToString(log);
      EXPECT_FALSE(fs::exists(first));
      continue;
    }
    const bool drops = Dropped(before, f);
    ASSERT_EQ(res, VYN_NO_ERROR) << vyntest::LogText();
    EXPECT_EQ(Unexplained(f, inconsistent), std::vector<std::string>{}) << "written";
    VYN_network back;
    ASSERT_EQ(back.ReadFile(first.c_str(), f.id, nullptr), VYN_NO_ERROR) << vyntest::LogText();
    EXPECT_EQ(Unexplained(f, inconsistent, first), std::vector<std::string>{}) << "read back";
    EXPECT_EQ(vyntest::NetworkDifferences(before, back, f.allowance), std::vector<std::string>{});
    // Every writer writes the nodes in the partial ordering, and a read
    // makes them in the file's order.
    EXPECT_EQ(vyntest::NodeOrder(back), PartialOrderKeptIn(before, back)) << "the order of the nodes";

    // The second trip writes what the first one read: the same bytes. Where
    // the first read changed what the file holds (Hugin's normalisation,
    // nodes the format does not read back), a third trip writes what the
    // second one read, and the files settle.
    ASSERT_EQ(back.WriteFile(second.c_str(), f.id, nullptr), VYN_NO_ERROR) << vyntest::LogText();
    const std::string firstText = vyntest::ReadWholeFile(first);
    const std::string secondText = vyntest::ReadWholeFile(second);
    if (f.settling < 0.0 && !drops) {
      EXPECT_TRUE(firstText == secondText) << "the second file differs from the first";
      ErrorH.Flush();
      continue;
    }
    if (!drops) {
      EXPECT_TRUE(SameWordsButNumbers(firstText, secondText, kAnyNumber))
          << "the second file differs from the first in more than numbers";
    }
    ErrorH.Flush();
    VYN_network again;
    ASSERT_EQ(again.ReadFile(second.c_str(), f.id, nullptr), VYN_NO_ERROR) << vyntest::LogText();
    EXPECT_EQ(Unexplained(f, inconsistent, second), std::vector<std::string>{})
        << "read back the second time";
    const std::string third = (out / (std::string("third") + f.extension)).string();
    ASSERT_EQ(again.WriteFile(third.c_str(), f.id, nullptr), VYN_NO_ERROR) << vyntest::LogText();
    const std::string thirdText = vyntest::ReadWholeFile(third);
    if (f.settling < 0.0) {
      EXPECT_TRUE(thirdText == secondText) << "the third file differs from the second";
    } else {
      EXPECT_TRUE(SameWordsButNumbers(secondText, thirdText, f.settling))
          << "the third file differs from the second in more than the last decimal";
    }
    ErrorH.Flush();
  }
}

class FormatTripsSharedDataTest : public vyntest::VynTest {};

// Networks of more table entries than the limit are left out, which keeps
// the run at about 4 s (the trips through seven formats take about 1 s per
// 60,000 entries): the limit of 25,000 (3,000 under the sanitizers) leaves
// out 20 of the 151 files, barley, diabetes, mildew, munin, munin2 to
// munin4 and pathfinder in their formats and edex.xml, which the
// shared-data tests of each format read and write. What the original read
// logs is not looked at: the shared files are what they are.
TEST_F(FormatTripsSharedDataTest, EveryFileSurvivesEveryFormat) {
  VYN_REQUIRE_SHARED_DATA(dir);
  ExpectMessages();
  const long long largest = vyntest::ScaleSize(25000, 3000);
  const fs::path out = vyntest::TempDir();
  const std::vector<Source> sources = SharedModelFiles(dir);
  EXPECT_EQ(sources.size(), 151u);
  int tripped = 0;
  for (const Source& s : sources) {
    SCOPED_TRACE(s.path);
    // A file of more than 500 KB holds more entries than the limit.
    if (fs::file_size(dir + "/" + s.path) > 500000) continue;
    ErrorH.Flush();
    VYN_network before;
    ASSERT_EQ(before.ReadFile((dir + "/" + s.path).c_str(), s.format, nullptr), VYN_NO_ERROR) << vyntest::LogText();
    if (vyntest::CountsOf(before).entries > largest) continue;
    ++tripped;
    TripThroughEveryFormat(before, out);
  }
  EXPECT_EQ(tripped, vyntest::ScaleSize(131, 114));
  ErrorH.Flush();
}

// The model fixtures of tests/data, which hold what the shared files lack:
// every field of their format, utility and decision nodes of the foreign
// formats, diagnosis attributes, legacy kinds, equations. Files of broken
// input and those that hold no network (a layout section) are left out.
TEST_F(FormatTripsSharedDataTest, EveryFixtureSurvivesEveryFormat) {
  ExpectMessages();
  const fs::path out = vyntest::TempDir();
  const Source fixtures[] = {
      {"bridge/decimals.vyn", VYN_FORMAT_VYN},
      {"bridge/decision.vyn", VYN_FORMAT_VYN},
      {"bridge/full.vyn", VYN_FORMAT_VYN},
      {"bridge/full.xvyn", VYN_FORMAT_XVYN},
      {"bridge/texts.vyn", VYN_FORMAT_VYN},
      {"bridge/user_properties.vyn", VYN_FORMAT_VYN},
      {"ergo/every_section.erg", VYN_FORMAT_ERGO},
      {"ergo/tables.erg.golden", VYN_FORMAT_ERGO},
      {"hugin/every_field.net", VYN_FORMAT_HUGIN},
      {"hugin/all_kinds.net.golden", VYN_FORMAT_HUGIN},
      {"ki/car.dxp", VYN_FORMAT_KI},
      {"msbn/every_field.dsc", VYN_FORMAT_MICROSOFT},
      {"msbn/all_kinds.dsc.golden", VYN_FORMAT_MICROSOFT},
      {"netica/every_field.dne", VYN_FORMAT_NETICA},
      {"netica/equations.dne", VYN_FORMAT_NETICA},
      {"netica/every_kind.dne.golden", VYN_FORMAT_NETICA},
      {"vyn/every_statement.vyn", VYN_FORMAT_VYN},
      {"vyn/legacy_noisy.vyn", VYN_FORMAT_VYN},
      {"vyn/all_kinds.vyn.golden", VYN_FORMAT_VYN},
      {"xmlbif/every_element.xml", VYN_FORMAT_XML},
      {"xmlbif/all_kinds.xml.golden", VYN_FORMAT_XML},
      {"xvyn/all_kinds.xvyn", VYN_FORMAT_XVYN},
  };
  for (const Source& s : fixtures) {
    SCOPED_TRACE(s.path);
    ErrorH.Flush();
    VYN_network before;
    ASSERT_EQ(before.ReadFile(vyntest::TestData(s.path).c_str(), s.format, nullptr), VYN_NO_ERROR)
        << vyntest::LogText();
    ASSERT_GT(before.GetNumberOfNodes(), 0);
    TripThroughEveryFormat(before, out);
  }
  ErrorH.Flush();
}

}  // namespace
}  // namespace format_trips_shared_data_test
