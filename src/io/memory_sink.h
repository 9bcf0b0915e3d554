// A sink over memory that the caller owns and has sized beforehand: bytes
// go straight to where the result is to stay.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>

#include "io/byte_sink.h"

namespace uniform {

class MemorySink final : public ByteSink {
 public:
  MemorySink(char* data, std::size_t capacity)
      : data_(data), capacity_(capacity) {}

  // Refuses what would not fit rather than writing past the memory.
  bool write(const char* data, std::size_t n) override {
    if (n > capacity_ - size_) return false;
    if (n != 0) std::memcpy(data_ + size_, data, n);
    size_ += n;
    return true;
  }
  std::optional<std::uint64_t> size() const override { return size_; }
  bool cut_back(std::uint64_t size) override {
    if (size > size_) return false;
    size_ = static_cast<std::size_t>(size);
    return true;
  }
  std::size_t written() const { return size_; }

 private:
  char* data_;
  std::size_t capacity_;
  std::size_t size_ = 0;
};

}  // namespace uniform
