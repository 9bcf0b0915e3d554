// Where bytes end up: a file, standard output, or memory in tests.
#pragma once

#include <cstddef>
#include <string>

namespace uniform {

class ByteSink {
 public:
  virtual ~ByteSink() = default;
  // Writes all n bytes or reports failure; a sink never writes part silently.
  virtual bool write(const char* data, std::size_t n) = 0;
};

class StringSink final : public ByteSink {
 public:
  bool write(const char* data, std::size_t n) override {
    bytes.append(data, n);
    return true;
  }
  std::string bytes;
};

}  // namespace uniform
