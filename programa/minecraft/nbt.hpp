// NBT (Named Binary Tag), the format of a Java world's `level.dat`: a reader of gzip-wrapped or
// plain NBT into a live tree, and a writer of such a tree into gzip bytes. Big-endian, all twelve
// tag types. Files are the caller's business: bytes in, bytes out.
//
//   programa::nbt::Compound raiz = programa::nbt::nbt_ler(bytes_do_level_dat);
//   raiz.em("Data").compound().definir("LevelName", programa::nbt::_s("Mundo novo"));
//   std::string gz = programa::nbt::nbt_escrever(raiz);
//
// Texts are Java's modified UTF-8 on the wire (NUL as C0 80, characters past U+FFFF as a pair of
// three-byte surrogates), the way the game itself writes them; plain four-byte UTF-8 still reads.
// Every failure is an ErroNbt: nothing half-read or half-written comes back.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <variant>
#include <vector>

namespace programa::nbt {

struct ErroNbt : std::runtime_error {
  using std::runtime_error::runtime_error;
};

enum Tipo : int {
  FIM = 0, BYTE = 1, SHORT = 2, INT = 3, LONG = 4, FLOAT = 5, DOUBLE = 6, BYTE_ARRAY = 7,
  STRING = 8, LIST = 9, COMPOUND = 10, INT_ARRAY = 11, LONG_ARRAY = 12,
};

// Limits of what a file may make the reader build (a crafted file fails cleanly past them). A
// world is read automatically, so a bad map must not stall or kill the program: besides the
// bytes after gunzip, the reader counts the memory of the values it builds (a list element costs
// far more in memory than its byte on disk) and stops at MAX_MEMORIA before it allocates.
inline constexpr std::size_t MAX_DESCOMPRIMIDO = 64u << 20;  // bytes after gunzip
inline constexpr std::size_t MAX_MEMORIA = 64u << 20;        // bytes of the tree built
inline constexpr int MAX_PROFUNDIDADE = 512;                 // nested lists and compounds
// Largest level file read from a disk (a real one is a few kilobytes).
inline constexpr std::uintmax_t MAX_ARQUIVO = 16u << 20;

struct LimitesNbt {
  std::size_t descomprimido = MAX_DESCOMPRIMIDO;
  std::size_t memoria = MAX_MEMORIA;
};

struct Valor;
struct Entrada;

// A compound: entries in insertion order, looked up by name. Replacing an entry keeps its place,
// a new name goes last.
class Compound {
 public:
  Compound();
  Compound(const Compound& o);
  Compound(Compound&&) noexcept;
  Compound& operator=(const Compound& o);
  Compound& operator=(Compound&&) noexcept;
  ~Compound();

  std::size_t size() const;
  bool empty() const { return size() == 0; }
  bool contem(std::string_view nome) const;
  // The entry's tag; throws ErroNbt when absent.
  struct Tag& em(std::string_view nome);
  const struct Tag& em(std::string_view nome) const;
  struct Tag* achar(std::string_view nome);
  const struct Tag* achar(std::string_view nome) const;
  void definir(std::string nome, struct Tag tag);
  bool apagar(std::string_view nome);

  const std::vector<Entrada>& entradas() const;
  bool operator==(const Compound& o) const;

 private:
  void reindexar();
  std::vector<Entrada> entradas_;
  std::unordered_map<std::string, std::size_t> indice_;
};

struct ByteArray {
  std::string bytes;
  bool operator==(const ByteArray&) const = default;
};
struct IntArray {
  std::vector<std::int64_t> itens;  // each must fit 32 bits when written
  bool operator==(const IntArray&) const = default;
};
struct LongArray {
  std::vector<std::int64_t> itens;
  bool operator==(const LongArray&) const = default;
};
// A list: its element type (a signed byte on the wire) and bare values of that type.
struct Lista {
  int tipo = FIM;
  std::vector<Valor> itens;
  bool operator==(const Lista& o) const;
};

// A bare value: integers of types 1 to 4, reals of 5 and 6, then the other kinds. Which of the
// integer or real types it is comes from the tag or list that holds it.
struct Valor {
  std::variant<std::int64_t, double, ByteArray, std::string, Lista, Compound, IntArray, LongArray> v;

  Valor() : v(std::int64_t{0}) {}
  template <class I>
    requires(std::is_integral_v<I> && !std::is_same_v<I, bool>)
  Valor(I x) : v(static_cast<std::int64_t>(x)) {}
  Valor(double x) : v(x) {}
  Valor(ByteArray x) : v(std::move(x)) {}
  Valor(std::string x) : v(std::move(x)) {}
  Valor(const char* s) : v(std::string(s)) {}
  Valor(Lista x);
  Valor(Compound x) : v(std::move(x)) {}
  Valor(IntArray x) : v(std::move(x)) {}
  Valor(LongArray x) : v(std::move(x)) {}

  std::int64_t inteiro() const;
  double real() const;
  const std::string& texto() const;
  Compound& compound();
  const Compound& compound() const;
  Lista& lista();
  const Lista& lista() const;
  bool operator==(const Valor& o) const { return v == o.v; }
};

// A tag: its type code and its value.
struct Tag {
  int tipo = FIM;
  Valor valor;
  Compound& compound() { return valor.compound(); }
  const Compound& compound() const { return valor.compound(); }
  bool operator==(const Tag& o) const { return tipo == o.tipo && valor == o.valor; }
};

struct Entrada {
  std::string nome;
  Tag tag;
  bool operator==(const Entrada& o) const { return nome == o.nome && tag == o.tag; }
};

// The root compound of a level file (gzip, several members joined, or plain NBT); its name is
// dropped. Throws ErroNbt ("NBT: a raiz não é um compound", "NBT: tipo N desconhecido", ...).
Compound nbt_ler(std::string_view dados, const LimitesNbt& limites = {});
// The gzip bytes (level 9, no name, time 0) of an unnamed root compound holding `raiz`.
std::string nbt_escrever(const Compound& raiz);
// The same without the gzip wrapper.
std::string nbt_escrever_cru(const Compound& raiz);

// Value helpers, one type each; ranges are checked only when written.
Tag _b(bool v);
Tag _b(std::int64_t v);
Tag _b(double v);
Tag _b(int v);
Tag _i(double v);
Tag _i(std::int64_t v);
Tag _i(std::string_view v);
Tag _i(int v);
Tag _l(double v);
Tag _l(std::int64_t v);
Tag _l(std::string_view v);
Tag _l(int v);
Tag _f(double v);
Tag _f(std::string_view v);
Tag _d(double v);
Tag _d(std::string_view v);
Tag _s(std::string v);
Tag _s(std::int64_t v);
Tag _c(Compound d);
Tag _lista(int tipo, std::vector<Valor> itens);

// Texts in and out of Java's modified UTF-8 (exposed for tests and other NBT users).
std::string utf8_modificado(std::string_view utf8);
std::string de_utf8_modificado(std::string_view bytes);

}  // namespace programa::nbt
