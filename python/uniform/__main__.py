"""python3 -m uniform [--utf8] [FILE]...: the program uniformcat."""

import signal
import sys

from . import _uniform


def main() -> int:
    # As the program: Ctrl-C and a reader that has gone end the process,
    # and there is no temporary output to remove. Python ignores SIGPIPE
    # from its start, so the caller's own choice is not known here: a
    # reader that has gone ends this process as it ends uniformcat run
    # with SIGPIPE at its default.
    signal.signal(signal.SIGINT, signal.SIG_DFL)
    signal.signal(signal.SIGPIPE, signal.SIG_DFL)
    # A closed standard output is None here; uniformcat reports it itself.
    if sys.stdout is not None:
        sys.stdout.flush()
    return _uniform.uniformcat("python3 -m uniform", sys.argv[1:])


if __name__ == "__main__":
    sys.exit(main())
