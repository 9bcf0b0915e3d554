// How a pass over the input ended.
#pragma once

namespace uniform {

enum class StreamEnd { complete, read_failed, write_failed };

}  // namespace uniform
