#include "reference/sentence_loop.h"

#include <cstdint>
#include <string>

#include "reference/byte_reader.h"
#include "reference/plain_scanner.h"
#include "reference/read_sentence.h"

namespace uniform {

StreamEnd sentence_loop(ByteSource& input, ByteSink& output,
                        ByteWriter& console) {
  ByteReader in(input);
  ByteWriter out(output);
  std::string sent;
  std::string line;
  std::uint64_t counter = 0;
  int ch = in.get();
  while (ch != ByteReader::end) {
    read_sentence(in, ch, sent);
    // A line cut short by a read error is not passed off as a sentence.
    if (in.failed()) return StreamEnd::read_failed;
    write_sentence_line(console, ++counter);
    line.clear();
    plain::scan_line(sent, false, line);
    out.write(line);
    if (out.failed()) return StreamEnd::write_failed;
    ch = in.get();
  }
  if (in.failed()) return StreamEnd::read_failed;
  return out.flush() ? StreamEnd::complete : StreamEnd::write_failed;
}

}  // namespace uniform
