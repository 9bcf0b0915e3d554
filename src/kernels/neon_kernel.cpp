// The NEON layer: 64 bytes in four registers of 16, loaded deinterleaved
// (register r, lane i holds byte 4i + r), so that a mask goes to 64 bits in
// six instructions: three shift-right-and-inserts gather each lane's four
// top bits, a fourth doubles them, and a narrowing shift packs a nibble
// per lane, bit 4i + r for byte 4i + r. The same order holds for the loads
// one or more bytes on (p + 1, p + 2, ...), so that byte-wise tests of
// neighbours line up as they do in the plain order, and only the copies
// see memory in its own order. The letter set is two table look-ups over
// the nibble tables of nibble_classes.h (three for the two-byte letters of
// UTF-8 text).
//
// NEON is part of every ARM64 processor: the layer needs no target
// attribute and the kernel no feature.
#if defined(__aarch64__)

#include <arm_neon.h>

#include <array>
#include <cstdint>
#include <string_view>

#include "kernels/block_kernel.h"
#include "kernels/kernel.h"
#include "kernels/label_lists.h"
#include "kernels/layer_kernels.h"
#include "kernels/nibble_classes.h"
#include "kernels/simd_scanner.h"

namespace uniform {

namespace {

// A register that the compiler must keep rather than rebuild at each use.
inline uint8x16_t kept(uint8x16_t v) {
  asm("" : "+w"(v));
  return v;
}

struct Neon : simd_scanner::VectorMasks<Neon> {
  static constexpr int registers = 4;

  struct Byte {
    explicit Byte(char c) : r(kept(vdupq_n_u8(static_cast<std::uint8_t>(c)))) {}
    uint8x16_t r;
  };

  struct Bytes {
    uint8x16_t r[registers];

    Bytes operator|(const Bytes& o) const {
      Bytes m;
      for (int i = 0; i < registers; ++i) m.r[i] = vorrq_u8(r[i], o.r[i]);
      return m;
    }
    Bytes operator&(const Bytes& o) const {
      Bytes m;
      for (int i = 0; i < registers; ++i) m.r[i] = vandq_u8(r[i], o.r[i]);
      return m;
    }
  };
  using Mask = Bytes;  // the top bit of each byte
  using Zeros = Mask;

  Neon()
      : low_table_(table(nibble_classes::low_table)),
        high_table_(table(nibble_classes::high_table)),
        c2_high_table_(table(nibble_classes::c2_high_table)),
        c3_high_table_(table(nibble_classes::c3_high_table)) {}

  Bytes load(const unsigned char* p) const {
    const uint8x16x4_t v = vld4q_u8(p);
    return {{v.val[0], v.val[1], v.val[2], v.val[3]}};
  }

  Mask eq(const Bytes& v, const Byte& c) const {
    Mask m;
    for (int i = 0; i < registers; ++i) m.r[i] = vceqq_u8(v.r[i], c.r);
    return m;
  }
  using VectorMasks::eq;

  Mask and_not(const Mask& a, const Mask& b) const {
    Mask m;
    for (int i = 0; i < registers; ++i) m.r[i] = vbicq_u8(a.r[i], b.r[i]);
    return m;
  }

  // Unsigned v - '0' < 10.
  Mask digits(const Bytes& v) const {
    Mask m;
    for (int i = 0; i < registers; ++i) {
      m.r[i] = vcltq_u8(vsubq_u8(v.r[i], zero_digit_.r), ten_.r);
    }
    return m;
  }

  // A byte's two table entries share a bit when it joins; the digits'
  // bit, shifted to the top, is all that a mask of digits needs.
  simd_scanner::ByteClasses<Mask> classes(const Bytes& v) const {
    simd_scanner::ByteClasses<Mask> c;
    for (int i = 0; i < registers; ++i) {
      const uint8x16_t bits =
          vandq_u8(vqtbl1q_u8(low_table_, vandq_u8(v.r[i], nibble_.r)),
                   vqtbl1q_u8(high_table_, vshrq_n_u8(v.r[i], 4)));
      c.joins.r[i] = vtstq_u8(bits, bits);
      c.digits.r[i] = vshlq_n_u8(bits, 7 - nibble_classes::digit_bit);
    }
    return c;
  }

  // The second byte's high nibble in its lead's table, its low nibble in
  // low_table (see nibble_classes.h); a lead that is neither 0xC2 nor 0xC3
  // has no table.
  Mask pair_letters(const Bytes& lead, const Bytes& next) const {
    Mask m;
    for (int i = 0; i < registers; ++i) {
      const uint8x16_t high = vshrq_n_u8(next.r[i], 4);
      const uint8x16_t highs =
          vorrq_u8(vandq_u8(vceqq_u8(lead.r[i], c2_.r),
                            vqtbl1q_u8(c2_high_table_, high)),
                   vandq_u8(vceqq_u8(lead.r[i], c3_.r),
                            vqtbl1q_u8(c3_high_table_, high)));
      m.r[i] = vtstq_u8(highs,
                        vqtbl1q_u8(low_table_, vandq_u8(next.r[i], nibble_.r)));
    }
    return m;
  }

  // Only the top bit of each byte counts (see simd_scanner.h), and only it
  // is read: each shift-right-and-insert keeps the top bits of its first
  // operand and puts the second's below them.
  std::uint64_t bits(const Mask& m) const {
    const uint8x16_t r01 = vsriq_n_u8(m.r[1], m.r[0], 1);
    const uint8x16_t r23 = vsriq_n_u8(m.r[3], m.r[2], 1);
    const uint8x16_t top = vsriq_n_u8(r23, r01, 2);
    const uint8x16_t both = vsriq_n_u8(top, top, 4);
    const uint8x8_t packed = vshrn_n_u16(vreinterpretq_u16_u8(both), 4);
    return vget_lane_u64(vreinterpret_u64_u8(packed), 0);
  }

  bool any(const Mask& m) const {
    const uint8x16_t all =
        vorrq_u8(vorrq_u8(m.r[0], m.r[1]), vorrq_u8(m.r[2], m.r[3]));
    return vmaxvq_u8(all) >= 0x80;
  }

  // In memory's own order: one load and one store of four registers.
  static void copy64(char* to, const char* from) {
    vst1q_u8_x4(reinterpret_cast<std::uint8_t*>(to),
                vld1q_u8_x4(reinterpret_cast<const std::uint8_t*>(from)));
  }

  // f with all it calls inlined into it.
  template <auto f, class... A>
  [[gnu::flatten]] static auto compiled(A... a) {
    return f(a...);
  }

 private:
  static uint8x16_t table(const std::array<std::uint8_t, 16>& t) {
    return kept(vld1q_u8(t.data()));
  }

  Byte nibble_{0x0F};
  Byte zero_digit_{'0'};
  Byte ten_{10};
  Byte c2_{static_cast<char>(0xC2)};
  Byte c3_{static_cast<char>(0xC3)};
  uint8x16_t low_table_, high_table_, c2_high_table_, c3_high_table_;
};

static_assert(simd_scanner::Utf8SimdLayer<Neon>);

// The first look at a block, by a table of the bytes 0x30 to 0x7F, 64 of
// them in one four-register look-up and the last 16 in a second. A byte's
// entry has a bit for each way it may start a trigger: digits and '@' in
// the top two bits, which need nothing after them, and bits for the first
// byte of a site's pair that meet the bits for its second in the next
// byte's entry shifted a bit down. Bits 2 and 5 stay empty: each, shifted
// down, would meet a first byte's bit 1 or 4, which must meet nothing.
namespace first_look {

inline constexpr std::uint8_t ww = 1u << 0, ft_ht = 1u << 3;
inline constexpr unsigned first_byte = 0x30;

constexpr std::uint8_t entry(unsigned b) {
  std::uint8_t e = 0;
  if (b == 'w') e |= ww | ww << 1;
  if (b == 'f' || b == 'h') e |= ft_ht;
  if (b == 't') e |= ft_ht << 1;
  if (b == static_cast<unsigned char>(rules::at_sign)) e |= 1u << 6;
  if (rules::is_digit(static_cast<unsigned char>(b))) e |= 1u << 7;
  return e;
}

alignas(16) inline constexpr auto table = [] {
  std::array<std::uint8_t, 80> t{};
  for (unsigned i = 0; i < t.size(); ++i) t[i] = entry(first_byte + i);
  return t;
}();

// What the look finds for the byte a followed by b.
constexpr std::uint8_t look(unsigned a, unsigned b) {
  return std::uint8_t(entry(a) & (entry(b) >> 1 | 0xC0));
}

// Every byte and every pair of bytes, against the rules that the shared
// scanner spells out (simd_scanner.h): the table cannot drift from them.
constexpr bool table_matches_rules() {
  for (unsigned a = 0; a < 256; ++a) {
    if (entry(a) != 0 && (a < first_byte || a >= first_byte + table.size()))
      return false;
    for (unsigned b = 0; b < 256; ++b) {
      const bool site =
          (a == 'w' && b == 'w') || ((a == 'f' || a == 'h') && b == 't');
      const bool trigger = site ||
                           rules::is_digit(static_cast<unsigned char>(a)) ||
                           a == static_cast<unsigned char>(rules::at_sign);
      if ((look(a, b) != 0) != trigger) return false;
      if (((look(a, b) & (ww | ft_ht)) != 0) != site) return false;
    }
  }
  return true;
}
static_assert(simd_scanner::spelt_out_rules_hold() && table_matches_rules());

}  // namespace first_look

// The shared scanner over the layer, but for the first look and the zero
// bytes. The first look says only whether there is a trigger, which is all
// that the loop asks of it: the tables above, with no mask built, the
// bytes of the four registers brought together by ORs into two 64-bit
// halves. The shared scanner keeps a mask of the zero bytes, four
// registers that NEON's 32 hold only by spilling them in the loop; here the
// least byte seen so far is one register, three minimums and one more a
// block.
class NeonScanner {
 public:
  block_kernel::TriggerMasks triggers(const unsigned char* p) {
    const uint8x16x4_t v = vld4q_u8(p);
    least_ = vminq_u8(least_, vminq_u8(vminq_u8(v.val[0], v.val[1]),
                                       vminq_u8(v.val[2], v.val[3])));
    // Register r + 1 holds the bytes after those of register r; after
    // those of register 3 come those of register 0 one lane on, with the
    // block's next byte.
    const uint8x16_t after_last = vld4q_u8(p + 1).val[3];
    uint8x16_t entries[5];
    // Four consecutive registers, which the compiler keeps for the loop
    // only by moving them about: a load a block costs less.
    const uint8x16x4_t low = vld1q_u8_x4(first_look::table.data());
    for (int r = 0; r < 4; ++r) entries[r] = entry(low, v.val[r]);
    entries[4] = entry(low, after_last);
    uint8x16_t any = vdupq_n_u8(0);
    for (int r = 0; r < 4; ++r) {
      any = vorrq_u8(
          any, vandq_u8(entries[r],
                        vorrq_u8(vshrq_n_u8(entries[r + 1], 1), top_two_)));
    }
    const uint64x2_t halves = vreinterpretq_u64_u8(any);
    const std::uint64_t found =
        vgetq_lane_u64(halves, 0) | vgetq_lane_u64(halves, 1);
    constexpr std::uint64_t sites =
        0x0101010101010101u * (first_look::ww | first_look::ft_ht);
    return {found, (found & sites) != 0};
  }
  word_bits::BlockMasks masks(const unsigned char* p, bool maybe_sites) const {
    return masks_.masks(p, maybe_sites);
  }
  word_bits::BlockMasks utf8_masks(const unsigned char* p, bool maybe_sites,
                                   std::uint64_t& lead_top) const {
    return masks_.utf8_masks(p, maybe_sites, lead_top);
  }
  void note_zeros(const unsigned char* p) {
    const Neon::Bytes v = simd_.load(p);
    least_ = vminq_u8(
        least_, vminq_u8(vminq_u8(v.r[0], v.r[1]), vminq_u8(v.r[2], v.r[3])));
  }
  bool saw_zero() const { return vminvq_u8(least_) == 0; }
  static void copy64(char* to, const char* from) { Neon::copy64(to, from); }

 private:
  uint8x16_t entry(const uint8x16x4_t& low, uint8x16_t v) const {
    return vqtbx1q_u8(vqtbl4q_u8(low, vsubq_u8(v, first_byte_)), table_high_,
                      veorq_u8(v, last_byte_));
  }
  static uint8x16_t kept_load(const std::uint8_t* t) {
    return kept(vld1q_u8(t));
  }

  Neon simd_;
  simd_scanner::SimdScanner<Neon> masks_;
  uint8x16_t least_ = vdupq_n_u8(0xFF);
  uint8x16_t table_high_ = kept_load(&first_look::table[64]);
  uint8x16_t first_byte_ = kept(vdupq_n_u8(first_look::first_byte));
  // XOR with it takes 0x70 to 0x7F to the second table's 0 to 15.
  uint8x16_t last_byte_ = kept(vdupq_n_u8(first_look::first_byte + 64));
  uint8x16_t top_two_ = kept(vdupq_n_u8(0xC0));
};
static_assert(block_kernel::Utf8BlockScanner<NeonScanner>);
static_assert(label_lists::ListScanner<NeonScanner>);

}  // namespace

// Copy-and-patch is the kernel: the lists run about twice its
// instructions on the benchmark corpus (bench/README.md), and with no
// ARM64 machine to time them on, nothing shows that their lack of branches
// pays for that. They are a kernel of their own all the same, so that every
// test runs them and an ARM64 machine can time them (kernel_benchmarks).
extern const Kernel neon_lists_kernel =
    layer_kernels::lists<Neon, NeonScanner>("neon_lists");
extern const Kernel neon_kernel =
    layer_kernels::patch<Neon, NeonScanner>("neon");

}  // namespace uniform

#endif
