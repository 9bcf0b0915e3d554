// Normalising Latin-1 text in memory, exactly as the uniform program
// normalises a file.
//
//   #include <uniform/normalise.h>
//
//   std::uint64_t lines = 0;
//   std::string out = uniform::normalise("Ver www.x.y ou 12:30.\n", &lines);
//   // out == "Ver SITE ou N\xDAMERO:N\xDAMERO.\n", lines == 1
//
// Link with the CMake target uniform::uniform (find_package(uniform)).
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <string_view>
#include <system_error>

namespace uniform {

// Returns the bytes that `uniform FILE` writes to FILE.uniform when FILE
// holds latin1_text: each line is a sentence; words that contain "www",
// "ftp" or "http" become "SITE", other words with "@" become "E-MAIL", other
// words with a digit become "N\xDAMERO" (Latin-1); every other byte is kept,
// except zero bytes, which are dropped. A last line without a newline gets
// one, and an empty text gives an empty result.
//
// When sentences is not null, *sentences is set to the number of lines
// read: the number of "Sentence N" lines the program would print.
//
// No byte of input is an error. The call allocates memory for the result
// and throws std::bad_alloc when there is none; it keeps no state between
// calls, so it may be called from several threads at once.
std::string normalise(std::string_view latin1_text,
                      std::uint64_t* sentences = nullptr);

// The same for UTF-8 text, as `uniformcat --utf8` normalises it: each
// character U+0000 to U+00FF is read as the Latin-1 byte of that value, and
// every other character, and every byte that is not part of a well-formed
// UTF-8 sequence, is a separator kept byte for byte. Labels are UTF-8
// ("N\xC3\x9AMERO"). For any Latin-1 text T, normalise_utf8 of T in UTF-8
// is normalise(T) in UTF-8.
std::string normalise_utf8(std::string_view utf8_text,
                           std::uint64_t* sentences = nullptr);

// How the calls below run. Every field has a default that suits most
// callers: Latin-1, every core, never cancelled.
struct Options {
  // UTF-8 text, read and written as normalise_utf8 does; Latin-1 if false.
  bool utf8 = false;
  // The most threads the call uses; 0: one per core the process may use.
  // A text of a few pieces (1 MiB) is normalised on the calling thread.
  unsigned threads = 0;
  // Asked on the calling thread before the first read and then at most
  // every 5 ms while input is read (a piece of at most 512 KiB at a time),
  // and whenever a signal interrupts a read of a file: true stops the call
  // within milliseconds; it then throws Cancelled and leaves no output
  // file behind. Null: never cancelled.
  std::function<bool()> cancelled;
  // Whether a last line without a newline gets one, as the program writes
  // it; false leaves it open, for texts that are cells or lines of a
  // table rather than files. Read by normalise_into; normalise and
  // normalise_utf8 always end the last line.
  bool end_last_line = true;
  // Called after every read of the input with the bytes read so far, from
  // the thread that read, one call at a time: at least once a piece. False
  // stops the call as cancelled does. Null: not called.
  std::function<bool(std::uint64_t bytes_read)> progress;
  // Called once, from the thread that read, when a Latin-1 input's first
  // 64 KiB look like UTF-8 text: where `uniform` warns. Null: not judged.
  std::function<void()> looks_utf8;
};

// Thrown when Options::cancelled said to stop.
class Cancelled : public std::exception {
 public:
  const char* what() const noexcept override { return "cancelled"; }
};

// A file, or a read or write callback, that failed. code() holds the errno
// (std::generic_category; 0 when the system gave none), path() the file
// (empty for a callback), step() what was being done.
class FileError : public std::system_error {
 public:
  enum class Step {
    open_input,     // the input could not be opened (or is a directory)
    create_output,  // the output could not be created
    same_file,      // the output is the input, through a link or not
    read,           // reading the input failed
    write,          // writing or closing the output failed
  };
  FileError(Step step, int error, std::string path);
  Step step() const noexcept { return step_; }
  const std::string& path() const noexcept { return path_; }

 private:
  Step step_;
  std::string path_;
};

// The most bytes that normalise_into writes for a text of text_size bytes:
// a label is at most seven bytes for a word of one, and the last line may
// gain a newline. Throws std::length_error when that does not fit a size_t.
std::size_t normalised_capacity(std::size_t text_size, bool utf8 = false);

// normalise or normalise_utf8 (options.utf8) written into out, which holds
// at least normalised_capacity(text.size(), options.utf8) bytes; returns
// the number written. Used with memory that is to become the result
// itself, so that nothing is copied after the call.
std::size_t normalise_into(std::string_view text, char* out,
                           const Options& options = {},
                           std::uint64_t* sentences = nullptr);

// Reads up to n bytes into data: the count read, 0 at the end, -1 on a
// failure (with errno set, or 0).
using ReadFunction = std::function<long(char* data, std::size_t n)>;
// Writes all n bytes, or returns false (with errno set, or 0). Called from
// the library's threads, one call at a time and in order.
using WriteFunction = std::function<bool(const char* data, std::size_t n)>;

// The normalised input written to write as it is read, in the memory bound
// of the program, with the program's newline rule; returns the number of
// lines. A callback may throw, and the exception comes out of the call; a
// failure it reports throws FileError (Step::read or Step::write).
std::uint64_t normalise_stream(const ReadFunction& read,
                               const WriteFunction& write,
                               const Options& options = {});

// What `uniform INPUT` does, without its progress lines: the output
// (output_path, or INPUT.uniform when empty) is written beside its place
// and put there once whole, with the input's permission bits; on any
// failure, or on Cancelled, no new output is left and an earlier one is as
// it was. It installs no signal handler: on Linux the new output has no
// name until it is whole, so a process that dies meanwhile leaves nothing;
// where the file system makes no unnamed file, a hidden one beside the
// output stays after a death by signal. As root, the output takes the
// input's owner and group. A device, FIFO or socket at the output path
// (POSIX) is written into, never replaced; a FIFO waits for its reader.
// Returns the number of lines. Throws FileError.
std::uint64_t normalise_file(const std::string& input_path,
                             const std::string& output_path = {},
                             const Options& options = {});

}  // namespace uniform
