// The line on standard error for an input that looks like UTF-8: exactly
// it, once, for UTF-8 in the first 64 KiB, nothing for Latin-1 or ASCII,
// and nothing else of the run changed by it: standard output, the output
// file and the exit status are what the same bytes give without it. The
// same for an input that opens as gzip, bzip2, xz or zstd data.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>

#include "support/compressed_texts.h"
#include "support/files_in_play.h"
#include "support/run_program.h"
#include "support/target.h"
#include "support/temp_dir.h"
#include "support/test_texts.h"
#include "uniform/normalise.h"

namespace {

namespace fs = std::filesystem;
using test_support::FifoWriter;
using test_support::progress_lines;
using test_support::read_file;
using test_support::run_uniform;
using test_support::start_uniform;
using test_support::TempDir;
using test_support::text_bytes;
using test_support::write_file;

std::string warning_for(const std::string& path) {
  return text_bytes("uniform: warning: " + path +
                    " looks like UTF-8 text; uniform reads Latin-1 (use "
                    "uniformcat --utf8 " +
                    path + ", or iconv -f UTF-8 -t LATIN1//TRANSLIT " + path +
                    " > " + path + ".latin1 && uniform " + path + ".latin1)\n");
}

std::string compression_warning_for(const std::string& path,
                                    const test_support::CompressedText& c) {
  return text_bytes("uniform: warning: " + path + " looks like " + c.format +
                    " data; uniform reads text, not compressed data (use " +
                    c.decompressor + " " + path + " | uniformcat)\n");
}

// The program's standard error goes to `fd` while this lives: the test
// process's own, which the program inherits.
class StandardErrorTo {
 public:
  explicit StandardErrorTo(int fd) : saved_(::dup(2)) { ::dup2(fd, 2); }
  ~StandardErrorTo() {
    ::dup2(saved_, 2);
    ::close(saved_);
  }
  StandardErrorTo(const StandardErrorTo&) = delete;
  StandardErrorTo& operator=(const StandardErrorTo&) = delete;

 private:
  int saved_;
};

// Standard error into a file of a folder of its own, read back whole.
class CapturedStandardError {
 public:
  CapturedStandardError()
      : path_(dir_.file("stderr")),
        fd_(::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC,
                   0600)),
        redirect_(fd_) {}
  ~CapturedStandardError() { ::close(fd_); }
  CapturedStandardError(const CapturedStandardError&) = delete;
  CapturedStandardError& operator=(const CapturedStandardError&) = delete;

  std::string text() const { return read_file(path_); }

 private:
  TempDir dir_;
  std::string path_;
  int fd_;
  StandardErrorTo redirect_;
};

struct Outcome {
  test_support::RunResult result;
  std::string err;
};

Outcome run_capturing_errors(const std::string& in) {
  CapturedStandardError err;
  auto result = run_uniform({in});
  return {result, err.text()};
}

// The same line in three shapes: UTF-8, Latin-1 and ASCII.
const std::string utf8_line =
    "Ver www.jornal.pt \xC3\xA0s 12:30, ou escrever para ana@jornal.pt: a 3"
    "\xC2\xAA edi\xC3\xA7\xC3\xA3o custa 2,5 \xE2\x82\xAC \xC2\xAB"
    "n\xC3\xA3o h\xC3\xA1 mais\xC2\xBB.\n";
const std::string latin1_line =
    "Ver www.jornal.pt \xE0s 12:30, ou escrever para ana@jornal.pt: a 3\xAA "
    "edi\xE7\xE3o custa 2,5 euros \xABn\xE3o h\xE1 mais\xBB.\n";
const std::string ascii_line =
    "Ver www.jornal.pt as 12:30, ou escrever para ana@jornal.pt.\n";

using test_support::repeated;

constexpr std::size_t window = std::size_t{1} << 16;

TEST(Utf8Warning, OnStandardErrorAloneAndOnlyForUtf8) {
  struct Case {
    const char* name;
    std::string input;
    bool warns;
  };
  const Case cases[] = {
      {"UTF-8", utf8_line, true},
      {"UTF-8 without a final newline", "S\xC3\xA3o 2 p\xC3\xA1g", true},
      {"UTF-8 over many pieces", repeated(utf8_line, 3u << 20), true},
      {"UTF-8 first, Latin-1 after 64 KiB",
       repeated(utf8_line, window) + latin1_line, true},
      {"Latin-1", latin1_line, false},
      {"Latin-1 over many pieces", repeated(latin1_line, 3u << 20), false},
      {"ASCII", ascii_line, false},
      {"ASCII first, UTF-8 after 64 KiB",
       repeated(ascii_line, window) + utf8_line, false},
      {"empty", "", false},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const std::string in = dir.file("texto.txt");
    write_file(in, c.input);
    std::uint64_t lines = 0;
    const std::string want = text_bytes(uniform::normalise(c.input, &lines));
    const Outcome r = run_capturing_errors(in);
    EXPECT_EQ(r.result.exit_status, 0) << c.name;
    EXPECT_TRUE(r.result.out == progress_lines(lines)) << c.name;
    EXPECT_TRUE(read_file(in + ".uniform") == want) << c.name;
    EXPECT_EQ(r.err, c.warns ? warning_for(in) : "") << c.name;
  }
}

TEST(Utf8Warning, NoneWhenTheRunFailsBeforeReading) {
  TempDir dir;
  const std::string in = dir.file("texto.txt");
  const std::string missing = dir.file("nada.txt");
  write_file(in, utf8_line);
  fs::create_directory(in + ".uniform");
  struct Case {
    std::string path;
    std::string out;
  };
  const Case cases[] = {
      {in, "\tERROR: can not create file " + in + ".uniform\n"},
      {missing, "\tERROR: can not open file " + missing + "\n"},
  };
  for (const Case& c : cases) {
    const Outcome r = run_capturing_errors(c.path);
    EXPECT_EQ(r.result.exit_status, 1) << c.path;
    EXPECT_EQ(r.result.out, text_bytes(c.out)) << c.path;
    EXPECT_EQ(r.err, "") << c.path;
  }
}

TEST(Utf8Warning, AStandardErrorWithoutAReaderChangesNothing) {
  TempDir dir;
  const std::string in = dir.file("texto.txt");
  const std::string input = repeated(utf8_line, 1u << 20);
  write_file(in, input);
  std::uint64_t lines = 0;
  const std::string want = text_bytes(uniform::normalise(input, &lines));
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  ::close(fds[0]);  // the warning's write fails
  test_support::RunResult r;
  {
    const StandardErrorTo broken(fds[1]);
    r = run_uniform({in});
  }
  ::close(fds[1]);
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(r.signal, 0);
  EXPECT_TRUE(r.out == progress_lines(lines));
  EXPECT_TRUE(read_file(in + ".uniform") == want);
}

TEST(Utf8Warning, ComesWhileAStreamIsStillOpenAndTheStreamIsReadOnce) {
  SKIP_ON_WINDOWS("no FIFOs");
  TempDir dir;
  const std::string in = dir.file("texto.txt");
  const std::string first = repeated(utf8_line, window);
  const std::string rest = latin1_line + utf8_line;
  CapturedStandardError err;
  FifoWriter writer(in);
  auto child = start_uniform({in});
  ASSERT_TRUE(writer.opened());
  ASSERT_TRUE(writer.write(first, child));
  // Only a guard against a hang: the line is due once the window is read.
  EXPECT_TRUE(test_support::wait_until([&] { return !err.text().empty(); }));
  EXPECT_EQ(err.text(), warning_for(in));
  ASSERT_TRUE(writer.write(rest, child));
  writer.close();
  const auto r = child.wait(std::chrono::seconds(60));
  std::uint64_t lines = 0;
  const std::string want = uniform::normalise(first + rest, &lines);
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_TRUE(r.out == progress_lines(lines));
  EXPECT_TRUE(read_file(in + ".uniform") == want);
  EXPECT_EQ(err.text(), warning_for(in));
}

// What the run makes of the bytes as it reads them: the same with the
// warning as without it.
void expect_run_unchanged(const std::string& in, const std::string& bytes,
                          const Outcome& r, const std::string& name) {
  std::uint64_t lines = 0;
  const std::string want =
      text_bytes(uniform::normalise(test_support::text_read(bytes), &lines));
  EXPECT_EQ(r.result.exit_status, 0) << name;
  EXPECT_TRUE(r.result.out == progress_lines(lines)) << name;
  EXPECT_TRUE(read_file(in + ".uniform") == want) << name;
}

TEST(CompressionWarning, NamesTheFormatAndThePipeAndChangesNothingElse) {
  for (const auto& c : test_support::compressed_texts) {
    TempDir dir;
    const std::string in = dir.file("corpus.txt.z");
    write_file(in, c.bytes);
    const Outcome r = run_capturing_errors(in);
    expect_run_unchanged(in, c.bytes, r, c.format);
    EXPECT_EQ(r.err, compression_warning_for(in, c)) << c.format;
  }
}

TEST(CompressionWarning, NoneForTextThatOnlyOpensLikeCompressedData) {
  for (const std::string& bytes : test_support::not_compressed) {
    TempDir dir;
    const std::string in = dir.file("texto.txt");
    write_file(in, bytes);
    const Outcome r = run_capturing_errors(in);
    expect_run_unchanged(in, bytes, r, bytes);
    EXPECT_EQ(r.err, "") << bytes;
  }
}

}  // namespace
