"""normalise_file and normalise_stream: the program's output, its errors as
Python's exceptions, and Ctrl-C in a long call."""

import errno
import gzip
import io
import os
import pathlib
import subprocess

import pytest

import uniform

TEXT = b"Ver www.x.y ou 12:30, fim.\nmail ana@x.pt 1,5\nsem fim 3"


def test_file_is_what_the_program_writes(tmp_path, uniform_program):
    source = tmp_path / "in.txt"
    source.write_bytes(TEXT * 1000)
    source.chmod(0o640)
    subprocess.run([uniform_program, str(source)], check=True,
                   stdout=subprocess.DEVNULL)
    want = (tmp_path / "in.txt.uniform").read_bytes()
    os.rename(tmp_path / "in.txt.uniform", tmp_path / "program")
    assert uniform.normalise_file(source) == 2001
    assert (tmp_path / "in.txt.uniform").read_bytes() == want
    assert (tmp_path / "in.txt.uniform").stat().st_mode & 0o777 == \
        0o640 & ~_umask()
    assert uniform.normalise_file(str(source), tmp_path / "out",
                                  threads=2) == 2001
    assert (tmp_path / "out").read_bytes() == want
    assert uniform.normalise_file(os.fsencode(source), b"%s/u8" % os.fsencode(
        tmp_path), encoding="utf-8") == 2001
    assert (tmp_path / "u8").read_bytes() == uniform.normalise(
        TEXT * 1000, encoding="utf-8") + b"\n"
    assert sorted(os.listdir(tmp_path)) == [
        "in.txt", "in.txt.uniform", "out", "program", "u8"]


def _umask():
    mask = os.umask(0)
    os.umask(mask)
    return mask


def _cases(tmp_path):
    source = tmp_path / "in.txt"
    source.write_bytes(TEXT)
    folder = tmp_path / "folder"
    folder.mkdir()
    cases = [
        ("missing", (tmp_path / "none",), FileNotFoundError,
         tmp_path / "none"),
        ("directory", (tmp_path,), IsADirectoryError, tmp_path),
        ("output folder missing", (source, tmp_path / "no" / "out"),
         FileNotFoundError, tmp_path / "no" / "out"),
        ("output is a directory", (source, folder), IsADirectoryError,
         folder),
    ]
    if os.geteuid() == 0:
        return cases  # root reads and writes anything
    locked = tmp_path / "locked.txt"
    locked.write_bytes(TEXT)
    locked.chmod(0)
    ro = tmp_path / "ro"
    ro.mkdir()
    ro.chmod(0o555)
    return cases + [
        ("unreadable", (locked,), PermissionError, locked),
        ("output folder read-only", (source, ro / "out"), PermissionError,
         ro / "out"),
    ]


def test_file_errors_are_pythons_own(tmp_path):
    for name, args, error, filename in _cases(tmp_path):
        with pytest.raises(error) as raised:
            uniform.normalise_file(*args)
        assert raised.value.filename == str(filename), name
        assert raised.value.errno == {
            FileNotFoundError: errno.ENOENT, PermissionError: errno.EACCES,
            IsADirectoryError: errno.EISDIR}[error], name


def test_output_that_is_the_input_is_a_value_error(tmp_path):
    source = tmp_path / "in.txt"
    source.write_bytes(TEXT)
    (tmp_path / "link").symlink_to(source)
    for output in (source, tmp_path / "link"):
        with pytest.raises(ValueError):
            uniform.normalise_file(source, output)
    assert source.read_bytes() == TEXT
    with pytest.raises(TypeError):
        uniform.normalise_file(12)


FULL = pathlib.Path("/dev/full")


@pytest.mark.skipif(not FULL.exists(), reason="no /dev/full")
def test_full_disk_is_an_oserror_with_its_errno():
    with pytest.raises(OSError) as raised:
        with open(FULL, "wb", buffering=0) as sink:
            uniform.normalise_stream(io.BytesIO(TEXT), sink)
    assert raised.value.errno == errno.ENOSPC


def test_a_small_tmpfs_that_fills_leaves_no_output(tmp_path):
    if os.geteuid() != 0:
        pytest.skip("mounting a tmpfs needs root")
    mount = tmp_path / "small"
    mount.mkdir()
    if subprocess.run(["mount", "-t", "tmpfs", "-o", "size=1m", "tmpfs",
                       str(mount)]).returncode != 0:
        pytest.skip("this machine mounts no tmpfs")
    try:
        source = tmp_path / "big.txt"
        source.write_bytes(TEXT * 100000)
        with pytest.raises(OSError) as raised:
            uniform.normalise_file(source, mount / "out")
        assert raised.value.errno == errno.ENOSPC
        assert raised.value.filename == str(mount / "out")
        assert os.listdir(mount) == []
    finally:
        subprocess.run(["umount", str(mount)], check=True)


def test_stream_reads_and_writes_file_objects(tmp_path):
    text = TEXT * 20000
    want = uniform.normalise(text) + b"\n"
    out = io.BytesIO()
    assert uniform.normalise_stream(io.BytesIO(text), out) == 40001
    assert out.getvalue() == want
    with gzip.open(tmp_path / "in.gz", "wb") as f:
        f.write(text)
    with gzip.open(tmp_path / "in.gz", "rb") as source, \
            gzip.open(tmp_path / "out.gz", "wb") as sink:
        uniform.normalise_stream(source, sink, threads=3)
    assert gzip.decompress((tmp_path / "out.gz").read_bytes()) == want
    out = io.BytesIO()
    uniform.normalise_stream(io.BytesIO(text), out, encoding="utf-8")
    assert out.getvalue() == uniform.normalise(text, encoding="utf-8") + b"\n"


class _ReadOnly:
    """A source with read only, in short pieces."""

    def __init__(self, data):
        self._data = io.BytesIO(data)

    def read(self, n):
        return self._data.read(min(n, 1000))


class _Failing:
    def __init__(self, after):
        self.after = after

    def read(self, n):
        if self.after <= 0:
            raise RuntimeError("source gone")
        self.after -= 1
        return b"1 2\n" * 10

    def write(self, data):
        if self.after <= 0:
            raise RuntimeError("sink gone")
        self.after -= 1
        return len(data)


def test_stream_callbacks_and_their_exceptions():
    out = io.BytesIO()
    uniform.normalise_stream(_ReadOnly(TEXT * 3000), out, threads=4)
    assert out.getvalue() == uniform.normalise(TEXT * 3000) + b"\n"
    with pytest.raises(RuntimeError, match="source gone"):
        uniform.normalise_stream(_Failing(3), io.BytesIO())
    with pytest.raises(RuntimeError, match="sink gone"):
        uniform.normalise_stream(io.BytesIO(TEXT * 100000), _Failing(0),
                                 threads=4)
    with pytest.raises(TypeError):
        uniform.normalise_stream(object(), io.BytesIO())
    with pytest.raises(TypeError):
        uniform.normalise_stream(io.BytesIO(TEXT), object())
    with pytest.raises(TypeError):
        uniform.normalise_stream(io.BytesIO(TEXT), io.BytesIO(), threads=1.5)




@pytest.mark.parametrize("text, encoding, warns", [
    ("não é 12 vezes\n" * 1000, "latin-1", True),
    ("não é 12 vezes\n" * 1000, "utf-8", False),
    ("plain ascii 12\n" * 1000, "latin-1", False),
])
def test_utf8_input_of_a_latin1_call_warns_once(tmp_path, text, encoding,
                                                warns):
    import warnings
    path = tmp_path / "in.txt"
    path.write_bytes(text.encode("utf-8"))
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        uniform.normalise_file(path, encoding=encoding)
    got = [w for w in caught if issubclass(w.category, UnicodeWarning)]
    assert len(got) == (1 if warns else 0)
    if warns:
        assert str(path) in str(got[0].message)
        assert got[0].filename == __file__
    # The output is what it is without the warning.
    assert (tmp_path / "in.txt.uniform").read_bytes() == uniform.normalise(
        text.encode("utf-8"), encoding=encoding)
