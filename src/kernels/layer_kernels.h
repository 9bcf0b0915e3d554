// The kernel objects of a vector layer (simd_scanner.h): copy-and-patch
// (block_kernel.h), the lists (label_lists.h) and the choice between the
// two for each piece, each for Latin-1 and UTF-8 text, over the shared
// scanner or one of the layer's own.
//
// Nothing here carries a target attribute: each way goes through the
// layer's compiled<f>, a function compiled for the layer's instruction set
// that inlines f and all that f calls, so that the layer's functions, which
// carry the target, inline into it. The kernel table (select_kernel.cpp)
// asks for the features that compiled names.
#pragma once

#include <cstdint>
#include <string_view>

#include "kernels/block_kernel.h"
#include "kernels/kernel.h"
#include "kernels/label_lists.h"
#include "kernels/piece_buffer.h"
#include "kernels/simd_scanner.h"

namespace uniform::layer_kernels {

// A way through a piece, compiled for the layer.
template <class Layer, auto way>
inline constexpr auto compiled_way =
    &Layer::template compiled<way, std::string_view, bool, PieceBuffer&>;

template <class Layer, class Scanner, class Policy>
inline constexpr auto patch_way =
    compiled_way<Layer, &block_kernel::normalise<Scanner, Policy>>;

template <class Layer, class Scanner, class Policy>
inline constexpr auto lists_way =
    compiled_way<Layer, &label_lists::normalise<Scanner, Policy>>;

using block_kernel::Latin1Policy;
using block_kernel::Utf8Policy;

// Copy-and-patch alone.
template <class Layer, class Scanner = simd_scanner::SimdScanner<Layer>>
constexpr Kernel patch(const char* name) {
  return {name, patch_way<Layer, Scanner, Latin1Policy>,
          patch_way<Layer, Scanner, Utf8Policy>};
}

// The lists alone.
template <class Layer, class Scanner = simd_scanner::SimdScanner<Layer>>
constexpr Kernel lists(const char* name) {
  return {name, lists_way<Layer, Scanner, Latin1Policy>,
          lists_way<Layer, Scanner, Utf8Policy>};
}

// Each piece the way that label_lists::lists_or_patch picks, by the blocks
// that hold a digit or an '@'.
template <class Layer, class Scanner = simd_scanner::SimdScanner<Layer>>
constexpr Kernel lists_or_patch(const char* name) {
  constexpr auto holds =
      &Layer::template compiled<&simd_scanner::holds_digit_or_at<Layer>,
                                const unsigned char*>;
  return {
      name,
      label_lists::lists_or_patch<holds,
                                  lists_way<Layer, Scanner, Latin1Policy>,
                                  patch_way<Layer, Scanner, Latin1Policy>>,
      label_lists::lists_or_patch<holds, lists_way<Layer, Scanner, Utf8Policy>,
                                  patch_way<Layer, Scanner, Utf8Policy>>,
      label_lists::timed_ways};
}

}  // namespace uniform::layer_kernels
