// Refresh and upkeep of the gift catalog, on a loop driven by a manual clock.
#include <gtest/gtest.h>

#include "tests/principal/apoio/apoio_diario.hpp"

#include <atomic>
#include <fstream>
#include <iterator>

#include "apoio/processo.hpp"
#include "tests/nucleo/apoio_laco.hpp"
#include "principal/acoes/vigia_catalogo.hpp"
#include "apoio/captura.hpp"

using nlohmann::ordered_json;
using principal::Catalogo;

namespace {

constexpr double DIA = 86400.0;

// A gift list that answers every language the same way, counting the requests.
struct Fonte {
  std::atomic<int> pedidos{0};
  std::atomic<bool> falhar{false};
  principal::OpcoesDownload opcoes() {
    principal::OpcoesDownload op;
    op.buscar = [this](const principal::PedidoLista&) -> std::string {
      ++pedidos;
      if (falhar) throw principal::FalhaDownload("sem conex\xC3\xA3o", "recusado");
      return R"({"data":{"gifts":[{"id":5655,"name":"Rose","diamond_count":1}]}})";
    };
    return op;
  }
};

struct VigiaCatalogo : ::testing::Test, teste::LacoManual {
  apoio::PastaTemporaria pasta;
  Catalogo cat{pasta.caminho()};
  nucleo::Configuracao cfg;
  Fonte fonte;

  bool atualizar(bool forcar) {
    bool r = false;
    std::atomic<bool> fim{false};
    iniciar([&]() -> nucleo::awaitable<void> {
      r = co_await principal::catalogo_atualizar(cat, cfg.ler(), forcar, fonte.opcoes());
      fim = true;
    });
    laco.rodar_ate([&] { return fim.load(); });
    return r;
  }

  void escrever_catalogo(double t) {
    std::ofstream(cat.caminho()) << R"({"t":)" << std::to_string(t) << R"(,"itens":[[1,"Rosa","Rose","Rosa",1,""]]})";
    cat.catalogo_carregar();
  }

  std::string arquivo() {
    std::ifstream f(cat.caminho());
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
  }
};

}  // namespace

TEST_F(VigiaCatalogo, IdadeDoCatalogoDecideODownload) {
  escrever_catalogo(relogio->parede() - 6 * DIA);
  EXPECT_TRUE(atualizar(false));
  EXPECT_EQ(fonte.pedidos, 0);
  EXPECT_TRUE(atualizar(true));
  EXPECT_EQ(fonte.pedidos, 3);
  EXPECT_DOUBLE_EQ(cat.foto()->t, relogio->parede());

  escrever_catalogo(relogio->parede() - 8 * DIA);
  apoio::capturar_saida();
  EXPECT_TRUE(atualizar(false));
  EXPECT_NE(apoio::saida_capturada().find(
                "Cat\xC3\xA1logo de presentes: 2 presentes (nome em portugu\xC3\xAAs, ingl\xC3\xAAs e "
                "espanhol, moedas e \xC3\xAD" "cone)."),
            std::string::npos);
  EXPECT_EQ(fonte.pedidos, 6);
}

TEST_F(VigiaCatalogo, FalhaDeixaOEstadoParaOPainel) {
  fonte.falhar = true;
  apoio::CapturaDiario captura;
  EXPECT_EQ(cat.catalogo_snapshot()["tentativas"], 0);
  EXPECT_FALSE(atualizar(false));
  EXPECT_EQ(cat.foto()->estado, "erro");
  EXPECT_EQ(cat.foto()->msg, "sem conex\xC3\xA3o com o TikTok (pt: sem conex\xC3\xA3o, en: sem conex\xC3\xA3o, "
                             "es: sem conex\xC3\xA3o)");
  // The same failure again leaves state and words as they were: only the count tells the panel
  // that the press's download has ended, and how.
  const auto antes = cat.catalogo_snapshot();
  EXPECT_FALSE(atualizar(true));
  const auto depois = cat.catalogo_snapshot();
  EXPECT_EQ(depois["msg"], antes["msg"]);
  EXPECT_EQ(depois["estado"], antes["estado"]);
  EXPECT_EQ(depois["tentativas"], 2);
  EXPECT_EQ(depois["ultima_ok"], false);
  escrever_catalogo(relogio->parede() - 8 * DIA);
  EXPECT_FALSE(atualizar(false));
  std::string diario = captura.texto();
  EXPECT_EQ(cat.foto()->estado, "ok");
  EXPECT_EQ(cat.foto()->itens->tamanho(), 1u);
  EXPECT_NE(diario.find("cat\xC3\xA1logo de presentes: sem conex\xC3\xA3o com o TikTok ("), std::string::npos);
  EXPECT_EQ(cat.catalogo_snapshot()["ultima_ok"], false) << "an old list kept is no download";
  fonte.falhar = false;
  EXPECT_TRUE(atualizar(true));
  EXPECT_EQ(cat.catalogo_snapshot()["tentativas"], 4);
  EXPECT_EQ(cat.catalogo_snapshot()["ultima_ok"], true);
}

TEST_F(VigiaCatalogo, RitmoDaVigiaESalvamentoDoQueFoiAprendido) {
  fonte.falhar = true;
  iniciar([&] { return principal::vigia_catalogo(cat, cfg, fonte.opcoes()); });
  laco.rodar_ate([&] { return fonte.pedidos == 3 && cat.foto()->estado == "erro"; });
  // An empty catalog that failed is tried again after ten minutes.
  avancar(599, 1.0);
  EXPECT_EQ(fonte.pedidos, 3);
  fonte.falhar = false;
  avancar(1, 1.0);
  laco.rodar_ate([&] { return cat.foto()->estado == "ok"; });
  EXPECT_EQ(fonte.pedidos, 6);
  laco.rodar_ate([&] { return std::filesystem::exists(cat.caminho()); });

  // A gift learned live reaches the file within 30 seconds.
  cat.catalogo_aprender(777, "Visto ao vivo", 5, "");
  avancar(30, 1.0);
  laco.rodar_ate([&] { return !cat.foto()->sujo; });
  EXPECT_NE(arquivo().find("Visto ao vivo"), std::string::npos);

  // A fresh catalog is only looked at every hour, and not downloaded again.
  avancar(3600, 5.0);
  EXPECT_EQ(fonte.pedidos, 6);
}
