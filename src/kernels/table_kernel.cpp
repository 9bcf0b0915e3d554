// The portable fast kernel: one table look-up per byte finds the bytes that
// may start a trigger, or that need counting or declining.
#include <array>
#include <cstdint>

#include "kernel.h"
#include "trigger_scan.h"

namespace uniform {

namespace {

enum : std::uint8_t { plain = 0, maybe_trigger = 1, newline = 2, zero = 3 };

constexpr std::array<std::uint8_t, 256> kind_table = [] {
  std::array<std::uint8_t, 256> t{};
  for (int b = '0'; b <= '9'; ++b) t[b] = maybe_trigger;
  for (int b : {'@', 'w', 'f', 'h'}) t[b] = maybe_trigger;
  t['\n'] = newline;
  t[0] = zero;
  return t;
}();

struct TableFinder {
  static trigger_scan::Stop find(const unsigned char* p, std::size_t from,
                                 std::size_t n, std::uint64_t& lines) {
    for (std::size_t i = from; i < n; ++i) {
      switch (kind_table[p[i]]) {
        case plain:
          break;
        case maybe_trigger:
          if (trigger_scan::trigger_at(p, i, n)) return {i, false};
          break;
        case newline:
          ++lines;
          break;
        default:
          return {i, true};
      }
    }
    return {n, false};
  }
};

PieceResult normalise_table(std::string_view piece, bool continues_line,
                            PieceBuffer& out) {
  return trigger_scan::normalise<TableFinder>(piece, continues_line, out);
}

}  // namespace

extern const Kernel table_kernel{"table", normalise_table};

}  // namespace uniform
