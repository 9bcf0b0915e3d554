// The safe output: a new file beside the output path that takes its place
// once it is whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "io/byte_sink.h"
#include "platform/file_id.h"
#include "platform/input.h"
#include "platform/standard_streams.h"

namespace uniform::platform {

// A file being written. It counts what it has been given, so that it can
// be cut back without asking the system where it stands; one that cannot
// be cut back (a device, a FIFO) says nothing of its size.
class OutputFile final : public ByteSink {
 public:
  explicit OutputFile(std::intptr_t handle, bool can_cut_back = true)
      : handle_(handle), can_cut_back_(can_cut_back) {}
  ~OutputFile() override;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  bool write(const char* data, std::size_t n) override;
  std::optional<std::uint64_t> size() const override {
    if (!can_cut_back_) return std::nullopt;
    return size_;
  }
  bool cut_back(std::uint64_t size) override;
  // Closes the file; false when the system reports that data was not kept.
  bool close();
  std::intptr_t handle() const { return handle_; }

 private:
  std::intptr_t handle_;
  bool can_cut_back_;
  std::uint64_t size_ = 0;
};

// The output as it is being made: a new file beside the output path that
// takes its place once it is whole, so that no reader ever sees half of
// it and nothing at that path (a link, a file) is written through. Where
// the system can, the new file has no name until it is whole (Linux's
// O_TMPFILE): a process that dies at any point, SIGKILL included, leaves
// nothing. Elsewhere it has a hidden name from the start, which a
// program's signal handlers (signals.h) remove. Where the folder takes no
// new file, the existing output itself is written instead, and is then
// left as far as it got on a failure. A device, FIFO or socket at the
// path (POSIX) is written into, never replaced: /dev/null stays a device.
class Output {
 public:
  enum class Kind {
    unnamed,   // no name yet: named (temp_path is the hidden name's
               // start) and then moved into place on commit
    named,     // temp_path names it, until it is moved into place
    in_place,  // the output path itself: a file written in place, or a
               // device, FIFO or socket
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
// handlers' view of the named temporary file (named_temp.h) kept in step:
// giving an unnamed file a hidden name that starts with prefix (false, with
// nothing left behind, when that cannot be done), removing the temporary
// file, and putting it in place of the output path.
bool give_hidden_name(const OutputFile& file, const std::string& prefix,
                      std::string& temp);
void remove_temp(const std::string& temp);
bool move_into_place(const std::string& temp, const std::string& path);

// The existing output at path opened to be written in place, with its
// identity and size: only a regular file on disk with no other name,
// never through a link; null, with the system's error set, otherwise.
std::unique_ptr<OutputFile> open_in_place(const char* path, FileId& id,
                                          std::uint64_t& size);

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

// What a new output takes from the file it is made from: nothing, or its
// identity (the output may not be that file), its permission bits and its
// owner and group.
struct OutputModel {
  struct Owner {
    std::uint32_t user = 0;
    std::uint32_t group = 0;
  };
  std::optional<FileId> input;
  unsigned permissions = 0666;
  std::optional<Owner> owner;
};

OutputModel model_of(const InputFile& input);

// Starts the output at path, unless that cannot be done (a directory in the
// way, a name the system refuses, a folder that takes no file), path is
// the input itself through a link, or the output would be written in place
// while standard output or standard error is that file. What is at path
// stays as it is until commit, unless it is to be written in place: it is
// then emptied now. The new file gets the model's permission bits less the
// umask, applied by the system as it creates the file, and, where the
// system allows it (as root: the owner too), the model's owner and group.
// A FIFO at path is opened as a writer waits for its reader: a signal
// meanwhile asks stopped, and true gives up (errno EINTR).
Created create_output(const char* path, const OutputModel& model,
                      const std::function<bool()>& stopped = {});
Created create_output(const char* path, const InputFile& input,
                      const std::function<bool()>& stopped = {});

// The existing output, written in place where its folder takes no new
// file (create_output's last resort): emptied now, unless it is the input
// or a standard stream.
Created write_in_place(const char* path, const OutputModel& model);

}  // namespace uniform::platform
