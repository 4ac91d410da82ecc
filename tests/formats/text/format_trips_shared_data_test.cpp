// Every model file of the shared data folder, read with its own reader, is
// written in every writable format and read back: the network comes back
// whole (identifiers, kinds, outcomes, parents in order, tables, names and
// positions) but for what the format changes by design, and what was read
// back is written again to the same bytes. A writer that refuses the
// network refuses it as documented, before anything is written.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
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
      {"Ergo", VYN_FORMAT_ERGO, ".erg", VYN_OUT_OF_RANGE, {}, {VYN_CPT, VYN_TRUTHTABLE}, {VYN_TRUTHTABLE}, text, -1},
      {"Netica", VYN_FORMAT_NETICA, ".dne", VYN_OUT_OF_RANGE, With(kHybridKinds, {VYN_CAST, VYN_DEMORGAN, VYN_MAU}),
       {}, {VYN_NOISY_MAX, VYN_NOISY_ADDER}, text, -1},
      {"Msbn", VYN_FORMAT_MICROSOFT, ".dsc", VYN_OUT_OF_RANGE,
       With(kHybridKinds, {VYN_CAST, VYN_DEMORGAN, VYN_MAU, VYN_EQUATION}), {},
       {VYN_TRUTHTABLE, VYN_NOISY_MAX, VYN_NOISY_ADDER}, text, -1},
      {"Native", VYN_FORMAT_VYN, ".vyn", VYN_OUT_OF_RANGE, {}, {}, {}, text, -1},
      {"Hugin", VYN_FORMAT_HUGIN, ".net", VYN_OUT_OF_RANGE,
       With(kHybridKinds, {VYN_CAST, VYN_DEMORGAN, VYN_MAU, VYN_EQUATION}), {},
       {VYN_TRUTHTABLE, VYN_NOISY_MAX, VYN_NOISY_ADDER}, text, kLastDecimal},
      {"Xmlbif", VYN_FORMAT_XML, ".xml03", VYN_OUT_OF_RANGE, With(kHybridKinds, {VYN_MAU, VYN_EQUATION}), {},
       {VYN_TRUTHTABLE, VYN_NOISY_MAX, VYN_NOISY_ADDER, VYN_CAST, VYN_DEMORGAN}, text, -1},
      {"NetworkXml", VYN_FORMAT_XVYN, ".xvyn", VYN_FILE_IO_FAILED, kHybridKinds, {}, {}, {}, -1},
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
      a.layout = vyntest::Layout::kRectangles;
      a.dropped = [](int type) { return type == VYN_EQUATION || type == VYN_EQUATION_SCC; };
    }
    if (f.id == VYN_FORMAT_XVYN) a.agree = SixteenDigits;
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

// The messages of the log that are not the consistency warnings of a read.
std::vector<std::string> OtherMessages() {
  std::vector<std::string> out;
  for (const std::string& m : vyntest::TakeLoggedMessages()) {
    if (m.find("] is not consistent. Inference may not be correct") == std::string::npos) out.push_back(m);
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

class FormatTripsSharedDataTest : public vyntest::VynTest {};

// Networks of more table entries than the limit are left out, which keeps
// the run at about 4 s (the trips through seven formats take about 1 s per
// 60,000 entries): the limit of 25,000 (3,000 under the sanitizers) leaves
// out 20 of the 151 files, barley, diabetes, mildew, munin, munin2 to
// munin4 and pathfinder in their formats and edex.xml, which the
// shared-data tests of each format read and write.
TEST_F(FormatTripsSharedDataTest, EveryFileSurvivesEveryFormat) {
  VYN_REQUIRE_SHARED_DATA(dir);
  ExpectMessages();
  const long long largest = vyntest::ScaleSize(25000, 3000);
  const fs::path out = vyntest::TempDir();
  const std::vector<TripFormat> formats = TripFormats();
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
    for (const TripFormat& f : formats) {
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
      if (!drops) {
        EXPECT_EQ(OtherMessages(), std::vector<std::string>{});
      }
      ErrorH.Flush();
      VYN_network back;
      ASSERT_EQ(back.ReadFile(first.c_str(), f.id, nullptr), VYN_NO_ERROR) << vyntest::LogText();
      if (!drops) {
        EXPECT_EQ(OtherMessages(), std::vector<std::string>{});
      }
      EXPECT_EQ(vyntest::NetworkDifferences(before, back, f.allowance), std::vector<std::string>{});

      // The second trip writes what the first one read: the same bytes. Where
      // the first read changed what the file holds (Hugin's normalisation,
      // nodes the format does not read back), a third trip writes what the
      // second one read, and the files settle.
      ErrorH.Flush();
      ASSERT_EQ(back.WriteFile(second.c_str(), f.id, nullptr), VYN_NO_ERROR) << vyntest::LogText();
      const std::string firstText = vyntest::ReadWholeFile(first);
      const std::string secondText = vyntest::ReadWholeFile(second);
      if (f.settling < 0.0 && !drops) {
        EXPECT_TRUE(firstText == secondText) << "the second file differs from the first";
        continue;
      }
      if (!drops) {
        EXPECT_TRUE(SameWordsButNumbers(firstText, secondText, kAnyNumber))
            << "the second file differs from the first in more than numbers";
      }
      VYN_network again;
      ASSERT_EQ(again.ReadFile(second.c_str(), f.id, nullptr), VYN_NO_ERROR) << vyntest::LogText();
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
  EXPECT_EQ(tripped, vyntest::ScaleSize(131, 114));
  ErrorH.Flush();
}

}  // namespace
}  // namespace format_trips_shared_data_test
