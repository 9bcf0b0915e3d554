// The exit statuses that both programs return.
#pragma once

namespace uniform {

inline constexpr int exit_ok = 0;
inline constexpr int exit_failure = 1;

}  // namespace uniform
