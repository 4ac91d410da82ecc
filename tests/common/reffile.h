// The reference results beside the shared networks (NAME.ref): cases of
// evidence with the probability of the evidence and exact marginals.
#ifndef VYN_TESTS_REFFILE_H
#define VYN_TESTS_REFFILE_H

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace vyntest {

struct RefCase {
  std::vector<std::pair<std::string, int>> evidence;  // identifier, outcome index
  double probEvidence = -1.0;                           // -1 for a case without evidence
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

// The .ref files of the shared networks' folder, sorted.
inline std::vector<std::filesystem::path> RefFiles(const std::string& sharedDir) {
  std::vector<std::filesystem::path> refs;
  for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(sharedDir) / "vyn")) {
    if (entry.path().extension() == ".ref") refs.push_back(entry.path());
  }
  std::sort(refs.begin(), refs.end());
  return refs;
}

}  // namespace vyntest

#endif  // VYN_TESTS_REFFILE_H
