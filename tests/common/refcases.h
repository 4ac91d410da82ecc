// The reference marginals beside the shared networks (NAME.ref beside
// NAME.vyn in ../shared/data/vyn): reading them and entering a case's
// evidence.
#ifndef VYN_TESTS_REFCASES_H
#define VYN_TESTS_REFCASES_H

#include "foundation/errorstrings.h"
#include "network/network.h"
#include "network/node.h"
#include "network/nodeval.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace vyntest {

// One case of a .ref file: its evidence (identifier, outcome index), the
// probability of that evidence (-1 for the case without evidence) and the
// exact marginals of every node.
struct RefCase {
  std::vector<std::pair<std::string, int>> evidence;
  double probEvidence = -1.0;
  std::map<std::string, std::vector<double>> marginals;
};

inline std::vector<RefCase> ReadRef(const std::filesystem::path& path) {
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

// The .ref files of a folder, sorted by name.
inline std::vector<std::filesystem::path> RefFiles(const std::filesystem::path& dir) {
  std::vector<std::filesystem::path> refs;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.path().extension() == ".ref") refs.push_back(entry.path());
  }
  std::sort(refs.begin(), refs.end());
  return refs;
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

}  // namespace vyntest

#endif  // VYN_TESTS_REFCASES_H
