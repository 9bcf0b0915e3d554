// A source and a sink over a caller's callbacks: each remembers the error
// of the first failure on whichever thread it happened, for the report made
// after the run.
#pragma once

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <functional>

#include "io/byte_sink.h"
#include "io/byte_source.h"

namespace uniform {

class FunctionSource final : public ByteSource {
 public:
  explicit FunctionSource(const std::function<long(char*, std::size_t)>& read)
      : read_(read) {}
  long read(char* data, std::size_t n) override {
    if (failed_) return -1;
    errno = 0;
    const long got = read_(data, n);
    if (got >= 0 && static_cast<std::size_t>(got) <= n) return got;
    error_ = got < 0 ? errno : EIO;
    failed_ = true;
    return -1;
  }
  int error() const { return error_; }

 private:
  const std::function<long(char*, std::size_t)>& read_;
  bool failed_ = false;
  int error_ = 0;
};

class FunctionSink final : public ByteSink {
 public:
  explicit FunctionSink(
      const std::function<bool(const char*, std::size_t)>& write)
      : write_(write) {}
  bool write(const char* data, std::size_t n) override {
    errno = 0;
    if (write_(data, n)) return true;
    error_.store(errno);
    return false;
  }
  int error() const { return error_.load(); }

 private:
  const std::function<bool(const char*, std::size_t)>& write_;
  std::atomic<int> error_{0};
};

}  // namespace uniform
