#include "principal/comum/tipo_excecao.hpp"

#include "nucleo/threads.hpp"

namespace principal {

std::string nome_do_tipo(const std::exception& e) { return nucleo::nome_do_tipo(e); }

std::string tipo_e_texto_atual() { return nucleo::tipo_e_texto_atual(); }

}  // namespace principal
