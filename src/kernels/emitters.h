// How the fast kernels write a piece: everything as it is, but for the words
// they label. Two ways, sharing the search for a word's ends.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string_view>

#include "../piece_buffer.h"
#include "word_rules.h"

namespace uniform::trigger_scan {

// The input, and how far it has been written.
class WordBounds {
 public:
  WordBounds(std::string_view piece, bool continues_line, std::size_t copied)
      : p_(reinterpret_cast<const unsigned char*>(piece.data())),
        n_(piece.size()),
        continues_line_(continues_line),
        copied_(copied) {}

  // Input before this is written, up to the end of the last labelled word.
  std::size_t copied() const { return copied_; }

  // Where the word that holds p[i] starts, if it started before i.
  std::size_t start_before(std::size_t i) const {
    while (i > copied_ && joins_at(p_, i - 1, continues_line_)) --i;
    return i;
  }

  // The end of the word that p[i - 1] belongs to. The piece ends with a
  // separator, so this stops inside it.
  std::size_t end_after(std::size_t i) const {
    while (joins_at(p_, i, continues_line_)) ++i;
    return i;
  }

 protected:
  const unsigned char* p_;
  std::size_t n_;
  bool continues_line_;
  std::size_t copied_;
};

// Appends the input up to each labelled word, then the label; the rest of
// the piece at the end.
class AppendEmitter : public WordBounds {
 public:
  AppendEmitter(std::string_view piece, bool continues_line, PieceBuffer& out,
                std::size_t copied = 0)
      : WordBounds(piece, continues_line, copied), out_(out) {}

  // The word around the trigger at t, found byte by byte.
  void word_at(std::size_t t) {
    if (t < copied_) return;  // inside the word labelled last
    const std::size_t start = start_before(t);
    const std::size_t end = end_after(t + 1);
    label_word(start, end, label_of_triggered(p_ + start, end - start));
  }

  void label_word(std::size_t start, std::size_t end, Label label) {
    out_.append(reinterpret_cast<const char*>(p_) + copied_, start - copied_);
    out_.append(label.bytes, label.size);
    copied_ = end;
  }

  void finish() {
    out_.append(reinterpret_cast<const char*>(p_) + copied_, n_ - copied_);
  }

 private:
  PieceBuffer& out_;
};

// Copies each 64-byte block whole, then writes the labels over it and the
// input after each label again: stores of a fixed size, where copying runs
// of varying length would mispredict a branch at every label. Input byte i
// goes to output offset i + shift, shift changing at every label.
class BlockEmitter : public WordBounds {
 public:
  static constexpr std::size_t block = 64;

  BlockEmitter(std::string_view piece, bool continues_line, PieceBuffer& out)
      : WordBounds(piece, continues_line, 0), out_(out), base_(out.size()) {
    out_.reserve(base_ + n_ + slack);
  }

  // Copies the block at pos, from where the last label left off.
  void begin_block(std::size_t pos) { copy_block(std::max(pos, copied_)); }

  void label_word(std::size_t start, std::size_t end, Label label) {
    if (base_ + end + shift_ + slack > out_.capacity()) grow(start);
    std::memcpy(at(start), label.bytes, label_store);
    shift_ += static_cast<std::ptrdiff_t>(label.size) -
              static_cast<std::ptrdiff_t>(end - start);
    copied_ = end;
    copy_block(end);
  }

  // Makes the output final up to the end of the last labelled word, where
  // the byte-by-byte emitter takes over; returns that end.
  std::size_t hand_over() {
    out_.resize(base_ + static_cast<std::size_t>(
                            static_cast<std::ptrdiff_t>(copied_) + shift_));
    return copied_;
  }

 private:
  // Room past the output for a block's copy and a label's store.
  static constexpr std::size_t slack = 2 * block;

  char* at(std::size_t i) {
    return out_.data() + base_ + static_cast<std::ptrdiff_t>(i) + shift_;
  }

  void copy_block(std::size_t from) {
    if (base_ + from + shift_ + block > out_.capacity()) grow(from);
    const char* src = reinterpret_cast<const char*>(p_) + from;
    if (from + block <= n_) {
      std::memcpy(at(from), src, block);
    } else {
      std::memcpy(at(from), src, n_ - from);
    }
  }

  // More room: the output for the input before start is final, so it is
  // kept.
  void grow(std::size_t start) {
    const std::size_t kept =
        base_ +
        static_cast<std::size_t>(static_cast<std::ptrdiff_t>(start) + shift_);
    out_.resize(kept);
    out_.reserve(2 * out_.capacity());
  }

  PieceBuffer& out_;
  std::size_t base_;
  std::ptrdiff_t shift_ = 0;
};

}  // namespace uniform::trigger_scan
