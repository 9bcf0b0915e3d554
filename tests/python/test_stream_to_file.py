"""normalise_stream_to_file, and normalise_file where they share the safe
output: the file whole or not at all, its mode, gzip on either side, and a
device, FIFO or socket at the path written into, never replaced."""

import errno
import gzip
import io
import os
import pathlib
import signal
import socket
import stat
import subprocess
import sys
import tempfile
import threading
import time

import pytest

import uniform

TEXT = b"Ver www.x.y ou 12:30, fim.\nmail ana@x.pt 1,5\nsem fim 3"
# A word longer than the library holds in memory: a device or FIFO cannot
# be cut back once written, so its label must be known first.
LONG = TEXT + b" " + b"x" * (9 << 20) + b"7 fim\n"


@pytest.fixture
def folder():
    with tempfile.TemporaryDirectory(prefix="uniform-test-") as path:
        yield pathlib.Path(path)


def _umask():
    with open("/proc/self/status") as status:
        for line in status:
            if line.startswith("Umask:"):
                return int(line.split()[1], 8)
    raise AssertionError("no Umask in /proc/self/status")


def test_the_stream_into_a_file_with_like_s_mode(folder):
    (folder / "in").write_bytes(TEXT)
    (folder / "in").chmod(0o640)
    want = uniform.normalise(TEXT) + b"\n"
    for like, mode in [(folder / "in", 0o640), (None, 0o666)]:
        out = folder / "out"
        lines = uniform.normalise_stream_to_file(io.BytesIO(TEXT), out,
                                                 like=like, threads=2)
        assert lines == 3
        assert out.read_bytes() == want
        assert stat.S_IMODE(out.stat().st_mode) == mode & ~_umask()
        out.unlink()
    assert os.listdir(folder) == ["in"]


def test_gzip_in_and_out(folder):
    (folder / "in.gz").write_bytes(gzip.compress(LONG))
    want = uniform.normalise(LONG)
    with gzip.open(folder / "in.gz", "rb") as source:
        assert uniform.normalise_stream_to_file(
            source, folder / "out.gz", compresslevel=1) == 3
    data = (folder / "out.gz").read_bytes()
    assert gzip.decompress(data) == want
    # No name or time in the header: the same text gives the same bytes.
    uniform.normalise_stream_to_file(io.BytesIO(LONG), folder / "again.gz",
                                     compresslevel=1)
    assert (folder / "again.gz").read_bytes() == data
    assert data[4:8] == b"\0\0\0\0"


class _FailingSource(io.RawIOBase):
    """Gives part of a text, then fails its next read."""

    def __init__(self, text):
        self._text = io.BytesIO(text)
        self._given = 0

    def readable(self):
        return True

    def readinto(self, buffer):
        if self._given > 3 << 20:
            raise OSError(errno.EIO, "the source failed")
        n = self._text.readinto(buffer)
        self._given += n
        return n


def test_a_failure_leaves_no_file_and_the_old_output(folder):
    out = folder / "out"
    out.write_bytes(b"old\n")
    big = TEXT * 200000
    with pytest.raises(OSError, match="the source failed"):
        uniform.normalise_stream_to_file(_FailingSource(big), out)
    with pytest.raises(OSError, match="the source failed"):
        uniform.normalise_stream_to_file(_FailingSource(big), out,
                                         compresslevel=1)
    assert os.listdir(folder) == ["out"]
    assert out.read_bytes() == b"old\n"
    with pytest.raises(ValueError, match="is the input"):
        uniform.normalise_stream_to_file(io.BytesIO(TEXT), out, like=out)
    with pytest.raises(FileNotFoundError) as missing:
        uniform.normalise_stream_to_file(io.BytesIO(TEXT), folder / "no/out")
    assert missing.value.filename == str(folder / "no/out")
    assert os.listdir(folder) == ["out"]


def test_a_write_failure_leaves_no_file_and_the_old_output(folder):
    """The file size limit fails a write, as a full disk does."""
    out = folder / "out"
    out.write_bytes(b"old\n")
    script = (
        "import io, resource, sys, uniform\n"
        "resource.setrlimit(resource.RLIMIT_FSIZE, (1 << 20, 1 << 20))\n"
        "try:\n"
        "    uniform.normalise_stream_to_file(io.BytesIO(b'1 x\\n' * 10**6),"
        " sys.argv[1])\n"
        "except OSError as e:\n"
        "    print(e.errno, e.filename)\n")
    done = subprocess.run([sys.executable, "-c", script, str(out)],
                          capture_output=True, text=True, check=True)
    assert done.stdout == f"{errno.EFBIG} {out}\n"
    assert os.listdir(folder) == ["out"]
    assert out.read_bytes() == b"old\n"


class _FifoReader(threading.Thread):
    def __init__(self, path):
        super().__init__()
        self.path = path
        self.got = b""
        self.start()

    def run(self):
        with open(self.path, "rb") as fifo:
            self.got = fifo.read()

    def finish(self):
        """What was read; a reader no writer came to is let go."""
        try:
            os.close(os.open(self.path, os.O_WRONLY | os.O_NONBLOCK))
        except OSError:
            pass
        self.join()
        return self.got


@pytest.mark.parametrize("call", ["normalise_stream_to_file",
                                  "normalise_file"])
def test_a_fifo_or_socket_at_the_path_is_written_into(folder, call):
    (folder / "in").write_bytes(LONG)
    want = uniform.normalise(LONG)

    def write(path):
        if call == "normalise_file":
            return uniform.normalise_file(folder / "in", path)
        with open(folder / "in", "rb") as source:
            return uniform.normalise_stream_to_file(source, path)

    fifo = folder / "fifo"
    os.mkfifo(fifo)
    reader = _FifoReader(fifo)
    try:
        assert write(fifo) == 3
    finally:
        got = reader.finish()
    assert got == want
    assert stat.S_ISFIFO(os.lstat(fifo).st_mode)

    path = folder / "socket"
    with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as server:
        server.bind(str(path))
        server.listen(1)
        received = []

        def serve():
            connection, _ = server.accept()
            with connection, connection.makefile("rb") as stream:
                received.append(stream.read())

        serving = threading.Thread(target=serve)
        serving.start()
        assert write(path) == 3
        serving.join()
    assert received == [want]
    assert stat.S_ISSOCK(os.lstat(path).st_mode)
    assert sorted(os.listdir(folder)) == ["fifo", "in", "socket"]


@pytest.mark.skipif(os.geteuid() != 0, reason="only root makes device nodes")
@pytest.mark.parametrize("call", ["normalise_stream_to_file",
                                  "normalise_file"])
def test_a_device_at_the_path_is_written_into(folder, call):
    """Nodes of the kernel's null (1,3) and full (1,7) devices: the full one
    fails the first write, as only a device written into can."""
    (folder / "in").write_bytes(LONG)
    for name, minor in [("null", 3), ("full", 7)]:
        os.mknod(folder / name, 0o666 | stat.S_IFCHR, os.makedev(1, minor))

    def write(path):
        if call == "normalise_file":
            return uniform.normalise_file(folder / "in", path)
        with open(folder / "in", "rb") as source:
            return uniform.normalise_stream_to_file(source, path,
                                                    compresslevel=1)

    assert write(folder / "null") == 3
    with pytest.raises(OSError) as full:
        write(folder / "full")
    assert full.value.errno == errno.ENOSPC
    assert full.value.filename == str(folder / "full")
    for name, minor in [("null", 3), ("full", 7)]:
        st = os.lstat(folder / name)
        assert stat.S_ISCHR(st.st_mode), name
        assert st.st_rdev == os.makedev(1, minor)
    assert sorted(os.listdir(folder)) == ["full", "in", "null"]


@pytest.mark.parametrize("call", ["normalise_stream_to_file",
                                  "normalise_file"])
def test_ctrl_c_while_a_fifo_waits_for_its_reader(folder, call):
    (folder / "in").write_bytes(TEXT)
    fifo = folder / "fifo"
    os.mkfifo(fifo)
    if call == "normalise_file":
        line = f"uniform.normalise_file({str(folder / 'in')!r}, {str(fifo)!r})"
    else:
        line = (f"uniform.normalise_stream_to_file(open("
                f"{str(folder / 'in')!r}, 'rb'), {str(fifo)!r})")
    script = f"import sys, uniform\nprint(flush=True)\n{line}\n"
    child = subprocess.Popen([sys.executable, "-c", script],
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    try:
        child.stdout.readline()
        # Until the open waits in the kernel for a reader.
        deadline = time.monotonic() + 30
        while "partner" not in pathlib.Path(
                f"/proc/{child.pid}/wchan").read_text():
            assert time.monotonic() < deadline, "never waited on the FIFO"
            time.sleep(0.01)
        child.send_signal(signal.SIGINT)
        _, err = child.communicate(timeout=30)
    finally:
        if child.poll() is None:
            child.kill()
            child.wait()
    # Python ends of SIGINT itself after an uncaught KeyboardInterrupt.
    assert child.returncode == -signal.SIGINT
    assert err.decode().splitlines()[-1] == "KeyboardInterrupt"
    assert stat.S_ISFIFO(os.lstat(fifo).st_mode)
    assert sorted(os.listdir(folder)) == ["fifo", "in"]
