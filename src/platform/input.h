// The input files: a file by its path, or standard input, read as a stream
// of bytes that another thread can interrupt.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>

#include "io/byte_source.h"
#include "platform/file_id.h"

namespace uniform::platform {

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

// Opens path for reading; null when it cannot be opened or is a directory,
// with last_error() telling why.
std::unique_ptr<InputFile> open_input(const char* path);

// Standard input, as a file of its own that may be read to its end and
// closed, so that it can be named more than once (cat - -); null when
// there is none.
std::unique_ptr<InputFile> open_standard_input();

}  // namespace uniform::platform
