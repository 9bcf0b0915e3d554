import array
import os
from typing import Any, Callable, Iterable, Optional, Protocol, Union, overload

import numpy
import numpy.typing

# Each call's parameters, their kinds and defaults, are the extension's
# (uniform._uniform); tests/python/test_typing.py holds the two alike.

__version__: str

# The buffers read as raw bytes: those of one-byte items.
_Buffer = Union[bytes, bytearray, memoryview, array.array[int],
                numpy.typing.NDArray[numpy.uint8],
                numpy.typing.NDArray[numpy.int8]]
_Path = Union[str, bytes, os.PathLike[str], os.PathLike[bytes]]
_Progress = Optional[Callable[[int], object]]

class _Reader(Protocol):
    def read(self, n: int, /) -> Optional[_Buffer]: ...

class _ReaderInto(Protocol):
    def readinto(self, buffer: memoryview, /) -> Optional[int]: ...

# The sink is given memoryviews; typing.BinaryIO says it takes bytes.
class _Writer(Protocol):
    def write(self, data: memoryview, /) -> Optional[int]: ...

class _BytesWriter(Protocol):
    def write(self, data: bytes, /) -> Any: ...

@overload
def normalise(text: str, *, encoding: Optional[str] = None,
              threads: Optional[int] = None) -> str: ...
@overload
def normalise(text: _Buffer, *, encoding: Optional[str] = None,
              threads: Optional[int] = None) -> bytes: ...
# Each result is of its text's type: a list of one type gives a list of
# that type, and the last overload is for a list of several.
@overload
def normalise_many(texts: Iterable[str], *, encoding: Optional[str] = None,  # type: ignore[misc]
                   threads: Optional[int] = None) -> list[str]: ...
@overload
def normalise_many(texts: Iterable[_Buffer], *, encoding: Optional[str] = None,  # type: ignore[misc]
                   threads: Optional[int] = None) -> list[bytes]: ...
# A missing value (None, a float NaN, pandas.NA) comes back as it went in.
@overload
def normalise_many(texts: Iterable[Optional[str]], *, encoding: Optional[str] = None,  # type: ignore[misc]
                   threads: Optional[int] = None) -> list[Optional[str]]: ...
@overload
def normalise_many(texts: Iterable[Optional[_Buffer]], *, encoding: Optional[str] = None,  # type: ignore[misc]
                   threads: Optional[int] = None) -> list[Optional[bytes]]: ...
@overload
def normalise_many(texts: Iterable[Union[str, _Buffer, None, float]], *,
                   encoding: Optional[str] = None,
                   threads: Optional[int] = None) -> list[Union[str, bytes, None, float]]: ...
def normalise_file(path: _Path, output: Optional[_Path] = None, *,
                   encoding: str = "latin-1", threads: Optional[int] = None,
                   progress: _Progress = None) -> int: ...
def normalise_stream(source: Union[_Reader, _ReaderInto],
                     sink: Union[_Writer, _BytesWriter], *,
                     encoding: str = "latin-1", threads: Optional[int] = None,
                     progress: _Progress = None) -> int: ...
def normalise_stream_to_file(source: Union[_Reader, _ReaderInto], path: _Path, *,
                             like: Optional[_Path] = None,
                             compresslevel: Optional[int] = None,
                             encoding: str = "latin-1", threads: Optional[int] = None,
                             progress: _Progress = None) -> int: ...
