#include "io/utf8_sniffer.h"

#include <algorithm>
#include <utility>

namespace uniform {

namespace {

struct Lead {
  unsigned continuations;  // 0 with ill_formed: the byte may not start one
  unsigned char low;       // the first continuation's range
  unsigned char high;
  bool ill_formed;
};

// Unicode's table of well-formed sequences, C1 controls left out.
constexpr Lead lead_of(unsigned char b) {
  if (b < 0xC2) return {0, 0, 0, true};  // continuations, C0 and C1
  if (b == 0xC2) return {1, 0xA0, 0xBF, false};
  if (b <= 0xDF) return {1, 0x80, 0xBF, false};
  if (b == 0xE0) return {2, 0xA0, 0xBF, false};
  if (b == 0xED) return {2, 0x80, 0x9F, false};
  if (b <= 0xEF) return {2, 0x80, 0xBF, false};
  if (b == 0xF0) return {3, 0x90, 0xBF, false};
  if (b <= 0xF3) return {3, 0x80, 0xBF, false};
  if (b == 0xF4) return {3, 0x80, 0x8F, false};
  return {0, 0, 0, true};
}

}  // namespace

void Utf8Judge::take(std::string_view bytes) {
  for (const char c : bytes) {
    if (ruled_out_) return;
    const auto b = static_cast<unsigned char>(c);
    if (pending_ != 0) {
      if (b < low_ || b > high_) {
        ruled_out_ = true;
        continue;
      }
      low_ = 0x80;
      high_ = 0xBF;
      if (--pending_ == 0) ++sequences_;
    } else if (b >= 0x80) {
      const Lead lead = lead_of(b);
      ruled_out_ = lead.ill_formed;
      pending_ = lead.continuations;
      low_ = lead.low;
      high_ = lead.high;
    }
  }
}

Utf8Sniffer::Utf8Sniffer(ByteSource& raw, ByteSink& warnings,
                         std::string warning, std::size_t window)
    : raw_(raw),
      warnings_(warnings),
      warning_(std::move(warning)),
      window_left_(window) {}

long Utf8Sniffer::read(char* data, std::size_t n) {
  const long got = raw_.read(data, n);
  if (!watching_) return got;
  if (got < 0) {
    watching_ = false;
  } else if (got == 0) {
    conclude();
  } else {
    const std::size_t seen =
        std::min(static_cast<std::size_t>(got), window_left_);
    judge_.take({data, seen});
    window_left_ -= seen;
    if (judge_.ruled_out()) {
      watching_ = false;
    } else if (window_left_ == 0) {
      conclude();
    }
  }
  return got;
}

void Utf8Sniffer::conclude() {
  watching_ = false;
  // One write of the whole line: standard error is unbuffered, so the line
  // reaches it whole. A failed write changes nothing of the run.
  if (judge_.looks_like_utf8()) {
    static_cast<void>(warnings_.write(warning_.data(), warning_.size()));
  }
}

}  // namespace uniform
