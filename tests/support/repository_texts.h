// The text files the repository holds for the program and its fuzzers
// (samples/ and fuzz/corpus/), all of them Latin-1 text: what the
// sniffers must never take for another kind of input.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace test_support {

// Each file's path and bytes.
inline std::vector<std::pair<std::filesystem::path, std::string>>
repository_texts() {
  namespace fs = std::filesystem;
  const fs::path root(UNIFORM_SOURCE_DIR);
  std::vector<std::pair<fs::path, std::string>> texts;
  for (const char* folder : {"samples", "fuzz/corpus"}) {
    for (const auto& entry : fs::directory_iterator(root / folder)) {
      if (!entry.is_regular_file()) continue;
      std::ifstream in(entry.path(), std::ios::binary);
      texts.emplace_back(entry.path(),
                         std::string{std::istreambuf_iterator<char>(in),
                                     std::istreambuf_iterator<char>()});
    }
  }
  return texts;
}

}  // namespace test_support
