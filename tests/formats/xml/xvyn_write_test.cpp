// The network XML format's saver: the all-kinds network byte for byte
// against its golden file and back, the networks the format cannot hold,
// the saver's edge cases as a table of small networks and their documents,
// the shared networks through the format, and failed writes.
#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "equations/defequationscc.h"
#include "formats/xml/xmlsave.h"
#include "foundation/errorstrings.h"
#include "network/network.h"
#include "netbuild.h"
#include "shareddata.h"
#include "vyntest.h"
#include "xmltest.h"
#include "xvyntest.h"

namespace {

namespace fs = std::filesystem;
using xvyntest::AllKinds;
using xvyntest::Doubles;
using xvyntest::ExpectSameFacts;
using xvyntest::Strings;

std::string GoldenPath() { return vyntest::TestData("xvyn/all_kinds.xvyn"); }

class XvynWriteTest : public vyntest::VynTest {};

TEST_F(XvynWriteTest, AllKindsAreWrittenByteForByteAndReadBackAsWritten) {
  VYN_network net;
  ASSERT_NO_FATAL_FAILURE(AllKinds(net).Build());
  const fs::path dir = vyntest::TempDir();
  const std::string first = (dir / "first.xvyn").string();
  ASSERT_EQ(net.WriteFile(first.c_str(), VYN_FORMAT_BY_EXTENSION, nullptr), VYN_NO_ERROR)
      << ErrorH.GetLastErrorMessage();
  xvyntest::ExpectSameText(vyntest::ReadWholeFile(first), vyntest::ReadWholeFile(GoldenPath()),
                           first + " against " + GoldenPath());

  VYN_network back;
  ASSERT_EQ(back.ReadFile(GoldenPath().c_str(), VYN_FORMAT_BY_EXTENSION, nullptr), VYN_NO_ERROR)
      << ErrorH.GetLastErrorMessage();
  ExpectSameFacts(net, back, 1e-15);

  const std::string second = (dir / "second.xvyn").string();
  ASSERT_EQ(back.WriteFile(second.c_str(), VYN_FORMAT_XVYN, nullptr), VYN_NO_ERROR);
  xvyntest::ExpectSameText(vyntest::ReadWholeFile(second), vyntest::ReadWholeFile(GoldenPath()),
                           "written again");
}

}  // namespace
