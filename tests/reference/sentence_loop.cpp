#include "reference/sentence_loop.h"

#include <cstdint>
#include <string>

#include "reference/byte_reader.h"
#include "reference/read_sentence.h"
#include "rules/scan_sentence.h"

namespace uniform {

StreamEnd sentence_loop(ByteSource& input, ByteSink& output,
                        ByteWriter& console) {
  ByteReader in(input);
  ByteWriter out(output);
  std::string sent;
  std::string word;
  std::uint64_t counter = 0;
  int ch = in.get();
  while (ch != ByteReader::end) {
    read_sentence(in, ch, sent);
    // A line cut short by a read error is not passed off as a sentence.
    if (in.failed()) return StreamEnd::read_failed;
    write_sentence_line(console, ++counter);
    word.clear();
    scan_sentence(sent, word, out);
    if (out.failed()) return StreamEnd::write_failed;
    ch = in.get();
  }
  if (in.failed()) return StreamEnd::read_failed;
  return out.flush() ? StreamEnd::complete : StreamEnd::write_failed;
}

}  // namespace uniform
