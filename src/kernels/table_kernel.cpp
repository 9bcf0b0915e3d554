// The portable fast kernel: a table look-up per byte finds the bytes that
// may start a trigger; only those are looked at further, byte by byte.
#include <array>
#include <cstdint>

#include "kernels/kernel.h"
#include "kernels/trigger_scan.h"
#include "rules/rule_book.h"

namespace uniform {

namespace {

// 1 for the bytes that a trigger or a zero byte can start with.
constexpr std::array<std::uint8_t, 256> candidate_table = [] {
  std::array<std::uint8_t, 256> t{};
  for (std::size_t b = 0; b < t.size(); ++b) {
    t[b] = static_cast<std::uint8_t>(
        rules::starts_trigger(static_cast<unsigned char>(b)) || b == 0);
  }
  return t;
}();

struct TableScanner {
  static std::uint64_t candidates(const unsigned char* p) {
    std::uint64_t m = 0;
    for (std::size_t i = 0; i < block; ++i) {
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
