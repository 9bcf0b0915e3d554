// uniformcat as a user runs it: files and standard input to standard
// output, errors as cat reports them, the two encodings, and lines handed
// on at once when asked.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "kernels/kernel.h"
#include "reference/utf8_loop.h"
#include "support/compressed_texts.h"
#include "support/files_in_play.h"
#include "support/normalise_in_memory.h"
#include "support/run_program.h"
#include "support/target.h"
#include "support/temp_dir.h"
#include "support/utf8_of_latin1.h"

namespace {

using test_support::Child;
using test_support::FifoWriter;
using test_support::read_file;
using test_support::RunOptions;
using test_support::RunResult;
using test_support::TempDir;
using test_support::text_bytes;
using test_support::utf8_of_latin1;
using test_support::wait_until;
using test_support::write_file;

#define N "N\xDAMERO"
#define N8 "N\xC3\x9AMERO"

RunOptions filter_options() {
  RunOptions options;
  options.binary_variable = "UNIFORMCAT_BINARY";
  options.capture_stderr = true;
  return options;
}

RunResult run_filter(const std::vector<std::string>& args,
                     RunOptions options = filter_options()) {
  return test_support::start_uniform(args, options)
      .wait(std::chrono::seconds(120));
}

// A folder with the files a case names: "a" holds "a 1\n", "b" holds
// "www.b c\n", "u" holds UTF-8, and standard input "x@y 2\n".
struct Files {
  TempDir dir;
  Files() {
    write_file(dir.file("a"), text_bytes("a 1\n"));
    write_file(dir.file("b"), text_bytes("www.b c\n"));
    write_file(dir.file("-x"), text_bytes("dash 3\n"));
    write_file(
        dir.file("u"),
        text_bytes("custa 5\xE2\x82\xAC ou 10\xC2\xAA vez, 3\xC3\xA3o\n"));
    write_file(dir.file("stdin"), text_bytes("x@y 2\n"));
    std::filesystem::create_directory(dir.file("folder"));
  }
  // "@name" stands for the file's path.
  std::vector<std::string> args(const std::vector<std::string>& raw) const {
    std::vector<std::string> out;
    for (const std::string& a : raw) {
      out.push_back(a.starts_with("@") ? dir.file(a.substr(1)) : a);
    }
    return out;
  }
};

struct Case {
  const char* name;
  std::vector<std::string> args;  // "@x" is the file x of Files
  std::string out;                // as text; "@x" in err is x's path
  std::string err;
  int status;
};

const Case cases[] = {
    {"standard input", {}, "E-MAIL " N "\n", "", 0},
    {"standard input as -", {"-"}, "E-MAIL " N "\n", "", 0},
    {"a file", {"@a"}, "a " N "\n", "", 0},
    {"files in turn, standard input among them",
     {"@a", "-", "@b"},
     "a " N "\nE-MAIL " N "\nSITE c\n",
     "",
     0},
    {"standard input read to its end once",
     {"-", "-"},
     "E-MAIL " N "\n",
     "",
     0},
    {"a missing file, and the others still done",
     {"@a", "@missing", "@b"},
     "a " N "\nSITE c\n",
     "uniformcat: @missing: No such file or directory\n",
     1},
    {"a directory",
     {"@folder", "@a"},
     "a " N "\n",
     "uniformcat: @folder: Is a directory\n",
     1},
    {"an unknown option",
     {"--fast", "@a"},
     "",
     "uniformcat: unrecognized option '--fast'\n"
     "Usage: uniformcat [OPTION]... [FILE]...\n"
     "Try 'uniformcat --help' for more information.\n",
     1},
    {"a short option is unknown too",
     {"-u"},
     "",
     "uniformcat: unrecognized option '-u'\n"
     "Usage: uniformcat [OPTION]... [FILE]...\n"
     "Try 'uniformcat --help' for more information.\n",
     1},
    {"-- ends the options", {"--", "@-x"}, "dash " N "\n", "", 0},
    {"--utf8",
     {"--utf8", "@u"},
     "custa " N8 "\xE2\x82\xAC ou " N8 " vez, " N8 "\n",
     "",
     0},
    {"UTF-8 read as Latin-1 without it",
     {"@u"},
     "custa " N "\x82\xAC ou " N " vez, " N "\xA3o\n",
     "",
     0},
    {"--line-buffered gives the same bytes",
     {"--line-buffered", "@a", "@b"},
     "a " N "\nSITE c\n",
     "",
     0},
};

std::string with_paths(std::string text, const Files& files) {
  for (const char* name : {"missing", "folder"}) {
    const std::string mark = std::string("@") + name;
    for (std::size_t at; (at = text.find(mark)) != std::string::npos;) {
      text.replace(at, mark.size(), files.dir.file(name));
    }
  }
  return text;
}

TEST(Uniformcat, Cases) {
  const Files files;
  for (const Case& c : cases) {
    RunOptions options = filter_options();
    options.stdin_file = files.dir.file("stdin");
    const RunResult r = run_filter(files.args(c.args), options);
    EXPECT_EQ(r.out, text_bytes(c.out)) << c.name;
    EXPECT_EQ(r.err, text_bytes(with_paths(c.err, files))) << c.name;
    EXPECT_EQ(r.exit_status, c.status) << c.name;
  }
}

// The line of --version that names kernel k, and its ways where it has two.
std::string kernel_line(const uniform::Kernel& k) {
  std::string line = std::string("kernel: ") + k.name;
  if (k.ways != nullptr) line.append(" (").append(k.ways).append(")");
  return line + "\n";
}

TEST(Uniformcat, VersionNamesTheKernelThisProcessorGets) {
  const RunResult r = run_filter({"--version"});
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(r.err, "");
  const std::string first = "uniformcat (uniform) " UNIFORM_VERSION "\n";
  ASSERT_TRUE(r.out.starts_with(text_bytes(first))) << r.out;
  if (!test_support::windows_target()) {
    EXPECT_EQ(r.out.substr(first.size()), kernel_line(uniform::best_kernel()));
    return;
  }
  // The 32-bit build has no AVX-512 kernel, so its choice on this
  // processor is another of the kernels that this build offers.
  const std::string line = r.out.substr(text_bytes(first).size());
  bool named = false;
  for (const uniform::Kernel* k : uniform::available_kernels()) {
    named |= line == text_bytes(kernel_line(*k));
  }
  EXPECT_TRUE(named) << line;
  EXPECT_EQ(line.find("avx512"), std::string::npos) << line;
}

TEST(Uniformcat, HelpNamesEveryOption) {
  const RunResult r = run_filter({"--help"});
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_TRUE(r.out.starts_with("Usage: uniformcat [OPTION]... [FILE]..."));
  for (const char* option :
       {"--utf8", "--line-buffered", "--help", "--version"}) {
    EXPECT_NE(r.out.find(option), std::string::npos) << option;
  }
  EXPECT_EQ(r.err, "");
}

// An input that opens as compressed data, from a file or standard input,
// in either encoding: one line naming the format and the pipe that gives
// this same command its text, and the bytes normalised all the same.
TEST(Uniformcat, CompressedDataIsNamedOnStandardErrorAndNormalisedAsItStands) {
  const TempDir dir;
  for (const auto& c : test_support::compressed_texts) {
    const std::string file = dir.file("corpus.z");
    write_file(file, c.bytes);
    const std::string text = test_support::text_read(c.bytes);
    for (const bool utf8 : {false, true}) {
      const std::string as = utf8 ? " --utf8" : "";
      const std::string want = utf8 ? uniform::utf8_reference(text)
                                    : test_support::reference(text).output;
      const std::string tail =
          " data; uniformcat reads text, not compressed "
          "data (use ";
      std::vector<std::string> args;
      if (utf8) args.push_back("--utf8");
      args.push_back(file);
      const RunResult named = run_filter(args);
      EXPECT_EQ(named.out, text_bytes(want)) << c.format << as;
      EXPECT_EQ(named.err,
                text_bytes(std::string("uniformcat: warning: ") + file +
                           " looks like " + c.format + tail + c.decompressor +
                           " " + file + " | uniformcat" + as + ")\n"))
          << c.format << as;
      EXPECT_EQ(named.exit_status, 0) << c.format << as;

      RunOptions piped = filter_options();
      piped.stdin_file = file;
      const RunResult from_stdin =
          run_filter(utf8 ? std::vector<std::string>{"--utf8"}
                          : std::vector<std::string>{},
                     piped);
      EXPECT_EQ(from_stdin.out, text_bytes(want)) << c.format << as;
      EXPECT_EQ(from_stdin.err,
                text_bytes(std::string("uniformcat: warning: standard input "
                                       "looks like ") +
                           c.format + tail + "... | " + c.decompressor +
                           " | uniformcat" + as + ")\n"))
          << c.format << as;
      EXPECT_EQ(from_stdin.exit_status, 0) << c.format << as;
    }
  }
  for (const std::string& bytes : test_support::not_compressed) {
    write_file(dir.file("text"), bytes);
    const RunResult r = run_filter({dir.file("text")});
    EXPECT_EQ(
        r.out,
        text_bytes(
            test_support::reference(test_support::text_read(bytes)).output))
        << bytes;
    EXPECT_EQ(r.err, "") << bytes;
    EXPECT_EQ(r.exit_status, 0) << bytes;
  }
}

// Text of many pieces, from a file and from a pipe, on every core: the
// bytes of the plain loop, in both encodings.
std::string corpus(std::size_t size) {
  std::string s;
  for (std::size_t i = 0; s.size() < size; ++i) {
    s += "Linha " + std::to_string(i) +
         ": not\355cia em www.jornal.pt, 3,5% das a\347\365es, x@y.pt.\n";
  }
  return s;
}

TEST(Uniformcat, LargeInputsFromAFileAndAPipeInBothEncodings) {
  const TempDir dir;
  const std::string latin1 = corpus(3 << 20);
  const std::string utf8 = utf8_of_latin1(latin1);
  const std::string expected = test_support::reference(latin1).output;
  write_file(dir.file("latin1"), text_bytes(latin1));
  write_file(dir.file("utf8"), text_bytes(utf8));

  EXPECT_EQ(run_filter({dir.file("latin1")}).out, text_bytes(expected));
  RunOptions piped = filter_options();
  piped.stdin_file = dir.file("latin1");
  EXPECT_EQ(run_filter({}, piped).out, text_bytes(expected));
  EXPECT_EQ(run_filter({"--utf8", dir.file("utf8")}).out,
            text_bytes(utf8_of_latin1(expected)));
  EXPECT_EQ(run_filter({"--utf8", dir.file("utf8")}).out,
            text_bytes(uniform::utf8_reference(utf8)));
}

// A word longer than memory would hold, to a standard output that cannot
// be cut back: held in a scratch file, and written whole or as its label.
TEST(Uniformcat, WordsLongerThanAPieceToStandardOutput) {
  const TempDir dir;
  const std::string word(9 << 20, 'a');
  for (const std::string& text : {word + " b\n", word + "1 b\n"}) {
    write_file(dir.file("in"), text_bytes(text));
    RunOptions options = filter_options();
    options.stdout_file = dir.file("out");
    const RunResult r = run_filter({dir.file("in")}, options);
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(read_file(dir.file("out")) ==
                text_bytes(test_support::reference(text).output));
  }
}

TEST(Uniformcat, ALongWordThatCannotBeKeptIsAWriteError) {
  SKIP_ON_WINDOWS("the temporary folder is Wine's own");
  const TempDir dir;
  write_file(dir.file("in"), std::string(9 << 20, 'a') + " b\n");
  RunOptions options = filter_options();
  options.stdout_file = dir.file("out");
  options.environment = {{"TMPDIR", dir.file("missing")}};
  const RunResult r = run_filter({dir.file("in")}, options);
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(r.err,
            "uniformcat: write error: a word too long to hold in memory could "
            "not be kept in the temporary folder\n");
}

TEST(Uniformcat, AFullDiskIsOneMessageAndTheRestIsNotRead) {
  SKIP_ON_WINDOWS("no /dev/full");
  const TempDir dir;
  write_file(dir.file("a"), "a 1\n");
  RunOptions options = filter_options();
  options.stdout_file = "/dev/full";
  const RunResult r = run_filter({dir.file("a"), dir.file("missing")}, options);
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(r.err, "uniformcat: write error: No space left on device\n");
}

TEST(Uniformcat, AReaderThatHasGoneEndsItQuietly) {
  const TempDir dir;
  write_file(dir.file("a"), corpus(1 << 20));
  RunOptions options = filter_options();
  options.stdout_mode = test_support::Stdout::broken_pipe;
  const RunResult r = run_filter({dir.file("a")}, options);
  EXPECT_EQ(r.err, "");
  if (test_support::windows_target()) {
    EXPECT_EQ(r.exit_status, 1);
  } else {
    // As for cat: the signal ends it, and the shell tells.
    EXPECT_EQ(r.signal, SIGPIPE);
  }
}

TEST(Uniformcat, ItsOwnOutputIsRefusedAsInput) {
  // Wine's standard output, inherited from a POSIX descriptor, has no file
  // identity to compare (GetFileInformationByHandle fails on it).
  SKIP_ON_WINDOWS("Wine gives standard output no file identity");
  const TempDir dir;
  write_file(dir.file("a"), "a 1\n");
  write_file(dir.file("b"), "b 2\n");
  RunOptions options = filter_options();
  options.stdout_file = dir.file("b");  // emptied first, as "> b" does
  const RunResult r = run_filter({dir.file("a"), dir.file("b")}, options);
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(r.err, text_bytes("uniformcat: " + dir.file("b") +
                              ": input file is output file\n"));
  EXPECT_EQ(read_file(dir.file("b")), text_bytes("a " N "\n"));
}

// Standard input and output are the filter's data: closed, they fail as
// cat's do, and the inputs that do not need them are still done.
TEST(Uniformcat, ClosedStandardStreamsAreErrors) {
  const Files files;
  const std::string bad_output =
      "uniformcat: write error: Bad file descriptor\n";
  const std::string bad_input = "uniformcat: -: Bad file descriptor\n";
  struct Closed {
    const char* name;
    int fd;
    std::vector<std::string> args;
    std::string out;
    std::string err;
    int status;
  };
  const Closed closed_cases[] = {
      {"output, a file", 1, {"@a"}, "", bad_output, 1},
      {"output, --version", 1, {"--version"}, "", bad_output, 1},
      {"output, --help", 1, {"--help"}, "", bad_output, 1},
      {"input, read with no FILE", 0, {}, "", bad_input, 1},
      {"input, read as -, and the others still done",
       0,
       {"@a", "-", "@b"},
       "a " N "\nSITE c\n",
       bad_input,
       1},
      {"input, never read", 0, {"@a"}, "a " N "\n", "", 0},
  };
  for (const Closed& c : closed_cases) {
    RunOptions options = filter_options();
    options.closed_descriptors = {c.fd};
    const RunResult r = run_filter(files.args(c.args), options);
    EXPECT_EQ(r.out, text_bytes(c.out)) << c.name;
    if (test_support::windows_target() && c.err == bad_input) {
      // Wine hands descriptor 0, left closed, to a folder it opens itself,
      // so the program meets a standard input that fails its reads for a
      // reason of Wine's ("Invalid function"): the reason is the system's.
      EXPECT_TRUE(r.err.starts_with("uniformcat: -: ")) << c.name << r.err;
      EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << c.name;
    } else {
      EXPECT_EQ(r.err, text_bytes(c.err)) << c.name;
    }
    EXPECT_EQ(r.exit_status, c.status) << c.name;
  }
}

// A co-process: each line is answered before the next is sent, which only
// works when a line is written as soon as it has been read.
TEST(Uniformcat, LineBufferedAnswersEachLineBeforeTheNext) {
  const TempDir dir;
  const std::string fifo = dir.file("fifo");
  FifoWriter writer(fifo);
  ASSERT_TRUE(writer.opened());
  RunOptions options = filter_options();
  options.stdin_file = fifo;
  Child child = test_support::start_uniform({"--line-buffered"}, options);
  std::string expected;
  const char* lines[][2] = {{"a 1\n", "a " N "\n"},
                            {"www.x y\n", "SITE y\n"},
                            {"sem nada\n", "sem nada\n"}};
  for (const auto& line : lines) {
    ASSERT_TRUE(writer.write(line[0], child));
    expected += text_bytes(line[1]);
    EXPECT_TRUE(wait_until([&] { return child.out() == expected; },
                           std::chrono::seconds(30)))
        << "after " << line[0] << " got " << child.out();
  }
  writer.close();
  const RunResult r = child.wait(std::chrono::seconds(60));
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(r.out, expected);
}

// What a co-process sends in one write is answered whole while its input
// stays open: lines beyond the most a piece holds, and what follows a
// word longer than a piece on its line, are already read and must not
// wait for a read that no more input will end.
TEST(Uniformcat, LineBufferedAnswersAllThatHasBeenRead) {
  const std::string long_word(300000, 'a');
  std::string many_lines;
  for (int i = 0; i < 20000; ++i) many_lines += "a 1\n";
  struct Sent {
    const char* name;
    bool utf8;
    std::string in;
  };
  const Sent sent_cases[] = {
      {"20000 lines in one write", false, many_lines},
      {"20000 lines in one write, UTF-8", true, many_lines},
      {"a long word, then more of its line", false, long_word + " b\n"},
      {"a long word, then more of its line, UTF-8", true, long_word + " b\n"},
      {"a long word that ends in a digit", false, long_word + "1 b\n"},
      {"a long word that ends in a digit, UTF-8", true, long_word + "1\n"},
      {"a long word, then short lines", false, long_word + "\nc 2\nd\n"},
  };
  for (const Sent& c : sent_cases) {
    const TempDir dir;
    const std::string fifo = dir.file("fifo");
    FifoWriter writer(fifo);
    ASSERT_TRUE(writer.opened());
    RunOptions options = filter_options();
    options.stdin_file = fifo;
    std::vector<std::string> args = {"--line-buffered"};
    if (c.utf8) args.push_back("--utf8");
    Child child = test_support::start_uniform(args, options);
    const std::string expected =
        text_bytes(c.utf8 ? uniform::utf8_reference(c.in)
                          : test_support::reference(c.in).output);
    ASSERT_TRUE(writer.write(c.in, child)) << c.name;
    EXPECT_TRUE(
        wait_until([&] { return child.out().size() >= expected.size(); },
                   std::chrono::seconds(30)))
        << c.name << ": " << child.out().size() << " of " << expected.size()
        << " bytes answered";
    EXPECT_TRUE(child.out() == expected) << c.name;
    writer.close();
    const RunResult r = child.wait(std::chrono::seconds(60));
    EXPECT_EQ(r.exit_status, 0) << c.name;
    EXPECT_TRUE(r.out == expected) << c.name;
  }
}

}  // namespace
