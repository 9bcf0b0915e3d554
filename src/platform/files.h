// The platform's own file calls, behind one interface for every system.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "io/byte_sink.h"
#include "io/byte_source.h"

namespace uniform::platform {

// Whether the input, the output file and standard output are text streams
// that translate line ends (see text_mode.h) or pass every byte unchanged.
#ifdef _WIN32
inline constexpr bool text_mode = true;
#else
inline constexpr bool text_mode = false;
#endif

// What identifies a file, so that an output can be told from its input.
struct FileId {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  bool operator==(const FileId&) const = default;
};

// What open_input learnt of the file.
struct InputInfo {
  FileId id;
  bool regular = false;      // a regular file, not a pipe, FIFO or device
  unsigned permissions = 0;  // the POSIX permission bits (st_mode & 0777)
  std::uint32_t owner = 0;   // the POSIX user and group that own it
  std::uint32_t group = 0;
};

#ifdef _WIN32
struct StreamReads;
#endif

class InputFile final : public ByteSource {
 public:
  InputFile(std::intptr_t handle, const InputInfo& info);
  ~InputFile() override;
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  long read(char* data, std::size_t n) override;
  void interrupt() override;
  // The system's error code for the read that failed; 0 when none did or
  // the read was interrupted.
  std::uint32_t error() const { return error_; }
  const FileId& id() const { return info_.id; }
  bool regular() const { return info_.regular; }
  unsigned permissions() const { return info_.permissions; }
  std::uint32_t owner() const { return info_.owner; }
  std::uint32_t group() const { return info_.group; }
  // Asked when a signal interrupts a read (EINTR), before it is retried:
  // true makes the read fail as after interrupt(). A library caller's
  // cancel; the programs set none, and retry.
  void on_signal(std::function<bool()> stop) { on_signal_ = std::move(stop); }

 private:
  std::intptr_t handle_;
  InputInfo info_;
  std::atomic<bool> interrupted_{false};
  std::uint32_t error_ = 0;
  std::function<bool()> on_signal_;
#ifdef _WIN32
  long read_stream(char* data, std::uint32_t n);
  // The thread that reads a stream for the caller (null for a disk file, or
  // where no thread could be started), and else the caller's own thread
  // while it waits in a read.
  std::shared_ptr<StreamReads> stream_;
  std::atomic<std::uint32_t> reader_thread_{0};
#else
  // Whether on_signal_ says to stop a read that a signal interrupted.
  bool stopped_by_signal();
  // A pipe that interrupt() writes to, so that a read waiting on a stream
  // wakes up (-1 when there is none).
  std::intptr_t wake_read_ = -1;
  std::intptr_t wake_write_ = -1;
#endif
};

// A file being written. It counts what it has been given, so that it can
// be cut back without asking the system where it stands.
class OutputFile final : public ByteSink {
 public:
  explicit OutputFile(std::intptr_t handle) : handle_(handle) {}
  ~OutputFile() override;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  bool write(const char* data, std::size_t n) override;
  std::optional<std::uint64_t> size() const override { return size_; }
  bool cut_back(std::uint64_t size) override;
  // Closes the file; false when the system reports that data was not kept.
  bool close();
  std::intptr_t handle() const { return handle_; }

 private:
  std::intptr_t handle_;
  std::uint64_t size_ = 0;
};

// The output as it is being made: a new file beside the output path that
// takes its place once it is whole, so that no reader ever sees half of
// it and nothing at that path (a link, a FIFO, a device) is written
// through. Where the system can, the new file has no name until it is
// whole (Linux's O_TMPFILE): a process that dies at any point, SIGKILL
// included, leaves nothing. Elsewhere it has a hidden name from the start,
// which the handlers of install_signal_handlers remove. Where the folder
// takes no new file, the existing output itself is written instead, and is
// then left as far as it got on a failure.
class Output {
 public:
  enum class Kind {
    unnamed,   // no name yet: named (temp_path is the hidden name's
               // start) and then moved into place on commit
    named,     // temp_path names it, until it is moved into place
    in_place,  // the output path itself
  };
  Output(std::unique_ptr<OutputFile> file, std::string path, Kind kind,
         std::string temp_path = {});
  // An output not committed leaves no temporary file behind, whether the
  // run failed or an exception is unwinding.
  ~Output();
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  ByteSink& sink() { return *file_; }
  // Closes the file and puts it in place of the output path; false when
  // either fails, and the earlier output is then as it was.
  bool commit();

 private:
  std::unique_ptr<OutputFile> file_;
  std::string path_;
  Kind kind_;
  std::string temp_path_;
  bool committed_ = false;
};

// The steps of Output that each system takes its own way, with the signal
// handler's view of the named temporary file kept in step: giving an
// unnamed file a hidden name that starts with prefix (false, with nothing
// left behind, when that cannot be done), removing the temporary file, and
// putting it in place of the output path.
bool give_hidden_name(const OutputFile& file, const std::string& prefix,
                      std::string& temp);
void remove_temp(const std::string& temp);
bool move_into_place(const std::string& temp, const std::string& path);

// For a program, called once at its start: on every signal whose default
// action ends the process (on Windows ^C, ^Break and the console closed),
// the named temporary output, if there is one, is removed, and the process
// then dies as it would have without a handler. Signals that the caller
// ignores stay ignored, and a handler already installed in the process (a
// sanitizer's) is kept. The library's own calls never install a handler:
// a program that links it keeps its signals as they are, and only loses
// the clean-up of a named temporary file on a signal.
void install_signal_handlers();

// Opens path for reading; null when it cannot be opened or is a directory,
// with last_error() telling why.
std::unique_ptr<InputFile> open_input(const char* path);

// Standard input, as a file of its own that may be read to its end and
// closed, so that it can be named more than once (cat - -); null when
// there is none.
std::unique_ptr<InputFile> open_standard_input();

// The system's code for why the last call on this thread failed, and the
// text for a code, worded as the C library words it ("No such file or
// directory"), so that messages read the same on every system.
std::uint32_t last_error();
std::string error_text(std::uint32_t code);

enum class StandardStream { output, error };

// Whether the standard stream is a regular file, and the one that id names.
bool standard_stream_is(StandardStream stream, const FileId& id);

enum class CreateStatus { created, failed, is_input, is_standard_stream };

struct Created {
  Created() = default;
  Created(CreateStatus s, std::unique_ptr<Output> o)
      : status(s), output(std::move(o)) {}
  Created(const FileId& file, StandardStream which)
      : status(CreateStatus::is_standard_stream),
        in_place(file),
        stream(which) {}

  CreateStatus status = CreateStatus::failed;
  std::unique_ptr<Output> output;
  // For is_standard_stream: the file that would be written in place, and
  // the first standard stream that it is.
  FileId in_place;
  StandardStream stream = StandardStream::output;
};

// Starts the output at path, unless that cannot be done (a directory in the
// way, a name the system refuses, a folder that takes no file), path is
// the input itself through a link, or the output would be written in place
// while standard output or standard error is that file. What is at path
// stays as it is until commit, unless it is to be written in place: it is
// then emptied now. The new file gets the input's permission bits less the
// umask and, where the system allows it (as root: the owner too), the
// input's owner and group.
Created create_output(const char* path, const InputFile& input);

// Standard output, unbuffered: a failed write (closed or broken) is reported
// to the caller and never ends the process, unless the process set-up
// (process.h) let a broken pipe end it.
ByteSink& standard_output();
// The system's code for standard output's last failed write, from
// whichever thread wrote.
std::uint32_t standard_output_error();
// Whether code says that the reader of a pipe has gone.
bool is_broken_pipe(std::uint32_t code);

// Standard error, unbuffered, for warnings and the errors of a filter.
ByteSink& standard_error();

}  // namespace uniform::platform
