// The tests' process starts try again only when Wine's start failed for a passing reason, a bounded
// number of times, and then start the program as a first try would.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "apoio/novas_tentativas.hpp"
#include "apoio/processo.hpp"
#include "apoio/wine.hpp"

#ifdef _WIN32
#include <windows.h>

#include "apoio/importacao.hpp"
#endif

namespace {

constexpr unsigned long INTERNO = 1359;  // ERROR_INTERNAL_ERROR, Wine's answer to a start that ended early
constexpr unsigned long SEM_ARQUIVO = 2;  // ERROR_FILE_NOT_FOUND

TEST(InicioDosTestes, NovasTentativasSoParaOErroQuePassaEAteOLimite) {
  struct Caso {
    const char* nome;
    std::vector<unsigned long> respostas;  // what each try answers, in order
    int vezes;
    unsigned long fim;
    int tentativas;
  };
  const Caso casos[] = {
      {"começa na primeira", {0}, 5, 0, 1},
      {"passa na terceira", {INTERNO, INTERNO, 0}, 5, 0, 3},
      {"passa na última permitida", {INTERNO, INTERNO, INTERNO, INTERNO, 0}, 5, 0, 5},
      {"não passa: para no limite com o erro", {INTERNO, INTERNO, INTERNO, INTERNO, INTERNO, 0}, 5, INTERNO, 5},
      {"outro erro: nenhuma tentativa mais", {SEM_ARQUIVO, 0}, 5, SEM_ARQUIVO, 1},
      {"outro erro depois do que passa", {INTERNO, SEM_ARQUIVO, 0}, 5, SEM_ARQUIVO, 2},
      {"uma vez só", {INTERNO, 0}, 1, INTERNO, 1},
  };
  for (const auto& c : casos) {
    int feitas = 0, pausas = 0, pausas_antes_da_ultima = -1;
    const unsigned long r = apoio::iniciar_com_novas_tentativas(
        [&] {
          pausas_antes_da_ultima = pausas;
          return c.respostas.at(static_cast<std::size_t>(feitas++));
        },
        [](unsigned long e) { return e == INTERNO; }, c.vezes, [&] { ++pausas; });
    EXPECT_EQ(r, c.fim) << c.nome;
    EXPECT_EQ(feitas, c.tentativas) << c.nome;
    // A pause before each new try, none after the last.
    EXPECT_EQ(pausas, c.tentativas - 1) << c.nome;
    EXPECT_EQ(pausas_antes_da_ultima, c.tentativas - 1) << c.nome;
  }
}

TEST(InicioDosTestes, SoOErroInternoDoWinePassa) {
  // Windows documents no such passing error, and Linux has no CreateProcessW.
  EXPECT_EQ(apoio::inicio_falhou_de_passagem(INTERNO), apoio::sob_wine());
  for (const unsigned long e : {0ul, SEM_ARQUIVO, 5ul, 8ul, 193ul, 1455ul})
    EXPECT_FALSE(apoio::inicio_falhou_de_passagem(e)) << e;
}

#ifdef _WIN32
using CreateProcessWFn = BOOL(WINAPI*)(LPCWSTR, LPWSTR, LPSECURITY_ATTRIBUTES, LPSECURITY_ATTRIBUTES, BOOL, DWORD,
                                       LPVOID, LPCWSTR, LPSTARTUPINFOW, LPPROCESS_INFORMATION);
CreateProcessWFn create_process_do_sistema = nullptr;
int falhas_a_dar = 0;
DWORD erro_a_dar = 0;
int chamadas = 0;

// The first `falhas_a_dar` calls fail with `erro_a_dar`, as Wine's start that ended early does.
BOOL WINAPI falhar_e_depois_iniciar(LPCWSTR exe, LPWSTR linha, LPSECURITY_ATTRIBUTES ap, LPSECURITY_ATTRIBUTES at,
                                    BOOL herdar, DWORD flags, LPVOID amb, LPCWSTR pasta, LPSTARTUPINFOW si,
                                    LPPROCESS_INFORMATION pi) {
  ++chamadas;
  if (falhas_a_dar > 0) {
    --falhas_a_dar;
    ::SetLastError(erro_a_dar);
    return FALSE;
  }
  return create_process_do_sistema(exe, linha, ap, at, herdar, flags, amb, pasta, si, pi);
}

TEST(InicioDosTestes, ProgramaIniciadoDepoisDasFalhasQuePassamComSuasSaidas) {
  apoio::TrocaDeImportacao troca{"kernel32.dll", "CreateProcessW", reinterpret_cast<void*>(&falhar_e_depois_iniciar)};
  create_process_do_sistema = reinterpret_cast<CreateProcessWFn>(troca.original());
  const auto opcoes = [] {
    apoio::Processo::Opcoes o;
    o.argumentos = {"falar", "saida", "erros", "3"};
    return o;
  };
  struct Caso {
    const char* nome;
    int falhas;
    DWORD erro;
    bool comeca;
    int chamadas;
  };
  const bool wine = apoio::sob_wine();
  const Caso casos[] = {
      {"sem falha", 0, 0, true, 1},
      {"duas falhas do Wine", 2, ERROR_INTERNAL_ERROR, wine, wine ? 3 : 1},
      {"o Wine falha todas as vezes", 100, ERROR_INTERNAL_ERROR, false, wine ? apoio::VEZES_DO_INICIO : 1},
      {"outro erro", 1, ERROR_ACCESS_DENIED, false, 1},
  };
  for (const auto& c : casos) {
    falhas_a_dar = c.falhas;
    erro_a_dar = c.erro;
    chamadas = 0;
    if (c.comeca) {
      // The try that started has pipes of its own, wired to what the program writes.
      apoio::Processo p(apoio::CAMINHO_FILHO, opcoes());
      EXPECT_EQ(p.esperar(std::chrono::seconds(120)), 3) << c.nome;
      EXPECT_EQ(p.saida(), "saida") << c.nome;
      EXPECT_EQ(p.erros(), "erros") << c.nome;
    } else {
      std::string erro;
      try {
        apoio::Processo p(apoio::CAMINHO_FILHO, opcoes());
      } catch (const std::runtime_error& e) {
        erro = e.what();
      }
      EXPECT_NE(erro.find("CreateProcessW falhou"), std::string::npos) << c.nome << ": " << erro;
      // The tries are told when a passing error did not pass.
      EXPECT_EQ(erro.find("vezes)") != std::string::npos, wine && c.erro == ERROR_INTERNAL_ERROR)
          << c.nome << ": " << erro;
    }
    EXPECT_EQ(chamadas, c.chamadas) << c.nome;
  }
}
#endif

}  // namespace
