// Win32 implementation of input.h.
#include <windows.h>

#include <condition_variable>
#include <cstring>
#include <limits>
#include <mutex>
#include <vector>

#include "platform/input.h"
#include "platform/win32_calls.h"

namespace uniform::platform {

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

}  // namespace uniform::platform
