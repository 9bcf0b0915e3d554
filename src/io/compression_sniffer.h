// Telling compressed data from text by its first bytes, as they are read.
//
// gzip, bzip2, xz and zstd streams each open with a signature that text
// does not: gzip 1F 8B and its one method, deflate (08); xz FD "7zXZ" 00;
// zstd 28 B5 2F FD; bzip2 "BZh", the block size 1-9, then the magic of its
// first block or of its end. 1F and FD are bytes that Latin-1 and UTF-8
// text do not open with, and the ASCII that bzip2's signature starts with
// goes on in binary. An input that opens with one of them is normalised all
// the same, byte for byte as any other: the warning names the program that
// reads it as text.
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <string_view>

#include "io/byte_source.h"

namespace uniform {

struct Compression {
  std::string_view format;        // "gzip"
  std::string_view decompressor;  // the program that writes it out: "zcat"
};

// The signatures above, taken a few bytes at a time.
class CompressionJudge {
 public:
  // The longest signature: no verdict waits for more bytes than this.
  static constexpr std::size_t longest = 10;

  void take(std::string_view bytes);
  // A signature has been seen whole, or none can be any more.
  bool decided() const { return found_ != nullptr || ruled_out_; }
  // The format whose signature the input opens with, if any.
  const Compression* found() const { return found_; }

 private:
  void judge();

  std::array<unsigned char, longest> head_{};
  std::size_t size_ = 0;
  const Compression* found_ = nullptr;
  bool ruled_out_ = false;
};

// Passes the reads of a source through unchanged, judging their first
// bytes on the way, so that a stream (a pipe, a FIFO) is read once. As
// soon as a signature has been read whole, `found` is called, once, from
// the thread that made the read. A read that fails, or an end that comes
// first, ends the watch with no call.
class CompressionSniffer final : public ByteSource {
 public:
  CompressionSniffer(ByteSource& raw,
                     std::function<void(const Compression&)> found);
  long read(char* data, std::size_t n) override;
  void interrupt() override { raw_.interrupt(); }

 private:
  ByteSource& raw_;
  std::function<void(const Compression&)> found_;
  CompressionJudge judge_;
  bool watching_ = true;
};

}  // namespace uniform
