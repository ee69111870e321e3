#include <gtest/gtest.h>

#include <tuple>
#include <vector>

#include "atualizador/transporte.hpp"
#include "pares/servico_atualizacao.hpp"

namespace teste_transporte_atualizador {

using atualizador::ErroAtualizacao;
using atualizador::json;

// The message and code of the failure, or "ok".
template <class F>
std::pair<std::string, std::string> resultado(F&& f) {
  try {
    f();
    return {"ok", ""};
  } catch (const ErroAtualizacao& e) {
    return {e.what(), e.codigo};
  }
}

TEST(AtualizadorTransporte, EnderecoFixoDaCompilacao) {
  const std::vector<std::pair<std::string, std::string>> casos = {
      {"", ""},
      {"   ", ""},
      {"https://atualiza.exemplo.com.br//", "https://atualiza.exemplo.com.br"},
      {" https://a.b:8443/v1/ ", "https://a.b:8443/v1"},
      {"https://a.b:99999", "https://a.b:99999"},
      {"https://a.b:123456", ""},
      {"https://a.b:1", ""},
      {"https://a.b/?x=1", ""},
      {"https://u@a.b", ""},
      {"HTTPS://a.b", ""},
      {"https://a b", ""},
      {"https://a.b/%41", ""},
      {"http://a.b", ""},
  };
  for (const auto& [texto, esperado] : casos) EXPECT_EQ(atualizador::servidor_fixo_de(texto), esperado) << texto;
}

TEST(AtualizadorTransporte, TesteDoEnderecoNaOrdemDasRegras) {
  auto fora = [&](const std::string& host) { return "o endereço " + host + " não está na lista de servidores permitidos (atualizacao_hosts)"; };
  const std::string https = "a atualização só pode vir por HTTPS (https://...)";
  const std::string senha = "endereço de atualização com usuário/senha não é aceito";
  const std::string invalido = "endereço de atualização inválido";
  const json hosts = {{"atualizacao_hosts", {"  Exemplo.COM ", "", "host:443", "https://x.org"}}};
  const json local = {{"atualizacao_permitir_local", true}};
  struct Caso {
    std::string url;
    json cfg;
    std::string esperado;
  };
  const std::vector<Caso> casos = {
      {"https://exemplo.com/a.zip", hosts, "ok"},
      {"HTTPS://CDN.exemplo.com/a.zip", hosts, "ok"},
      {"https://maisexemplo.com/a.zip", hosts, fora("maisexemplo.com")},
      {"https://x.org/a", hosts, fora("x.org")},
      {"https://host/a", hosts, fora("host")},
      {"https://github.com/a", json::object(), "ok"},
      {"https://objects.githubusercontent.com/a", json{{"atualizacao_hosts", "exemplo.com"}}, "ok"},
      {"https://github.com/a", json{{"atualizacao_hosts", {" ", ""}}}, fora("github.com")},
      {"https://@exemplo.com/", hosts, senha},
      {"http://u:p@exemplo.com/", hosts, senha},
      {"http://exemplo.com/", hosts, https},
      {"exemplo.com/a", hosts, https},
      {"https:///a", hosts, fora("")},
      {"https://[::1/a", hosts, invalido},
      {"https://evil.com\\.exemplo.com/", hosts, invalido},
      {"http://127.0.0.1:9/x", local, "ok"},
      {"http://localhost:1/x", local, "ok"},
      {"http://127.0.0.2/x", local, https},
      {"http://[::1]/x", local, https},
      {"http://127.0.0.1/x", json::object(), https},
      // The update service the settings name is allowed beside the list; only a well-formed one.
      {"https://servico.exemplo:8443/v1/zip/9", json{{"atualizacao_servidor", " https://servico.exemplo:8443/v1/ "}}, "ok"},
      {"https://cdn.servico.exemplo/a", json{{"atualizacao_servidor", "https://servico.exemplo"}}, "ok"},
      {"https://servico.exemplo/a", json{{"atualizacao_servidor", "https://eu@servico.exemplo"}}, fora("servico.exemplo")},
      {"https://servico.exemplo/a", json{{"atualizacao_servidor", "http://servico.exemplo"}}, fora("servico.exemplo")},
  };
  for (const auto& c : casos) {
    auto [msg, codigo] = resultado([&] { atualizador::checar_url(c.url, c.cfg); });
    EXPECT_EQ(msg, c.esperado) << c.url;
    if (msg != "ok") { EXPECT_EQ(codigo, "outro") << c.url; }
  }
}

TEST(AtualizadorTransporte, EnderecosRelativosResolvidos) {
  const std::string base = "https://h.com/a/b/manifest.json?q=1";
  const std::vector<std::pair<std::string, std::string>> casos = {
      {"pacote.zip", "https://h.com/a/b/pacote.zip"},
      {"", base},
      {"../c.zip", "https://h.com/a/c.zip"},
      {"/raiz.zip", "https://h.com/raiz.zip"},
      {"//outro.com/x", "https://outro.com/x"},
      {"http://x.com/./y/../z", "http://x.com/z"},
  };
  for (const auto& [ref, esperado] : casos) EXPECT_EQ(atualizador::resolver_url(base, ref), esperado) << ref;
}

class AtualizadorBaixar : public ::testing::Test {
 protected:
  pares::ServicoAtualizacao s;
  json cfg = {{"atualizacao_permitir_local", true}};
  std::string url(const std::string& caminho) { return s.base() + caminho; }
};

TEST_F(AtualizadorBaixar, LimiteDeclaradoEContadoEmCadaPedaco) {
  const std::int64_t cap = 100'000;
  const std::string cheio(cap, 'a'), mais(cap + 1, 'a');
  s.roteiro("/exato", pares::Deixa::de_corpo(cheio));
  s.roteiro("/declarado", pares::Deixa::declarar(std::string(10, 'a'), cap + 1));
  s.roteiro("/pedacos", pares::Deixa::em_pedacos(mais));
  s.roteiro("/pedacos_exato", pares::Deixa::em_pedacos(cheio));
  EXPECT_EQ(atualizador::baixar_bytes(url("/exato"), cfg, cap), cheio);
  EXPECT_EQ(atualizador::baixar_bytes(url("/pedacos_exato"), cfg, cap), cheio);
  for (const char* c : {"/declarado", "/pedacos"}) {
    auto [msg, codigo] = resultado([&] { atualizador::baixar_bytes(url(c), cfg, cap); });
    EXPECT_EQ(msg, "o arquivo do servidor é grande demais") << c;
    EXPECT_EQ(codigo, "outro") << c;
  }
  // The fixed headers, in their order, on every request.
  const auto p = s.pedidos().front();
  EXPECT_NE(p.cabeca.find("User-Agent: LumastrexTikTok-Atualizador\r\nCache-Control: no-cache\r\nAccept: */*"),
            std::string::npos)
      << p.cabeca;
}

TEST_F(AtualizadorBaixar, FalhasDaConversaViramDownload) {
  s.roteiro("/cortado", pares::Deixa::cortar(std::string(5000, 'b')));
  s.roteiro("/travado", pares::Deixa::travar());
  s.roteiro("/nada", pares::Deixa::de_corpo("x", 404));
  for (const char* c : {"/cortado", "/travado", "/nada"}) {
    auto [msg, codigo] = resultado([&] { atualizador::baixar_bytes(url(c), cfg, 1 << 20, 0.5); });
    EXPECT_EQ(msg.rfind("não consegui falar com o servidor de atualizações (", 0), 0u) << c << ": " << msg;
    EXPECT_EQ(codigo, "download") << c;
  }
  // Nothing listening: the same kind of failure.
  const std::string morto = "http://127.0.0.1:1/x";
  EXPECT_EQ(resultado([&] { atualizador::baixar_bytes(morto, cfg, 10, 0.5); }).second, "download");
  // The message a streamer reads is in Portuguese alone; the library's own words ("timed out",
  // "Failed to connect") go with it to the diary only.
  for (const auto& [endereco, motivo, da_biblioteca] :
       std::vector<std::tuple<std::string, std::string, std::string>>{
           {url("/travado"), "tempo esgotado: o tempo acabou", "timed out"},
           {morto, "conexão: não consegui conectar a 127.0.0.1:1", "Failed to connect"}}) {
    try {
      atualizador::baixar_bytes(endereco, cfg, 1 << 20, 0.5);
      ADD_FAILURE() << endereco;
    } catch (const ErroAtualizacao& e) {
      EXPECT_EQ(std::string(e.what()), "não consegui falar com o servidor de atualizações (" + motivo + ")");
      EXPECT_EQ(e.detalhe.rfind("não consegui falar com o servidor de atualizações (" + motivo + " (", 0), 0u)
          << e.detalhe;
      EXPECT_NE(e.detalhe.find(da_biblioteca), std::string::npos) << e.detalhe;
    }
  }
}

TEST_F(AtualizadorBaixar, RedirecionamentosTestadosUmAUm) {
  s.roteiro("/final", pares::Deixa::de_corpo("pacote"));
  s.roteiro("/para_local", pares::Deixa::redirecionar("/final"));
  s.roteiro("/para_fora", pares::Deixa::redirecionar("https://nao-permitido.example/x"));
  s.roteiro("/http", pares::Deixa::redirecionar("http://exemplo.com/x", 301));
  s.roteiro("/laco", pares::Deixa::redirecionar("/laco", 307));
  EXPECT_EQ(atualizador::baixar_bytes(url("/para_local"), cfg, 100), "pacote");
  EXPECT_EQ(resultado([&] { atualizador::baixar_bytes(url("/para_fora"), cfg, 100); }),
            std::make_pair(std::string("o endereço nao-permitido.example não está na lista de servidores permitidos "
                                       "(atualizacao_hosts)"),
                           std::string("outro")));
  EXPECT_EQ(resultado([&] { atualizador::baixar_bytes(url("/http"), cfg, 100); }),
            std::make_pair(std::string("a atualização só pode vir por HTTPS (https://...)"), std::string("outro")));
  EXPECT_EQ(resultado([&] { atualizador::baixar_bytes(url("/laco"), cfg, 100); }).second, "download");
  // Refused outright when redirects are off, even to the same place.
  EXPECT_EQ(resultado([&] { atualizador::baixar_bytes(url("/para_local"), cfg, 100, 5, false); }),
            std::make_pair(std::string("o servidor de atualizações tentou redirecionar; recusado"),
                           std::string("download")));
  // The refused target is never asked.
  EXPECT_EQ(s.pedidos_de("/x"), 0u);
}

TEST_F(AtualizadorBaixar, PerguntaAoServicoDeAtualizacoes) {
  const std::string sha(64, 'a'), selo(128, 'b');
  const json oferta = {{"proximo", 900},
                       {"assinatura", selo},
                       {"manifesto", {{"versao", "9.0.0"}, {"zip", "/v1/zip/9.0.0"}, {"sha256", sha}, {"bytes", 10}}}};
  s.roteiro("/v1/checar", pares::Deixa::de_corpo(oferta.dump()));
  const json corpo = {{"id", "ação"}, {"versao", "1.50.2"}};
  auto r = atualizador::checar_servidor(s.base() + "//", cfg, corpo);
  EXPECT_EQ(r.proximo, 900);
  ASSERT_TRUE(r.manifesto);
  EXPECT_EQ((*r.manifesto)["zip"], s.base() + "/v1/zip/9.0.0");
  EXPECT_EQ((*r.manifesto)["servidor"], true);
  const auto p = s.pedidos().back();
  EXPECT_EQ(p.metodo, "POST");
  EXPECT_EQ(p.caminho, "/v1/checar");
  EXPECT_EQ(p.corpo, R"({"id":"a\u00e7\u00e3o","versao":"1.50.2"})");
  EXPECT_NE(p.cabeca.find("Content-Type: application/json"), std::string::npos);

  s.roteiro("/v1/checar", pares::Deixa::de_corpo("[]"));
  r = atualizador::checar_servidor(s.base(), cfg, corpo);
  EXPECT_EQ(r.proximo, 600);
  EXPECT_FALSE(r.manifesto);
  for (const std::string& quebrada : {std::string("\xEF\xBB\xBF{}"), std::string(), std::string("{"),
                                      std::string("\xFF{}")}) {
    s.roteiro("/v1/checar", pares::Deixa::de_corpo(quebrada));
    EXPECT_EQ(resultado([&] { atualizador::checar_servidor(s.base(), cfg, corpo); }),
              std::make_pair(std::string("resposta do servidor de atualizações quebrada"), std::string("download")));
  }
  // A reply that trickles in never trips the idle time: the whole exchange has its own bound
  // (three idle times), and the fake goes on for far longer than that.
  s.roteiro("/v1/checar", pares::Deixa::gotejar(std::string(200, ' '), 100));
  EXPECT_EQ(resultado([&] { atualizador::checar_servidor(s.base(), cfg, corpo, 0.3); }).second, "download");
  s.roteiro("/v1/checar", pares::Deixa::de_corpo(std::string(65'537, ' ')));
  EXPECT_EQ(resultado([&] { atualizador::checar_servidor(s.base(), cfg, corpo); }).first,
            "o arquivo do servidor é grande demais");
}

}  // namespace teste_transporte_atualizador
