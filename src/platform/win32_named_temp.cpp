// Win32 implementation of named_temp.h. The console handler runs on a
// thread of its own, so the temporary path is kept under a lock that
// creating, committing and removing the output take too.
#include <windows.h>

#include <cstring>

#include "platform/named_temp.h"

namespace uniform::platform {

namespace {

SRWLOCK temp_lock = SRWLOCK_INIT;
char temp_for_handler[MAX_PATH];
bool temp_armed = false;

}  // namespace

NamedTempChange::NamedTempChange() { ::AcquireSRWLockExclusive(&temp_lock); }

NamedTempChange::~NamedTempChange() { ::ReleaseSRWLockExclusive(&temp_lock); }

bool NamedTempChange::fits(const std::string& path) {
  return path.size() < sizeof temp_for_handler;
}

void NamedTempChange::named(const std::string& path) {
  std::memcpy(temp_for_handler, path.c_str(), path.size() + 1);
  temp_armed = true;
}

void NamedTempChange::gone() { temp_armed = false; }

void remove_named_temp_at_end() {
  ::AcquireSRWLockExclusive(&temp_lock);
  // The file is open with FILE_SHARE_DELETE: it goes once its handle is
  // closed, which ending the process does.
  if (temp_armed) ::DeleteFileA(temp_for_handler);
}

}  // namespace uniform::platform
