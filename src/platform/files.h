// The platform's own file calls, behind one interface for every system.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "../byte_sink.h"
#include "../byte_source.h"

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

class InputFile final : public ByteSource {
 public:
  explicit InputFile(std::intptr_t handle, FileId id, bool regular)
      : handle_(handle), id_(id), regular_(regular) {}
  ~InputFile() override;
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  long read(char* data, std::size_t n) override;
  const FileId& id() const { return id_; }
  // A regular file, as opposed to a pipe, FIFO or device.
  bool regular() const { return regular_; }

 private:
  std::intptr_t handle_;
  FileId id_;
  bool regular_;
};

class OutputFile final : public ByteSink {
 public:
  explicit OutputFile(std::intptr_t handle) : handle_(handle) {}
  ~OutputFile() override;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  bool write(const char* data, std::size_t n) override;
  // Closes the file; false when the system reports that data was not kept.
  bool close();

 private:
  std::intptr_t handle_;
};

// Opens path for reading; null when it cannot be opened or is a directory.
std::unique_ptr<InputFile> open_input(const char* path);

enum class CreateStatus { created, failed, is_input };

struct Created {
  CreateStatus status = CreateStatus::failed;
  std::unique_ptr<OutputFile> file;
};

// Creates or truncates path for writing, unless it is the input file itself
// (through a link), which is left untouched.
Created create_output(const char* path, const InputFile& input);

// Standard output, unbuffered: a failed write (closed or broken) is reported
// to the caller and never ends the process.
ByteSink& standard_output();

// Makes write failures come back as errors instead of signals that would
// end the process before it can report them.
void prepare_process();

}  // namespace uniform::platform
