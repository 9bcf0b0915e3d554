import os
from typing import Iterable, List, Optional, Protocol, Union, overload

__version__: str

_Buffer = Union[bytes, bytearray, memoryview]
_Path = Union[str, bytes, os.PathLike[str], os.PathLike[bytes]]

class _Reader(Protocol):
    def read(self, n: int = ..., /) -> bytes: ...

class _Writer(Protocol):
    def write(self, data: memoryview, /) -> Optional[int]: ...

@overload
def normalise(text: str, *, encoding: Optional[str] = ..., threads: Optional[int] = ...) -> str: ...
@overload
def normalise(text: _Buffer, *, encoding: Optional[str] = ..., threads: Optional[int] = ...) -> bytes: ...
def normalise_many(texts: Iterable[Union[str, _Buffer]], *, encoding: Optional[str] = ...,
                   threads: Optional[int] = ...) -> List[Union[str, bytes]]: ...
def normalise_file(path: _Path, output: Optional[_Path] = ..., *, encoding: str = ...,
                   threads: Optional[int] = ...) -> int: ...
def normalise_stream(source: _Reader, sink: _Writer, *, encoding: str = ...,
                     threads: Optional[int] = ...) -> int: ...
def normalise_stream_to_file(source: _Reader, path: _Path, *, like: Optional[_Path] = ...,
                             compresslevel: Optional[int] = ..., encoding: str = ...,
                             threads: Optional[int] = ...) -> int: ...
