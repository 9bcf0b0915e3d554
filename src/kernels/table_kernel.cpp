// The portable fast kernel: a table look-up per byte finds the bytes that
// may start a trigger; only those are looked at further, byte by byte.
#include <array>
#include <cstdint>

#include "kernels/kernel.h"
#include "kernels/trigger_scan.h"

namespace uniform {

namespace {

// 1 for the bytes that a trigger or a zero byte can start with.
constexpr std::array<std::uint8_t, 256> candidate_table = [] {
  std::array<std::uint8_t, 256> t{};
  for (unsigned char b = '0'; b <= '9'; ++b) t[b] = 1;
  for (char b : {'@', 'w', 'f', 'h', '\0'})
    t[static_cast<unsigned char>(b)] = 1;
  return t;
}();

struct TableScanner {
  static std::uint64_t candidates(const unsigned char* p) {
    std::uint64_t m = 0;
    for (std::size_t i = 0; i < trigger_scan::block; ++i) {
      m |= std::uint64_t{candidate_table[p[i]]} << i;
    }
    return m;
  }
};

bool normalise_table(std::string_view piece, bool continues_line,
                     PieceBuffer& out) {
  return trigger_scan::normalise<TableScanner>(piece, continues_line, out);
}

bool normalise_table_utf8(std::string_view piece, bool continues_line,
                          PieceBuffer& out) {
  return trigger_scan::normalise<TableScanner, trigger_scan::Utf8Text>(
      piece, continues_line, out);
}

}  // namespace

extern const Kernel table_kernel{"table", normalise_table,
                                 normalise_table_utf8};

}  // namespace uniform
