// The catalog refresh against a fake gift-list server on 127.0.0.1.
#include <gtest/gtest.h>

#include <chrono>

#include "apoio/processo.hpp"
#include "pares/servidor_http.hpp"
#include "principal/acoes/catalogo_presentes.hpp"

using namespace std::chrono_literals;
using nlohmann::ordered_json;

namespace {

std::string idioma_de(const std::string& alvo) {
  auto p = alvo.rfind("&language=");
  return p == std::string::npos ? "" : alvo.substr(p + 10);
}

}  // namespace

TEST(ListaDePresentesHttp, RespostasDoServidor) {
  pares::ServidorHttp srv([](const pares::Pedido& p) {
    pares::Resposta r;
    r.tipo = "application/json";
    std::string idioma = idioma_de(p.alvo);
    if (idioma == "pt") {
      r.corpo = R"({"data":{"gifts":[{"id":5655,"name":"Rosa","diamond_count":1,)"
                R"("icon":{"url_list":["https://p16-webcast.tiktokcdn.com/rosa.png"]}}]}})";
    } else if (idioma == "en") {
      r.corpo = "{\"data\":{\"gifts\":[{\"id\":5655,\"name\":\"Ros\xFF" "e\",\"diamond_count\":1}]}}";
    } else {
      r.corpo = "<html>n\xC3\xA3o</html>";
    }
    return r;
  });
  apoio::PastaTemporaria pasta;
  principal::Catalogo cat(pasta.caminho());
  principal::OpcoesDownload op;
  op.limite = 2s;
  auto [ok, texto] = cat.catalogo_baixar({{"presentes_tiktok_host", srv.base()}}, op);
  EXPECT_TRUE(ok) << texto;
  EXPECT_EQ(texto, "1 presentes");
  const auto* r = cat.foto()->itens->achar("5655");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->pt, "Rosa");
  EXPECT_EQ(r->en, "Ros\xEF\xBF\xBD" "e");  // a bad byte becomes U+FFFD
  EXPECT_EQ(r->es, "Ros\xEF\xBF\xBD" "e");  // falls back to the English name
  EXPECT_EQ(r->i, "https://p16-webcast.tiktokcdn.com/rosa.png");

  auto pedidos = srv.pedidos();
  ASSERT_EQ(pedidos.size(), 3u);
  EXPECT_EQ(pedidos[0].metodo, "GET");
  EXPECT_EQ(pedidos[0].alvo,
            "/webcast/gift/list/?aid=1988&device_platform=web_pc&webcast_language=pt-BR&app_language=pt-BR&language=pt");
  EXPECT_EQ(pedidos[1].cabecalhos.at("accept"), "application/json, text/plain, */*");
  EXPECT_EQ(pedidos[1].cabecalhos.at("accept-language"), "pt-BR,pt;q=0.9,en;q=0.8");
  EXPECT_NE(pedidos[2].cabecalhos.at("user-agent").find("Chrome/130.0"), std::string::npos);
}

TEST(ListaDePresentesHttp, FalhasDeCadaIdioma) {
  pares::ServidorHttp srv([](const pares::Pedido& p) {
    pares::Resposta r;
    std::string idioma = idioma_de(p.alvo);
    if (idioma == "pt") {
      r.corpo = "{\"data\":{\"gifts\":[{\"id\":1,\"name\":\"" + std::string(5000, 'x') + "\"}]}}";
    } else if (idioma == "en") {
      r.pendurar = true;
    } else {
      r.status = 503;
      r.corpo = "{}";
    }
    return r;
  });
  apoio::PastaTemporaria pasta;
  principal::Catalogo cat(pasta.caminho());
  principal::OpcoesDownload op;
  op.limite = 300ms;
  op.max_bytes = 1000;
  auto [ok, texto] = cat.catalogo_baixar({{"presentes_tiktok_host", srv.base() + "/"}}, op);
  EXPECT_FALSE(ok);
  EXPECT_EQ(texto,
            "sem conex\xC3\xA3o com o TikTok (pt: resposta grande demais, en: tempo esgotado, "
            "es: status HTTP 503)");
  EXPECT_EQ(cat.foto()->itens->tamanho(), 0u);
  EXPECT_FALSE(std::filesystem::exists(cat.caminho()));

  // Nobody listening.
  auto porta = pares::porta_livre();
  auto [ok2, texto2] = cat.catalogo_baixar(
      {{"presentes_tiktok_host", "http://127.0.0.1:" + std::to_string(porta)}}, op);
  EXPECT_FALSE(ok2);
  EXPECT_EQ(texto2, "sem conex\xC3\xA3o com o TikTok (pt: sem conex\xC3\xA3o, en: sem conex\xC3\xA3o, "
                    "es: sem conex\xC3\xA3o)");
}

TEST(ListaDePresentesHttp, EnderecoPadraoEOConfigurado) {
  EXPECT_EQ(principal::CAT_URL(ordered_json::object()), "https://webcast.tiktok.com/webcast/gift/list/");
  EXPECT_EQ(principal::CAT_URL({{"presentes_tiktok_host", "  "}}), "https://webcast.tiktok.com/webcast/gift/list/");
  EXPECT_EQ(principal::CAT_URL({{"presentes_tiktok_host", "http://127.0.0.1:9/"}}),
            "http://127.0.0.1:9/webcast/gift/list/");
}
