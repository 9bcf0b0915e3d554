// Words longer than a piece, which the pipeline streams to the output as
// the reader reads them on rather than hold them: a single word can be as
// long as the input, and memory must not grow with it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "io/byte_sink.h"
#include "platform/scratch.h"
#include "rules/encoding.h"
#include "rules/labels.h"

namespace uniform {

// Holds a word until it is known whether it needs a label: in memory up
// to hold_limit bytes, so that a word that ends up as its label costs the
// output nothing. Past the limit, a sink that can cut back gets the word
// as it is read, so that none more of it is held: once the word holds a
// trigger, what was written of it is cut back and its label written when
// it ends. A sink that cannot cut back (a pipe) gets the word held on in
// a scratch file, so that a word as long as the input costs disk, not
// memory. Bytes are never dropped for want of either, nor held in memory
// past the limit: a scratch file that cannot be made, written or read back
// (no such folder, a full disk) fails the word as a failed write would.
// The run then ends as for an output that cannot be written: a write error
// and a failed exit, with the output holding what came before the word and
// at most the start of it.
class LongWord {
 public:
  static constexpr std::size_t default_hold_limit = std::size_t{8} << 20;

  // labels: the encoding the label is written in.
  explicit LongWord(
      ByteSink& out, std::size_t hold_limit = default_hold_limit,
      platform::ScratchSpace& scratch = platform::temporary_folder(),
      Encoding labels = Encoding::latin1);

  // The next bytes of the word, all of which join it; false when they
  // cannot be written or held.
  bool add(std::string_view bytes);
  // The word has ended: its label, or what is held of it, is written.
  bool finish();

 private:
  bool labelled() const { return site_ || at_ || digit_; }
  void look_for_triggers(std::string_view bytes);
  bool hold(std::string_view bytes);
  bool to_scratch(std::string_view bytes);
  bool copy_scratch();

  ByteSink& out_;
  std::optional<std::uint64_t> start_;  // the sink's size where the word began
  std::size_t hold_limit_;
  platform::ScratchSpace& scratch_space_;
  const rules::LabelSet& labels_;
  std::string held_;      // the word so far, up to the limit
  bool written_ = false;  // the word is in the sink, past the limit
  std::unique_ptr<platform::ScratchFile> scratch_;  // once held_ is full
  std::uint64_t in_scratch_ = 0;
  std::uint32_t last_bytes_ = 0;  // a site trigger may span two adds
  bool site_ = false;
  bool at_ = false;
  bool digit_ = false;
  bool failed_ = false;  // held bytes were lost: the word can only fail
};

}  // namespace uniform
