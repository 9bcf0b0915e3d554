#include "reference/read_sentence.h"

namespace uniform {

void read_sentence(ByteReader& in, int& ch, std::string& sent) {
  sent.clear();
  while (ch != ByteReader::end && ch != '\n') {
    if (ch != 0) sent.push_back(static_cast<char>(ch));
    ch = in.get();
  }
  sent.push_back('\n');
}

}  // namespace uniform
