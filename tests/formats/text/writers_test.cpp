// Every writer side by side, each file read back by its own format's reader:
// an empty and a one-node network, infinities, NaN and numbers of any size
// in tables (written so that the reader takes them back whole, or refused
// before anything is opened),
// identifiers as long as a text reader takes, and a write that fails
// half-way, which leaves the target as it was and no temporary file beside
// it.
//
// The networks are a single chance node A, or a decision D with a utility U
// below it.
#include <cfloat>
#include <cmath>
#include <filesystem>
#include <algorithm>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <limits>
#include <ostream>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "filesizelimit.h"
#include "foundation/errorstrings.h"
#include "foundation/generalclases.h"
#include "foundation/idarray.h"
#include "netbuild.h"
#include "netcompare.h"
#include "network/network.h"
#include "network/node.h"
#include "network/nodedef.h"
#include "network/submodel.h"
#include "readcase.h"
#include "vyntest.h"

namespace writers_test {
namespace {

namespace fs = std::filesystem;

constexpr double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

struct Format {
  const char* name;
  int id;
  const char* extension;
  const char* shown;       // the format's name in a refusal
  bool holdsUtilities;     // a utility table is one of its kinds
  bool cptInfinity;        // an infinity in a chance table reads back
  bool utilityInfinity;    // an infinity in a utility table reads back
  bool keepsNaN;           // NaN reads back
  bool normalisesCpt;      // its reader scales every chance table's runs to sum 1
  bool eightDecimals;      // numbers below 1e15 are written with eight decimals
  bool boundsTokens;       // its reader takes no token over 10210 characters
  bool writesNetworkId;    // the network's identifier is in the file
};

// Hugin normalises every chance table it reads (an infinity would become
// NaN); XMLBIF reads finite numbers only. The network XML format writes the
// special values as the C library does and reads them back.
const Format kFormats[] = {
    {"Native", VYN_FORMAT_VYN, ".vyn", "native text", true, true, true, false, false, true, true, true},
    {"Ergo", VYN_FORMAT_ERGO, ".erg", "Ergo", false, true, true, false, false, true, true, false},
    {"Hugin", VYN_FORMAT_HUGIN, ".net", "Hugin", true, false, true, false, true, true, true, false},
    {"Msbn", VYN_FORMAT_MICROSOFT, ".dsc", "MSBN", true, true, true, false, false, true, true, false},
    {"Netica", VYN_FORMAT_NETICA, ".dne", "Netica", true, true, true, false, false, true, true, true},
    {"NetworkXml", VYN_FORMAT_XVYN, ".xvyn", "network XML", true, true, true, true, false, false, false, true},
    {"Xmlbif", VYN_FORMAT_XML, ".xml03", "XMLBIF", true, false, false, false, false, true, false, false},
};

std::ostream& operator<<(std::ostream& os, const Format& f) { return os << f.name; }

// The one chance node, or nothing.
void BuildOneNode(VYN_network& net) { vyntest::Builder(net).Cpt("A", 2, {}, {0.3, 0.7}); }

using vyntest::FileSizeLimit;

class WriterTest : public vyntest::VynTest {
 protected:
  fs::path dir = vyntest::TempDir();
};

class EveryWriterTest : public WriterTest, public ::testing::WithParamInterface<std::tuple<Format, bool>> {};

// An empty network and a one-node network: written (0, nothing logged,
// nothing but the file in the folder) and read back into the same
// structure.
TEST_P(EveryWriterTest, WritesWhatItsReaderReadsBack) {
  const Format& f = std::get<0>(GetParam());
  const bool oneNode = std::get<1>(GetParam());
  VYN_network net;
  if (oneNode) BuildOneNode(net);
  const std::string path = (dir / (std::string("net") + f.extension)).string();
  ASSERT_EQ(net.WriteFile(path.c_str(), f.id, nullptr), VYN_NO_ERROR) << vyntest::LogText();
  EXPECT_EQ(vyntest::FolderListing(dir), std::vector<std::string>{std::string("net") + f.extension});

  VYN_network back;
  ASSERT_EQ(back.ReadFile(path.c_str(), f.id, nullptr), VYN_NO_ERROR) << vyntest::LogText();
  vyntest::ExpectSameNetwork(net, back, 0.0, true);
}

// A write that fails half-way (a file-size limit plays a full disk) answers
// -103 with the reason, leaves the old target whole and nothing beside it.
TEST_P(EveryWriterTest, FailedWriteLeavesNothingBehind) {
  const Format& f = std::get<0>(GetParam());
  VYN_network net;
  if (std::get<1>(GetParam())) BuildOneNode(net);
  const fs::path target = dir / (std::string("net") + f.extension);
  const std::string old = "old contents of a file larger than the limit\n";
  std::ofstream(target, std::ios::binary) << old;
  ExpectMessages();

  int res = VYN_NO_ERROR;
  {
    FileSizeLimit limit(10);
    ASSERT_TRUE(limit.Ok());
    res = net.WriteFile(target.c_str(), f.id, nullptr);
  }

  EXPECT_EQ(res, VYN_FILE_IO_FAILED);
  EXPECT_EQ(vyntest::LoggedMessages(),
            std::vector<std::string>{"WRITE FILE FAILED: " + target.string() + " (File too large)"});
  EXPECT_EQ(vyntest::ReadWholeFile(target.string()), old);
  EXPECT_EQ(vyntest::FolderListing(dir), std::vector<std::string>{target.filename().string()});
}

INSTANTIATE_TEST_SUITE_P(Formats, EveryWriterTest,
                         ::testing::Combine(::testing::ValuesIn(kFormats), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<Format, bool>>& param) {
                           return std::string(std::get<0>(param.param).name) +
                                  (std::get<1>(param.param) ? "OneNode" : "Empty");
                         });

// Numbers that a text form may lose: the table of A (a chance node of as
// many outcomes as values) or of U (a utility table under a decision of as
// many options). `back` is what the file holds when it differs from the
// values in a format of eight decimals, which make a tiny number 0.
struct Numbers {
  const char* name;
  bool utility;
  std::vector<double> values;
  std::vector<double> back;
  // A chance table whose column sum is not finite, or whose entries divided
  // by it are not: a normalising reader cannot give it back.
  bool unnormalisable = false;
};

// Numbers of every length that the exponent form takes (up to 17
// significant digits, exponents of 2 and 3 digits), with a few ordinary ones
// among them, so that the line layout meets them at every column; negative
// ones too where negative is asked for. Their sum stays finite.
std::vector<double> LongNumbers(bool withNegative) {
  std::vector<double> values;
  for (int i = 0; i < 37; ++i) {
    const double mantissa = 1.0 + i / 37.0;
    double x = i % 5 == 4 ? 1000.125 * i : mantissa * std::pow(10.0, 15 + (i * 83) % 290);
    values.push_back(withNegative && i % 2 == 1 ? -x : x);
  }
  return values;
}

const Numbers kNumbers[] = {
    {"PlusInfinityInACpt", false, {kInf, 0.5}, {}},
    {"MinusInfinityInACpt", false, {-kInf, 0.5}, {}},
    {"InfinitiesInAUtilityTable", true, {kInf, -kInf}, {}},
    {"NaNInACpt", false, {kNaN, 0.5}, {}},
    {"NaNInAUtilityTable", true, {1.5, kNaN}, {}},
    // Numbers whose eight-decimal form is longer than a line.
    {"OneE60InACpt", false, {1e60, 0.5}, {}},
    {"OneE300InACpt", false, {1e300, 0.5}, {}},
    {"MinusOneE60InACpt", false, {-1e60, 0.5}, {}},
    {"OneE60InAUtilityTable", true, {1e60, -1e60}, {}},
    {"OneE300InAUtilityTable", true, {1e300, -1e300}, {}},
    // Around the sizes at which the formats' lines used to cut a number.
    {"FormerLimitsInACpt", false, {1e52, 1e55, 1e59, 0.5}, {}},
    {"FormerLimitsInAUtilityTable", true, {1e52, -1e55, 1e59, -1e60}, {}},
    {"ExtremesInAUtilityTable", true, {DBL_MAX, -DBL_MAX, 1e15, -999999999999999.875, 123456789.125}, {}},
    {"ManyLongNumbersInACpt", false, LongNumbers(false), {}},
    {"ManyLongNumbersInAUtilityTable", true, LongNumbers(true), {}},
    // Columns that normalising would turn into zeros, or into infinities.
    {"LargestDoublesInACpt", false, {DBL_MAX, DBL_MAX}, {}, true},
    {"CancellingExtremesInACpt", false, {DBL_MAX, -DBL_MAX, 0.5}, {}, true},
    // Below eight decimals a number is written as 0.
    {"TinyInACpt", false, {1e-300, 0.5}, {0.0, 0.5}},
    {"TinyInAUtilityTable", true, {1e-300, -1e-300}, {0.0, 0.0}},
};

struct NumberCase {
  Format format;
  Numbers numbers;
};

std::ostream& operator<<(std::ostream& os, const NumberCase& c) {
  return os << c.format.name << c.numbers.name;
}

std::vector<NumberCase> NumberCases() {
  std::vector<NumberCase> cases;
  for (const Format& f : kFormats) {
    for (const Numbers& n : kNumbers) {
      if (!n.utility || f.holdsUtilities) cases.push_back({f, n});
    }
  }
  return cases;
}

// What the format answers for the numbers: "" when it writes them and reads
// them back, else what its refusal names.
std::string RefusedValue(const NumberCase& c) {
  for (double v : c.numbers.values) {
    if (std::isnan(v) && !c.format.keepsNaN) return "NaN";
    const bool kept = c.numbers.utility ? c.format.utilityInfinity : c.format.cptInfinity;
    if (std::isinf(v) && !kept) return v > 0 ? "infinity" : "-infinity";
  }
  if (c.numbers.unnormalisable && c.format.normalisesCpt) return "a column that cannot be normalised";
  return "";
}

class NumberWriteTest : public WriterTest, public ::testing::WithParamInterface<NumberCase> {};

// What the reader gives back for the table: what the file holds, and for a
// chance table of a normalising reader that scaled to sum 1.
std::vector<double> ReadBackTable(const NumberCase& c) {
  std::vector<double> table =
      c.numbers.back.empty() || !c.format.eightDecimals ? c.numbers.values : c.numbers.back;
  if (c.numbers.utility || !c.format.normalisesCpt) return table;
  double sum = 0;
  for (double v : table) sum += v;
  for (double& v : table) v /= sum;
  return table;
}

// Each writer writes a number of any size in a form its own reader takes
// back whole (the table reads back equal, or as its reader transforms every
// table), and an infinity too, or, like NaN where no form of the format
// holds it, refuses the network before anything is opened, naming the node.
TEST_P(NumberWriteTest, WritesOnlyNumbersItsReaderReadsBack) {
  const NumberCase& c = GetParam();
  VYN_network net;
  vyntest::Builder b(net);
  const char* id = c.numbers.utility ? "U" : "A";
  const int size = static_cast<int>(c.numbers.values.size());
  if (c.numbers.utility) {
    const int d = b.Decision("D", size, {});
    b.Utility("U", {d}, c.numbers.values);
  } else {
    b.Cpt("A", size, {}, c.numbers.values);
  }
  const std::string path = (dir / (std::string("net") + c.format.extension)).string();
  ExpectMessages();
  const int res = net.WriteFile(path.c_str(), c.format.id, nullptr);

  const std::string refused = RefusedValue(c);
  if (!refused.empty()) {
    EXPECT_EQ(res, VYN_OUT_OF_RANGE);
    EXPECT_EQ(vyntest::LoggedMessages(),
              std::vector<std::string>{std::string("ERROR: Node [") + id + "] cannot be written in the " +
                                       c.format.shown + " format: it holds " + refused});
    EXPECT_TRUE(vyntest::FolderListing(dir).empty());
    return;
  }
  ASSERT_EQ(res, VYN_NO_ERROR) << vyntest::LogText();
  EXPECT_EQ(vyntest::TakeLoggedMessages(), std::vector<std::string>{});

  VYN_network back;
  ASSERT_EQ(back.ReadFile(path.c_str(), c.format.id, nullptr), VYN_NO_ERROR) << vyntest::LogText();
  // None of these chance tables sums to 1: a reader that keeps them reports
  // them as not consistent, a normalising one scales them to sum 1 (and
  // {-1e60, 0.5} to {1, -5e-61}, a negative that small counting as 0). A
  // utility table may hold any number.
  const std::vector<double> want = ReadBackTable(c);
  const bool consistent = c.numbers.utility || c.format.normalisesCpt;
  const std::vector<std::string> warning = {"ERROR: Node [A] is not consistent. Inference may not be correct"};
  EXPECT_EQ(vyntest::LoggedMessages(), consistent ? std::vector<std::string>{} : warning);
  const std::vector<double> got = vyntest::TableOf(back, back.FindNode(id));
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    if (std::isnan(want[i])) {
      EXPECT_TRUE(std::isnan(got[i])) << "entry " << i << ": " << got[i];
    } else if (std::isinf(want[i])) {
      EXPECT_EQ(got[i], want[i]) << "entry " << i;
    } else {
      // The network XML format writes 16 significant digits.
      EXPECT_NEAR(got[i], want[i], 1e-15 * std::fabs(want[i])) << "entry " << i;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, NumberWriteTest, ::testing::ValuesIn(NumberCases()),
                         [](const ::testing::TestParamInfo<NumberCase>& param) {
                           return std::string(param.param.format.name) + param.param.numbers.name;
                         });

// Identifiers at the length that the text readers take whole, and one
// character longer: node A, its first outcome or the network carries the
// identifier, and a child B keeps A's outcomes in use.
enum class Holder { kNode, kOutcome, kNetwork };

struct IdLength {
  const char* name;
  Holder holder;
  std::size_t length;
};

const IdLength kIdLengths[] = {
    {"NodeIdAtTheLimit", Holder::kNode, 10210},      {"NodeIdOverTheLimit", Holder::kNode, 10211},
    {"OutcomeIdAtTheLimit", Holder::kOutcome, 10210}, {"OutcomeIdOverTheLimit", Holder::kOutcome, 10211},
    {"NetworkIdAtTheLimit", Holder::kNetwork, 10210}, {"NetworkIdOverTheLimit", Holder::kNetwork, 10211},
};

class IdLengthTest : public WriterTest, public ::testing::WithParamInterface<std::tuple<Format, IdLength>> {};

// A text writer refuses an identifier that it writes and its reader would
// refuse (or its quoted form would cut), before anything is opened; the XML
// formats write it, and every file written reads back with the identifiers
// whole.
TEST_P(IdLengthTest, WritesOnlyIdentifiersItsReaderReadsBack) {
  const Format& f = std::get<0>(GetParam());
  const IdLength& c = std::get<1>(GetParam());
  const std::string longId = "L" + std::string(c.length - 1, 'x');
  VYN_network net;
  vyntest::Builder b(net);
  const int a = b.Cpt(c.holder == Holder::kNode ? longId : "A", 2, {}, {0.3, 0.7});
  if (c.holder == Holder::kNetwork) {
    ASSERT_EQ(net.Header().SetId(longId.c_str()), VYN_NO_ERROR);
  }
  if (c.holder == Holder::kOutcome) {
    VYN_idArray outcomes;
    ASSERT_EQ(outcomes.Add(longId.c_str()), VYN_NO_ERROR);
    ASSERT_EQ(outcomes.Add("Other"), VYN_NO_ERROR);
    ASSERT_EQ(net.GetNode(a)->Definition()->SetNumberOfOutcomes(outcomes), VYN_NO_ERROR);
  }
  b.Cpt("B", 2, {a}, {0.5, 0.5, 0.1, 0.9});
  const std::string path = (dir / (std::string("net") + f.extension)).string();
  ExpectMessages();
  const int res = net.WriteFile(path.c_str(), f.id, nullptr);

  const bool written = c.holder != Holder::kNetwork || f.writesNetworkId;
  if (f.boundsTokens && written && c.length > 10210) {
    EXPECT_EQ(res, VYN_OUT_OF_RANGE);
    const std::string cut = longId.substr(0, 64) + "...";
    const std::string shown = c.holder == Holder::kOutcome ? "Node [A"
                              : c.holder == Holder::kNode  ? "Node [" + cut
                                                           : "Network [" + cut;
    EXPECT_EQ(vyntest::LoggedMessages(),
              std::vector<std::string>{"ERROR: " + shown + "] cannot be written in the " + f.shown +
                                       " format: an identifier is longer than 10210 characters"});
    EXPECT_TRUE(vyntest::FolderListing(dir).empty());
    return;
  }
  ASSERT_EQ(res, VYN_NO_ERROR) << vyntest::LogText();
  VYN_network back;
  ASSERT_EQ(back.ReadFile(path.c_str(), f.id, nullptr), VYN_NO_ERROR) << vyntest::LogText();
  const int backA = back.FindNode(c.holder == Holder::kNode ? longId.c_str() : "A");
  ASSERT_GE(backA, 0);
  if (c.holder == Holder::kNetwork && written) {
    EXPECT_EQ(std::string(back.Header().GetId()), longId);
  }
  if (c.holder == Holder::kOutcome) {
    VYN_idArray* outcomes = back.GetNode(backA)->Definition()->GetOutcomesNames();
    ASSERT_NE(outcomes, nullptr);
    ASSERT_EQ(outcomes->NumItems(), 2);
    EXPECT_EQ(std::string(outcomes->Subscript(0)), longId);
  }
  vyntest::ExpectSameNetwork(net, back, 1e-8, true);
}

INSTANTIATE_TEST_SUITE_P(Cases, IdLengthTest,
                         ::testing::Combine(::testing::ValuesIn(kFormats), ::testing::ValuesIn(kIdLengths)),
                         [](const ::testing::TestParamInfo<std::tuple<Format, IdLength>>& param) {
                           return std::string(std::get<0>(param.param).name) + std::get<1>(param.param).name;
                         });

// Node identifiers that other identifiers of the network repeat: "Sub0",
// the identifier of a network that a read has emptied (its main
// submodel's), the network's own identifier, and a submodel's. A node and
// its child come back from every format with their own identifiers,
// parents and tables, the read logging nothing; the network keeps its
// identifier where the format writes it, and the submodel where the format
// has submodels.
enum class Clash { kEmptiedNetwork, kNetwork, kSubmodel };

struct IdClash {
  const char* name;
  Clash clash;
  const char* id;  // the node's identifier, which the other one repeats
};

const IdClash kIdClashes[] = {
    {"NodeNamedLikeAnEmptiedNetwork", Clash::kEmptiedNetwork, "Sub0"},
    {"NodeNamedLikeTheNetwork", Clash::kNetwork, "Alarm"},
    {"NodeNamedLikeASubmodel", Clash::kSubmodel, "Part"},
};

std::ostream& operator<<(std::ostream& os, const IdClash& c) { return os << c.name; }

class IdClashTest : public WriterTest, public ::testing::WithParamInterface<std::tuple<Format, IdClash>> {};

TEST_P(IdClashTest, EveryNodeComesBackWithItsOwnIdentifier) {
  const Format& f = std::get<0>(GetParam());
  const IdClash& c = std::get<1>(GetParam());
  VYN_network net;
  vyntest::Builder b(net);
  const int a = b.Cpt(c.id, 2, {}, {0.25, 0.75});
  b.Cpt("B", 2, {a}, {0.5, 0.5, 0.125, 0.875});
  if (c.clash == Clash::kNetwork) {
    ASSERT_EQ(net.Header().SetId(c.id), VYN_NO_ERROR);
  }
  int part = -1;
  if (c.clash == Clash::kSubmodel) {
    part = net.Submodels().CreateSubmodel(VYN_MAIN_SUBMODEL, c.id);
    ASSERT_GE(part, 0);
    ASSERT_EQ(net.GetNode(net.FindNode("B"))->SetSubmodel(part), VYN_NO_ERROR);
  }
  const std::string path = (dir / (std::string("net") + f.extension)).string();
  ASSERT_EQ(net.WriteFile(path.c_str(), f.id, nullptr), VYN_NO_ERROR) << vyntest::LogText();

  VYN_network back;
  ASSERT_EQ(back.ReadFile(path.c_str(), f.id, nullptr), VYN_NO_ERROR) << vyntest::LogText();
  EXPECT_EQ(ErrorH.GetErrorMessage(0), nullptr) << vyntest::LogText();
  vyntest::ExpectSameNetwork(net, back, 0.0, true);
  if (c.clash == Clash::kNetwork && f.writesNetworkId) {
    EXPECT_STREQ(back.Header().GetId(), c.id);
  }
  const bool hasSubmodels = f.id == VYN_FORMAT_VYN || f.id == VYN_FORMAT_XVYN;
  if (c.clash == Clash::kSubmodel && hasSubmodels) {
    const int backPart = back.Submodels().FindSubmodel(c.id);
    ASSERT_GE(backPart, 0);
    EXPECT_EQ(back.GetNode(back.FindNode("B"))->Submodel(), backPart);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, IdClashTest,
                         ::testing::Combine(::testing::ValuesIn(kFormats), ::testing::ValuesIn(kIdClashes)),
                         [](const ::testing::TestParamInfo<std::tuple<Format, IdClash>>& param) {
                           return std::string(std::get<0>(param.param).name) + std::get<1>(param.param).name;
                         });

// Node positions through every format that keeps them: a table of
// rectangles with negative and odd centres, odd and zero sizes. Each
// format's rectangle parts come back as written, and what is read is
// written again as the same bytes. Hugin flips the y axis around the top of
// the layout, which a read places anew: the y centres come back with one
// shift common to all nodes, and from the second write on the files are the
// same. The network XML format keeps the sizes too; the native text format
// writes centre and size as they stand.
struct PositionFormat {
  const char* name;
  int id;
  const char* extension;
  bool keepsSize;
  bool shiftsY;
};

const PositionFormat kPositionFormats[] = {
    {"Native", VYN_FORMAT_VYN, ".vyn", true, false},       {"Ergo", VYN_FORMAT_ERGO, ".erg", false, false},
    {"Hugin", VYN_FORMAT_HUGIN, ".net", false, true},      {"Msbn", VYN_FORMAT_MICROSOFT, ".dsc", false, false},
    {"Netica", VYN_FORMAT_NETICA, ".dne", false, false},   {"NetworkXml", VYN_FORMAT_XVYN, ".xvyn", true, false},
};

std::ostream& operator<<(std::ostream& os, const PositionFormat& f) { return os << f.name; }

// Centre x, centre y, width, height of nodes N0, N1, ...
const std::vector<std::vector<int>> kRectangles = {
    {541, -12, 25, 25}, {-3, -7, 5, 3}, {0, 0, 0, 0}, {-100, 37, 1, 2}, {7, 1, 80, 41}, {-8, -9, 6, 4},
};

class PositionTest : public WriterTest, public ::testing::WithParamInterface<PositionFormat> {
 protected:
  // Writes `net` as the n-th file and reads that file into `back`; the text.
  std::string WriteAndRead(VYN_network& net, int n, VYN_network& back) {
    const std::string path = (dir / ("net" + std::to_string(n) + GetParam().extension)).string();
    EXPECT_EQ(net.WriteFile(path.c_str(), GetParam().id, nullptr), VYN_NO_ERROR) << vyntest::LogText();
    EXPECT_EQ(back.ReadFile(path.c_str(), GetParam().id, nullptr), VYN_NO_ERROR) << vyntest::LogText();
    return vyntest::ReadWholeFile(path);
  }
  // The kept parts of every node's rectangle, in node order N0, N1, ...;
  // with `shiftsY` the y centres relative to N0's.
  std::vector<std::vector<int>> Kept(VYN_network& net) const {
    std::vector<std::vector<int>> out;
    int y0 = 0;
    for (std::size_t i = 0; i < kRectangles.size(); ++i) {
      const int h = net.FindNode(("N" + std::to_string(i)).c_str());
      if (h < 0) return {};
      const VYN_rectangle& r = net.GetNode(h)->Info()->screenInfo.position;
      if (i == 0 && GetParam().shiftsY) y0 = r.center_Y;
      out.push_back({r.center_X, r.center_Y - y0});
      if (GetParam().keepsSize) out.back().insert(out.back().end(), {r.width, r.height});
    }
    return out;
  }
};

TEST_P(PositionTest, RectanglesComeBackAsWritten) {
  VYN_network net;
  vyntest::Builder b(net);
  for (std::size_t i = 0; i < kRectangles.size(); ++i) {
    const int h = b.Cpt("N" + std::to_string(i), 2, {}, {0.5, 0.5});
    VYN_rectangle& r = net.GetNode(h)->Info()->screenInfo.position;
    r.center_X = kRectangles[i][0];
    r.center_Y = kRectangles[i][1];
    r.width = kRectangles[i][2];
    r.height = kRectangles[i][3];
  }
  VYN_network first;
  const std::string firstText = WriteAndRead(net, 1, first);
  EXPECT_EQ(Kept(first), Kept(net));
  VYN_network second;
  const std::string secondText = WriteAndRead(first, 2, second);
  EXPECT_EQ(Kept(second), Kept(first));
  VYN_network third;
  const std::string thirdText = WriteAndRead(second, 3, third);
  EXPECT_TRUE(thirdText == secondText);
  if (!GetParam().shiftsY) {
    EXPECT_TRUE(secondText == firstText);
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, PositionTest, ::testing::ValuesIn(kPositionFormats),
                         [](const ::testing::TestParamInfo<PositionFormat>& param) { return param.param.name; });

// Refusals of a node's kind, every refusing writer against every kind it
// refuses (and a node without a definition): the status, the format's own
// message word for word, then the message that names the node and its
// kind; no file is made and an existing one keeps its bytes. Hugin and MSBN
// refuse a multi-attribute utility node with their whole-network message
// and other kinds with the message that names the node; the network XML
// format logs with the status its write returns.
struct RefusingWriter {
  const char* name;
  int id;
  const char* extension;
  const char* shown;  // the format's name in the second message
  int status;
  // The first message for a kind: "" for the node-type message of the
  // table formats ("ERROR: 'Odd' : Node type not supported by <shown>").
  std::function<std::string(int type)> first;
  std::vector<int> kinds;
};

const std::vector<int> kHybridKinds = {VYN_EQUATION_SCC, VYN_DISTRIBUTION, VYN_HEQUATION, VYN_DCHILDHPARENT};

std::vector<int> With(std::vector<int> kinds, std::initializer_list<int> more) {
  kinds.insert(kinds.end(), more);
  return kinds;
}

std::function<std::string(int)> Always(const char* message) {
  return [message](int) { return std::string(message); };
}

std::function<std::string(int)> TableFormat(const char* refusal, const char* shown) {
  return [refusal, shown](int type) {
    return type == VYN_MAU ? std::string(refusal) : std::string("ERROR: 'Odd' : Node type not supported by ") + shown;
  };
}

const RefusingWriter kRefusingWriters[] = {
    {"Ergo", VYN_FORMAT_ERGO, ".erg", "Ergo", VYN_OUT_OF_RANGE,
     Always("ERROR: This Network cannot be saved in Ergo format"),
     With(kHybridKinds, {VYN_NO_DEFINITION, VYN_CAST, VYN_DEMORGAN, VYN_LIST, VYN_TABLE, VYN_MAU, VYN_NOISY_ADDER,
                         VYN_NOISY_MAX, VYN_EQUATION})},
    {"Hugin", VYN_FORMAT_HUGIN, ".net", "Hugin", VYN_OUT_OF_RANGE,
     TableFormat("ERROR: This Network cannot be saved in Hugin format", "Hugin"),
     With(kHybridKinds, {VYN_NO_DEFINITION, VYN_CAST, VYN_DEMORGAN, VYN_MAU, VYN_EQUATION})},
    {"Msbn", VYN_FORMAT_MICROSOFT, ".dsc", "MSBN", VYN_OUT_OF_RANGE,
     TableFormat("ERROR: This Network cannot be saved in Microsotf format", "MSBN"),
     With(kHybridKinds, {VYN_NO_DEFINITION, VYN_CAST, VYN_DEMORGAN, VYN_MAU, VYN_EQUATION})},
    {"Netica", VYN_FORMAT_NETICA, ".dne", "Netica", VYN_OUT_OF_RANGE,
     Always("ERROR: This Network cannot be saved in Netica format"),
     With(kHybridKinds, {VYN_NO_DEFINITION, VYN_CAST, VYN_DEMORGAN, VYN_MAU})},
    {"NetworkXml", VYN_FORMAT_XVYN, ".xvyn", "network XML", VYN_FILE_IO_FAILED,
     Always("ERROR: Node [Odd] cannot be written in the network XML format"),
     With(kHybridKinds, {VYN_NO_DEFINITION})},
    {"Xmlbif", VYN_FORMAT_XML, ".xml03", "XMLBIF", VYN_OUT_OF_RANGE,
     Always("ERROR: Node [Odd] cannot be written in the XMLBIF format"),
     With(kHybridKinds, {VYN_NO_DEFINITION, VYN_MAU, VYN_EQUATION})},
};

// The kinds by the names their definitions give them.
const std::pair<int, const char*> kKindNames[] = {
    {VYN_CAST, "CAST"},
    {VYN_DEMORGAN, "DEMORGAN"},
    {VYN_LIST, "LIST"},
    {VYN_TABLE, "TABLE"},
    {VYN_MAU, "MAU"},
    {VYN_NOISY_ADDER, "NOISY_ADDER"},
    {VYN_NOISY_MAX, "NOISY_MAX"},
    {VYN_EQUATION, "EQUATION"},
    {VYN_EQUATION_SCC, "EQUATION_SCC"},
    {VYN_DISTRIBUTION, "DISTRIBUTION"},
    {VYN_HEQUATION, "HEQUATION"},
    {VYN_DCHILDHPARENT, "DCHILDHPARENT"},
};

std::string KindPart(int type) {
  for (const auto& k : kKindNames) {
    if (k.first == type) return std::string("is of kind ") + k.second;
  }
  return "has no definition";
}

struct RefusalCase {
  const RefusingWriter* writer;
  int type;
};

std::ostream& operator<<(std::ostream& os, const RefusalCase& c) { return os << c.writer->name << c.type; }

std::vector<RefusalCase> RefusalCases() {
  std::vector<RefusalCase> cases;
  for (const RefusingWriter& w : kRefusingWriters) {
    for (int type : w.kinds) cases.push_back({&w, type});
  }
  return cases;
}

class RefusalTest : public WriterTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(RefusalTest, NamesTheNodeAndItsKind) {
  ExpectMessages();
  const RefusingWriter& w = *GetParam().writer;
  const int type = GetParam().type;
  vyntest::ExpectWriteRefused(
      type, w.id, dir, w.extension,
      {w.first(type), "ERROR: Node [Odd] " + KindPart(type) + ", which the " + w.shown + " format cannot hold"},
      w.status);
}

INSTANTIATE_TEST_SUITE_P(Cases, RefusalTest, ::testing::ValuesIn(RefusalCases()),
                         [](const ::testing::TestParamInfo<RefusalCase>& param) {
                           const std::string kind = KindPart(param.param.type);
                           return std::string(param.param.writer->name) +
                                  (kind == "has no definition" ? "NoDefinition" : kind.substr(11));
                         });

// The node named is the first one refused, in the order of the network's
// nodes; Hugin's refusal of a multi-attribute utility node comes before the
// other kinds it refuses.
TEST_F(WriterTest, RefusalNamesTheFirstNodeRefused) {
  ExpectMessages();
  VYN_network net;
  ASSERT_GE(net.AddNode(VYN_CPT, "A"), 0);
  ASSERT_GE(net.AddNode(VYN_CAST, "Gate"), 0);
  ASSERT_GE(net.AddNode(VYN_MAU, "Worth"), 0);
  const std::string hugin = (dir / "net.net").string();
  EXPECT_EQ(net.WriteFile(hugin.c_str(), VYN_FORMAT_HUGIN, nullptr), VYN_OUT_OF_RANGE);
  EXPECT_EQ(vyntest::TakeLoggedMessages(),
            (std::vector<std::string>{"ERROR: This Network cannot be saved in Hugin format",
                                      "ERROR: Node [Worth] is of kind MAU, which the Hugin format cannot hold"}));
  const std::string netica = (dir / "net.dne").string();
  EXPECT_EQ(net.WriteFile(netica.c_str(), VYN_FORMAT_NETICA, nullptr), VYN_OUT_OF_RANGE);
  EXPECT_EQ(vyntest::TakeLoggedMessages(),
            (std::vector<std::string>{"ERROR: This Network cannot be saved in Netica format",
                                      "ERROR: Node [Gate] is of kind CAST, which the Netica format cannot hold"}));
  EXPECT_TRUE(vyntest::FolderListing(dir).empty());
}

// User properties named like the statements each reader takes as fields of
// a node or of the network (in the cases a reader that ignores case meets).
// A writer writes such a property so that it comes back as the property,
// among its neighbours and in its place, with every node's own fields as
// they were; or it keeps no user properties of that holder at all (none
// come back, nothing else changes); or, where its reader could not tell the
// property from the field (Hugin writes a node's properties as statements
// of the node), it refuses the network before anything is opened, naming
// the node and the property.
struct PropertyWords {
  const char* format;  // a name of kFormats
  bool keepsNode;      // node properties come back
  bool keepsNetwork;   // network properties come back
  std::vector<std::string> nodeWords;
  std::vector<std::string> networkWords;
  std::vector<std::string> refused;  // node words whose property the writer refuses
};

const PropertyWords kPropertyWords[] = {
    {"Native",
     true,
     true,
     {"TYPE", "HEADER", "SCREEN", "TARGET", "SUBMODEL", "USER_PROPERTIES", "DOCUMENTATION", "PARENTS", "DEFINITION",
      "EXTRA_DEFINITION", "NAMESTATES", "PROBABILITIES", "ID", "NAME", "COMMENT", "CENTER_X", "OBSERVATION_COST"},
     {"NUMSAMPLES", "HEADER", "CREATION", "SCREEN", "WINDOWPOSITION", "BKCOLOR", "SCREENCOMMENT", "USER_PROPERTIES",
      "DOCUMENTATION", "SHOWAS", "SUBMODEL", "NODE", "OBSERVATION_COST"},
     {}},
    {"Ergo", false, false, {"Probabilities", "Names", "Labels", "Centers"}, {"Names", "Labels"}, {}},
    {"Hugin",
     true,
     false,
     {"label", "position", "states", "LABEL", "Position", "sTaTeS", "node", "potential", "data", "node_size"},
     {"node_size", "HR_Grid_X", "label", "net"},
     {"label", "position", "states", "LABEL", "Position", "sTaTeS"}},
    {"Msbn", false, false, {"label", "name", "position", "type"}, {"label", "name"}, {}},
    {"Netica",
     true,
     false,
     {"kind", "discrete", "chance", "states", "parents", "probs", "functable", "equation", "title", "comment",
      "user", "visual", "center", "position", "numstates", "value", "belief"},
     {"title", "comment", "author", "whochanged", "autoupdate", "visual", "user"},
     {}},
    {"NetworkXml",
     true,
     true,
     {"id", "name", "state", "parents", "probabilities", "property", "header", "extensions"},
     {"id", "name", "property", "nodes", "dynamic", "numslices"},
     {}},
    {"Xmlbif",
     false,
     false,
     {"NAME", "OUTCOME", "PROPERTY", "FOR", "GIVEN", "TABLE"},
     {"NAME", "PROPERTY", "VARIABLE", "DEFINITION"},
     {}},
};

const Format& FormatNamed(const char* name) {
  for (const Format& f : kFormats) {
    if (std::string(f.name) == name) return f;
  }
  return kFormats[0];
}

struct PropertyCase {
  const PropertyWords* words;
  bool onNode;  // the property is node A's; otherwise the network's
  std::string word;
};

std::ostream& operator<<(std::ostream& os, const PropertyCase& c) {
  return os << c.words->format << (c.onNode ? "Node" : "Network") << c.word;
}

std::vector<PropertyCase> PropertyCases() {
  std::vector<PropertyCase> cases;
  for (const PropertyWords& w : kPropertyWords) {
    for (const std::string& word : w.nodeWords) cases.push_back({&w, true, word});
    for (const std::string& word : w.networkWords) cases.push_back({&w, false, word});
  }
  return cases;
}

using Properties = std::vector<std::pair<std::string, std::string>>;

Properties PropertiesOf(const VYN_userProperties& properties) {
  Properties out;
  for (int i = 0; i < properties.GetNumberOfProperties(); ++i) {
    const char* value = properties.GetPropertyValue(i);
    out.emplace_back(properties.GetPropertyName(i), value != nullptr ? value : "");
  }
  return out;
}

// What of a network comes back from each format by its design (the README's
// table of formats): names, and which part of the layout.
vyntest::Allowance FormatAllowance(const Format& f) {
  vyntest::Allowance allow;
  allow.names = f.id != VYN_FORMAT_ERGO && f.id != VYN_FORMAT_XML;
  allow.layout = f.id == VYN_FORMAT_XML                                  ? vyntest::Layout::kNone
                 : f.id == VYN_FORMAT_HUGIN                              ? vyntest::Layout::kCentresShiftedY
                 : f.id == VYN_FORMAT_VYN || f.id == VYN_FORMAT_XVYN ? vyntest::Layout::kRectangles
                                                                         : vyntest::Layout::kCentres;
  return allow;
}

class PropertyNameTest : public WriterTest, public ::testing::WithParamInterface<PropertyCase> {};

TEST_P(PropertyNameTest, ComesBackAsThePropertyOrIsRefused) {
  const PropertyCase& c = GetParam();
  const Format& f = FormatNamed(c.words->format);
  VYN_network net;
  ASSERT_EQ(net.Header().SetId("Net"), VYN_NO_ERROR);
  vyntest::Builder b(net);
  const int a = b.Cpt("A", 2, {}, {0.25, 0.75});
  b.Cpt("B", 3, {a}, {0.5, 0.25, 0.25, 0.125, 0.375, 0.5});
  VYN_nodeInfo& info = *net.GetNode(a)->Info();
  ASSERT_EQ(info.header.SetName("Alpha"), VYN_NO_ERROR);
  VYN_rectangle& position = info.screenInfo.position;
  position.center_X = 40;
  position.center_Y = 60;
  position.width = 30;
  position.height = 20;
  const Properties written = {{"Before", "first"}, {c.word, "the \"value\""}, {"After", "last"}};
  VYN_userProperties& holder = c.onNode ? info.userProperties : net.UserProperties();
  for (const auto& p : written) ASSERT_EQ(holder.AddProperty(p.first.c_str(), p.second.c_str()), VYN_NO_ERROR);

  const std::string path = (dir / (std::string("net") + f.extension)).string();
  ExpectMessages();
  const int res = net.WriteFile(path.c_str(), f.id, nullptr);
  const auto& refused = c.words->refused;
  if (c.onNode && std::find(refused.begin(), refused.end(), c.word) != refused.end()) {
    EXPECT_EQ(res, VYN_OUT_OF_RANGE);
    EXPECT_EQ(vyntest::LoggedMessages(),
              std::vector<std::string>{"ERROR: Node [A] cannot be written in the " + std::string(f.shown) +
                                       " format: its user property [" + c.word + "] has the name of a node field"});
    EXPECT_TRUE(vyntest::FolderListing(dir).empty());
    return;
  }
  ASSERT_EQ(res, VYN_NO_ERROR) << vyntest::LogText();
  VYN_network back;
  ASSERT_EQ(back.ReadFile(path.c_str(), f.id, nullptr), VYN_NO_ERROR) << vyntest::LogText();
  EXPECT_EQ(vyntest::LoggedMessages(), std::vector<std::string>{});
  EXPECT_EQ(vyntest::NetworkDifferences(net, back, FormatAllowance(f)), std::vector<std::string>{});
  const bool kept = c.onNode ? c.words->keepsNode : c.words->keepsNetwork;
  const int backA = back.FindNode("A");
  ASSERT_GE(backA, 0);
  const Properties none;
  EXPECT_EQ(PropertiesOf(back.GetNode(backA)->Info()->userProperties), c.onNode && kept ? written : none);
  EXPECT_EQ(PropertiesOf(back.UserProperties()), !c.onNode && kept ? written : none);
  EXPECT_EQ(PropertiesOf(back.GetNode(back.FindNode("B"))->Info()->userProperties), none);
}

INSTANTIATE_TEST_SUITE_P(Cases, PropertyNameTest, ::testing::ValuesIn(PropertyCases()),
                         [](const ::testing::TestParamInfo<PropertyCase>& param) {
                           std::ostringstream name;
                           name << param.param;
                           return name.str();
                         });

// A dynamic network written in a format without temporal statements: the
// write answers 0 and says what it left out, and the file reads back as the
// static network of each node's own definition.
class TemporalLeftOutTest : public WriterTest, public ::testing::WithParamInterface<Format> {};

TEST_P(TemporalLeftOutTest, NoticeAndAStaticNetwork) {
  const Format& f = GetParam();
  VYN_network net;
  ASSERT_EQ(net.Header().SetId("Dyn"), VYN_NO_ERROR);
  vyntest::Builder b(net);
  const int x = b.Cpt("X", 2, {}, {0.25, 0.75});
  const int y = b.Cpt("Y", 2, {x}, {0.5, 0.5, 0.125, 0.875});
  // A child joins the plate before its parent: no arc may leave the plate.
  ASSERT_EQ(net.SetTemporalType(y, VYN_TEMPORAL_PLATE), VYN_NO_ERROR);
  ASSERT_EQ(net.SetTemporalType(x, VYN_TEMPORAL_PLATE), VYN_NO_ERROR);
  ASSERT_EQ(net.AddTemporalArc(x, x, 1), VYN_NO_ERROR);
  ASSERT_EQ(net.SetNumberOfSlices(4), VYN_NO_ERROR);
  ASSERT_EQ(ErrorH.GetErrorMessage(0), nullptr) << vyntest::LogText();

  const std::string path = (dir / (std::string("dyn") + f.extension)).string();
  ExpectMessages();
  ASSERT_EQ(net.WriteFile(path.c_str(), f.id, nullptr), VYN_NO_ERROR) << vyntest::LogText();
  EXPECT_EQ(vyntest::LoggedMessages(),
            std::vector<std::string>{"Network [Dyn] is dynamic: temporal types, temporal arcs, per-order "
                                     "definitions and the slice count are not written in the " +
                                     std::string(f.shown) + " format"});
  EXPECT_EQ(ErrorH.GetError(0), VYN_FAILED);

  ErrorH.Flush();
  VYN_network back;
  ASSERT_EQ(back.ReadFile(path.c_str(), f.id, nullptr), VYN_NO_ERROR) << vyntest::LogText();
  EXPECT_EQ(vyntest::LoggedMessages(), std::vector<std::string>{});
  EXPECT_EQ(back.FindDbn(), nullptr);
  for (int h = back.GetFirstNode(); h >= 0; h = back.GetNextNode(h)) {
    EXPECT_EQ(back.GetTemporalType(h), VYN_TEMPORAL_NORMAL) << back.GetNode(h)->GetId();
  }
  EXPECT_EQ(vyntest::NetworkDifferences(net, back, FormatAllowance(f)), std::vector<std::string>{});
}

std::vector<Format> StaticFormats() {
  std::vector<Format> out;
  for (const Format& f : kFormats) {
    if (f.id != VYN_FORMAT_XVYN) out.push_back(f);
  }
  return out;
}

INSTANTIATE_TEST_SUITE_P(Formats, TemporalLeftOutTest, ::testing::ValuesIn(StaticFormats()),
                         [](const ::testing::TestParamInfo<Format>& param) { return param.param.name; });

// What a format keeps of a network of chance nodes and truth tables: the
// formats without the kind give truth tables back as CPTs, Hugin divides
// every chance-table column by its sum (a column of zeros becomes
// uniform), and names and positions are kept as FormatAllowance says.
vyntest::Allowance KeptBy(const Format& f) {
  vyntest::Allowance a = FormatAllowance(f);
  if (f.id != VYN_FORMAT_VYN && f.id != VYN_FORMAT_NETICA && f.id != VYN_FORMAT_XVYN) {
    a.kind = [](int type) { return type == VYN_TRUTHTABLE ? VYN_CPT : type; };
  }
  if (f.normalisesCpt) {
    a.table = [](int, int outcomes, const std::vector<double>& table) {
      std::vector<double> out = table;
      for (std::size_t start = 0; start + outcomes <= out.size(); start += outcomes) {
        double sum = 0;
        for (int i = 0; i < outcomes; ++i) sum += out[start + i];
        for (int i = 0; i < outcomes; ++i) out[start + i] = sum == 0 ? 1.0 / outcomes : out[start + i] / sum;
      }
      return out;
    };
  }
  return a;
}

// Truth tables whose numbers are not one 1 and zeros in every column, as a
// file may give them (read with the warning that the node is not
// consistent), beside a sound one:
//
//   P -> S   S sound: columns (0, 1) and (1, 0)
//   P -> Z   Z: columns (1, 0) and (0, 0), the second without a 1
//   A        A: (0.3, 0.7)
//
// Every writer either keeps the numbers, so that the network comes back
// whole (truth tables as truth tables where the format holds the kind, as
// CPTs elsewhere), or, where its truth tables are resulting states only
// (the network XML format), refuses before anything is opened, naming the
// first such node. Without them that format gives the sound one back.
class TruthTableWriteTest : public WriterTest, public ::testing::WithParamInterface<Format> {};

TEST_P(TruthTableWriteTest, KeepsTheNumbersOrRefuses) {
  const Format& f = GetParam();
  VYN_network net;
  vyntest::Builder b(net);
  const int p = b.Cpt("P", 2, {}, {0.4, 0.6});
  const int s = b.Node(VYN_TRUTHTABLE, "S", 2, {p});
  ASSERT_EQ(net.GetNode(s)->Definition()->SetDefinition(vyntest::Doubles({0, 1, 1, 0})), VYN_NO_ERROR);
  const int a = b.Node(VYN_TRUTHTABLE, "A", 2, {});
  ASSERT_EQ(net.GetNode(a)->Definition()->SetDefinition(vyntest::Doubles({0.3, 0.7})), VYN_NO_ERROR);
  const int z = b.Node(VYN_TRUTHTABLE, "Z", 2, {p});
  ASSERT_EQ(net.GetNode(z)->Definition()->SetDefinition(vyntest::Doubles({1, 0, 0, 0})), VYN_NO_ERROR);
  const std::string path = (dir / (std::string("net") + f.extension)).string();
  ExpectMessages();

  if (f.id == VYN_FORMAT_XVYN) {
    EXPECT_EQ(net.WriteFile(path.c_str(), f.id, nullptr), VYN_FILE_IO_FAILED);
    EXPECT_EQ(vyntest::TakeLoggedMessages(),
              std::vector<std::string>{"ERROR: Node [A] cannot be written in the network XML format: it holds "
                                       "a truth table that is not deterministic"});
    EXPECT_TRUE(vyntest::FolderListing(dir).empty());
    ASSERT_EQ(net.DeleteNode(a), VYN_NO_ERROR);
    ASSERT_EQ(net.DeleteNode(z), VYN_NO_ERROR);
  }
  ASSERT_EQ(net.WriteFile(path.c_str(), f.id, nullptr), VYN_NO_ERROR) << vyntest::LogText();
  EXPECT_EQ(vyntest::TakeLoggedMessages(), std::vector<std::string>{});
  VYN_network back;
  ASSERT_EQ(back.ReadFile(path.c_str(), f.id, nullptr), VYN_NO_ERROR) << vyntest::LogText();
  EXPECT_EQ(vyntest::NetworkDifferences(net, back, KeptBy(f)), std::vector<std::string>{});
  EXPECT_EQ(vyntest::TypeOf(back, "S"), f.id == VYN_FORMAT_VYN || f.id == VYN_FORMAT_NETICA ||
                                                f.id == VYN_FORMAT_XVYN
                                            ? VYN_TRUTHTABLE
                                            : VYN_CPT);
  // A truth table of other numbers is not consistent, nor is a CPT with a
  // column of zeros, unless normalised: the read names the first such node,
  // as a read of the first file would.
  std::vector<std::string> warned;
  for (int h = back.GetFirstNode(); h >= 0 && warned.empty(); h = back.GetNextNode(h)) {
    const std::string id = back.GetNode(h)->GetId();
    const bool truthTable = vyntest::TypeOf(back, id.c_str()) == VYN_TRUTHTABLE;
    if ((id == "A" && truthTable) || (id == "Z" && (truthTable || !f.normalisesCpt))) {
      warned.push_back("ERROR: Node [" + id + "] is not consistent. Inference may not be correct");
    }
  }
  EXPECT_EQ(vyntest::TakeLoggedMessages(), warned);
}

INSTANTIATE_TEST_SUITE_P(Formats, TruthTableWriteTest, ::testing::ValuesIn(kFormats),
                         [](const ::testing::TestParamInfo<Format>& param) { return param.param.name; });

// Identifiers that the XML readers meet in a file and that no writer could
// write back as they stand: the network XML reader logs "Illegal
// identifier" for a network's or a node's identifier that is not a letter
// followed by letters, digits and underscores (the network keeps the one it
// has, a node gets a generated one and keeps the text as its name), makes
// an outcome's valid, and refuses a submodel's; XMLBIF makes them all
// valid. Whatever the read gives is written by every writer and comes back
// whole, the network's identifier too where the format writes it.
struct IdFromFile {
  const char* name;
  int format;
  const char* extension;
  std::string text;  // the file
  std::vector<std::string> messages;
  // What the read gives: the network's identifier, the node's identifier
  // and name, its first outcome.
  const char* networkId;
  const char* nodeId;
  const char* nodeName;
  const char* outcome;
};

std::ostream& operator<<(std::ostream& os, const IdFromFile& c) { return os << c.name; }

std::string XvynWith(const std::string& networkId, const std::string& nodeId, const std::string& outcome) {
  return "<?xml version=\"1.0\"?>\n<marvo version=\"1.0\" id=\"" + networkId + "\">\n<nodes>\n<cpt id=\"" + nodeId +
         "\"><state id=\"" + outcome + "\"/><state id=\"s1\"/><probabilities>0.25 0.75</probabilities></cpt>\n"
         "</nodes>\n</marvo>\n";
}

std::string XmlbifWith(const std::string& networkName, const std::string& nodeName, const std::string& outcome) {
  return "<?xml version=\"1.0\"?>\n<BIF VERSION=\"0.3\">\n<NETWORK>\n<NAME>" + networkName +
         "</NAME>\n<VARIABLE TYPE=\"nature\">\n<NAME>" + nodeName + "</NAME>\n<OUTCOME>" + outcome +
         "</OUTCOME>\n<OUTCOME>s1</OUTCOME>\n</VARIABLE>\n<DEFINITION>\n<FOR>" + nodeName +
         "</FOR>\n<TABLE>0.25 0.75</TABLE>\n</DEFINITION>\n</NETWORK>\n</BIF>\n";
}

const std::vector<std::string> kIllegal = {"Illegal identifier"};

const IdFromFile kIdsFromFiles[] = {
    // The network's identifier as the read found it: a read empties the
    // network, whose identifier is then its main submodel's.
    {"NetworkXmlNetworkAt", VYN_FORMAT_XVYN, ".xvyn", XvynWith("@ad", "A", "s0"), kIllegal, "Sub0", "A", "A", "s0"},
    {"NetworkXmlNetworkAtAlone", VYN_FORMAT_XVYN, ".xvyn", XvynWith("@", "A", "s0"), kIllegal, "Sub0", "A", "A",
     "s0"},
    {"NetworkXmlNetworkDigit", VYN_FORMAT_XVYN, ".xvyn", XvynWith("2a", "A", "s0"), kIllegal, "Sub0", "A", "A", "s0"},
    {"NetworkXmlNodeAt", VYN_FORMAT_XVYN, ".xvyn", XvynWith("N", "@A", "s0"), kIllegal, "N", "Node0", "@A", "s0"},
    {"NetworkXmlNodeBlank", VYN_FORMAT_XVYN, ".xvyn", XvynWith("N", "a b", "s0"), kIllegal, "N", "Node0", "a b",
     "s0"},
    {"NetworkXmlOutcomeAt", VYN_FORMAT_XVYN, ".xvyn", XvynWith("N", "A", "@s"), {}, "N", "A", "A", "x_s"},
    {"XmlbifNetworkAt", VYN_FORMAT_XML, ".xml03", XmlbifWith("@ad", "A", "s0"), {}, "xad", "A", "A", "s0"},
    {"XmlbifNodeAt", VYN_FORMAT_XML, ".xml03", XmlbifWith("N", "@A", "s0"), {}, "N", "xA", "@A", "s0"},
    {"XmlbifOutcomeAt", VYN_FORMAT_XML, ".xml03", XmlbifWith("N", "A", "@s"), {}, "N", "A", "A", "x_s"},
};

class IdFromFileTest : public WriterTest, public ::testing::WithParamInterface<IdFromFile> {};

TEST_P(IdFromFileTest, EveryWriterWritesWhatTheReadGaveBack) {
  const IdFromFile& c = GetParam();
  ExpectMessages();
  const std::string input = (dir / (std::string("input") + c.extension)).string();
  std::ofstream(input, std::ios::binary) << c.text;
  VYN_network net;
  ASSERT_EQ(net.ReadFile(input.c_str(), c.format, nullptr), VYN_NO_ERROR) << vyntest::LogText();
  EXPECT_EQ(vyntest::TakeLoggedMessages(), c.messages);
  EXPECT_STREQ(net.Header().GetId(), c.networkId);
  ASSERT_EQ(net.GetNumberOfNodes(), 1);
  VYN_node* node = net.GetNode(net.GetFirstNode());
  EXPECT_STREQ(node->GetId(), c.nodeId);
  EXPECT_STREQ(node->Info()->header.GetName(), c.nodeName);
  EXPECT_EQ(vyntest::OutcomeNamesOf(net, node->Handle()), (std::vector<std::string>{c.outcome, "s1"}));

  for (const Format& f : kFormats) {
    SCOPED_TRACE(f.name);
    const std::string path = (dir / (std::string("net") + f.extension)).string();
    ASSERT_EQ(net.WriteFile(path.c_str(), f.id, nullptr), VYN_NO_ERROR) << vyntest::LogText();
    VYN_network back;
    ASSERT_EQ(back.ReadFile(path.c_str(), f.id, nullptr), VYN_NO_ERROR) << vyntest::LogText();
    EXPECT_EQ(vyntest::TakeLoggedMessages(), std::vector<std::string>{});
    EXPECT_EQ(vyntest::NetworkDifferences(net, back, KeptBy(f)), std::vector<std::string>{});
    if (f.writesNetworkId) {
      EXPECT_STREQ(back.Header().GetId(), c.networkId);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, IdFromFileTest, ::testing::ValuesIn(kIdsFromFiles),
                         [](const ::testing::TestParamInfo<IdFromFile>& param) { return param.param.name; });

// A submodel's identifier that is not taken stops the read of the network
// XML format, as one in use does.
TEST_F(WriterTest, NetworkXmlRefusesASubmodelIdentifierNotTaken) {
  ExpectMessages();
  const std::string input = (dir / "input.xvyn").string();
  std::ofstream(input, std::ios::binary)
      << "<?xml version=\"1.0\"?>\n<marvo version=\"1.0\" id=\"N\">\n<nodes/>\n<extensions>\n"
         "<pelix version=\"1.0\" name=\"N\">\n<submodel id=\"@S\"><name>S</name><interior color=\"ffffff\"/>"
         "<outline color=\"000000\"/><font color=\"000000\" name=\"x\" size=\"8\"/><position>0 0 10 10</position>"
         "</submodel>\n</pelix>\n</extensions>\n</marvo>\n";
  VYN_network net;
  EXPECT_EQ(net.ReadFile(input.c_str(), VYN_FORMAT_XVYN, nullptr), VYN_FILE_IO_FAILED);
  EXPECT_EQ(vyntest::LoggedMessages(),
            (std::vector<std::string>{"Illegal identifier", "Error at 6, 0 while loading " + input +
                                                                ": Can't create submodel: '@S'"}));
  EXPECT_LT(net.Submodels().FindSubmodel("@S"), 0);
}

// Identifiers of the engine's own ("@..."), which the model takes through
// its public operations but no reader takes back: every writer that writes
// such an identifier refuses the network before anything is opened, naming
// what holds it; a writer that does not write it (the network's or a
// submodel's) writes the network, which comes back whole.
enum class AtHolder { kNetwork, kNode, kSubmodel };

struct AtId {
  const char* name;
  AtHolder holder;
};

const AtId kAtIds[] = {{"Network", AtHolder::kNetwork}, {"Node", AtHolder::kNode}, {"Submodel", AtHolder::kSubmodel}};

class AtIdTest : public WriterTest, public ::testing::WithParamInterface<std::tuple<Format, AtId>> {};

TEST_P(AtIdTest, WrittenOnlyWhereItsReaderTakesItBack) {
  const Format& f = std::get<0>(GetParam());
  const AtId& c = std::get<1>(GetParam());
  VYN_network net;
  vyntest::Builder b(net);
  const int a = b.Cpt(c.holder == AtHolder::kNode ? "@n" : "A", 2, {}, {0.25, 0.75});
  b.Cpt("B", 2, {a}, {0.5, 0.5, 0.125, 0.875});
  if (c.holder == AtHolder::kNetwork) {
    ASSERT_EQ(net.Header().SetId("@x"), VYN_NO_ERROR);
  }
  if (c.holder == AtHolder::kSubmodel) {
    ASSERT_GE(net.Submodels().CreateSubmodel(VYN_MAIN_SUBMODEL, "@s"), 0);
  }
  const std::string path = (dir / (std::string("net") + f.extension)).string();
  ExpectMessages();
  const int res = net.WriteFile(path.c_str(), f.id, nullptr);

  // XMLBIF writes the network's identifier as its name.
  const bool writesNetworkId = f.writesNetworkId || f.id == VYN_FORMAT_XML;
  const bool hasSubmodels = f.id == VYN_FORMAT_VYN || f.id == VYN_FORMAT_XVYN;
  const bool refused = c.holder == AtHolder::kNode || (c.holder == AtHolder::kNetwork && writesNetworkId) ||
                       (c.holder == AtHolder::kSubmodel && hasSubmodels);
  if (refused) {
    const std::string shown = c.holder == AtHolder::kNode      ? "Node [@n]"
                              : c.holder == AtHolder::kNetwork ? "Network [@x]"
                                                               : "Submodel [@s]";
    EXPECT_EQ(res, f.id == VYN_FORMAT_XVYN ? VYN_FILE_IO_FAILED : VYN_OUT_OF_RANGE);
    EXPECT_EQ(vyntest::LoggedMessages(),
              std::vector<std::string>{"ERROR: " + shown + " cannot be written in the " + f.shown +
                                       " format: an identifier is not a letter followed by letters, digits and "
                                       "underscores"});
    EXPECT_TRUE(vyntest::FolderListing(dir).empty());
    return;
  }
  ASSERT_EQ(res, VYN_NO_ERROR) << vyntest::LogText();
  VYN_network back;
  ASSERT_EQ(back.ReadFile(path.c_str(), f.id, nullptr), VYN_NO_ERROR) << vyntest::LogText();
  EXPECT_EQ(vyntest::TakeLoggedMessages(), std::vector<std::string>{});
  EXPECT_EQ(vyntest::NetworkDifferences(net, back, KeptBy(f)), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Cases, AtIdTest, ::testing::Combine(::testing::ValuesIn(kFormats), ::testing::ValuesIn(kAtIds)),
                         [](const ::testing::TestParamInfo<std::tuple<Format, AtId>>& param) {
                           return std::string(std::get<0>(param.param).name) + std::get<1>(param.param).name;
                         });

}  // namespace
}  // namespace writers_test
