// Standard output or standard error redirected onto a file that the run
// reads or writes: refused before any work, with the line on the other
// stream, and every file left as the shell left it.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/files_in_play.h"
#include "support/run_program.h"
#include "support/target.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using test_support::names_in;
using test_support::read_file;
using test_support::Redirect;
using test_support::RunOptions;
using test_support::RunResult;
using test_support::start_uniform;
using test_support::TempDir;
using test_support::UnwritableFolder;
using test_support::write_file;

using Names = std::vector<std::string>;

constexpr std::chrono::seconds hang_guard(60);

// Which of the two streams goes to the file that must not be written, and
// how the shell opened it.
struct Onto {
  bool output = false;
  bool error = false;
  Redirect how = Redirect::append;
};

RunResult run_onto(const std::string& input, const std::string& file,
                   const Onto& onto, RunOptions options = {}) {
  if (onto.output) {
    options.stdout_file = file;
    options.stdout_redirect = onto.how;
  }
  if (onto.error) {
    options.stderr_file = file;
    options.stderr_redirect = onto.how;
  } else {
    options.capture_stderr = true;
  }
  return start_uniform({input}, options).wait(hang_guard);
}

// What the run printed where it could print: standard output when it was
// captured, standard error when that was.
struct Printed {
  std::string out;
  std::string err;
};

const std::string latin1 = "ano 2024 e www.x.y\n";
const std::string utf8 = "custa 5\xE2\x82\xAC ou 10\xC2\xAA vez\n";

TEST(Redirections, StandardStreamsOntoTheInputAreRefused) {
  // Wine's standard streams, inherited from POSIX descriptors, have no file
  // identity to compare (GetFileInformationByHandle fails on them).
  SKIP_ON_WINDOWS("Wine gives standard output no file identity");
  struct Case {
    const char* name;
    Onto onto;
    Printed printed;
  };
  const std::string open = "\tERROR: can not open file @in: it is standard ";
  const Case cases[] = {
      {"uniform h >> h",
       {true, false, Redirect::append},
       {"", open + "output\n"}},
      {"uniform h 1<> h",
       {true, false, Redirect::read_write},
       {"", open + "output\n"}},
      {"uniform h 2>> h",
       {false, true, Redirect::append},
       {open + "error\n", ""}},
      {"uniform h >> h 2>&1: nowhere to say it",
       {true, true, Redirect::append},
       {"", ""}},
  };
  for (const Case& c : cases) {
    for (const std::string& text : {latin1, utf8}) {
      const TempDir dir;
      const std::string in = dir.file("h");
      // Large enough that a run would have read its own lines back.
      std::string input;
      while (input.size() < (1u << 20)) input += text;
      write_file(in, input);
      const RunResult r = run_onto(in, in, c.onto);
      auto with_path = [&](std::string line) {
        const std::size_t at = line.find("@in");
        if (at != std::string::npos) line.replace(at, 3, in);
        return test_support::text_bytes(line);
      };
      EXPECT_EQ(r.exit_status, 1) << c.name;
      EXPECT_EQ(r.out, with_path(c.printed.out)) << c.name;
      EXPECT_EQ(r.err, with_path(c.printed.err)) << c.name;
      EXPECT_TRUE(read_file(in) == input) << c.name << ": the input changed";
      EXPECT_EQ(names_in(dir.path()), Names{"h"}) << c.name;
    }
  }
}

TEST(Redirections, StandardStreamsOntoAnOutputWrittenInPlaceAreRefused) {
  SKIP_ON_WINDOWS(
      "runs the program as another unix user, and Wine gives standard "
      "output no file identity");
  struct Case {
    const char* name;
    Onto onto;
    const std::string* text;
    Printed printed;
    bool emptied;  // by the shell's redirection, before the run
  };
  const std::string create =
      "\tERROR: can not create file @out: it is standard ";
  const Case cases[] = {
      {"uniform f > f.uniform",
       {true, false, Redirect::truncate},
       &latin1,
       {"", create + "output\n"},
       true},
      {"uniform f >> f.uniform",
       {true, false, Redirect::append},
       &latin1,
       {"", create + "output\n"},
       false},
      {"uniform f 2> f.uniform, UTF-8 input that gets a warning",
       {false, true, Redirect::truncate},
       &utf8,
       {create + "error\n", ""},
       true},
      {"uniform f 1<> f.uniform",
       {true, false, Redirect::read_write},
       &latin1,
       {"", create + "output\n"},
       false},
  };
  const std::string earlier =
      "a sa\xED"
      "da de antes\n";
  for (const Case& c : cases) {
    TempDir dir;
    const std::string folder = dir.file("ro");
    fs::create_directory(folder);
    const std::string in = folder + "/f";
    const std::string out = in + ".uniform";
    write_file(in, *c.text);
    write_file(out, earlier);
    fs::permissions(out, fs::perms::all, fs::perm_options::replace);
    RunOptions options;
    RunResult r;
    {
      // The folder takes no new file: the output would be written in place.
      const UnwritableFolder unwritable(dir.path(), folder, options);
      r = run_onto(in, out, c.onto, options);
    }
    auto with_path = [&](std::string line) {
      const std::size_t at = line.find("@out");
      if (at != std::string::npos) line.replace(at, 4, out);
      return line;
    };
    EXPECT_EQ(r.exit_status, 1) << c.name;
    EXPECT_EQ(r.out, with_path(c.printed.out)) << c.name;
    EXPECT_EQ(r.err, with_path(c.printed.err)) << c.name;
    EXPECT_EQ(read_file(out), c.emptied ? "" : earlier) << c.name;
    EXPECT_EQ(read_file(in), *c.text) << c.name;
    EXPECT_EQ(names_in(folder), (Names{"f", "f.uniform"})) << c.name;
  }
}

TEST(Redirections, OntoAnOutputThatIsReplacedIsNoFault) {
  // Where the output is renamed into place, the progress lines or the
  // warning go to the old file it replaces: the new output is clean.
  struct Case {
    const char* name;
    Onto onto;
    const std::string* text;
  };
  const Case cases[] = {
      {"uniform f > f.uniform", {true, false, Redirect::truncate}, &latin1},
      {"uniform f 2> f.uniform", {false, true, Redirect::truncate}, &utf8},
  };
  for (const Case& c : cases) {
    const TempDir dir;
    const std::string in = dir.file("f");
    write_file(in, *c.text);
    write_file(in + ".uniform", "velho\n");
    const RunResult r = run_onto(in, in + ".uniform", c.onto);
    EXPECT_EQ(r.exit_status, 0) << c.name;
    // The same input run elsewhere with nothing redirected.
    const TempDir elsewhere;
    write_file(elsewhere.file("f"), *c.text);
    RunOptions quiet;
    quiet.capture_stderr = true;
    ASSERT_EQ(
        test_support::run_uniform({elsewhere.file("f")}, quiet).exit_status, 0);
    EXPECT_EQ(read_file(in + ".uniform"),
              read_file(elsewhere.file("f.uniform")))
        << c.name;
    EXPECT_EQ(names_in(dir.path()), (Names{"f", "f.uniform"})) << c.name;
  }
}

}  // namespace
