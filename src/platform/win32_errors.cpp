// Win32 implementation of errors.h.
#include <windows.h>

#include "platform/errors.h"

namespace uniform::platform {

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

}  // namespace uniform::platform
