// The networks of the shared data folder (public networks converted to the
// native text format) read without a message, with the counts that the
// folder's MANIFEST gives: nodes, arcs, outcomes summed over the nodes and
// table entries summed over the nodes.
#include <string>
#include <vector>

#include "formats/text/vyn.h"
#include "foundation/errorstrings.h"
#include "network/network.h"
#include "network/node.h"
#include "network/nodedef.h"
#include "shareddata.h"
#include "vyntest.h"

namespace vyn_shared_data_test {
namespace {

using vyntest::ManifestEntry;
using vyntest::ReadManifest;

class VynSharedDataTest : public vyntest::VynTest {};

TEST_F(VynSharedDataTest, EveryNetworkReadsWithTheManifestCounts) {
  VYN_REQUIRE_SHARED_DATA(dir);
  std::vector<ManifestEntry> manifest = ReadManifest(dir + "/vyn/MANIFEST");
  ASSERT_FALSE(manifest.empty());
  for (const ManifestEntry& e : manifest) {
    SCOPED_TRACE(e.file);
    VYN_network net;
    std::string path = dir + "/vyn/" + e.file;
    ASSERT_EQ(net.ReadFile(path.c_str(), VYN_FORMAT_BY_EXTENSION, nullptr), VYN_NO_ERROR)
        << ErrorH.GetLastErrorMessage();
    EXPECT_EQ(ErrorH.GetErrorMessage(0), nullptr) << ErrorH.GetErrorMessage(0);
    ErrorH.Flush();

    long long arcs = 0;
    long long outcomes = 0;
    long long entries = 0;
    for (int h = net.GetFirstNode(); h >= 0; h = net.GetNextNode(h)) {
      arcs += net.NumParents(h);
      VYN_nodeDefinition* def = net.GetNode(h)->Definition();
      ASSERT_NE(def, nullptr);
      outcomes += def->GetNumberOfOutcomes();
      entries += def->GetSize();
    }
    EXPECT_EQ(net.GetNumberOfNodes(), e.nodes);
    EXPECT_EQ(arcs, e.arcs);
    EXPECT_EQ(outcomes, e.outcomes);
    EXPECT_EQ(entries, e.entries);
  }
}

}  // namespace
}  // namespace vyn_shared_data_test
