"""Normalise text for language models and speech recognisers.

Every word that contains ``www``, ``ftp`` or ``http`` becomes ``SITE``,
every other word with ``@`` becomes ``E-MAIL``, and every other word with a
digit becomes ``NÚMERO``; everything else is kept as it is. The rules, the
speed and the bytes are those of the programs ``uniform`` and
``uniformcat``, whose C++ library this module calls::

    >>> import uniform
    >>> uniform.normalise("Ver www.x.y ou 12:30.")
    'Ver SITE ou NÚMERO:NÚMERO.'
    >>> uniform.normalise(b"ligue 12\\n")
    b'ligue N\\xdaMERO\\n'

A ``str`` is read by its characters (U+0000 to U+00FF as the Latin-1
letters of the same value, every other character a separator) and gives a
``str``; a bytes-like object is Latin-1, or UTF-8 with ``encoding="utf-8"``,
and gives ``bytes``. A text that ends without a newline comes back without
one, so that a cell of a column stays a cell.

The calls release the GIL while they work and may be called from several
threads at once; ``threads`` caps the cores one call uses (every core the
process may use by default). Ctrl-C stops a long call with
``KeyboardInterrupt``, and a file call then leaves no output behind.

``python3 -m uniform [--utf8] [FILE]...`` is the program ``uniformcat``.
"""


def _refuse_subinterpreter():
    # The extension, as every pybind11 module, runs in the main
    # interpreter only; loaded in another it would wait for ever.
    try:
        import _xxsubinterpreters as interpreters
    except ImportError:
        return
    if interpreters.get_current() != interpreters.get_main():
        raise ImportError("uniform works in the main interpreter only, "
                          "not in a subinterpreter")


_refuse_subinterpreter()

# The calls, their parameters and their documentation are the extension's.
from ._uniform import (  # noqa: E402
    __version__, normalise, normalise_file, normalise_many, normalise_stream,
    normalise_stream_to_file)
