// What parsing a text takes from the allocator, counted on every allocation of the parsing thread,
// against the estimate made from the bytes before: never more, for every shape of document that
// costs much (short texts, empty lists, numbers, members, long texts, large objects), and not so
// loose that a body of ordinary values would be refused.
#include <gtest/gtest.h>

#include <algorithm>

#include <cstdlib>
#include <new>
#include <string>

#include "nucleo/json.hpp"

// ThreadSanitizer's runtime brings its own global operator new, which cannot be replaced beside it.
#if defined(__SANITIZE_THREAD__)
#define SANITIZADOR_DE_THREADS 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define SANITIZADOR_DE_THREADS 1
#endif
#endif

#if defined(__GLIBC__) && !defined(SANITIZADOR_DE_THREADS)
#include <malloc.h>

namespace {

thread_local bool contando = false;
thread_local long long em_uso = 0;
thread_local long long pico = 0;

void anotar(void* p, bool entra) {
  if (!contando || !p) return;
  const auto n = static_cast<long long>(malloc_usable_size(p));
  em_uso += entra ? n : -n;
  if (em_uso > pico) pico = em_uso;
}

}  // namespace

// Every allocation of the program goes through here; only the thread that counts is counted.
void* operator new(std::size_t n) {
  void* p = std::malloc(n ? n : 1);
  if (!p) throw std::bad_alloc();
  anotar(p, true);
  return p;
}
void* operator new[](std::size_t n) { return operator new(n); }
// The forms that do not throw come here too: the library's temporary buffers (a stable sort's) are
// taken with them and given back through the plain delete below, so all must share one allocator.
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  void* p = std::malloc(n ? n : 1);
  anotar(p, true);
  return p;
}
void* operator new[](std::size_t n, const std::nothrow_t& t) noexcept { return operator new(n, t); }
void operator delete(void* p, const std::nothrow_t&) noexcept { operator delete(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { operator delete(p); }
void operator delete(void* p) noexcept {
  anotar(p, false);
  std::free(p);
}
void operator delete[](void* p) noexcept { operator delete(p); }
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }
void operator delete[](void* p, std::size_t) noexcept { operator delete(p); }

namespace {

// The most the parse of `texto` held at once, in the allocator's own sizes, by the reader as it
// runs and by the library's reader it falls back to (the estimate must cover both roads).
long long pico_ao_ler(const std::string& texto) {
  long long maior = 0;
  for (const bool biblioteca : {false, true}) {
    em_uso = pico = 0;
    contando = true;
    {
      nucleo::json v = biblioteca ? nucleo::detalhe::ler_json_biblioteca(texto) : nucleo::ler_json(texto);
    }
    contando = false;
    maior = std::max(maior, pico);
  }
  return maior;
}

std::string repetido(std::string_view abre, std::string_view item, std::string_view fecha, std::size_t n) {
  std::string t(abre);
  while (t.size() < n) t.append(item).push_back(',');
  t.pop_back();
  return t.append(fecha);
}

TEST(JsonMemoria, EstimativaCobreOQueALeituraPedeDoAlocador) {
  struct Caso {
    std::string nome, texto;
  };
  const std::size_t n = 1'000'000;
  std::string objeto = "{";
  for (int i = 0; objeto.size() < n; ++i) objeto += "\"chave_comprida_" + std::to_string(i) + "\": [1, \"xyz\"],";
  objeto.back() = '}';
  const Caso casos[] = {
      {"textos curtos", repetido("[", "\"abcde\"", "]", n)},
      {"textos vazios", repetido("[", "\"\"", "]", n)},
      {"textos de 17", repetido("[", "\"abcdefghijklmnopq\"", "]", n)},
      {"listas vazias", repetido("[", "[]", "]", n)},
      {"objetos vazios", repetido("[", "{}", "]", n)},
      {"números", repetido("[", "1", "]", n)},
      {"números longos", repetido("[", std::string(300, '7'), "]", n)},
      {"membros", repetido("[", "{\"a\":\"\"}", "]", n)},
      {"objeto grande", "[" + objeto + "," + objeto + "]"},
      {"um texto longo", "{\"dados\": \"" + std::string(n, 'Q') + "\"}"},
      {"fundo", std::string(60, '[') + repetido("", "\"abc\"", "", n) + std::string(60, ']')},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    const std::size_t estimado = nucleo::memoria_json(c.texto);
    const long long pedido = pico_ao_ler(c.texto);
    EXPECT_GE(static_cast<long long>(estimado), pedido);
    EXPECT_LE(static_cast<long long>(estimado), 4 * pedido);
    // The limit refuses exactly what the estimate puts above it.
    nucleo::LimitesJson lim;
    lim.bytes = lim.valores = lim.chaves_objeto = 1u << 30;
    lim.memoria = estimado;
    EXPECT_EQ(nucleo::conferir_limites_json(c.texto, lim), "");
    lim.memoria = estimado - 1;
    EXPECT_NE(nucleo::conferir_limites_json(c.texto, lim).find("JSON ocuparia memória demais"), std::string::npos);
  }
}

}  // namespace

#elif defined(SANITIZADOR_DE_THREADS)

TEST(JsonMemoria, EstimativaCobreOQueALeituraPedeDoAlocador) {
  GTEST_SKIP() << "sob o ThreadSanitizer o operator new é o dele: não há como contar o que a leitura pede";
}

#endif

