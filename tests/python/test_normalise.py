"""normalise and normalise_many: the bytes of each shape of text, both
types and both encodings, and every error with its exception type."""

import array

import numpy as np
import pytest

import uniform
from conftest import limits_address_space

N = "NÚMERO"
NB = N.encode("latin-1")
NU = N.encode("utf-8")

# (text, encoding, expected)
CASES = [
    ("", None, ""),
    (b"", None, b""),
    ("ligue 12", None, f"ligue {N}"),
    ("ligue 12\n", None, f"ligue {N}\n"),
    (b"ligue 12", None, b"ligue " + NB),
    (b"ligue 12\n", "latin-1", b"ligue " + NB + b"\n"),
    (b"ligue 12", "utf-8", b"ligue " + NU),
    (b"ligue 12", "UTF8", b"ligue " + NU),
    ("Ver www.x.y ou 12:30, fim.\nmail ana@x.pt\n", None,
     f"Ver SITE ou {N}:{N}, fim.\nmail E-MAIL\n"),
    ("Em 2005.", None, f"Em {N}."),
    ("a\n\n\nb", None, "a\n\n\nb"),
    ("S\xe3o 2\xaa p\xe1g", None, f"S\xe3o {N} p\xe1g"),
    # Zero bytes are dropped; a text of them alone is one empty line.
    ("a\0b 1\0" "2", None, f"ab {N}"),
    (b"\0\0", None, b""),
    (b"\0\0\n", None, b"\n"),
    (b"x\n\0", None, b"x\n"),
    # Characters beyond Latin-1 are separators kept as they are, lone
    # surrogates included.
    ("custa 5€ ou 10ª vez", None, f"custa {N}€ ou {N} vez"),
    ("a\ud800b 1\udfff2", None, f"a\ud800b {N}\udfff{N}"),
    ("日本 www.x 3", None, "日本 SITE " + N),
    ("\U0001f600@x 1", None, f"\U0001f600E-MAIL {N}"),
    # UTF-8 bytes: two-byte letters join, ill-formed bytes are separators.
    ("são 2ª".encode(), "utf-8", "são ".encode() + NU),
    (b"\xc3 1\xff", "utf-8", b"\xc3 " + NU + b"\xff"),
    # Latin-1 bytes read as Latin-1: UTF-8's bytes are two letters.
    ("são 1".encode(), None, "são ".encode() + NB),
    (b"\r\n1\r\n", None, b"\r\n" + NB + b"\r\n"),
]


@pytest.mark.parametrize("text, encoding, want", CASES)
def test_normalise_cases(text, encoding, want):
    got = uniform.normalise(text, encoding=encoding)
    assert type(got) is type(want)
    assert got == want


@pytest.mark.parametrize("text, encoding, want",
                         [c for c in CASES if isinstance(c[0], bytes)])
def test_every_bytes_like_type(text, encoding, want):
    for like in (bytearray(text), memoryview(text),
                 np.frombuffer(text, dtype=np.uint8) if text else bytearray()):
        got = uniform.normalise(like, encoding=encoding)
        assert type(got) is bytes and got == want


def test_strided_and_reversed_views_are_read_in_their_order():
    data = b"a1b2c3 \n"
    for view in (memoryview(data)[::2], memoryview(data)[::-1],
                 memoryview(data)[::-3], memoryview(bytearray(data))[1::2]):
        assert uniform.normalise(view) == uniform.normalise(view.tobytes())
    assert uniform.normalise(memoryview(data)[::2]) == b"abc "
    matrix = np.frombuffer(b"ab 1\ncd 2\n", dtype=np.uint8).reshape(2, 5)
    assert uniform.normalise(matrix.T) == uniform.normalise(matrix.T.tobytes())


# Buffers of one-byte items are read as bytes; any other format is refused,
# its name in the message.
BYTE_BUFFERS = [
    np.frombuffer(b"x 1\n", dtype=np.uint8),
    np.frombuffer(b"x 1\n", dtype=np.int8),
    array.array("B", b"x 1\n"),
    array.array("b", b"x 1\n"),
    memoryview(b"x 1\n").cast("c"),
    memoryview(b"x 1\n").cast("b"),
]
OTHER_BUFFERS = [
    (np.array(["a 1", "b"], dtype=object), "'O'"),
    (array.array("H", [0x3120, 0x0a31]), "'H'"),
    (array.array("i", [1]), "'i'"),
    (np.zeros(2, dtype=np.float64), "'d'"),
    (np.array([b"a 1"], dtype="S3"), "'3s'"),
    (np.array([b"a", b"1"], dtype="S1"), "'1s'"),
    (memoryview(b"abcd").cast("I"), "'I'"),
]


@pytest.mark.parametrize("buffer", BYTE_BUFFERS)
def test_buffers_of_bytes_are_read_as_bytes(buffer):
    assert uniform.normalise(buffer) == b"x " + NB + b"\n"
    assert uniform.normalise_many([buffer]) == [b"x " + NB + b"\n"]


@pytest.mark.parametrize("buffer, format", OTHER_BUFFERS)
def test_buffers_of_other_items_are_refused(buffer, format):
    with pytest.raises(TypeError, match=f"format {format}"):
        uniform.normalise(buffer)
    with pytest.raises(TypeError, match=f"format {format}"):
        uniform.normalise_many(["a", buffer])
    # Not even a strided view of them gets through.
    if isinstance(buffer, np.ndarray) and buffer.size > 1:
        with pytest.raises(TypeError, match=f"format {format}"):
            uniform.normalise(buffer[::-1])


def test_a_count_of_threads_beyond_any_machine_is_every_core():
    assert uniform.normalise("a 1", threads=2**64) == f"a {N}"


def test_many_gives_each_text_its_own_result_in_order():
    texts = [c[0] for c in CASES]
    for encoding in (None, "utf-8"):
        got = uniform.normalise_many(texts, encoding=encoding)
        assert got == [uniform.normalise(t, encoding=encoding) for t in texts]
        assert [type(g) for g in got] == [type(t) for t in texts]
    assert uniform.normalise_many([]) == []
    assert uniform.normalise_many(iter(["1", b"2"]), threads=2) == [N, NB]


def test_many_over_pandas():
    pd = pytest.importorskip("pandas")
    df = pd.DataFrame({"text": ["ligue 12", "www.x.pt", "nada"]})
    df["text"] = uniform.normalise_many(df["text"])
    assert list(df["text"]) == [f"ligue {N}", "SITE", "nada"]


def test_long_texts_over_several_threads_give_the_same_bytes():
    text = "".join(f"linha {i} www.x a@b fim.\n" for i in range(100000))
    want = uniform.normalise(text, threads=1)
    assert uniform.normalise(text, threads=4) == want
    assert uniform.normalise(text) == want
    assert uniform.normalise(text.encode(), threads=3) == want.encode("latin-1")
    assert "".join(uniform.normalise_many(text.splitlines(True))) == want


@pytest.mark.parametrize("call, error", [
    (lambda: uniform.normalise(12), TypeError),
    (lambda: uniform.normalise(None), TypeError),
    (lambda: uniform.normalise(["a"]), TypeError),
    (lambda: uniform.normalise("a", encoding=1), TypeError),
    (lambda: uniform.normalise(b"a", encoding="cp1252"), ValueError),
    (lambda: uniform.normalise("a", threads="2"), TypeError),
    (lambda: uniform.normalise("a", threads=True), TypeError),
    (lambda: uniform.normalise("a", threads=0), ValueError),
    (lambda: uniform.normalise("a", threads=-1), ValueError),
    (lambda: uniform.normalise("a", "utf-8"), TypeError),
    (lambda: uniform.normalise_many("abc"), TypeError),
    (lambda: uniform.normalise_many(b"abc"), TypeError),
    (lambda: uniform.normalise_many(bytearray(b"abc")), TypeError),
    (lambda: uniform.normalise_many(memoryview(b"abc")), TypeError),
    (lambda: uniform.normalise("a", encoding="\udcff"), ValueError),
    (lambda: uniform.normalise("a", threads=-2**70), ValueError),
    (lambda: uniform.normalise_many(12), TypeError),
    (lambda: uniform.normalise_many(["a", 1]), TypeError),
])
def test_errors(call, error):
    with pytest.raises(error):
        call()


def test_version_is_the_projects():
    import pathlib
    top = pathlib.Path(__file__).resolve().parents[2] / "VERSION"
    assert uniform.__version__ == top.read_text().strip()


def test_help_shows_the_calls_and_the_version_alone():
    import pydoc
    text = pydoc.render_doc(uniform, renderer=pydoc.plaintext)
    for name in ("normalise", "normalise_many", "normalise_file",
                 "normalise_stream"):
        assert f"{name}(" in text
    assert "KeyboardInterrupt" in text
    sections = [line for line in text.splitlines() if line.isupper()]
    # The package's contents are __main__ (python3 -m uniform) and the
    # extension; no data but the version.
    assert sections == ["NAME", "DESCRIPTION", "PACKAGE CONTENTS",
                        "FUNCTIONS", "VERSION", "FILE"]
    functions = text.split("\nFUNCTIONS\n")[1].split("\nVERSION\n")[0]
    assert [line.split("(")[0].strip() for line in functions.splitlines()
            if line.startswith("    n")] == [
        "normalise", "normalise_file", "normalise_many", "normalise_stream",
        "normalise_stream_to_file"]


@pytest.mark.parametrize("call, parameter, doc", [
    (uniform.normalise, "threads", "Return text with its sites"),
    (uniform.normalise_file, "progress", "Raises ``FileNotFoundError``"),
    (uniform.normalise_stream_to_file, "compresslevel", "gzip-compressed"),
])
def test_help_of_a_call_shows_its_parameters_and_doc(call, parameter, doc):
    import pydoc
    text = pydoc.render_doc(call, renderer=pydoc.plaintext)
    assert f"{call.__name__}(" in text
    assert f" {parameter}: " in text and doc in text


def test_a_subinterpreter_is_refused_at_once():
    import subprocess
    import sys
    child = ("import _xxsubinterpreters as s\n"
             "i = s.create()\n"
             "s.run_string(i, 'import uniform')\n")
    done = subprocess.run([sys.executable, "-c", child], capture_output=True,
                          text=True, timeout=60)
    assert "ImportError" in done.stderr
    assert "main interpreter only" in done.stderr


# Under a limit on the address space, a result that cannot be had.
MEMORY_CHILD = """
import resource, uniform
data = b"1 " * (300 << 20)
resource.setrlimit(resource.RLIMIT_AS, (1 << 30, 1 << 30))
try:
    uniform.normalise(data)
except MemoryError:
    print("MemoryError")
"""


@limits_address_space
def test_no_memory_for_the_result_is_a_memory_error():
    import subprocess
    import sys
    done = subprocess.run([sys.executable, "-c", MEMORY_CHILD],
                          capture_output=True, text=True)
    assert done.stdout == "MemoryError\n", done.stderr
