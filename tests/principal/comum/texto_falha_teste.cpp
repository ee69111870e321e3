// The reason of a caught failure as a line on screen shows it: the user's words, never the
// library's English or a C++ type name (those stay in the diary).
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <new>
#include <stdexcept>
#include <system_error>

#include <boost/asio/error.hpp>
#include <boost/system/system_error.hpp>
#include <nlohmann/json.hpp>

#include "plataforma/http_cliente.hpp"
#include "principal/comum/texto_falha.hpp"

namespace {

std::string motivo_de(const std::function<void()>& lancar) {
  try {
    lancar();
  } catch (...) {
    return principal::motivo_da_falha(std::current_exception());
  }
  return "nada foi lançado";
}

TEST(TextoFalha, MotivoNaTelaSemPalavrasDaBiblioteca) {
  const struct {
    const char* caso;
    std::function<void()> lancar;
    std::string esperado;
  } casos[] = {
      // What std::thread throws when the process limit is reached.
      {"tarefa que o sistema não criou",
       [] { throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again), "thread"); },
       "o sistema está sem recursos agora (limite de processos ou de memória)"},
      {"memória", [] { throw std::bad_alloc(); }, "memória insuficiente"},
      {"arquivo com o caminho",
       [] {
         throw std::filesystem::filesystem_error("cannot create directory", std::filesystem::u8path("/dados/cópia"),
                                                 std::make_error_code(std::errc::permission_denied));
       },
       "sem permissão: /dados/cópia"},
      {"rede",
       [] { throw boost::system::system_error(boost::asio::error::connection_refused, "connect"); },
       "a conexão foi recusada"},
      {"HTTP", [] { throw plataforma::ErroHttp(plataforma::ErroHttp::Tipo::conexao, "não consegui conectar", "não consegui conectar (Couldn't connect to server)"); },
       "não consegui conectar"},
      // A file the streamer edits by hand: where the error is, without the parser's English.
      {"JSON quebrado na terceira linha", [] { const nlohmann::json j = nlohmann::json::parse("{\n  \"a\": 1,\n  x\n}"); },
       "erro de formato na linha 3, coluna 3"},
      {"valor JSON de outro tipo", [] { (void)nlohmann::json(7).get<std::string>(); },
       "um valor do JSON não tem o formato esperado"},
      {"texto do próprio programa", [] { throw std::runtime_error("o arquivo de ações está vazio"); },
       "o arquivo de ações está vazio"},
      {"o que não é exceção", [] { throw 7; }, "erro desconhecido"},
  };
  for (const auto& c : casos) EXPECT_EQ(motivo_de(c.lancar), c.esperado) << c.caso;
}

}  // namespace
