// The reference: each line of the piece, zero bytes dropped, through the
// plain word scanner.
#include <string>

#include "io/byte_writer.h"
#include "kernels/kernel.h"
#include "rules/scan_sentence.h"

namespace uniform {

namespace {

class PieceSink final : public ByteSink {
 public:
  explicit PieceSink(PieceBuffer& out) : out_(out) {}
  bool write(const char* data, std::size_t n) override {
    out_.append(data, n);
    return true;
  }

 private:
  PieceBuffer& out_;
};

bool normalise_reference(std::string_view piece, bool continues_line,
                         PieceBuffer& out) {
  PieceSink sink(out);
  ByteWriter writer(sink, std::size_t{1} << 14);
  std::string sent;
  std::string word;
  for (std::size_t i = 0; i < piece.size();) {
    sent.clear();
    while (i < piece.size()) {
      const char c = piece[i++];
      if (c != 0) sent.push_back(c);
      if (c == '\n') break;
    }
    // A piece ends with a separator, so sent does too (or holds only the
    // zero bytes that the dropping left out).
    if (!sent.empty()) scan_sentence(sent, word, writer, continues_line);
    continues_line = false;
  }
  writer.flush();
  return true;
}

}  // namespace

// UTF-8 pieces reach it through the Latin-1 translation, which is what the
// other kernels' UTF-8 functions are held to.
const Kernel reference_kernel{"reference", normalise_reference, nullptr};

}  // namespace uniform
