// normalise_many: many texts in one call, spread over the cores.
#pragma once

#include <pybind11/pybind11.h>

namespace uniform::python {

pybind11::list normalise_many(const pybind11::object& texts,
                              const pybind11::object& encoding,
                              const pybind11::object& threads);

}  // namespace uniform::python
