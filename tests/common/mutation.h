// The seeded mutation ("fuzz") loop of the readers' tests: mutated copies of
// seed documents (byte flips, cuts, insertions of random bytes and of the
// format's own characters, deletions) are written to a file and handed to a
// reader, which must neither crash nor hang. Fixed seed; the number of cases
// and the time are bounded.
#ifndef VYN_TESTS_MUTATION_H
#define VYN_TESTS_MUTATION_H

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace vyntest {

struct MutationLoop {
  std::vector<std::string> seeds;  // the documents to mutate
  std::string specials;            // characters that matter to the format
  std::string path;                // the file each mutant is written to
  unsigned randomSeed = 20240611u;
  int maxCases = 3000;
  std::chrono::seconds budget{60};
};

// Runs `read` on each mutant's file; returns the number of cases run.
inline int RunMutationLoop(const MutationLoop& loop, const std::function<void(const std::string& path)>& read) {
  if (loop.seeds.empty()) return 0;
  std::mt19937 random(loop.randomSeed);
  const auto start = std::chrono::steady_clock::now();
  int cases = 0;
  for (; cases < loop.maxCases; ++cases) {
    if (std::chrono::steady_clock::now() - start > loop.budget) break;
    std::string text = loop.seeds[random() % loop.seeds.size()];
    int edits = 1 + static_cast<int>(random() % 8);
    for (int e = 0; e < edits && !text.empty(); ++e) {
      std::size_t at = random() % text.size();
      switch (random() % 5) {
        case 0:
          text[at] = static_cast<char>(text[at] ^ (1 << (random() % 8)));
          break;
        case 1:
          text.resize(at);
          break;
        case 2:
          text.insert(at, 1, static_cast<char>(random() % 256));
          break;
        case 3:
          if (!loop.specials.empty()) text.insert(at, 1, loop.specials[random() % loop.specials.size()]);
          break;
        default:
          text.erase(at, 1 + random() % 16);
          break;
      }
    }
    std::ofstream(loop.path, std::ios::binary | std::ios::trunc) << text;
    read(loop.path);
  }
  return cases;
}

// The contents of every file with the extension in the folders (missing
// folders are passed over), in a fixed order: the seeds of a loop.
inline std::vector<std::string> FileContents(const std::vector<std::filesystem::path>& folders,
                                             const std::string& extension) {
  std::vector<std::filesystem::path> paths;
  for (const std::filesystem::path& dir : folders) {
    if (!std::filesystem::is_directory(dir)) continue;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
      if (entry.is_regular_file() && entry.path().extension() == extension) paths.push_back(entry.path());
    }
  }
  std::sort(paths.begin(), paths.end());
  std::vector<std::string> out;
  for (const std::filesystem::path& p : paths) {
    std::ifstream in(p, std::ios::binary);
    out.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return out;
}

}  // namespace vyntest

#endif  // VYN_TESTS_MUTATION_H
