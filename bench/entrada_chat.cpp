// Chat intake under a burst of comments: block names, typos, filler words and plain chatter from
// many viewers, against a dictionary of a few thousand accepted forms.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "principal/rodada/state.hpp"
#include "programa/dados/config_padrao.hpp"

namespace {

using principal::Json;

std::vector<std::string> silabas_aleatorias(std::mt19937& rnd, int n) {
  static const char* sil[] = {"ba", "ce", "di", "fo", "gu", "la", "me", "ni", "po", "ra",
                              "sa", "te", "vi", "xo", "zu", "pe", "dra", "ro", "to", "ma"};
  std::vector<std::string> r;
  std::uniform_int_distribution<int> q(2, 5), s(0, 19);
  for (int i = 0; i < n; ++i) {
    std::string w;
    for (int k = q(rnd); k > 0; --k) w += sil[s(rnd)];
    r.push_back(w);
  }
  return r;
}

struct Cenario {
  std::filesystem::path pasta;
  std::shared_ptr<const Json> cfg;
  std::shared_ptr<principal::leitura_chat::Dicionario> dic;
  std::vector<std::string> comentarios;
  double relogio = 0;

  Cenario() {
    pasta = std::filesystem::temp_directory_path() / "vantiro-bench-entrada-chat";
    std::filesystem::remove_all(pasta);
    std::filesystem::create_directories(pasta);
    Json base = programa::DEFAULT_CONFIG();
    const Json proprios{{"exigir_seguir", false},
                        {"fila_maxima", 50},
                        {"pedidos_na_fila_por_pessoa", 1},
                        {"cooldown_por_pessoa_segundos", 20},
                        {"blocos_repetidos_apos", 5},
                        {"padroes_sem_limite", {"_planks$", "_log$"}},
                        {"so_comentario_exato", true}};
    for (const auto& [k, v] : proprios.items()) base[k] = v;
    cfg = std::make_shared<const Json>(std::move(base));
    std::mt19937 rnd(42);
    auto nomes = silabas_aleatorias(rnd, 3000);
    dic = std::make_shared<principal::leitura_chat::Dicionario>();
    for (std::size_t i = 0; i < nomes.size(); ++i) {
      dic->mapping.inserir(nomes[i], "bloco_" + std::to_string(i));
      dic->names.definir("bloco_" + std::to_string(i), nomes[i]);
    }
    std::uniform_int_distribution<std::size_t> qual(0, nomes.size() - 1);
    std::uniform_int_distribution<int> tipo(0, 3);
    for (int i = 0; i < 1000; ++i) {
      std::string n = nomes[qual(rnd)];
      switch (tipo(rnd)) {
        case 0: comentarios.push_back(n); break;
        case 1: comentarios.push_back("quero " + n + " pfv"); break;
        case 2: n[n.size() / 2] = 'q'; comentarios.push_back(n); break;
        default: comentarios.push_back("kkkk que live boa " + std::to_string(i)); break;
      }
    }
  }
  ~Cenario() { std::filesystem::remove_all(pasta); }

  std::unique_ptr<principal::State> state() {
    principal::GanchosState g;
    g.log = [](std::string_view) {};
    g.log_file = [](std::string_view) {};
    g.relogio_mono = [this] { return relogio; };
    g.relogio_parede = [this] { return relogio; };
    return std::make_unique<principal::State>([this] { return cfg; }, dic,
                                              principal::CaminhosRegistros::na_pasta(pasta), g);
  }
};

// One burst: 1,000 comments from 300 viewers; the worker keeps the queue near 40.
void BM_RajadaDeComentarios(benchmark::State& st) {
  Cenario c;
  auto s = c.state();
  std::size_t i = 0;
  for (auto _ : st) {
    for (const auto& txt : c.comentarios) {
      const std::string user = "u" + std::to_string(i++ % 300);
      s->on_chat(user, user, txt);
      c.relogio += 0.01;
      if (s->queue.qsize() >= 40) {  // the worker takes one
        s->pendente_menos(s->queue.get_nowait().user);
      }
    }
  }
  st.SetItemsProcessed(static_cast<int64_t>(st.iterations()) *
                       static_cast<int64_t>(c.comentarios.size()));
}
BENCHMARK(BM_RajadaDeComentarios)->Unit(benchmark::kMillisecond);

// The first burst after a dictionary reload, when the typo memory is empty.
void BM_RajadaComMemoriaVazia(benchmark::State& st) {
  Cenario c;
  auto s = c.state();
  for (auto _ : st) {
    s->trocar_dicionario(c.dic);
    for (const auto& txt : c.comentarios) benchmark::DoNotOptimize(s->resolver_bloco(txt, "x"));
  }
  st.SetItemsProcessed(static_cast<int64_t>(st.iterations()) *
                       static_cast<int64_t>(c.comentarios.size()));
}
BENCHMARK(BM_RajadaComMemoriaVazia)->Unit(benchmark::kMillisecond);

}  // namespace
