// Which kernels this processor runs, and the choice of the best, made once.
#include <array>
#include <cassert>
#include <cstddef>

#include "../byte_classes.h"
#include "kernel.h"

namespace uniform {

extern const Kernel table_kernel;
#if defined(__x86_64__) || defined(__i386__)
extern const Kernel sse2_kernel;
extern const Kernel avx2_kernel;
#endif

namespace {

struct KernelList {
  std::array<const Kernel*, 4> kernels{};
  std::size_t count = 0;
  void add(const Kernel& k) { kernels[count++] = &k; }
};

KernelList detect() {
  KernelList list;
  list.add(reference_kernel);
  list.add(table_kernel);
#if defined(__x86_64__) || defined(__i386__)
  __builtin_cpu_init();
  if (__builtin_cpu_supports("sse2")) list.add(sse2_kernel);
  if (__builtin_cpu_supports("avx2")) list.add(avx2_kernel);
#endif
  return list;
}

const KernelList& kernel_list() {
  static const KernelList list = detect();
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

std::uint64_t normalise_piece(const Kernel& kernel, std::string_view piece,
                              bool continues_line, PieceBuffer& out) {
  // A piece ends with a separator whose rule looks at nothing after it.
  assert(piece.empty() ||
         is_hard_separator(static_cast<unsigned char>(piece.back())) ||
         piece.back() == ':');
  const std::size_t mark = out.size();
  const PieceResult result = kernel.normalise(piece, continues_line, out);
  if (result.done) return result.lines;
  out.resize(mark);
  return reference_kernel.normalise(piece, continues_line, out).lines;
}

}  // namespace uniform
