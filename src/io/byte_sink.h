// Where bytes end up: a file, standard output, or a string in memory (the
// in-memory calls' result).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace uniform {

class ByteSink {
 public:
  virtual ~ByteSink() = default;
  // Writes all n bytes or reports failure; a sink never writes part silently.
  virtual bool write(const char* data, std::size_t n) = 0;

  // A sink that can take bytes back: how many it holds, and cutting it back
  // to its first `size` of them, writing on from there. A word too long to
  // hold in memory is written out as it is read, and cut back if it turns
  // out to need a label. Sinks that cannot (pipes, the console) say nothing.
  virtual std::optional<std::uint64_t> size() const { return std::nullopt; }
  virtual bool cut_back(std::uint64_t /*size*/) { return false; }
};

class StringSink final : public ByteSink {
 public:
  bool write(const char* data, std::size_t n) override {
    bytes.append(data, n);
    return true;
  }
  std::optional<std::uint64_t> size() const override { return bytes.size(); }
  bool cut_back(std::uint64_t size) override {
    if (size > bytes.size()) return false;
    bytes.resize(static_cast<std::size_t>(size));
    return true;
  }
  std::string bytes;
};

}  // namespace uniform
