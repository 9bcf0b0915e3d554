// The portable fast kernel: a table look-up per byte finds the bytes that
// may start a trigger; only those are looked at further, byte by byte.
#include <array>
#include <cstdint>

#include "kernels/kernel.h"
#include "kernels/trigger_scan.h"

namespace uniform {

namespace {

enum : std::uint8_t { plain, candidate, newline };

// The bytes that a trigger or a zero byte can start with.
constexpr std::array<std::uint8_t, 256> kind_table = [] {
  std::array<std::uint8_t, 256> t{};
  for (unsigned char b = '0'; b <= '9'; ++b) t[b] = candidate;
  for (char b : {'@', 'w', 'f', 'h', '\0'}) {
    t[static_cast<unsigned char>(b)] = candidate;
  }
  t[static_cast<unsigned char>('\n')] = newline;
  return t;
}();

struct TableScanner {
  static trigger_scan::BlockMasks scan(const unsigned char* p) {
    trigger_scan::BlockMasks m;
    for (std::size_t i = 0; i < trigger_scan::block; ++i) {
      const std::uint8_t kind = kind_table[p[i]];
      m.candidates |= std::uint64_t{kind == candidate} << i;
      m.newlines |= std::uint64_t{kind == newline} << i;
    }
    return m;
  }
};

PieceResult normalise_table(std::string_view piece, bool continues_line,
                            PieceBuffer& out) {
  return trigger_scan::normalise<TableScanner>(piece, continues_line, out);
}

}  // namespace

extern const Kernel table_kernel{"table", normalise_table};

}  // namespace uniform
