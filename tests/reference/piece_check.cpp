#include "reference/piece_check.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "kernels/utf8_pieces.h"
#include "pieces/piece_reader.h"
#include "reference/plain_scanner.h"
#include "reference/utf8_loop.h"

namespace uniform {

namespace {

// Where got and want first differ, with a few bytes of each from there.
std::string difference(std::string_view what, std::string_view got,
                       std::string_view want) {
  const auto at = static_cast<std::size_t>(
      std::mismatch(got.begin(),
                    got.begin() + std::min(got.size(), want.size()),
                    want.begin())
          .first -
      got.begin());
  const auto shown = [&](std::string_view s) {
    std::string out;
    for (const char c : s.substr(at, 12)) {
      out += std::to_string(static_cast<unsigned char>(c)) + " ";
    }
    return out;
  };
  return std::string(what) + ": " + std::to_string(got.size()) +
         " bytes against " + std::to_string(want.size()) +
         ", first differing at byte " + std::to_string(at) + ": got " +
         shown(got) + "want " + shown(want);
}

std::string_view view(const PieceBuffer& b) { return {b.data(), b.size()}; }

}  // namespace

std::string latin1_piece_mismatch(const Kernel& kernel, std::string_view piece,
                                  bool continues_line) {
  const std::string want = plain::normalise_piece(piece, continues_line);
  PieceBuffer got;
  normalise_piece(kernel, piece, continues_line, got);
  const std::string name = std::string(kernel.name) + ", continues_line " +
                           std::to_string(continues_line);
  if (view(got) != want) return difference(name, view(got), want);
  if (count_newlines(got.data(), got.size()) !=
      count_newlines(piece.data(), piece.size())) {
    return name + ": the output's newlines are not the piece's";
  }
  return {};
}

std::string utf8_piece_mismatch(const Kernel& kernel, std::string_view piece,
                                bool continues_line) {
  Utf8Scratch scratch;
  PieceBuffer want;
  normalise_utf8_piece(reference_kernel, piece, continues_line, want, scratch);
  // The plain loop reads whole lines from their start.
  if (!continues_line && !piece.empty() && piece.back() == '\n' &&
      view(want) != utf8_reference(piece)) {
    return difference("the translation against the plain UTF-8 loop",
                      view(want), utf8_reference(piece));
  }
  const std::string name = std::string(kernel.name) + ", continues_line " +
                           std::to_string(continues_line);
  PieceBuffer got;
  normalise_utf8_piece(kernel, piece, continues_line, got, scratch);
  if (view(got) != view(want)) return difference(name, view(got), view(want));
  if (kernel.normalise_utf8 == nullptr) return {};
  PieceBuffer own;
  if (!kernel.normalise_utf8(piece, continues_line, own)) {
    if (piece.find('\0') != std::string_view::npos) return {};
    return name +
           ": its own UTF-8 function declined a piece without a zero "
           "byte";
  }
  if (view(own) != view(want)) {
    return difference(name + ", its own UTF-8 function", view(own), view(want));
  }
  return {};
}

void abort_on_mismatch(const std::string& mismatch) {
  if (mismatch.empty()) return;
  std::fprintf(stderr, "%s\n", mismatch.c_str());
  std::abort();
}

}  // namespace uniform
