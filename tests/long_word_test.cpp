// Words longer than a piece: where they end, and what is written for them
// when they arrive a few bytes at a time.
#include "pieces/long_word.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/scratch.h"
#include "support/normalise_in_memory.h"

namespace {

#define N "N\xDAMERO"

TEST(LongWord, LabelOrWordWhateverTheReadsThatBringIt) {
  struct Case {
    std::vector<std::string> reads;
    std::string output;
  };
  const Case cases[] = {
      {{"abc", "def"}, "abcdef"}, {{"ww", "w"}, "SITE"},
      {{"w", "w", "w"}, "SITE"},  {{"h", "t", "t", "p"}, "SITE"},
      {{"ht", "t"}, "htt"},       {{"xf", "tp"}, "SITE"},
      {{"1", "@"}, "E-MAIL"},     {{"a@", "b", "ftp"}, "SITE"},
      {{"abc", "7"}, N},          {{"7", "abc", "@"}, "E-MAIL"},
      {{"WWW"}, "WWW"},
  };
  for (const Case& c : cases) {
    uniform::StringSink cuts_back;
    test_support::AppendOnlySink append_only;
    for (uniform::ByteSink* sink :
         {static_cast<uniform::ByteSink*>(&cuts_back),
          static_cast<uniform::ByteSink*>(&append_only)}) {
      // What was there before the word stays.
      sink->write("x ", 2);
      uniform::LongWord word(*sink);
      for (const std::string& r : c.reads) ASSERT_TRUE(word.add(r));
      ASSERT_TRUE(word.finish());
    }
    EXPECT_EQ(cuts_back.bytes, "x " + c.output) << c.output;
    EXPECT_EQ(append_only.bytes, "x " + c.output) << c.output;
  }
}

std::string reference_output(const std::string& word);

// A sink that can cut back and tells how far it ever grew.
class PeakSink final : public uniform::ByteSink {
 public:
  bool write(const char* data, std::size_t n) override {
    bytes.append(data, n);
    peak = std::max(peak, bytes.size());
    return true;
  }
  std::optional<std::uint64_t> size() const override { return bytes.size(); }
  bool cut_back(std::uint64_t size) override {
    if (size > bytes.size()) return false;
    bytes.resize(static_cast<std::size_t>(size));
    return true;
  }
  std::string bytes;
  std::size_t peak = 0;
};

TEST(LongWord, HeldUpToTheLimitThenWrittenAsItComes) {
  // Up to the limit nothing is written; past it, each read is in the sink
  // before the next, and a trigger then cuts it all back.
  PeakSink sink;
  uniform::LongWord word(sink, 8);
  ASSERT_TRUE(word.add("abc"));
  ASSERT_TRUE(word.add("def"));
  EXPECT_EQ(sink.bytes, "");
  ASSERT_TRUE(word.add("gh"));
  EXPECT_EQ(sink.bytes, "");  // exactly the limit: still held
  ASSERT_TRUE(word.add("i"));
  EXPECT_EQ(sink.bytes, "abcdefghi");
  ASSERT_TRUE(word.add("jk"));
  EXPECT_EQ(sink.bytes, "abcdefghijk");
  ASSERT_TRUE(word.add("9"));
  EXPECT_EQ(sink.bytes, "");  // cut back: a label is coming
  ASSERT_TRUE(word.finish());
  EXPECT_EQ(sink.bytes, N);
}

TEST(LongWord, ALabelWithinTheLimitNeverReachesTheSink) {
  // So a word that ends as its label needs no room for the word itself
  // (a file size limit, a nearly full disk), whatever its triggers.
  for (const std::string last : {"7", "x@y", "www"}) {
    PeakSink sink;
    sink.write("x ", 2);
    uniform::LongWord word(sink, 1000);
    for (int i = 0; i < 9; ++i) ASSERT_TRUE(word.add(std::string(100, 'a')));
    ASSERT_TRUE(word.add(last));
    ASSERT_TRUE(word.finish());
    EXPECT_EQ(sink.peak, sink.bytes.size()) << last;
    EXPECT_EQ(sink.bytes, reference_output(std::string(900, 'a') + last))
        << last;
  }
}

// Letters that hold no trigger however they are cut: no digit, '@', w, f,
// t, p or h.
std::string plain(std::size_t n) {
  static constexpr char letters[] = "abcdegijk";
  std::string s(n, ' ');
  for (std::size_t i = 0; i < n; ++i) s[i] = letters[i % 9];
  return s;
}

std::string joined(const std::vector<std::string>& reads) {
  std::string word;
  for (const std::string& r : reads) word += r;
  return word;
}

// What the plain sentence loop writes for the word after "x ".
std::string reference_output(const std::string& word) {
  std::string out = test_support::reference("x " + word + "\n").output;
  out.pop_back();
  return out;
}

using uniform::platform::ScratchFile;
using uniform::platform::ScratchSpace;

// Scratch files in memory that fail where a case says, and tell what was
// asked of them.
class MemoryScratch final : public ScratchSpace {
 public:
  enum class Fault { none, create, full, rewind, read, ends_early };

  // A full file takes room bytes, then fails as a full disk does, having
  // written what fitted.
  explicit MemoryScratch(Fault fault = Fault::none, std::size_t room = 0)
      : fault_(fault), room_(room) {}

  std::unique_ptr<ScratchFile> create() override {
    if (fault_ == Fault::create) return nullptr;
    ++created;
    bytes.clear();
    return std::make_unique<File>(*this);
  }

  int created = 0;
  bool open = false;  // a file made is not yet destroyed
  std::string bytes;  // what the last file made holds
  std::size_t largest_read = 0;

 private:
  class File final : public ScratchFile {
   public:
    explicit File(MemoryScratch& space) : space_(space) { space_.open = true; }
    ~File() override { space_.open = false; }
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    bool write(const char* data, std::size_t n) override {
      std::string& bytes = space_.bytes;
      if (space_.fault_ == Fault::full && n > space_.room_ - bytes.size()) {
        bytes.append(data, space_.room_ - bytes.size());
        return false;
      }
      bytes.append(data, n);
      return true;
    }
    bool rewind() override {
      at_ = 0;
      return space_.fault_ != Fault::rewind;
    }
    long read(char* data, std::size_t n) override {
      if (space_.fault_ == Fault::read) return -1;
      space_.largest_read = std::max(space_.largest_read, n);
      // A file that lost its second half, as a disk may.
      const std::size_t size = space_.fault_ == Fault::ends_early
                                   ? space_.bytes.size() / 2
                                   : space_.bytes.size();
      n = std::min(n, size - at_);
      std::memcpy(data, space_.bytes.data() + at_, n);
      at_ += n;
      return static_cast<long>(n);
    }

   private:
    MemoryScratch& space_;
    std::size_t at_ = 0;
  };

  Fault fault_;
  std::size_t room_;
};

// A folder of the test's own, removed with what is in it.
class Folder {
 public:
  Folder() {
    std::string name =
        (std::filesystem::temp_directory_path() / "long-word-XXXXXX").string();
    if (::mkdtemp(name.data()) != nullptr) path_ = name;
  }
  ~Folder() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;

  const std::string& path() const { return path_; }
  bool empty() const { return std::filesystem::is_empty(path_); }

 private:
  std::string path_;
};

// $TMPDIR as a test sets it, and as it was again afterwards.
class TmpdirSet {
 public:
  explicit TmpdirSet(const std::optional<std::string>& value) {
    if (const char* old = std::getenv("TMPDIR")) old_ = old;
    if (value) {
      ::setenv("TMPDIR", value->c_str(), 1);
    } else {
      ::unsetenv("TMPDIR");
    }
  }
  ~TmpdirSet() {
    if (old_) {
      ::setenv("TMPDIR", old_->c_str(), 1);
    } else {
      ::unsetenv("TMPDIR");
    }
  }
  TmpdirSet(const TmpdirSet&) = delete;
  TmpdirSet& operator=(const TmpdirSet&) = delete;

 private:
  std::optional<std::string> old_;
};

constexpr std::size_t tiny_limit = 16;

// The reads of a word into a fresh LongWord over sink, after "x ": the
// index of the first call that failed (reads.size() for finish), or -1.
int first_failure(uniform::ByteSink& sink, ScratchSpace& scratch,
                  const std::vector<std::string>& reads,
                  std::size_t limit = tiny_limit) {
  sink.write("x ", 2);
  uniform::LongWord word(sink, limit, scratch);
  for (std::size_t i = 0; i < reads.size(); ++i) {
    if (!word.add(reads[i])) return static_cast<int>(i);
  }
  return word.finish() ? -1 : static_cast<int>(reads.size());
}

TEST(LongWord, HeldPastTheLimitInScratchWithTheSameOutput) {
  struct Case {
    std::vector<std::string> reads;
    bool spills;  // a scratch file is made
  };
  const Case cases[] = {
      {{}, false},
      {{""}, false},
      {{"abc", "def"}, false},
      {{plain(10), plain(6)}, false},  // exactly the limit
      {{plain(16)}, false},
      {{plain(10), plain(7)}, true},  // one byte past it
      {{plain(40)}, true},
      {std::vector<std::string>(10, plain(7)), true},
      {{"ab1", plain(30)}, false},  // a trigger before the limit
      {{plain(10), "7", plain(30)}, false},
      {{"www", plain(40)}, false},
      {{plain(20), "x@y", plain(5)}, true},  // a trigger past it
      {{plain(30), "9"}, true},
      {{plain(18), "ftp"}, true},
      {{plain(20) + "ww", "w" + plain(3)}, true},  // split past the limit
      {{plain(20) + "h", "tt", "p"}, true},
      {{plain(20) + "ht", "t"}, true},  // no trigger after all
      {{plain(17), "", "", plain(2)}, true},
  };
  Folder folder;
  ASSERT_FALSE(folder.path().empty());
  const TmpdirSet tmpdir(folder.path());
  for (const Case& c : cases) {
    const std::string word = joined(c.reads);
    const std::string want = reference_output(word);

    uniform::StringSink cuts_back;
    MemoryScratch unused;
    EXPECT_EQ(first_failure(cuts_back, unused, c.reads), -1) << word;
    EXPECT_EQ(cuts_back.bytes, want) << word;
    EXPECT_EQ(unused.created, 0) << word;

    test_support::AppendOnlySink in_memory;
    MemoryScratch scratch;
    EXPECT_EQ(first_failure(in_memory, scratch, c.reads), -1) << word;
    EXPECT_EQ(in_memory.bytes, want) << word;
    EXPECT_EQ(scratch.created, c.spills ? 1 : 0) << word;
    EXPECT_FALSE(scratch.open) << word;  // dropped or copied, then gone
    EXPECT_LE(scratch.largest_read, tiny_limit) << word;

    test_support::AppendOnlySink on_disk;
    EXPECT_EQ(
        first_failure(on_disk, uniform::platform::temporary_folder(), c.reads),
        -1)
        << word;
    EXPECT_EQ(on_disk.bytes, want) << word;
    EXPECT_TRUE(folder.empty()) << word;
  }
}

TEST(LongWord, PastTheLimitNothingStaysInMemory) {
  // Each read is in the scratch file before the next: memory holds none of
  // it, and the sink gets it only once the word has ended.
  test_support::AppendOnlySink sink;
  MemoryScratch scratch;
  uniform::LongWord word(sink, tiny_limit, scratch);
  std::string so_far;
  for (const std::string& r : {plain(12), plain(5), plain(1), plain(30)}) {
    ASSERT_TRUE(word.add(r));
    so_far += r;
    EXPECT_EQ(scratch.bytes, so_far.size() > tiny_limit ? so_far : "");
  }
  EXPECT_EQ(sink.bytes, "");
  ASSERT_TRUE(word.finish());
  EXPECT_EQ(sink.bytes, so_far);
  EXPECT_FALSE(scratch.open);

  // A trigger gives the file up at once: the word has no more use for it.
  test_support::AppendOnlySink labelled;
  uniform::LongWord site(labelled, tiny_limit, scratch);
  ASSERT_TRUE(site.add(plain(20) + "ht"));
  EXPECT_TRUE(scratch.open);
  ASSERT_TRUE(site.add("tp" + plain(20)));
  EXPECT_FALSE(scratch.open);
  ASSERT_TRUE(site.finish());
  EXPECT_EQ(labelled.bytes, "SITE");
}

TEST(LongWord, FailedScratchFailsTheWord) {
  using Fault = MemoryScratch::Fault;
  struct Case {
    Fault fault;
    std::size_t room;  // for a full file
    std::vector<std::string> reads;
    int fails_at;  // the first call that fails; reads.size() for finish
  };
  const std::vector<std::string> spilled = {plain(10), plain(10), plain(10)};
  const Case cases[] = {
      {Fault::create, 0, spilled, 1},
      {Fault::full, 0, spilled, 1},   // what was held does not fit
      {Fault::full, 15, spilled, 1},  // nor the read that passed the limit
      {Fault::full, 25, spilled, 2},  // nor a read after it
      {Fault::rewind, 0, spilled, 3},
      {Fault::read, 0, spilled, 3},
      {Fault::ends_early, 0, spilled, 3},
      {Fault::ends_early, 0, {plain(40)}, 1},
      // No scratch is needed at the limit, and one that a trigger drops is
      // never read back.
      {Fault::create, 0, {plain(16)}, -1},
      {Fault::read, 0, {plain(20), "1"}, -1},
      {Fault::full, 20, {plain(20), "@", plain(20)}, -1},
  };
  for (const Case& c : cases) {
    const std::string word = joined(c.reads);
    const std::string want = reference_output(word);
    const std::string shown = std::to_string(static_cast<int>(c.fault)) +
                              " room " + std::to_string(c.room) + ": " + word;
    test_support::AppendOnlySink sink;
    MemoryScratch scratch(c.fault, c.room);
    sink.write("x ", 2);
    uniform::LongWord long_word(sink, tiny_limit, scratch);
    int failed_at = -1;
    for (std::size_t i = 0; i < c.reads.size() && failed_at < 0; ++i) {
      if (!long_word.add(c.reads[i])) failed_at = static_cast<int>(i);
    }
    if (failed_at < 0 && !long_word.finish()) {
      failed_at = static_cast<int>(c.reads.size());
    }
    EXPECT_EQ(failed_at, c.fails_at) << shown;
    if (failed_at < 0) {
      EXPECT_EQ(sink.bytes, want) << shown;
      continue;
    }
    // Never wrong bytes: what reached the sink starts the right output,
    // and a word that lost bytes fails whatever comes after.
    EXPECT_TRUE(want.starts_with(sink.bytes)) << shown;
    EXPECT_FALSE(long_word.add("abc")) << shown;
    EXPECT_FALSE(long_word.finish()) << shown;
    EXPECT_TRUE(want.starts_with(sink.bytes)) << shown;
  }
}

// The files this process has open that no longer have a name, by
// descriptor.
using UnlinkedFiles = std::map<std::string, std::string>;
UnlinkedFiles unlinked_files_open() {
  UnlinkedFiles files;
  for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    const std::string target =
        std::filesystem::read_symlink(fd.path(), error).string();
    constexpr std::string_view deleted = " (deleted)";
    if (!error && target.ends_with(deleted)) {
      files[fd.path().filename().string()] =
          target.substr(0, target.size() - deleted.size());
    }
  }
  return files;
}

// Those opened since `before` was taken: the process may have been handed
// some by whatever started it.
std::vector<std::string> unlinked_files_opened_since(
    const UnlinkedFiles& before) {
  std::vector<std::string> files;
  for (const auto& [fd, path] : unlinked_files_open()) {
    const auto was = before.find(fd);
    if (was == before.end() || was->second != path) files.push_back(path);
  }
  return files;
}

TEST(LongWord, ScratchGoesWhereTmpdirSaysAndHasNoName) {
  Folder folder;
  ASSERT_FALSE(folder.path().empty());
  const std::string not_a_folder = folder.path() + "/file";
  std::ofstream(not_a_folder) << "x";
  struct Case {
    std::optional<std::string> tmpdir;
    std::string in;  // where the file is made; "" when it cannot be
  };
  const Case cases[] = {
      {folder.path(), folder.path()},   {std::nullopt, "/tmp"}, {"", "/tmp"},
      {folder.path() + "/missing", ""}, {not_a_folder, ""},
  };
  const std::vector<std::string> reads = {plain(20), plain(20)};
  const UnlinkedFiles inherited = unlinked_files_open();
  for (const Case& c : cases) {
    const TmpdirSet tmpdir(c.tmpdir);
    const std::string shown = c.tmpdir ? "\"" + *c.tmpdir + "\"" : "unset";
    ASSERT_EQ(unlinked_files_opened_since(inherited).size(), 0u);
    test_support::AppendOnlySink sink;
    sink.write("x ", 2);
    uniform::LongWord word(sink, tiny_limit);
    EXPECT_EQ(word.add(reads[0]), !c.in.empty()) << shown;
    if (c.in.empty()) {
      EXPECT_FALSE(word.finish()) << shown;
      EXPECT_EQ(sink.bytes, "x ") << shown;
      continue;
    }
    // Unlinked as soon as it is made: there is nothing to leave behind.
    const std::vector<std::string> open =
        unlinked_files_opened_since(inherited);
    ASSERT_EQ(open.size(), 1u) << shown;
    EXPECT_EQ(std::filesystem::path(open[0]).parent_path(), c.in) << shown;
    ASSERT_TRUE(word.add(reads[1])) << shown;
    ASSERT_TRUE(word.finish()) << shown;
    EXPECT_EQ(sink.bytes, "x " + joined(reads)) << shown;
    EXPECT_EQ(unlinked_files_opened_since(inherited).size(), 0u)
        << shown;  // closed
  }
}

// A full disk, through the whole pipeline with the default limit: a word
// longer than the limit reaches an output that cannot cut back whole, or
// the run fails.
TEST(LongWord, FullScratchFailsTheRun) {
  if (::geteuid() != 0) GTEST_SKIP() << "mounting a small tmpfs needs root";
  Folder roomy;
  Folder holder;
  ASSERT_FALSE(roomy.path().empty());
  ASSERT_FALSE(holder.path().empty());
  const std::string small = holder.path() + "/small";
  ASSERT_TRUE(std::filesystem::create_directory(small));
  if (::mount("tmpfs", small.c_str(), "tmpfs", 0, "size=64k") != 0) {
    GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
  }
  struct Unmount {
    const std::string& at;
    ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
  } unmount{small};

  const std::string input =
      "a " + plain(2 * uniform::LongWord::default_hold_limit + 3) + "\nb\n";
  const std::string want = test_support::reference(input).output;
  struct Case {
    std::string tmpdir;
    uniform::StreamEnd end;
  };
  const Case cases[] = {
      {roomy.path(), uniform::StreamEnd::complete},
      {small, uniform::StreamEnd::write_failed},
  };
  for (const Case& c : cases) {
    const TmpdirSet tmpdir(c.tmpdir);
    uniform::StringSource in(input);
    test_support::AppendOnlySink out;
    EXPECT_EQ(uniform::run_pipeline(in, out, nullptr), c.end) << c.tmpdir;
    if (c.end == uniform::StreamEnd::complete) {
      EXPECT_EQ(out.bytes, want);
    } else {
      EXPECT_EQ(out.bytes, "a ");  // the sentence up to the word
    }
    EXPECT_TRUE(std::filesystem::is_empty(c.tmpdir)) << c.tmpdir;
  }

  // Straight into a LongWord with a small limit.
  const TmpdirSet tmpdir(small);
  test_support::AppendOnlySink sink;
  const std::vector<std::string> reads(64, plain(4096));
  EXPECT_NE(first_failure(sink, uniform::platform::temporary_folder(), reads),
            -1);
  EXPECT_EQ(sink.bytes, "x ");
  EXPECT_TRUE(std::filesystem::is_empty(small));
}

#undef N

}  // namespace
