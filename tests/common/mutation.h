// Mutated copies of fixture files for the readers' never-crash tests: byte
// flips, cuts, insertions of random bytes and of the formats' own
// characters, and deletions, drawn from a caller's seeded generator.
#ifndef VYN_TESTS_MUTATION_H
#define VYN_TESTS_MUTATION_H

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace vyntest {

// One to eight random edits of text.
inline void MutateText(std::string& text, std::mt19937& random) {
  static const std::string specials = "{};=(),:|[]\"\\/*#%\n\r\t -.0123456789eE";
  const int edits = 1 + static_cast<int>(random() % 8);
  for (int e = 0; e < edits && !text.empty(); ++e) {
    const std::size_t at = random() % text.size();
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
        text.insert(at, 1, specials[random() % specials.size()]);
        break;
      default:
        text.erase(at, 1 + random() % 16);
        break;
    }
  }
}

// The contents of every file with the extension in the folders (missing
// folders are passed over), in a fixed order.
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
