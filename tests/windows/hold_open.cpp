// hold_open PATH MILLISECONDS: keeps PATH open as a reader that lets others
// read, write and delete it would (a viewer, an indexer), says "held" on
// standard output once it is, and closes it after MILLISECONDS. The output
// tests use it to hold an old output while the program replaces it.
#include <windows.h>

#include <cstdlib>

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  const HANDLE file =
      ::CreateFileA(argv[1], GENERIC_READ,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 1;
  DWORD written = 0;
  static const char held[] = "held\n";
  if (!::WriteFile(::GetStdHandle(STD_OUTPUT_HANDLE), held, sizeof held - 1,
                   &written, nullptr)) {
    return 1;
  }
  ::Sleep(static_cast<DWORD>(std::strtoul(argv[2], nullptr, 10)));
  ::CloseHandle(file);
  return 0;
}
