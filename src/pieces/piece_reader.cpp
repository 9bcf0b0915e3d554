#include "pieces/piece_reader.h"

#include <cstring>
#include <string_view>

#include "pieces/newline_count.h"
#include "rules/byte_classes.h"
#include "rules/encoding.h"
#include "rules/rule_book.h"
#include "rules/utf8_text.h"

namespace uniform {

namespace {

enum class Context { joins, separates, undecided };

// What the rule of p[i], a byte that joins only in context, says of it
// inside a word: before is the byte before p[0]; at_end, that the line
// ends after p[n - 1], so that the byte after it is the newline.
Context context_at(const char* p, std::size_t i, std::size_t n, char before,
                   bool at_end) {
  const rules::ContextRule& rule =
      rules::context_rule(static_cast<unsigned char>(p[i]));
  char neighbour = i == 0 ? before : p[i - 1];
  if (rule.at == rules::Looks::after) {
    if (i + 1 == n && !at_end) return Context::undecided;
    neighbour = i + 1 == n ? '\n' : p[i + 1];
  }
  return rule.separated_by(static_cast<unsigned char>(neighbour))
             ? Context::separates
             : Context::joins;
}

// Whether UTF-8 text may be cut after data[i], a byte above 0x7F: after a
// pair that is not a letter, and after any byte that pairs with nothing.
bool is_utf8_cut(const unsigned char* data, std::size_t i, std::size_t n) {
  using namespace utf8;
  const unsigned char b = data[i];
  if (is_latin1_lead(b)) {
    // Led by it, the next byte decides; a zero byte there hides it.
    return i + 1 < n && data[i + 1] != 0 && !is_continuation(data[i + 1]);
  }
  if (!is_continuation(b) || i == 0) return true;
  const unsigned char before = data[i - 1];
  if (before == 0) return false;
  return !is_letter_pair(before, b);
}

}  // namespace

WordRun run_of_word(const char* p, std::size_t n, char before, bool at_end) {
  const auto* u = reinterpret_cast<const unsigned char*>(p);
  for (std::size_t i = 0;; ++i) {
    // Nearly every byte of a word joins it whatever its neighbours.
    while (i < n && joins_table[u[i]] == Joins::always) ++i;
    if (i == n) return {n, false};
    // The reader drops zero bytes, so anything else is a separator.
    if (joins_table[u[i]] != Joins::depends) return {i, true};
    const Context c = context_at(p, i, n, before, at_end);
    if (c != Context::joins) return {i, c == Context::separates};
  }
}

WordRun run_of_utf8_word(const char* p, std::size_t n, char before,
                         bool at_end) {
  using namespace utf8;
  const auto* u = reinterpret_cast<const unsigned char*>(p);
  for (std::size_t i = 0; i < n;) {
    const unsigned char b = u[i];
    if (b >= 0x80) {
      // Half of a letter joins with the other half; the byte after a lead
      // byte decides, and at the end of the line it is the newline.
      if (!is_latin1_lead(b)) return {i, true};
      if (i + 1 == n) return {i, at_end};
      if (!is_letter_pair(b, u[i + 1])) return {i, true};
      i += 2;
      continue;
    }
    if (joins_table[b] == Joins::always) {
      ++i;
      continue;
    }
    if (joins_table[b] != Joins::depends) return {i, true};
    const Context c = context_at(p, i, n, before, at_end);
    if (c != Context::joins) return {i, c == Context::separates};
    ++i;
  }
  return {n, false};
}

std::size_t find_cut(const char* data, std::size_t n, bool continues_line) {
  for (std::size_t i = n; i-- > 0;) {
    const auto b = static_cast<unsigned char>(data[i]);
    if (is_hard_separator(b) ||
        is_separator_by_the_byte_before(data, i, continues_line)) {
      return i + 1;
    }
  }
  return 0;
}

std::size_t find_utf8_cut(const char* data, std::size_t n,
                          bool continues_line) {
  const auto* u = reinterpret_cast<const unsigned char*>(data);
  for (std::size_t i = n; i-- > 0;) {
    if (u[i] >= 0x80
            ? is_utf8_cut(u, i, n)
            : is_hard_separator(u[i]) ||
                  is_separator_by_the_byte_before(data, i, continues_line)) {
      return i + 1;
    }
  }
  return 0;
}

std::size_t drop_zero_bytes(char* data, std::size_t n) {
  char* const first = static_cast<char*>(std::memchr(data, 0, n));
  if (first == nullptr) return n;
  // Without a branch on each byte: runs of zero bytes and text mixed with
  // them cost the same.
  char* out = first;
  for (const char* in = first; in != data + n; ++in) {
    *out = *in;
    out += *in != 0;
  }
  return static_cast<std::size_t>(out - data);
}

namespace {

// Just after the k-th newline of data[0, n), which holds more than k:
// counted a chunk at a time, then byte by byte in the chunk where it is.
std::size_t after_newline(const char* data, std::size_t n, std::size_t k) {
  constexpr std::size_t chunk = 4096;
  std::size_t pos = 0;
  for (;;) {
    const std::size_t m = n - pos < chunk ? n - pos : chunk;
    const std::size_t here = count_newlines(data + pos, m);
    if (here >= k) break;
    k -= here;
    pos += m;
  }
  for (;; ++pos) {
    if (data[pos] == '\n' && --k == 0) return pos + 1;
  }
}

}  // namespace

PieceReader::PieceReader(ByteSource& source, std::size_t piece_size,
                         std::size_t max_lines, Encoding encoding, bool eager)
    : source_(source),
      piece_size_(piece_size == 0 ? 1 : piece_size),
      max_lines_(max_lines == 0 ? 1 : max_lines),
      encoding_(encoding),
      eager_(eager),
      target_(piece_size_) {}

std::size_t PieceReader::cut_of(const PieceBuffer& piece,
                                bool continues_line) const {
  return encoding_ == Encoding::utf8
             ? find_utf8_cut(piece.data(), piece.size(), continues_line)
             : find_cut(piece.data(), piece.size(), continues_line);
}

bool PieceReader::fill(PieceBuffer& piece, std::size_t target,
                       bool drop_zeros) {
  if (source_done_) return false;
  // What is held already (carried over from a cut at the line cap or after
  // a long word) may end a line: that line must not wait for a read.
  if (eager_ && piece.size() != 0 &&
      std::memchr(piece.data(), '\n', piece.size()) != nullptr) {
    return true;
  }
  piece.reserve(target);
  while (piece.size() < target) {
    const long got = source_.read(piece.data() + piece.size(),
                                  piece.capacity() - piece.size());
    if (got <= 0) {
      source_done_ = true;
      failed_ = got < 0;
      return false;
    }
    char* const fresh = piece.data() + piece.size();
    const auto n = static_cast<std::size_t>(got);
    offset_ += n;
    // Whether the last line is open goes by the last byte read, dropped or
    // not: a line of zero bytes alone is still a line.
    line_open_ = fresh[n - 1] != '\n';
    piece.resize(piece.size() + (drop_zeros ? drop_zero_bytes(fresh, n) : n));
    if (eager_ && std::memchr(fresh, '\n', n) != nullptr) break;
  }
  return true;
}

// The input has ended: what is left is the last piece.
bool PieceReader::finish(PieceBuffer& piece) {
  at_end_ = true;
  if (failed_) return false;
  if (line_open_) piece.push_back('\n');
  line_open_ = false;
  return piece.size() != 0;
}

void PieceReader::cut_at(PieceBuffer& piece, std::size_t cut) {
  carry_.append(piece.data() + cut, piece.size() - cut);
  continues_line_ = piece.data()[cut - 1] != '\n';
  piece.resize(cut);
}

PieceReader::Next PieceReader::next(PieceBuffer& piece, bool& continues_line,
                                    std::size_t& lines) {
  if (at_end_) return Next::end;
  // The carry goes just before where the next read lands, which is where
  // the input's offset puts it within a page.
  piece.clear_at_phase(carry_.size() + target_, offset_ - carry_.size());
  piece.append(carry_.data(), carry_.size());
  carry_.clear();
  continues_line = continues_line_;
  std::size_t target = target_;
  for (;;) {
    const bool more = fill(piece, target, false);
    if (!more && !finish(piece)) return Next::end;
    std::size_t cut = more ? cut_of(piece, continues_line) : piece.size();
    if (cut == 0) {
      // Zero bytes are left to the kernels, which hand a piece that holds
      // one to the plain scanner; but a run of them with no cut in it, or
      // inside a long word, must not grow the piece.
      piece.resize(drop_zero_bytes(piece.data(), piece.size()));
      cut = cut_of(piece, continues_line);
    }
    if (cut != 0) {
      lines = count_newlines(piece.data(), cut);
      // Short lines: the piece ends at its last allowed line, and the next
      // read is about as large, so that little is carried over each time.
      target_ = piece_size_;
      if (lines > max_lines_) {
        cut = after_newline(piece.data(), cut, max_lines_);
        lines = max_lines_;
        target_ = cut;
      }
      cut_at(piece, cut);
      if (!more && carry_.size() != 0) at_end_ = false;  // lines left over
      return Next::piece;
    }
    // No cut in a whole piece: every byte of it joins one word.
    if (piece.size() >= piece_size_) return Next::long_word;
    target = piece_size_;
  }
}

StreamEnd PieceReader::next_run(PieceBuffer& piece, LongWordRun& out) {
  if (word_.going) {
    // The last byte may need the one after it: keep it, and read on.
    const std::size_t kept = piece.size() - word_.given;
    std::memmove(piece.data(), piece.data() + word_.given, kept);
    piece.resize(kept);
    if (!fill(piece, kept + piece_size_, true)) {
      if (failed_) return StreamEnd::read_failed;
      word_.at_end = true;
    }
  }
  const WordRun run =
      encoding_ == Encoding::utf8
          ? run_of_utf8_word(piece.data(), piece.size(), word_.before,
                             word_.at_end)
          : run_of_word(piece.data(), piece.size(), word_.before, word_.at_end);
  if (run.joined != 0) word_.before = piece.data()[run.joined - 1];
  out.joined = {piece.data(), run.joined};
  out.last = run.ended || word_.at_end;
  out.after = {};
  if (!out.last) {
    word_.going = true;
    word_.given = run.joined;
    return StreamEnd::complete;
  }
  std::size_t rest = run.joined;
  // A colon after a digit ends the word, but at the start of a piece it
  // would read as joining: it goes out after the word instead.
  if (run.ended && is_separator_by_the_byte_before(piece.data(), rest, false)) {
    out.after = {piece.data() + rest, 1};
    ++rest;
  }
  carry_.clear();
  carry_.append(piece.data() + rest, piece.size() - rest);
  continues_line_ = true;
  target_ = piece_size_;
  word_ = {};
  return StreamEnd::complete;
}

}  // namespace uniform
