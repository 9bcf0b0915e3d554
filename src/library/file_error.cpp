// The library's failure of a file or a callback, and its message.
#include <utility>

#include "uniform/normalise.h"

namespace uniform {

namespace {

const char* step_text(FileError::Step step) {
  switch (step) {
    case FileError::Step::open_input:
      return "can not open file";
    case FileError::Step::create_output:
      return "can not create file";
    case FileError::Step::same_file:
      return "can not create file, it is the input file";
    case FileError::Step::read:
      return "can not read file";
    case FileError::Step::write:
      return "can not write file";
  }
  return "failed";
}

}  // namespace

FileError::FileError(Step step, int error, std::string path)
    : std::system_error(error, std::generic_category(),
                        std::string(step_text(step)) + " " + path),
      step_(step),
      path_(std::move(path)) {}

}  // namespace uniform
