// Reads a ByteSource one byte at a time through a large buffer.
#pragma once

#include <cstddef>
#include <memory>

#include "io/byte_source.h"

namespace uniform {

class ByteReader {
 public:
  static constexpr int end = -1;
  static constexpr std::size_t default_capacity = std::size_t{1} << 18;

  explicit ByteReader(ByteSource& source,
                      std::size_t capacity = default_capacity);
  ByteReader(const ByteReader&) = delete;
  ByteReader& operator=(const ByteReader&) = delete;

  // The next byte as 0..255, or end. A read error also gives end, and sets
  // failed(), so that the caller can tell the two apart.
  int get() {
    if (next_ == filled_ && !refill()) return end;
    return static_cast<unsigned char>(buffer_[next_++]);
  }

  bool failed() const { return failed_; }

 private:
  bool refill();

  ByteSource& source_;
  std::size_t capacity_;
  std::unique_ptr<char[]> buffer_;
  std::size_t next_ = 0;
  std::size_t filled_ = 0;
  bool done_ = false;
  bool failed_ = false;
};

}  // namespace uniform
