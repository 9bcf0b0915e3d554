// The letter set: the bytes that are word characters in ISO-8859-1 text.
#pragma once

namespace uniform {

// 1 when the byte value of c is a word character, else 0. Only the eight bits
// of c count, so a byte above 0x7F answers the same whether char is signed.
constexpr int letter(char c) {
  const unsigned char b = static_cast<unsigned char>(c);
  if (b >= 0x61 && b <= 0x7A) return 1;  // a-z
  if (b >= 0x41 && b <= 0x5A) return 1;  // A-Z
  if (b >= 0x30 && b <= 0x39) return 1;  // 0-9
  switch (b) {
    // lower case: acute, circumflex, tilde, grave, diaeresis, cedilla, n tilde
    case 0xE1:
    case 0xE9:
    case 0xED:
    case 0xF3:
    case 0xFA:
    case 0xE2:
    case 0xEA:
    case 0xEE:
    case 0xF4:
    case 0xFB:
    case 0xE3:
    case 0xF5:
    case 0xE0:
    case 0xE8:
    case 0xEC:
    case 0xF2:
    case 0xF9:
    case 0xE4:
    case 0xEB:
    case 0xEF:
    case 0xF6:
    case 0xFC:
    case 0xE7:
    case 0xF1:
    // upper case, same order
    case 0xC1:
    case 0xC9:
    case 0xCD:
    case 0xD3:
    case 0xDA:
    case 0xC2:
    case 0xCA:
    case 0xCE:
    case 0xD4:
    case 0xDB:
    case 0xC3:
    case 0xD5:
    case 0xC0:
    case 0xC8:
    case 0xCC:
    case 0xD2:
    case 0xD9:
    case 0xC4:
    case 0xCB:
    case 0xCF:
    case 0xD6:
    case 0xDC:
    case 0xC7:
    case 0xD1:
    // feminine ordinal and degree sign (not the masculine ordinal 0xBA)
    case 0xAA:
    case 0xB0:
      return 1;
    default:
      return 0;
  }
}

}  // namespace uniform
