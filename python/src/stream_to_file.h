// normalise_stream_to_file: a binary file object normalised into the
// programs' safe output at a path, gzip-compressed if asked.
#pragma once

#include <pybind11/pybind11.h>

#include <cstdint>

namespace uniform::python {

std::uint64_t normalise_file_objects_to_path(
    const pybind11::object& source, const pybind11::object& path,
    const pybind11::object& like, const pybind11::object& compresslevel,
    const pybind11::object& encoding, const pybind11::object& threads,
    const pybind11::object& progress);

}  // namespace uniform::python
