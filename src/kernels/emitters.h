// How the table kernel, and the vector kernels at the end of a piece, write
// the output: everything as it is, up to each labelled word, then its label.
// Text is how the piece's bytes are read (word_rules.h).
#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>

#include "kernels/piece_buffer.h"
#include "kernels/word_rules.h"

namespace uniform::trigger_scan {

// The input, and how far it has been written.
template <class Text>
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
    return word_start<Text>(p_, i, copied_, continues_line_);
  }

  // The end of the word that p[i - 1] belongs to. The piece ends with a
  // separator, so this stops inside it.
  std::size_t end_after(std::size_t i) const {
    while (Text::joins_at(p_, i, n_, continues_line_)) ++i;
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
template <class Text = Latin1Text>
class AppendEmitter : public WordBounds<Text> {
  using WordBounds<Text>::p_;
  using WordBounds<Text>::n_;
  using WordBounds<Text>::copied_;

 public:
  AppendEmitter(std::string_view piece, bool continues_line, PieceBuffer& out,
                std::size_t copied = 0)
      : WordBounds<Text>(piece, continues_line, copied), out_(out) {}

  // The word around the trigger at t, found byte by byte.
  void word_at(std::size_t t) {
    if (t < copied_) return;  // inside the word labelled last
    const std::size_t start = this->start_before(t);
    const std::size_t end = this->end_after(t + 1);
    label_word(start, end, label_of_triggered<Text>(p_ + start, end - start));
  }

  void label_word(std::size_t start, std::size_t end, std::string_view label) {
    out_.append(reinterpret_cast<const char*>(p_) + copied_, start - copied_);
    out_.append(label.data(), label.size());
    copied_ = end;
  }

  void finish() {
    out_.append(reinterpret_cast<const char*>(p_) + copied_, n_ - copied_);
  }

 private:
  PieceBuffer& out_;
};

}  // namespace uniform::trigger_scan
