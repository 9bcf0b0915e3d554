// make_corpus: writes SIZE bytes of Portuguese-like Latin-1 text to OUT.
//
//   make_corpus [--size SIZE] [--shape normal|one-line|short-lines]
//               [--seed N] OUT
//
// The same size, shape and seed always give the same bytes. SIZE is a byte
// count with an optional binary suffix: K, M, G or T (also KiB, MiB, GiB,
// TiB), so 1G is 1073741824 bytes.
//
// Shapes:
//   normal       news, web and book-like documents: paragraph lines of
//                varying length, headings, lists, empty lines, a few tabs
//                and some documents with CR LF line ends; ends with a
//                newline.
//   one-line     the same text with every line end replaced by one space:
//                a single line, whose newline is the file's last byte.
//   short-lines  every line holds one byte: each non-blank byte of the same
//                text followed by a newline. An odd SIZE leaves a last line
//                without its newline.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

// ---------------------------------------------------------------------------
// Random numbers: xoshiro256** seeded through splitmix64, so that the output
// depends on nothing but the seed (no standard distribution is involved).

class Rng {
 public:
  // Each state word comes from a different value of the running seed through a mixing step that
  // maps distinct inputs to distinct outputs. At most one of the four words can therefore be zero,
  // which matters because an all-zero state would yield zeros for ever. Seed 0 works like any
  // other.
  explicit Rng(std::uint64_t seed) {
    for (auto& s : state_) {
      seed += 0x9e3779b97f4a7c15ULL;
      std::uint64_t z = seed;
      z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
      z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
      s = z ^ (z >> 31);
    }
  }

  // The result is taken from state_[1] before the state moves on. The order of the updates is part
  // of the sequence: swapping two of them changes the text for every seed.
  std::uint64_t next() {
    const std::uint64_t result = rotl(state_[1] * 5, 7) * 9;
    const std::uint64_t t = state_[1] << 17;
    state_[2] ^= state_[0];
    state_[3] ^= state_[1];
    state_[1] ^= state_[2];
    state_[0] ^= state_[3];
    state_[2] ^= t;
    state_[3] = rotl(state_[3], 45);
    return result;
  }

  // A number in [0, n), n > 0.
  std::uint32_t below(std::uint32_t n) {
    // Scales the top 32 bits of one draw by n and keeps the upper half of the 64-bit product. With
    // n = 100, a draw whose top half is 0x80000000 gives 50. It uses exactly one draw whatever n
    // is, with no division and no retry.
    return static_cast<std::uint32_t>(((next() >> 32) * n) >> 32);
  }
  // A number in [lo, hi].
  int range(int lo, int hi) {
    // Both ends are included, so range(-10, 45) draws from 56 values, 0 to 55, and adds -10. hi
    // must not be below lo.
    return lo +
           static_cast<int>(below(static_cast<std::uint32_t>(hi - lo + 1)));
  }
  // True with the given probability in thousandths.
  bool per_mille(std::uint32_t p) { return below(1000) < p; }

  // The list must not be empty, since below(0) gives 0 and v[0] would not exist. A word listed
  // several times is picked that much more often. The reference points into the list itself.
  template <typename T>
  const T& pick(const std::vector<T>& v) {
    return v[below(static_cast<std::uint32_t>(v.size()))];
  }

 private:
  // k must be 1 to 63: with 0 the right shift would be by 64, which is undefined.
  static std::uint64_t rotl(std::uint64_t x, int k) {
    return (x << k) | (x >> (64 - k));
  }
  std::uint64_t state_[4];
};

// ---------------------------------------------------------------------------
// Word lists. They are written here in UTF-8 for legibility and turned into
// Latin-1 once at start-up.

std::string to_latin1(std::string_view utf8) {
  // Handles ASCII and the two-byte sequences led by C2 or C3, which cover U+0080 to U+00FF. For
  // "ã", C3 A3, the lead gives 3 << 6 = C0 and the second byte gives 23, together E3. Any other
  // lead byte ends the program with status 3, so text that is already Latin-1 must not be passed
  // in.
  std::string out;
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const auto b = static_cast<unsigned char>(utf8[i]);
    if (b < 0x80) {
      out.push_back(static_cast<char>(b));
    } else if ((b == 0xC2 || b == 0xC3) && i + 1 < utf8.size()) {
      const auto c = static_cast<unsigned char>(utf8[++i]);
      out.push_back(static_cast<char>(((b & 0x1F) << 6) | (c & 0x3F)));
    } else {
      std::fprintf(stderr, "make_corpus: word list is not Latin-1: %.*s\n",
                   static_cast<int>(utf8.size()), utf8.data());
      std::exit(3);
    }
  }
  return out;
}

// Splits at spaces and skips empty pieces, so doubled spaces do no harm. Order and repeats are
// kept, because both decide what pick() returns. In a list spread over several literals each one
// but the last needs its closing space, or two words would join.
std::vector<std::string> latin1_list(std::string_view words) {
  std::vector<std::string> list;
  std::size_t start = 0;
  while (start < words.size()) {
    std::size_t end = words.find(' ', start);
    if (end == std::string_view::npos) end = words.size();
    if (end > start)
      list.push_back(to_latin1(words.substr(start, end - start)));
    start = end + 1;
  }
  return list;
}

// Names with spaces inside use '_' in the list; it becomes a space.
std::vector<std::string> latin1_names(std::string_view words) {
  // The underscores are replaced after the split, as a space in the source list would already have
  // divided the name: "Rio_de_Janeiro" stays one entry and becomes "Rio de Janeiro".
  std::vector<std::string> list = latin1_list(words);
  for (auto& w : list)
    for (auto& c : w)
      if (c == '_') c = ' ';
  return list;
}

// Adding, removing or moving a single word changes which entry a draw lands on, and so the text
// that a given seed produces.
struct Vocabulary {
  // Repeats act as weights: "de" stands here four times and "dos" once, so "de" is picked four
  // times as often.
  std::vector<std::string> function_words = latin1_list(
      "de de de de a a a o o o que que que e e e do do da da em em um um "
      "para para é é com com não não uma uma os os no no se na na por por "
      "mais mais as dos como mas foi ao ele das tem à seu sua ou ser quando "
      "muito há nos já está eu também só pelo pela até isso ela entre era "
      "depois sem mesmo aos ter seus quem nas me esse eles estão você tinha "
      "foram essa num nem suas meu às minha têm numa pelos elas havia seja "
      "qual será nós tenho lhe deles essas esses pelas este fosse dele tu te "
      "vocês vos lhes meus minhas teu tua teus tuas nosso nossa nossos nossas "
      "dela delas esta estes estas aquele aquela aqueles aquelas isto aquilo "
      "àquele àquela porém contudo após sobre sob desde perante através "
      "onde ainda apenas assim então porque pois embora enquanto talvez");
  std::vector<std::string> nouns = latin1_list(
      "ação informação população governo país países política município "
      "câmara saúde educação público história família criança coração pão "
      "mãe irmão órgão água mês avó avô pé café cidade região estado "
      "presidente ministro ministério lei decisão questão situação relação "
      "produção organização administração comissão eleição eleições votação "
      "orçamento economia empresa empresas trabalho trabalhadores emprego "
      "desemprego crescimento investimento mercado preço preços serviço "
      "serviços praça força espaço início fim ano anos dia dias semana "
      "semanas tempo vez vezes parte lado caso forma modo maneira problema "
      "problemas sistema projeto projecto programa processo resultado "
      "resultados número números grupo equipa equipe jogo jogos campeonato "
      "futebol treinador jogador jogadores estádio golo gol vitória derrota "
      "empate época temporada escola escolas aluno alunos professor "
      "professores universidade ensino hospital hospitais médico médicos "
      "doente doentes vacina vacinação pandemia vírus polícia tribunal juiz "
      "crime segurança acidente estrada estradas carro carros comboio trem "
      "avião aeroporto viagem turismo turistas hotel praia mar rio chuva sol "
      "calor frio temperatura temperaturas tempestade incêndio incêndios "
      "floresta ambiente energia eletricidade electricidade gás petróleo "
      "combustível imposto impostos salário salários pensão pensões reforma "
      "habitação casa casas rua ruas bairro aldeia vila capital mundo "
      "Europa união acordo tratado guerra paz exército soldados fronteira "
      "refugiados direitos liberdade democracia partido partidos deputado "
      "deputados assembleia parlamento sessão debate discurso entrevista "
      "jornal jornalista notícia notícias televisão rádio internet rede "
      "redes telemóvel celular computador aplicação plataforma utilizador "
      "usuário página mensagem mensagens correio contacto contato endereço "
      "livro livros autor autora romance poema poesia música canção filme "
      "cinema teatro exposição museu arte artista cultura festa festival "
      "igreja padre santo santa noite manhã tarde hora horas minuto minutos "
      "olhos mão mãos cabeça rosto voz silêncio palavra palavras coisa "
      "coisas homem homens mulher mulheres rapaz rapariga menino menina "
      "filho filha filhos pai pais amigo amiga amigos irmã senhor senhora "
      "caminho porta janela sala quarto cozinha mesa cadeira chão parede "
      "jardim árvore árvores flor flores campo terra céu lua estrela vento "
      "fome sede medo dor alegria tristeza saudade amor ódio verdade mentira "
      "razão opinião dúvida pergunta resposta memória sonho sonhos alma "
      "pássaro cão gato cavalo peixe leão órfão ladrão cidadão cidadãos "
      "lições opções soluções condições regiões nações canções");
  std::vector<std::string> verbs = latin1_list(
      "disse afirmou anunciou explicou começou começa começam está estão "
      "será serão poderá poderão pode podem deve devem é são têm vêm vem "
      "pôr pôde pus fez fazem faz fizeram fizéssemos tinha tinham houve "
      "haverá terá terão vai vão foi foram era eram estava estavam ficou "
      "ficaram continua continuam garantiu sublinhou acrescentou referiu "
      "revelou admitiu considerou defendeu criticou reconheceu lembrou "
      "adiantou avançou confirmou negou aprovou rejeitou decidiu apresentou "
      "recebeu aumentou diminuiu caiu subiu cresceu atingiu registou "
      "registrou morreu nasceu viveu chegou partiu saiu entrou voltou olhou "
      "viu ouviu sentiu pensou quis sabia soube conheceu perguntou "
      "respondeu sorriu chorou gritou correu caminhou esperou encontrou "
      "perdeu ganhou venceu jogou marcou escreveu leu abriu fechou deixou "
      "levou trouxe pediu ofereceu comprou vendeu pagou custa custou "
      "precisa precisam quer querem sabe sabem acha acham parece parecem "
      "existe existem falta faltam permite permitem inclui incluem "
      "dá dão vê vêem lê lêem crê crêem mantém mantêm obtém obtêm contém "
      "fê-lo disse-lhe deu-lhe pergunta-se sabe-se diz-se encontra-se "
      "trata-se fá-lo-á dir-se-ia");
  std::vector<std::string> adjectives = latin1_list(
      "novo nova novos novas grande grandes pequeno pequena primeiro "
      "primeira último última últimos últimas público pública económico "
      "económica econômico econômica político política social sociais "
      "nacional nacionais internacional europeu europeia português "
      "portuguesa portugueses brasileiro brasileira municipal local "
      "regional geral possível impossível difícil fácil útil importante "
      "necessário necessária próximo próxima anterior seguinte principal "
      "forte fraco alto alta baixo baixa longo longa curto velho velha "
      "jovem jovens antigo antiga moderno moderna rápido rápida lento "
      "lenta claro escuro branco branca preto negro vermelho verde azul "
      "amarelo bonito bonita feio belo bela triste alegre feliz cansado "
      "sozinho sozinha único única pública científico científica técnico "
      "técnica histórico histórica médio média mínimo máximo sério séria "
      "tranquilo calmo frio quente cheio vazio rico pobre livre simples "
      "estranho estranha comum raro rara ótimo óptimo péssimo ténue tênue");
  std::vector<std::string> adverbs = latin1_list(
      "não sempre nunca hoje ontem amanhã agora logo depois antes aqui ali "
      "lá cá muito pouco bem mal melhor pior também ainda já só apenas "
      "quase talvez sim aliás contudo todavia entretanto finalmente "
      "rapidamente lentamente actualmente atualmente praticamente "
      "claramente certamente provavelmente sobretudo demasiado bastante "
      "tão tanto depressa devagar além aquém atrás através dentro fora");
  std::vector<std::string> first_names = latin1_names(
      "João José António Antônio Manuel Francisco Luís Pedro Paulo Carlos "
      "Jorge Rui Nuno André Sérgio Márcio Fábio Rúben Tomás Gonçalo "
      "Maria Ana Inês Joana Marta Sofia Beatriz Mónica Mônica Lúcia Vânia "
      "Tânia Conceição Fátima Graça Céu Luísa Helena Teresa Cecília Débora "
      "Zé Álvaro Ângela Érica Íris Óscar Úrsula");
  std::vector<std::string> surnames = latin1_names(
      "Silva Santos Ferreira Pereira Oliveira Costa Rodrigues Martins "
      "Jesus Sousa Fernandes Gonçalves Gomes Lopes Marques Alves Almeida "
      "Ribeiro Pinto Carvalho Teixeira Moreira Correia Mendes Nunes Soares "
      "Vieira Monteiro Cardoso Rocha Neves Coelho Cruz Cunha Pires Ramos "
      "Simões Magalhães Guimarães Araújo Brandão Falcão Assunção Conceição");
  std::vector<std::string> places = latin1_names(
      "Lisboa Porto Braga Coimbra Évora Faro Setúbal Viseu Bragança Óbidos "
      "Aveiro Leiria Guarda Beja Funchal Açores Madeira Algarve Alentejo "
      "Minho São_Paulo Rio_de_Janeiro Brasília Belém Goiânia Maceió Paraná "
      "Ceará Amapá Pará Piauí Salvador Recife Manaus Angola Luanda "
      "Moçambique Maputo Cabo_Verde Portugal Brasil Espanha França "
      "Alemanha Itália Bélgica Suíça Grécia Índia Japão China Rússia "
      "Ucrânia Irão Irã Estados_Unidos Reino_Unido União_Europeia");
  std::vector<std::string> organisations = latin1_names(
      "Governo Assembleia_da_República Câmara_Municipal Ministério_da_Saúde "
      "Ministério_das_Finanças Presidência PSD PS CDS PCP BE Chega ONU UE "
      "NATO OMS INE Banco_de_Portugal Banco_Central_Europeu CGD Benfica "
      "Sporting FC_Porto Flamengo Corinthians Palmeiras Petrobras "
      "Universidade_de_Coimbra Supremo_Tribunal Polícia_Judiciária "
      "Proteção_Civil Serviço_Nacional_de_Saúde");
  // Split with latin1_list, not latin1_names, so the underscore in "ana_costa" survives.
  std::vector<std::string> mail_users = latin1_list(
      "info geral contacto contato apoio redacao redaccao comercial vendas "
      "secretaria jsilva maria.santos joao.pereira ana_costa pedro.m "
      "rui.oliveira leitor2024 geral.lisboa noticias suporte atendimento");
  std::vector<std::string> domains = latin1_list(
      "sapo.pt gmail.com hotmail.com dominio.pt empresa.pt empresa.com.br "
      "uol.com.br iol.pt publico.pt cm-lisboa.pt ulisboa.pt gov.br "
      "exemplo.pt exemplo.com.br clix.pt netcabo.pt terra.com.br");
  // Entries carry no leading slash; site() puts it in.
  std::vector<std::string> paths = latin1_list(
      "noticias artigo pagina contactos sobre index.html politica economia "
      "desporto esportes cultura opiniao blog produtos servicos ajuda "
      "pesquisa?q=lisboa ver.php?id=12 noticia.asp?n=345 docs/relatorio.pdf");
  std::vector<std::string> menu_words = latin1_list(
      "Início Notícias Política Economia Desporto Cultura Opinião Contactos "
      "Sobre Serviços Produtos Pesquisar Entrar Registar Ajuda Mapa Vídeos "
      "Fotografias Arquivo Subscrever Partilhar Comentários");
  std::vector<std::string> months = latin1_list(
      "janeiro fevereiro março abril maio junho julho agosto setembro "
      "outubro novembro dezembro");
};

// Works on one Latin-1 byte, where a capital lies 0x20 below its small letter: "é" E9 becomes "É"
// C9. F7 is the division sign and is left alone, and FF is outside the range because its capital
// is not in Latin-1. The unsigned reference makes the comparisons with E0 and FE hold where char
// is signed. Digits, marks and an index past the end change nothing.
void capitalise(std::string& s, std::size_t at) {
  if (at >= s.size()) return;
  auto& c = reinterpret_cast<unsigned char&>(s[at]);
  if ((c >= 'a' && c <= 'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7))
    c = static_cast<unsigned char>(c - 0x20);
}

// Starts at `from`, so a caller can leave what already stands on the line as it is.
void to_upper(std::string& s, std::size_t from) {
  for (std::size_t i = from; i < s.size(); ++i) capitalise(s, i);
}

// ---------------------------------------------------------------------------
// The text: an endless sequence of lines, grouped in documents.

class Text {
 public:
  // Text draws everything from the one generator, so each draw shifts all later ones. Adding,
  // dropping or reordering a draw anywhere in this class gives a different corpus for the same
  // seed.
  explicit Text(std::uint64_t seed) : rng_(seed) {}

  // The next line, without its line end, into `line`; returns the line end
  // that the normal shape puts after it ("\n" or "\r\n").
  std::string_view next_line(std::string& line) {
    line.clear();
    // lines_left_ begins at 0, so the first call opens the first document. The style's method then
    // reads line_in_doc_ before it is raised, which makes 0 the document's first line.
    if (lines_left_ == 0) start_document();
    --lines_left_;
    switch (style_) {
      case Style::news:
        news_line(line);
        break;
      case Style::web:
        web_line(line);
        break;
      case Style::book:
        book_line(line);
        break;
    }
    ++line_in_doc_;
    // Both views point at string literals, so the result outlives the call.
    return crlf_ ? std::string_view("\r\n") : std::string_view("\n");
  }

 private:
  enum class Style { news, web, book };

  // Picks the traits that hold for the whole document: 45 in 100 are news, 25 web and 30 book; 10
  // in 100 use CR LF. At least 15 lines are drawn, so the decrement in next_line() never goes
  // below zero.
  void start_document() {
    const auto r = rng_.below(100);
    style_ = r < 45 ? Style::news : r < 70 ? Style::web : Style::book;
    crlf_ = rng_.below(100) < 10;
    tabs_ = rng_.below(100) < 25;
    blank_between_ = rng_.below(100) < 30;
    lines_left_ = rng_.range(15, 220);
    line_in_doc_ = 0;
    // Makes the first blank_line() call of the document return false, so the first line after the
    // opening ones has text.
    last_blank_ = true;
  }

  // Paragraph length in bytes: mostly 40-400, some longer, a few short.
  std::size_t paragraph_length() {
    // The shares are 6, 82, 9 and 3 in 100. The result is a lower bound that paragraph() fills
    // with whole sentences.
    const auto r = rng_.below(100);
    if (r < 6) return static_cast<std::size_t>(rng_.range(8, 40));
    // A paragraph ends with the sentence that reaches its length, so the
    // lines come out some 60 bytes longer than these.
    if (r < 88) return static_cast<std::size_t>(rng_.range(20, 330));
    if (r < 97) return static_cast<std::size_t>(rng_.range(400, 1000));
    return static_cast<std::size_t>(rng_.range(1000, 3000));
  }

  // An empty line now and then; after a paragraph always, in documents
  // that separate their paragraphs by empty lines.
  bool blank_line() {
    // Right after an empty line the answer is false without a draw, so this method never gives two
    // in a row.
    if (last_blank_) {
      last_blank_ = false;
      return false;
    }
    // In documents with blank_between_ the second draw also gets its chance when the first fails:
    // 0.85 + 0.15 * 0.03, about 85 in 100. In the others only the 3 in 100 remain.
    if ((blank_between_ && rng_.below(100) < 85) || rng_.below(100) < 3) {
      last_blank_ = true;
      return true;
    }
    return false;
  }

  void news_line(std::string& line) {
    if (line_in_doc_ == 0) {
      headline(line);
      return;
    }
    if (line_in_doc_ == 1) return;  // empty line after the headline
    if (blank_line()) return;
    if (line_in_doc_ == 2 && rng_.below(100) < 60) {
      line += rng_.pick(v_.places);
      to_upper(line, 0);
      line += ", ";
      line += std::to_string(rng_.range(1, 28));
      line += " de ";
      line += rng_.pick(v_.months);
      line += " de ";
      line += std::to_string(rng_.range(1998, 2025));
      line += " - ";
    }
    if (tabs_ && rng_.below(100) < 5) line += '\t';
    // The length counts from the current end of the line, so a place and date or a tab before it
    // does not shorten the paragraph. 45 is the share of number tokens in thousandths.
    paragraph(line, paragraph_length(), 45);
    if (rng_.below(100) < 3) line += ' ';  // a stray trailing space
  }

  // After the opening menu, the lines that are not empty split into 10 in 100 menus, 12 list
  // items, 10 fields, 8 contact lines and 60 paragraphs.
  void web_line(std::string& line) {
    if (line_in_doc_ == 0) {
      menu(line);
      return;
    }
    if (blank_line()) return;
    const auto r = rng_.below(100);
    if (r < 10) {
      menu(line);
    } else if (r < 22) {
      line += "- ";
      paragraph(line, static_cast<std::size_t>(rng_.range(15, 90)), 60);
    } else if (r < 32) {
      field(line);
    } else if (r < 40) {
      contact(line);
    } else {
      paragraph(line, paragraph_length(), 60);
    }
  }

  void book_line(std::string& line) {
    if (line_in_doc_ == 0) {
      // Half the headings are in capitals with digits and half in small letters with a Roman
      // numeral. The literals hold UTF-8, so they pass through to_latin1 before joining the
      // Latin-1 line.
      if (rng_.below(2) == 0) {
        line += to_latin1("CAPÍTULO ");
        line += std::to_string(rng_.range(1, 40));
      } else {
        line += to_latin1("Capítulo ");
        static const char* const roman[] = {"I",  "II", "III", "IV",
                                            "V",  "VI", "VII", "VIII",
                                            "IX", "X",  "XI",  "XII"};
        // The bound must equal the number of entries in roman.
        line += roman[rng_.below(12)];
      }
      return;
    }
    if (line_in_doc_ == 1) return;
    if (blank_line()) return;
    // Unlike in news, a book with tabs indents every line of text, not just a few.
    if (tabs_) line += '\t';
    const auto r = rng_.below(100);
    if (r < 20) {
      // Dialogue: "- Não sei - disse ela. - Talvez amanhã."
      line += "- ";
      // sentence() always ends with a mark, so pop_back() has a byte to remove. Half the time the
      // last byte of that mark gives way to the speaker: "- Hoje não." becomes "- Hoje não - disse
      // Rui."
      sentence(line, 10, false);
      if (rng_.below(2) == 0) {
        line.pop_back();
        line += " - ";
        line += rng_.pick(v_.verbs);
        line += ' ';
        line += rng_.pick(v_.first_names);
        line += '.';
      }
    } else if (r < 26) {
      // Written as a Latin-1 byte, so it must not go through to_latin1, which would reject it.
      line += "\xAB";  // «
      sentence(line, 12, false);
      line += "\xBB";  // »
    } else {
      paragraph(line, paragraph_length(), 10);
    }
  }

  // Three to ten words, each with a 3 in 100 chance of a capital, and no end mark. The first
  // letter is always raised, and one headline in five is put wholly in capitals.
  void headline(std::string& line) {
    const auto start = line.size();
    const int n = rng_.range(3, 10);
    for (int i = 0; i < n; ++i) {
      if (i) line += ' ';
      word(line, 30);
    }
    capitalise(line, start);
    if (rng_.below(100) < 20) to_upper(line, start);
  }

  void menu(std::string& line) {
    const int n = rng_.range(3, 8);
    for (int i = 0; i < n; ++i) {
      if (i) line += " | ";
      line += rng_.pick(v_.menu_words);
    }
  }

  void field(std::string& line) {
    // These are Latin-1 bytes already. A hex escape runs on through every hex digit after it, so a
    // letter from a to f straight behind one would be swallowed; "o" and "n" are not hex digits.
    static const char* const keys[] = {
        "Pre\xE7o", "Data",  "Hora",          "Telefone", "Morada", "Local",
        "Autor",    "Fonte", "Refer\xEAncia", "Tel.",     "Fax",    "Entrada"};
    // The bound must equal the number of keys. Key and value are drawn separately, so any key can
    // meet a number or a place.
    line += keys[rng_.below(12)];
    line += ':';
    line += rng_.below(100) < 40 ? '\t' : ' ';
    if (rng_.below(100) < 70) {
      number(line);
    } else {
      line += rng_.pick(v_.places);
    }
  }

  void contact(std::string& line) {
    switch (rng_.below(4)) {
      case 0:
        line += "Contacto: ";
        email(line);
        break;
      case 1:
        line += to_latin1("Mais informações em ");
        site(line);
        line += '.';
        break;
      case 2:
        line += "Envie-nos um e-mail para ";
        email(line);
        line += " ou visite ";
        site(line);
        break;
      default:
        line += "Fonte: ";
        site(line);
        break;
    }
  }

  // Sentences until the line holds at least `length` more bytes.
  void paragraph(std::string& line, std::size_t length, int numbers) {
    // The length is checked only between sentences: with a goal of 100 and a first sentence of 90
    // bytes, a whole second one is added. A length above 0 guarantees at least one sentence.
    const std::size_t goal = line.size() + length;
    bool first = true;
    while (line.size() < goal) {
      if (!first) line += ' ';
      first = false;
      sentence(line, numbers, true);
    }
  }

  // One sentence; `numbers` is the share of number tokens in thousandths,
  // and e-mails and sites come in proportion (see token()).
  void sentence(std::string& line, int numbers, bool may_colon) {
    // Builds 4 to 26 tokens, each with an optional opening mark before it and a closing mark or
    // punctuation after it. One bracket and one quotation can be open together, but a single token
    // opens only one of them.
    const int n = rng_.range(4, 26);
    const std::size_t start = line.size();
    bool open_paren = false;
    bool open_quote = false;
    bool guillemet = false;
    for (int i = 0; i < n; ++i) {
      if (i) line += ' ';
      // i + 2 < n keeps the last two tokens from opening anything. The mark follows the space
      // already written, so it touches its token.
      if (!open_paren && i > 1 && i + 2 < n && rng_.below(100) < 2) {
        line += '(';
        open_paren = true;
      } else if (!open_quote && i > 0 && i + 2 < n && rng_.below(100) < 2) {
        // Remembered so that the closing mark matches the opening one, here or after the loop.
        guillemet = rng_.below(3) == 0;
        line += guillemet ? "\xAB" : "\"";
        open_quote = true;
      }
      token(line, numbers);
      // A mark can close right after the token that opened it. The quotation is tried only when no
      // bracket is open or the bracket's draw failed, so the two may close in either order.
      if (open_paren && rng_.below(100) < 35) {
        line += ')';
        open_paren = false;
      } else if (open_quote && rng_.below(100) < 30) {
        line += guillemet ? "\xBB" : "\"";
        open_quote = false;
      }
      if (i + 1 < n) {
        const auto r = rng_.below(1000);
        // Out of 1000 gaps, 70 get a comma, 8 a colon, 4 a semicolon and 3 a dash. Without
        // may_colon the colon's 8 fall through to the semicolon, which then has 12. The dash needs
        // no space behind it, since the next pass writes one.
        if (r < 70) {
          line += ',';
        } else if (may_colon && r < 78) {
          line += ':';
        } else if (r < 82) {
          line += ';';
        } else if (r < 85) {
          line += " -";
        }
      }
    }
    // Closes whatever the draws left open, so no sentence ends with an unmatched mark.
    if (open_paren) line += ')';
    if (open_quote) line += guillemet ? "\xBB" : "\"";
    // The first token never has an opening mark, so `start` is its first byte. A sentence that
    // begins with a number stays as it is.
    capitalise(line, start);
    const auto r = rng_.below(100);
    // may_colon rules only the inside of the sentence; about 3 in 100 end with a colon either way.
    line += r < 86 ? "." : r < 91 ? "?" : r < 94 ? "!" : r < 97 ? "..." : ":";
  }

  // A word, a name, a number, an e-mail or a site.
  void token(std::string& line, int numbers) {
    // One draw is compared with rising limits. With numbers = 60 the limits are 60, 69, 79 and
    // 139: 60 numbers, 9 e-mails, 10 sites, 60 names and 861 words in 1000. The constants 2 and 4
    // keep some e-mails and sites in even when `numbers` is very small, and names always have 60.
    const auto r = rng_.below(1000);
    const auto special = static_cast<std::uint32_t>(numbers);
    if (r < special) {
      number(line);
    } else if (r < special + special / 8 + 2) {
      email(line);
    } else if (r < special + special / 4 + 4) {
      site(line);
    } else if (r < special + special / 4 + 64) {
      name(line);
    } else {
      word(line, 0);
    }
  }

  // Function words make up 44 in 100, nouns 26, verbs 14, adjectives 11 and adverbs 5.
  void word(std::string& line, int capital_per_mille) {
    const auto start = line.size();
    const auto r = rng_.below(100);
    if (r < 44) {
      line += rng_.pick(v_.function_words);
    } else if (r < 70) {
      line += rng_.pick(v_.nouns);
    } else if (r < 84) {
      line += rng_.pick(v_.verbs);
    } else if (r < 95) {
      line += rng_.pick(v_.adjectives);
    } else {
      line += rng_.pick(v_.adverbs);
    }
    if (rng_.below(1000) < 6) {  // guarda-chuva, bem-vindo
      line += '-';
      line += rng_.pick(v_.nouns);
    }
    // A draw is made even when capital_per_mille is 0 and the answer is sure to be no, so skipping
    // the call would shift all the text that follows. In a compound only the first part gets the
    // capital.
    if (rng_.per_mille(static_cast<std::uint32_t>(capital_per_mille)))
      capitalise(line, start);
  }

  // People are 45 in 100, three in five of them with a surname; places are 35 and organisations
  // 20.
  void name(std::string& line) {
    const auto r = rng_.below(100);
    if (r < 45) {
      line += rng_.pick(v_.first_names);
      if (rng_.below(100) < 60) {
        line += ' ';
        line += rng_.pick(v_.surnames);
      }
    } else if (r < 80) {
      line += rng_.pick(v_.places);
    } else {
      line += rng_.pick(v_.organisations);
    }
  }

  void email(std::string& line) {
    line += rng_.pick(v_.mail_users);
    line += '@';
    line += rng_.pick(v_.domains);
  }

  void site(std::string& line) {
    const auto r = rng_.below(100);
    if (r < 35) {
      line += "www.";
      line += rng_.pick(v_.domains);
    } else if (r < 65) {
      line += rng_.below(3) == 0 ? "https://" : "http://";
      if (rng_.below(2) == 0) line += "www.";
      line += rng_.pick(v_.domains);
      line += '/';
      line += rng_.pick(v_.paths);
    } else if (r < 80) {
      line += "http://";
      line += rng_.pick(v_.domains);
      line += '/';
      line += std::to_string(rng_.range(2000, 2025));
      line += '/';
      line += two_digits(rng_.range(1, 12));
      line += '/';
      line += rng_.pick(v_.paths);
    } else if (r < 90) {
      line += "ftp.";
      line += rng_.pick(v_.domains);
    } else {
      line += "ftp://ftp.";
      line += rng_.pick(v_.domains);
      line += "/pub/";
      line += rng_.pick(v_.paths);
    }
  }

  // Pads one digit to two, 7 to "07"; longer numbers come back unchanged.
  static std::string two_digits(int n) {
    std::string s = std::to_string(n);
    if (s.size() < 2) s.insert(0, 1, '0');
    return s;
  }

  // Numbers as they appear in Portuguese text.
  void number(std::string& line) {
    // Twenty equally likely cases, 5 in 100 each. Years and plain numbers take two cases and so
    // come twice as often; default stands for 19, so a new case needs a larger bound here.
    switch (rng_.below(20)) {
      case 0:
      case 1:  // 2024
        line += std::to_string(rng_.range(1900, 2030));
        break;
      case 2:
      case 3:  // 42
        line += std::to_string(rng_.range(0, 999));
        break;
      case 4:  // 12:30
        line += std::to_string(rng_.range(0, 23));
        line += ':';
        line += two_digits(rng_.range(0, 59));
        break;
      case 5:  // 1,5
        line += std::to_string(rng_.range(0, 99));
        line += ',';
        line += std::to_string(rng_.range(1, 9));
        break;
      case 6:  // 1.000,50
        line += std::to_string(rng_.range(1, 999));
        line += '.';
        // Groups after a dot start at 100, so they always have three digits and need no padding.
        line += std::to_string(rng_.range(100, 999));
        line += ',';
        line += two_digits(rng_.range(0, 99));
        break;
      case 7:  // 3ª, 2º
        line += std::to_string(rng_.range(1, 20));
        line += rng_.below(2) == 0 ? "\xAA" : "\xBA";
        break;
      case 8:  // 20°, 20°C
        // Negative values bring their own minus sign from to_string.
        line += std::to_string(rng_.range(-10, 45));
        line += "\xB0";
        if (rng_.below(2) == 0) line += 'C';
        break;
      case 9:  // 12,5%
        line += std::to_string(rng_.range(0, 99));
        if (rng_.below(2) == 0) {
          line += ',';
          line += std::to_string(rng_.range(0, 9));
        }
        line += '%';
        break;
      case 10:  // 15/03/2024
        line += two_digits(rng_.range(1, 28));
        line += '/';
        line += two_digits(rng_.range(1, 12));
        line += '/';
        line += std::to_string(rng_.range(1990, 2025));
        break;
      case 11:  // 213 456 789, +351 912 345 678
        if (rng_.below(2) == 0) line += "+351 ";
        line += std::to_string(rng_.range(210, 969));
        line += ' ';
        line += std::to_string(rng_.range(100, 999));
        line += ' ';
        line += std::to_string(rng_.range(100, 999));
        break;
      case 12:  // 12,50 euros, R$ 3,20
        if (rng_.below(2) == 0) {
          line += std::to_string(rng_.range(1, 500));
          line += ',';
          line += two_digits(rng_.range(0, 99));
          line += " euros";
        } else {
          line += "R$ ";
          line += std::to_string(rng_.range(1, 500));
          line += ',';
          line += two_digits(rng_.range(0, 99));
        }
        break;
      case 13:  // 2010-2015
        line += std::to_string(rng_.range(1990, 2015));
        line += '-';
        line += std::to_string(rng_.range(2016, 2030));
        break;
      case 14:  // 9h30, 14h
        line += std::to_string(rng_.range(0, 23));
        line += 'h';
        if (rng_.below(2) == 0) line += two_digits(rng_.range(0, 59));
        break;
      case 15:  // n.º 12, art. 5.º
        line += rng_.below(2) == 0 ? "n.\xBA " : "art. ";
        line += std::to_string(rng_.range(1, 300));
        break;
      case 16:  // -3,2
        line += '-';
        line += std::to_string(rng_.range(0, 20));
        line += ',';
        line += std::to_string(rng_.range(0, 9));
        break;
      case 17:  // 1,2 milhões
        line += std::to_string(rng_.range(1, 999));
        line += ',';
        line += std::to_string(rng_.range(1, 9));
        // Only the first text has a letter outside ASCII and needs converting.
        line += rng_.below(2) == 0 ? to_latin1(" milhões") : " mil";
        break;
      case 18:  // 3.14
        line += std::to_string(rng_.range(0, 99));
        line += '.';
        line += std::to_string(rng_.range(0, 99));
        break;
      default:  // 1.234.567
        line += std::to_string(rng_.range(1, 99));
        line += '.';
        line += std::to_string(rng_.range(100, 999));
        line += '.';
        line += std::to_string(rng_.range(100, 999));
        break;
    }
  }

  Rng rng_;
  Vocabulary v_;
  Style style_ = Style::news;
  bool crlf_ = false;
  bool tabs_ = false;
  bool blank_between_ = false;
  bool last_blank_ = true;
  // Zero makes the first next_line() call start a document, which sets the other fields before
  // they are read.
  int lines_left_ = 0;
  int line_in_doc_ = 0;
};

// ---------------------------------------------------------------------------
// Output: buffered, cut at exactly the requested number of bytes.

class Output {
 public:
  // The file is borrowed: main opens and closes it. put() appends before it compares with block,
  // so the extra 4096 bytes let a usual line overshoot without a reallocation.
  Output(std::FILE* file, std::uint64_t size) : file_(file), left_(size) {
    buffer_.reserve(block + 4096);
  }

  bool full() const { return left_ == 0; }

  // Appends as much of `s` as still fits.
  void put(std::string_view s) {
    // The cut may fall anywhere, even between CR and LF. With 3 bytes left, "casa" adds "cas";
    // from then on every put() adds nothing. The cast loses nothing, as left_ is smaller than
    // s.size() here.
    if (s.size() > left_) s = s.substr(0, static_cast<std::size_t>(left_));
    buffer_.append(s);
    left_ -= s.size();
    // The result can be ignored here because a failure stays recorded in ok_ for the last flush().
    if (buffer_.size() >= block) flush();
  }

  void put(char c) { put(std::string_view(&c, 1)); }

  // Adds bytes beyond the size given at construction.
  void grow(std::uint64_t n) { left_ += n; }

  // After one failed write it returns false for good. The buffer is emptied even then, so memory
  // stays bounded while the caller runs on to its size. There is no destructor to do this, so it
  // must be called after the last put().
  bool flush() {
    if (!buffer_.empty() &&
        std::fwrite(buffer_.data(), 1, buffer_.size(), file_) != buffer_.size())
      ok_ = false;
    buffer_.clear();
    return ok_;
  }

 private:
  static constexpr std::size_t block = std::size_t{1} << 20;
  std::FILE* file_;
  std::uint64_t left_;
  std::string buffer_;
  bool ok_ = true;
};

enum class Shape { normal, one_line, short_lines };

// Text never runs out, so out.full() alone ends each loop, and a size of 0 writes nothing.
void write_text(Output& out, Shape shape, std::uint64_t seed) {
  Text text(seed);
  std::string line;
  switch (shape) {
    case Shape::normal:
      while (!out.full()) {
        const std::string_view end = text.next_line(line);
        out.put(line);
        out.put(end);
      }
      break;
    case Shape::one_line:
      while (!out.full()) {
        text.next_line(line);
        // Empty lines are skipped, as each would otherwise add another space to the one before it.
        // `continue` goes back through the full() test.
        if (line.empty()) continue;
        out.put(line);
        out.put(' ');
      }
      break;
    case Shape::short_lines:
      while (!out.full()) {
        text.next_line(line);
        // Every byte kept costs two in the output, so "a casa" gives ten bytes. If the size is
        // reached inside a line, the remaining puts add nothing and the outer loop then stops.
        for (const char c : line) {
          if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
          const char pair[2] = {c, '\n'};
          out.put(std::string_view(pair, 2));
        }
      }
      break;
  }
}

bool parse_size(std::string_view s, std::uint64_t& size) {
  std::uint64_t n = 0;
  std::size_t i = 0;
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
    // Tested before the multiplication, so that n * 10 + 9 still fits. The largest number that
    // passes is 18446744073709551609.
    if (n > (UINT64_MAX - 9) / 10) return false;
    n = n * 10 + static_cast<std::uint64_t>(s[i] - '0');
  }
  // No leading digit means no number, which refuses "", "M" and "-1".
  if (i == 0) return false;
  std::string_view suffix = s.substr(i);
  int shift = 0;
  if (!suffix.empty()) {
    switch (suffix[0]) {
      case 'K':
      case 'k':
        shift = 10;
        break;
      case 'M':
      case 'm':
        shift = 20;
        break;
      case 'G':
      case 'g':
        shift = 30;
        break;
      case 'T':
      case 't':
        shift = 40;
        break;
      default:
        return false;
    }
    suffix.remove_prefix(1);
    // K, KB and KiB all mean 1024. A lone B is refused above, because the first letter must name a
    // unit.
    if (suffix != "" && suffix != "iB" && suffix != "B") return false;
  }
  // Refuses a size whose upper bits the shift would lose: 16777215T passes, while 16777216T would
  // be exactly 2^64. `size` is written only on success.
  if (shift && n > (UINT64_MAX >> shift)) return false;
  size = n << shift;
  return true;
}

// Takes decimal digits only, with no sign, space or suffix, and the same upper limit as
// parse_size. The seed is left untouched on failure.
bool parse_seed(std::string_view s, std::uint64_t& seed) {
  if (s.empty()) return false;
  std::uint64_t n = 0;
  for (const char c : s) {
    if (c < '0' || c > '9' || n > (UINT64_MAX - 9) / 10) return false;
    n = n * 10 + static_cast<std::uint64_t>(c - '0');
  }
  seed = n;
  return true;
}

// A null `why` means help was asked for: the text goes to standard output and the status is 0.
// With a reason, both go to standard error and the status is 2. main returns this value as its
// own.
int usage(const char* why) {
  if (why) std::fprintf(stderr, "make_corpus: %s\n", why);
  std::fputs(
      "usage: make_corpus [--size SIZE] [--shape normal|one-line|short-lines]"
      " [--seed N] OUT\n"
      "  SIZE: bytes, or with a binary suffix K, M, G, T (default 1G)\n",
      why ? stderr : stdout);
  return why ? 2 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::uint64_t size = std::uint64_t{1} << 30;
  std::uint64_t seed = 1;
  Shape shape = Shape::normal;
  const char* out_path = nullptr;

  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "-h" || arg == "--help") return usage(nullptr);
    if (arg == "--size" || arg == "--shape" || arg == "--seed") {
      if (i + 1 >= argc) return usage("missing value after an option");
      // The next argument is taken as the value whatever it looks like, even with a leading dash.
      // When an option is repeated, the last one counts.
      const std::string_view value = argv[++i];
      if (arg == "--size") {
        if (!parse_size(value, size)) return usage("bad --size");
      } else if (arg == "--seed") {
        if (!parse_seed(value, seed)) return usage("bad --seed");
      } else if (value == "normal") {
        shape = Shape::normal;
      } else if (value == "one-line") {
        shape = Shape::one_line;
      } else if (value == "short-lines") {
        shape = Shape::short_lines;
      } else {
        return usage("bad --shape");
      }
    } else if (!arg.empty() && arg[0] == '-' && arg != "-") {
      // A lone "-" does not come here: it is taken as an ordinary file name, not as standard
      // output.
      return usage("unknown option");
    } else if (out_path) {
      return usage("more than one output file");
    } else {
      out_path = argv[i];
    }
  }
  if (!out_path) return usage("no output file");

  // Opening empties an existing file, so it waits until the whole command line has been accepted.
  // Binary mode keeps the line ends and the byte count exact on every platform.
  std::FILE* file = std::fopen(out_path, "wb");
  if (!file) {
    std::fprintf(stderr, "make_corpus: can not create %s: %s\n", out_path,
                 std::strerror(errno));
    return 1;
  }
  // The normal and one-line shapes keep their last byte for a newline.
  const bool final_newline = shape != Shape::short_lines && size > 0;
  // With a size of 10 the text gets 9 bytes and the newline the tenth; with a size of 1 the file
  // is just the newline.
  Output out(file, final_newline ? size - 1 : size);
  write_text(out, shape, seed);
  if (final_newline) {
    // write_text() stops with no room left, so without this the newline would be dropped by put().
    out.grow(1);
    out.put('\n');
  }
  // Kept in a variable so that the file is closed even after a failed write. fclose is checked
  // too, since bytes held in the stdio buffer may fail only then.
  const bool ok = out.flush();
  if (std::fclose(file) != 0 || !ok) {
    std::fprintf(stderr, "make_corpus: can not write %s\n", out_path);
    return 1;
  }
  return 0;
}
