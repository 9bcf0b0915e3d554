#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "platform/process.h"

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace uniform::platform {

void prepare_process(BrokenPipe broken_pipe, ClosedStreams closed) {
  // A descriptor 0 to 2 that the caller left closed would be handed to the
  // first file opened, and progress lines written to standard output would
  // land in it: point any such descriptor at /dev/null first. Opened the
  // wrong way round, it fails every read or write with EBADF, as the
  // closed descriptor would have.
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) < 0 && errno == EBADF) {
      int flags = O_RDWR;
      if (closed == ClosedStreams::fail && fd != STDERR_FILENO) {
        flags = fd == STDIN_FILENO ? O_WRONLY : O_RDONLY;
      }
      const int null = ::open("/dev/null", flags);
      if (null >= 0 && null != fd) {
        ::dup2(null, fd);
        ::close(null);
      }
    }
  }
  // A reader that goes away (uniform big.txt | head) must not end the run
  // unless asked, and a file size limit must be reported like a full disk.
  if (broken_pipe == BrokenPipe::reported) ::signal(SIGPIPE, SIG_IGN);
  ::signal(SIGXFSZ, SIG_IGN);
#ifdef __GLIBC__
  // glibc gives each thread that allocates an arena of its own, and each
  // arena reserves 64 MiB of address space: under a limit on it (ulimit
  // -v) a dozen workers would run out with most of their memory unused.
  // The workers allocate only when a buffer first grows, so sharing one
  // arena costs nothing measurable.
  ::mallopt(M_ARENA_MAX, 1);
#endif
}

}  // namespace uniform::platform
