// The library's failure of a file or a callback, and its message.
#include <string>
#include <utility>

#include "library/file_messages.h"
#include "uniform/normalise.h"

namespace uniform {

namespace {

// "can not create file, it is the input file PATH".
std::string error_text(FileError::Step step, const std::string& path) {
  const library::StepMessage message = library::message_of(step);
  std::string text(message.failed);
  if (!message.reason.empty()) text.append(", ").append(message.reason);
  return text.append(" ").append(path);
}

}  // namespace

FileError::FileError(Step step, int error, std::string path)
    : std::system_error(error, std::generic_category(), error_text(step, path)),
      step_(step),
      path_(std::move(path)) {}

}  // namespace uniform
