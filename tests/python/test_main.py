"""python3 -m uniform behaves as uniformcat."""

import subprocess
import sys

import pytest

TEXT = "Ver www.x.y ou 12:30, fim.\nsão 1ª\n".encode()
MODULE = b"python3 -m uniform"


def _both(args, stdin, tmp_path, uniformcat_path):
    got = subprocess.run([sys.executable, "-m", "uniform", *args], input=stdin,
                         capture_output=True, cwd=tmp_path)
    want = subprocess.run([uniformcat_path, *args], input=stdin,
                          capture_output=True, cwd=tmp_path)
    return got, want


@pytest.mark.parametrize("args", [[], ["--utf8"], ["a.txt"], ["a.txt", "-", "a.txt"],
                                  ["--utf8", "a.txt"], ["missing.txt"],
                                  ["--no-such-option"], ["--version"],
                                  ["--help"]])
def test_same_output_errors_and_status(tmp_path, args):
    import os
    (tmp_path / "a.txt").write_bytes(TEXT * 3 + b"sem fim 2")
    got, want = _both(args, TEXT, tmp_path, os.environ["UNIFORMCAT_BINARY"])
    # The help and usage lines name the command that was run.
    assert got.stdout == want.stdout.replace(b"uniformcat [", MODULE + b" [")
    assert got.stderr == want.stderr.replace(b"Usage: uniformcat",
                                             b"Usage: " + MODULE).replace(
        b"'uniformcat --help'", b"'" + MODULE + b" --help'")
    assert got.returncode == want.returncode


def test_help_names_the_module():
    done = subprocess.run([sys.executable, "-m", "uniform", "--help"],
                          capture_output=True, check=True)
    assert done.stdout.startswith(b"Usage: python3 -m uniform [OPTION]...")


# Shell redirections that close or break a standard stream, run as
# "sh -c SCRIPT sh COMMAND...": the same messages and status as uniformcat.
STREAM_CASES = [
    ("closed input", '"$@" <&-'),
    ("closed output", '"$@" >&-'),
    ("closed input and output", '"$@" <&- >&-'),
    ("a reader that has gone", 'yes "a 1 www.x" | head -c 20000000 | "$@" '
     '| head -c 1 >/dev/null; exit ${PIPESTATUS:-0}'),
]


@pytest.mark.parametrize("name, script", STREAM_CASES,
                         ids=[c[0] for c in STREAM_CASES])
def test_closed_and_broken_streams_as_uniformcat(tmp_path, name, script):
    import os
    shell = "bash" if "PIPESTATUS" in script else "sh"
    if "PIPESTATUS" in script:
        # The status of the normaliser, the third command.
        script = script.replace("exit ${PIPESTATUS:-0}",
                                "exit ${PIPESTATUS[2]}")
    runs = [subprocess.run([shell, "-c", script, shell, *command],
                           input=TEXT, capture_output=True, cwd=tmp_path)
            for command in ([sys.executable, "-m", "uniform"],
                            [os.environ["UNIFORMCAT_BINARY"]])]
    got, want = runs
    assert (got.returncode, got.stderr) == (want.returncode, want.stderr)
    assert got.stdout == want.stdout
