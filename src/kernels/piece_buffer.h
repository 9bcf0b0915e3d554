// A growable byte buffer that, unlike std::string, never clears what it is
// about to overwrite.
#pragma once

#include <cstddef>
#include <cstring>
#include <memory>

namespace uniform {

class PieceBuffer {
 public:
  PieceBuffer() = default;

  char* data() { return data_.get(); }
  const char* data() const { return data_.get(); }
  std::size_t size() const { return size_; }
  std::size_t capacity() const { return capacity_; }

  void clear() { size_ = 0; }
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
    std::memcpy(data_.get() + size_, p, n);
    size_ += n;
  }

  // Room for n more bytes at the end, which commit() then counts in: for
  // writes that may run past what they keep.
  char* room(std::size_t n) {
    reserve(size_ + n);
    return data_.get() + size_;
  }
  void commit(std::size_t n) { size_ += n; }

  // Gives the memory back, and empties the buffer, when more than limit
  // bytes are reserved.
  void release_above(std::size_t limit) {
    if (capacity_ <= limit) return;
    data_.reset();
    size_ = 0;
    capacity_ = 0;
  }

  void push_back(char c) {
    if (size_ == capacity_) grow(size_ + 1);
    data_[size_++] = c;
  }

 private:
  void grow(std::size_t at_least) {
    std::size_t n = capacity_ < 4096 ? 4096 : capacity_ * 2;
    while (n < at_least) n *= 2;
    std::unique_ptr<char[]> bigger(new char[n]);
    if (size_ != 0) std::memcpy(bigger.get(), data_.get(), size_);
    data_ = std::move(bigger);
    capacity_ = n;
  }

  std::unique_ptr<char[]> data_;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

}  // namespace uniform
