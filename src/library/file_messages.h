// What a failed step of a file run says, for the library's FileError and
// the program's error lines alike, each of which puts it in its own form.
#pragma once

#include <string_view>

#include "platform/standard_streams.h"
#include "uniform/normalise.h"

namespace uniform::library {

struct StepMessage {
  std::string_view failed;  // "can not create file"
  std::string_view reason;  // why, where the step alone does not say it
};

constexpr StepMessage message_of(FileError::Step step) {
  switch (step) {
    case FileError::Step::open_input:
      return {"can not open file", {}};
    case FileError::Step::create_output:
      return {"can not create file", {}};
    case FileError::Step::same_file:
      return {"can not create file", "it is the input file"};
    case FileError::Step::read:
      return {"can not read file", {}};
    case FileError::Step::write:
      return {"can not write file", {}};
  }
  return {"failed", {}};
}

// Why a file that is a standard stream is refused.
constexpr std::string_view reason_of(platform::StandardStream stream) {
  return stream == platform::StandardStream::output ? "it is standard output"
                                                    : "it is standard error";
}

}  // namespace uniform::library
