// The desk tools' inputs: a text as a hotkey, a channel for each platform and a wizard sentence;
// a JSON body as a hotkey list and as the mini-player's and the floating chat's saves.
// Checks: hotkey texts are canonical and at most 12 distinct; a cleaned channel cleans to itself and
// its addresses stay on the platform's https hosts; the wizard's lines carry no raw marker the
// sentence did not have; every save answers a map and leaves complete settings.
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>

#include "modulos/apoio_contexto.hpp"
#include "modulos/flutuante/flutuante.hpp"
#include "modulos/telinha/telinha.hpp"
#include "nucleo/json.hpp"
#include "programa/atalhos/atalhos.hpp"
#include "programa/chat/flutuante_cfg.hpp"
#include "programa/modos/comandos/assistente_acoes.hpp"
#include "programa/modos/comandos/comandos_apoio.hpp"

namespace {

using nucleo::json;

void texto(std::string_view t) {
  if (auto n = programa::atalhos::normalizar(json(std::string(t)))) {
    if (programa::atalhos::normalizar(json(*n)) != n) __builtin_trap();
    if (!programa::atalhos::codigos(*n).second) __builtin_trap();
  }
  for (auto p : modulos::telinha::PLATAFORMAS) {
    const std::string c = modulos::telinha::limpar_canal(p, json(std::string(t)));
    if (c.empty()) continue;
    if (modulos::telinha::limpar_canal(p, json(c)) != c) __builtin_trap();
    const json u = modulos::telinha::urls_do_canal(p, c, true);
    for (const char* k : {"embed", "abrir"}) {
      const std::string s = u[k];
      if (!s.empty() && !s.starts_with("https://")) __builtin_trap();
      if (s.find_first_of(" \"'<>\\") != std::string::npos) __builtin_trap();
    }
  }
  comandos_teste::fixar_tabelas();
  programa::comandos_logica::FonteSemente rng(1);
  const std::string frase(t.substr(0, 300));
  const json r = programa::assistente_acoes::montar(frase, true, &comandos_teste::itens(), &comandos_teste::mobs(), &rng);
  if (r["passos"].size() > programa::assistente_acoes::MAX_PARTES + 1) __builtin_trap();
  std::size_t tnt = 0;
  // A chat message repeats the streamer's own words as they stand: a marker they typed is theirs.
  auto marcador = [&](const std::string& s, const char* m) {
    return s.find(m) != std::string::npos && frase.find(m) == std::string::npos;
  };
  for (const auto& l : r["linhas"]) {
    const std::string s = l;
    if (marcador(s, "JOGADORX") || marcador(s, "NICKX")) __builtin_trap();
    if (s.find('\n') != std::string::npos) __builtin_trap();
    tnt += s.starts_with("summon minecraft:tnt ") ? 1 : 0;
  }
  if (tnt > static_cast<std::size_t>(programa::assistente_acoes::MAX_TNT)) __builtin_trap();
}

void corpo(const json& j) {
  const json lista = programa::atalhos::limpar_lista(j);
  if (!lista.is_array() || lista.size() > programa::atalhos::MAX_ATALHOS) __builtin_trap();
  std::set<std::string> vistas;
  for (const auto& e : lista) {
    const std::string t = e["tecla"];
    if (!vistas.insert(t).second || programa::atalhos::normalizar(json(t)) != t) __builtin_trap();
  }
  teste::ContextoTeste ctx(json::object());
  modulos::telinha::Modulo tel(*ctx.ctx);
  const auto r = tel.api_post("config", j);
  if (!r || !r->is_object() || !r->contains("ok")) __builtin_trap();
  const json e = *tel.estado();
  for (const auto& [p, c] : e["canais"].items())
    if (modulos::telinha::limpar_canal(p, c) != c.get<std::string>()) __builtin_trap();

  modulos::flutuante::Ritmo ritmo = modulos::flutuante::Ritmo::padrao();
  ritmo.teste = [] { return true; };
  modulos::flutuante::Modulo flu(*ctx.ctx, nullptr, ritmo);
  for (const char* c : {"config", "enviar"}) {
    const auto f = flu.api_post(c, j);
    if (!f || !f->is_object()) __builtin_trap();
  }
  if (flu.cfg() != programa::flutuante_cfg::limpar_config(flu.cfg())) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t n) {
  if (n == 0) return 0;
  const std::string_view resto(reinterpret_cast<const char*>(dados) + 1, n - 1);
  if (dados[0] & 1) {
    texto(resto);
  } else {
    json j;
    try {
      j = nucleo::ler_json_limitado(resto);
    } catch (...) {
      return 0;
    }
    corpo(j);
  }
  return 0;
}
