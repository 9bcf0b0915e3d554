// POSIX implementation of errors.h: errno and strerror.
#include <cerrno>
#include <cstring>

#include "platform/errors.h"

namespace uniform::platform {

std::uint32_t last_error() { return static_cast<std::uint32_t>(errno); }

std::string error_text(std::uint32_t code) {
  return std::strerror(static_cast<int>(code));
}

}  // namespace uniform::platform
