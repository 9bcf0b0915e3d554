// Which kernels this processor runs, and the choice of the best, made once.
#include <array>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string_view>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

#include "kernels/kernel.h"
#include "rules/byte_classes.h"
#include "rules/rule_book.h"

namespace uniform {

extern const Kernel table_kernel;
#if defined(__x86_64__) || defined(__i386__)
extern const Kernel sse2_kernel;
extern const Kernel avx2_patch_kernel;
extern const Kernel avx2_lists_kernel;
extern const Kernel avx2_kernel;
#endif
#if defined(__x86_64__)
extern const Kernel avx512_patch_kernel;
extern const Kernel avx512_lists_kernel;
extern const Kernel avx512_kernel;
#endif
#if defined(__aarch64__)
extern const Kernel neon_lists_kernel;
extern const Kernel neon_kernel;
#endif

namespace {

// Processor features that kernels need, a bit each.
using Features = std::uint32_t;
namespace feature {
constexpr Features none = 0;
constexpr Features sse2 = 1u << 0;
constexpr Features avx2 = 1u << 1;
constexpr Features bit_ops = 1u << 2;  // BMI1, BMI2 and POPCNT
// AVX-512 F and BW, with the system saving the registers and masks.
constexpr Features avx512 = 1u << 3;
}  // namespace feature

#if defined(__x86_64__) || defined(__i386__)
// Whether the system saves the AVX-512 state (the opmask registers and
// all 32 registers of 512 bits, with the AVX and SSE state below them) on
// a switch of threads: XCR0, which XGETBV reads once CPUID says that the
// system has turned XSAVE on.
bool system_saves_avx512() {
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0) return false;
  constexpr unsigned osxsave = 1u << 27;
  if ((ecx & osxsave) == 0) return false;
  unsigned low = 0, high = 0;
  asm volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
  constexpr unsigned sse_avx = 0x6, opmask_zmm = 0xE0;
  return (low & (sse_avx | opmask_zmm)) == (sse_avx | opmask_zmm);
}
#endif

// What this processor has, asked once: the answer cannot change while the
// program runs.
Features cpu_features() {
  static const Features features = [] {
    Features f = feature::none;
#if defined(__x86_64__) || defined(__i386__)
    __builtin_cpu_init();
    if (__builtin_cpu_supports("sse2")) f |= feature::sse2;
    if (__builtin_cpu_supports("avx2")) f |= feature::avx2;
    if (__builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2") &&
        __builtin_cpu_supports("popcnt")) {
      f |= feature::bit_ops;
    }
    if (__builtin_cpu_supports("avx512f") &&
        __builtin_cpu_supports("avx512bw") && system_saves_avx512()) {
      f |= feature::avx512;
    }
#endif
    return f;
  }();
  return features;
}

// Every kernel, with the features it needs, from the plainest to the
// fastest: the best one is the last that the processor runs. A row's
// features are what its kernel's code is compiled for (a vector layer's
// compiled, see layer_kernels.h), and nothing else checks them. A kernel
// for another instruction set is one file, a layer (simd_scanner.h) and
// its kernel objects from layer_kernels.h as in avx2_kernel.cpp (with a
// scanner of its own where the shared one does not fit, as in
// neon_kernel.cpp), its line in src/CMakeLists.txt, its extern declaration
// at the top of this file and its rows here, both under the same #if; a
// feature not named above yet gets a bit and a line in cpu_features().
struct Entry {
  const Kernel* kernel;  // its name and its function
  Features needs;
};

const Entry kernel_table[] = {
    {&reference_kernel, feature::none},
    {&table_kernel, feature::none},
#if defined(__x86_64__) || defined(__i386__)
    {&sse2_kernel, feature::sse2},
    // Each of the two ways alone (label_lists.h), then the choice between
    // them for each piece.
    {&avx2_patch_kernel, feature::avx2 | feature::bit_ops},
    {&avx2_lists_kernel, feature::avx2 | feature::bit_ops},
    {&avx2_kernel, feature::avx2 | feature::bit_ops},
#endif
#if defined(__x86_64__)
    {&avx512_patch_kernel, feature::avx512 | feature::bit_ops},
    {&avx512_lists_kernel, feature::avx512 | feature::bit_ops},
    {&avx512_kernel, feature::avx512 | feature::bit_ops},
#endif
#if defined(__aarch64__)
    // NEON is in every ARM64 processor.
    {&neon_lists_kernel, feature::none},
    {&neon_kernel, feature::none},
#endif
};

bool runs_here(const Entry& e) { return (e.needs & ~cpu_features()) == 0; }

// Room for every row, so that no list of them can overflow.
using KernelArray = std::array<const Kernel*, std::size(kernel_table)>;

// The kernels this processor runs, worked out once.
struct KernelList {
  KernelArray kernels{};
  std::size_t count = 0;
};

const KernelList& kernel_list() {
  static const KernelList list = [] {
    KernelList l;
    for (const Entry& e : kernel_table) {
      if (runs_here(e)) l.kernels[l.count++] = e.kernel;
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

std::span<const Kernel* const> built_kernels() {
  static const KernelArray all = [] {
    KernelArray a{};
    for (std::size_t i = 0; i < a.size(); ++i) a[i] = kernel_table[i].kernel;
    return a;
  }();
  return all;
}

bool runs_here(const Kernel& kernel) {
  for (const Entry& e : kernel_table) {
    if (e.kernel == &kernel) return runs_here(e);
  }
  return false;
}

void normalise_piece(const Kernel& kernel, std::string_view piece,
                     bool continues_line, PieceBuffer& out) {
  // A piece ends with a separator whose rule looks at nothing after it.
  assert(piece.empty() ||
         is_hard_separator(static_cast<unsigned char>(piece.back())) ||
         rules::looks_before(static_cast<unsigned char>(piece.back())));
  const std::size_t mark = out.size();
  if (kernel.normalise(piece, continues_line, out)) return;
  out.resize(mark);
  reference_kernel.normalise(piece, continues_line, out);
}

}  // namespace uniform
