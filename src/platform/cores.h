// How many cores this process may run on.
#pragma once

namespace uniform::platform {

// The processors the process is allowed to use (its affinity, as taskset or
// a container sets it), at least 1.
unsigned available_cores();

}  // namespace uniform::platform
