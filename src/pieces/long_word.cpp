#include "pieces/long_word.h"

#include <algorithm>

#include "rules/labels.h"
#include "rules/rule_book.h"

namespace uniform {

LongWord::LongWord(ByteSink& out, std::size_t hold_limit,
                   platform::ScratchSpace& scratch, Encoding labels)
    : out_(out),
      start_(out.size()),
      hold_limit_(hold_limit),
      scratch_space_(scratch),
      labels_(rules::labels_in(labels)) {}

namespace {

// The bytes of a site trigger packed as the last bytes are, newest lowest.
constexpr std::uint32_t packed(std::string_view trigger) {
  std::uint32_t v = 0;
  for (const char c : trigger) v = v << 8 | static_cast<unsigned char>(c);
  return v;
}

static_assert(rules::trigger_lookahead < 4, "the last bytes are four");

// Whether the last four bytes, newest lowest, end with a site trigger.
bool ends_with_site(std::uint32_t last) {
  for (const std::string_view t : rules::site_triggers) {
    const std::uint32_t mask = t.size() == 4 ? ~0u : (1u << 8 * t.size()) - 1;
    if ((last & mask) == packed(t)) return true;
  }
  return false;
}

bool contains(std::string_view bytes, std::string_view what) {
  return bytes.find(what) != std::string_view::npos;
}

}  // namespace

// A long word is looked at whole, with the library's searches, which run
// many times faster than a look at each byte; only a site that starts in
// an earlier add is looked for byte by byte.
void LongWord::look_for_triggers(std::string_view bytes) {
  const std::size_t n = bytes.size();
  const std::size_t head = std::min(n, rules::trigger_lookahead);
  std::uint32_t last = last_bytes_;
  for (std::size_t i = 0; i < head; ++i) {
    last = last << 8 | static_cast<unsigned char>(bytes[i]);
    site_ |= ends_with_site(last);
  }
  // The last four bytes, for a site that the next add ends.
  for (std::size_t i = std::max(head, n >= 4 ? n - 4 : 0); i < n; ++i) {
    last = last << 8 | static_cast<unsigned char>(bytes[i]);
  }
  last_bytes_ = last;
  for (const std::string_view t : rules::site_triggers) {
    site_ = site_ || contains(bytes, t);
  }
  if (site_) return;  // a site wins: nothing can change the label now
  at_ = at_ || contains(bytes, {&rules::at_sign, 1});
  if (!digit_) {
    bool digit = false;
    for (const char c : bytes) {
      digit |= rules::is_digit(static_cast<unsigned char>(c));
    }
    digit_ = digit;
  }
}

bool LongWord::add(std::string_view bytes) {
  if (failed_) return false;
  if (site_) return true;
  const bool was_labelled = labelled();
  look_for_triggers(bytes);
  if (labelled()) {
    if (was_labelled) return true;
    // What was written or held of the word is not its output after all.
    held_.clear();
    held_.shrink_to_fit();
    scratch_.reset();
    return !written_ || out_.cut_back(*start_);
  }
  // A sink that can cut back gets the word once memory holds no more of
  // it: a word that turns out to need a label has then cost the output
  // nothing, up to the limit.
  if (start_ && (written_ || bytes.size() > hold_limit_ - held_.size())) {
    if (!written_) {
      written_ = true;
      const bool kept = out_.write(held_.data(), held_.size());
      held_.clear();
      held_.shrink_to_fit();
      if (!kept) return false;
    }
    return out_.write(bytes.data(), bytes.size());
  }
  failed_ = !hold(bytes);
  return !failed_;
}

bool LongWord::hold(std::string_view bytes) {
  if (!scratch_ && bytes.size() <= hold_limit_ - held_.size()) {
    // Grown as a string grows, but never past the limit: the limit is
    // what a word may cost in memory, not half of it.
    const std::size_t need = held_.size() + bytes.size();
    if (held_.capacity() < need) {
      held_.reserve(
          std::min(hold_limit_, std::max(need, 2 * held_.capacity())));
    }
    held_.append(bytes);
    return true;
  }
  if (!scratch_) {
    scratch_ = scratch_space_.create();
    if (!scratch_ || !to_scratch(held_)) return false;
    held_.clear();
    held_.shrink_to_fit();
  }
  return to_scratch(bytes);
}

bool LongWord::to_scratch(std::string_view bytes) {
  if (bytes.empty()) return true;
  if (!scratch_->write(bytes.data(), bytes.size())) return false;
  in_scratch_ += bytes.size();
  return true;
}

// Through a buffer the size of the limit: copying the word back costs no
// more memory than holding it would have.
bool LongWord::copy_scratch() {
  const std::size_t chunk = std::max<std::size_t>(hold_limit_, 1);
  held_.resize(chunk);
  if (!scratch_->rewind()) return false;
  for (std::uint64_t left = in_scratch_; left != 0;) {
    const std::size_t want =
        left < chunk ? static_cast<std::size_t>(left) : chunk;
    const long got = scratch_->read(held_.data(), want);
    // A file that ends before all of the word is back has lost some of it.
    if (got <= 0) return false;
    const auto n = static_cast<std::size_t>(got);
    if (!out_.write(held_.data(), n)) return false;
    left -= n;
  }
  scratch_.reset();
  held_.clear();
  held_.shrink_to_fit();
  return true;
}

bool LongWord::finish() {
  if (failed_) return false;
  if (const auto label = rules::label_of(site_, at_, digit_)) {
    const std::string_view text = labels_[*label];
    return out_.write(text.data(), text.size());
  }
  if (scratch_) {
    failed_ = !copy_scratch();
    return !failed_;
  }
  return held_.empty() || out_.write(held_.data(), held_.size());
}

}  // namespace uniform
