#include "io/compression_sniffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/chunk_source.h"
#include "support/compressed_texts.h"
#include "support/repository_texts.h"

namespace {

using test_support::compressed_texts;
using test_support::not_compressed;
using uniform::Compression;
using uniform::CompressionSniffer;

using test_support::ChunkSource;

struct Watched {
  std::string bytes;               // all that the reads gave
  std::vector<std::string> found;  // "format decompressor", a call each
  int reads = 0;
  int found_in = 0;  // the read in which it was called, from 1
};

Watched watch(ChunkSource& raw, std::size_t chunk) {
  Watched w;
  CompressionSniffer sniffer(raw, [&](const Compression& c) {
    w.found.push_back(std::string(c.format) + " " +
                      std::string(c.decompressor));
    w.found_in = w.reads;
  });
  std::vector<char> buffer(chunk);
  for (;;) {
    ++w.reads;
    const long n = sniffer.read(buffer.data(), buffer.size());
    if (n <= 0) break;
    w.bytes.append(buffer.data(), static_cast<std::size_t>(n));
  }
  sniffer.read(buffer.data(), buffer.size());  // after the end: no new call
  return w;
}

const std::size_t chunks[] = {1, 3, 1 << 16};

TEST(CompressionSniffer, NamesEachFormatOnceAndPassesEveryByte) {
  for (const auto& c : compressed_texts) {
    const std::string want = std::string(c.format) + " " + c.decompressor;
    for (const std::size_t chunk : chunks) {
      for (const std::string& bytes : {c.bytes, c.bytes + "\n mais texto"}) {
        ChunkSource raw(bytes, chunk);
        const Watched w = watch(raw, chunk);
        EXPECT_EQ(w.bytes, bytes) << want << ", reads of " << chunk;
        EXPECT_EQ(w.found, std::vector<std::string>{want})
            << want << ", reads of " << chunk;
      }
    }
  }
}

// A byte a read: the call comes with the signature's last byte.
TEST(CompressionSniffer, CallsAsSoonAsTheSignatureIsWhole) {
  const int signature_sizes[] = {3, 10, 10, 6, 4};
  std::size_t i = 0;
  for (const auto& c : compressed_texts) {
    ChunkSource raw(c.bytes, 1);
    EXPECT_EQ(watch(raw, 1).found_in, signature_sizes[i++]) << c.format;
  }
}

TEST(CompressionSniffer, NothingForTextThatOnlyOpensLikeASignature) {
  for (const std::string& bytes : not_compressed) {
    for (const std::size_t chunk : chunks) {
      ChunkSource raw(bytes, chunk);
      const Watched w = watch(raw, chunk);
      EXPECT_EQ(w.bytes, bytes) << bytes << ", reads of " << chunk;
      EXPECT_TRUE(w.found.empty()) << bytes << ", reads of " << chunk;
    }
  }
}

TEST(CompressionSniffer, AReadThatFailsFirstEndsTheWatch) {
  // Four bytes of bzip2's ten, then an error.
  ChunkSource raw("BZh9", 2, /*fail_at_end=*/true);
  bool called = false;
  CompressionSniffer sniffer(raw, [&](const Compression&) { called = true; });
  char buffer[16];
  EXPECT_EQ(sniffer.read(buffer, sizeof buffer), 2);
  EXPECT_EQ(sniffer.read(buffer, sizeof buffer), 2);
  EXPECT_EQ(sniffer.read(buffer, sizeof buffer), -1);
  EXPECT_FALSE(called);
}

// The repository's text fixtures, for the program and its fuzzers.
TEST(CompressionSniffer, NoTextFixtureOfTheRepository) {
  const auto texts = test_support::repository_texts();
  for (const auto& [path, bytes] : texts) {
    uniform::CompressionJudge judge;
    judge.take(bytes.substr(0, uniform::CompressionJudge::longest));
    EXPECT_EQ(judge.found(), nullptr) << path;
  }
  EXPECT_GE(texts.size(), 8u);
}

}  // namespace
