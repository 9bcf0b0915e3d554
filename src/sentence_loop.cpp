#include "sentence_loop.h"

#include <string>

#include "byte_reader.h"
#include "console.h"
#include "read_sentence.h"
#include "scan_sentence.h"

namespace uniform {

LoopEnd sentence_loop(ByteSource& input, ByteSink& output, ByteWriter& console,
                      std::uint64_t& counter) {
  ByteReader in(input);
  ByteWriter out(output);
  std::string sent;
  std::string word;
  int ch = in.get();
  while (ch != ByteReader::end) {
    read_sentence(in, ch, sent);
    // A line cut short by a read error is not passed off as a sentence.
    if (in.failed()) return LoopEnd::read_failed;
    write_sentence_line(console, ++counter);
    word.clear();
    scan_sentence(sent, word, out);
    if (out.failed()) return LoopEnd::write_failed;
    ch = in.get();
  }
  if (in.failed()) return LoopEnd::read_failed;
  return out.flush() ? LoopEnd::complete : LoopEnd::write_failed;
}

}  // namespace uniform
