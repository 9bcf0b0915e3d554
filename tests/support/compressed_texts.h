// One line of text as each compressed format that the programs warn about
// writes it, byte for byte as the tools of Debian 12 made it (gzip -n,
// bzip2, xz, zstd), and the near misses: text that opens as a signature
// does, and stops being one.
#pragma once

#include <string>

namespace test_support {

struct CompressedText {
  const char* format;        // as the warning names it
  const char* decompressor;  // the program the warning offers
  std::string bytes;
};

// "Ver www.x.y ou 12:30, fim.\n" compressed, and bzip2's empty stream.
inline const CompressedText compressed_texts[] = {
    {"gzip", "zcat",
     std::string("\x1F\x8B\x08\x00\x00\x00\x00\x00\x00\x03\x0B\x4B\x2D\x52"
                 "\x28\x2F\x2F\xD7\xAB\xD0\xAB\x54\xC8\x2F\x55\x30\x34\xB2"
                 "\x32\x36\xD0\x51\x48\xCB\xCC\xD5\xE3\x02\x00\x91\x3D\xC4"
                 "\x57\x1B\x00\x00\x00",
                 47)},
    {"bzip2", "bzcat",
     std::string("\x42\x5A\x68\x39\x31\x41\x59\x26\x53\x59\xAA\xE5\x26\x85"
                 "\x00\x00\x07\x5B\x80\x00\x10\x40\x05\x78\x10\x01\x00\x03"
                 "\x22\x92\xE0\x20\x00\x31\x4C\x26\x9A\x03\x4C\x42\x21\xA0"
                 "\x0D\x34\xC6\xA1\xB5\x43\xE1\xA0\x77\x88\xAA\xBE\xB3\xC5"
                 "\x20\x21\x18\x2F\x8B\xB9\x22\x9C\x28\x48\x55\x72\x93\x42"
                 "\x80",
                 71)},
    {"bzip2", "bzcat",
     std::string("\x42\x5A\x68\x39\x17\x72\x45\x38\x50\x90\x00\x00\x00\x00",
                 14)},
    // Holds a 0x1A, where a Windows text stream ends: the signature is
    // judged on the bytes as the file holds them.
    {"xz", "xzcat",
     std::string("\xFD\x37\x7A\x58\x5A\x00\x00\x04\xE6\xD6\xB4\x46\x02\x00"
                 "\x21\x01\x16\x00\x00\x00\x74\x2F\xE5\xA3\x01\x00\x1A\x56"
                 "\x65\x72\x20\x77\x77\x77\x2E\x78\x2E\x79\x20\x6F\x75\x20"
                 "\x31\x32\x3A\x33\x30\x2C\x20\x66\x69\x6D\x2E\x0A\x00\x00"
                 "\x39\x2D\x9D\xBE\x17\xDE\x89\xEB\x00\x01\x33\x1B\xF7\x19"
                 "\x88\x5E\x1F\xB6\xF3\x7D\x01\x00\x00\x00\x00\x04\x59\x5A",
                 84)},
    {"zstd", "zstdcat",
     std::string("\x28\xB5\x2F\xFD\x04\x58\xD9\x00\x00\x56\x65\x72\x20\x77"
                 "\x77\x77\x2E\x78\x2E\x79\x20\x6F\x75\x20\x31\x32\x3A\x33"
                 "\x30\x2C\x20\x66\x69\x6D\x2E\x0A\x4A\xDE\x35\xFA",
                 40)},
};

// Inputs that open as a signature does and then leave it, or end first.
inline const std::string not_compressed[] = {
    "BZh9 e mais texto\n",               // bzip2's first four bytes
    "BZh91AY&SX\n",                      // one bit off the block magic
    "BZh01AY&SY\n",                      // no block size 0
    std::string("\x1F\x8B", 2),          // gzip's magic, then the end
    std::string("\x1F\x8B\x09 x\n", 6),  // a method that is not deflate
    std::string("\xFD\x37zXZ\n", 6),     // xz's, one byte short of it
    "(\xB5/ a 3\n",                      // zstd's first three, in Latin-1
    std::string(),
};

}  // namespace test_support
