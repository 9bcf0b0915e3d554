// A source and a sink over a caller's callbacks, and a sink that keeps the
// errno of a file's failed write: each remembers the error of the first
// failure on whichever thread it happened, for the report made after the run.
#pragma once

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <functional>
#include <optional>

#include "io/byte_sink.h"
#include "io/byte_source.h"
#include "platform/errors.h"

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

// Passes everything to a file's sink, keeping the system's code for a
// failed write.
class ErrnoKeepingSink final : public ByteSink {
 public:
  explicit ErrnoKeepingSink(ByteSink& sink) : sink_(sink) {}
  bool write(const char* data, std::size_t n) override {
    return kept(sink_.write(data, n));
  }
  std::optional<std::uint64_t> size() const override { return sink_.size(); }
  bool cut_back(std::uint64_t size) override {
    return kept(sink_.cut_back(size));
  }
  int error() const { return error_.load(); }

 private:
  bool kept(bool ok) {
    if (!ok) error_.store(static_cast<int>(platform::last_error()));
    return ok;
  }
  ByteSink& sink_;
  std::atomic<int> error_{0};
};

}  // namespace uniform
