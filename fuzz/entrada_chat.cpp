// Chat comments through the block-mode intake of a run State. The first byte picks the settings
// (follower filter, chat mode, queue size, per-person limit, priority); then each line is one
// comment: its first byte picks the viewer, the follow flag, a free request, time passing and the
// worker taking the head of the queue; the rest is the comment's text. Whatever the comments, the
// queue never passes its size, no viewer has more requests in it than allowed, every request names
// a known block, and the pending counts match the queue. In the Drops and Mobs modes the comments
// reach the real mode modules: their queues keep their cap and every viewer's pending count matches
// that viewer's entries there.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <unistd.h>
#include <vector>

#include "modulos/aleatorio/aleatorio.hpp"
#include "modulos/drops/drops.hpp"
#include "principal/blocos/normalizar.hpp"
#include "principal/rodada/state.hpp"

namespace {

using principal::Json;

const std::filesystem::path& pasta() {
  static const std::filesystem::path p = [] {
    std::string modelo = (std::filesystem::temp_directory_path() / "fuzz_entrada_chat_XXXXXX").string();
    if (!mkdtemp(modelo.data())) std::abort();
    return std::filesystem::path(modelo);
  }();
  return p;
}

std::shared_ptr<const principal::leitura_chat::Dicionario> dicionario() {
  static const auto d = [] {
    const std::pair<const char*, const char*> nomes[] = {
        {"pedra", "stone"},         {"diamante", "diamond_block"}, {"ouro", "gold_block"},
        {"obsidiana", "obsidian"},  {"madeira de carvalho", "oak_planks"}, {"terra", "dirt"},
        {"areia", "sand"},          {"areia vermelha", "red_sand"}, {"cascalho", "gravel"},
        {"tapete branco", "white_carpet"}, {"barreira", "barrier"}, {"netherrack", "netherrack"},
        {"lã branca", "white_wool"}, {"tnt", "tnt"}};
    auto r = std::make_shared<principal::leitura_chat::Dicionario>();
    for (const auto& [nome, bid] : nomes) r->mapping.inserir(principal::norm(nome), bid);
    for (const auto& [nome, bid] : nomes) {
      std::string solta = principal::loose_key(nome);
      if (!solta.empty()) r->mapping.inserir(solta, bid);
      r->names.inserir(bid, nome);
    }
    return r;
  }();
  return d;
}

Json configuracao(std::uint8_t b) {
  static const char* const modos[] = {"chunks", "aleatorio", "DROPS", "outro"};
  return Json{{"exigir_seguir", (b & 1) != 0},
              {"sempre_liberados", Json::array({"vip"})},
              {"fila_maxima", ((b >> 3) & 7) + 1},
              {"tamanho_maximo_comentario", 40},
              {"blocos_repetidos_apos", 3},
              {"blocos_sem_limite", {"stone", "diamond_block"}},
              {"padroes_sem_limite", {"_planks$"}},
              {"grupos_repeticao", Json::array({Json::array({"sand", "red_sand", "gravel"})})},
              {"cooldown_por_pessoa_segundos", (b & 0x40) ? 5 : 0},
              {"pedidos_na_fila_por_pessoa", (b & 0x80) ? 2 : 1},
              {"prioridade_seguidor", (b & 0x40) != 0},
              {"reconhecer_no_comeco", (b & 0x20) != 0},
              {"so_comentario_exato", (b & 0x20) == 0},
              {"modo_chat", modos[(b >> 1) & 3]},
              {"drops_fila_maxima", ((b >> 3) & 7) + 1},
              {"aleatorio_fila_maxima", ((b >> 3) & 7) + 1}};
}

// The two mode modules over the current settings, made once; their services give back through
// the State of the current input.
struct Modos {
  std::shared_ptr<const Json> cfg = std::make_shared<const Json>(Json::object());
  std::function<void(const std::string&)> devolver;
  std::unique_ptr<modulos::Contexto> ctx;
  std::unique_ptr<modulos::drops::Modulo> drops;
  std::unique_ptr<modulos::aleatorio::Modulo> mobs;

  Modos() {
    modulos::Contexto::Ligacoes l;
    l.cfg = [this] { return cfg; };
    l.alterar_cfg = [](const std::function<void(Json&)>&) {};
    l.salvar_config = [] {};
    l.log = [](std::string_view) {};
    l.diario = [](std::string_view, std::string_view, bool) {};
    l.ao_vivo = [] { return false; };
    l.spawn = [](modulos::CorpoTarefa) {};
    ctx = std::make_unique<modulos::Contexto>(std::move(l));
    ctx->servicos.por<void(std::string)>("pendente_menos", [this](std::string u) { devolver(u); });
    const std::filesystem::path dados = std::filesystem::path(VANTIRO_FONTES) / "dados/programa";
    auto d = modulos::drops::dependencias_do_programa();
    d.carregar_catalogo = [dados] { return programa::drops_logica::ler_catalogo(dados / "itens_mc.json"); };
    drops = std::make_unique<modulos::drops::Modulo>(*ctx, std::move(d));
    auto a = modulos::aleatorio::dependencias_do_programa();
    a.carregar_mobs = [dados] { return programa::aleatorio_logica::ler_mobs(dados / "mobs_mc.json"); };
    mobs = std::make_unique<modulos::aleatorio::Modulo>(*ctx, std::move(a));
  }
  modulos::modo_fila::FilaModo* fila(const std::string& modo) {
    if (modo == "drops") return &drops->fila;
    if (modo == "aleatorio") return &mobs->fila;
    return nullptr;
  }
};

Modos& modos_modulos() {
  static Modos m;
  return m;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho) {
  if (tamanho == 0) return 0;
  auto cfg = std::make_shared<const Json>(configuracao(dados[0]));
  const long long maximo = (*cfg)["fila_maxima"].get<long long>();
  const long long por_pessoa = (*cfg)["pedidos_na_fila_por_pessoa"].get<long long>();
  const std::string modo = modulos::modo_fila::modo_chat(*cfg);

  std::error_code ec;
  for (const char* nome : {"creditos.json", "seguidores.txt", "chao_especial.txt"})
    std::filesystem::remove(pasta() / nome, ec);

  double mono = 1000.0, parede = 1'700'000'000.0;
  principal::GanchosState g;
  g.log = [](std::string_view) {};
  g.log_file = [](std::string_view) {};
  g.diario = [](std::string_view, std::string_view, bool) {};
  g.painel_evento = [](std::string_view, const Json&) {};
  g.marcar_reset = [](double) {};
  g.relogio_mono = [&] { return mono; };
  g.relogio_parede = [&] { return parede; };
  g.vocabulario = {principal::norm, principal::loose_key};
  g.is_blocked = [](const std::shared_ptr<const Json>&, std::string_view bid) { return bid == "barrier"; };
  Modos& mm = modos_modulos();
  mm.cfg = cfg;
  mm.drops->fila.tirar_tudo(true);
  mm.mobs->fila.tirar_tudo(true);
  g.servicos_modo = [&mm](std::string_view pre) -> std::optional<principal::ServicosModo> {
    const auto* e = mm.ctx->servicos.achar<modulos::AssinaturaEntender>(std::string(pre) + "_entender");
    const auto* f = mm.ctx->servicos.achar<modulos::AssinaturaEnfileirar>(std::string(pre) + "_enfileirar");
    if (!e || !f) return std::nullopt;
    auto entender = *e;
    return principal::ServicosModo{[entender](const std::string& texto) {
                                     modulos::Entendido r = entender(texto);
                                     return principal::Entendido{r.escolha, r.detalhe, r.nome};
                                   },
                                   *f};
  };
  principal::State s([cfg] { return cfg; }, dicionario(), principal::CaminhosRegistros::na_pasta(pasta()),
                     std::move(g));

  static const char* const usuarios[] = {"ana", "bia", "caio", "vip"};
  std::string_view resto(reinterpret_cast<const char*>(dados) + 1, tamanho - 1);
  while (!resto.empty()) {
    const std::size_t fim = resto.find('\n');
    std::string_view linha = resto.substr(0, fim);
    resto = fim == std::string_view::npos ? std::string_view() : resto.substr(fim + 1);
    if (linha.empty()) continue;
    const auto ctl = static_cast<std::uint8_t>(linha[0]);
    const std::string user = usuarios[ctl & 3];
    const std::optional<bool> follower =
        (ctl & 0x0c) == 0 ? std::nullopt : std::optional<bool>((ctl & 0x04) != 0);
    const bool livre = (ctl & 0x10) != 0;
    const double passo = (ctl & 0x20) ? 3.0 : 0.0;
    mono += passo;
    parede += passo;
    s.on_chat(user, "@" + user, std::string(linha.substr(1)), livre, follower);
    if ((ctl & 0x40) && !s.queue.empty()) {  // the worker takes the head of the queue
      auto p = s.queue.get_nowait();
      s.pendente_menos(p.user);
    }
    if (auto* f = mm.fila(modo)) {  // a mode module: its loop takes the head and gives it back
      if (ctl & 0x40)
        if (auto p = f->tirar_primeiro()) s.pendente_menos(p->user);
      if (static_cast<long long>(f->tamanho()) > maximo) std::abort();
      std::map<std::string, long long> nos_modos;
      for (const auto& p : f->tirar_tudo()) {
        ++nos_modos[p.user];
        f->enfileirar(p, 1000);
      }
      for (const auto& [u, n] : s.pending)
        if (n != (nos_modos.count(u) ? nos_modos[u] : 0)) std::abort();
      continue;
    }

    if (maximo >= 0 && static_cast<long long>(s.queue.qsize()) > maximo) std::abort();
    std::map<std::string, long long> na_fila;
    for (const auto& p : s.queue.itens()) {
      if (p.bid.empty() || !dicionario()->names.contem(p.bid) || p.bid == "barrier") std::abort();
      ++na_fila[p.user];
    }
    for (const auto& [u, n] : na_fila) {
      if (n > por_pessoa) std::abort();
      auto it = s.pending.find(u);
      if (it == s.pending.end() || it->second != n) std::abort();
    }
    for (const auto& [u, n] : s.pending)
      if (n != (na_fila.count(u) ? na_fila[u] : 0)) std::abort();
  }
  return 0;
}
