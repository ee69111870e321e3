// LivePix in the real program on Windows, where its TLS trusts the system's "ROOT" store alone. The
// fake LivePix's hosts are given without an authority file: with its authority only in that
// store, the token is fetched and the widget channel opens, while the OpenSSL settings file that
// OPENSSL_CONF names (in OpenSSL's folder's stead) would load a module and loads nothing. With the
// channel's host served by a second fake whose authority is only where SSL_CERT_FILE and
// SSL_CERT_DIR name it, the channel is refused.
#if defined(_WIN32) && defined(VANTIRO_REDE_TESTE)
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include "apoio/confianca_windows.hpp"
#include "pares/livepix_falso.hpp"
#include "tests/principal/apoio/painel_apoio.hpp"
#include "tests/principal/apoio/programa_real_apoio.hpp"

namespace livepix_windows_teste {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Json = nlohmann::ordered_json;

// LivePix's hosts on 127.0.0.1: the web ones at one port, the channel's at another; no authority.
std::string hosts_sem_autoridade(unsigned short web, unsigned short canal) {
  return Json{{"portas", {{"oauth.livepix.gg", web}, {"api.livepix.gg", web}, {"webservice.livepix.gg", web},
                          {"pubsub.livepix.gg", canal}}}}
      .dump();
}

struct LivePixPeloSistema {
  apoio::PastaTemporaria pasta;
  // An extension of its own makes OpenSSL look its identifier up while the program checks the
  // certificate: the moment OpenSSL 3.0 reads a settings file when nothing stops it.
  pares::CertificadosTeste certs =
      pares::criar_certificados(pasta.caminho() / "sistema", {"*.livepix.gg", "livepix.gg"}, true);
  pares::LivePixFalso lp{certs};
  apoio::RaizDoSistema raiz{certs.ca};
  int porta = pares::porta_livre();
  std::unique_ptr<teste::ProgramaReal> v;

  void abrir(unsigned short porta_canal, const std::map<std::string, std::string>& plantio) {
    teste::OpcoesProgramaReal op;
    op.extra = {{"painel_modo", "janela"},
                {"painel_porta", porta},
                {"livepix", {{"client_secret", "segredo-do-teste-windows"}, {"intervalo_s", 3}}}};
    op.ambiente = plantio;
    op.ambiente["QZV_LIVEPIX_REDE"] = hosts_sem_autoridade(lp.porta(), porta_canal);
    v = std::make_unique<teste::ProgramaReal>(op);
    ASSERT_TRUE(v->p->esperar_saida("PARADO. Abra o painel e clique em INICIAR", 60s)) << v->contexto();
    v->p->escrever("livepix id id-windows\n");
    ASSERT_TRUE(v->p->esperar_saida("LivePix: Client ID salvo.", 30s)) << v->contexto();
    v->p->escrever("livepix ligar\niniciar\n");
    // The token came over TLS from the fake, trusted through the system's store.
    ASSERT_TRUE(lp.esperar_pedidos_de("/oauth2/token", 1, 60s)) << v->contexto();
    ASSERT_TRUE(teste::esperar_que([&] { return estado() == "ok"; }, 60s)) << v->contexto();
    const teste::Resposta r =
        teste::bruto(porta, teste::pedido("POST", "/api/livepix", "X-Painel: 1\r\nContent-Type: application/json\r\n",
                                          Json{{"voz_link", "https://widget.livepix.gg/embed/widget-win-1"}}.dump()));
    ASSERT_EQ(r.corpo, "{\"ok\":true}");
  }
  std::string estado() {
    const Json e = Json::parse(teste::bruto(porta, teste::pedido("GET", "/api/estado")).corpo, nullptr, false);
    return e.is_object() ? e.value("livepix", Json::object()).value("estado", "") : "";
  }
};

TEST(LivePixWindows, CanalPeloRepositorioDoSistemaSemLerConfiguracao) {
  std::string motivo;
  if (!apoio::pode_por_raiz_no_sistema(motivo)) GTEST_SKIP() << motivo;
  LivePixPeloSistema t;
  const auto outra = pares::criar_certificados(t.pasta.caminho() / "outra");
  const fs::path dll = t.pasta.caminho() / "modulo" / "gravador.dll";
  const fs::path marca = apoio::gravador_em(dll);
  apoio::PlantioDeConfianca plantio(t.pasta.caminho(), outra.ca, apoio::cnf_que_carrega(dll));
  ASSERT_NO_FATAL_FAILURE(t.abrir(t.lp.porta(), plantio.variaveis()));
  ASSERT_TRUE(t.lp.esperar_conexao_ws(1, 60s)) << t.v->contexto() << t.v->diario();
  ASSERT_TRUE(t.lp.esperar_quadros(2, 30s));
  EXPECT_NE(t.lp.quadros()[1].find("widget:widget-win-1"), std::string::npos);
  EXPECT_FALSE(fs::exists(marca)) << "um arquivo de configuração do OpenSSL foi lido e carregou o módulo dele em "
                                  << apoio::quem_carregou(marca);
}

TEST(LivePixWindows, CanalRecusaAutoridadePlantadaForaDoRepositorio) {
  std::string motivo;
  if (!apoio::pode_por_raiz_no_sistema(motivo)) GTEST_SKIP() << motivo;
  LivePixPeloSistema t;
  const auto plantada = pares::criar_certificados(t.pasta.caminho() / "plantada");
  pares::LivePixFalso canal(plantada);
  apoio::PlantioDeConfianca plantio(t.pasta.caminho(), plantada.ca, "# sem nada\n");
  ASSERT_NO_FATAL_FAILURE(t.abrir(canal.porta(), plantio.variaveis()));
  // The channel's token came from the trusted fake; the channel's own host is refused.
  ASSERT_TRUE(t.lp.esperar_pedidos_de("/pubsub/widget/widget-win-1", 1, 60s)) << t.v->contexto();
  // Refused, the channel says why in the diary; trusted, it would reach the second fake.
  ASSERT_TRUE(teste::esperar_que([&] {
    return canal.conexoes_ws() > 0 || t.v->diario().find("LivePix (canal do widget): ") != std::string::npos;
  }, 60s)) << t.v->contexto() << t.v->diario();
  ASSERT_EQ(canal.conexoes_ws(), 0) << "o canal confiou numa autoridade fora do repositório do sistema";
  const std::string diario = t.v->diario();
  const std::string linha = diario.substr(diario.find("LivePix (canal do widget): "));
  EXPECT_NE(linha.substr(0, linha.find('\n')).find("certificate verify failed"), std::string::npos) << linha;
  EXPECT_TRUE(canal.pedidos().empty());
}

}  // namespace livepix_windows_teste
#endif
