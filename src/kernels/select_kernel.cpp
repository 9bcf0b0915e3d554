// Which kernels this processor runs, and the choice of the best, made once.
#include <array>
#include <cassert>
#include <cstddef>
#include <iterator>
#include <string_view>

#include "kernels/kernel.h"
#include "rules/byte_classes.h"

namespace uniform {

extern const Kernel table_kernel;
#if defined(__x86_64__) || defined(__i386__)
extern const Kernel sse2_kernel;
extern const Kernel avx2_kernel;
#endif

namespace {

bool always() { return true; }

#if defined(__x86_64__) || defined(__i386__)
bool has_sse2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("sse2");
}
bool has_avx2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
}
#endif

// Every kernel, with what the processor needs for it, from the plainest to
// the fastest: the best one is the last that the processor runs. A new
// kernel is one more row.
struct Entry {
  const Kernel* kernel;
  bool (*runs_here)();
};

const Entry kernel_table[] = {
    {&reference_kernel, always},
    {&table_kernel, always},
#if defined(__x86_64__) || defined(__i386__)
    {&sse2_kernel, has_sse2},
    {&avx2_kernel, has_avx2},
#endif
};

// The kernels this processor runs, worked out once; room for every row, so
// that no list of them can overflow.
struct KernelList {
  std::array<const Kernel*, std::size(kernel_table)> kernels{};
  std::size_t count = 0;
};

const KernelList& kernel_list() {
  static const KernelList list = [] {
    KernelList l;
    for (const Entry& e : kernel_table) {
      if (e.runs_here()) l.kernels[l.count++] = e.kernel;
    }
    return l;
  }();
  return list;
}

}  // namespace

std::span<const Kernel* const> available_kernels() {
  const KernelList& list = kernel_list();
  return {list.kernels.data(), list.count};
}

const Kernel& best_kernel() {
  static const Kernel& best = *available_kernels().back();
  return best;
}

const Kernel* find_kernel(std::string_view name) {
  for (const Kernel* k : available_kernels()) {
    if (name == k->name) return k;
  }
  return nullptr;
}

void normalise_piece(const Kernel& kernel, std::string_view piece,
                     bool continues_line, PieceBuffer& out) {
  // A piece ends with a separator whose rule looks at nothing after it.
  assert(piece.empty() ||
         is_hard_separator(static_cast<unsigned char>(piece.back())) ||
         piece.back() == ':');
  const std::size_t mark = out.size();
  if (kernel.normalise(piece, continues_line, out)) return;
  out.resize(mark);
  reference_kernel.normalise(piece, continues_line, out);
}

}  // namespace uniform
