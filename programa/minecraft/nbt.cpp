#include "programa/minecraft/nbt.hpp"

#include <zlib.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include "nucleo/numeros.hpp"
#include "nucleo/texto.hpp"

namespace programa::nbt {

namespace {

[[noreturn]] void falhar(const std::string& msg) { throw ErroNbt(msg); }

[[noreturn]] void tipo_desconhecido(long long t) {
  falhar("NBT: tipo " + std::to_string(t) + " desconhecido");
}

// ---- gzip

bool eh_gzip(std::string_view d) {
  return d.size() >= 2 && static_cast<unsigned char>(d[0]) == 0x1F &&
         static_cast<unsigned char>(d[1]) == 0x8B;
}

// Every member, joined; the result is capped so a small bomb cannot fill the memory.
std::string gunzip(std::string_view dados, std::size_t limite) {
  std::string out;
  std::size_t pos = 0;
  while (pos < dados.size()) {
    z_stream z{};
    if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK) falhar("NBT: gzip não iniciou");
    struct Fim {
      z_stream* z;
      ~Fim() { inflateEnd(z); }
    } fim{&z};
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(dados.data() + pos));
    z.avail_in = static_cast<uInt>(std::min<std::size_t>(dados.size() - pos, 1u << 30));
    char buf[65536];
    int rc = Z_OK;
    do {
      z.next_out = reinterpret_cast<Bytef*>(buf);
      z.avail_out = sizeof buf;
      rc = inflate(&z, Z_NO_FLUSH);
      if (rc != Z_OK && rc != Z_STREAM_END) falhar("NBT: gzip danificado");
      std::size_t feito = sizeof buf - z.avail_out;
      if (out.size() + feito > limite)
        falhar("NBT: o arquivo descomprimido passa de " + std::to_string(limite) + " bytes");
      out.append(buf, feito);
      if (rc == Z_OK && z.avail_in == 0 && z.avail_out != 0) falhar("NBT: gzip cortado");
    } while (rc != Z_STREAM_END);
    pos += z.total_in;
    // Padding zeros after the last member are not another member.
    if (pos < dados.size() && !eh_gzip(dados.substr(pos))) break;
  }
  return out;
}

std::string gzip(std::string_view dados) {
  z_stream z{};
  if (deflateInit2(&z, 9, Z_DEFLATED, 16 + MAX_WBITS, 9, Z_DEFAULT_STRATEGY) != Z_OK)
    falhar("NBT: gzip não iniciou");
  struct Fim {
    z_stream* z;
    ~Fim() { deflateEnd(z); }
  } fim{&z};
  gz_header cab{};
  cab.time = 0;  // equal trees give equal bytes
  cab.os = 255;
  deflateSetHeader(&z, &cab);
  std::string out(deflateBound(&z, static_cast<uLong>(dados.size())) + 64, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(dados.data()));
  z.avail_in = static_cast<uInt>(dados.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  if (deflate(&z, Z_FINISH) != Z_STREAM_END) falhar("NBT: gzip falhou");
  out.resize(z.total_out);
  return out;
}

// ---- reading

class Leitor {
 public:
  Leitor(std::string_view b, std::size_t memoria) : b_(b), resta_(memoria) {}

  template <class T>
  T numero() {
    if (b_.size() - p_ < sizeof(T)) falhar("NBT: fim inesperado dos dados");
    std::uint64_t u = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i) u = (u << 8) | static_cast<unsigned char>(b_[p_ + i]);
    p_ += sizeof(T);
    if constexpr (std::is_same_v<T, float>)
      return std::bit_cast<float>(static_cast<std::uint32_t>(u));
    else if constexpr (std::is_same_v<T, double>)
      return std::bit_cast<double>(u);
    else
      return static_cast<T>(static_cast<std::make_unsigned_t<T>>(u));
  }

  std::string_view pedaco(std::size_t n) {
    if (b_.size() - p_ < n) falhar("NBT: fim inesperado dos dados");
    std::string_view r = b_.substr(p_, n);
    p_ += n;
    return r;
  }

  std::string s() {
    const auto n = numero<std::uint16_t>();
    gastar(n);
    return de_utf8_modificado(pedaco(n));
  }

  // What the tree will take in memory, counted before it is allocated.
  void gastar(std::size_t n) {
    if (n > resta_) falhar("NBT: o arquivo monta valores demais (mais de " + std::to_string(limite_mib()) +
                           " MiB na memória)");
    resta_ -= n;
  }

  // A count of items of `largura` bytes each: never more than the bytes left can hold, so a
  // crafted count allocates nothing it cannot fill.
  std::size_t contagem(std::int32_t n, std::size_t largura) {
    if (n <= 0) return 0;
    if (static_cast<std::size_t>(n) > (b_.size() - p_) / largura)
      falhar("NBT: fim inesperado dos dados");
    return static_cast<std::size_t>(n);
  }

  Valor valor(int t, int profundidade) {
    switch (t) {
      case BYTE: return Valor(std::int64_t{numero<std::int8_t>()});
      case SHORT: return Valor(std::int64_t{numero<std::int16_t>()});
      case INT: return Valor(std::int64_t{numero<std::int32_t>()});
      case LONG: return Valor(std::int64_t{numero<std::int64_t>()});
      case FLOAT: return Valor(static_cast<double>(numero<float>()));
      case DOUBLE: return Valor(numero<double>());
      case BYTE_ARRAY: {
        std::int32_t n = numero<std::int32_t>();
        // Moving the position backwards would loop over the same bytes: a format error.
        if (n < 0) falhar("NBT: byte array com tamanho negativo");
        const auto bytes = pedaco(static_cast<std::size_t>(n));
        gastar(bytes.size());
        return Valor(ByteArray{std::string(bytes)});
      }
      case STRING: return Valor(s());
      case LIST: {
        if (profundidade >= MAX_PROFUNDIDADE) falhar("NBT: aninhamento fundo demais");
        Lista l;
        l.tipo = numero<std::int8_t>();
        std::int32_t n = numero<std::int32_t>();
        if (n > 0 && (l.tipo < 1 || l.tipo > 12)) tipo_desconhecido(l.tipo);
        // Every element takes at least one byte, except empty compounds... which take one too.
        std::size_t total = contagem(n, l.tipo == COMPOUND ? 1 : largura_minima(l.tipo));
        gastar(total * sizeof(Valor));
        l.itens.reserve(total);
        for (std::size_t i = 0; i < total; ++i) l.itens.push_back(valor(l.tipo, profundidade + 1));
        return Valor(std::move(l));
      }
      case COMPOUND: {
        if (profundidade >= MAX_PROFUNDIDADE) falhar("NBT: aninhamento fundo demais");
        Compound c;
        for (;;) {
          int et = numero<std::uint8_t>();
          if (et == FIM) return Valor(std::move(c));
          if (et > 12) tipo_desconhecido(et);
          // The entry, its name's index node and the name (counted by s()).
          gastar(sizeof(Entrada) + CUSTO_INDICE);
          std::string nome = s();
          Valor v = valor(et, profundidade + 1);
          c.definir(std::move(nome), Tag{et, std::move(v)});
        }
      }
      case INT_ARRAY: {
        IntArray a;
        std::size_t total = contagem(numero<std::int32_t>(), 4);
        gastar(total * sizeof(std::int64_t));
        a.itens.reserve(total);
        for (std::size_t i = 0; i < total; ++i) a.itens.push_back(numero<std::int32_t>());
        return Valor(std::move(a));
      }
      case LONG_ARRAY: {
        LongArray a;
        std::size_t total = contagem(numero<std::int32_t>(), 8);
        gastar(total * sizeof(std::int64_t));
        a.itens.reserve(total);
        for (std::size_t i = 0; i < total; ++i) a.itens.push_back(numero<std::int64_t>());
        return Valor(std::move(a));
      }
      default: tipo_desconhecido(t);
    }
  }

 private:
  static std::size_t largura_minima(int t) {
    switch (t) {
      case BYTE: return 1;
      case SHORT: case STRING: return 2;
      case INT: case FLOAT: case BYTE_ARRAY: case INT_ARRAY: case LONG_ARRAY: return 4;
      case LONG: case DOUBLE: return 8;
      case LIST: return 5;
      default: return 1;
    }
  }

  // A compound's name index: a hash node with its copy of the name's header.
  static constexpr std::size_t CUSTO_INDICE = 64;
  std::size_t limite_mib() const { return (total_ + (1u << 20) - 1) >> 20; }

  std::string_view b_;
  std::size_t p_ = 0;
  std::size_t resta_;
  std::size_t total_ = resta_;
};

// ---- writing

template <class U>
void anexar_be(std::string& out, U u) {
  for (int i = static_cast<int>(sizeof(U)) - 1; i >= 0; --i)
    out.push_back(static_cast<char>((u >> (8 * i)) & 0xFF));
}

void inteiro_em(std::string& out, std::int64_t v, int bytes, const char* nome) {
  if (bytes < 8) {
    const std::int64_t max = (std::int64_t{1} << (8 * bytes - 1)) - 1;
    if (v < -max - 1 || v > max)
      falhar(std::string("NBT: ") + std::to_string(v) + " não cabe num " + nome);
  }
  const auto u = static_cast<std::uint64_t>(v);
  for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<char>((u >> (8 * i)) & 0xFF));
}

void tamanho32(std::string& out, std::size_t n) {
  if (n > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
    falhar("NBT: tamanho grande demais");
  anexar_be(out, static_cast<std::uint32_t>(n));
}

void texto_em(std::string& out, std::string_view t) {
  std::string m = utf8_modificado(t);
  if (m.size() > 65535) falhar("NBT: texto maior que 65535 bytes");
  anexar_be(out, static_cast<std::uint16_t>(m.size()));
  out += m;
}

template <class T, class V>
const T& como(const V& v, int t) {
  if (const T* p = std::get_if<T>(&v.v)) return *p;
  falhar("NBT: valor de outro tipo para o tipo " + std::to_string(t));
}

void escrever(std::string& out, int t, const Valor& v, int profundidade) {
  if (profundidade > MAX_PROFUNDIDADE) falhar("NBT: aninhamento fundo demais");
  switch (t) {
    case BYTE: inteiro_em(out, como<std::int64_t>(v, t), 1, "byte"); return;
    case SHORT: inteiro_em(out, como<std::int64_t>(v, t), 2, "short"); return;
    case INT: inteiro_em(out, como<std::int64_t>(v, t), 4, "int"); return;
    case LONG: inteiro_em(out, como<std::int64_t>(v, t), 8, "long"); return;
    case FLOAT: {
      double d = como<double>(v, t);
      float f = static_cast<float>(d);
      if (std::isfinite(d) && !std::isfinite(f)) falhar("NBT: real fora do alcance de um float");
      anexar_be(out, std::bit_cast<std::uint32_t>(f));
      return;
    }
    case DOUBLE: anexar_be(out, std::bit_cast<std::uint64_t>(como<double>(v, t))); return;
    case BYTE_ARRAY: {
      const auto& b = como<ByteArray>(v, t).bytes;
      tamanho32(out, b.size());
      out += b;
      return;
    }
    case STRING: texto_em(out, como<std::string>(v, t)); return;
    case LIST: {
      const auto& l = como<Lista>(v, t);
      if (l.tipo < -128 || l.tipo > 127) falhar("NBT: tipo de lista fora de -128..127");
      out.push_back(static_cast<char>(static_cast<std::int8_t>(l.tipo)));
      tamanho32(out, l.itens.size());
      for (const auto& item : l.itens) escrever(out, l.tipo, item, profundidade + 1);
      return;
    }
    case COMPOUND: {
      for (const auto& e : como<Compound>(v, t).entradas()) {
        if (e.tag.tipo < 0 || e.tag.tipo > 255) falhar("NBT: tipo de entrada fora de 0..255");
        out.push_back(static_cast<char>(static_cast<std::uint8_t>(e.tag.tipo)));
        texto_em(out, e.nome);
        escrever(out, e.tag.tipo, e.tag.valor, profundidade + 1);
      }
      out.push_back('\0');
      return;
    }
    case INT_ARRAY: {
      const auto& a = como<IntArray>(v, t).itens;
      tamanho32(out, a.size());
      for (auto x : a) inteiro_em(out, x, 4, "int");
      return;
    }
    case LONG_ARRAY: {
      const auto& a = como<LongArray>(v, t).itens;
      tamanho32(out, a.size());
      for (auto x : a) inteiro_em(out, x, 8, "long");
      return;
    }
    default: tipo_desconhecido(t);
  }
}

// ---- helpers' conversions

std::int64_t inteiro_de(double v) {
  if (!std::isfinite(v)) falhar("NBT: número sem valor inteiro");
  double t = std::trunc(v);
  if (t < -9.2233720368547758e18 || t >= 9.2233720368547758e18) falhar("NBT: número grande demais");
  return static_cast<std::int64_t>(t);
}

std::int64_t inteiro_de(std::string_view s) {
  auto n = nucleo::ler_inteiro(s);
  if (!n) falhar("NBT: '" + std::string(s) + "' não é um número inteiro");
  return *n;
}

double real_de(std::string_view s) {
  auto n = nucleo::ler_real(s);
  if (!n) falhar("NBT: '" + std::string(s) + "' não é um número");
  return *n;
}

}  // namespace

// ---- modified UTF-8

std::string utf8_modificado(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (char32_t cp : nucleo::decodificar(utf8)) {
    if (cp == 0) {
      out += "\xC0\x80";
    } else if (cp >= 0x10000) {
      char32_t v = cp - 0x10000;
      for (char32_t s : {static_cast<char32_t>(0xD800 + (v >> 10)), static_cast<char32_t>(0xDC00 + (v & 0x3FF))}) {
        out.push_back(static_cast<char>(0xE0 | (s >> 12)));
        out.push_back(static_cast<char>(0x80 | ((s >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (s & 0x3F)));
      }
    } else {
      nucleo::anexar_utf8(out, cp);
    }
  }
  return out;
}

std::string de_utf8_modificado(std::string_view b) {
  auto u = [&](std::size_t i) { return static_cast<unsigned char>(b[i]); };
  auto cont = [&](std::size_t i, unsigned lo, unsigned hi) { return i < b.size() && u(i) >= lo && u(i) <= hi; };
  std::string out;
  out.reserve(b.size());
  std::size_t i = 0, inicio = 0;
  auto descarregar = [&](std::size_t ate) {
    if (ate > inicio) out += nucleo::utf8_substituir(b.substr(inicio, ate - inicio));
  };
  while (i < b.size()) {
    if (u(i) == 0xC0 && cont(i + 1, 0x80, 0x80)) {
      descarregar(i);
      out.push_back('\0');
      i += 2;
      inicio = i;
    } else if (u(i) == 0xED && cont(i + 1, 0xA0, 0xAF) && cont(i + 2, 0x80, 0xBF) &&
               cont(i + 3, 0xED, 0xED) && cont(i + 4, 0xB0, 0xBF) && cont(i + 5, 0x80, 0xBF)) {
      descarregar(i);
      char32_t alto = ((u(i + 1) & 0x0F) << 6) | (u(i + 2) & 0x3F);
      char32_t baixo = ((u(i + 4) & 0x0F) << 6) | (u(i + 5) & 0x3F);
      nucleo::anexar_utf8(out, 0x10000 + (alto << 10) + baixo);
      i += 6;
      inicio = i;
    } else {
      ++i;
    }
  }
  descarregar(b.size());
  return out;
}

// ---- Compound

Compound::Compound() = default;
Compound::Compound(const Compound& o) = default;
Compound::Compound(Compound&&) noexcept = default;
Compound& Compound::operator=(const Compound& o) = default;
Compound& Compound::operator=(Compound&&) noexcept = default;
Compound::~Compound() = default;

std::size_t Compound::size() const { return entradas_.size(); }
bool Compound::contem(std::string_view nome) const { return achar(nome) != nullptr; }

Tag* Compound::achar(std::string_view nome) {
  auto it = indice_.find(std::string(nome));
  return it == indice_.end() ? nullptr : &entradas_[it->second].tag;
}
const Tag* Compound::achar(std::string_view nome) const {
  auto it = indice_.find(std::string(nome));
  return it == indice_.end() ? nullptr : &entradas_[it->second].tag;
}
Tag& Compound::em(std::string_view nome) {
  if (Tag* t = achar(nome)) return *t;
  falhar("NBT: não há a entrada '" + std::string(nome) + "'");
}
const Tag& Compound::em(std::string_view nome) const {
  if (const Tag* t = achar(nome)) return *t;
  falhar("NBT: não há a entrada '" + std::string(nome) + "'");
}

void Compound::definir(std::string nome, Tag tag) {
  if (Tag* t = achar(nome)) {
    *t = std::move(tag);
    return;
  }
  indice_.emplace(nome, entradas_.size());
  entradas_.push_back(Entrada{std::move(nome), std::move(tag)});
}

bool Compound::apagar(std::string_view nome) {
  auto it = indice_.find(std::string(nome));
  if (it == indice_.end()) return false;
  entradas_.erase(entradas_.begin() + static_cast<std::ptrdiff_t>(it->second));
  reindexar();
  return true;
}

void Compound::reindexar() {
  indice_.clear();
  for (std::size_t i = 0; i < entradas_.size(); ++i) indice_.emplace(entradas_[i].nome, i);
}

const std::vector<Entrada>& Compound::entradas() const { return entradas_; }
bool Compound::operator==(const Compound& o) const { return entradas_ == o.entradas_; }
bool Lista::operator==(const Lista& o) const { return tipo == o.tipo && itens == o.itens; }
Valor::Valor(Lista x) : v(std::move(x)) {}

// ---- Valor

std::int64_t Valor::inteiro() const {
  if (auto p = std::get_if<std::int64_t>(&v)) return *p;
  falhar("NBT: o valor não é um número inteiro");
}
double Valor::real() const {
  if (auto p = std::get_if<double>(&v)) return *p;
  falhar("NBT: o valor não é um número real");
}
const std::string& Valor::texto() const {
  if (auto p = std::get_if<std::string>(&v)) return *p;
  falhar("NBT: o valor não é um texto");
}
Compound& Valor::compound() {
  if (auto p = std::get_if<Compound>(&v)) return *p;
  falhar("NBT: o valor não é um compound");
}
const Compound& Valor::compound() const {
  if (auto p = std::get_if<Compound>(&v)) return *p;
  falhar("NBT: o valor não é um compound");
}
Lista& Valor::lista() {
  if (auto p = std::get_if<Lista>(&v)) return *p;
  falhar("NBT: o valor não é uma lista");
}
const Lista& Valor::lista() const {
  if (auto p = std::get_if<Lista>(&v)) return *p;
  falhar("NBT: o valor não é uma lista");
}

// ---- entry points

Compound nbt_ler(std::string_view dados, const LimitesNbt& limites) {
  std::string descomprimido;
  if (eh_gzip(dados)) {
    descomprimido = gunzip(dados, limites.descomprimido);
    dados = descomprimido;
  }
  Leitor l(dados, limites.memoria);
  if (dados.empty() || static_cast<unsigned char>(dados[0]) != COMPOUND)
    falhar("NBT: a raiz não é um compound");
  l.numero<std::uint8_t>();
  l.s();
  return std::move(l.valor(COMPOUND, 0).compound());
}

std::string nbt_escrever_cru(const Compound& raiz) {
  std::string out("\x0A\x00\x00", 3);
  escrever(out, COMPOUND, Valor(raiz), 0);
  return out;
}

std::string nbt_escrever(const Compound& raiz) { return gzip(nbt_escrever_cru(raiz)); }

// ---- value helpers

Tag _b(bool v) { return {BYTE, Valor(std::int64_t{v ? 1 : 0})}; }
Tag _b(std::int64_t v) { return {BYTE, Valor(v)}; }
Tag _b(double v) { return {BYTE, Valor(inteiro_de(v))}; }
Tag _b(int v) { return {BYTE, Valor(v)}; }
Tag _i(int v) { return {INT, Valor(v)}; }
Tag _l(int v) { return {LONG, Valor(v)}; }
Tag _i(double v) { return {INT, Valor(inteiro_de(v))}; }
Tag _i(std::int64_t v) { return {INT, Valor(v)}; }
Tag _i(std::string_view v) { return {INT, Valor(inteiro_de(v))}; }
Tag _l(double v) { return {LONG, Valor(inteiro_de(v))}; }
Tag _l(std::int64_t v) { return {LONG, Valor(v)}; }
Tag _l(std::string_view v) { return {LONG, Valor(inteiro_de(v))}; }
Tag _f(double v) { return {FLOAT, Valor(v)}; }
Tag _f(std::string_view v) { return {FLOAT, Valor(real_de(v))}; }
Tag _d(double v) { return {DOUBLE, Valor(v)}; }
Tag _d(std::string_view v) { return {DOUBLE, Valor(real_de(v))}; }
Tag _s(std::string v) { return {STRING, Valor(std::move(v))}; }
Tag _s(std::int64_t v) { return {STRING, Valor(std::to_string(v))}; }
Tag _c(Compound d) { return {COMPOUND, Valor(std::move(d))}; }
Tag _lista(int tipo, std::vector<Valor> itens) { return {LIST, Valor(Lista{tipo, std::move(itens)})}; }

}  // namespace programa::nbt
