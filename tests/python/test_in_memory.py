"""normalise on texts of many pieces, held to uniformcat byte for byte
at several thread counts, and its memory: about the text and its result."""

import random
import subprocess
import sys

import pytest

import uniform
from conftest import limits_address_space

TOKENS = [b"www", b"ftp", b"http", b"@", b"1", b"9", b"a", b"Z", b"\xe3",
          b"/", b":", b",", b".", b" ", b" ", b"\n", b"\0", b"\r", b"\xc3",
          b"\xa3", b"\xe2\x82\xac", b"casa ", b"12:30 ", b"fim.\n"]


def random_text(size, seed):
    rng = random.Random(seed)
    parts = []
    while size > 0:
        token = rng.choice(TOKENS)
        parts.append(token)
        size -= len(token)
    return b"".join(parts)


def without_added_newline(text, written):
    if text and not text.endswith(b"\n"):
        assert written.endswith(b"\n")
        return written[:-1]
    return written


BIG = random_text(3 << 20, 1)
SHAPES = {
    "ends with a newline": BIG + b"\n",
    "ends inside a word": BIG + b" sem fim 7",
    "ends with zero bytes": BIG + b"\n\0\0",
    "words longer than a piece": b"a" * 700000 + b"1 " + BIG[:1 << 20] +
    b"b" * 600000 + b":" + b"c" * 300000,
    "only zero bytes and a word": b"\0" * 2000000 + b"www",
}


@pytest.mark.parametrize("shape", list(SHAPES))
def test_every_shape_is_what_uniformcat_writes(uniformcat, shape):
    text = SHAPES[shape]
    for args, encoding in (((), "latin-1"), (("--utf8",), "utf-8")):
        want = without_added_newline(text, uniformcat(text, *args))
        for threads in (None, 1, 5):
            got = uniform.normalise(text, encoding=encoding, threads=threads)
            assert got == want, (shape, encoding, threads)
    as_str = text.decode("latin-1")
    assert uniform.normalise(as_str) == uniform.normalise(text).decode(
        "latin-1")


# A text of 300 MiB under a limit of 1200 MiB on the address space:
# the text, its result and the threads fit, where the worst case would
# not. Every block of the result is checked against the block's own.
LIMIT_CHILD = """
import resource, sys, uniform
unit = b"linha 12 www.x.pt a@b fim, ok.\\n" * 4096
text = unit * ((300 << 20) // len(unit)) + b"sem fim 7"
want_unit = uniform.normalise(unit)
resource.setrlimit(resource.RLIMIT_AS, (1200 << 20, 1200 << 20))
out = uniform.normalise(text if sys.argv[1] == "bytes" else
                        text.decode("latin-1"))
if sys.argv[1] == "str":
    out = out.encode("latin-1")
view = memoryview(out)
n = len(text) // len(unit)
assert all(view[i * len(want_unit):(i + 1) * len(want_unit)] == want_unit
           for i in range(n))
assert out[n * len(want_unit):] == b"sem fim N\\xdaMERO"
print("ok")
"""


@limits_address_space
@pytest.mark.parametrize("kind", ["bytes", "str"])
def test_300_mib_under_a_1200_mib_address_space_limit(kind):
    done = subprocess.run([sys.executable, "-c", LIMIT_CHILD, kind],
                          capture_output=True, text=True)
    assert done.stdout == "ok\n", done.stderr[-2000:]


@pytest.mark.parametrize("text, ascii", [("casa www.x " * 50000, True),
                                         ("casa 12 " * 50000, False),
                                         ("", True)])
def test_a_str_result_is_as_python_makes_it(text, ascii):
    # Written in place for characters up to U+00FF, an ASCII result is
    # made again as the ASCII str that Python's own calls give.
    got = uniform.normalise(text)
    assert got.isascii() == ascii
    assert got == uniform.normalise(text.encode()).decode("latin-1")
