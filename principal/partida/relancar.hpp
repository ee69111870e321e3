// Before the normal run starts, the process may hand its place to a new copy of itself: one with
// administrator rights (when the phone access needs them), or, in the script build started from a
// console, one without a console window. Either hand-over ends this process with exit code 77.
//
// Linux never asks for rights and the built program never relaunches into the background; both
// decisions are kept whole and pure so that they can be tested with the platform facts given.
#pragma once
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace principal {

// The decision itself lives with the Windows integration (programa::janela_win).
using Ambiente = std::map<std::string, std::string>;

// The argument the elevated relaunch gives its new copy: that copy never asks again.
inline constexpr const char* MARCA_REABERTA_ADMIN = "--reaberta-admin";

// Everything the two steps ask of the platform and the program; tests give fakes.
struct PlataformaRelancar {
  bool integracao_carregada = false;  // the Windows-integration functions
  bool e_windows = false;
  bool compilado = true;              // the built executable
  bool sem_janela = true;             // SEM_JANELA
  std::vector<std::string> args;
  std::function<std::optional<std::string>(const std::string&)> ler_env;
  std::function<void(const std::string&, const std::string&)> definir_env;
  // config.json as text; nothing when the file does not exist; throws when unreadable.
  std::function<std::optional<std::string>()> ler_config;
  std::function<bool()> eh_administrador;
  // The process's administrator record (`ADMIN`): `eh` and `recusado`.
  std::function<void(bool)> marcar_admin;
  std::function<void()> marcar_recusado;
  std::function<bool()> pode_virar_admin_sem_senha;
  std::function<bool(const std::vector<std::string>& extras)> reabrir_como_administrador;
  std::function<bool()> porta_livre;
  std::function<void(const std::string&)> imprimir;  // one line
  std::function<void(double)> esperar;
  // The background step's parts.
  std::function<std::vector<std::string>()> componentes_faltando;
  std::function<std::string()> exe_sem_janela;
  std::function<int(const nlohmann::ordered_json& cfg)> porta_do_painel;
  std::function<void(const std::string& url, const std::string& modo)> abrir_url_painel;
  // Starts the windowless copy; throws with the failure's text when it cannot.
  struct Copia {
    std::function<bool()> terminou;
    std::function<void()> matar;
  };
  std::function<Copia(const std::vector<std::string>& cmd, const Ambiente& extra)> iniciar_copia;
  std::function<std::vector<std::string>(const std::string& exe)> comando_programa;
};

bool pedir_administrador(const PlataformaRelancar& p);
bool ir_para_segundo_plano(const PlataformaRelancar& p);

}  // namespace principal
