#include "program.h"

#include <vector>

#include "arguments.h"
#include "platform/process.h"
#include "platform/standard_streams.h"
#include "uniformcat.h"

namespace py = pybind11;

namespace uniform::python {

int run_uniformcat(const std::string& usage_name, const py::list& args) {
  std::vector<std::string> storage;
  storage.reserve(args.size() + 1);
  storage.emplace_back("uniformcat");
  for (const py::handle a : args) storage.push_back(system_path(a));
  std::vector<const char*> argv;
  for (const std::string& s : storage) argv.push_back(s.c_str());
  argv.push_back(nullptr);
  py::gil_scoped_release released;
  platform::prepare_process(platform::BrokenPipe::ends_run,
                            platform::ClosedStreams::fail);
  return uniform::uniformcat(static_cast<int>(storage.size()), argv.data(),
                             platform::standard_output(),
                             platform::standard_error(), usage_name);
}

}  // namespace uniform::python
