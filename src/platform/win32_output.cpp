// Win32 implementation of output.h: the steps that differ by system.
#include <windows.h>

#include <algorithm>

#include "platform/named_temp.h"
#include "platform/output.h"
#include "platform/win32_calls.h"

namespace uniform::platform {

namespace {

// A new file named prefix + a random suffix, named for the control
// handler; INVALID_HANDLE_VALUE with the last error set when none can be
// made.
HANDLE create_temp(const std::string& prefix, std::string& temp) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    temp = prefix + random_suffix();
    if (!NamedTempChange::fits(temp)) {
      ::SetLastError(ERROR_FILENAME_EXCED_RANGE);
      return INVALID_HANDLE_VALUE;
    }
    NamedTempChange change;
    const HANDLE h = ::CreateFileA(temp.c_str(), GENERIC_WRITE,
                                   FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                   CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
      change.named(temp);
      return h;
    }
    const DWORD error = ::GetLastError();
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) {
      return INVALID_HANDLE_VALUE;
    }
  }
  return INVALID_HANDLE_VALUE;
}

// One try at the move, with the handler's view changed in step.
bool try_move(const std::string& temp, const std::string& path) {
  NamedTempChange change;
  if (!::MoveFileExA(temp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING)) {
    return false;
  }
  change.gone();
  return true;
}

}  // namespace

OutputFile::~OutputFile() {
  if (handle_ != closed) ::CloseHandle(handle_of(handle_));
}

bool OutputFile::write(const char* data, std::size_t n) {
  if (!write_all(handle_of(handle_), data, n)) return false;
  size_ += n;
  return true;
}

bool OutputFile::cut_back(std::uint64_t size) {
  if (size > size_) return false;
  const HANDLE h = handle_of(handle_);
  LARGE_INTEGER at;
  at.QuadPart = static_cast<LONGLONG>(size);
  if (!::SetFilePointerEx(h, at, nullptr, FILE_BEGIN) || !::SetEndOfFile(h)) {
    return false;
  }
  size_ = size;
  return true;
}

bool OutputFile::close() {
  const HANDLE h = handle_of(handle_);
  handle_ = closed;
  return ::CloseHandle(h) != 0;
}

std::unique_ptr<OutputFile> open_in_place(const char* path, FileId& id,
                                          std::uint64_t& size) {
  const HANDLE h = ::CreateFileA(
      path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
      OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) return nullptr;
  auto file = std::make_unique<OutputFile>(value_of(h));
  BY_HANDLE_FILE_INFORMATION info;
  if (::GetFileType(h) != FILE_TYPE_DISK ||
      !::GetFileInformationByHandle(h, &info) || info.nNumberOfLinks != 1 ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    return nullptr;
  }
  id = FileId{info.dwVolumeSerialNumber,
              (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
  size = (std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
  return file;
}

// Windows makes no file without a name: create_output never asks for one.
bool give_hidden_name(const OutputFile& /*file*/, const std::string& /*prefix*/,
                      std::string& /*temp*/) {
  return false;
}

void remove_temp(const std::string& temp) {
  NamedTempChange change;
  ::DeleteFileA(temp.c_str());
  change.gone();
}

// Windows will not replace a file that any process has open, and many hold
// an output for a moment: a viewer, an indexer, a virus scanner, another
// run checking whether it is its input. The move is tried again for about
// two seconds, sleeping outside the lock so that Ctrl-C is never held off.
bool move_into_place(const std::string& temp, const std::string& path) {
  DWORD waited_ms = 0;
  for (DWORD pause_ms = 1;; pause_ms = std::min<DWORD>(pause_ms * 2, 250)) {
    if (try_move(temp, path)) return true;
    const DWORD error = ::GetLastError();
    const bool held =
        error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION;
    if (!held || waited_ms >= 2000) {
      ::SetLastError(error);
      return false;
    }
    ::Sleep(pause_ms);
    waited_ms += pause_ms;
  }
}

// Permission bits and owners do not apply, and nothing waits: stopped is
// never asked.
Created create_output(const char* path, const OutputModel& model,
                      const std::function<bool()>& /*stopped*/) {
  // The ANSI calls take no longer path, and the temporary file must fit
  // beside it.
  const std::string out(path);
  if (out.size() >= MAX_PATH) return {};
  const DWORD attributes = ::GetFileAttributesA(path);
  const bool exists = attributes != INVALID_FILE_ATTRIBUTES;
  // Anything but no file is refused before any work: among them a FIFO or
  // a device that Wine shows (ERROR_INVALID_PARAMETER) and will not let a
  // move replace.
  if (!exists && ::GetLastError() != ERROR_FILE_NOT_FOUND) return {};
  // MoveFileEx replaces neither a directory nor a read-only file.
  if (exists &&
      (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY))) {
    return {};
  }
  if (exists) {
    const HANDLE h =
        ::CreateFileA(path, FILE_READ_ATTRIBUTES,
                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                      nullptr, OPEN_EXISTING, 0, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
      FileId id;
      DWORD ignored = 0;
      const bool same = disk_id(h, id, ignored) && id == model.input;
      ::CloseHandle(h);
      if (same) return {CreateStatus::is_input, nullptr};
    }
  }

  std::size_t cut = out.find_last_of("\\/");
  if (cut == std::string::npos && out.size() > 1 && out[1] == ':') cut = 1;
  const std::string folder =
      cut == std::string::npos ? std::string() : out.substr(0, cut + 1);
  const std::string name = out.substr(folder.size());

  std::string temp;
  HANDLE h = create_temp(folder + "." + name + ".", temp);
  // The hidden name is longer than the output's: a path that just fits
  // gets a short one.
  if (h == INVALID_HANDLE_VALUE &&
      ::GetLastError() == ERROR_FILENAME_EXCED_RANGE) {
    h = create_temp(folder + ".uniform.", temp);
  }
  if (h != INVALID_HANDLE_VALUE) {
    return {CreateStatus::created,
            std::make_unique<Output>(std::make_unique<OutputFile>(value_of(h)),
                                     out, Output::Kind::named, temp)};
  }
  if (exists && ::GetLastError() == ERROR_ACCESS_DENIED) {
    return write_in_place(path, model);
  }
  return {};
}

}  // namespace uniform::platform
