// The text of a caught failure, as the console and the diary show it.
#pragma once
#include <exception>
#include <string>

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

// For a line on screen: the user's words alone (an HTTP failure's reason without the library's
// own words, which stay in the diary); what() for anything else.
inline std::string motivo_da_falha(const std::exception_ptr& e) {
  try {
    std::rethrow_exception(e);
  } catch (const plataforma::ErroHttp& x) {
    return x.motivo();
  } catch (const std::exception& x) {
    return x.what();
  } catch (...) {
    return "erro desconhecido";
  }
}

}  // namespace principal
