// Where bytes come from: a file, a pipe, or memory in tests.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string_view>

namespace uniform {

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Up to n bytes into data: the count read, 0 at the end, -1 on an error.
  virtual long read(char* data, std::size_t n) = 0;

  // Makes a read that is waiting for input (a pipe or FIFO that stays
  // silent) return -1 at once, and every read after it: a run that has
  // failed must not wait for its input. Any thread may call it.
  virtual void interrupt() {}
};

class StringSource final : public ByteSource {
 public:
  explicit StringSource(std::string_view bytes) : rest_(bytes) {}
  long read(char* data, std::size_t n) override {
    n = std::min(n, rest_.size());
    if (n != 0) std::memcpy(data, rest_.data(), n);
    rest_.remove_prefix(n);
    return static_cast<long>(n);
  }

 private:
  std::string_view rest_;
};

}  // namespace uniform
