// What making the output takes on every system; the steps that differ are
// remove_temp and move_into_place, in the system's own file.
#include <utility>

#include "platform/files.h"

namespace uniform::platform {

Output::Output(std::unique_ptr<OutputFile> file, std::string path,
               std::string temp_path)
    : file_(std::move(file)),
      path_(std::move(path)),
      temp_path_(std::move(temp_path)) {}

Output::~Output() {
  if (committed_ || temp_path_.empty()) return;
  file_.reset();
  remove_temp(temp_path_);
}

bool Output::commit() {
  // No fsync or FlushFileBuffers: the move makes the output whole for every
  // reader, and surviving a power cut is not worth its cost on every run.
  if (!file_->close()) return false;
  if (!temp_path_.empty() && !move_into_place(temp_path_, path_)) return false;
  committed_ = true;
  return true;
}

}  // namespace uniform::platform
