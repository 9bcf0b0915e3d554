"""python3 -m uniform behaves as uniformcat."""

import subprocess
import sys

import pytest

TEXT = "Ver www.x.y ou 12:30, fim.\nsão 1ª\n".encode()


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
    assert got.stdout == want.stdout
    assert got.stderr == want.stderr
    assert got.returncode == want.returncode
