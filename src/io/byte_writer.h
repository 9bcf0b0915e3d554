// Buffers small writes into large blocks for a ByteSink.
#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <string_view>

#include "io/byte_sink.h"

namespace uniform {

// After the first failed write of the sink, further bytes are dropped and
// failed() stays true: the caller decides whether that ends the run.
class ByteWriter {
 public:
  static constexpr std::size_t default_capacity = std::size_t{1} << 18;

  explicit ByteWriter(ByteSink& sink, std::size_t capacity = default_capacity);
  ByteWriter(const ByteWriter&) = delete;
  ByteWriter& operator=(const ByteWriter&) = delete;

  void put(char c) {
    if (used_ == capacity_) flush();
    buffer_[used_++] = c;
  }

  void write(const char* data, std::size_t n) {
    if (n <= capacity_ - used_) {
      if (n == 0) return;  // data may be null then, which memcpy forbids
      std::memcpy(buffer_.get() + used_, data, n);
      used_ += n;
    } else {
      write_slow(data, n);
    }
  }

  void write(std::string_view s) { write(s.data(), s.size()); }

  // Hands the buffered bytes to the sink; false once any write has failed.
  bool flush();
  bool failed() const { return failed_; }

 private:
  void write_slow(const char* data, std::size_t n);

  ByteSink& sink_;
  std::size_t capacity_;
  std::unique_ptr<char[]> buffer_;
  std::size_t used_ = 0;
  bool failed_ = false;
};

}  // namespace uniform
