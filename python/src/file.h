// normalise_file: a file normalised as `uniform FILE` does it, into the
// programs' safe output.
#pragma once

#include <pybind11/pybind11.h>

#include <cstdint>

namespace uniform::python {

std::uint64_t normalise_path(const pybind11::object& path,
                             const pybind11::object& output,
                             const pybind11::object& encoding,
                             const pybind11::object& threads,
                             const pybind11::object& progress);

}  // namespace uniform::python
