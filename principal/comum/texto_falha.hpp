// The text of a caught failure, as the console and the diary show it.
#pragma once
#include <exception>
#include <filesystem>
#include <new>
#include <string>
#include <system_error>

#include <boost/system/system_error.hpp>
#include <nlohmann/json.hpp>

#include "nucleo/arquivos.hpp"
#include "nucleo/threads.hpp"
#include "plataforma/erro_rede.hpp"
#include "plataforma/http_cliente.hpp"

namespace principal {

// Its what(), or "erro desconhecido" for a failure that is not a std::exception.
inline std::string texto_da_falha(const std::exception_ptr& e) {
  try {
    std::rethrow_exception(e);
  } catch (const std::exception& x) {
    return x.what();
  } catch (...) {
    return "erro desconhecido";
  }
}

// Where nlohmann's parse error stopped, in the user's words: its message's line and column
// ("parse error at line 3, column 5: ..."), else the byte it counts.
inline std::string lugar_do_erro_json(const nlohmann::json::parse_error& x) {
  const std::string m = x.what();
  const auto l = m.find("at line ");
  const auto c = m.find(", column ", l == std::string::npos ? 0 : l);
  if (l != std::string::npos && c != std::string::npos) {
    std::size_t i = l + 8, j = c + 9;
    std::string linha, coluna;
    while (i < m.size() && m[i] >= '0' && m[i] <= '9') linha += m[i++];
    while (j < m.size() && m[j] >= '0' && m[j] <= '9') coluna += m[j++];
    if (!linha.empty() && !coluna.empty()) return "erro de formato na linha " + linha + ", coluna " + coluna;
  }
  return "erro de formato no byte " + std::to_string(x.byte);
}

// For a line on screen: the user's words alone (an HTTP, system or network failure's reason
// without the library's own words, which stay in the diary); what() for the program's own.
inline std::string motivo_da_falha(const std::exception_ptr& e) {
  try {
    std::rethrow_exception(e);
  } catch (const plataforma::ErroHttp& x) {
    return x.motivo();
  } catch (const std::filesystem::filesystem_error& x) {
    const auto u8 = x.path1().u8string();
    return nucleo::texto_do_erro(x.code()) + (u8.empty() ? "" : ": " + std::string(u8.begin(), u8.end()));
  } catch (const std::system_error& x) {
    return nucleo::texto_do_erro(x.code());
  } catch (const boost::system::system_error& x) {
    return plataforma::motivo_do_erro_rede(x.code());
  } catch (const std::bad_alloc&) {
    return "memória insuficiente";
  } catch (const nlohmann::json::parse_error& x) {
    return lugar_do_erro_json(x);
  } catch (const nlohmann::json::exception&) {
    // A value of the wrong kind or a missing one: the library's words name its own internals.
    return "um valor do JSON não tem o formato esperado";
  } catch (const std::exception& x) {
    return x.what();
  } catch (...) {
    return "erro desconhecido";
  }
}

// Inside a catch handler, through `diario(tag, texto, problema)`: a problem entry "texto + motivo"
// (a problem entry also reaches the panel's board and a console answer, so it carries the reason
// alone), then, when it says more, the failure's type and full text in an entry that stays in the
// diary file. `motivo`: by default motivo_da_falha's.
template <class Diario>
void diario_da_falha(const Diario& diario, std::string_view tag, const std::string& texto,
                     std::string motivo = {}) {
  if (motivo.empty()) motivo = motivo_da_falha(std::current_exception());
  const std::string completa = nucleo::tipo_e_texto_atual();
  diario(tag, texto + motivo, true);
  if (completa != motivo) diario(tag, texto + completa, false);
}

}  // namespace principal
