// TikFinity frames through the live router, one frame per line, with every hook a recording fake
// and a hand-driven clock (one second passes between frames). Whatever the frames: the router never
// throws (a throw loses the event), every numbered event it opens is closed once its actions have
// ended, every action runs to its end, and the task set is empty at the end.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "nucleo/contexto.hpp"
#include "nucleo/relogio.hpp"
#include "nucleo/tarefas.hpp"
#include "principal/ao_vivo.hpp"

namespace {

using principal::JsonAV;

struct Ev {
  long long id;
  int abertos = 1;
};

const nucleo::VarContexto<principal::EvRef> EV_ATUAL{"fuzz_ev"};

std::map<std::string, principal::AcaoRef> acoes() {
  auto acao = [](const char* nome, JsonAV extra) {
    JsonAV a = {{"nome", nome}, {"linhas", JsonAV::array({"/say oi"})}};
    for (auto& [k, v] : extra.items()) a[k] = v;
    return std::make_shared<const JsonAV>(std::move(a));
  };
  return {{"seguir", acao("seguir", JsonAV::object())},
          {"rosa", acao("rosa", JsonAV::object())},
          {"5655", acao("rosa", JsonAV::object())},
          {"leão", acao("leão", {{"segurar_fila", 2}, {"linhas", JsonAV::array({"!chunk lava"})}})},
          {"tnt", acao("tnt", {{"rotulo", " TNT "}, {"opcoes", JsonAV::array({{{"linhas", {"@jaula 3"}}}})}})}};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho) {
  auto relogio = std::make_shared<nucleo::RelogioManual>();
  nucleo::TrocaRelogio troca(relogio);
  nucleo::Laco laco;
  nucleo::ConjuntoTarefas tarefas;
  static const auto tabela = acoes();
  static const auto cfg = std::make_shared<const JsonAV>(
      JsonAV{{"foguetes_compartilhar", 3}, {"combo_repetir", true}, {"avisar_seguir_repetido", true}});

  std::vector<std::shared_ptr<Ev>> eventos;
  int dentro = 0;  // actions between entering and leaving the exclusive guard
  principal::GanchosAoVivo g;
  g.log = [](std::string_view) {};
  g.diario = [](std::string_view, std::string_view, bool, std::optional<bool>) {};
  g.diario_excecao = [](std::string_view) { std::abort(); };  // no hook here fails
  g.contar = [](std::string_view) {};
  g.ev_new = [&](std::string_view, std::string_view, std::string_view) -> principal::EvRef {
    eventos.push_back(std::make_shared<Ev>(Ev{static_cast<long long>(eventos.size() + 1)}));
    return eventos.back();
  };
  g.ev_open = [](const principal::EvRef& e) {
    if (e) ++std::static_pointer_cast<Ev>(e)->abertos;
  };
  g.ev_done = [](const principal::EvRef& e) {
    if (e && --std::static_pointer_cast<Ev>(e)->abertos < 0) std::abort();
  };
  g.ev_atual = [] { return EV_ATUAL.get(); };
  g.definir_ev = [](principal::EvRef e) {
    auto antes = EV_ATUAL.get();
    (void)EV_ATUAL.set(std::move(e));
    return antes;
  };
  g.id_ev = [](const principal::EvRef& e) -> std::optional<long long> {
    if (!e) return std::nullopt;
    return std::static_pointer_cast<Ev>(e)->id;
  };
  g.cfg = [] { return cfg; };
  g.live_evento = [](std::string_view) {};
  g.live_numeros = [](std::string_view, const JsonAV&) {};
  std::map<std::string, bool> seguidores;
  g.add_follower = [&](const std::string& u) { return seguidores.emplace(u, true).second; };
  g.on_chat = [](const std::string&, const std::string&, const std::string&, std::optional<bool>) {};
  g.pausado = [] { return false; };
  g.follower_flag = [](const JsonAV& d) -> std::optional<bool> {
    auto it = d.find("followRole");
    if (it != d.end() && it->is_number()) return it->get<double>() >= 1;
    return std::nullopt;
  };
  g.find_action = [](const std::string& chave, std::optional<long long>) -> principal::AcaoRef {
    auto it = tabela.find(chave);
    return it == tabela.end() ? nullptr : it->second;
  };
  g.gift_pt_quiet = [](const std::string& gift) { return gift == "Rose" ? std::string("Rosa") : std::string(); };
  g.catalogo_aprender = [](const JsonAV&, const std::string&, long long, const std::string&) {};
  g.imagem_do_presente = [](const std::string&, const std::string&, long long) { return std::string(); };
  g.celebrar_seguir = [](const std::string&, const std::string&) {};
  g.celebrar_presente = [](const std::string&, const std::string&, const std::string&, long long) {};
  g.comemorar_compartilhamento = [](long long) -> nucleo::awaitable<void> { co_await nucleo::dormir(1.0); };
  g.painel_evento = [](std::string_view, std::optional<long long>, const JsonAV&) {};
  g.marcar_por_ev = [](long long, const std::string&, const JsonAV&) { return false; };
  g.evento_painel = [](long long) { return JsonAV(); };
  g.reabrir_evento_painel = [](long long, long long, const std::string&) {};
  g.entrar_exclusivo = [&](bool, const std::string&, const std::string&) -> nucleo::awaitable<void> {
    ++dentro;
    co_return;
  };
  g.sair_exclusivo = [&](bool) { --dentro; };
  g.corpo_acao = [](const principal::AcaoRef&, const std::string&, const std::string&, const std::string&,
                    long long repeat, long long) -> nucleo::awaitable<JsonAV> {
    co_await nucleo::dormir(repeat > 3 ? 3.0 : 0.5);
    co_return JsonAV(repeat % 2 == 0 ? JsonAV("erro") : JsonAV(true));
  };
  g.ped_ini = [](std::string_view, std::string_view, std::string_view, std::string_view) { return nullptr; };
  g.ped_fim = [](const std::shared_ptr<void>&, const JsonAV&) {};
  g.ehjaula = [](std::string_view l) { return l.rfind("@jaula ", 0) == 0; };

  {
    principal::AoVivo av(std::move(g), &tarefas);
    std::string_view resto(reinterpret_cast<const char*>(dados), tamanho);
    while (!resto.empty()) {
      const std::size_t fim = resto.find('\n');
      const std::string quadro(resto.substr(0, fim));
      resto = fim == std::string_view::npos ? std::string_view() : resto.substr(fim + 1);
      laco.postar([&] {
        try {
          av.handle_message(quadro);
        } catch (...) {
          std::abort();
        }
      });
      laco.rodar_pendentes();
      relogio->avancar(1.0);
      laco.rodar_pendentes();
    }
    for (int i = 0; i < 200 && tarefas.tamanho() > 0; ++i) {
      relogio->avancar(1.0);
      laco.rodar_pendentes();
    }
    if (tarefas.tamanho() != 0 || dentro != 0) std::abort();
  }
  for (const auto& e : eventos)
    if (e->abertos != 0) std::abort();
  return 0;
}
