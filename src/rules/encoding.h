// The two encodings that text may come in. The rules are the same for both:
// see utf8_text.h for how they read UTF-8.
#pragma once

namespace uniform {

enum class Encoding { latin1, utf8 };

}  // namespace uniform
