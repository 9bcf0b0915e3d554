"""python3 -m uniform [--utf8] [FILE]...: the program uniformcat."""

import signal
import sys

from . import _uniform


def main() -> int:
    # As the program: Ctrl-C and a reader that has gone end the process,
    # and there is no temporary output to remove.
    signal.signal(signal.SIGINT, signal.SIG_DFL)
    signal.signal(signal.SIGPIPE, signal.SIG_DFL)
    sys.stdout.flush()
    return _uniform.uniformcat(sys.argv[1:])


if __name__ == "__main__":
    sys.exit(main())
