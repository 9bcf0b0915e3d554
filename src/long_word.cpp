#include "long_word.h"

#include "byte_classes.h"
#include "classify_word.h"

namespace uniform {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

WordRun run_of_word(const char* p, std::size_t n, char before, bool at_end) {
  for (std::size_t i = 0; i < n; ++i) {
    const char c = p[i];
    switch (joins_table[static_cast<unsigned char>(c)]) {
      case Joins::always:
        continue;
      case Joins::depends: {
        bool joins;
        if (c == ':') {
          joins = !is_digit(i == 0 ? before : p[i - 1]);
        } else {
          if (i + 1 == n && !at_end) return {i, false};
          const char next = i + 1 == n ? '\n' : p[i + 1];
          joins = c == ',' ? next != ' ' : next != '\n';
        }
        if (joins) continue;
        return {i, true};
      }
      default:
        // The reader drops zero bytes, so this is a separator.
        return {i, true};
    }
  }
  return {n, false};
}

LongWord::LongWord(ByteSink& out) : out_(out), start_(out.size()) {}

void LongWord::look_for_triggers(std::string_view bytes) {
  // The last four bytes, newest lowest, so that "www", "ftp" and "http"
  // are found however the word was cut.
  std::uint32_t last = last_bytes_;
  for (const char c : bytes) {
    last = last << 8 | static_cast<unsigned char>(c);
    digit_ |= is_digit(c);
    at_ |= c == '@';
    site_ |= (last & 0xFFFFFF) == 0x777777 ||  // www
             (last & 0xFFFFFF) == 0x667470 ||  // ftp
             last == 0x68747470;               // http
    if (site_) break;  // nothing can change the label now
  }
  last_bytes_ = last;
}

bool LongWord::add(std::string_view bytes) {
  if (site_) return true;
  const bool was_labelled = labelled();
  look_for_triggers(bytes);
  if (labelled()) {
    if (was_labelled) return true;
    // What was written or held of the word is not its output after all.
    if (!start_) {
      held_.clear();
      held_.shrink_to_fit();
      return true;
    }
    return out_.cut_back(*start_);
  }
  if (!start_) {
    held_.append(bytes);
    return true;
  }
  return out_.write(bytes.data(), bytes.size());
}

bool LongWord::finish() {
  if (site_) return out_.write(site_label.data(), site_label.size());
  if (at_) return out_.write(email_label.data(), email_label.size());
  if (digit_) return out_.write(number_label.data(), number_label.size());
  return held_.empty() || out_.write(held_.data(), held_.size());
}

}  // namespace uniform
