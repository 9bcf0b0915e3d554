// normalise_stream: binary file objects read and written in pieces.
#pragma once

#include <pybind11/pybind11.h>

#include <cstdint>

namespace uniform::python {

std::uint64_t normalise_file_objects(const pybind11::object& source,
                                     const pybind11::object& sink,
                                     const pybind11::object& encoding,
                                     const pybind11::object& threads,
                                     const pybind11::object& progress);

}  // namespace uniform::python
