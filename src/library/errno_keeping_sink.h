// The file call's output sink, which keeps the system's code for a failed
// write on whichever thread it happened, for the error thrown after the
// run.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "io/byte_sink.h"
#include "platform/errors.h"

namespace uniform {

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
