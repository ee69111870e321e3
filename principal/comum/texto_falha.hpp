// The text of a caught failure, as the console and the diary show it.
#pragma once
#include <exception>
#include <filesystem>
#include <new>
#include <string>
#include <system_error>

#include <boost/system/system_error.hpp>

#include "nucleo/arquivos.hpp"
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
  } catch (const std::exception& x) {
    return x.what();
  } catch (...) {
    return "erro desconhecido";
  }
}

}  // namespace principal
