// Readers of the descriptive files of the shared data folder: the MANIFEST
// of the converted networks (counts per file) and the NAME.ref files of
// reference marginals, the check of a network against one case of them, and
// the counts of a network that the readers' tests state per file.
#ifndef VYN_TESTS_SHAREDDATA_H
#define VYN_TESTS_SHAREDDATA_H

#include "foundation/dmatrix.h"
#include "foundation/errorstrings.h"
#include "netcompare.h"
#include "network/network.h"
#include "network/node.h"
#include "network/nodedef.h"
#include "network/nodeval.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace vyntest {

struct ManifestEntry {
  std::string file;
  long long nodes = -1;
  long long arcs = -1;
  long long outcomes = -1;
  long long entries = -1;
};

// Lines "file nodes=N arcs=N outcomes=N cpt_entries=N"; "#" starts a comment.
inline std::vector<ManifestEntry> ReadManifest(const std::string& path) {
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

// What a read built, summed over the nodes.
struct Counts {
  long long nodes = 0;
  long long arcs = 0;
  long long outcomes = 0;  // summed over the nodes with outcomes
  long long entries = 0;   // table entries summed over the nodes
  int decisions = 0;
  int utilities = 0;
};

inline Counts CountsOf(VYN_network& net) {
  Counts c;
  c.nodes = net.GetNumberOfNodes();
  for (int h = net.GetFirstNode(); h >= 0; h = net.GetNextNode(h)) {
    c.arcs += net.NumParents(h);
    VYN_nodeDefinition* def = net.GetNode(h)->Definition();
    if (def == nullptr) continue;
    if (def->GetType() == VYN_LIST) c.decisions++;
    if (def->GetType() == VYN_TABLE) c.utilities++;
    if (def->GetNumberOfOutcomes() > 0) c.outcomes += def->GetNumberOfOutcomes();
    c.entries += static_cast<long long>(TableOf(net, h).size());
  }
  return c;
}

inline void ExpectCounts(const Counts& got, const Counts& want) {
  EXPECT_EQ(got.nodes, want.nodes);
  EXPECT_EQ(got.arcs, want.arcs);
  EXPECT_EQ(got.outcomes, want.outcomes);
  EXPECT_EQ(got.entries, want.entries);
  EXPECT_EQ(got.decisions, want.decisions);
  EXPECT_EQ(got.utilities, want.utilities);
}

// One case of a .ref file: hard evidence (identifier, outcome), the
// probability of that evidence (-1 for the case without evidence) and the
// marginal of every node.
struct RefCase {
  std::vector<std::pair<std::string, int>> evidence;
  double probEvidence = -1.0;
  std::map<std::string, std::vector<double>> marginals;
};

inline std::vector<RefCase> ReadRef(const std::string& path) {
  std::vector<RefCase> cases;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string key;
    words >> key;
    if (key == "case") {
      cases.emplace_back();
    } else if (key == "evidence" && !cases.empty()) {
      std::string item;
      while (words >> item) {
        std::size_t eq = item.find('=');
        cases.back().evidence.emplace_back(item.substr(0, eq), std::stoi(item.substr(eq + 1)));
      }
    } else if (key == "probevidence" && !cases.empty()) {
      words >> cases.back().probEvidence;
    } else if (key == "marginal" && !cases.empty()) {
      std::string id;
      words >> id;
      std::vector<double>& m = cases.back().marginals[id];
      double x;
      while (words >> x) m.push_back(x);
    }
  }
  return cases;
}

// Replaces the network's evidence by the case's.
inline void EnterEvidence(VYN_network& net, const RefCase& rc) {
  net.ClearAllEvidence();
  for (const auto& e : rc.evidence) {
    int h = net.FindNode(e.first.c_str());
    ASSERT_GE(h, 0) << e.first;
    VYN_nodeValue* v = net.GetNode(h)->Value();
    // Evidence that earlier evidence forced is already there.
    if (v->IsObserved() && v->GetEvidence() == e.second) continue;
    ASSERT_EQ(v->SetEvidence(e.second), VYN_NO_ERROR) << e.first;
  }
}

// Sets the case's evidence (after clearing all), updates the beliefs and
// compares every node's marginal with the reference to `tolerance`.
inline void ExpectReferenceMarginals(VYN_network& net, const RefCase& rc, double tolerance) {
  EnterEvidence(net, rc);
  if (::testing::Test::HasFatalFailure()) return;
  net.InvalidateAllBeliefs();
  ASSERT_EQ(net.UpdateBeliefs(), VYN_NO_ERROR);
  ASSERT_EQ(static_cast<int>(rc.marginals.size()), net.GetNumberOfNodes());
  for (const auto& m : rc.marginals) {
    int h = net.FindNode(m.first.c_str());
    ASSERT_GE(h, 0) << m.first;
    VYN_nodeValue* v = net.GetNode(h)->Value();
    ASSERT_TRUE(v->IsValueValid()) << m.first;
    VYN_Dmatrix* beliefs = nullptr;
    ASSERT_EQ(v->GetValue(&beliefs), VYN_NO_ERROR);
    ASSERT_EQ(static_cast<std::size_t>(beliefs->GetSize()), m.second.size()) << m.first;
    for (std::size_t s = 0; s < m.second.size(); ++s) {
      EXPECT_NEAR(beliefs->Subscript(static_cast<int>(s)), m.second[s], tolerance) << m.first;
    }
  }
}

}  // namespace vyntest

#endif  // VYN_TESTS_SHAREDDATA_H
