// How the block kernel writes a piece. Each 64-byte block is copied whole,
// then the labels are written over it, each followed by the input after it
// again: stores of a fixed size, where copying runs of varying length would
// mispredict a branch at every label. Input byte i goes to data[delta + i],
// delta changing at every label.
//
// This is a value, held in the kernel's locals rather than in the
// PieceBuffer: byte stores may alias any memory the compiler cannot prove
// private, and it would reload the buffer's fields after each of them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "kernels/block_size.h"
#include "kernels/piece_buffer.h"
#include "rules/labels.h"

namespace uniform::block_output {

// Room past a block for its copy, for the copy after a label, and for what
// the labels of a block can add: at most one per two bytes, each longer
// than its word by at most the largest label's size less one.
inline constexpr std::size_t slack =
    2 * block + block / 2 * (rules::largest_label_size - 1);

struct BlockOutput {
  char* data;
  std::ptrdiff_t delta;
  std::ptrdiff_t limit;  // delta + pos up to this leaves room for block pos
};

inline BlockOutput room_for(PieceBuffer& out, std::ptrdiff_t delta) {
  return {out.data(), delta,
          static_cast<std::ptrdiff_t>(out.capacity() - slack)};
}

inline BlockOutput start(PieceBuffer& out, std::size_t piece_size) {
  const std::size_t base = out.size();
  out.reserve(base + piece_size + slack);
  return room_for(out, static_cast<std::ptrdiff_t>(base));
}

// Makes the output final up to input i.
inline void hand_over(PieceBuffer& out, const BlockOutput& o, std::size_t i) {
  out.resize(static_cast<std::size_t>(o.delta + std::ptrdiff_t(i)));
}

// More room, keeping the output for the input before pos.
[[gnu::noinline]] inline BlockOutput grow(PieceBuffer& out,
                                          const BlockOutput& o,
                                          std::size_t pos) {
  hand_over(out, o, pos);
  out.reserve(2 * out.capacity());
  return room_for(out, o.delta);
}

// Copies the block at pos, with room for all the labels that can end in
// it. The piece goes on for at least a block after pos. Copier::copy64
// moves 64 bytes, in the widest registers the kernel has.
template <class Copier>
void copy_block(PieceBuffer& out, BlockOutput& o, const char* p,
                std::size_t pos) {
  if (o.delta + std::ptrdiff_t(pos) > o.limit) o = grow(out, o, pos);
  Copier::copy64(o.data + o.delta + pos, p + pos);
}

// Puts the label (label_store readable bytes, size of them used) in place of
// input [start, end), end inside the block copied last, and the input from end
// up to the block's end after it. An empty word at end, with the input's own
// bytes there for a label of size 0, changes nothing: that is how a caller
// skips a label without a branch.
template <class Copier>
void label_word(BlockOutput& o, const char* p, std::size_t start,
                std::size_t end, const char* label, std::ptrdiff_t size) {
  std::memcpy(o.data + o.delta + start, label, rules::label_store);
  o.delta += size - std::ptrdiff_t(end - start);
  Copier::copy64(o.data + o.delta + end, p + end);
}

}  // namespace uniform::block_output
