// Holds every kernel, and the pipeline at the thread count and piece size
// that the first two bytes choose, to the plain sentence loop, and the run
// on text in memory to the pipeline. Piece sizes this small send most
// words down the path for words longer than a piece.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "kernels/kernel.h"
#include "library/text_run.h"
#include "reference/piece_check.h"
#include "support/normalise_in_memory.h"

namespace {

[[noreturn]] void mismatch(const char* what, const uniform::Kernel& kernel) {
  std::fprintf(stderr, "%s differs from the reference with kernel %s\n", what,
               kernel.name);
  std::abort();
}

// The input as one piece, made well formed by a final newline.
void check_piece(std::string_view input, bool continues_line) {
  std::string piece(input);
  piece.push_back('\n');
  for (const uniform::Kernel* kernel : uniform::available_kernels()) {
    uniform::abort_on_mismatch(
        uniform::latin1_piece_mismatch(*kernel, piece, continues_line));
  }
}

// The text in memory at the same piece size and thread count, grown from
// a byte, with its last line ended or left open as the bits ask.
void check_text_run(std::string_view input, std::size_t piece_size,
                    unsigned threads, bool end_last_line,
                    const std::string& want) {
  uniform::Options options;
  options.threads = threads;
  options.end_last_line = end_last_line;
  uniform::library::TextRun run(input, options, &uniform::best_kernel(),
                                piece_size);
  std::string out(1, '\0');
  while (!run.fill(out.data(), out.size())) {
    out.resize(run.next_capacity(out.size()));
  }
  out.resize(run.written());
  std::string expected = want;
  if (!end_last_line && !input.empty() && input.back() != '\n') {
    expected.pop_back();
  }
  if (out != expected) mismatch("the run in memory", uniform::best_kernel());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  if (size < 2) return 0;
  const std::size_t piece_size =
      data[0] < 250 ? 1 + data[0] % 97
                    : uniform::PipelineOptions::default_piece_size;
  const unsigned threads = 1 + data[1] % 4;  // 1 to 4
  const std::string_view input(reinterpret_cast<const char*>(data + 2),
                               size - 2);
  check_piece(input, (data[1] & 0x80) != 0);
  const test_support::Normalised want = test_support::reference(input);
  // Every kernel in one thread; the threaded pipeline, whose threads cost
  // more to start than the rest of a run, with the best one.
  for (const uniform::Kernel* kernel : uniform::available_kernels()) {
    const uniform::PipelineOptions options{1, piece_size, kernel};
    if (!(test_support::pipeline(input, options) == want)) {
      mismatch("the pipeline in one thread", *kernel);
    }
  }
  const uniform::Kernel& best = uniform::best_kernel();
  if (threads > 1 &&
      !(test_support::pipeline(input, {threads, piece_size, &best}) == want)) {
    mismatch("the threaded pipeline", best);
  }
  check_text_run(input, piece_size, threads, (data[0] & 1) != 0, want.output);
  // Words longer than a piece, held for an output that cannot cut back.
  if (!(test_support::pipeline(input, {1, piece_size, &best},
                               test_support::Sink::append_only) == want)) {
    mismatch("the pipeline into an append-only output", best);
  }
  return 0;
}
