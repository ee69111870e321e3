// The live road put together (see the header).
#include "principal/ao_vivo/estrada_ao_vivo.hpp"


#include <exception>
#include <set>
#include <utility>

#include "nucleo/texto.hpp"
#include "principal/acoes/acoes.hpp"
#include "principal/acoes/anuncio_presente.hpp"
#include "principal/comemoracoes/avisos.hpp"
#include "principal/comemoracoes/barras.hpp"
#include "principal/acoes/busca_acao.hpp"
#include "principal/acoes/catalogo_presentes.hpp"
#include "principal/comum/compartilhado.hpp"
#include "principal/acoes/corpo_acao.hpp"
#include "principal/diario/diario.hpp"
#include "principal/diario/eventos.hpp"
#include "principal/comemoracoes/foguetes.hpp"
#include "principal/acoes/imagens_presentes.hpp"
#include "principal/blocos/nomes_blocos.hpp"
#include "principal/acoes/nomes_presentes.hpp"
#include "principal/blocos/normalizar.hpp"
#include "principal/rodada/trabalhadores.hpp"
#include "principal/comum/pastas.hpp"
#include "principal/blocos/regras_blocos.hpp"
#include "principal/jogo/run_cmd.hpp"
#include "principal/rodada/vigias.hpp"
#include "principal/jogo/leitura_cfg.hpp"

namespace principal {

namespace {

// The gift catalog's current translations (never null).
std::shared_ptr<const Traducao> traducao_do_catalogo() {
  auto foto = CAT().foto();
  if (foto && foto->trad) return foto->trad;
  static const auto vazia = std::make_shared<const Traducao>();
  return vazia;
}

// Coroutines with their arguments by value: a caller's reference never has to outlive the call.

nucleo::awaitable<void> run_cmd_sem_resposta(std::shared_ptr<const json> cfg, std::string cmd) {
  auto aw = run_cmd(std::move(cfg), std::move(cmd));
  co_await std::move(aw);
}

nucleo::awaitable<void> mostrar_aviso_presente(std::shared_ptr<const json> cfg, AnuncioPresente a,
                                               double segundos) {
  auto aw = mostrar_aviso(cfg, a.titulo, a.subtitulo, a.nome, a.texto, "yellow", "gold", "presente",
                          segundos);
  co_await std::move(aw);
}

nucleo::awaitable<void> foguetes_do_presente(std::shared_ptr<const json> cfg, std::int64_t n) {
  auto aw = lancar_foguetes(cfg, n);
  co_await std::move(aw);
}

nucleo::awaitable<void> esconder_barra_de(std::shared_ptr<const json> cfg, std::string tipo) {
  auto aw = _barra_esconder(std::move(cfg), std::move(tipo));
  co_await std::move(aw);
}

// One gift's thank-you, its settings read when its turn comes.
nucleo::awaitable<void> anunciar_presente(State& state, std::filesystem::path acoes_java,
                                          std::filesystem::path acoes_bedrock,
                                          std::filesystem::path pasta_dados, std::string nick,
                                          std::string gift, long long repeat) {
  std::shared_ptr<const json> cfg = state.cfg();
  std::filesystem::path arquivo_acoes = acoes_arquivo(*cfg, acoes_java, acoes_bedrock);
  auto trad = traducao_do_catalogo();
  // The names already reported live in the State; the lookup takes them as an ordered set.
  std::set<std::string> relatados(state.gift_unknown.begin(), state.gift_unknown.end());
  OndeReportar onde{std::move(arquivo_acoes), std::move(pasta_dados), relatados};
  std::string nome = gift_name_pt(*cfg, *trad, gift, onde);
  state.gift_unknown.insert(relatados.begin(), relatados.end());
  ServicosAnuncio sv;
  sv.mostrar_aviso = [cfg](const AnuncioPresente& a, double segundos) {
    return mostrar_aviso_presente(cfg, a, segundos);
  };
  sv.run_cmd = [cfg](std::string c) { return run_cmd_sem_resposta(cfg, std::move(c)); };
  sv.lancar_foguetes = [cfg](std::int64_t n) { return foguetes_do_presente(cfg, n); };
  State* st = &state;
  sv.segundos_do_aviso = [cfg, st] { return segundos_do_aviso(*cfg, st->comemoracoes.tamanho()); };
  auto aw = announce_gift(*cfg, std::move(nick), std::move(nome), repeat, std::move(sv));
  co_await std::move(aw);
}

}  // namespace

std::shared_ptr<const leitura_chat::Dicionario> dicionario_de_leitura(const Dicionario& d) {
  return std::make_shared<const leitura_chat::Dicionario>(d);
}

EstradaAoVivo::EstradaAoVivo(FontesEstrada f)
    : acoes_java_(f.arquivo_acoes),
      acoes_bedrock_(f.arquivo_acoes_bedrock),
      eventos_(std::make_unique<nucleo::ConjuntoTarefas>()) {
  GanchosState gs = std::move(f.ganchos_state);
  // The celebration worker reaches the boss bars and the gift catalog through the State.
  if (!gs.barra_esconder)
    gs.barra_esconder = [](const json& cfg, std::string tipo) {
      return esconder_barra_de(std::make_shared<const json>(cfg), std::move(tipo));
    };
  if (!gs.nome_presente)
    gs.nome_presente = [this](const std::string& gift) {
      auto cfg = state_->cfg();
      return gift_pt_quiet(*cfg, *traducao_do_catalogo(), gift);
    };
  state_ = std::make_unique<State>(f.cfg, f.dicionario, CaminhosRegistros::na_pasta(f.pasta_dados),
                                   std::move(gs));
  ao_vivo_ = std::make_unique<AoVivo>(*state_, ganchos_ao_vivo(f), eventos_.get());
}

std::filesystem::path EstradaAoVivo::arquivo_acoes() const {
  auto cfg = state_->cfg();
  return acoes_arquivo(*cfg, acoes_java_, acoes_bedrock_);
}

EstradaAoVivo::~EstradaAoVivo() {
  // Events still running keep references into this road; they must end with it.
  eventos_->cancelar_todas();
  ao_vivo_.reset();
}

Palco EstradaAoVivo::palco() {
  State* s = state_.get();
  Palco p;
  p.cfg = [s] { return s->cfg(); };
  p.need_follow = [s] { return s->need_follow(); };
  p.seguidores_esperando = [s] { return s->seguidores_q.tamanho(); };
  return p;
}

GanchosAoVivo EstradaAoVivo::ganchos_ao_vivo(FontesEstrada& f) {
  State* s = state_.get();
  GanchosAoVivo g;
  // Diary, numbered events, settings, pause, follow state, engine guard, panel outcome and the
  // cage rule are the router's own defaults.
  g.add_follower = [s](const std::string& user) { return s->add_follower(user); };
  g.on_chat = [s](const std::string& user, const std::string& nick, const std::string& texto,
                  std::optional<bool> follower) { s->on_chat(user, nick, texto, false, follower); };

  // The actions file is read at every lookup, so an edit (or a change of edition) counts at the
  // next gift.
  g.find_action = [this, s](const std::string& chave, std::optional<double> coins) -> AcaoRef {
    auto cfg = s->cfg();
    return find_action(*cfg, arquivo_acoes(), *traducao_do_catalogo(), chave, coins);
  };
  g.gift_pt_quiet = [s](const std::string& gift) {
    auto cfg = s->cfg();
    return gift_pt_quiet(*cfg, *traducao_do_catalogo(), gift);
  };
  g.catalogo_aprender = [](const JsonAV& gid, const std::string& nome, long long coins,
                           const std::string& foto) {
    CAT().catalogo_aprender(gid, JsonAV(nome), JsonAV(coins), JsonAV(foto));
  };
  g.imagem_do_presente = [](const std::string& foto, const std::string& gift, long long coins) {
    auto f = CAT().foto();
    return f ? imagem_do_presente(*f, foto, gift, coins) : foto;
  };

  g.celebrar_seguir = [this, s](const std::string& motivo, const std::string& nick) {
    Palco p = palco();
    FnAviso fn = [p](State&, const json& args) { return announce_follow(p, texto_valor(args.at(0))); };
    celebrar(*s, motivo, std::move(fn), json::array({nick}), &s->seguidores_q);
  };
  std::filesystem::path pasta = f.pasta_dados;
  g.celebrar_presente = [this, s, pasta](const std::string& motivo, const std::string& nick,
                                         const std::string& gift, long long repeat) {
    FnAviso fn = [java = acoes_java_, bedrock = acoes_bedrock_, pasta](State& st, const json& args) {
      return anunciar_presente(st, java, bedrock, pasta, texto_valor(args.at(0)), texto_valor(args.at(1)),
                               args.at(2).get<long long>());
    };
    celebrar(*s, motivo, std::move(fn), json::array({nick, gift, repeat}));
  };
  g.comemorar_compartilhamento = [this](long long n) { return comemorar_compartilhamento(palco(), n); };

  // A gift's action runs on the action engine over this road's State unless a test brings its own.
  g.corpo_acao = f.corpo_acao ? f.corpo_acao : corpo_acao_ao_vivo(*s);
  return g;
}

nucleo::awaitable<void> EstradaAoVivo::ws_loop() {
  std::exception_ptr falha;
  try {
    auto aw = ao_vivo_->ws_loop();
    co_await std::move(aw);
  } catch (...) {
    falha = std::current_exception();
  }
  if (falha && nucleo::e_cancelamento(falha) && nucleo::tarefa_cancelada()) {
    // The run is ending: the live's actions end with it, each after its own clean-up.
    eventos_->cancelar_todas();
    for (const auto& t : eventos_->tarefas()) {
      auto fim = t.aguardar_fim();
      co_await std::move(fim);
    }
  }
  if (falha) std::rethrow_exception(falha);
}

std::size_t EstradaAoVivo::eventos_em_andamento() const { return eventos_->tamanho(); }

std::vector<TarefaLonga> EstradaAoVivo::tarefas() {
  State* s = state_.get();
  Palco p = palco();
  std::vector<TarefaLonga> t;
  t.push_back({"ws_loop", [this] { return ws_loop(); }, true});
  t.push_back({"worker", [s] { return worker(*s); }, true});
  t.push_back({"worker_comemoracao", [s] { return worker_comemoracao(*s); }, true});
  t.push_back({"worker_comemoracao", [s] { return worker_comemoracao(*s, &s->seguidores_q); }, true});
  t.push_back({"preparar_barras", [p] { return preparar_barras(p); }, true});
  t.push_back({"vigia_barras", [p] { return vigia_barras(p); }, true});
  t.push_back({"vigia_morte", [s] { return vigia_morte(*s); }, true});
  t.push_back({"vigia_caes", [s] { return vigia_caes(*s); }, true});
  t.push_back({"manter_ambiente", [s] { return manter_ambiente(*s); }, true});
  return t;
}

}  // namespace principal
