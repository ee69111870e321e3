#include "apoio/espera.hpp"
#include "principal/partida/ponte_modulos.hpp"

#include <atomic>
#include <future>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include "nucleo/laco.hpp"
#include "nucleo/relogio.hpp"
#include "nucleo/texto.hpp"

namespace {

using json = nlohmann::ordered_json;

// A loop running on its own thread and recorded for the bridge, as in the program.
struct LacoVivo {
  nucleo::Laco laco;
  std::thread t;
  std::atomic<std::thread::id> id_laco{};
  LacoVivo() {
    nucleo::registrar_laco(&laco);
    t = std::thread([this] {
      id_laco = std::this_thread::get_id();
      laco.rodar();
    });
  }
  ~LacoVivo() {
    laco.parar();
    t.join();
    nucleo::registrar_laco(nullptr);
  }
};

TEST(PonteModulos, SemRegistroOuSemLaco) {
  principal::ApiPostModulos nenhum;
  EXPECT_EQ(principal::painel_modulo_post(nenhum, "x", "y", json::object()),
            (std::pair<bool, json>{false, "os módulos não estão carregados"}));
  // Modules loaded but no loop recorded yet: the bridge's own failure, with its type.
  nucleo::registrar_laco(nullptr);
  bool chamado = false;
  principal::ApiPostModulos registro = [&](auto&, auto&, auto&) -> std::optional<json> {
    chamado = true;
    return json::object();
  };
  EXPECT_EQ(principal::painel_modulo_post(registro, "x", "y", json::object()),
            (std::pair<bool, json>{false, "programa ainda iniciando"}));
  EXPECT_FALSE(chamado);
}

TEST(PonteModulos, RespostasDoModuloNoThreadDoLaco) {
  LacoVivo vivo;
  std::thread::id onde;
  principal::ApiPostModulos registro = [&](const std::string& id, const std::string& caminho,
                                           const json& corpo) -> std::optional<json> {
    onde = std::this_thread::get_id();
    if (caminho == "lista") return json::array({1});
    if (caminho == "texto") return json("x");
    if (caminho == "nada") return std::nullopt;
    if (caminho == "falha") throw std::invalid_argument(std::string(300, 'z'));
    return json{{"id", id}, {"eco", corpo}};
  };
  auto r = principal::painel_modulo_post(registro, "overlays", "salvar", json{{"a", 1}});
  EXPECT_TRUE(r.first);
  EXPECT_EQ(r.second, (json{{"id", "overlays"}, {"eco", {{"a", 1}}}}));
  EXPECT_EQ(onde, vivo.id_laco.load());
  for (const char* c : {"lista", "texto", "nada"}) {
    EXPECT_EQ(principal::painel_modulo_post(registro, "overlays", c, json::object()),
              (std::pair<bool, json>{false, "esse módulo está desligado ou não tem essa função"}))
        << c;
  }
  // The handler's failure reaches the request with its text, cut to 200 characters in the middle
  // (its end, often the cause, kept).
  r = principal::painel_modulo_post(registro, "overlays", "falha", json::object());
  EXPECT_FALSE(r.first);
  std::string msg = r.second.get<std::string>();
  EXPECT_EQ(nucleo::tamanho(msg), 200u);
  EXPECT_NE(msg.find("z\u2026z"), std::string::npos) << msg;
  EXPECT_EQ(msg.rfind("zzz", 0), 0u);  // the reason alone: no type name on screen
}

TEST(PonteModulos, DemoraDemaisEAFuncaoAindaRoda) {
  auto relogio = std::make_shared<nucleo::RelogioManual>();
  nucleo::TrocaRelogio troca(relogio);
  LacoVivo vivo;
  std::promise<void> comecou, soltar;
  auto solta = soltar.get_future().share();
  std::atomic<bool> efeito{false};
  principal::ApiPostModulos registro = [&](auto&, auto&, auto&) -> std::optional<json> {
    comecou.set_value();
    solta.wait();
    efeito = true;
    return json::object();
  };
  auto pedido = std::async(std::launch::async, [&] {
    return principal::painel_modulo_post(registro, "lento", "x", json::object());
  });
  comecou.get_future().wait();
  // 7.9 s: still waiting; 8 s: the request gives up while the handler still runs.
  relogio->avancar(7.9);
  EXPECT_EQ(pedido.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
  relogio->avancar(0.1);
  auto r = pedido.get();
  EXPECT_EQ(r, (std::pair<bool, json>{false, "demorou demais para responder (a mudança ainda pode ser feita)"}));
  EXPECT_FALSE(efeito.load());
  soltar.set_value();
  apoio::ate_que([&] { return efeito.load(); }, std::chrono::milliseconds(2));
  EXPECT_TRUE(efeito.load());
}

}  // namespace
