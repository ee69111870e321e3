// The text of a caught failure, as the console and the diary show it.
#pragma once
#include <exception>
#include <string>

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

}  // namespace principal
