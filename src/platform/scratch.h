// Scratch files: bytes that should not stay in memory, in the system's
// folder for temporary files.
#pragma once

#include <cstddef>
#include <memory>

namespace uniform::platform {

// A file that holds bytes which should not stay in memory (a long word for
// an output that cannot take bytes back): written from its start, then
// read back from its start. It leaves nothing behind: the system removes
// it once it is closed, or the process has ended however it ended (on
// POSIX, unless a signal ends it in the instant between making the file
// and unlinking it).
class ScratchFile {
 public:
  virtual ~ScratchFile() = default;
  // All n bytes, or false (a full disk, a size limit).
  virtual bool write(const char* data, std::size_t n) = 0;
  // Back to the first byte, for read; false when the system refuses.
  virtual bool rewind() = 0;
  // Up to n bytes into data: the count read, 0 at the end, -1 on an error.
  virtual long read(char* data, std::size_t n) = 0;
};

// Where scratch files are made, so that tests can put them elsewhere or
// have them fail.
class ScratchSpace {
 public:
  virtual ~ScratchSpace() = default;
  // A new, empty scratch file; null, with last_error() telling why, when
  // none can be made.
  virtual std::unique_ptr<ScratchFile> create() = 0;
};

// The system's folder for temporary files: $TMPDIR, or /tmp when it is
// unset or empty; on Windows the folder that GetTempPath names (%TMP%,
// %TEMP%). Looked up anew for each file.
ScratchSpace& temporary_folder();

}  // namespace uniform::platform
