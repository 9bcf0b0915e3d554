"""A user's typed script: what mypy must accept with the module's stubs."""

import array
import gzip
import io
import sys
from typing import BinaryIO

import numpy as np

import uniform

lines: list[str] = uniform.normalise_many(["ligue 12", "www.x.pt"])
raw: list[bytes] = uniform.normalise_many([b"ligue 12", bytearray(b"a 1")])
arrays: list[bytes] = uniform.normalise_many(
    [np.frombuffer(b"a 1", dtype=np.uint8), array.array("B", b"b 2")])
text: str = uniform.normalise("ligue 12")
data: bytes = uniform.normalise(memoryview(b"ligue 12"))
from_numpy: bytes = uniform.normalise(np.frombuffer(b"1", dtype=np.int8))
from_array: bytes = uniform.normalise(array.array("b", b"1"))
mixed: list[str | bytes | None | float] = uniform.normalise_many(["a", b"b"])
gaps: list[str | None] = uniform.normalise_many(["a", None])
raw_gaps: list[bytes | None] = uniform.normalise_many([b"a", None])


def copy(source: BinaryIO, sink: BinaryIO) -> int:
    return uniform.normalise_stream(source, sink, threads=2)


done: int = uniform.normalise_file("corpus.txt", "out.txt",
                                   progress=lambda n: None)
with gzip.open("corpus.txt.gz", "rb") as packed:
    counted: int = uniform.normalise_stream(packed, io.BytesIO(),
                                            encoding="latin-1")
copy(sys.stdin.buffer, sys.stdout.buffer)
uniform.normalise_stream(io.FileIO(0), io.BytesIO(), progress=print)
version: str = uniform.__version__
