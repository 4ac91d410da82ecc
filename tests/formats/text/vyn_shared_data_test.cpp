// The networks of the shared data folder (public networks converted to the
// native text format) read without a message, with the counts that the
// folder's MANIFEST gives: nodes, arcs, outcomes summed over the nodes and
// table entries summed over the nodes.
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "formats/text/vyn.h"
#include "foundation/errorstrings.h"
#include "network/network.h"
#include "network/node.h"
#include "network/nodedef.h"
#include "vyntest.h"

namespace {

struct ManifestEntry {
  std::string file;
  long long nodes = -1;
  long long arcs = -1;
  long long outcomes = -1;
  long long entries = -1;
};

// Lines "file nodes=N arcs=N outcomes=N cpt_entries=N"; "#" starts a comment.
std::vector<ManifestEntry> ReadManifest(const std::string& path) {
  std::vector<ManifestEntry> out;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream words(line);
    ManifestEntry e;
    words >> e.file;
    std::string word;
    while (words >> word) {
      std::size_t eq = word.find('=');
      if (eq == std::string::npos) continue;
      std::string key = word.substr(0, eq);
      long long value = std::stoll(word.substr(eq + 1));
      if (key == "nodes") e.nodes = value;
      if (key == "arcs") e.arcs = value;
      if (key == "outcomes") e.outcomes = value;
      if (key == "cpt_entries") e.entries = value;
    }
    out.push_back(e);
  }
  return out;
}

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
