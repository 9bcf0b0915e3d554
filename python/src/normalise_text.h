// normalise: one text, normalised where it lies on every core the caller
// allows, its result written into the bytes object it is returned in.
#pragma once

#include <pybind11/pybind11.h>

namespace uniform::python {

pybind11::object normalise_text(const pybind11::object& text,
                                const pybind11::object& encoding,
                                const pybind11::object& threads);

}  // namespace uniform::python
