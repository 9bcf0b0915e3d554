#include "io/utf8_sniffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "support/chunk_source.h"
#include "support/repository_texts.h"

namespace {

// Whether window, the first bytes of an input, looks like UTF-8 text.
bool looks_like_utf8(std::string_view window) {
  uniform::Utf8Judge judge;
  judge.take(window);
  return judge.looks_like_utf8();
}

using uniform::Utf8Sniffer;

// News prose as an editor writes it today: this file is UTF-8, so the
// literal is too. to_latin1 gives the bytes of the same text in Latin-1.
const std::string portuguese_utf8 =
    R"(O Governo aprovou ontem, em Conselho de Ministros, a revisão do regime de
apoio às famílias, que passa a abranger cerca de 1,2 milhões de agregados.
Segundo o ministro das Finanças, a medida «não compromete as contas
públicas» e entra em vigor a 1 de março, depois de ouvidas as associações.

Na 3ª reunião com os parceiros sociais, as confederações patronais pediram
mais tempo para analisar a proposta. «É um passo na direção certa, mas as
empresas precisam de previsibilidade», afirmou o presidente da associação
comercial, à saída do encontro, que durou mais de quatro horas.

Em Coimbra, os termómetros chegaram aos 41 °C na tarde de sábado, o valor
mais alto registado este ano. A Proteção Civil manteve o aviso vermelho
para os distritos do interior e recomendou à população que evite a
exposição ao sol entre as 11h00 e as 17h00. Três concelhos põem à
disposição salas climatizadas; as informações estão em www.prociv.pt.

No desporto, o clube venceu por 2-0 e subiu ao 1º lugar da classificação.
O treinador elogiou a atuação dos jogadores: «Foi uma vitória de coração,
conquistada com união e ambição.» A próxima jornada, a 12ª, decide muito:
os dois rivais jogam no mesmo dia, às 20h30, e a decisão das eleições no
clube adversário só será conhecida depois do jogo. Contacto da redação:
desporto@jornal.pt; o nº de leitores subiu 4,5% em relação a 2023.
)";

// Latin-1 from UTF-8 that holds only U+0000 to U+00FF, as iconv -f UTF-8
// -t LATIN1 gives it.
std::string to_latin1(const std::string& utf8) {
  std::string latin1;
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const auto b = static_cast<unsigned char>(utf8[i]);
    if (b < 0x80) {
      latin1 += utf8[i];
      continue;
    }
    EXPECT_TRUE((b == 0xC2 || b == 0xC3) && i + 1 < utf8.size())
        << "not Latin-1 at " << i;
    const auto next = static_cast<unsigned char>(utf8[++i]);
    latin1 += static_cast<char>((b & 0x03) << 6 | (next & 0x3F));
  }
  return latin1;
}

// The UTF-8 form of one code point, written out here from the encoding's
// definition so that the judge is held to something of the test's own.
std::string encode(std::uint32_t cp) {
  std::string s;
  const auto byte = [&](std::uint32_t b) { s += static_cast<char>(b); };
  if (cp < 0x80) {
    byte(cp);
  } else if (cp < 0x800) {
    byte(0xC0 | cp >> 6);
    byte(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    byte(0xE0 | cp >> 12);
    byte(0x80 | (cp >> 6 & 0x3F));
    byte(0x80 | (cp & 0x3F));
  } else {
    byte(0xF0 | cp >> 18);
    byte(0x80 | (cp >> 12 & 0x3F));
    byte(0x80 | (cp >> 6 & 0x3F));
    byte(0x80 | (cp & 0x3F));
  }
  return s;
}

// Code points that UTF-8 text holds: the judge takes each of them.
bool text_code_point(std::uint32_t cp) {
  const bool c1_control = cp >= 0x80 && cp <= 0x9F;
  const bool surrogate = cp >= 0xD800 && cp <= 0xDFFF;
  return !c1_control && !surrogate;
}

TEST(LooksLikeUtf8, Cases) {
  struct Case {
    const char* name;
    std::string bytes;
    bool utf8;
  };
  const Case cases[] = {
      {"empty", "", false},
      {"ASCII only", "Ver www.x.y ou 12:30, fim.\n", false},
      {"ASCII with controls and zero bytes", std::string("a\0b\x1A\r\n\x7F", 7),
       false},
      {"Latin-1 Portuguese",
       "N\xE3o \xE9 f\xE1"
       "cil: a 3\xAA vez, 41 \xB0"
       "C.\n",
       false},
      {"Latin-1 guillemets", "\xABS\xF3 hoje\xBB, disse.\n", false},
      {"UTF-8 Portuguese",
       "N\xC3\xA3o \xC3\xA9 f\xC3\xA1"
       "cil: a 3\xC2\xAA vez.\n",
       true},
      {"UTF-8 guillemets", "\xC2\xABS\xC3\xB3 hoje\xC2\xBB, disse.\n", true},
      {"one letter", "caf\xC3\xA9", true},
      {"two-byte sequence cut by the window", "caf\xC3\xA9 \xC3", true},
      {"four-byte sequence cut by the window", "\xC3\xA9 \xF0\x9F\x98", true},
      {"only a cut sequence", "caf\xC3", false},
      {"cut sequence inside the window",
       "caf\xC3"
       "e \xC3\xA9",
       false},
      {"overlong C0 80", "\xC3\xA9 \xC0\x80", false},
      {"overlong C1 BF", "\xC3\xA9 \xC1\xBF", false},
      {"overlong three bytes E0 80 80", "\xC3\xA9 \xE0\x80\x80", false},
      {"overlong four bytes F0 80 80 80", "\xC3\xA9 \xF0\x80\x80\x80", false},
      {"surrogate ED A0 80", "\xC3\xA9 \xED\xA0\x80", false},
      {"last before the surrogates ED 9F BF", "\xED\x9F\xBF", true},
      {"C1 control C2 85", "\xC3\xA9 \xC2\x85", false},
      {"no-break space C2 A0",
       "a\xC2\xA0"
       "b",
       true},
      {"euro sign, three bytes", "5 \xE2\x82\xAC", true},
      {"four-byte emoji", "ok \xF0\x9F\x98\x80\n", true},
      {"last code point F4 8F BF BF", "\xF4\x8F\xBF\xBF", true},
      {"above U+10FFFF F4 90 80 80", "\xF4\x90\x80\x80", false},
      {"lead F5", "\xC3\xA9 \xF5\x80\x80\x80", false},
      {"lead FF", "\xC3\xA9 \xFF", false},
      {"stray continuation", "\xC3\xA9\xA9", false},
      {"continuation first",
       "\x80"
       "abc",
       false},
      {"BOM alone", "\xEF\xBB\xBF", true},
      {"BOM then ASCII",
       "\xEF\xBB\xBF"
       "abc\n",
       true},
      // The limit of the rule, as its comment says: Latin-1 capitals each
      // followed by a symbol are the bytes of UTF-8 letters.
      {"Latin-1 capital then a symbol", "AMANH\xC3\xBB", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(looks_like_utf8(c.bytes), c.utf8) << c.name;
  }
}

TEST(LooksLikeUtf8, EveryTextCodePointAndNoOther) {
  for (std::uint32_t cp = 0x80; cp <= 0x10FFFF; ++cp) {
    const std::string s = encode(cp);
    ASSERT_EQ(looks_like_utf8(s), text_code_point(cp)) << std::hex << cp;
    // Cut anywhere by the window's end, after a letter that stands whole.
    if (!text_code_point(cp)) continue;
    for (std::size_t keep = 1; keep < s.size(); ++keep) {
      ASSERT_TRUE(looks_like_utf8("\xC3\xA9" + s.substr(0, keep)))
          << std::hex << cp << " cut to " << keep;
    }
  }
}

TEST(LooksLikeUtf8, EveryPairOfBytes) {
  // Two bytes look like UTF-8 exactly when they are one two-byte letter.
  std::set<std::string> letters;
  for (std::uint32_t cp = 0xA0; cp < 0x800; ++cp) letters.insert(encode(cp));
  for (unsigned a = 0; a < 256; ++a) {
    for (unsigned b = 0; b < 256; ++b) {
      const std::string pair{static_cast<char>(a), static_cast<char>(b)};
      ASSERT_EQ(looks_like_utf8(pair), letters.contains(pair))
          << std::hex << a << " " << b;
    }
  }
}

TEST(LooksLikeUtf8, PortugueseProseInEitherEncoding) {
  const std::string latin1 = to_latin1(portuguese_utf8);
  ASSERT_NE(latin1, portuguese_utf8);
  EXPECT_TRUE(looks_like_utf8(portuguese_utf8));
  // Wherever the window happens to end.
  for (std::size_t n = 0; n <= latin1.size(); ++n) {
    ASSERT_FALSE(looks_like_utf8(std::string_view(latin1).substr(0, n))) << n;
  }
}

// The files the repository holds for the program and its fuzzers, all of
// them Latin-1.
TEST(LooksLikeUtf8, NoLatin1FixtureOfTheRepository) {
  const auto texts = test_support::repository_texts();
  for (const auto& [path, bytes] : texts) {
    ASSERT_FALSE(bytes.empty()) << path;
    EXPECT_FALSE(looks_like_utf8(bytes.substr(0, Utf8Sniffer::default_window)))
        << path;
  }
  EXPECT_GE(texts.size(), 8u);
}

using test_support::ChunkSource;

struct Watched {
  std::string bytes;     // all the reads gave, "<error>" for a failed one
  std::string warnings;  // what the sniffer wrote
};

Watched watch(ChunkSource& raw, std::size_t window, std::size_t chunk) {
  uniform::StringSink warnings;
  Utf8Sniffer sniffer(raw, warnings, "looks like UTF-8\n", window);
  Watched w;
  std::vector<char> buffer(chunk);
  for (;;) {
    const long n = sniffer.read(buffer.data(), buffer.size());
    if (n < 0) w.bytes += "<error>";
    if (n <= 0) break;
    w.bytes.append(buffer.data(), static_cast<std::size_t>(n));
  }
  // A read after the end must not judge again.
  sniffer.read(buffer.data(), buffer.size());
  w.warnings = warnings.bytes;
  return w;
}

TEST(Utf8Sniffer, PassesEveryByteAndWarnsOnceOnTheWindowAlone) {
  const std::string ascii(100, 'a');
  struct Case {
    const char* name;
    std::string bytes;
    std::size_t window;
    bool warns;
  };
  const Case cases[] = {
      {"UTF-8 prose", portuguese_utf8, 64, true},
      {"Latin-1 prose", to_latin1(portuguese_utf8), 64, false},
      {"UTF-8 prose, window past the end", portuguese_utf8, 1 << 16, true},
      {"Latin-1 prose, window past the end", to_latin1(portuguese_utf8),
       1 << 16, false},
      {"ASCII", ascii, 16, false},
      {"empty", "", 16, false},
      {"UTF-8 only after the window", ascii + "\xC3\xA9", 100, false},
      {"UTF-8 in the window, Latin-1 after it", "\xC3\xA9" + ascii + "\xE9",
       100, true},
      {"letter cut by the window", ascii + "\xC3\xA9 \xC3\xA9", 104, true},
      {"last byte of the window ill formed", ascii + "\xC3\xA9\xA9", 103,
       false},
      {"ill-formed byte just after the window", ascii + "\xC3\xA9\xA9", 102,
       true},
  };
  for (const Case& c : cases) {
    for (const std::size_t chunk :
         {std::size_t{1}, std::size_t{7}, std::size_t{1} << 18}) {
      ChunkSource raw(c.bytes, chunk);
      const Watched w = watch(raw, c.window, chunk);
      EXPECT_EQ(w.bytes, c.bytes) << c.name << ", reads of " << chunk;
      EXPECT_EQ(w.warnings, c.warns ? "looks like UTF-8\n" : "")
          << c.name << ", reads of " << chunk;
    }
  }
}

TEST(Utf8Sniffer, WarnsAsSoonAsTheWindowIsRead) {
  ChunkSource raw("\xC3\xA9 e mais texto\n", 2);
  uniform::StringSink warnings;
  Utf8Sniffer sniffer(raw, warnings, "w\n", 4);
  char buffer[16];
  ASSERT_EQ(sniffer.read(buffer, sizeof buffer), 2);
  EXPECT_EQ(warnings.bytes, "");
  ASSERT_EQ(sniffer.read(buffer, sizeof buffer), 2);
  EXPECT_EQ(warnings.bytes, "w\n");
  EXPECT_EQ(raw.reads, 2);
}

TEST(Utf8Sniffer, AFailedReadEndsTheWatchWithoutAWarning) {
  ChunkSource raw("\xC3\xA9", 16, true);
  const Watched w = watch(raw, 64, 16);
  EXPECT_EQ(w.bytes, "\xC3\xA9<error>");
  EXPECT_EQ(w.warnings, "");
}

TEST(Utf8Sniffer, PassesInterruptsOn) {
  ChunkSource raw("", 1);
  uniform::StringSink warnings;
  Utf8Sniffer sniffer(raw, warnings, "w\n");
  sniffer.interrupt();
  EXPECT_EQ(raw.interrupts, 1);
}

}  // namespace
