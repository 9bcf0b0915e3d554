// Telling UTF-8 input from the Latin-1 that uniform reads, by the first
// bytes of it, as they are read.
//
// The rule: the window (the first 64 KiB read) is well-formed UTF-8 and
// holds at least one whole multi-byte sequence. Well-formed is Unicode's
// own table, which leaves out the overlong forms (C0, C1, E0 80-9F,
// F0 80-8F), the surrogates (ED A0-BF) and all above U+10FFFF (F4 90-BF,
// F5-FF). It leaves out the C1 controls as well (C2 80-9F): UTF-8 text has
// no use for them, while text written as Windows-1252 and read as Latin-1
// puts its quotes and dashes (80-9F) after "Â" there.
//
// Why that is enough: in Latin-1 text, a lower-case accented letter (E0-FF)
// is a lead byte that wants two or three bytes of 80-BF after it (or, from
// F5 on: õ ú ü, may not stand at all), and 80-BF are controls and symbols,
// never letters; so "não", "é" or "ç" followed by a letter, a space or a
// full stop breaks it at once, and so does ª º ° « » after anything but an
// accented letter. A window of Latin-1 prose is ill formed within its first
// accented word. ASCII alone is well formed but holds no sequence, and its
// bytes mean the same text either way.
//
// Why no rule beyond that: the pairs Latin-1 can make well formed (an
// upper-case letter, then a symbol or a no-break space: "AMANHÃ»") are the
// very bytes of UTF-8's accented letters ("Ã»" is "û"), so no test of the
// sequences themselves tells them apart; only a text made of nothing else
// would be taken, and that is a line or two of capitals, not prose.
//
// A sequence cut by the end of the window is not held against it: the
// window ends where the reads happened to stop, not where the text does.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "io/byte_sink.h"
#include "io/byte_source.h"

namespace uniform {

// The rule above, taken a few bytes at a time, so that nothing has to be
// kept of what it has seen.
class Utf8Judge {
 public:
  void take(std::string_view bytes);
  // An ill-formed sequence has been seen: nothing after it can change that.
  bool ruled_out() const { return ruled_out_; }
  // The verdict if the window ends here.
  bool looks_like_utf8() const { return !ruled_out_ && sequences_ != 0; }

 private:
  unsigned pending_ = 0;  // continuation bytes still due
  // Where the next continuation byte must lie: narrower than 80-BF only
  // for the first after a lead that some forms of it are not allowed.
  unsigned char low_ = 0x80;
  unsigned char high_ = 0xBF;
  std::size_t sequences_ = 0;
  bool ruled_out_ = false;
};

// Passes the reads of a source through unchanged, judging their first
// window bytes on the way, so that a stream (a pipe, a FIFO) is read once.
// As soon as the window is whole, or the input ends before it is, a
// window that looks like UTF-8 gets `warning` written to `warnings`, once,
// from the thread that made the read. A read that fails ends the watch
// without a verdict: the run has its own error to report then.
class Utf8Sniffer final : public ByteSource {
 public:
  static constexpr std::size_t default_window = std::size_t{1} << 16;

  Utf8Sniffer(ByteSource& raw, ByteSink& warnings, std::string warning,
              std::size_t window = default_window);
  long read(char* data, std::size_t n) override;
  void interrupt() override { raw_.interrupt(); }

 private:
  void conclude();

  ByteSource& raw_;
  ByteSink& warnings_;
  std::string warning_;
  std::size_t window_left_;
  Utf8Judge judge_;
  bool watching_ = true;
};

}  // namespace uniform
