"""normalise_stream over sources that return None, wrong counts or only
read, and the progress calls of the stream and file calls."""

import io
import os
import threading
import time

import pytest

import uniform

TEXT = b"linha 1 www.x\n"


class _NoneEvery:
    """readinto from bytes that returns None on every third call, with or
    without a fileno() that is always readable."""

    def __init__(self, data, fd=None):
        self.data = io.BytesIO(data)
        self.calls = 0
        if fd is not None:
            self.fileno = lambda: fd

    def readinto(self, buffer):
        self.calls += 1
        if self.calls % 3 == 0:
            return None
        return self.data.readinto(buffer)


def test_a_none_read_is_waited_on_through_fileno():
    data = TEXT * 20000
    ready, feed = os.pipe()
    try:
        os.write(feed, b"x")  # readable for the whole call
        source = _NoneEvery(data, fd=ready)
        out = io.BytesIO()
        assert uniform.normalise_stream(source, out, threads=4) == 20000
    finally:
        os.close(ready)
        os.close(feed)
    assert source.calls >= 3
    assert out.getvalue() == uniform.normalise(data)


def test_a_none_read_without_fileno_is_a_blocking_io_error():
    out = io.BytesIO()
    with pytest.raises(BlockingIOError) as raised:
        uniform.normalise_stream(_NoneEvery(TEXT * 20000), out)
    assert raised.value.errno == 11
    # Only what was given is counted: the output is a start of the whole.
    assert uniform.normalise(TEXT * 20000).startswith(out.getvalue())
    assert len(out.getvalue()) <= len(uniform.normalise(TEXT * 20000))


def test_a_source_that_always_says_none_ends():
    class Always:
        def readinto(self, buffer):
            return None
    with pytest.raises(BlockingIOError):
        uniform.normalise_stream(Always(), io.BytesIO())


def test_a_non_blocking_pipe_gives_exact_output():
    lines = [b"linha %d www.x 12:30\n" % i for i in range(2000)]
    ready, feed = os.pipe()
    os.set_blocking(ready, False)

    def writer():
        with open(feed, "wb", buffering=0) as w:
            for burst in range(20):
                w.write(b"".join(lines[burst * 100:(burst + 1) * 100]))
                time.sleep(0.01)

    fed = threading.Thread(target=writer)
    fed.start()
    out = io.BytesIO()
    with io.FileIO(ready, "rb") as source:
        got = uniform.normalise_stream(source, out, threads=2)
    fed.join()
    assert got == 2000
    assert out.getvalue() == uniform.normalise(b"".join(lines))


class _Returns:
    def __init__(self, value):
        self.value = value

    def readinto(self, buffer):
        return self.value


class _Reads:
    def __init__(self, value):
        self.value = value

    def read(self, n):
        return self.value


class _Writes:
    def __init__(self, value):
        self.value = value

    def write(self, data):
        return self.value


@pytest.mark.parametrize("source, sink, error, message", [
    (_Returns(1.5), io.BytesIO(), TypeError,
     r"readinto\(\) returned float, not an int or None"),
    (_Returns("3"), io.BytesIO(), TypeError, "returned str"),
    (_Returns(-1), io.BytesIO(), ValueError,
     r"readinto\(\) returned -1 for a buffer of \d+ bytes"),
    (_Returns(1 << 40), io.BytesIO(), ValueError, "returned 1099511627776"),
    (_Returns(1 << 70), io.BytesIO(), ValueError, "returned 1180591"),
    (_Reads(b"x" * (1 << 20)), io.BytesIO(), ValueError,
     r"read\(\) returned 1048576 bytes when asked for \d+"),
    (_Reads("text"), io.BytesIO(), TypeError,
     r"read\(\) returned str, not a bytes-like object or None"),
    (io.BytesIO(TEXT), _Writes(0), ValueError, r"write\(\) took no bytes"),
    (io.BytesIO(TEXT), _Writes(-2), ValueError, r"write\(\) returned -2"),
    (io.BytesIO(TEXT), _Writes(2.0), TypeError, r"write\(\) returned float"),
    (io.BytesIO(TEXT), _Writes(1 << 40), ValueError, "returned 1099511627776"),
])
def test_wrong_returns_are_the_modules_own_errors(source, sink, error,
                                                  message):
    with pytest.raises(error, match=message):
        uniform.normalise_stream(source, sink)


def test_a_read_of_an_array_of_ints_is_refused():
    import array

    class Ints:
        def read(self, n):
            return array.array("i", [1, 2])
    with pytest.raises(TypeError, match="format 'i'"):
        uniform.normalise_stream(Ints(), io.BytesIO())


def test_a_writer_returning_none_has_taken_everything():
    taken = []

    class Quiet:
        def write(self, data):
            taken.append(bytes(data))
    uniform.normalise_stream(io.BytesIO(TEXT * 100), Quiet())
    assert b"".join(taken) == uniform.normalise(TEXT * 100)


class _ReadOnly:
    def __init__(self, data):
        self.data = io.BytesIO(data)

    def read(self, n):
        return self.data.read(n)


def test_progress_of_the_stream_call_counts_every_byte_read():
    data = TEXT * 100000  # 1.4 MB: several pieces
    for source in (io.BytesIO(data), _ReadOnly(data)):
        seen = []
        out = io.BytesIO()
        uniform.normalise_stream(source, out, threads=3, progress=seen.append)
        assert out.getvalue() == uniform.normalise(data)
        assert seen == sorted(seen) and seen[-1] == len(data)
        # At least once a piece of 256 KiB.
        assert len(seen) >= len(data) // (256 << 10)


def test_progress_through_a_wrapper_that_counts_reads():
    tqdm_utils = pytest.importorskip("tqdm.utils")
    data = TEXT * 50000
    counted = [0]

    def update(n):
        counted[0] += n
    source = tqdm_utils.CallbackIOWrapper(update, io.BytesIO(data), "read")
    out = io.BytesIO()
    uniform.normalise_stream(source, out)
    assert counted[0] == len(data)
    assert out.getvalue() == uniform.normalise(data)


@pytest.mark.parametrize("call", ["normalise_file",
                                  "normalise_stream_to_file"])
def test_progress_of_the_file_calls(tmp_path, call):
    data = TEXT * 100000
    (tmp_path / "a.txt").write_bytes(data)
    seen = []
    if call == "normalise_file":
        uniform.normalise_file(tmp_path / "a.txt", progress=seen.append)
    else:
        with open(tmp_path / "a.txt", "rb") as source:
            uniform.normalise_stream_to_file(
                source, tmp_path / "a.txt.uniform", progress=seen.append)
    assert seen == sorted(seen) and seen[-1] == len(data)
    assert len(seen) >= len(data) // (256 << 10)
    assert (tmp_path / "a.txt.uniform").read_bytes() == uniform.normalise(data)


def test_an_exception_from_progress_stops_the_call(tmp_path):
    (tmp_path / "a.txt").write_bytes(TEXT * 200000)

    def stop(done):
        raise RuntimeError(f"stopped at {done}")
    with pytest.raises(RuntimeError, match="stopped at"):
        uniform.normalise_file(tmp_path / "a.txt", progress=stop)
    assert os.listdir(tmp_path) == ["a.txt"]
    with pytest.raises(RuntimeError, match="stopped at"):
        uniform.normalise_stream(io.BytesIO(TEXT * 200000), io.BytesIO(),
                                 progress=stop)
    with pytest.raises(TypeError, match="progress must be a callable"):
        uniform.normalise_stream(io.BytesIO(TEXT), io.BytesIO(), progress=1)
