// A State over a temporary data folder, with recorded lines, a hand-driven clock and a small
// fixture vocabulary, for the tests of the run state and the chat intake.
#pragma once
#include <cstdlib>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "nucleo/de_fora.hpp"
#include "apoio/processo.hpp"
#include "principal/blocos/normalizar.hpp"
#include "principal/rodada/state.hpp"

namespace teste_state {

using principal::Json;

using principal::loose_key;
using principal::norm;

// Typed names -> block ids, each key followed by its loose key where that is new.
inline std::shared_ptr<principal::leitura_chat::Dicionario> dicionario(
    const std::vector<std::pair<std::string, std::string>>& nomes) {
  auto d = std::make_shared<principal::leitura_chat::Dicionario>();
  for (const auto& [nome, bid] : nomes) d->mapping.inserir(norm(nome), bid);
  // A separate list of the entries so far: the loop below inserts into the same mapping, and the
  // loose keys it adds are not walked in turn.
  std::vector<std::pair<std::string, std::string>> base = d->mapping.itens();
  for (const auto& [k, bid] : base) {
    std::string lk = loose_key(k);
    // A name whose loose key comes out empty is reachable by its norm key alone.
    if (!lk.empty()) d->mapping.inserir(lk, bid);
  }
  // The other direction, keyed by block id and holding the name as given in the list, not its norm
  // form.
  for (const auto& [nome, bid] : nomes) d->names.inserir(bid, nome);
  return d;
}

inline std::vector<std::pair<std::string, std::string>> nomes_padrao() {
  return {{"pedra", "stone"},         {"diamante", "diamond_block"}, {"ouro", "gold_block"},
          {"obsidiana", "obsidian"},  {"madeira", "oak_planks"},     {"terra", "dirt"},
          {"areia", "sand"},          {"areia vermelha", "red_sand"}, {"cascalho", "gravel"},
          {"tapete branco", "white_carpet"}, {"barreira", "barrier"},
          {"netherrack", "netherrack"}, {"la branca", "white_wool"}};
}

// The outer braces become a JSON object because each entry is a pair that starts with a string.
// Json::array is spelled out where braces alone could be read differently: the empty list, and the
// single group that must stay a list inside a list.
inline Json cfg_padrao() {
  return Json{{"exigir_seguir", true},
              {"sempre_liberados", Json::array()},
              {"maximo_filtros_automaticos", 6},
              {"devolver_creditos_ao_limpar", true},
              {"fila_maxima", 50},
              {"tamanho_maximo_comentario", 40},
              {"blocos_repetidos_apos", 5},
              {"blocos_sem_limite", {"stone", "cobblestone", "diamond_block", "water", "obsidian",
                                     "iron_block", "hay_block"}},
              {"padroes_sem_limite", {"_planks$", "_log$", "_wood$"}},
              {"grupos_repeticao", Json::array({Json::array({"sand", "red_sand", "gravel"})})},
              {"cooldown_por_pessoa_segundos", 20},
              {"pedidos_na_fila_por_pessoa", 1},
              {"reconhecer_no_comeco", true},
              {"so_comentario_exato", true},
              {"modo_chat", "chunks"},
              {"creditos_por_presente", 5},
              {"creditos_por_moeda", 0},
              {"moedas_minimas", 1}};
}

struct Linha {
  std::string onde;  // "log" or "arquivo"
  std::string texto;
};

// Everything the State says or does outside itself, recorded.
struct Ambiente {
  apoio::PastaTemporaria pasta;
  // Not edited in place: mudar swaps in a new object, so whoever still holds the earlier pointer
  // keeps reading the earlier settings.
  std::shared_ptr<const Json> cfg = std::make_shared<const Json>(cfg_padrao());
  double mono = 1000.0;
  double parede = 1'700'000'000.0;
  std::vector<Linha> linhas;
  std::vector<std::pair<std::string, Json>> painel;
  std::vector<double> resets;
  std::set<std::string> bloqueados;
  // While this is empty the servicos_modo hook answers nullopt. It is looked up on each call, so a
  // test may set it after state().
  std::function<std::optional<principal::ServicosModo>(std::string_view)> servicos;

  void mudar(const std::function<void(Json&)>& f) {
    Json c = *cfg;
    f(c);
    cfg = std::make_shared<const Json>(std::move(c));
  }
  // Moves both clocks together: from the starting values, andar(20) takes mono to 1020 and parede
  // to 1700000020. A test that needs them to drift apart sets one field directly.
  void andar(double s) {
    mono += s;
    parede += s;
  }
  std::filesystem::path arquivo(const char* nome) const { return pasta.caminho() / nome; }
  // The unnamed stream closes at the end of the statement, so the bytes are written out before the
  // caller goes on. Earlier content is replaced.
  void escrever(const char* nome, const std::string& bytes) const {
    std::ofstream(arquivo(nome), std::ios::binary) << bytes;
  }
  // The state's files are text: CR LF is read as LF on Windows.
  std::string ler(const char* nome) const { return apoio::ler_texto(arquivo(nome)); }
  std::vector<std::string> de(const std::string& onde) const {
    std::vector<std::string> r;
    for (const auto& l : linhas)
      if (l.onde == onde) r.push_back(l.texto);
    return r;
  }

  // The hooks hold `this`, not copies of the fields, so the Ambiente must stay where it is and
  // outlive the State that uses them.
  principal::GanchosState ganchos() {
    principal::GanchosState g;
    g.log = [this](std::string_view t) { linhas.push_back({"log", nucleo::sem_marcas_de_fora(t)}); };
    g.log_file = [this](std::string_view t) { linhas.push_back({"arquivo", nucleo::sem_marcas_de_fora(t)}); };
    // Recorded under "arquivo" like log_file, so de("arquivo") returns both in the order they
    // came.
    g.diario = [this](std::string_view, std::string_view t, bool) {
      linhas.push_back({"arquivo", nucleo::sem_marcas_de_fora(t)});
    };
    g.painel_evento = [this](std::string_view tipo, const Json& c) {
      painel.emplace_back(std::string(tipo), c);
    };
    g.marcar_reset = [this](double t) { resets.push_back(t); };
    g.relogio_mono = [this] { return mono; };
    g.relogio_parede = [this] { return parede; };
    // The vocabulary is the State's own; the forbidden blocks are the test's list.
    g.is_blocked = [this](const std::shared_ptr<const Json>&, std::string_view bid) {
      return bloqueados.count(std::string(bid)) > 0;
    };
    g.servicos_modo = [this](std::string_view pre) -> std::optional<principal::ServicosModo> {
      return servicos ? servicos(pre) : std::nullopt;
    };
    return g;
  }

  // The default dictionary is built anew for each call, so States do not share one unless the test
  // passes it. Calling this twice gives two States over the same folder, settings and clocks.
  std::unique_ptr<principal::State> state(
      std::shared_ptr<principal::leitura_chat::Dicionario> dic = dicionario(nomes_padrao())) {
    return std::make_unique<principal::State>(
        [this] { return cfg; }, std::move(dic),
        principal::CaminhosRegistros::na_pasta(pasta.caminho()), ganchos());
  }
};

}  // namespace teste_state
