// The portable fast kernel: a table look-up per byte finds the bytes that
// may start a trigger; only those are looked at further.
#include <array>
#include <cstdint>

#include "kernel.h"
#include "trigger_scan.h"

namespace uniform {

namespace {

enum : std::uint8_t { plain = 0, maybe_trigger = 1, newline = 2, zero = 4 };

constexpr std::array<std::uint8_t, 256> kind_table = [] {
  std::array<std::uint8_t, 256> t{};
  for (int b = '0'; b <= '9'; ++b) t[b] = maybe_trigger;
  for (int b : {'@', 'w', 'f', 'h'}) t[b] = maybe_trigger;
  t['\n'] = newline;
  t[0] = zero;
  return t;
}();

struct TableScanner {
  static trigger_scan::BlockMasks scan(const unsigned char* p) {
    trigger_scan::BlockMasks m;
    std::uint8_t seen = 0;
    for (std::size_t i = 0; i < trigger_scan::block; ++i) {
      const std::uint8_t kind = kind_table[p[i]];
      seen |= kind;
      m.newlines |= std::uint64_t{kind == newline} << i;
      if (kind == maybe_trigger &&
          trigger_scan::trigger_at(p, i, i + 1 + trigger_scan::lookahead)) {
        m.triggers |= std::uint64_t{1} << i;
      }
    }
    m.zero_byte = (seen & zero) != 0;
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
