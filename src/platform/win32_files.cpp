// Win32 implementation of the file calls. Paths are narrow strings in the
// system's ANSI code page, passed to the -A calls as they stand.
#include <windows.h>

#include <limits>

#include "files.h"

// Taken by the mingw-w64 start-up code instead of the runtime's own
// default: the command line is split into arguments, and an argument that
// holds * or ? reaches main as it was typed, never as the names it matches.
extern "C" {
int _dowildcard = 0;
}

namespace uniform::platform {

namespace {

HANDLE handle_of(std::intptr_t handle) {
  return reinterpret_cast<HANDLE>(handle);
}

std::intptr_t value_of(HANDLE handle) {
  return reinterpret_cast<std::intptr_t>(handle);
}

const std::intptr_t closed = value_of(INVALID_HANDLE_VALUE);

// One Win32 call moves at most a DWORD of bytes; keep well below it.
constexpr std::size_t max_transfer = std::size_t{1} << 30;

// The volume and file index of a file on disk; an id with no such file
// (a pipe, the console, a device) is marked with a device value that no
// 32-bit volume serial number can take.
bool disk_id(HANDLE h, FileId& id, DWORD& attributes) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!::GetFileInformationByHandle(h, &info)) return false;
  id = {info.dwVolumeSerialNumber,
        (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
  attributes = info.dwFileAttributes;
  return true;
}

bool write_all(HANDLE h, const char* data, std::size_t n) {
  while (n != 0) {
    const DWORD chunk = static_cast<DWORD>(n < max_transfer ? n : max_transfer);
    DWORD done = 0;
    // A write that moves nothing would loop for ever: count it as failed.
    if (!::WriteFile(h, data, chunk, &done, nullptr) || done == 0) {
      return false;
    }
    data += done;
    n -= done;
  }
  return true;
}

class StandardOutput final : public ByteSink {
 public:
  bool write(const char* data, std::size_t n) override {
    // Asked anew each time: a closed standard output gives no handle, and
    // the write then fails like one to a closed console or pipe.
    const HANDLE h = ::GetStdHandle(STD_OUTPUT_HANDLE);
    if (h == nullptr || h == INVALID_HANDLE_VALUE) return n == 0;
    return write_all(h, data, n);
  }
};

}  // namespace

InputFile::~InputFile() { ::CloseHandle(handle_of(handle_)); }

long InputFile::read(char* data, std::size_t n) {
  const DWORD chunk = static_cast<DWORD>(n < max_transfer ? n : max_transfer);
  DWORD got = 0;
  if (::ReadFile(handle_of(handle_), data, chunk, &got, nullptr)) {
    return static_cast<long>(got);
  }
  // A pipe whose writer has gone has simply ended.
  const DWORD error = ::GetLastError();
  return error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF ? 0 : -1;
}

OutputFile::~OutputFile() {
  if (handle_ != closed) ::CloseHandle(handle_of(handle_));
}

bool OutputFile::write(const char* data, std::size_t n) {
  return write_all(handle_of(handle_), data, n);
}

bool OutputFile::close() {
  const HANDLE h = handle_of(handle_);
  handle_ = closed;
  return ::CloseHandle(h) != 0;
}

std::unique_ptr<InputFile> open_input(const char* path) {
  // Others may go on reading and writing the file meanwhile, and opening
  // the output for writing must succeed even when it is this very file, so
  // that create_output can tell and refuse it.
  const HANDLE h =
      ::CreateFileA(path, GENERIC_READ,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (h == INVALID_HANDLE_VALUE) return nullptr;
  FileId id{std::numeric_limits<std::uint64_t>::max(),
            static_cast<std::uint64_t>(value_of(h))};
  DWORD attributes = 0;
  disk_id(h, id, attributes);
  // Without FILE_FLAG_BACKUP_SEMANTICS a directory does not open at all;
  // the check keeps it so on file systems that would differ.
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
    ::CloseHandle(h);
    return nullptr;
  }
  const bool regular = ::GetFileType(h) == FILE_TYPE_DISK;
  return std::make_unique<InputFile>(value_of(h), id, regular);
}

Created create_output(const char* path, const InputFile& input) {
  // OPEN_ALWAYS rather than CREATE_ALWAYS: nothing is truncated before the
  // file is compared with the input, and a hidden file is opened, not
  // refused.
  const HANDLE h =
      ::CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                    nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return {};
  FileId id;
  DWORD attributes = 0;
  if (disk_id(h, id, attributes) && id == input.id()) {
    ::CloseHandle(h);
    return {CreateStatus::is_input, nullptr};
  }
  // The file pointer of a fresh handle is at 0: this truncates.
  if (::GetFileType(h) == FILE_TYPE_DISK && !::SetEndOfFile(h)) {
    ::CloseHandle(h);
    return {};
  }
  return {CreateStatus::created, std::make_unique<OutputFile>(value_of(h))};
}

ByteSink& standard_output() {
  static StandardOutput out;
  return out;
}

void prepare_process() {
  // A path on a drive with no medium must fail like any other, not stop
  // the run with a dialog box that a console user may never see.
  ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  // A standard output handle that the parent left invalid could later be
  // given to one of our files, and progress lines would land in it: drop
  // it, so that those writes fail instead.
  const HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
  if (out != nullptr && out != INVALID_HANDLE_VALUE &&
      ::GetFileType(out) == FILE_TYPE_UNKNOWN && ::GetLastError() != NO_ERROR) {
    ::SetStdHandle(STD_OUTPUT_HANDLE, nullptr);
  }
  // Writes to a closed console or to a pipe whose reader has gone fail
  // with an error code; Windows sends no signal that would end the run.
}

}  // namespace uniform::platform
