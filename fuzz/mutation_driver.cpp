// A stand-in for libFuzzer where there is none for the target (a cross
// build run under qemu-user): runs a fuzz target on every seed, then on
// random mutations of the seeds, until the time is up. It has no coverage
// to guide it, so it finds less than libFuzzer in the same time; a
// mismatch aborts in the target, as under libFuzzer.
//
//   fuzz_TARGET_driver SEED_FOLDER SECONDS [RANDOM_SEED]
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size);

namespace {

constexpr std::size_t max_len = 4096;  // as scripts/test runs libFuzzer

// One of: a byte changed, inserted or removed, a run copied within the
// input, or the start of another seed put in front.
void mutate(std::string& s, const std::vector<std::string>& seeds,
            std::mt19937_64& rng) {
  const auto pick = [&](std::size_t n) {
    return static_cast<std::size_t>(rng() % (n == 0 ? 1 : n));
  };
  // Bytes the rules tell apart, more often than chance gives them.
  static const std::string rule_bytes = "wft@:.,/\n 09aZ\xE9\xC3\xAA\x80";
  const auto byte = [&] {
    return rng() % 2 ? rule_bytes[pick(rule_bytes.size())]
                     : static_cast<char>(rng());
  };
  switch (rng() % 5) {
    case 0:
      if (!s.empty()) s[pick(s.size())] = byte();
      break;
    case 1:
      s.insert(s.begin() + static_cast<std::ptrdiff_t>(pick(s.size() + 1)),
               byte());
      break;
    case 2:
      if (!s.empty()) s.erase(pick(s.size()), 1 + pick(8));
      break;
    case 3:
      if (!s.empty()) {
        const std::size_t from = pick(s.size());
        s.insert(pick(s.size() + 1), s.substr(from, 1 + pick(64)));
      }
      break;
    default: {
      const std::string& other = seeds[pick(seeds.size())];
      s = other.substr(0, pick(other.size() + 1)) + s;
    }
  }
  if (s.size() > max_len) s.resize(max_len);
}

void run(const std::string& s) {
  LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(s.data()),
                         s.size());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s SEED_FOLDER SECONDS [RANDOM_SEED]\n",
                 argv[0]);
    return 2;
  }
  std::vector<std::string> seeds;
  for (const auto& entry : std::filesystem::directory_iterator(argv[1])) {
    std::ifstream in(entry.path(), std::ios::binary);
    seeds.emplace_back(std::istreambuf_iterator<char>(in),
                       std::istreambuf_iterator<char>());
  }
  if (seeds.empty()) {
    std::fprintf(stderr, "%s: no seeds in %s\n", argv[0], argv[1]);
    return 2;
  }
  const auto seconds = std::chrono::seconds(std::atol(argv[2]));
  std::mt19937_64 rng(argc > 3 ? std::strtoull(argv[3], nullptr, 10)
                               : std::random_device()());
  for (const std::string& s : seeds) run(s);
  std::uint64_t runs = seeds.size();
  const auto end = std::chrono::steady_clock::now() + seconds;
  while (std::chrono::steady_clock::now() < end) {
    std::string s = seeds[rng() % seeds.size()];
    for (auto n = 1 + rng() % 8; n > 0; --n) mutate(s, seeds, rng);
    run(s);
    ++runs;
  }
  std::printf("%llu inputs, no mismatch\n",
              static_cast<unsigned long long>(runs));
  return 0;
}
