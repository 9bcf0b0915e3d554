"""The stubs type-check a user's ordinary code, and catch its mistakes
(mypy --strict, as from Debian)."""

import os
import pathlib
import re
import subprocess
import sys

import pytest

TYPED = pathlib.Path(__file__).parent / "typed"


def _mypy(script, cache):
    pytest.importorskip("mypy")
    # The package as built, stubs and all, found as a user's installed one
    # would be.
    package_root = os.environ["PYTHONPATH"].split(os.pathsep)[0]
    return subprocess.run(
        [sys.executable, "-m", "mypy", "--strict", "--no-error-summary",
         "--cache-dir", str(cache), str(TYPED / script)],
        capture_output=True, text=True, env={**os.environ,
                                             "MYPYPATH": package_root})


def test_a_typed_user_script_passes(tmp_path):
    done = _mypy("user.py", tmp_path)
    assert (done.returncode, done.stdout) == (0, "")


def test_each_mistake_is_caught(tmp_path):
    done = _mypy("mistakes.py", tmp_path)
    flagged = {int(n) for n in re.findall(r"mistakes\.py:(\d+): error",
                                          done.stdout)}
    source = (TYPED / "mistakes.py").read_text().splitlines()
    wanted = {i for i, line in enumerate(source, 1)
              if line and not line.startswith(('"', "import"))}
    assert flagged == wanted, done.stdout
