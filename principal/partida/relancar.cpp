#include "principal/partida/relancar.hpp"

#include <algorithm>

#include "nucleo/json.hpp"
#include "nucleo/numeros.hpp"
#include "nucleo/texto.hpp"
#include "principal/comum/texto_de_valor.hpp"
#include "principal/comum/texto_falha.hpp"
#include "programa/janelas/janela_win.hpp"

namespace principal {
namespace {

using json = nlohmann::ordered_json;

std::string env_de(const PlataformaRelancar& p, const std::string& nome) {
  auto v = p.ler_env ? p.ler_env(nome) : std::nullopt;
  return v ? *v : std::string();
}

// A setting in its usual text (Python's str: text as is, null as None), or `padrao` when absent.
// The settings file as the relaunch steps read it (no defaults): an empty table when missing.
json ler_cfg(const PlataformaRelancar& p) {
  auto texto = p.ler_config ? p.ler_config() : std::nullopt;
  if (!texto) return json::object();
  json cfg = nucleo::ler_json_limitado(*texto);
  if (!cfg.is_object()) throw nucleo::ErroJson("config.json não é um objeto");
  return cfg;
}

// No rights after asking: remembered for this run and the copies it starts, and told.
void recusado(const PlataformaRelancar& p, const std::string& aviso) {
  if (p.marcar_recusado) p.marcar_recusado();
  p.definir_env("LUMASTREX_ADMIN_RECUSADO", "1");
  p.imprimir(aviso);
}

}  // namespace

bool pedir_administrador(const PlataformaRelancar& p) {
  if (!p.integracao_carregada) return false;
  bool eh_admin = p.eh_administrador && p.eh_administrador();
  if (p.marcar_admin) p.marcar_admin(eh_admin);
  json cfg = json::object();
  try {
    cfg = ler_cfg(p);
  } catch (...) {
    cfg = json::object();
  }
  Ambiente env;
  for (const char* n : {"LUMASTREX_SEM_ADMIN", "TF_EVENTS", programa::janela_win::VAR_EXE_FUNDO, "LUMASTREX_FUNDO",
                        "LUMASTREX_ADMIN_RECUSADO"})
    env[n] = env_de(p, n);
  // The copy the system said yes for: it never asks again. Still without the rights (a yes that
  // gave none), it goes on as after a "no", and says so.
  if (std::find(p.args.begin(), p.args.end(), MARCA_REABERTA_ADMIN) != p.args.end()) {
    if (eh_admin || !p.e_windows) return false;
    recusado(p, "O Windows abriu esta cópia como administrador, mas ela continua sem a permissão: não vou "
                "pedir de novo. O programa abre assim mesmo, sem a permissão de administrador.");
    return false;
  }
  if (!programa::janela_win::deve_pedir_administrador(cfg, p.args, env, p.e_windows, eh_admin)) return false;
  if (p.pode_virar_admin_sem_senha && !p.pode_virar_admin_sem_senha()) return false;
  if (!p.porta_livre()) return false;
  p.imprimir("Pedindo permissão de administrador ao Windows (vai aparecer uma tela 'Deseja "
             "permitir...?'; clique em Sim)...");
  std::vector<std::string> extras;
  if (env_de(p, "LUMASTREX_COM_JANELA") == "1") extras.push_back("--com-janela");
  extras.push_back(MARCA_REABERTA_ADMIN);
  bool aceito = false;
  try {
    aceito = p.reabrir_como_administrador(extras);
  } catch (...) {
    aceito = false;
  }
  if (aceito) {
    p.imprimir("Pronto: o programa abriu como administrador. Esta janela pode fechar.");
    p.esperar(1.5);
    return true;
  }
  recusado(p, "Sem permissão de administrador: o programa abre assim mesmo, mas pode não conseguir "
              "ler/ficar por cima de alguns programas que estejam como administrador. Para pedir "
              "de novo, feche e abra o programa.");
  return false;
}

bool ir_para_segundo_plano(const PlataformaRelancar& p) {
  if (p.sem_janela || env_de(p, "LUMASTREX_COM_JANELA") == "1") return false;
  json cfg;
  try {
    cfg = ler_cfg(p);
  } catch (...) {
    return false;
  }
  if (cfg.contains("segundo_plano") && !nucleo::verdadeiro(cfg["segundo_plano"])) return false;
  std::string nick = nucleo::strip(texto_python_da_chave(cfg, "jogador", ""));
  std::string modo = nucleo::minusculas(nucleo::strip(texto_python_da_chave(cfg, "painel_modo", "app")));
  if ((nick.empty() || nick == "SEU_NICK_AQUI") && modo == "desligado") return false;
  auto faltando = p.componentes_faltando ? p.componentes_faltando() : std::vector<std::string>{};
  std::string exe = p.exe_sem_janela ? p.exe_sem_janela() : std::string();
  if (!p.porta_livre()) {
    p.imprimir("O programa já está aberto neste computador (ícone perto do relógio). Abrindo o "
               "painel...");
    if (env_de(p, "TF_EVENTS").empty() && env_de(p, "LUMASTREX_SEM_NAVEGADOR").empty()) {
      try {
        p.abrir_url_painel("http://127.0.0.1:" + std::to_string(p.porta_do_painel(cfg)) + "/",
                           modo);
      } catch (...) {
      }
    }
    p.esperar(2.0);
    return true;
  }
  if (!faltando.empty() || exe.empty()) {
    std::string motivo;
    if (!faltando.empty()) {
      motivo = "faltou instalar: ";
      for (std::size_t i = 0; i < faltando.size(); ++i) motivo += (i ? ", " : "") + faltando[i];
    } else {
      motivo = "não achei o programa sem janela";
    }
    p.imprimir("Segundo plano indisponível agora (" + motivo + "); vou ficar nesta janela preta.");
    p.imprimir("Para o ícone na bandeja, deixe o INICIAR.bat instalar tudo (precisa de internet).");
    return false;
  }
  PlataformaRelancar::Copia copia;
  try {
    copia = p.iniciar_copia(p.comando_programa(exe),
                            {{"LUMASTREX_FUNDO", "1"}});
  } catch (const std::exception&) {
    p.imprimir("Não consegui abrir em segundo plano (" + motivo_da_falha(std::current_exception()) +
               "); vou ficar nesta janela preta.");
    return false;
  }
  for (int volta = 0; volta < 40; ++volta) {
    p.esperar(0.25);
    if (copia.terminou()) break;
    if (!p.porta_livre()) {
      p.imprimir("Pronto! O programa está rodando em segundo plano.");
      p.imprimir("Procure o ícone perto do relógio (seta ^ ao lado da hora). O painel abre "
                 "sozinho.");
      p.esperar(2.5);
      return true;
    }
  }
  p.imprimir("O programa não subiu em segundo plano; vou ficar nesta janela preta.");
  if (!copia.terminou()) {
    try {
      copia.matar();
    } catch (...) {
    }
  }
  return false;
}

}  // namespace principal
