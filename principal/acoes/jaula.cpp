#include "principal/acoes/jaula.hpp"

#include <cmath>
#include <exception>
#include <memory>

#include "nucleo/numeros.hpp"
#include "nucleo/pool.hpp"
#include "nucleo/relogio.hpp"
#include "principal/jogo/anuncio.hpp"
#include "principal/jogo/canal_jogo.hpp"
#include "principal/jogo/marcador.hpp"
#include "principal/rodada/motor.hpp"
#include "principal/jogo/respostas_mod.hpp"
#include "principal/jogo/run_cmd.hpp"
#include "programa/minecraft/recusa_jogo.hpp"
#include "programa/modos/jaula/jaula_logica.hpp"

namespace principal {

namespace JL = programa::jaula_logica;

namespace {

long long _JAULA_N = 0;

nucleo::awaitable<std::optional<std::string>> enviar_comando_da_jaula(const ServicosJaula& sv, const json& cfg, const std::string& cmd,
                                                     int retries) {
  auto aw = sv.run_cmd(cfg, cmd, retries);
  co_return co_await std::move(aw);
}

nucleo::awaitable<void> enviar_todos(const ServicosJaula& sv, const json& cfg, const std::vector<std::string>& cmds,
                                     int retries) {
  for (const auto& c : cmds) co_await enviar_comando_da_jaula(sv, cfg, c, retries);
}

// The companion mod's action route, or an empty function (looked up on the pool).
nucleo::awaitable<std::function<json(const json&)>> cliente(const ServicosJaula& sv, const json& cfg) {
  // No companion-mod client in this program: no trip to the pool.
  if (!sv.cliente_acao.pronto()) co_return std::function<json(const json&)>{};
  auto achar = sv.cliente_acao;
  auto c = cfg;
  auto aw = nucleo::in_pool(std::move(achar), std::move(c));
  co_return co_await std::move(aw);
}

// One request to the mod's action route on the pool; a failure other than a cancellation is handed
// back, not raised.
nucleo::awaitable<std::exception_ptr> pedir_mod(std::function<json(const json&)> acao, json pedido) {
  std::exception_ptr falha;
  try {
    auto aw = nucleo::in_pool(std::move(acao), std::move(pedido));
    co_await std::move(aw);
  } catch (...) {
    falha = std::current_exception();
  }
  if (falha && nucleo::e_cancelamento(falha)) std::rethrow_exception(falha);
  co_return falha;
}

// Puts the player back on the ground, then removes the cage; when the player cannot be put back,
// the cage stays (better caged than falling). True when the player is back.
nucleo::awaitable<void> _jaula_soltar(json cfg, std::string tag, std::string jogador, ServicosJaula sv,
                                      std::shared_ptr<bool> voltou) {
  const auto& s = saida_motor();
  bool ok = false;
  for (int i = 0; i < JAULA_TENTATIVAS_VOLTA && !ok; ++i) {
    bool todas = true;
    for (const auto& c : JL::comandos_voltar(tag, jogador)) {
      auto out = co_await enviar_comando_da_jaula(sv, cfg, c, 0);
      if (!_resp_ok(out, false, c)) todas = false;
    }
    if (todas) ok = true;
    else co_await nucleo::dormir(JAULA_ESPERA_VOLTA);
  }
  if (!ok) {
    s.log("JAULA: não consegui devolver você ao chão (o jogo não respondeu). A jaula FICA no céu: use /tp para sair.");
    s.diario("JAULA", "não devolveu o jogador ao chão: jaula mantida", true);
    co_return;
  }
  *voltou = true;
  auto acao = co_await cliente(sv, cfg);
  if (acao) {
    json pedido = {{"tipo", "desproteger"}, {"marcador", tag + "c"}};
    auto aw = pedir_mod(std::move(acao), std::move(pedido));
    co_await std::move(aw);  // a failure here is not worth a line
  }
  {
    const auto cmds = JL::comandos_desfazer(tag);
    // Taking down its own bedrock is the cage's to do: the protection lets these lines pass.
    const LinhasDaEstrutura da_jaula(cmds);
    co_await enviar_todos(sv, cfg, cmds, 1);
  }
  {
    const auto cmds = JL::comandos_limpar(tag);
    co_await enviar_todos(sv, cfg, cmds, 1);
  }
  s.log("JAULA: desfeita, você voltou ao chão");
}

// The protection, the caught notice and the hold: the stretch after which the release always runs.
nucleo::awaitable<void> preso(const json& cfg, const ServicosJaula& sv, const std::string& nome_acao,
                              const std::string& tag, const std::string& jogador, double seg, const std::string& quem,
                              const std::string& presente) {
  const auto& s = saida_motor();
  auto acao = co_await cliente(sv, cfg);
  if (acao) {
    json pedido = {{"tipo", "proteger"},
                   {"marcador", tag + "c"},
                   {"caixa", json::array({-2, 0, -2, 2, 4, 2})},
                   {"segundos", static_cast<long long>(std::trunc(seg)) + 60}};
    auto aw = pedir_mod(std::move(acao), std::move(pedido));
    auto falha = co_await std::move(aw);
    if (falha) {
      s.diario("JAULA", "não consegui proteger a jaula no mod (" + texto_da_falha(falha) + ")", true);
    }
  }
  const std::string inteiro = nucleo::fixo(seg, 0);
  s.log("   [" + nome_acao + "] JAULA no céu: você fica " + inteiro + "s lá dentro");
  s.diario("JAULA", nome_acao + ": jogador preso " + inteiro + "s", false);

  const std::string exibido = quem.empty() ? "Alguém" : clean_nick(quem);
  {
    const auto cmds = JL::comandos_aviso_preso(jogador, exibido, presente, seg);
    co_await enviar_todos(sv, cfg, cmds, 0);
  }

  // Paced by the clock, not by counting cycles: slow replies skip numbers, never stretch the hold.
  const std::string nome_contagem = quem.empty() ? "" : clean_nick(quem);
  const double fim = nucleo::relogio().monotonico() + seg;
  while (true) {
    const double resta = fim - nucleo::relogio().monotonico();
    if (resta <= 0) break;
    {
      const auto cmds = JL::comandos_manter(tag, jogador);
      co_await enviar_todos(sv, cfg, cmds, 0);
    }
    {
      const auto cmds = JL::comandos_contagem(jogador, std::ceil(resta), nome_contagem, presente);
      co_await enviar_todos(sv, cfg, cmds, 0);
    }
    co_await nucleo::dormir(std::min(1.0, std::max(0.0, fim - nucleo::relogio().monotonico())));
  }
}

// One cage's values, on the heap: the coroutines below hold only a reference, so their frames stay
// small.
struct Cela {
  json cfg;
  nucleo::Trava& trava;
  ServicosJaula sv;
  std::string nome_acao;
  double seg;
  std::string estilo, quem, presente;
  std::string jogador, tag;
};

// The whole cage handed to the Bedrock bridge's add-on.
nucleo::awaitable<std::string> jaula_pela_ponte_bedrock(const Cela& c) {
  auto pedir = c.sv.ponte_jaula;
  std::string exibido = c.quem.empty() ? "Alguém" : clean_nick(c.quem);
  auto aw = nucleo::in_pool(std::move(pedir), c.seg, std::move(exibido), c.presente);
  std::string r = co_await std::move(aw);
  saida_motor().log("   [" + c.nome_acao + "] JAULA (Bedrock): " +
                    (r.rfind("OK", 0) == 0
                         ? "você fica " + std::to_string(static_cast<long long>(std::trunc(c.seg))) + "s lá dentro"
                         : programa::minecraft::resposta_em_palavras(r, {}, true)));
  co_return r;
}

// A refused step: its console line, the clean-up, and the reply.
nucleo::awaitable<std::string> desistir(const Cela& c, std::string linha, bool desfazer, std::string resposta) {
  saida_motor().log("   [" + c.nome_acao + "] FALHOU: " + linha);
  if (desfazer) {
    const auto cmds = JL::comandos_desfazer(c.tag);
    co_await enviar_todos(c.sv, c.cfg, cmds, 0);
  }
  const auto cmds = JL::comandos_limpar(c.tag);
  co_await enviar_todos(c.sv, c.cfg, cmds, 0);
  co_return resposta;
}

// Markers, build and entry; the refusal's reply, or none when the player is inside.
nucleo::awaitable<std::optional<std::string>> levantar(const Cela& c) {
  // The cage's own box of bars and bedrock, and its removal when the build fails, are the
  // program's structure at the cage's new marker: the protection lets these lines pass.
  std::vector<std::string> proprias = JL::comandos_construir(c.tag, c.estilo);
  for (auto& l : JL::comandos_desfazer(c.tag)) proprias.push_back(std::move(l));
  const LinhasDaEstrutura da_jaula(std::move(proprias));
  const auto prep = JL::comandos_preparar(c.tag, c.jogador);
  for (std::size_t i = 0; i < 2 && i < prep.size(); ++i) {
    auto out = co_await enviar_comando_da_jaula(c.sv, c.cfg, prep[i], 0);
    if (!_resp_ok(out, true, prep[i])) {
      auto aw = desistir(c, "a jaula não foi feita (o jogo não respondeu ou não achou você)", false,
                         "ERRO não achei você no jogo");
      co_return co_await std::move(aw);
    }
  }
  for (std::size_t i = 2; i < prep.size(); ++i) co_await enviar_comando_da_jaula(c.sv, c.cfg, prep[i], 0);

  for (const auto& cmd : JL::comandos_construir(c.tag, c.estilo)) {
    auto out = co_await enviar_comando_da_jaula(c.sv, c.cfg, cmd, 1);
    if (!_resp_ok(out, false, cmd)) {
      auto aw = desistir(c, "não consegui levantar a jaula (o jogo recusou o comando)", true,
                         "ERRO não consegui levantar a jaula");
      co_return co_await std::move(aw);
    }
  }

  const std::string entrar = JL::comando_entrar(c.tag, c.jogador);
  auto out_entrar = co_await enviar_comando_da_jaula(c.sv, c.cfg, entrar, 1);
  if (!_resp_ok(out_entrar, true, entrar)) {
    auto aw = desistir(c, "não consegui te levar para dentro da jaula", true, "ERRO não consegui te levar para a jaula");
    co_return co_await std::move(aw);
  }
  co_return std::nullopt;
}

nucleo::awaitable<std::string> executar_jaula(std::unique_ptr<Cela> cp) {
  Cela& c = *cp;
  c.jogador = jogador_cmd(c.cfg);
  if (c.sv.ponte_ativo()) {
    auto aw = jaula_pela_ponte_bedrock(c);
    co_return co_await std::move(aw);
  }

  auto posse = co_await c.trava.trancar();
  c.tag = "qzvj" + SESSAO() + "n" + std::to_string(++_JAULA_N);
  {
    auto aw = levantar(c);
    if (auto recusa = co_await std::move(aw)) co_return *recusa;
  }

  // From here on the player is inside: whatever happens, the release runs.
  std::exception_ptr falha;
  try {
    co_await preso(c.cfg, c.sv, c.nome_acao, c.tag, c.jogador, c.seg, c.quem, c.presente);
  } catch (...) {
    falha = std::current_exception();
  }
  // The release is a task of its own: a further cancellation ends only this wait.
  auto voltou = std::make_shared<bool>(false);
  auto corpo_soltar = _jaula_soltar(c.cfg, c.tag, c.jogador, c.sv, voltou);
  nucleo::Tarefa soltar = nucleo::spawn(std::move(corpo_soltar), nullptr, "jaula-soltar");
  co_await soltar.aguardar_fim();
  if (falha) std::rethrow_exception(falha);
  if (!*voltou) co_return "ERRO não consegui devolver você ao chão";
  const auto cmds = JL::comandos_aviso_livre(c.jogador);
  co_await enviar_todos(c.sv, c.cfg, cmds, 0);
  co_return "OK 1";
}

}  // namespace

long long _jaula_n() { return _JAULA_N; }

nucleo::awaitable<std::string> _jaula_executar(json cfg, nucleo::Trava& trava, ServicosJaula sv, std::string nome_acao,
                                               double seg, std::string estilo, std::string quem, std::string presente) {
  // Not a coroutine itself: the cage's values go to the heap before the first suspension.
  return executar_jaula(std::unique_ptr<Cela>(new Cela{std::move(cfg), trava, std::move(sv), std::move(nome_acao), seg,
                                                       std::move(estilo), std::move(quem), std::move(presente), {}, {}}));
}

}  // namespace principal
