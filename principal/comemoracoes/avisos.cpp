/*
 * Announces follows and viewers' choices in the game by composing commands and running them as
 * coroutines. A follow sends its notice, chat line, sound and fireworks as one group, while a
 * choice goes through its stages in order and then its remaining commands. Each announcement takes
 * one settings snapshot at the start and keeps it to the end, so a settings change midway does not
 * mix old and new values.
 */
#include "principal/jogo/canal_jogo.hpp"
#include "principal/comemoracoes/avisos.hpp"

#include <algorithm>
#include <memory>
#include <vector>

#include "nucleo/json.hpp"
#include "nucleo/numeros.hpp"
#include "nucleo/texto.hpp"
#include "principal/jogo/anuncio.hpp"
#include "principal/comemoracoes/barras.hpp"
#include "principal/comemoracoes/foguetes.hpp"
#include "principal/jogo/leitura_cfg.hpp"

namespace principal {

namespace {

// Takes its arguments by value so that the coroutine frame owns them while suspended. Dropping the
// reply gives the void type that the lists for nucleo::reunir hold.
nucleo::awaitable<void> comando_solto(std::shared_ptr<const json> cfg, std::string cmd, int retries) {
  (void)co_await executar_comando(std::move(cfg), std::move(cmd), retries);
}

nucleo::awaitable<void> aviso_em(std::shared_ptr<const json> cfg, std::string tit, std::string sub, std::string nome,
                                 double segundos) {
  co_await mostrar_aviso(std::move(cfg), std::move(tit), std::move(sub), std::move(nome), "obrigado por seguir!", "green",
                         "aqua", "seguir", segundos);
}

nucleo::awaitable<void> foguetes_em(std::shared_ptr<const json> cfg, long long n) {
  co_await lancar_foguetes(std::move(cfg), n);
}

// Throws with the key and the offending value instead of falling back to a default, so a bad
// setting is reported by name.
double real_exigido(const json& v, const char* chave) {
  if (auto r = nucleo::para_real(v)) return *r;
  throw std::invalid_argument(std::string(chave) + " não é um número: " + v.dump());
}

}  // namespace

nucleo::awaitable<void> mostrar_aviso(std::shared_ptr<const json> cfg, std::string tit, std::string sub, std::string nome,
                                      std::string texto, std::string cor_barra, std::string cor_nome,
                                      std::string tipo, double segundos) {
  auto it = cfg->find("aviso_seguir_presente");
  // A missing key counts as "topo", and an unknown word has the same effect, since only "titulo"
  // leaves the top bar.
  const std::string modo = nucleo::minusculas(it == cfg->end() ? std::string("topo") : texto_valor(*it));
  if (modo == "titulo") {
    co_await mostrar_titulo(cfg, std::move(tit), std::move(sub));
    co_return;
  }
  co_await mostrar_topo(cfg, std::move(nome), std::move(texto), std::move(cor_barra), std::move(cor_nome),
                        std::move(tipo), segundos);
}

double segundos_do_aviso(const json& cfg, std::size_t esperando) {
  auto it = cfg.find("segundos_aviso_topo");
  const double base = it == cfg.end() ? 4.0 : real_exigido(*it, "segundos_aviso_topo");
  // The setting has been read by now, so a bad value raises even when the queue alone decides.
  // With a base of 4, 2 waiting give 4 s, 3 give 2 s and 8 give 1 s; with a base of 2, 3 waiting
  // give 1.5 s.
  if (esperando >= 8) return 1.0;
  if (esperando >= 3) return std::max(1.5, base / 2);
  return base;
}

nucleo::awaitable<void> announce_follow(Palco palco, std::string nick) {
  const std::shared_ptr<const json> cfg = palco.cfg();
  const std::string jogador = jogador_cmd(*cfg);
  const std::string nome = clean_nick(nick);
  const std::string tit = nucleo::dumps(json{{"text", nome}, {"color", "aqua"}, {"bold", true}});
  const std::string sub = nucleo::dumps(json{{"text", "obrigado por seguir!"}, {"color", "yellow"}});
  const std::string frase = palco.need_follow() ? " seguiu e agora está liberado para pedir blocos!"
                                                : " começou a seguir você!";
  json chat = json::array();
  chat.push_back({{"text", nome}, {"color", "yellow"}, {"bold", true}});
  chat.push_back({{"text", frase}, {"color", "green"}});
  std::vector<std::string> comandos{"tellraw " + jogador + " " + nucleo::dumps(chat)};
  auto it_som = cfg->find("som");
  // A missing key means the default sound, while null or a text that is blank after stripping
  // means no playsound command.
  const std::string som = it_som == cfg->end() ? std::string("minecraft:entity.experience_orb.pickup")
                                               : it_som->is_null() ? std::string() : nucleo::strip(texto_valor(*it_som));
  if (!som.empty()) comandos.push_back("playsound " + som + " master " + jogador + " ~ ~ ~ 1 1");
  // Everything that can fail on a bad setting fails here, before anything is sent.
  const double segundos = segundos_do_aviso(*cfg, palco.seguidores_esperando());
  auto it_f = cfg->find("foguetes_seguir");
  const long long foguetes = it_f == cfg->end() ? 1 : inteiro_exigido(*it_f, "foguetes_seguir");

  std::vector<nucleo::awaitable<void>> juntos;
  juntos.push_back(aviso_em(cfg, tit, sub, nome, segundos));
  for (std::string& c : comandos) juntos.push_back(comando_solto(cfg, std::move(c), 1));
  juntos.push_back(foguetes_em(cfg, foguetes));
  co_await nucleo::reunir(std::move(juntos));
}

nucleo::awaitable<void> drops_anunciar(Palco palco, std::string nick, std::string nome) {
  const std::shared_ptr<const json> cfg = palco.cfg();
  Anuncio a = build_announce_commands(*cfg, nick, nome);
  // Each stage is awaited as a group before the next one is started, which keeps the stages in
  // order on the screen.
  for (auto& etapa : a.stages) {
    if (etapa.empty()) continue;
    std::vector<nucleo::awaitable<void>> juntos;
    for (std::string& c : etapa) juntos.push_back(comando_solto(cfg, std::move(c), 1));
    co_await nucleo::reunir(std::move(juntos));
  }
  if (a.rest.empty()) co_return;
  std::vector<nucleo::awaitable<void>> soltos;
  // These go out with 0 retries, where the stage commands have 1.
  for (std::string& c : a.rest) soltos.push_back(comando_solto(cfg, std::move(c), 0));
  co_await nucleo::reunir(std::move(soltos));
}

}  // namespace principal
