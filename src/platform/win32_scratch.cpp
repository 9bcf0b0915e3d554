// Win32 implementation of scratch.h.
#include <windows.h>

#include <memory>
#include <string>

#include "platform/scratch.h"
#include "platform/win32_calls.h"

namespace uniform::platform {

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
