// A source that hands out its bytes a few at a time, for the watchers of a
// stream's first bytes, which must see the same whatever the reads' sizes.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <utility>

#include "io/byte_source.h"

namespace test_support {

// Hands out at most `most` bytes a read, then the end, or a failure in its
// place; counts the reads and the interrupts.
class ChunkSource final : public uniform::ByteSource {
 public:
  ChunkSource(std::string bytes, std::size_t most, bool fail_at_end = false)
      : bytes_(std::move(bytes)), most_(most), fail_at_end_(fail_at_end) {}
  long read(char* data, std::size_t n) override {
    ++reads;
    if (at_ == bytes_.size()) return fail_at_end_ ? -1 : 0;
    n = std::min({n, most_, bytes_.size() - at_});
    bytes_.copy(data, n, at_);
    at_ += n;
    return static_cast<long>(n);
  }
  void interrupt() override { ++interrupts; }

  int reads = 0;
  int interrupts = 0;

 private:
  std::string bytes_;
  std::size_t most_;
  bool fail_at_end_;
  std::size_t at_ = 0;
};

}  // namespace test_support
