// Text-mode streams as Windows programs see them: line ends are CR LF on
// disk and LF inside the program, and a byte 0x1A ends the input.
#pragma once

#include <cstddef>
#include <memory>

#include "io/byte_sink.h"
#include "io/byte_source.h"

namespace uniform {

inline constexpr char end_of_text = '\x1A';

// Reads CR LF as LF and stops at the first 0x1A. A CR that is not followed
// by LF (another byte, 0x1A or the end) is kept as it is.
class TextModeSource final : public ByteSource {
 public:
  static constexpr std::size_t default_capacity = std::size_t{1} << 16;

  explicit TextModeSource(ByteSource& raw,
                          std::size_t capacity = default_capacity);
  long read(char* data, std::size_t n) override;
  void interrupt() override { raw_.interrupt(); }

 private:
  // Keeps the unread bytes (at most one CR) and reads more after them.
  bool refill();
  // Whether the byte at next_ can be translated without reading more.
  bool translatable() const;

  ByteSource& raw_;
  std::size_t capacity_;
  std::unique_ptr<char[]> buffer_;
  std::size_t next_ = 0;
  std::size_t filled_ = 0;
  bool raw_done_ = false;  // raw reached its end, or 0x1A was found
  bool failed_ = false;
};

// Writes every LF as CR LF; all other bytes pass unchanged.
class TextModeSink final : public ByteSink {
 public:
  static constexpr std::size_t default_capacity = std::size_t{1} << 16;

  explicit TextModeSink(ByteSink& raw, std::size_t capacity = default_capacity);
  bool write(const char* data, std::size_t n) override;
  // Every write is handed on whole before it returns, so the raw sink holds
  // all bytes written; cutting back is exact for bytes other than newlines,
  // the only ones translated.
  std::optional<std::uint64_t> size() const override { return raw_.size(); }
  bool cut_back(std::uint64_t size) override { return raw_.cut_back(size); }

 private:
  ByteSink& raw_;
  std::size_t capacity_;
  std::unique_ptr<char[]> buffer_;
};

}  // namespace uniform
