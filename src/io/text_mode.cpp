#include "io/text_mode.h"

namespace uniform {

TextModeSource::TextModeSource(ByteSource& raw, std::size_t capacity)
    : raw_(raw),
      // Room for a kept CR and at least one byte after it.
      capacity_(capacity < 2 ? 2 : capacity),
      buffer_(new char[capacity_]) {}

bool TextModeSource::translatable() const {
  if (next_ == filled_) return false;
  // A CR as the last byte read may be the first half of a CR LF pair that
  // the next read completes.
  return buffer_[next_] != '\r' || next_ + 1 < filled_ || raw_done_;
}

bool TextModeSource::refill() {
  const std::size_t kept = filled_ - next_;
  if (kept != 0) buffer_[0] = buffer_[next_];
  next_ = 0;
  filled_ = kept;
  const long got = raw_.read(buffer_.get() + kept, capacity_ - kept);
  if (got < 0) {
    failed_ = true;
    return false;
  }
  if (got == 0) raw_done_ = true;
  filled_ += static_cast<std::size_t>(got);
  return true;
}

long TextModeSource::read(char* data, std::size_t n) {
  std::size_t out = 0;
  while (out < n) {
    if (!translatable()) {
      // Hand over what is ready rather than wait for more of a pipe.
      if (raw_done_ || out != 0) break;
      if (failed_ || !refill()) return -1;
      continue;
    }
    const char c = buffer_[next_];
    if (c == end_of_text) {
      // Nothing after it is ever read, not even from the raw source.
      raw_done_ = true;
      filled_ = next_;
      break;
    }
    if (c == '\r' && next_ + 1 < filled_ && buffer_[next_ + 1] == '\n') {
      data[out++] = '\n';
      next_ += 2;
      continue;
    }
    data[out++] = c;
    ++next_;
  }
  return static_cast<long>(out);
}

TextModeSink::TextModeSink(ByteSink& raw, std::size_t capacity)
    : raw_(raw),
      // Room for a whole CR LF pair.
      capacity_(capacity < 2 ? 2 : capacity),
      buffer_(new char[capacity_]) {}

bool TextModeSink::write(const char* data, std::size_t n) {
  std::size_t used = 0;
  for (std::size_t i = 0; i < n; ++i) {
    if (capacity_ - used < 2) {
      if (!raw_.write(buffer_.get(), used)) return false;
      used = 0;
    }
    if (data[i] == '\n') buffer_[used++] = '\r';
    buffer_[used++] = data[i];
  }
  return used == 0 || raw_.write(buffer_.get(), used);
}

}  // namespace uniform
