// Words longer than a piece, which the reader streams rather than holds: a
// single word can be as long as the input, and memory must not grow with it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "io/byte_sink.h"

namespace uniform {

// How far the joining bytes of a word run in p[0, n): every byte of the
// word before p[0] has been seen, and before is the last of them (a space
// when there is none, since a word never starts after a digit).
struct WordRun {
  std::size_t joined = 0;  // p[0, joined) join the word
  bool ended = false;      // p[joined] is the separator that ends it
};

// at_end says that the line ends after p[n - 1]: the last byte's rule,
// which looks at the byte after it (',' and '.'), then reads a newline
// there. Otherwise a last byte that needs the byte after it is left
// undecided, outside the run.
WordRun run_of_word(const char* p, std::size_t n, char before, bool at_end);

// Writes a word to the sink as it is read, so that none of it is held:
// once the word holds a trigger, what was written of it is cut back and its
// label written when it ends. A sink that cannot cut back gets the word
// held in memory until a trigger shows it is not needed.
class LongWord {
 public:
  explicit LongWord(ByteSink& out);

  // The next bytes of the word, all of which join it; false when the sink
  // failed.
  bool add(std::string_view bytes);
  // The word has ended: its label, or what is held of it, is written.
  bool finish();

 private:
  bool labelled() const { return site_ || at_ || digit_; }
  void look_for_triggers(std::string_view bytes);

  ByteSink& out_;
  std::optional<std::uint64_t> start_;  // the sink's size where the word began
  std::string held_;                    // for a sink that cannot cut back
  std::uint32_t last_bytes_ = 0;        // a site trigger may span two adds
  bool site_ = false;
  bool at_ = false;
  bool digit_ = false;
};

}  // namespace uniform
