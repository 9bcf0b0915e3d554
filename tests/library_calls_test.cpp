// The library's calls for embedding: into caller memory, over callbacks,
// on files; their errors, their cancel and their bound on the output.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "support/temp_dir.h"
#include "uniform/normalise.h"

namespace {

using test_support::TempDir;

#define N "N\xDAMERO"

// A text of many pieces, so that every call runs on several threads.
std::string big_text() {
  std::string text;
  for (int i = 0; i < 200000; ++i) {
    text += "linha " + std::to_string(i) + " www.x.pt a@b.c fim.\n";
  }
  return text;
}

std::string into(std::string_view text, const uniform::Options& options,
                 std::uint64_t* lines = nullptr) {
  std::string out(uniform::normalised_capacity(text.size(), options.utf8),
                  '\x7f');
  out.resize(uniform::normalise_into(text, out.data(), options, lines));
  return out;
}

TEST(NormaliseInto, EqualsNormaliseForEachShapeAndThreadCount) {
  const std::string texts[] = {
      "",        "fim 3", "a\n\n1", std::string("\0\n1", 3), "1 1 1 1 1 1 1",
      big_text()};
  for (const std::string& text : texts) {
    for (unsigned threads : {0u, 1u, 3u}) {
      uniform::Options options;
      options.threads = threads;
      std::uint64_t lines = 0, want_lines = 0;
      EXPECT_EQ(into(text, options, &lines),
                uniform::normalise(text, &want_lines))
          << text.size() << " bytes, " << threads << " threads";
      EXPECT_EQ(lines, want_lines);
      options.utf8 = true;
      EXPECT_EQ(into(text, options), uniform::normalise_utf8(text));
    }
  }
}

// The texts that grow the most, one-byte numbers between one-byte
// separators, at every length around the bound's rounding.
TEST(NormaliseInto, WorstGrowthFitsTheBound) {
  for (bool utf8 : {false, true}) {
    for (std::size_t n = 0; n < 12; ++n) {
      std::string text;
      for (std::size_t i = 0; i < n; ++i) text += i % 2 == 0 ? '1' : ' ';
      uniform::Options options;
      options.utf8 = utf8;
      const std::string want =
          utf8 ? uniform::normalise_utf8(text) : uniform::normalise(text);
      EXPECT_LE(want.size(), uniform::normalised_capacity(n, utf8));
      EXPECT_EQ(into(text, options), want) << n;
    }
  }
  EXPECT_THROW(uniform::normalised_capacity(SIZE_MAX), std::length_error);
}

TEST(NormaliseInto, CancelIsAskedBeforeTheFirstRead) {
  const std::string text = big_text();
  int asked = 0;
  uniform::Options options;
  options.cancelled = [&] { return ++asked == 1; };
  std::string out(uniform::normalised_capacity(text.size()), '\0');
  EXPECT_THROW(uniform::normalise_into(text, out.data(), options),
               uniform::Cancelled);
  EXPECT_EQ(asked, 1);
}

// An endless slow source: the check comes again while the input comes,
// never sooner than 5 ms after the last, and the first true stops the call.
TEST(NormaliseStream, CancelIsAskedAgainWhileTheInputComes) {
  using Clock = std::chrono::steady_clock;
  std::vector<Clock::time_point> asked;
  uniform::Options options;
  options.threads = 2;
  options.cancelled = [&] {
    asked.push_back(Clock::now());
    return asked.size() == 4;
  };
  const auto slow = [&](char* data, std::size_t) {
    std::this_thread::sleep_for(std::chrono::microseconds(200));
    std::memcpy(data, "12 ab\n", 6);
    return 6L;
  };
  const auto take_all = [](const char*, std::size_t) { return true; };
  EXPECT_THROW(uniform::normalise_stream(slow, take_all, options),
               uniform::Cancelled);
  ASSERT_EQ(asked.size(), 4u);
  for (std::size_t i = 1; i < asked.size(); ++i) {
    EXPECT_GE(asked[i] - asked[i - 1], std::chrono::milliseconds(5));
  }
}

TEST(NormaliseStream, CallbacksGiveTheBytesOfNormalise) {
  const std::string text = big_text() + "sem fim 2";
  for (unsigned threads : {1u, 4u}) {
    std::string_view rest = text;
    std::string out;
    uniform::Options options;
    options.threads = threads;
    const std::uint64_t lines = uniform::normalise_stream(
        [&](char* data, std::size_t n) {
          n = std::min<std::size_t>(n, 1000);  // short reads, as pipes give
          n = std::min(n, rest.size());
          rest.copy(data, n);
          rest.remove_prefix(n);
          return static_cast<long>(n);
        },
        [&](const char* data, std::size_t n) {
          out.append(data, n);
          return true;
        },
        options);
    std::uint64_t want_lines = 0;
    EXPECT_EQ(out, uniform::normalise(text, &want_lines));
    EXPECT_EQ(lines, want_lines);
  }
}

TEST(NormaliseStream, FailuresCarryTheirErrno) {
  const auto read_fails = [](char*, std::size_t) {
    errno = EIO;
    return -1L;
  };
  const auto take_all = [](const char*, std::size_t) { return true; };
  try {
    uniform::normalise_stream(read_fails, take_all);
    FAIL() << "no error";
  } catch (const uniform::FileError& e) {
    EXPECT_EQ(e.step(), uniform::FileError::Step::read);
    EXPECT_EQ(e.code().value(), EIO);
    EXPECT_EQ(e.path(), "");
  }
  bool given = false;
  const auto one_line = [&](char* data, std::size_t) {
    if (given) return 0L;
    given = true;
    data[0] = '1';
    return 1L;
  };
  const auto disk_full = [](const char*, std::size_t) {
    errno = ENOSPC;
    return false;
  };
  try {
    uniform::normalise_stream(one_line, disk_full);
    FAIL() << "no error";
  } catch (const uniform::FileError& e) {
    EXPECT_EQ(e.step(), uniform::FileError::Step::write);
    EXPECT_EQ(e.code().value(), ENOSPC);
  }
}

TEST(NormaliseStream, ExceptionsOfCallbacksComeOut) {
  struct Stop {};
  EXPECT_THROW(uniform::normalise_stream(
                   [](char*, std::size_t) -> long { throw Stop{}; },
                   [](const char*, std::size_t) { return true; }),
               Stop);
}

// Reads text in reads of at most 64 KiB, from whichever thread.
class TextReader {
 public:
  explicit TextReader(std::string_view text) : rest_(text) {}
  long operator()(char* data, std::size_t n) {
    std::lock_guard lock(mutex_);
    n = std::min({n, rest_.size(), std::size_t{1} << 16});
    rest_.copy(data, n);
    rest_.remove_prefix(n);
    return static_cast<long>(n);
  }

 private:
  std::mutex mutex_;
  std::string_view rest_;
};

// All that a stream call over `text` writes.
std::string streamed(std::string_view text, const uniform::Options& options) {
  TextReader reader(text);
  std::string out;
  uniform::normalise_stream(
      std::ref(reader),
      [&](const char* data, std::size_t n) {
        out.append(data, n);
        return true;
      },
      options);
  return out;
}

TEST(NormaliseStream, ProgressCountsEveryByteReadAndCanStop) {
  const std::string text = big_text();
  for (unsigned threads : {1u, 4u}) {
    std::vector<std::uint64_t> seen;
    uniform::Options options;
    options.threads = threads;
    options.progress = [&](std::uint64_t done) {
      seen.push_back(done);  // one call at a time
      return true;
    };
    EXPECT_EQ(streamed(text, options), uniform::normalise(text));
    ASSERT_FALSE(seen.empty());
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_EQ(seen.back(), text.size());
    EXPECT_GE(seen.size(), text.size() >> 16);
  }
  TextReader reader(text);
  uniform::Options options;
  options.threads = 4;
  std::uint64_t last = 0;
  options.progress = [&](std::uint64_t done) {
    last = done;
    return done < text.size() / 2;
  };
  EXPECT_THROW(uniform::normalise_stream(
                   std::ref(reader),
                   [](const char*, std::size_t) { return true; }, options),
               uniform::Cancelled);
  EXPECT_GE(last, text.size() / 2);
  EXPECT_LT(last, text.size());
}

TEST(NormaliseStream, Utf8InputOfALatin1CallIsToldOnce) {
  std::string utf8;
  for (int i = 0; i < 20000; ++i) utf8 += "n\xC3\xA3o \xC3\xA9 12\n";
  const std::string latin1 = "n\xE3o \xE9 12\n";
  struct Case {
    std::string text;
    bool utf8_call;
    int told;
  };
  for (const Case& c :
       {Case{utf8, false, 1}, Case{utf8, true, 0}, Case{latin1, false, 0}}) {
    uniform::Options options;
    options.utf8 = c.utf8_call;
    int told = 0;
    options.looks_utf8 = [&] { ++told; };
    const std::string out = streamed(c.text, options);
    EXPECT_EQ(told, c.told);
    EXPECT_EQ(out, c.utf8_call ? uniform::normalise_utf8(c.text)
                               : uniform::normalise(c.text));
  }
}

#ifdef __GLIBCXX__
// A thread that the embedding program ends inside a callback (pthread_exit,
// as Python ends one at its exit) stops the run: the unwind passes through
// the pipeline's frames, and the call fails on the calling thread, not in
// an abort.
TEST(NormaliseStream, AWorkerEndedInACallbackStopsTheRun) {
  // The input goes on until the other thread has had a read, which a
  // finite text does not promise: the calling thread may read it all.
  // Past 1 GiB it ends, and the test fails rather than hang.
  const std::string line = "linha 1 www.x\n";
  std::uint64_t given = 0;
  const std::thread::id caller = std::this_thread::get_id();
  std::atomic<bool> ended{false};
  const auto read = [&](char* data, std::size_t n) -> long {
    if (std::this_thread::get_id() != caller) {
      ended = true;
      ::pthread_exit(nullptr);
    }
    if (given >= (std::uint64_t{1} << 30)) return 0;
    n = std::min<std::size_t>(n, 1 << 16);
    for (std::size_t at = 0; at < n; ++at) {
      data[at] = line[(given + at) % line.size()];
    }
    given += n;
    return static_cast<long>(n);
  };
  uniform::Options options;
  options.threads = 2;
  EXPECT_THROW(
      uniform::normalise_stream(
          read, [](const char*, std::size_t) { return true; }, options),
      uniform::FileError);
  EXPECT_TRUE(ended);
}
#endif

std::vector<std::string> names_in(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    names.push_back(e.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

TEST(NormaliseFile, WritesTheProgramsOutputBesideTheInput) {
  TempDir dir;
  const std::string text = big_text() + "fim 3";
  const std::string in = dir.file("in.txt");
  test_support::write_file(in, text);
  ::chmod(in.c_str(), 0640);
  std::uint64_t want_lines = 0;
  const std::string want = uniform::normalise(text, &want_lines);
  EXPECT_EQ(uniform::normalise_file(in), want_lines);
  EXPECT_EQ(test_support::read_file(in + ".uniform"), want);
  struct stat st;
  ASSERT_EQ(::stat((in + ".uniform").c_str(), &st), 0);
  const mode_t mask = ::umask(0);
  ::umask(mask);
  EXPECT_EQ(st.st_mode & 0777, 0640u & ~static_cast<unsigned>(mask));
  const std::string other = dir.file("other");
  EXPECT_EQ(uniform::normalise_file(in, other), want_lines);
  EXPECT_EQ(test_support::read_file(other), want);
  EXPECT_EQ(names_in(dir.path()),
            (std::vector<std::string>{"in.txt", "in.txt.uniform", "other"}));
}

TEST(NormaliseFile, ErrorsNameTheFileAndErrno) {
  TempDir dir;
  const std::string in = dir.file("in.txt");
  test_support::write_file(in, "1\n");
  using Step = uniform::FileError::Step;
  struct Case {
    const char* name;
    std::string input, output;
    Step step;
    int error;
    std::string path;
  };
  const Case cases[] = {
      {"missing input", dir.file("none"), "", Step::open_input, ENOENT,
       dir.file("none")},
      {"input a directory", dir.path().string(), dir.file("x"),
       Step::open_input, EISDIR, dir.path().string()},
      {"output the input", in, in, Step::same_file, 0, in},
      {"output a folder", in, dir.path().string(), Step::create_output, EISDIR,
       dir.path().string()},
      {"output in a missing folder", in, dir.file("no/out"),
       Step::create_output, ENOENT, dir.file("no/out")},
  };
  for (const Case& c : cases) {
    try {
      uniform::normalise_file(c.input, c.output);
      ADD_FAILURE() << c.name << ": no error";
    } catch (const uniform::FileError& e) {
      EXPECT_EQ(e.step(), c.step) << c.name;
      EXPECT_EQ(e.code().value(), c.error) << c.name;
      EXPECT_EQ(e.path(), c.path) << c.name;
    }
  }
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"in.txt"});
}

TEST(NormaliseFile, CancelledLeavesNoOutputAndTheOldOneWhole) {
  TempDir dir;
  const std::string in = dir.file("in.txt");
  test_support::write_file(in, big_text());
  test_support::write_file(in + ".uniform", "old\n");
  int asked = 0;
  uniform::Options options;
  options.cancelled = [&] { return ++asked == 1; };
  EXPECT_THROW(uniform::normalise_file(in, {}, options), uniform::Cancelled);
  EXPECT_EQ(names_in(dir.path()),
            (std::vector<std::string>{"in.txt", "in.txt.uniform"}));
  EXPECT_EQ(test_support::read_file(in + ".uniform"), "old\n");
}

TEST(NormaliseFile, AFifoOrDeviceAtTheOutputIsWrittenIntoNotReplaced) {
  TempDir dir;
  const std::string in = dir.file("in.txt");
  // A word longer than memory holds: a FIFO or device cannot be cut back.
  const std::string text = big_text() + std::string(9 << 20, 'x') + "7 fim";
  test_support::write_file(in, text);
  std::uint64_t want_lines = 0;
  const std::string want = uniform::normalise(text, &want_lines);

  const std::string fifo = dir.file("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::string got;
  std::thread reader([&] {
    const int fd = ::open(fifo.c_str(), O_RDONLY | O_CLOEXEC);
    char buffer[65536];
    ssize_t n;
    while (fd >= 0 && (n = ::read(fd, buffer, sizeof buffer)) > 0) {
      got.append(buffer, static_cast<std::size_t>(n));
    }
    if (fd >= 0) ::close(fd);
  });
  std::uint64_t lines = 0;
  try {
    lines = uniform::normalise_file(in, fifo);
  } catch (...) {
    // Lets the reader go before the failure is reported.
    const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) ::close(fd);
    reader.join();
    throw;
  }
  reader.join();
  EXPECT_EQ(lines, want_lines);
  EXPECT_TRUE(got == want) << got.size() << " bytes for " << want.size();
  struct stat st;
  ASSERT_EQ(::lstat(fifo.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));

  if (::geteuid() != 0) GTEST_SKIP() << "only root makes device nodes";
  // The kernel's null (1,3) and full (1,7) devices: the full one fails the
  // first write, as only a device written into can.
  const std::string null = dir.file("null"), full = dir.file("full");
  ASSERT_EQ(::mknod(null.c_str(), S_IFCHR | 0666, ::makedev(1, 3)), 0);
  ASSERT_EQ(::mknod(full.c_str(), S_IFCHR | 0666, ::makedev(1, 7)), 0);
  EXPECT_EQ(uniform::normalise_file(in, null), want_lines);
  try {
    uniform::normalise_file(in, full);
    ADD_FAILURE() << "no error from the full device";
  } catch (const uniform::FileError& e) {
    EXPECT_EQ(e.step(), uniform::FileError::Step::write);
    EXPECT_EQ(e.code().value(), ENOSPC);
  }
  for (const std::string& device : {null, full}) {
    ASSERT_EQ(::lstat(device.c_str(), &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode)) << device << " was replaced";
  }
  EXPECT_EQ(names_in(dir.path()),
            (std::vector<std::string>{"fifo", "full", "in.txt", "null"}));
}

}  // namespace
