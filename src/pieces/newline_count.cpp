#include "pieces/newline_count.h"

#include <array>
#include <cstdint>

namespace uniform {

namespace {

// Into byte-wide counters, a row of them as wide as a register, for as
// many rows as cannot overflow them: compilers make one compare and one
// subtract per register of bytes of that, and add the counters up once per
// 255 rows. A single byte-wide sum (or std::count) is added up, or
// widened, far more often.
[[gnu::always_inline]] inline std::size_t count_in_rows(const char* data,
                                                        std::size_t n) {
  constexpr std::size_t row = 32;
  constexpr std::size_t rows = 255;
  std::size_t total = 0;
  while (n >= row) {
    const std::size_t k = n / row < rows ? n / row : rows;
    n -= k * row;
    std::uint8_t counts[row] = {};
    for (std::size_t r = 0; r < k; ++r, data += row) {
      for (std::size_t i = 0; i < row; ++i) {
        counts[i] = static_cast<std::uint8_t>(counts[i] + (data[i] == '\n'));
      }
    }
    for (const std::uint8_t c : counts) total += c;
  }
  for (std::size_t i = 0; i < n; ++i) total += data[i] == '\n';
  return total;
}

std::size_t count_portable(const char* data, std::size_t n) {
  return count_in_rows(data, n);
}

#if defined(__x86_64__) || defined(__i386__)
[[gnu::target("avx2")]] std::size_t count_avx2(const char* data,
                                               std::size_t n) {
  return count_in_rows(data, n);
}
#endif

struct CounterList {
  std::array<NewlineCounter, 2> counters{};
  std::size_t count = 0;
};

// Asked of the processor once, as the kernels are: the answer cannot
// change while the program runs.
const CounterList& counter_list() {
  static const CounterList list = [] {
    CounterList l;
    l.counters[l.count++] = {"portable", count_portable};
#if defined(__x86_64__) || defined(__i386__)
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2")) {
      l.counters[l.count++] = {"avx2", count_avx2};
    }
#endif
    return l;
  }();
  return list;
}

}  // namespace

std::span<const NewlineCounter> newline_counters() {
  const CounterList& list = counter_list();
  return {list.counters.data(), list.count};
}

std::size_t count_newlines(const char* data, std::size_t n) {
  static const auto best = newline_counters().back().count;
  return best(data, n);
}

}  // namespace uniform
