// The labels that words are written as, written once: their order, their
// bytes in each encoding, and the choice of a word's label from the
// triggers it holds. Every kernel, the long-word streamer and the bound on
// the output's size take them from here.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

#include "rules/encoding.h"

namespace uniform::rules {

// The labels in the order in which they win: a word that holds a site
// trigger is a site whatever else it holds; else one that holds an '@' is
// an e-mail address; else one that holds a digit is a number.
enum class Label : unsigned { site, email, number };
inline constexpr std::size_t label_count = 3;

// Their text in ISO-8859-1, where the Ú of "NÚMERO" is the byte 0xDA. The
// UTF-8 labels are these, encoded.
inline constexpr std::array<std::string_view, label_count> latin1_label_text = {
    "SITE", "E-MAIL", "N\xDAMERO"};

// A fast kernel stores any label with one write of this many bytes.
inline constexpr std::size_t label_store = 8;

// The labels in one encoding, each zero-padded to label_store bytes.
struct LabelSet {
  char padded[label_count][label_store];
  std::size_t sizes[label_count];

  constexpr std::string_view operator[](Label label) const {
    const auto i = static_cast<std::size_t>(label);
    return {padded[i], sizes[i]};
  }
  constexpr std::size_t largest() const {
    std::size_t most = 0;
    for (const std::size_t size : sizes) most = size > most ? size : most;
    return most;
  }
};

constexpr LabelSet encoded_labels(Encoding encoding) {
  LabelSet set{};
  for (std::size_t i = 0; i < label_count; ++i) {
    std::size_t n = 0;
    for (const char c : latin1_label_text[i]) {
      const auto b = static_cast<unsigned char>(c);
      if (encoding == Encoding::utf8 && b >= 0x80) {
        set.padded[i][n++] = static_cast<char>(0xC0 | b >> 6);
        set.padded[i][n++] = static_cast<char>(0x80 | (b & 0x3F));
      } else {
        set.padded[i][n++] = c;
      }
    }
    set.sizes[i] = n;
  }
  return set;
}

inline constexpr LabelSet latin1_labels = encoded_labels(Encoding::latin1);
inline constexpr LabelSet utf8_labels = encoded_labels(Encoding::utf8);

constexpr const LabelSet& labels_in(Encoding encoding) {
  return encoding == Encoding::utf8 ? utf8_labels : latin1_labels;
}

// The longest label of either encoding ("NÚMERO" in UTF-8).
inline constexpr std::size_t largest_label_size =
    utf8_labels.largest() > latin1_labels.largest() ? utf8_labels.largest()
                                                    : latin1_labels.largest();
static_assert(largest_label_size < label_store,
              "a padded label keeps a zero byte");

// The label of a word known to hold a trigger, from whether it holds a
// site trigger and an '@' (0 or 1 each), without a branch: the kernels
// decide many words a block this way.
constexpr unsigned triggered_label_index(unsigned site, unsigned at) {
  return (2 - at) & (site - 1);
}

// The label of a word from the triggers it holds; none when it holds none.
constexpr std::optional<Label> label_of(bool site, bool at, bool digit) {
  if (!site && !at && !digit) return std::nullopt;
  return static_cast<Label>(triggered_label_index(site, at));
}

static_assert(label_of(true, true, true) == Label::site);
static_assert(label_of(false, true, true) == Label::email);
static_assert(label_of(false, false, true) == Label::number);

}  // namespace uniform::rules
