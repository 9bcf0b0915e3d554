// What identifies a file on every system, so that an output can be told
// from its input and from the standard streams.
#pragma once

#include <cstdint>

namespace uniform::platform {

struct FileId {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  bool operator==(const FileId&) const = default;
};

}  // namespace uniform::platform
