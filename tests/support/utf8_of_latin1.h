// Latin-1 text in UTF-8, written out by hand so that the tests do not
// take it from the code they test.
#pragma once

#include <string>
#include <string_view>

namespace test_support {

inline std::string utf8_of_latin1(std::string_view latin1) {
  std::string out;
  for (const char ch : latin1) {
    const auto b = static_cast<unsigned char>(ch);
    if (b < 0x80) {
      out.push_back(ch);
    } else {
      out.push_back(static_cast<char>(0xC0 | b >> 6));
      out.push_back(static_cast<char>(0x80 | (b & 0x3F)));
    }
  }
  return out;
}

}  // namespace test_support
