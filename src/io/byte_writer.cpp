#include "io/byte_writer.h"

namespace uniform {

ByteWriter::ByteWriter(ByteSink& sink, std::size_t capacity)
    : sink_(sink),
      capacity_(capacity == 0 ? 1 : capacity),
      buffer_(new char[capacity_]) {}

bool ByteWriter::flush() {
  if (used_ != 0 && !failed_ && !sink_.write(buffer_.get(), used_)) {
    failed_ = true;
  }
  used_ = 0;
  return !failed_;
}

void ByteWriter::write_slow(const char* data, std::size_t n) {
  flush();
  if (n >= capacity_) {
    // A block at least as large as the buffer goes straight to the sink.
    if (!failed_ && !sink_.write(data, n)) failed_ = true;
    return;
  }
  std::memcpy(buffer_.get(), data, n);
  used_ = n;
}

}  // namespace uniform
