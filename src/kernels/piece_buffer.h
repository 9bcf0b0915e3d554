// A growable byte buffer that, unlike std::string, never clears what it is
// about to overwrite.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

namespace uniform {

class PieceBuffer {
 public:
  PieceBuffer() = default;

  char* data() { return data_.get() + front_; }
  const char* data() const { return data_.get() + front_; }
  std::size_t size() const { return size_; }
  std::size_t capacity() const { return capacity_; }

  void clear() { size_ = 0; }

  // Empties the buffer with room for n bytes, data() at phase modulo a
  // page: so that a read() into data() + k of the bytes at file offset
  // phase + k copies between addresses that agree within their pages,
  // which the system's copy takes fastest. A later growth forgets it.
  void clear_at_phase(std::size_t n, std::uint64_t phase) {
    size_ = 0;
    if (n + page > total_) {
      // The old memory goes first: the two need not be held at once.
      data_.reset();
      total_ = 0;
      data_.reset(new char[n + page]);
      total_ = n + page;
    }
    const auto base = reinterpret_cast<std::uintptr_t>(data_.get());
    front_ = static_cast<std::size_t>((phase - base) % page);
    capacity_ = total_ - front_;
  }

  // Shrinks to n bytes (n <= size), or extends over bytes already written.
  void resize(std::size_t n) {
    reserve(n);
    size_ = n;
  }

  void reserve(std::size_t n) {
    if (n > capacity_) grow(n);
  }

  void append(const char* p, std::size_t n) {
    if (n == 0) return;
    if (n > capacity_ - size_) grow(size_ + n);
    std::memcpy(data() + size_, p, n);
    size_ += n;
  }

  // Room for n more bytes at the end, which commit() then counts in: for
  // writes that may run past what they keep.
  char* room(std::size_t n) {
    reserve(size_ + n);
    return data() + size_;
  }
  void commit(std::size_t n) { size_ += n; }

  // Gives the memory back, and empties the buffer, when more than limit
  // bytes are reserved.
  void release_above(std::size_t limit) {
    if (capacity_ <= limit) return;
    data_.reset();
    size_ = 0;
    capacity_ = total_ = front_ = 0;
  }

  void push_back(char c) {
    if (size_ == capacity_) grow(size_ + 1);
    data()[size_++] = c;
  }

 private:
  static constexpr std::size_t page = 4096;

  void grow(std::size_t at_least) {
    std::size_t n = capacity_ < 4096 ? 4096 : capacity_ * 2;
    while (n < at_least) n *= 2;
    std::unique_ptr<char[]> bigger(new char[n]);
    if (size_ != 0) std::memcpy(bigger.get(), data(), size_);
    data_ = std::move(bigger);
    capacity_ = total_ = n;
    front_ = 0;
  }

  std::unique_ptr<char[]> data_;
  std::size_t front_ = 0;  // where data() starts in the allocation
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;  // from data() on
  std::size_t total_ = 0;     // the allocation's
};

}  // namespace uniform
