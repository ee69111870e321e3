// The relaunch decisions (administrator rights, the background copy) with this computer's facts.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "nucleo/arquivos.hpp"
#include "plataforma/ambiente.hpp"
#include "principal/comum/compartilhado.hpp"
#include "principal/comum/painel_porta.hpp"
#include "principal/comum/pastas.hpp"
#include "principal/partida/celular_janelas_programa.hpp"
#include "principal/partida/instancia_unica.hpp"
#include "principal/partida/partida_programa.hpp"
#include "principal/partida/relancar.hpp"
#include "programa/dados/caminhos.hpp"
#include "programa/janelas/janela_win.hpp"

namespace principal {

namespace {

PlataformaRelancar relancar_deste_computador(const std::vector<std::string>& args) {
  PlataformaRelancar p;
  programa::janela_win::JanelaWin& win = programa::janela_win::do_sistema();
  // Only Windows asks for administrator rights.
  p.integracao_carregada = true;
  p.e_windows = win.e_windows();
  p.compilado = _COMPILADO;
  // The built program is the windowless one: it never relaunches itself into the background.
  p.sem_janela = SEM_JANELA || _COMPILADO;
  p.args = args;
  p.ler_env = [](const std::string& n) -> std::optional<std::string> {
    const char* v = std::getenv(n.c_str());
    if (!v) return std::nullopt;
    return std::string(v);
  };
  p.definir_env = [](const std::string& n, const std::string& v) { plataforma::definir_variavel(n, v); };
  p.ler_config = []() -> std::optional<std::string> {
    std::error_code ec;
    if (!std::filesystem::exists(CONFIG_PATH, ec)) return std::nullopt;
    return nucleo::ler_bytes(CONFIG_PATH);
  };
  p.eh_administrador = [&win] { return win.eh_administrador(); };
  p.pode_virar_admin_sem_senha = [&win] { return win.pode_virar_admin_sem_senha(); };
  // The built program starts its own executable again, from the program folder.
  p.reabrir_como_administrador = [&win](const std::vector<std::string>& extras) {
    return win.reabrir_como_administrador(std::nullopt, extras, BASE_DIR, programa::exe_do_programa());
  };
  p.marcar_admin = [](bool eh) { ADMIN.eh = eh; };
  p.marcar_recusado = [] {
    ADMIN.recusado = true;
    plataforma::definir_variavel("LUMASTREX_ADMIN_RECUSADO", "1");
  };
  p.porta_livre = [] { return _porta_livre(); };
  p.imprimir = [](const std::string& l) { std::cout << l << std::endl; };
  p.esperar = [](double s) { std::this_thread::sleep_for(std::chrono::duration<double>(s)); };
  // After the background relaunch, the new copy's panel is opened from here.
  p.porta_do_painel = [](const json& cfg) { return porta_do_painel_aberto(DADOS_DIR, cfg); };
  p.abrir_url_painel = [](const std::string& url, const std::string& modo) { abrir_painel_de_outra_copia(url, modo); };
  return p;
}

}  // namespace

bool pedir_administrador_do_programa(const std::vector<std::string>& args) {
  return pedir_administrador(relancar_deste_computador(args));
}

bool ir_para_segundo_plano_do_programa(const std::vector<std::string>& args) {
  return ir_para_segundo_plano(relancar_deste_computador(args));
}

}  // namespace principal
