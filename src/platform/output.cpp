// What making the output takes on every system; the steps that differ are
// give_hidden_name, remove_temp, move_into_place and open_in_place, in the
// system's own file.
#include "platform/output.h"

#include <utility>

namespace uniform::platform {

Output::Output(std::unique_ptr<OutputFile> file, std::string path, Kind kind,
               std::string temp_path)
    : file_(std::move(file)),
      path_(std::move(path)),
      kind_(kind),
      temp_path_(std::move(temp_path)) {}

Output::~Output() {
  if (committed_) return;
  // An unnamed file goes with its handle.
  file_.reset();
  if (kind_ == Kind::named) remove_temp(temp_path_);
}

OutputModel model_of(const InputFile& input) {
  return {input.id(), input.permissions(),
          OutputModel::Owner{input.owner(), input.group()}};
}

Created create_output(const char* path, const InputFile& input,
                      const std::function<bool()>& stopped) {
  return create_output(path, model_of(input), stopped);
}

Created write_in_place(const char* path, const OutputModel& model) {
  FileId id;
  std::uint64_t size = 0;
  std::unique_ptr<OutputFile> file = open_in_place(path, id, size);
  if (!file) return {};
  if (id == model.input) return {CreateStatus::is_input, nullptr};
  // Written in place, it would take the progress lines or a warning too.
  if (const auto stream = standard_stream_of(id)) return {id, *stream};
  // Only a file with something in it is emptied: truncating even an empty
  // one makes some file systems (ext4) flush it all when it is closed.
  if (size != 0 && !file->cut_back(0)) return {};
  return {
      CreateStatus::created,
      std::make_unique<Output>(std::move(file), path, Output::Kind::in_place)};
}

bool Output::commit() {
  // No fsync or FlushFileBuffers: the move makes the output whole for every
  // reader, and surviving a power cut is not worth its cost on every run.
  if (kind_ == Kind::unnamed) {
    std::string temp;
    if (!give_hidden_name(*file_, temp_path_, temp)) return false;
    temp_path_ = std::move(temp);
    kind_ = Kind::named;
  }
  if (!file_->close()) return false;
  if (kind_ == Kind::named && !move_into_place(temp_path_, path_)) {
    return false;
  }
  committed_ = true;
  return true;
}

}  // namespace uniform::platform
