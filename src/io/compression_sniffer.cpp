#include "io/compression_sniffer.h"

#include <algorithm>
#include <utility>

namespace uniform {

namespace {

constexpr Compression gzip{"gzip", "zcat"};
constexpr Compression bzip2{"bzip2", "bzcat"};
constexpr Compression xz{"xz", "xzcat"};
constexpr Compression zstd{"zstd", "zstdcat"};

// A byte of a signature: one value, or a range (bzip2's block size).
struct SignatureByte {
  unsigned char low;
  unsigned char high;
};

struct Signature {
  const Compression* format;
  std::size_t size;
  SignatureByte bytes[CompressionJudge::longest];
};

constexpr SignatureByte exactly(unsigned char b) { return {b, b}; }

constexpr Signature signatures[] = {
    {&gzip, 3, {exactly(0x1F), exactly(0x8B), exactly(0x08)}},
    {&xz,
     6,
     {exactly(0xFD), exactly('7'), exactly('z'), exactly('X'), exactly('Z'),
      exactly(0x00)}},
    {&zstd, 4, {exactly(0x28), exactly(0xB5), exactly(0x2F), exactly(0xFD)}},
    // "BZh", the block size, then the first block's magic (the digits of
    // pi in BCD) or, for an empty stream, the end's (those of sqrt(pi)).
    {&bzip2,
     10,
     {exactly('B'),
      exactly('Z'),
      exactly('h'),
      {'1', '9'},
      exactly(0x31),
      exactly(0x41),
      exactly(0x59),
      exactly(0x26),
      exactly(0x53),
      exactly(0x59)}},
    {&bzip2,
     10,
     {exactly('B'),
      exactly('Z'),
      exactly('h'),
      {'1', '9'},
      exactly(0x17),
      exactly(0x72),
      exactly(0x45),
      exactly(0x38),
      exactly(0x50),
      exactly(0x90)}},
};

// Whether the first `seen` bytes of head are those of the signature.
bool agrees(const Signature& s, const unsigned char* head, std::size_t seen) {
  for (std::size_t i = 0; i < seen; ++i) {
    if (head[i] < s.bytes[i].low || head[i] > s.bytes[i].high) return false;
  }
  return true;
}

}  // namespace

void CompressionJudge::take(std::string_view bytes) {
  if (decided()) return;
  const std::size_t more = std::min(bytes.size(), longest - size_);
  for (std::size_t i = 0; i < more; ++i) {
    head_[size_ + i] = static_cast<unsigned char>(bytes[i]);
  }
  size_ += more;
  judge();
}

void CompressionJudge::judge() {
  bool possible = false;
  for (const Signature& s : signatures) {
    const std::size_t seen = std::min(size_, s.size);
    if (!agrees(s, head_.data(), seen)) continue;
    if (seen == s.size) {
      found_ = s.format;
      return;
    }
    possible = true;
  }
  ruled_out_ = !possible;
}

CompressionSniffer::CompressionSniffer(
    ByteSource& raw, std::function<void(const Compression&)> found)
    : raw_(raw), found_(std::move(found)) {}

long CompressionSniffer::read(char* data, std::size_t n) {
  const long got = raw_.read(data, n);
  if (!watching_) return got;
  if (got <= 0) {
    watching_ = false;
    return got;
  }
  judge_.take({data, static_cast<std::size_t>(got)});
  if (judge_.decided()) {
    watching_ = false;
    if (const Compression* format = judge_.found()) found_(*format);
  }
  return got;
}

}  // namespace uniform
