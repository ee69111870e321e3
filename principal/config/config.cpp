#include "principal/config/config.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <stdexcept>
#include <system_error>

#include "nucleo/arquivos.hpp"
#include "nucleo/json.hpp"
#include "nucleo/numeros.hpp"
#include "nucleo/texto.hpp"
#include "principal/comum/compartilhado.hpp"
#include "principal/diario/diario.hpp"
#include "principal/comum/pastas.hpp"
#include "principal/comum/segundos.hpp"
#include "principal/comum/texto_de_valor.hpp"
#include "principal/comum/texto_falha.hpp"
#include "programa/dados/config_padrao.hpp"
#include "programa/dados/copia_seguranca.hpp"

namespace principal {

namespace fs = std::filesystem;
namespace pv = segundos;

namespace {

const char* const NAO_OBJETO = "o config.json precisa ser um objeto { ... }";

// The conversions of the adjustment steps; a value they cannot take stops the steps.
long long inteiro_exigido_da_config(const Json& v) {
  if (auto n = nucleo::para_inteiro(v)) return *n;
  throw std::runtime_error("não é um número inteiro: " + nucleo::dumps(v));
}

double real(const Json& v) {
  if (auto n = nucleo::para_real(v)) return *n;
  throw std::runtime_error("não é um número: " + nucleo::dumps(v));
}

// The key's current list, or an empty one when it is missing or false-like.
Json lista_da_chave(const Json& cfg, const char* chave) {
  auto it = cfg.find(chave);
  if (it == cfg.end() || !nucleo::verdadeiro(*it)) return Json::array();
  if (!it->is_array())
    throw std::runtime_error(std::string("'") + chave + "' precisa ser uma lista");
  return *it;
}

Json tabela_da_chave(const Json& cfg, const char* chave) {
  auto it = cfg.find(chave);
  if (it == cfg.end() || !nucleo::verdadeiro(*it)) return Json::object();
  if (!it->is_object())
    throw std::runtime_error(std::string("'") + chave + "' precisa ser uma tabela");
  return *it;
}

void tirar(Json& cfg, const char* chave, std::initializer_list<const char*> itens) {
  Json l = lista_da_chave(cfg, chave);
  Json r = Json::array();
  for (auto& e : l) {
    bool sai = false;
    for (const char* x : itens) sai = sai || (e.is_string() && e.get_ref<const std::string&>() == x);
    if (!sai) r.push_back(e);
  }
  cfg[chave] = std::move(r);
}

void por(Json& cfg, const char* chave, const Json& itens) {
  Json l = lista_da_chave(cfg, chave);
  for (const auto& x : itens)
    if (std::find(l.begin(), l.end(), x) == l.end()) l.push_back(x);
  cfg[chave] = std::move(l);
}

void por(Json& cfg, const char* chave, std::initializer_list<const char*> itens) {
  Json j = Json::array();
  for (const char* x : itens) j.push_back(x);
  por(cfg, chave, j);
}

Json valor_da_config(const Json& cfg, const char* chave) {
  auto it = cfg.find(chave);
  return it == cfg.end() ? Json() : *it;
}

void liberar_bloco(Json& cfg, const char* bloco) {
  Json regras = tabela_da_chave(cfg, "blocos_regras");
  if (!regras.contains(bloco))
    regras[bloco] = Json{{"overworld", true}, {"nether", true}, {"end", true}};
  cfg["blocos_regras"] = std::move(regras);
}

bool comeca_stronghold(const Json& zona) {
  if (!zona.is_object()) return false;
  auto it = zona.find("nome");
  std::string nome;
  if (it == zona.end())
    nome = "";
  else if (it->is_string())
    nome = it->get<std::string>();
  else
    nome = it->dump();
  return nucleo::minusculas(nome).rfind("stronghold", 0) == 0;
}

// One adjustment step: its changes and its message (empty: none).
using PassoAjuste = std::function<std::string(Json&, long long ver, const PadroesConfig&)>;

const std::vector<std::pair<int, PassoAjuste>>& PASSOS() {
  static const std::vector<std::pair<int, PassoAjuste>> passos = {
      {3,
       [](Json& c, long long ver, const PadroesConfig&) {
         std::string msg;
         if (ver < 2 && inteiro_exigido_da_config(valor_da_config(c, "foguetes_presente")) > 1) {
           c["foguetes_presente"] = 1;
           msg = "Ajuste automático: foguetes por presente agora = 1 (config.json atualizado).\n";
         }
         tirar(c, "blocos_proibidos", {"lava"});
         por(c, "blocos_proibidos", {"chain", "turtle_egg"});
         por(c, "padroes_proibidos", {"candle$"});
         return msg + "Ajuste automático: lava LIBERADA; velas, correntes e ovos de tartaruga bloqueados.";
       }},
      {4,
       [](Json& c, long long, const PadroesConfig&) {
         c["cooldown_por_pessoa_segundos"] = 20;
         if (real(valor_da_config(c, "intervalo_fila_longa")) < 5.0) c["intervalo_fila_longa"] = 5.0;
         return std::string("Ajuste automático: cooldown por pessoa = 20 s; mensagem do bloco dura 5 s.");
       }},
      {5,
       [](Json& c, long long, const PadroesConfig& p) {
         c["bloquear_end"] = false;
         por(c, "blocos_proibidos", p.nao100_blocos);
         por(c, "padroes_proibidos", p.nao100_padroes);
         return std::string(
             "Ajuste automático: End LIBERADO para os pedidos; blocos que não preenchem 100% "
             "(escada, laje, painel de vidro, cerca, muro...) bloqueados.");
       }},
      {6,
       [](Json& c, long long, const PadroesConfig&) {
         c["blocos_repetidos_apos"] = 5;
         tirar(c, "blocos_proibidos", {"powder_snow"});
         por(c, "blocos_proibidos", {"lava"});
         tirar(c, "padroes_proibidos", {"candle$"});
         por(c, "padroes_proibidos", {"candle_cake$"});
         return std::string(
             "Ajuste automático: um bloco pode repetir depois de 5 blocos; neve fofa e velas "
             "liberadas; lava só pelo presente.");
       }},
      {7,
       [](Json& c, long long, const PadroesConfig&) {
         c["segundos_entre_pedidos"] = 8;
         c["intervalo_fila_longa"] = 8.0;
         return std::string(
             "Ajuste automático: intervalo entre os blocos = 8 s (dá ~5 s de chão pronto). Mude "
             "com 'intervalo <segundos>' no console (aba Painel).");
       }},
      {8,
       [](Json& c, long long, const PadroesConfig&) {
         tirar(c, "padroes_proibidos", {"_fence$", "_fence_gate$"});
         tirar(c, "blocos_proibidos", {"soul_sand", "honey_block"});
         return std::string(
             "Ajuste automático: cercas, portões de cerca, areia das almas e bloco de mel LIBERADOS.");
       }},
      {9,
       [](Json& c, long long, const PadroesConfig&) {
         tirar(c, "padroes_proibidos", {"_stairs$", "_slab$", "_wall$"});
         c["altura_relevo_acima"] = 15;
         c["ate_a_bedrock"] = true;
         return std::string(
             "Ajuste automático: escadas de bloco, lajes e muros LIBERADOS; só 15 blocos para cima "
             "mudam; para baixo muda tudo até a bedrock.");
       }},
      {10,
       [](Json& c, long long, const PadroesConfig&) {
         por(c, "padroes_proibidos", {"_candle$"});
         tirar(c, "blocos_proibidos", {"candle"});
         return std::string(
             "Ajuste automático: velas coloridas bloqueadas; só a vela normal continua liberada.");
       }},
      {11,
       [](Json& c, long long, const PadroesConfig&) {
         liberar_bloco(c, "wither_skeleton_skull");
         return std::string("Ajuste automático: o crânio de esqueleto wither foi LIBERADO.");
       }},
      {12,
       [](Json& c, long long, const PadroesConfig&) {
         tirar(c, "blocos_sem_limite", {"gravel"});
         if (!nucleo::verdadeiro(valor_da_config(c, "grupos_repeticao")))
           c["grupos_repeticao"] = Json::array({Json::array({"sand", "red_sand", "gravel"})});
         return std::string(
             "Ajuste automático: areia e cascalho agora dividem a mesma espera (não saem um atrás do "
             "outro).");
       }},
      {13,
       [](Json& c, long long, const PadroesConfig&) {
         liberar_bloco(c, "cobweb");
         return std::string("Ajuste automático: a teia (cobweb) foi LIBERADA.");
       }},
      {14,
       [](Json& c, long long, const PadroesConfig& p) {
         por(c, "filtros_relevo_extra", lista_da_chave(p.padrao, "filtros_relevo_extra"));
         Json atual = valor_da_config(c, "maximo_filtros_automaticos");
         long long m = nucleo::verdadeiro(atual) ? inteiro_exigido_da_config(atual) : 2;
         c["maximo_filtros_automaticos"] = std::max<long long>(6, m);
         return std::string(
             "Ajuste automático: o programa passa a trocar também chunks antigas de teia, vela, "
             "vidro, slime e mel.");
       }},
      {15,
       [](Json& c, long long, const PadroesConfig&) {
         c["foguetes_compartilhar"] = 1;
         return std::string("Ajuste automático: cada compartilhamento solta 1 foguete.");
       }},
      {16,
       [](Json& c, long long, const PadroesConfig&) {
         Json atual = valor_da_config(c, "foguetes_compartilhar");
         long long n = nucleo::verdadeiro(atual) ? inteiro_exigido_da_config(atual) : 0;
         if (n <= 0) {
           c["foguetes_compartilhar_ligado"] = false;
           c["foguetes_compartilhar"] = 1;
         }
         auto it = c.find("foguetes_compartilhar_ligado");
         bool ligado = it == c.end() || nucleo::verdadeiro(*it);
         return std::string(
                    "Ajuste automático: foguetes por compartilhamento agora têm chave liga/desliga "
                    "no painel (") +
                (ligado ? "ligado" : "DESLIGADO") + ").";
       }},
      {17,
       [](Json& c, long long, const PadroesConfig&) {
         c["altura_relevo_acima"] = 200;
         c["ate_a_bedrock"] = true;
         return std::string(
             "Ajuste automático: a chunk inteira vira o bloco do chat (do topo até a bedrock; a "
             "bedrock não muda).");
       }},
      {18,
       [](Json& c, long long, const PadroesConfig&) {
         c["proteger_stronghold_ao_iniciar"] = false;
         c["stronghold_ao_vivo"] = false;
         c["bloquear_end"] = false;
         Json zonas = lista_da_chave(c, "zonas_protegidas");
         Json r = Json::array();
         for (auto& z : zonas)
           if (!comeca_stronghold(z)) r.push_back(z);
         c["zonas_protegidas"] = std::move(r);
         return std::string(
             "Ajuste automático: só o portal do End e a bedrock ficam protegidos (a Stronghold "
             "troca; o End troca).");
       }},
      {19,
       [](Json& c, long long, const PadroesConfig&) {
         c["chunk_inteira"] = true;
         return std::string();
       }},
      {20,
       [](Json& c, long long, const PadroesConfig&) {
         c["drops_sorteados"] =
             Json{{"chunks", false}, {"drops", false}, {"aleatorio", false}, {"comandos", false}};
         return std::string();
       }},
  };
  return passos;
}

void imprimir_linhas(const Imprimir& imprimir, const std::string& msg) {
  std::size_t i = 0;
  while (i <= msg.size()) {
    std::size_t f = msg.find('\n', i);
    if (f == std::string::npos) f = msg.size();
    imprimir(std::string_view(msg).substr(i, f - i));
    i = f + 1;
  }
}

fs::path com_sufixo(const fs::path& p, std::string_view sufixo) {
  fs::path r = p;
  r += std::string(sufixo);
  return r;
}

}  // namespace

void migrar_config(Json& cfg, const PadroesConfig& padroes, const Salvar& salvar,
                   const Imprimir& imprimir) {
  try {
    long long ver = inteiro_exigido_da_config(cfg.contains("versao_config") ? cfg["versao_config"] : Json(0));
    for (const auto& [n, passo] : PASSOS()) {
      if (ver >= n) continue;
      std::string msg = passo(cfg, ver, padroes);
      if (!msg.empty()) imprimir_linhas(imprimir, msg);
      cfg["versao_config"] = n;
      salvar(cfg);
    }
  } catch (const std::exception&) {
    imprimir("Aviso: não consegui atualizar o config.json (" + motivo_da_falha(std::current_exception()) + ")");
  }
}

std::string modo_do_chat(const Json& cfg) {
  if (!cfg.is_object()) return "chunks";
  auto it = cfg.find("modo_chat");
  if (it == cfg.end() || it->is_null()) return "chunks";
  return nucleo::minusculas(texto_de_valor(*it));
}

const std::vector<FaixaNumero>& FAIXAS_NUMEROS() {
  static const std::vector<FaixaNumero> faixas = {
      {"profundidade_abaixo", PROFUNDIDADE_MIN, PROFUNDIDADE_MAX, true, 24},
      {"altura_relevo_acima", 0, ACIMA_MAX, true, 200},
      {"altura_acima", 0, ACIMA_MAX, true, 0},
      {"blocos_repetidos_apos", 0, 100000, true, 5},
      {"foguetes_compartilhar", 0, 20, true, 1},
      {"segundos_entre_pedidos", 0, INTERVALO_MAX, false, 8},
      {"cooldown_por_pessoa_segundos", 0, 7 * 86400, false, 20},
      {"limpar_fila_a_cada_minutos", 0, MINUTOS_MAX, false, 0},
      {"reinicio_minutos_padrao", 0, MINUTOS_MAX, false, 10},
  };
  return faixas;
}

double na_faixa(std::string_view chave, double v) {
  for (const auto& f : FAIXAS_NUMEROS())
    if (f.chave == chave) return std::isnan(v) ? f.padrao : std::clamp(v, f.min, f.max);
  return v;
}

bool limitar_numeros(Json& cfg, std::vector<std::string>* avisos) {
  bool mudou = false;
  for (const auto& f : FAIXAS_NUMEROS()) {
    auto it = cfg.find(std::string(f.chave));
    if (it == cfg.end() || !it->is_number()) continue;
    const double d = it->get<double>();
    const double v = na_faixa(f.chave, d);
    if (avisos && (std::isnan(d) || d < f.min || d > f.max)) {
      auto texto = [](double x) {
        return x == std::trunc(x) && std::fabs(x) < 1e15 ? std::to_string(static_cast<long long>(x)) : nucleo::repr_real(x);
      };
      avisos->push_back("Aviso: no config.json, " + std::string(f.chave) + " = " + nucleo::dumps(*it) +
                        " está fora da faixa (" + texto(f.min) + " a " + texto(f.max) + "): usando " + texto(v) + ".");
    }
    // A number in range stays exactly as written (a 64-bit whole number is not a double).
    if (v == d && (it->is_number_integer() || !f.inteiro)) continue;
    if (f.inteiro || (it->is_number_integer() && v == std::trunc(v)))
      *it = static_cast<long long>(std::trunc(v));
    else
      *it = v;
    mudou = true;
  }
  return mudou;
}

void salvar_config_em(const fs::path& caminho, const Json& cfg) {
  nucleo::OpcoesEscrita o;
  o.bak = true;
  o.copia_boa = nucleo::eh_json_valido;  // a broken file never replaces a good backup
  nucleo::escrever_atomico(caminho, nucleo::dumps(cfg, nucleo::ESTILO_ARQUIVO), o);
}

Json restaurar_copia_em(const fs::path& caminho, std::exception_ptr erro, const Imprimir& imprimir) {
  fs::path bak = com_sufixo(caminho, ".bak");
  Json copia;
  try {
    copia = nucleo::ler_json_arquivo(bak);
  } catch (...) {
    std::rethrow_exception(erro);
  }
  if (!copia.is_object()) std::rethrow_exception(erro);
  std::string guardado;
  try {
    guardado = nucleo::guardar_quebrado(caminho, instante(pv::agora())).string();
  } catch (...) {
    guardado = "(não consegui guardar o arquivo quebrado)";
  }
  nucleo::copiar_com_datas(bak, caminho);
  imprimir("Aviso: o config.json estava quebrado (" + motivo_da_falha(erro) +
           "). Voltei para a última cópia boa (config.json.bak). O arquivo quebrado ficou em " +
           guardado + ".");
  return copia;
}

std::pair<Json, bool> carregar_config(const fs::path& caminho, const PadroesConfig& padroes,
                                      const Salvar& salvar, const Imprimir& imprimir) {
  Json cfg = padroes.padrao;
  std::error_code ec;
  if (!fs::exists(caminho, ec) && !ec) {
    // Created at the latest step: the next start must not run the adjustments over what the
    // streamer changes during this one.
    cfg["versao_config"] = VERSAO_CONFIG_ATUAL;
    salvar(cfg);
    return {cfg, true};
  }
  Json user;
  try {
    // Bounded like outside input: a huge or deeply nested file is a damaged one.
    user = nucleo::ler_json_arquivo(caminho);
    if (!user.is_object()) throw std::runtime_error(NAO_OBJETO);
  } catch (...) {
    user = restaurar_copia_em(caminho, std::current_exception(), imprimir);
  }
  for (auto it = user.begin(); it != user.end(); ++it) cfg[it.key()] = it.value();
  migrar_config(cfg, padroes, salvar, imprimir);
  std::vector<std::string> avisos;
  limitar_numeros(cfg, &avisos);
  for (const auto& a : avisos) imprimir(a);
  return {cfg, false};
}

}  // namespace principal

namespace principal {

const char* const SALVAR_APOS_RESTAURAR =
    "a cópia de segurança acabou de ser restaurada: o config.json só volta a ser salvo depois que o "
    "programa reiniciar";

const char* const MUDANCAS_APOS_RESTAURAR =
    "A cópia de segurança foi restaurada: feche e abra o programa para usar os ajustes dela. Até lá, "
    "nenhuma mudança de ajuste é feita nem salva.";

void recusar_ajustes_apos_restaurar() {
  CFG().recusar_mudancas(MUDANCAS_APOS_RESTAURAR);
  log(MUDANCAS_APOS_RESTAURAR);
  diario("COPIA", MUDANCAS_APOS_RESTAURAR, true);
}

void save_config(const Json& cfg) {
  // A save during the restart's wait would put back the settings the restore just replaced; the
  // file's lock is the restore's too, so the check and the write see it before or after, whole.
  std::lock_guard vez(nucleo::trava_do_arquivo(CONFIG_PATH));
  if (programa::copia_seguranca::restauracao_feita()) throw nucleo::MudancaRecusada(SALVAR_APOS_RESTAURAR);
  salvar_config_em(CONFIG_PATH, cfg);
}

nucleo::Configuracao& CFG() {
  static nucleo::Configuracao c;
  return c;
}

void salvar_cfg() { save_config(*CFG().ler()); }

Json _config_restaurar_copia(std::exception_ptr erro) {
  return restaurar_copia_em(CONFIG_PATH, erro, [](std::string_view l) {
    std::cout << l << std::endl;
  });
}

}  // namespace principal

namespace principal {

namespace {
template <std::size_t N>
Json lista_json(const std::array<std::string_view, N>& a) {
  Json j = Json::array();
  for (auto s : a) j.push_back(std::string(s));
  return j;
}

const PadroesConfig& padroes_do_programa() {
  static const Json blocos = lista_json(programa::NAO_100_BLOCOS);
  static const Json padroes = lista_json(programa::NAO_100_PADROES);
  static const PadroesConfig p{programa::DEFAULT_CONFIG(), blocos, padroes};
  return p;
}
}  // namespace

std::pair<Json, bool> load_config() {
  auto r = carregar_config(CONFIG_PATH, padroes_do_programa(), save_config,
                           [](std::string_view l) { std::cout << l << std::endl; });
  registrar_segredos_da_config(r.first);
  return r;
}

namespace {
// A text value, or "" for anything else.
std::string texto_segredo(const Json& obj, const char* chave) {
  if (!obj.is_object()) return "";
  auto it = obj.find(chave);
  return it != obj.end() && it->is_string() ? it->get<std::string>() : std::string();
}
}  // namespace

void registrar_segredos_da_config(const Json& cfg) {
  // The Bedrock pairing code is not one of them: the streamer types it into the game from the
  // console and the panel, and masking it would garble any viewer text that holds its letters.
  // The settings dump hides it by name.
  for (const char* chave : {"minecraft_api_key", "painel_celular_chave"})
    registrar_segredo(chave, texto_segredo(cfg, chave));
  const Json* livepix = nullptr;
  if (cfg.is_object())
    if (auto it = cfg.find("livepix"); it != cfg.end()) livepix = &*it;
  registrar_segredo("livepix.client_secret", livepix ? texto_segredo(*livepix, "client_secret") : "");
}

void registrar_segredos_do_cofre(const Json& dados) {
  static std::mutex m;
  static std::vector<std::string> nomes;  // the vault keys registered last time
  std::lock_guard lk(m);
  for (const auto& n : nomes) registrar_segredo("cofre." + n, "");
  nomes.clear();
  if (!dados.is_object()) return;
  for (auto it = dados.begin(); it != dados.end(); ++it) {
    if (!it->is_string()) continue;
    registrar_segredo("cofre." + it.key(), it->get<std::string>());
    nomes.push_back(it.key());
  }
}

}  // namespace principal
