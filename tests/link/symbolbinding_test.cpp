// A program linked against the shared engine that defines its own functions
// under names the engine's helpers have (global functions of the engine's
// headers, which the library exports). The engine's own calls must keep to
// the engine's definitions: reads and writes give the file's numbers and log
// nothing, while the program's calls reach the program's definitions.
#include "foundation/dmatrix.h"
#include "foundation/errorstrings.h"
#include "foundation/general.h"
#include "foundation/intarray.h"
#include "definitions/defnoisymax.h"
#include "formats/xml/xmlreaderimpl.h"
#include "network/extradefinition.h"
#include "network/network.h"
#include "network/node.h"
#include "network/nodedef.h"

#include "vyntest.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

// The program's own helpers, each answering what the engine's never would.
int StringToInt(const char*, int& v) {
  v = -777;
  return VYN_OUT_OF_RANGE;
}

int IntToString(int, char* buf) {
  std::strcpy(buf, "x");
  return VYN_OUT_OF_RANGE;
}

bool XmlIsSpace(unsigned char) { return false; }

namespace symbolbinding_test {
namespace {

using vyntest::VynTest;

class SymbolBinding : public VynTest {};

TEST_F(SymbolBinding, TheProgramsCallsReachItsOwnHelpers) {
  int v = 0;
  EXPECT_EQ(StringToInt("5", v), VYN_OUT_OF_RANGE);
  EXPECT_EQ(v, -777);
  char buf[12] = "";
  IntToString(5, buf);
  EXPECT_STREQ(buf, "x");
  EXPECT_FALSE(XmlIsSpace(' '));
}

// Checks numbers of examples/car_start.vyn that the readers convert with
// the engine's helpers: positions, strength orders, fault states, the
// default state and a table.
void ExpectCarStart(const VYN_network& net) {
  EXPECT_EQ(net.GetNumberOfNodes(), 6);
  const int battery = net.FindNode("Battery");
  const int noStart = net.FindNode("NoStart");
  const int gauge = net.FindNode("Gauge");
  ASSERT_GE(battery, 0);
  ASSERT_GE(noStart, 0);
  ASSERT_GE(gauge, 0);

  const VYN_rectangle& place = net.GetNode(battery)->Info()->screenInfo.position;
  EXPECT_EQ(place.center_X, 80);
  EXPECT_EQ(place.center_Y, 60);
  EXPECT_EQ(place.width, 90);
  EXPECT_EQ(place.height, 36);

  const VYN_extraDefinition* batteryExtra = net.GetNode(battery)->ExtraDefinition();
  ASSERT_NE(batteryExtra, nullptr);
  const VYN_intArray& faults = batteryExtra->GetFaultStates();
  ASSERT_EQ(faults.NumItems(), 3);
  EXPECT_EQ(faults.Subscript(0), 0);
  EXPECT_EQ(faults.Subscript(1), 1);
  EXPECT_EQ(faults.Subscript(2), 1);
  const VYN_extraDefinition* noStartExtra = net.GetNode(noStart)->ExtraDefinition();
  ASSERT_NE(noStartExtra, nullptr);
  EXPECT_EQ(noStartExtra->GetDefaultOutcome(), 0);

  // Every strength order of the file reverses its parent's outcomes.
  const auto* noisy = dynamic_cast<const VYN_noisyMAX*>(net.GetNode(noStart)->Definition());
  ASSERT_NE(noisy, nullptr);
  const std::vector<std::vector<int>> strengths = {{2, 1, 0}, {1, 0}, {1, 0}};
  for (int p = 0; p < 3; ++p) {
    const VYN_intArray* order = noisy->GetParentOutcomeStrengths(p);
    ASSERT_NE(order, nullptr) << "parent " << p;
    std::vector<int> items;
    for (int i = 0; i < order->NumItems(); ++i) items.push_back(order->Subscript(i));
    EXPECT_EQ(items, strengths[static_cast<std::size_t>(p)]) << "parent " << p;
  }

  VYN_Dmatrix* table = nullptr;
  ASSERT_EQ(net.GetNode(gauge)->Definition()->GetDefinition(&table), VYN_NO_ERROR);
  ASSERT_NE(table, nullptr);
  const double expected[] = {0.97, 0.03, 0.05, 0.95};
  ASSERT_EQ(table->GetSize(), 4);
  for (int i = 0; i < 4; ++i) EXPECT_DOUBLE_EQ(table->Subscript(i), expected[i]) << "entry " << i;
}

TEST_F(SymbolBinding, TheExampleReadsWithTheEnginesHelpers) {
  VYN_network net;
  ASSERT_EQ(net.ReadFile(VYN_EXAMPLE_MODEL, VYN_FORMAT_VYN, nullptr), VYN_NO_ERROR)
      << ErrorH.GetLastErrorMessage();
  ExpectCarStart(net);
}

// Written by the engine in a format and read back: the writers and readers
// of both families use the engine's helpers.
struct FormatCase {
  const char* name;
  int format;
  const char* file;
};

void PrintTo(const FormatCase& c, std::ostream* out) { *out << c.name; }

class SymbolBindingTrip : public VynTest, public ::testing::WithParamInterface<FormatCase> {};

TEST_P(SymbolBindingTrip, TheExampleComesBackWhole) {
  VYN_network net;
  ASSERT_EQ(net.ReadFile(VYN_EXAMPLE_MODEL, VYN_FORMAT_VYN, nullptr), VYN_NO_ERROR)
      << ErrorH.GetLastErrorMessage();
  const std::string path = (vyntest::TempDir() / GetParam().file).string();
  ASSERT_EQ(net.WriteFile(path.c_str(), GetParam().format, nullptr), VYN_NO_ERROR)
      << ErrorH.GetLastErrorMessage();
  VYN_network back;
  ASSERT_EQ(back.ReadFile(path.c_str(), GetParam().format, nullptr), VYN_NO_ERROR)
      << ErrorH.GetLastErrorMessage();
  ExpectCarStart(back);
}

const FormatCase kFormats[] = {
    {"NativeText", VYN_FORMAT_VYN, "car_start.vyn"},
    {"NetworkXml", VYN_FORMAT_XVYN, "car_start.xvyn"},
};

INSTANTIATE_TEST_SUITE_P(Formats, SymbolBindingTrip, ::testing::ValuesIn(kFormats),
                         [](const ::testing::TestParamInfo<FormatCase>& param) { return param.param.name; });

}  // namespace
}  // namespace symbolbinding_test

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
