#include "io/text_mode.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace uniform {

namespace {

// The first byte c in data[0, n), or null, eight bytes at a time. Text mode
// is the Windows programs' alone, and there the C runtime's memchr (Wine's
// msvcrt's, at least) looks at a byte at a time: it took a third of
// uniform.exe's time under Wine.
const char* find_byte(const char* data, std::size_t n, char c) {
  constexpr std::uint64_t ones = 0x0101010101010101;
  constexpr std::uint64_t highs = ones << 7;
  const std::uint64_t pattern = ones * static_cast<unsigned char>(c);
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t word;
    std::memcpy(&word, data + i, 8);
    const std::uint64_t x = word ^ pattern;
    if (((x - ones) & ~x & highs) != 0) break;  // a byte of x is zero
  }
  for (; i < n; ++i) {
    if (data[i] == c) return data + i;
  }
  return nullptr;
}

// The bytes of data[0, n) before the first CR or end-of-text byte: they
// pass as they are, copied as a run rather than byte by byte.
std::size_t plain_run(const char* data, std::size_t n, char end_of_text) {
  if (const char* cr = find_byte(data, n, '\r')) {
    n = static_cast<std::size_t>(cr - data);
  }
  if (const char* eot = find_byte(data, n, end_of_text)) {
    n = static_cast<std::size_t>(eot - data);
  }
  return n;
}

}  // namespace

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
    const std::size_t run = plain_run(
        buffer_.get() + next_, std::min(filled_ - next_, n - out), end_of_text);
    if (run != 0) {
      std::memcpy(data + out, buffer_.get() + next_, run);
      out += run;
      next_ += run;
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
  const char* const end = data + n;
  while (data != end) {
    if (capacity_ - used < 2) {
      if (!raw_.write(buffer_.get(), used)) return false;
      used = 0;
    }
    // The bytes up to the next newline, as many as leave room for a CR LF.
    const std::size_t room =
        std::min(capacity_ - used - 1, static_cast<std::size_t>(end - data));
    const char* newline = find_byte(data, room, '\n');
    const std::size_t run =
        newline != nullptr ? static_cast<std::size_t>(newline - data) : room;
    std::memcpy(buffer_.get() + used, data, run);
    used += run;
    data += run;
    if (newline != nullptr) {
      buffer_[used++] = '\r';
      buffer_[used++] = '\n';
      ++data;
    }
  }
  return used == 0 || raw_.write(buffer_.get(), used);
}

}  // namespace uniform
