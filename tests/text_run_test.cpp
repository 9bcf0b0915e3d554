// A text normalised where it lies, with each kernel, at several piece
// sizes and thread counts, held byte for byte to the file run (the
// pipeline over the same bytes), its lines counted alike; in memory grown
// from too little, never written past what it was given.
#include "library/text_run.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>

#include "pieces/pipeline.h"
#include "support/kernel_test.h"
#include "support/test_texts.h"

namespace {

using uniform::library::TextRun;

struct Result {
  std::string bytes;
  std::uint64_t lines = 0;
  bool operator==(const Result&) const = default;
};

Result file_run(std::string_view text, const uniform::Kernel& kernel,
                bool utf8) {
  uniform::StringSource in(text);
  uniform::StringSink out;
  uniform::PipelineOptions options;
  options.threads = 1;
  options.kernel = &kernel;
  options.encoding = utf8 ? uniform::Encoding::utf8 : uniform::Encoding::latin1;
  Result result;
  uniform::run_pipeline(in, out, nullptr, options, &result.lines);
  result.bytes = out.bytes;
  return result;
}

constexpr char guard = '\x7f';

// The run grown from capacity, as the library's callers grow it, with
// guard bytes past the capacity of each fill that must stay as they were.
Result in_memory(std::string_view text, const uniform::Kernel& kernel,
                 const uniform::Options& options, std::size_t piece_size,
                 std::size_t capacity) {
  TextRun run(text, options, &kernel, piece_size);
  std::string out(capacity + 64, guard);
  for (;;) {
    const bool done = run.fill(out.data(), capacity);
    EXPECT_LE(run.written(), capacity);
    EXPECT_EQ(out.substr(capacity), std::string(64, guard))
        << "written past the capacity " << capacity;
    if (done) break;
    const std::size_t next = run.next_capacity(capacity);
    EXPECT_GT(next, capacity);
    out.resize(capacity);
    out.resize(next + 64, guard);
    capacity = next;
  }
  return {out.substr(0, run.written()), run.lines()};
}

const std::size_t piece_sizes[] = {
    1, 2, 3, 5, 16, 37, 64, 1000, TextRun::default_piece_size};
const unsigned thread_counts[] = {1, 2, 5};

KERNEL_TEST_SUITE(TextRunMatchesFileRun);

void expect_matches(const uniform::Kernel& kernel, const std::string& text,
                    const std::string& what) {
  for (const bool utf8 : {false, true}) {
    const Result want = file_run(text, kernel, utf8);
    Result open = want;  // the last line left as the text left it
    if (!text.empty() && text.back() != '\n') open.bytes.pop_back();
    for (const std::size_t piece_size : piece_sizes) {
      for (const unsigned threads : thread_counts) {
        uniform::Options options;
        options.utf8 = utf8;
        options.threads = threads;
        const std::size_t worst =
            uniform::normalised_capacity(text.size(), utf8);
        ASSERT_EQ(in_memory(text, kernel, options, piece_size, worst), want)
            << what << (utf8 ? ", UTF-8" : ", Latin-1") << ", piece size "
            << piece_size << ", " << threads << " threads";
        options.end_last_line = false;
        ASSERT_EQ(in_memory(text, kernel, options, piece_size, 1), open)
            << what << (utf8 ? ", UTF-8" : ", Latin-1")
            << ", last line open, grown from 1 byte, piece size " << piece_size
            << ", " << threads << " threads";
      }
    }
  }
}

TEST_P(TextRunMatchesFileRun, AdversarialInputs) {
  std::vector<std::string> inputs = test_support::adversarial_inputs();
  // Zero bytes where a cut would fall, and around the end.
  inputs.push_back(std::string(300, '\0') + "abc 1");
  inputs.push_back("abc\n" + std::string(300, '\0'));
  inputs.push_back(std::string("a1\0\0:\0 b\0", 9) + std::string(200, 'x'));
  inputs.push_back(std::string(2000, 'w') + std::string("\0w:1", 4));
  inputs.push_back(std::string(3000, 'x') + "9:" + std::string(3000, 'y'));
  inputs.push_back("\xC3\xA1" + std::string(2000, '\xC3') + "\xA1\xC3");
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    expect_matches(kernel(), inputs[i],
                   "adversarial input " + std::to_string(i));
  }
}

TEST_P(TextRunMatchesFileRun, RandomInputs) {
  std::mt19937 rng(2027);
  for (int round = 0; round < 30; ++round) {
    const std::size_t size = std::uniform_int_distribution<std::size_t>(
        0, round < 20 ? 200 : 5000)(rng);
    const std::string text = round % 2 == 0
                                 ? test_support::random_input(rng, size)
                                 : test_support::block_text(rng, size);
    expect_matches(kernel(), text, "random input " + std::to_string(round));
  }
}

TEST(TextRun, ManyPiecesOnManyThreadsInLittleMemory) {
  std::string text;
  for (int i = 0; i < 300000; ++i) {
    text += "linha " + std::to_string(i) + " www.x.pt a@b.c fim.\n";
  }
  text += "sem fim 7";
  const uniform::Kernel& kernel = uniform::best_kernel();
  const Result want = file_run(text, kernel, false);
  uniform::Options options;
  options.threads = 6;
  EXPECT_EQ(in_memory(text, kernel, options, 4096, 1000), want);
  TextRun run(text, options);
  // The first guess holds a text that shrinks, without the worst case.
  EXPECT_LT(run.first_capacity(), text.size() * 5 / 4);
}

TEST(TextRun, CancelIsAskedBeforeTheFirstPiece) {
  const std::string text(1 << 20, 'a');
  int asked = 0;
  uniform::Options options;
  options.cancelled = [&] { return ++asked == 1; };
  TextRun run(text, options);
  std::string out(run.first_capacity(), '\0');
  EXPECT_THROW(run.fill(out.data(), out.size()), uniform::Cancelled);
  EXPECT_EQ(asked, 1);
}

}  // namespace
