// normalise_stream: binary file objects read and written in pieces.
#pragma once

#include <pybind11/pybind11.h>

#include <cstdint>

namespace uniform::python {

std::uint64_t normalise_stream(const pybind11::object& source,
                               const pybind11::object& sink, bool utf8,
                               unsigned threads,
                               const pybind11::handle& progress);

}  // namespace uniform::python
