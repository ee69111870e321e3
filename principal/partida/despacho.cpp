#include "principal/partida/despacho.hpp"

#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "nucleo/arquivos.hpp"
#include "nucleo/json.hpp"
#include "plataforma/ambiente.hpp"
#include "plataforma/processos.hpp"
#include "principal/comum/compartilhado.hpp"
#include "principal/comum/pastas.hpp"

namespace principal {

int janela_indisponivel(const std::vector<std::string>&) {
  throw std::runtime_error("a janela própria ainda não está disponível nesta versão");
}

int autoteste_indisponivel() {
  std::cout << "AUTOTESTE-FALHOU: o autoteste ainda não está disponível nesta versão" << std::endl;
  return 1;
}

std::pair<bool, std::string> instalador_indisponivel(const nlohmann::ordered_json&) {
  return {false, "o instalador do mod corrigido ainda não está disponível nesta versão"};
}

Estradas& ESTRADAS() {
  static Estradas e = [] {
    Estradas r;
    r.esperar_pid = [](std::string_view pid) { plataforma::esperar_processo(pid, 30.0); };
    return r;
  }();
  return e;
}

nlohmann::ordered_json ler_config_cru(const std::filesystem::path& caminho) {
  try {
    auto j = nucleo::ler_json_arquivo(caminho);
    if (j.is_object()) return j;
  } catch (...) {
  }
  return nlohmann::ordered_json::object();
}

namespace {
int estrada_janela(const std::function<int(const std::vector<std::string>&)>& rodar,
                   const std::vector<std::string>& args) {
  try {
    return rodar(args);
  } catch (const Interrompido&) {
    throw;
  } catch (...) {
    return 5;
  }
}
}  // namespace

int despachar(const std::vector<std::string>& args) {
  auto& e = ESTRADAS();
  if (tem_opcao(args, "--janela")) return estrada_janela(e.janela_painel, args);
  if (tem_opcao(args, "--janela-vidro")) return estrada_janela(e.janela_vidro, args);
  if (tem_opcao(args, "--autoteste")) return e.autoteste();
  if (tem_opcao(args, "--instalar-mod")) {
    auto [ok, texto] = e.instalar_mod_corrigido(ler_config_cru(CONFIG_PATH));
    std::cout << (ok ? "\nOK: " : "\nNÃO FOI POSSÍVEL: ") << texto << "\n" << std::endl;
    return ok ? 0 : 1;
  }
  if (const char* pid = std::getenv("LUMASTREX_ESPERAR_PID"); pid && *pid) e.esperar_pid(pid);
  if (tem_opcao(args, "--com-janela")) plataforma::definir_variavel("LUMASTREX_COM_JANELA", "1");
  try {
    if (e.pedir_administrador()) return 77;
    if (e.ir_para_segundo_plano()) return 77;
    return e.rodar_main();
  } catch (const Interrompido&) {
    _FIM.definir("Ctrl+C");
    return 0;
  }
}

}  // namespace principal
