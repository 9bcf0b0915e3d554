// The extension module uniform._uniform: each call of the package, its
// parameters and its documentation, said here once. Each takes its
// arguments with the GIL held, normalises with it released, and makes its
// result with it held again.
#include <pybind11/pybind11.h>

#include "errors.h"
#include "file.h"
#include "many.h"
#include "normalise_text.h"
#include "output_file.h"
#include "program.h"
#include "stream.h"
#include "stream_to_file.h"
#include "thread_end.h"

namespace py = pybind11;

namespace {

constexpr const char* normalise_doc =
    R"(Return text with its sites, e-mails and numbers labelled.

text: a ``str``, which gives a ``str``, or any bytes-like object
(``bytes``, ``bytearray``, ``memoryview``, a NumPy array of ``uint8``
or ``int8``, ``array.array('B')``), which gives ``bytes``: Latin-1
unless ``encoding="utf-8"``. A buffer of other items (a NumPy
``object`` array, ``array.array('H')``) is a ``TypeError``.
encoding: how bytes are read and written, ``"latin-1"`` (the default)
or ``"utf-8"``; a ``str`` is always read by its characters.
threads: the most cores the call uses; ``None`` for all of them. A
text of up to about a megabyte is done on the calling thread.

The result is what ``uniformcat`` writes for the same text, except
that a text which does not end in a newline comes back without the
newline the program adds. Raises ``TypeError`` for any other type of
text, ``MemoryError`` when there is no memory for the result.
)";

constexpr const char* normalise_many_doc =
    R"(Return a list of the normalised texts, in the order given.

texts: an iterable of ``str`` or bytes-like objects (a list, a pandas
Series, a batch of a dataset), each normalised as ``normalise`` would
and given back as its own type; all of them in one call spread over
the cores, which is much faster than one call each for short texts::

    df["text"] = uniform.normalise_many(df["text"])

A missing value (``None``, a float NaN, ``pandas.NA``) comes back as
it went in, the same object, as pandas' string methods give it back;
any other item that is not a text raises ``TypeError`` naming its
position. The texts are taken and their results made a few thousand
at a time, with the GIL let go between them, so that other threads
run meanwhile; the call's memory is its results and a few words a text.

A single text (a ``str`` or a bytes-like object) is refused with
``TypeError``: its characters or bytes are not texts.
)";

constexpr const char* normalise_file_doc =
    R"(Normalise the file at path as ``uniform FILE`` does; return its lines.

The output goes to output, or beside the input under its name with
``.uniform`` appended. It is written under a temporary name and put in
place once whole, with the input's permission bits, so that it is
either whole or as it was: a failure or ``KeyboardInterrupt`` leaves no
new output and no temporary file. Memory stays bounded whatever the
size of the file. The last line gets a newline when it lacks one.
Paths are ``str``, ``bytes`` or ``os.PathLike``.

progress, when given, is called with the number of bytes of the input
read so far, at least once every piece of 256 KiB, from the thread that
read: ``tqdm``'s ``bar.update`` wants the difference (docs/python.md).
An exception from it stops the call and is raised.

A Latin-1 input whose start looks like UTF-8 text is normalised all
the same, with a ``UnicodeWarning``, once, where the program
``uniform`` warns: pass ``encoding="utf-8"`` for such a file.

Raises ``FileNotFoundError``, ``PermissionError``, ``IsADirectoryError``
and other ``OSError`` (a full disk, an I/O error) with ``filename`` and
``errno`` set, and ``ValueError`` when the output is the input.
)";

constexpr const char* normalise_stream_doc =
    R"(Normalise binary file object source into sink; return its lines.

source has ``readinto`` or ``read`` (``open(..., "rb")``,
``gzip.open(...)``, ``sys.stdin.buffer``, a socket's file); sink has
``write``. They are read and written in pieces, in the bounded memory
of the program, with its newline rule: the output ends with a newline
unless it is empty. ``readinto`` is used where the source's type has
it, ``read`` otherwise (a wrapper that counts reads sees them all).

A read that returns ``None`` (a non-blocking source with no data yet)
is waited on through the source's ``fileno()``; a source without one
raises ``BlockingIOError``. A write that returns ``None`` has taken
every byte. A count that is not an int, or out of range, raises
``TypeError`` or ``ValueError``. An exception from either is raised as
it is, once the call has stopped. progress is as for
``normalise_file``.
)";

constexpr const char* normalise_stream_to_file_doc =
    R"(Normalise binary file object source into the file at path; return
its lines.

The file is written as ``normalise_file`` writes its output: whole or
not at all. It has no name until it is whole (a process killed
meanwhile leaves nothing), and then takes the place of what was at
path; on any failure or ``KeyboardInterrupt`` what was there is as it
was. A device, FIFO or socket at path (``/dev/null``) is written into,
never replaced. The file gets like's permission bits (and, as root,
its owner and group), or 0o666, less the umask, which the system
applies and the call never changes. compresslevel 0 to 9 writes the
result gzip-compressed at that level, with no name or time in its
header, so that one text always gives the same bytes. source is read
as ``normalise_stream`` reads it; ``gzip.open(...)`` reads a
compressed input. Raises ``OSError`` with ``filename`` set, and
``ValueError`` when path is like. progress is as for
``normalise_file``.
)";

}  // namespace

PYBIND11_MODULE(_uniform, m) {
  using namespace uniform::python;
  m.doc() = "The C++ calls behind the uniform package.";
  m.attr("__version__") = UNIFORM_VERSION;
  register_error_translator();
  note_main_thread(py::module_::import("threading")
                       .attr("main_thread")()
                       .attr("ident")
                       .cast<unsigned long>());
  // Calls on other threads stop, leaving no file behind, before the
  // interpreter ends their threads.
  py::module_::import("atexit").attr("register")(
      py::cpp_function(&stop_other_calls));
  m.def("normalise", &normalise_text, normalise_doc, py::arg("text"),
        py::kw_only(), py::arg("encoding") = py::none(),
        py::arg("threads") = py::none());
  m.def("normalise_many", &normalise_many, normalise_many_doc, py::arg("texts"),
        py::kw_only(), py::arg("encoding") = py::none(),
        py::arg("threads") = py::none());
  m.def("normalise_file", &normalise_path, normalise_file_doc, py::arg("path"),
        py::arg("output") = py::none(), py::kw_only(),
        py::arg("encoding") = "latin-1", py::arg("threads") = py::none(),
        py::arg("progress") = py::none());
  m.def("normalise_stream", &normalise_file_objects, normalise_stream_doc,
        py::arg("source"), py::arg("sink"), py::kw_only(),
        py::arg("encoding") = "latin-1", py::arg("threads") = py::none(),
        py::arg("progress") = py::none());
  m.def("normalise_stream_to_file", &normalise_file_objects_to_path,
        normalise_stream_to_file_doc, py::arg("source"), py::arg("path"),
        py::kw_only(), py::arg("like") = py::none(),
        py::arg("compresslevel") = py::none(), py::arg("encoding") = "latin-1",
        py::arg("threads") = py::none(), py::arg("progress") = py::none());
  // python -m uniform.
  m.def("uniformcat", &run_uniformcat, py::arg("usage_name"), py::arg("args"));
  add_output_class(m);
}
