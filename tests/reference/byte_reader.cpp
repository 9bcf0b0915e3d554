#include "reference/byte_reader.h"

namespace uniform {

ByteReader::ByteReader(ByteSource& source, std::size_t capacity)
    : source_(source),
      capacity_(capacity == 0 ? 1 : capacity),
      buffer_(new char[capacity_]) {}

bool ByteReader::refill() {
  if (done_) return false;
  const long n = source_.read(buffer_.get(), capacity_);
  if (n <= 0) {
    // The end stays the end: nothing is read after it or after an error.
    done_ = true;
    failed_ = n < 0;
    return false;
  }
  next_ = 0;
  filled_ = static_cast<std::size_t>(n);
  return true;
}

}  // namespace uniform
