// A growable byte buffer that, unlike std::string, never clears what it is
// about to overwrite.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>

namespace uniform {

class PieceBuffer {
 public:
  PieceBuffer() = default;
  // A buffer moved from is empty.
  PieceBuffer(PieceBuffer&& o) noexcept
      : memory_(std::move(o.memory_)),
        data_(std::exchange(o.data_, nullptr)),
        size_(std::exchange(o.size_, 0)),
        capacity_(std::exchange(o.capacity_, 0)),
        total_(std::exchange(o.total_, 0)) {}
  PieceBuffer& operator=(PieceBuffer&& o) noexcept {
    PieceBuffer taken(std::move(o));
    std::swap(memory_, taken.memory_);
    std::swap(data_, taken.data_);
    std::swap(size_, taken.size_);
    std::swap(capacity_, taken.capacity_);
    std::swap(total_, taken.total_);
    return *this;
  }

  char* data() { return data_; }
  const char* data() const { return data_; }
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
      memory_.reset();
      total_ = capacity_ = 0;
      data_ = nullptr;
      memory_.reset(new char[n + page]);
      total_ = n + page;
    }
    const auto base = reinterpret_cast<std::uintptr_t>(memory_.get());
    const auto front = static_cast<std::size_t>((phase - base) % page);
    data_ = memory_.get() + front;
    // No more room than a plain buffer of n would have, so that reads,
    // which fill the room, do not grow a piece by where its memory lies.
    capacity_ = std::min(total_ - front, std::max(n, page));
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
    std::memcpy(data_ + size_, p, n);
    size_ += n;
  }

  // Room for n more bytes at the end, which commit() then counts in: for
  // writes that may run past what they keep.
  char* room(std::size_t n) {
    reserve(size_ + n);
    return data_ + size_;
  }
  void commit(std::size_t n) { size_ += n; }

  // Gives the memory back, and empties the buffer, when more than limit
  // bytes are reserved.
  void release_above(std::size_t limit) {
    if (capacity_ <= limit) return;
    memory_.reset();
    data_ = nullptr;
    size_ = capacity_ = total_ = 0;
  }

  void push_back(char c) {
    if (size_ == capacity_) grow(size_ + 1);
    data_[size_++] = c;
  }

 private:
  static constexpr std::size_t page = 4096;

  void grow(std::size_t at_least) {
    std::size_t n = capacity_ < 4096 ? 4096 : capacity_ * 2;
    while (n < at_least) n *= 2;
    std::unique_ptr<char[]> bigger(new char[n]);
    if (size_ != 0) std::memcpy(bigger.get(), data_, size_);
    memory_ = std::move(bigger);
    data_ = memory_.get();
    capacity_ = total_ = n;
  }

  std::unique_ptr<char[]> memory_;
  char* data_ = nullptr;  // where the bytes start in memory_
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;  // from data_ on
  std::size_t total_ = 0;     // memory_'s
};

}  // namespace uniform
