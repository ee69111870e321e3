#include "programa/janelas/janela_win.hpp"

#include <cxxabi.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <stdexcept>
#include <typeinfo>

#include "nucleo/json.hpp"
#include "nucleo/numeros.hpp"
#include "nucleo/texto.hpp"
#include "plataforma/ambiente.hpp"
#include "plataforma/processo_atual.hpp"

namespace programa::janela_win {

namespace {

constexpr int TITULO_MAX = 200;

const std::vector<std::string_view>& titulos_de(std::string_view alvo) {
  static const std::vector<std::string_view> painel = {"Vantiro", "Quelvarinda"};
  static const std::vector<std::string_view> chat = {"Chat da live", "Live chat", "Chat del directo"};
  static const std::vector<std::string_view> flutuante = {"Chat flutuante", "Floating chat", "Chat flotante"};
  if (alvo == "chat") return chat;
  if (alvo == "flutuante") return flutuante;
  return painel;
}

bool classe_aceita(const std::string& c) {
  return std::any_of(std::begin(CLASSES_ACEITAS), std::end(CLASSES_ACEITAS), [&](const char* a) { return c == a; });
}

constexpr std::int64_t INT64_MAXIMO = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t INT64_MINIMO = std::numeric_limits<std::int64_t>::min();

std::int64_t saturar(double d) {
  if (d >= 9223372036854775808.0) return INT64_MAXIMO;
  if (d < -9223372036854775808.0) return INT64_MINIMO;
  return static_cast<std::int64_t>(d);
}

// Spelled as a whole number (sign, digits, single underscores between them) but too large for 64 bits.
std::optional<std::int64_t> inteiro_grande(const std::string& texto) {
  const std::string t = nucleo::strip(texto);
  std::size_t i = 0;
  bool negativo = false;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) negativo = t[i++] == '-';
  if (i >= t.size()) return std::nullopt;
  bool digito_antes = false;
  for (; i < t.size(); ++i) {
    if (t[i] >= '0' && t[i] <= '9') {
      digito_antes = true;
    } else if (t[i] == '_' && digito_antes && i + 1 < t.size() && t[i + 1] >= '0' && t[i + 1] <= '9') {
      digito_antes = false;
    } else {
      return std::nullopt;
    }
  }
  return negativo ? INT64_MINIMO : INT64_MAXIMO;
}

// A coordinate as a whole number: nothing when it cannot be one, a throw for an infinity. A value
// past the 64-bit range is held at its end, which fits the same way once clamped into the area.
std::optional<std::int64_t> coordenada(const json& v) {
  if (v.is_number_float()) {
    const double d = v.get<double>();
    if (std::isnan(d)) return std::nullopt;
    if (std::isinf(d)) throw std::overflow_error("não dá para converter infinito em número inteiro");
    return saturar(std::trunc(d));
  }
  if (v.is_number_unsigned()) return saturar(static_cast<double>(v.get<std::uint64_t>()));
  if (auto n = nucleo::para_inteiro(v)) return n;
  if (v.is_string()) return inteiro_grande(v.get_ref<const std::string&>());
  return std::nullopt;
}

std::string env_de(const Ambiente& env, const char* nome) {
  auto it = env.find(nome);
  return it == env.end() ? std::string() : it->second;
}

// The name of netsh's failure: it could not start, or it ran past its time.
std::string falha_do_netsh() {
  try {
    throw;
  } catch (const plataforma::ErroTempoComando&) {
    return "tempo_esgotado";
  } catch (const plataforma::ErroComando&) {
    return "nao_iniciou";
  } catch (...) {
    return nome_da_falha_atual();
  }
}

}  // namespace

bool titulo_do_alvo(std::string_view alvo, std::string_view titulo) {
  const auto& titulos = titulos_de(alvo);
  auto e_um = [&](std::string_view t) { return std::find(titulos.begin(), titulos.end(), t) != titulos.end(); };
  if (e_um(titulo)) return true;
  // "(n) " with one to four digits, as browsers count unread items in front of a page's title.
  if (titulo.size() < 4 || titulo[0] != '(') return false;
  std::size_t i = 1;
  while (i < titulo.size() && i <= 5 && titulo[i] >= '0' && titulo[i] <= '9') ++i;
  const std::size_t digitos = i - 1;
  if (digitos < 1 || digitos > 4 || i + 1 >= titulo.size() || titulo[i] != ')' || titulo[i + 1] != ' ')
    return false;
  return e_um(titulo.substr(i + 2));
}

std::optional<int> opacidade_valida(const json& v, std::optional<int> padrao) {
  if (v.is_boolean()) return padrao;
  const std::optional<double> real = nucleo::para_real(v);
  if (!real || !std::isfinite(*real)) return padrao;
  // Far beyond the limits either way; held there so that rounding has a whole value to give.
  const double perto = std::clamp(*real, -1e15, 1e15);
  return static_cast<int>(std::clamp<std::int64_t>(nucleo::arredondar(perto), OPACIDADE_MIN, OPACIDADE_MAX));
}

Geometria limitar_geometria(const json& x, const json& y, const json& w, const json& h, std::int64_t esq,
                            std::int64_t topo, std::int64_t dir_, std::int64_t base) {
  const std::int64_t larg_area = std::max<std::int64_t>(1, dir_ - esq);
  const std::int64_t alt_area = std::max<std::int64_t>(1, base - topo);
  const auto cx = coordenada(x), cy = coordenada(y), cw = coordenada(w), ch = coordenada(h);
  Geometria g;
  if (cx && cy && cw && ch) {
    g = {*cx, *cy, *cw, *ch};
  } else {
    g = {esq + 60, topo + 60, 400, 700};
  }
  const auto cap_w = static_cast<std::int64_t>(0.6 * static_cast<double>(larg_area));
  const auto cap_h = static_cast<std::int64_t>(0.9 * static_cast<double>(alt_area));
  g.w = std::max(std::min(g.w, cap_w), std::min<std::int64_t>(280, larg_area));
  g.h = std::max(std::min(g.h, cap_h), std::min<std::int64_t>(260, alt_area));
  g.x = std::min(std::max(g.x, esq), std::max(esq, dir_ - g.w));
  g.y = std::min(std::max(g.y, topo), std::max(topo, base - g.h));
  return g;
}

bool precisa_administrador(const json& cfg) {
  if (!cfg.is_object()) return false;
  auto pedir = cfg.find("pedir_administrador");
  if (pedir != cfg.end() && pedir->is_boolean() && !pedir->get<bool>()) return false;
  auto celular = cfg.find("painel_celular");
  return celular != cfg.end() && nucleo::verdadeiro(*celular);
}

bool deve_pedir_administrador(const json& cfg, const std::vector<std::string>& argv, const Ambiente& env,
                              bool windows, bool admin, bool pode_elevar) {
  if (!windows || admin) return false;
  if (env_de(env, "LUMASTREX_SEM_ADMIN") == "1") return false;
  if (!env_de(env, "TF_EVENTS").empty() || !env_de(env, VAR_EXE_FUNDO).empty()) return false;
  if (env_de(env, "LUMASTREX_FUNDO") == "1" || env_de(env, "LUMASTREX_ADMIN_RECUSADO") == "1") return false;
  for (const char* a : {"--sem-admin", "--autoteste", "--instalar-mod"})
    if (std::find(argv.begin(), argv.end(), a) != argv.end()) return false;
  if (!precisa_administrador(cfg)) return false;
  return pode_elevar;
}

std::string nome_da_falha_atual() {
  std::string tipo;
  try {
    throw;
  } catch (const std::exception& e) {
    tipo = typeid(e).name();
    int st = 0;
    char* nome = abi::__cxa_demangle(tipo.c_str(), nullptr, nullptr, &st);
    if (st == 0 && nome) tipo = nome;
    std::free(nome);
  } catch (...) {
    return "erro_desconhecido";
  }
  std::string palavra;
  for (std::size_t i = 0; i < tipo.size(); ++i) {
    if (tipo.compare(i, 2, "::") == 0) {
      palavra += '_';
      ++i;
    } else {
      palavra += (tipo[i] == ' ' || tipo[i] == '\t') ? '_' : tipo[i];
    }
  }
  return palavra.empty() ? "erro_desconhecido" : palavra;
}

JanelaWin::JanelaWin(Ligacoes l) : l_(std::move(l)) {
  if (!l_.janelas) l_.janelas = &plataforma::janelas_do_sistema();
  if (!l_.eh_admin) l_.eh_admin = plataforma::eh_administrador;
  if (!l_.pode_elevar) l_.pode_elevar = plataforma::pode_virar_admin_sem_senha;
  if (!l_.reabrir) l_.reabrir = plataforma::reabrir_como_administrador;
  if (!l_.rodar) l_.rodar = plataforma::rodar_comando;
  if (!l_.ler_env) l_.ler_env = plataforma::ler_variavel;
  if (!l_.exe_atual) l_.exe_atual = plataforma::executavel_atual;
}

// ---- Finding and closing windows

std::vector<JanelaAchada> JanelaWin::_enum_janelas(std::string_view alvo) {
  if (!l_.windows) return {};
  plataforma::Janelas& j = *l_.janelas;
  std::vector<JanelaAchada> achadas;
  // The cheap questions first: visibility, the title's length, the title; the class only for a match.
  for (plataforma::AlcaJanela h : j.listar()) {
    try {
      if (!j.visivel(h)) continue;
      const int n = j.tamanho_titulo(h);
      if (n <= 0 || n > TITULO_MAX) continue;
      std::string titulo = j.titulo(h, n);
      if (!titulo_do_alvo(alvo, titulo)) continue;
      if (classe_aceita(j.classe(h))) achadas.push_back({h, std::move(titulo)});
    } catch (...) {
      // It closed meanwhile or cannot be read: only this one is skipped.
    }
  }
  return achadas;
}

std::optional<bool> JanelaWin::janela_existe(std::string_view alvo) {
  if (!l_.windows) return std::nullopt;
  try {
    return !_enum_janelas(alvo).empty();
  } catch (...) {
    return std::nullopt;
  }
}

ResultadoJanela JanelaWin::fechar_janela(std::string_view alvo) {
  if (!l_.windows) return {false, "so_windows"};
  try {
    const auto achadas = _enum_janelas(alvo);
    if (achadas.empty()) return {false, "janela_nao_achada"};
    bool algum = false;
    for (const auto& a : achadas) algum = l_.janelas->pedir_fechar(a.alca) || algum;
    if (!algum) return {false, "windows_recusou"};
    return {true, ""};
  } catch (...) {
    return {false, nome_da_falha_atual()};
  }
}

bool JanelaWin::atalho_ctrl_alt_c() {
  if (!l_.windows) return false;
  try {
    for (int tecla : {17, 18, 0x43})
      if (!l_.janelas->tecla_abaixada(tecla)) return false;
    return true;
  } catch (...) {
    return false;
  }
}

// ---- Pinning, opacity, click-through and placement

ResultadoJanela JanelaWin::mudar_todas(const std::vector<JanelaAchada>& achadas,
                                       const std::function<bool(plataforma::AlcaJanela)>& mudar) {
  if (achadas.empty()) return {false, "janela_nao_achada"};
  bool aceita = false;
  // A refusal for one window does not stop the others.
  for (const auto& a : achadas) aceita = mudar(a.alca) || aceita;
  if (!aceita) return {false, "windows_recusou"};
  return {true, ""};
}

ResultadoJanela JanelaWin::em_cada_janela(std::string_view alvo,
                                          const std::function<bool(plataforma::AlcaJanela)>& mudar) {
  if (!l_.windows) return {false, "so_windows"};
  try {
    return mudar_todas(_enum_janelas(alvo), mudar);
  } catch (...) {
    return {false, nome_da_falha_atual()};
  }
}

std::optional<bool> JanelaWin::painel_esta_fixo(std::string_view alvo) {
  try {
    const auto achadas = _enum_janelas(alvo);
    if (achadas.empty()) return std::nullopt;
    for (const auto& a : achadas)
      if (l_.janelas->estilo_estendido(a.alca) & EX_TOPMOST) return true;
    return false;
  } catch (...) {
    return std::nullopt;
  }
}

ResultadoJanela JanelaWin::fixar_painel(bool ligar, std::string_view alvo) {
  const std::intptr_t depois_de = ligar ? INSERIR_TOPMOST : INSERIR_NOTOPMOST;
  return em_cada_janela(alvo, [&](plataforma::AlcaJanela h) {
    return l_.janelas->definir_posicao(h, depois_de, 0, 0, 0, 0, POS_NOMOVE | POS_NOSIZE | POS_NOACTIVATE);
  });
}

ResultadoJanela JanelaWin::definir_opacidade(const json& percentual, std::string_view alvo) {
  if (!l_.windows) return {false, "so_windows"};
  const int pct = *opacidade_valida(percentual, OPACIDADE_PADRAO);
  const auto alfa = static_cast<std::uint8_t>(nucleo::arredondar(255.0 * pct / 100.0));
  return em_cada_janela(alvo, [&](plataforma::AlcaJanela h) {
    // Layered at every percentage, 100 % included; the layer is never taken away here.
    const std::intptr_t ex = l_.janelas->estilo_estendido(h);
    if (!(ex & EX_LAYERED)) l_.janelas->definir_estilo_estendido(h, ex | EX_LAYERED);
    return l_.janelas->definir_alfa(h, 0, alfa, LWA_ALFA);
  });
}

ResultadoJanela JanelaWin::atravessar(bool ligar, std::string_view alvo) {
  // Every window visited is a success, whatever the style writes answered.
  return em_cada_janela(alvo, [&](plataforma::AlcaJanela h) {
    const std::intptr_t ex = l_.janelas->estilo_estendido(h);
    const std::intptr_t novo = ligar ? (ex | EX_LAYERED | EX_TRANSPARENT) : (ex & ~EX_TRANSPARENT);
    if (novo != ex) l_.janelas->definir_estilo_estendido(h, novo);
    return true;
  });
}

ResultadoJanela JanelaWin::posicionar(const json& x, const json& y, const json& w, const json& h,
                                      std::string_view alvo, bool pixels_da_pagina) {
  if (!l_.windows) return {false, "so_windows"};
  try {
    const auto achadas = _enum_janelas(alvo);
    if (achadas.empty()) return {false, "janela_nao_achada"};
    const auto area = l_.janelas->area_de_trabalho();
    if (!area) return {false, "sem_area_da_tela"};
    // The same numbers for every window (the stacking, and so a pin, and the focus stay); the
    // program is aware of each monitor's scale, so SetWindowPos takes screen pixels.
    return mudar_todas(achadas, [&](plataforma::AlcaJanela alca) {
      double escala = 1.0;
      if (pixels_da_pagina)
        if (auto d = l_.janelas->dpi(alca)) escala = std::max(1.0, *d / 96.0);
      const auto na_tela = [&](const json& v) {
        return escala != 1.0 && v.is_number() ? json(v.get<double>() * escala) : v;
      };
      const Geometria g = limitar_geometria(na_tela(x), na_tela(y), na_tela(w), na_tela(h), area->esq, area->topo,
                                            area->dir, area->base);
      if (l_.janelas->maximizada(alca)) l_.janelas->restaurar(alca);
      return l_.janelas->definir_posicao(alca, 0, static_cast<int>(g.x), static_cast<int>(g.y),
                                         static_cast<int>(g.w), static_cast<int>(g.h),
                                         POS_NOZORDER | POS_NOACTIVATE);
    });
  } catch (...) {
    return {false, nome_da_falha_atual()};
  }
}

// ---- Administrator rights and relaunch

bool JanelaWin::eh_administrador() {
  if (!l_.windows) return false;
  try {
    return l_.eh_admin();
  } catch (...) {
    return false;
  }
}

bool JanelaWin::pode_virar_admin_sem_senha() {
  if (!l_.windows) return false;
  try {
    return l_.pode_elevar();
  } catch (...) {
    // When the account's kind cannot be told, the request goes ahead.
    return true;
  }
}

bool JanelaWin::reabrir_como_administrador(const std::optional<std::string>& script,
                                           const std::vector<std::string>& argv_extra,
                                           const std::filesystem::path& pasta, const std::filesystem::path& exe) {
  if (!l_.windows) return false;
  try {
    std::filesystem::path programa = exe;
    if (programa.empty()) {
      const auto pedido = l_.ler_env(VAR_EXE_ADMIN);
      programa = pedido && !pedido->empty() ? std::filesystem::u8path(*pedido) : l_.exe_atual();
    }
    std::vector<std::string> args;
    if (script && !script->empty()) args.push_back(*script);
    args.insert(args.end(), argv_extra.begin(), argv_extra.end());
    return l_.reabrir(programa, args, pasta);
  } catch (...) {
    return false;
  }
}

// ---- Firewall rule for the phone

std::pair<int, std::string> JanelaWin::_netsh(const std::vector<std::string>& args, double timeout) {
  plataforma::PedidoComando p;
  p.args.reserve(args.size() + 1);
  p.args.push_back("netsh");
  p.args.insert(p.args.end(), args.begin(), args.end());
  p.limite_s = timeout;
  p.limite_bytes = std::size_t{1} << 20;
  p.sem_janela = true;
  plataforma::SaidaComando s = l_.rodar(p);
  return {s.codigo, nucleo::utf8_substituir(s.saida + s.erros)};
}

ResultadoJanela JanelaWin::firewall_liberar(const json& porta_ini, const json& porta_fim) {
  if (!l_.windows) return {false, "so_windows"};
  const auto ini = nucleo::para_inteiro(porta_ini), fim = nucleo::para_inteiro(porta_fim);
  if (!ini || !fim) return {false, "porta_invalida"};
  if (!(1024 <= *ini && *ini <= *fim && *fim <= 65535)) return {false, "porta_invalida"};
  if (!eh_administrador()) return {false, "sem_admin"};
  const std::string nome = std::string("name=") + NOME_REGRA_FW;
  try {
    // Deleted first, so a second call replaces the rule instead of adding one more of that name.
    _netsh({"advfirewall", "firewall", "delete", "rule", nome}, l_.limite_netsh_s);
    const auto [codigo, saida] =
        _netsh({"advfirewall", "firewall", "add", "rule", nome, "dir=in", "action=allow", "protocol=TCP",
                "localport=" + std::to_string(*ini) + "-" + std::to_string(*fim), "remoteip=LocalSubnet",
                "profile=any"},
               l_.limite_netsh_s);
    if (codigo != 0) return {false, "netsh_recusou"};
    return {true, ""};
  } catch (...) {
    return {false, falha_do_netsh()};
  }
}

ResultadoJanela JanelaWin::firewall_remover() {
  if (!l_.windows) return {false, "so_windows"};
  if (!eh_administrador()) return {false, "sem_admin"};
  try {
    _netsh({"advfirewall", "firewall", "delete", "rule", std::string("name=") + NOME_REGRA_FW}, l_.limite_netsh_s);
  } catch (...) {
    return {false, falha_do_netsh()};
  }
  try {
    _netsh({"advfirewall", "firewall", "delete", "rule", std::string("name=") + NOME_REGRA_FW_ANTIGO},
           l_.limite_netsh_s);
  } catch (...) {
  }
  return {true, ""};
}

JanelaWin& do_sistema() {
  static JanelaWin w([] {
    JanelaWin::Ligacoes l;
    l.windows = plataforma::e_windows();
    return l;
  }());
  return w;
}

}  // namespace programa::janela_win
