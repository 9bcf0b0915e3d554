#include <sys/mman.h>

#include <cstdint>

#include "platform/memory.h"

namespace uniform::platform {

void expect_filled(char* data, std::size_t n) {
#ifdef MADV_HUGEPAGE
  constexpr std::uintptr_t huge = std::uintptr_t{1} << 21;
  const auto begin = reinterpret_cast<std::uintptr_t>(data);
  const std::uintptr_t first = (begin + huge - 1) & ~(huge - 1);
  const std::uintptr_t last = (begin + n) & ~(huge - 1);
  if (last <= first) return;
  // Refused advice (an older kernel, a region it does not apply to) costs
  // only the faults it would have saved.
  madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#else
  (void)data;
  (void)n;
#endif
}

}  // namespace uniform::platform
