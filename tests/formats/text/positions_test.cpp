// Screen positions of nodes at and near the int limits through each writer
// and its own reader, compared with what the README promises per format:
// the native text format keeps whole rectangles; the network XML format
// writes corners and keeps every rectangle the model holds (a negative size
// as the same span with a positive size; an axis whose centre or size does
// not fit an int clamped); Ergo, MSBN and Netica keep the centres; Hugin
// keeps the x of the centres and mirrors y about the layout's extreme node
// edge on writing and on reading, each mirrored y clamped to the int range,
// and gives every node the network's one node size; XMLBIF keeps none.
#include "foundation/errorstrings.h"
#include "foundation/generalclases.h"
#include "foundation/rectanglearray.h"
#include "network/network.h"
#include "network/node.h"
#include "network/submodel.h"
#include "readcase.h"
#include "vyntest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <string>
#include <tuple>
#include <vector>

namespace positions_test {
namespace {

// Centre x, centre y, width, height.
using Rect = std::vector<int>;

struct Layout {
  const char* name;
  std::vector<Rect> nodes;
  // Whether the layout spans at most INT_MAX in y from Hugin's mirror line:
  // a trip through Hugin then moves every centre by the same y.
  bool huginKeepsPlaces;
};

const Layout kLayouts[] = {
    {"Ordinary", {{100, 50, 76, 36}, {300, 50, 76, 36}, {200, 150, 80, 40}}, true},
    {"CentresAtTheIntLimits", {{INT_MIN, INT_MIN, 0, 0}, {INT_MAX, INT_MAX, 0, 0}, {INT_MAX, INT_MIN, 1, 2}}, false},
    {"LargestSizes",
     {{INT_MAX, INT_MAX, INT_MAX, INT_MAX}, {INT_MIN, INT_MAX, INT_MAX, INT_MAX}, {0, 0, INT_MAX, INT_MAX}},
     true},
    {"NegativeSizes", {{0, 0, -5, -3}, {INT_MIN, INT_MIN, -1, -1}, {-1, 1, INT_MIN, INT_MIN}}, false},
    {"TallWithinTheIntRange", {{0, -1000000000, 76, 36}, {5, 1000000000, 76, 36}}, true},
    {"TallerThanTheIntRange", {{0, INT_MIN, 76, 36}, {1, 0, 76, 36}, {2, INT_MAX, 76, 36}}, false},
};

enum class Keeps { kRectangles, kCorners, kCentres, kHuginCentres, kNothing };

struct Format {
  const char* name;
  int id;
  const char* extension;
  Keeps keeps;
};

const Format kFormats[] = {
    {"Native", VYN_FORMAT_VYN, ".vyn", Keeps::kRectangles},
    {"NetworkXml", VYN_FORMAT_XVYN, ".xvyn", Keeps::kCorners},
    {"Ergo", VYN_FORMAT_ERGO, ".erg", Keeps::kCentres},
    {"Msbn", VYN_FORMAT_MICROSOFT, ".dsc", Keeps::kCentres},
    {"Netica", VYN_FORMAT_NETICA, ".dne", Keeps::kCentres},
    {"Hugin", VYN_FORMAT_HUGIN, ".net", Keeps::kHuginCentres},
    {"Xmlbif", VYN_FORMAT_XML, ".xml03", Keeps::kNothing},
};

long long ClampToInt(long long v) { return std::clamp<long long>(v, INT_MIN, INT_MAX); }

// One axis as the network XML format writes it (left = centre - size / 2,
// right = left + size, in 64 bits) and reads it back: kept when its centre
// (the smaller corner plus half the size) and size fit an int; otherwise
// the corners clamped to the int range, and a size still above INT_MAX cut
// to INT_MAX about the centre.
void XmlAxis(int centre, int size, int& backCentre, int& backSize) {
  const long long a = static_cast<long long>(centre) - size / 2;
  const long long b = a + size;
  long long low = std::min(a, b);
  long long high = std::max(a, b);
  if (ClampToInt(low + (high - low) / 2) != low + (high - low) / 2 || high - low > INT_MAX) {
    low = ClampToInt(low);
    high = ClampToInt(high);
  }
  backCentre = static_cast<int>(low + (high - low) / 2);
  backSize = static_cast<int>(std::min<long long>(high - low, INT_MAX));
}

// Hugin's centre y after a write and a read: the writer writes H - y, H the
// largest top edge (y less half the height) of the nodes or 0 when that is
// negative; the reader takes H' - y of each y of the file, H' likewise over
// the file's y and the node size's height. H, H' and every mirrored y are
// clamped to the int range.
std::vector<int> HuginCentreYs(const std::vector<Rect>& nodes, int nodeHeight) {
  long long height = 0;
  for (const Rect& r : nodes) height = std::max(height, static_cast<long long>(r[1]) - r[3] / 2);
  height = ClampToInt(height);
  std::vector<long long> file;
  for (const Rect& r : nodes) file.push_back(ClampToInt(height - r[1]));
  long long back = 0;
  for (long long y : file) back = std::max(back, y - nodeHeight / 2);
  back = ClampToInt(back);
  std::vector<int> out;
  for (long long y : file) out.push_back(static_cast<int>(ClampToInt(back - y)));
  return out;
}

Rect RectOf(const VYN_rectangle& r) { return {r.center_X, r.center_Y, r.width, r.height}; }

class PositionsTest : public vyntest::VynTest, public ::testing::WithParamInterface<std::tuple<Format, Layout>> {};

TEST_P(PositionsTest, ComeBackAsTheFormatPromises) {
  const Format& f = std::get<0>(GetParam());
  const Layout& layout = std::get<1>(GetParam());
  VYN_network net;
  std::vector<std::string> ids;
  for (std::size_t i = 0; i < layout.nodes.size(); ++i) {
    ids.push_back("N" + std::to_string(i));
    const int h = net.AddNode(VYN_CPT, ids.back().c_str());
    ASSERT_GE(h, 0);
    VYN_rectangle& r = net.GetNode(h)->Info()->screenInfo.position;
    r.center_X = layout.nodes[i][0];
    r.center_Y = layout.nodes[i][1];
    r.width = layout.nodes[i][2];
    r.height = layout.nodes[i][3];
  }
  const std::string path = (vyntest::TempDir() / (std::string("positions") + f.extension)).string();
  ASSERT_EQ(net.WriteFile(path.c_str(), f.id, nullptr), VYN_NO_ERROR) << vyntest::LogText();
  VYN_network back;
  ASSERT_EQ(back.ReadFile(path.c_str(), f.id, nullptr), VYN_NO_ERROR) << vyntest::LogText();

  // A node that the format gives no size (or no position) has a new node's.
  const VYN_rectangle& fresh = back.Submodels().DefaultNodeAspect().position;
  const VYN_rectangle& nodeSize = net.Submodels().DefaultNodeAspect().position;
  const std::vector<int> huginYs = HuginCentreYs(layout.nodes, nodeSize.height);
  for (std::size_t i = 0; i < layout.nodes.size(); ++i) {
    SCOPED_TRACE(ids[i]);
    const int h = back.FindNode(ids[i].c_str());
    ASSERT_GE(h, 0);
    const Rect got = RectOf(back.GetNode(h)->Info()->screenInfo.position);
    const Rect& model = layout.nodes[i];
    Rect want;
    switch (f.keeps) {
      case Keeps::kRectangles:
        want = model;
        break;
      case Keeps::kCorners:
        want.resize(4);
        XmlAxis(model[0], model[2], want[0], want[2]);
        XmlAxis(model[1], model[3], want[1], want[3]);
        break;
      case Keeps::kCentres:
        want = {model[0], model[1], fresh.width, fresh.height};
        break;
      case Keeps::kHuginCentres:
        want = {model[0], huginYs[i], nodeSize.width, nodeSize.height};
        if (layout.huginKeepsPlaces) {
          const int first = back.FindNode(ids[0].c_str());
          EXPECT_EQ(static_cast<long long>(got[1]) - model[1],
                    static_cast<long long>(back.GetNode(first)->Info()->screenInfo.position.center_Y) -
                        layout.nodes[0][1]);
        }
        break;
      case Keeps::kNothing:
        want = {0, 0, fresh.width, fresh.height};
        break;
    }
    EXPECT_EQ(got, want);
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, PositionsTest,
                         ::testing::Combine(::testing::ValuesIn(kFormats), ::testing::ValuesIn(kLayouts)),
                         [](const ::testing::TestParamInfo<std::tuple<Format, Layout>>& p) {
                           return std::string(std::get<0>(p.param).name) + "_" + std::get<1>(p.param).name;
                         });

}  // namespace
}  // namespace positions_test
