// normalise_many: many texts in one call, spread over the cores.
#pragma once

#include <pybind11/pybind11.h>

namespace uniform::python {

pybind11::list normalise_many(const pybind11::handle& texts, bool bytes_utf8,
                              unsigned threads);

}  // namespace uniform::python
