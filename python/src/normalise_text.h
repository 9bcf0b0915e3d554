// normalise: one text, normalised where it lies on every core the caller
// allows, its result written into the bytes object it is returned in.
#pragma once

#include <pybind11/pybind11.h>

#include "held_text.h"

namespace uniform::python {

pybind11::object normalise_held_text(const HeldText& text, unsigned threads);

}  // namespace uniform::python
