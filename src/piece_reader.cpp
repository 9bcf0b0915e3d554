#include "piece_reader.h"

#include <string_view>

#include "byte_classes.h"

namespace uniform {

std::size_t find_cut(const char* data, std::size_t n) {
  const std::size_t newline = std::string_view(data, n).rfind('\n');
  if (newline != std::string_view::npos) return newline + 1;
  for (std::size_t i = n; i-- > 0;) {
    if (is_hard_separator(static_cast<unsigned char>(data[i]))) return i + 1;
  }
  return 0;
}

PieceReader::PieceReader(ByteSource& source, std::size_t piece_size)
    : source_(source), piece_size_(piece_size == 0 ? 1 : piece_size) {}

bool PieceReader::fill(PieceBuffer& piece, std::size_t target) {
  piece.reserve(target);
  while (piece.size() < target) {
    const long got = source_.read(piece.data() + piece.size(),
                                  piece.capacity() - piece.size());
    if (got <= 0) {
      failed_ = got < 0;
      return false;
    }
    const std::size_t before = piece.size();
    piece.resize(before + static_cast<std::size_t>(got));
    line_open_ = piece.data()[piece.size() - 1] != '\n';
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

bool PieceReader::next(PieceBuffer& piece, bool& continues_line) {
  if (at_end_) return false;
  piece.clear();
  piece.append(carry_.data(), carry_.size());
  carry_.clear();
  continues_line = continues_line_;
  std::size_t target = piece_size_;
  for (;;) {
    if (!fill(piece, target)) return finish(piece);
    const std::size_t cut = find_cut(piece.data(), piece.size());
    if (cut != 0) {
      carry_.append(piece.data() + cut, piece.size() - cut);
      continues_line_ = piece.data()[cut - 1] != '\n';
      piece.resize(cut);
      return true;
    }
    target = piece.size() * 2;  // one word fills the piece: read more of it
  }
}

}  // namespace uniform
