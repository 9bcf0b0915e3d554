// Win32 implementation of the file calls. Paths are narrow strings in the
// system's ANSI code page, passed to the -A calls as they stand.
#include <windows.h>

#include <condition_variable>
#include <cstring>
#include <limits>
#include <mutex>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/scratch.h"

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

// A standard stream: a failed write keeps its error code for the report,
// which may be made on another thread than the write.
class StandardSink final : public ByteSink {
 public:
  explicit StandardSink(DWORD which) : which_(which) {}
  bool write(const char* data, std::size_t n) override {
    // Asked anew each time: a closed standard output gives no handle, and
    // the write then fails like one to a closed console or pipe.
    const HANDLE h = ::GetStdHandle(which_);
    if (h == nullptr || h == INVALID_HANDLE_VALUE) {
      if (n == 0) return true;
      error_.store(ERROR_INVALID_HANDLE);
      return false;
    }
    if (write_all(h, data, n)) return true;
    error_.store(::GetLastError());
    return false;
  }
  std::uint32_t error() const { return error_.load(); }

 private:
  DWORD which_;
  std::atomic<std::uint32_t> error_{0};
};

StandardSink standard_output_stream(STD_OUTPUT_HANDLE);
StandardSink standard_error_stream(STD_ERROR_HANDLE);

// The console events that end a run (^C, ^Break, the console closed):
// each removes the temporary output, then ends the process as Windows'
// own handler would. The handler runs on a thread of its own, so the
// temporary path is kept under a lock that creating, committing and
// removing the output take too.
SRWLOCK temp_lock = SRWLOCK_INIT;
char temp_for_handler[MAX_PATH];
bool temp_armed = false;

BOOL WINAPI remove_temp_and_end(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT &&
      event != CTRL_CLOSE_EVENT) {
    return FALSE;
  }
  ::AcquireSRWLockExclusive(&temp_lock);
  // The file is open with FILE_SHARE_DELETE: it goes once its handle is
  // closed, which ending the process does.
  if (temp_armed) ::DeleteFileA(temp_for_handler);
  ::ExitProcess(STATUS_CONTROL_C_EXIT);
}

class TempLock {
 public:
  TempLock() { ::AcquireSRWLockExclusive(&temp_lock); }
  ~TempLock() { ::ReleaseSRWLockExclusive(&temp_lock); }
  TempLock(const TempLock&) = delete;
  TempLock& operator=(const TempLock&) = delete;
};

// Letters for a name that no other run picks at the same time; CREATE_NEW
// catches a clash all the same.
std::string random_suffix() {
  static constexpr char letters[] =
      "abcdefghijklmnopqrstuvwxyz0123456789";  // names ignore case
  static std::uint64_t counter = 0;
  LARGE_INTEGER now;
  ::QueryPerformanceCounter(&now);
  std::uint64_t x = static_cast<std::uint64_t>(now.QuadPart) ^
                    (std::uint64_t{::GetCurrentProcessId()} << 32) ^
                    (++counter * 0x9E3779B97F4A7C15u);
  std::string suffix;
  for (int i = 0; i < 6; ++i) {
    x ^= x >> 29;
    x *= 0xBF58476D1CE4E5B9u;
    suffix += letters[(x >> 56) % (sizeof letters - 1)];
  }
  return suffix;
}

// A new file named prefix + a random suffix, armed for the control
// handler; INVALID_HANDLE_VALUE with the last error set when none can be
// made.
HANDLE create_temp(const std::string& prefix, std::string& temp) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    temp = prefix + random_suffix();
    if (temp.size() >= MAX_PATH) {
      ::SetLastError(ERROR_FILENAME_EXCED_RANGE);
      return INVALID_HANDLE_VALUE;
    }
    TempLock lock;
    const HANDLE h = ::CreateFileA(temp.c_str(), GENERIC_WRITE,
                                   FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                   CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
      std::memcpy(temp_for_handler, temp.c_str(), temp.size() + 1);
      temp_armed = true;
      return h;
    }
    const DWORD error = ::GetLastError();
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) {
      return INVALID_HANDLE_VALUE;
    }
  }
  return INVALID_HANDLE_VALUE;
}

// The existing output, written in place where its folder takes no new
// file: only a file on disk with no other name and no reparse point.
Created write_in_place(const char* path, const InputFile& input) {
  const HANDLE h = ::CreateFileA(
      path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
      OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) return {};
  BY_HANDLE_FILE_INFORMATION info;
  if (::GetFileType(h) != FILE_TYPE_DISK ||
      !::GetFileInformationByHandle(h, &info) || info.nNumberOfLinks != 1 ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    ::CloseHandle(h);
    return {};
  }
  const FileId id{
      info.dwVolumeSerialNumber,
      (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
  if (id == input.id()) {
    ::CloseHandle(h);
    return {CreateStatus::is_input, nullptr};
  }
  // Written in place, it would take the progress lines or a warning too.
  for (const StandardStream stream :
       {StandardStream::output, StandardStream::error}) {
    if (standard_stream_is(stream, id)) {
      ::CloseHandle(h);
      return {id, stream};
    }
  }
  // The file pointer of a fresh handle is at 0: this truncates.
  if ((info.nFileSizeHigh != 0 || info.nFileSizeLow != 0) &&
      !::SetEndOfFile(h)) {
    ::CloseHandle(h);
    return {};
  }
  return {CreateStatus::created,
          std::make_unique<Output>(std::make_unique<OutputFile>(value_of(h)),
                                   path, Output::Kind::in_place)};
}

}  // namespace

// A stream read on a thread of its own, for a caller that waits here and
// can be let go. A read that waits on a silent pipe cannot always be
// cancelled (not on Wine's FIFOs, nor where CancelSynchronousIo is
// missing): interrupt() then returns the caller at once, and the thread is
// left in its read with the buffer and the handle, which it holds, until
// data comes or the process ends.
struct StreamReads {
  explicit StreamReads(HANDLE h) : file(h) {}
  ~StreamReads() {
    if (thread == nullptr) return;  // the file is still the caller's
    ::CloseHandle(file);
    ::CloseHandle(thread);
  }

  const HANDLE file;
  HANDLE thread = nullptr;
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<char> buffer;  // the thread's while a read is asked
  DWORD asked = 0;           // bytes to read; 0 when none is asked
  bool answered = false;
  BOOL ok = FALSE;
  DWORD got = 0;
  DWORD error = NO_ERROR;
  bool ended = false;  // the caller has gone or let go: the thread ends
};

namespace {

DWORD WINAPI serve_reads(void* arg) {
  const std::unique_ptr<std::shared_ptr<StreamReads>> owner(
      static_cast<std::shared_ptr<StreamReads>*>(arg));
  StreamReads& s = **owner;
  std::unique_lock lock(s.mutex);
  for (;;) {
    s.changed.wait(lock, [&] { return s.ended || s.asked != 0; });
    if (s.ended) return 0;
    const DWORD n = s.asked;
    lock.unlock();
    DWORD got = 0;
    const BOOL ok = ::ReadFile(s.file, s.buffer.data(), n, &got, nullptr);
    const DWORD error = ok ? NO_ERROR : ::GetLastError();
    lock.lock();
    s.asked = 0;
    s.answered = true;
    s.ok = ok;
    s.got = got;
    s.error = error;
    s.changed.notify_all();
  }
}

// The reads of stream h on a thread of their own, which then owns h; null
// where no thread can be started, and h stays the caller's.
std::shared_ptr<StreamReads> start_stream_reads(HANDLE h) {
  auto reads = std::make_shared<StreamReads>(h);
  auto* owner = new std::shared_ptr<StreamReads>(reads);
  // A small stack: the thread only waits and reads into the heap.
  reads->thread = ::CreateThread(nullptr, 64 * 1024, serve_reads, owner,
                                 STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  if (reads->thread == nullptr) {
    delete owner;
    return nullptr;
  }
  return reads;
}

// CancelSynchronousIo, where the system has it (Vista on): looked up at
// run time, since the program also starts on systems without it.
using CancelSynchronousIoCall = BOOL(WINAPI*)(HANDLE);

CancelSynchronousIoCall cancel_synchronous_io() {
  static const CancelSynchronousIoCall call = [] {
    const HMODULE kernel = ::GetModuleHandleA("kernel32.dll");
    if (kernel == nullptr) return CancelSynchronousIoCall{nullptr};
    return reinterpret_cast<CancelSynchronousIoCall>(
        reinterpret_cast<void (*)()>(
            ::GetProcAddress(kernel, "CancelSynchronousIo")));
  }();
  return call;
}

// What a finished read gives its caller: the count read, 0 at the end (a
// pipe whose writer has gone has simply ended), or -1 with the error kept;
// -1 with none once the read was interrupted.
long read_result(bool interrupted, BOOL ok, DWORD got, DWORD error,
                 std::uint32_t& kept) {
  if (interrupted) return -1;
  if (ok) return static_cast<long>(got);
  if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) return 0;
  kept = error;
  return -1;
}

}  // namespace

InputFile::InputFile(std::intptr_t handle, const InputInfo& info)
    : handle_(handle), info_(info) {
  if (!info_.regular) stream_ = start_stream_reads(handle_of(handle_));
}

InputFile::~InputFile() {
  if (stream_ == nullptr) {
    ::CloseHandle(handle_of(handle_));
    return;
  }
  std::lock_guard lock(stream_->mutex);
  stream_->ended = true;
  stream_->changed.notify_all();
}

long InputFile::read(char* data, std::size_t n) {
  if (interrupted_.load()) return -1;
  const DWORD chunk = static_cast<DWORD>(n < max_transfer ? n : max_transfer);
  if (stream_ != nullptr) return read_stream(data, chunk);
  DWORD got = 0;
  // Only a stream can keep a read waiting: interrupt() needs to know the
  // thread in it then. Looked at again once the thread is known: an
  // interrupt before that found no thread to cancel.
  if (!info_.regular) {
    reader_thread_.store(::GetCurrentThreadId());
    if (interrupted_.load()) {
      reader_thread_.store(0);
      return -1;
    }
  }
  const BOOL ok = ::ReadFile(handle_of(handle_), data, chunk, &got, nullptr);
  const DWORD error = ok ? NO_ERROR : ::GetLastError();
  if (!info_.regular) reader_thread_.store(0);
  return read_result(interrupted_.load(), ok, got, error, error_);
}

long InputFile::read_stream(char* data, std::uint32_t n) {
  StreamReads& s = *stream_;
  std::unique_lock lock(s.mutex);
  if (s.ended) return -1;
  if (s.buffer.size() < n) s.buffer.resize(n);
  s.asked = n;
  s.answered = false;
  s.changed.notify_all();
  s.changed.wait(lock, [&] { return s.answered || s.ended; });
  if (!s.answered) return -1;
  const long got =
      read_result(interrupted_.load(), s.ok, s.got, s.error, error_);
  if (got > 0) std::memcpy(data, s.buffer.data(), s.got);
  return got;
}

void InputFile::interrupt() {
  interrupted_.store(true);
  const CancelSynchronousIoCall cancel = cancel_synchronous_io();
  if (stream_ != nullptr) {
    std::lock_guard lock(stream_->mutex);
    stream_->ended = true;
    stream_->changed.notify_all();
    // Where it can be, the read is ended too, and the handle let go.
    if (cancel != nullptr) cancel(stream_->thread);
    return;
  }
  if (cancel == nullptr) return;
  // Cancels the read that the thread is waiting in. A read it is only about
  // to start cannot be cancelled yet, so the cancel is tried again until it
  // takes or the thread has left the read, for a second at most.
  for (int tries = 0; tries < 200; ++tries) {
    const DWORD thread = reader_thread_.load();
    if (thread == 0) return;
    const HANDLE h = ::OpenThread(THREAD_TERMINATE, FALSE, thread);
    if (h == nullptr) return;
    const BOOL cancelled = cancel(h);
    ::CloseHandle(h);
    if (cancelled) return;
    ::Sleep(5);
  }
}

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

void install_signal_handlers() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  ::SetConsoleCtrlHandler(remove_temp_and_end, TRUE);
}

// Windows makes no file without a name: create_output never asks for one.
bool give_hidden_name(const OutputFile& /*file*/, const std::string& /*prefix*/,
                      std::string& /*temp*/) {
  return false;
}

void remove_temp(const std::string& temp) {
  TempLock lock;
  ::DeleteFileA(temp.c_str());
  temp_armed = false;
}

bool move_into_place(const std::string& temp, const std::string& path) {
  TempLock lock;
  if (!::MoveFileExA(temp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING)) {
    return false;
  }
  temp_armed = false;
  return true;
}

namespace {

// The input that h is open on; null for a directory.
std::unique_ptr<InputFile> input_of(HANDLE h) {
  InputInfo info;
  info.id = {std::numeric_limits<std::uint64_t>::max(),
             static_cast<std::uint64_t>(value_of(h))};
  DWORD attributes = 0;
  disk_id(h, info.id, attributes);
  // The check keeps a directory out on file systems that would open one.
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
    ::CloseHandle(h);
    ::SetLastError(ERROR_DIRECTORY);
    return nullptr;
  }
  info.regular = ::GetFileType(h) == FILE_TYPE_DISK;
  return std::make_unique<InputFile>(value_of(h), info);
}

}  // namespace

std::unique_ptr<InputFile> open_input(const char* path) {
  // Others may go on reading and writing the file meanwhile, and the output
  // may be looked at while it is open, so that create_output can tell when
  // it is this very file.
  const HANDLE h =
      ::CreateFileA(path, GENERIC_READ,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    // A directory does not open without FILE_FLAG_BACKUP_SEMANTICS, and is
    // then said to be denied: say what it is.
    const DWORD error = ::GetLastError();
    const DWORD attributes = ::GetFileAttributesA(path);
    const bool directory = error == ERROR_ACCESS_DENIED &&
                           attributes != INVALID_FILE_ATTRIBUTES &&
                           (attributes & FILE_ATTRIBUTE_DIRECTORY);
    ::SetLastError(directory ? ERROR_DIRECTORY : error);
    return nullptr;
  }
  return input_of(h);
}

std::unique_ptr<InputFile> open_standard_input() {
  const HANDLE in = ::GetStdHandle(STD_INPUT_HANDLE);
  if (in == nullptr || in == INVALID_HANDLE_VALUE) {
    ::SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  HANDLE h = nullptr;
  if (!::DuplicateHandle(::GetCurrentProcess(), in, ::GetCurrentProcess(), &h,
                         0, FALSE, DUPLICATE_SAME_ACCESS)) {
    return nullptr;
  }
  return input_of(h);
}

std::uint32_t last_error() { return ::GetLastError(); }

std::string error_text(std::uint32_t code) {
  // The C library's words for the errors a user meets, so that messages
  // read as on other systems; the system's own text for the rest.
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_NETPATH:
      return "No such file or directory";
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
      return "Permission denied";
    case ERROR_DIRECTORY:
      return "Is a directory";
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return "No space left on device";
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA:
    case ERROR_PIPE_NOT_CONNECTED:
      return "Broken pipe";
    case ERROR_FILENAME_EXCED_RANGE:
      return "File name too long";
    case ERROR_INVALID_HANDLE:
      return "Bad file descriptor";
    default:
      break;
  }
  char text[256];
  DWORD n = ::FormatMessageA(
      FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
      0, text, sizeof text, nullptr);
  while (n != 0 && (text[n - 1] == '\n' || text[n - 1] == '\r' ||
                    text[n - 1] == '.' || text[n - 1] == ' ')) {
    --n;
  }
  if (n == 0) return "Error " + std::to_string(code);
  return std::string(text, n);
}

Created create_output(const char* path, const InputFile& input) {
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
      const bool same = disk_id(h, id, ignored) && id == input.id();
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
    return write_in_place(path, input);
  }
  return {};
}

ByteSink& standard_output() { return standard_output_stream; }

std::uint32_t standard_output_error() { return standard_output_stream.error(); }

bool is_broken_pipe(std::uint32_t code) {
  return code == ERROR_BROKEN_PIPE || code == ERROR_NO_DATA ||
         code == ERROR_PIPE_NOT_CONNECTED;
}

bool standard_stream_is(StandardStream stream, const FileId& input_id) {
  const HANDLE out = ::GetStdHandle(
      stream == StandardStream::output ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
  if (out == nullptr || out == INVALID_HANDLE_VALUE ||
      ::GetFileType(out) != FILE_TYPE_DISK) {
    return false;
  }
  FileId id;
  DWORD attributes = 0;
  return disk_id(out, id, attributes) && id == input_id;
}

ByteSink& standard_error() { return standard_error_stream; }

namespace {

class TemporaryScratch final : public ScratchFile {
 public:
  explicit TemporaryScratch(HANDLE h) : h_(h) {}
  ~TemporaryScratch() override { ::CloseHandle(h_); }
  TemporaryScratch(const TemporaryScratch&) = delete;
  TemporaryScratch& operator=(const TemporaryScratch&) = delete;

  bool write(const char* data, std::size_t n) override {
    return write_all(h_, data, n);
  }
  bool rewind() override {
    LARGE_INTEGER start;
    start.QuadPart = 0;
    return ::SetFilePointerEx(h_, start, nullptr, FILE_BEGIN) != 0;
  }
  long read(char* data, std::size_t n) override {
    const DWORD chunk = static_cast<DWORD>(n < max_transfer ? n : max_transfer);
    DWORD got = 0;
    if (!::ReadFile(h_, data, chunk, &got, nullptr)) return -1;
    return static_cast<long>(got);
  }

 private:
  HANDLE h_;
};

class TemporaryFolder final : public ScratchSpace {
 public:
  std::unique_ptr<ScratchFile> create() override {
    char folder[MAX_PATH + 1];
    const DWORD n = ::GetTempPathA(sizeof folder, folder);
    if (n == 0) return nullptr;
    if (n >= sizeof folder) {
      ::SetLastError(ERROR_FILENAME_EXCED_RANGE);
      return nullptr;
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
      const std::string path =
          std::string(folder, n) + "uniform-" + random_suffix() + ".tmp";
      if (path.size() >= MAX_PATH) {
        ::SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return nullptr;
      }
      // Deleted when its handle is closed, which ending the process does
      // however it ends; temporary, so that the system keeps it in its
      // cache rather than on disk where it can. Shared with no one.
      const HANDLE h = ::CreateFileA(
          path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
          FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
      if (h != INVALID_HANDLE_VALUE) {
        return std::make_unique<TemporaryScratch>(h);
      }
      const DWORD error = ::GetLastError();
      if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) {
        return nullptr;
      }
    }
    return nullptr;
  }
};

}  // namespace

ScratchSpace& temporary_folder() {
  static TemporaryFolder folder;
  return folder;
}

}  // namespace uniform::platform
