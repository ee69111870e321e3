// The panel server's frame over a raw socket: exact header order on every kind of reply, the
// content-security policies, the Host test, the files it serves and refuses, and the connection
// limits.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "nucleo/cripto.hpp"
#include "tests/principal/apoio/painel_apoio.hpp"
#include "principal/painel/painel.hpp"

namespace {

using namespace teste;
using namespace std::chrono_literals;

const std::vector<std::string> ORDEM_SEND = [] {
  std::vector<std::string> v = {"Server", "Date", "Content-Type", "Content-Length", "Cache-Control"};
  v.insert(v.end(), NOMES_SEGURANCA.begin(), NOMES_SEGURANCA.end());
  return v;
}();

class Servidor : public PainelTeste {};

TEST_F(Servidor, CadaRespostaTemOsCabecalhosNaOrdemCertaEHeadNaoTemCorpo) {
  struct Caso {
    std::string bytes;
    int status;
  };
  std::vector<Caso> casos = {
      {pedido("GET", "/manifest.webmanifest"), 200},
      {pedido("GET", "/favicon.ico"), 204},
      {pedido("GET", "/nada"), 404},
      {pedido("GET", "/", "", "", "evil.com"), 403},
      {pedido("OPTIONS", "/api/estado"), 501},
      {"GET / HTTP/9x\r\nHost: 127.0.0.1\r\n\r\n", 400},
      {pedido("POST", "/api/log", "X-Painel: 1\r\n", "{nao json"), 400},
      {pedido("POST", "/api/comando", "X-Painel: 1\r\n", "[]"), 500},
  };
  for (const auto& c : casos) {
    teste::Resposta r = bruto(porta_pc(), c.bytes);
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(r.status, c.status) << r.bruto;
    EXPECT_EQ(r.linha.substr(0, 9), "HTTP/1.0 ");
    EXPECT_EQ(r.nomes(), ORDEM_SEND);
    EXPECT_EQ(r.cab("Server"), "painel");
    EXPECT_EQ(r.cab("Cache-Control"), "no-store");
    EXPECT_EQ(r.cab("X-Frame-Options"), "DENY");
    EXPECT_EQ(std::to_string(r.corpo.size()), r.cab("Content-Length"));
  }
  teste::Resposta get = pc_get("/manifest.webmanifest");
  EXPECT_EQ(get.corpo,
            "{\"name\": \"Vantiro\", \"short_name\": \"Vantiro\", \"start_url\": \"/\", \"display\": \"standalone\", "
            "\"background_color\": \"#000000\", \"theme_color\": \"#000000\", \"icons\": [{\"src\": \"/icone.png\", "
            "\"sizes\": \"192x192\", \"type\": \"image/png\", \"purpose\": \"any\"}]}");
  EXPECT_EQ(get.cab("Content-Type"), "application/manifest+json");
  teste::Resposta head = bruto(porta_pc(), pedido("HEAD", "/manifest.webmanifest"));
  EXPECT_EQ(head.status, 200);
  EXPECT_EQ(head.nomes(), ORDEM_SEND);
  EXPECT_EQ(head.cab("Content-Length"), std::to_string(get.corpo.size()));
  EXPECT_EQ(head.corpo, "");
  // The date is the HTTP form: "Tue, 14 Nov 2023 22:13:20 GMT".
  EXPECT_EQ(get.cab("Date").size(), 29u);
  EXPECT_EQ(get.cab("Date").substr(25), " GMT");
  // 500 of the POST failure path.
  EXPECT_EQ(bruto(porta_pc(), casos.back().bytes).corpo, "{\"ok\":false}");
}

TEST_F(Servidor, IconeAusenteE404SemCorpoEPresenteEPng) {
  teste::Resposta r = pc_get("/icone.png");
  EXPECT_EQ(r.status, 404);
  EXPECT_EQ(r.cab("Content-Type"), "application/json; charset=utf-8");
  EXPECT_EQ(r.cab("Content-Length"), "0");
  escrever(base / "icone_painel.png", "\x89PNG\r\n");
  r = pc_get("/icone.png");
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.cab("Content-Type"), "image/png");
  EXPECT_EQ(r.corpo, "\x89PNG\r\n");
}

// The hash sources computed by openssl from the script texts alone.
std::string hash_openssl(const fs::path& pasta, const std::string& texto) {
  fs::path f = pasta / "script.txt";
  escrever(f, texto);
  std::string cmd = "openssl dgst -sha256 -binary '" + f.string() + "' | openssl base64 -A";
  std::string r;
  if (FILE* p = ::popen(cmd.c_str(), "r")) {
    char b[256];
    while (std::fgets(b, sizeof b, p)) r += b;
    ::pclose(p);
  }
  while (!r.empty() && (r.back() == '\n' || r.back() == '\r')) r.pop_back();
  return "'sha256-" + r + "'";
}

TEST_F(Servidor, PoliticaDoPainelTemOsHashesDosScriptsDaPaginaEAsMolduras) {
  std::string s1 = "\n  console.log('olá');\n", s2 = "document.title='x'";
  escrever(base / "painel.html", "<html><script>" + s1 + "</script><script src=\"/a.js\"></script>" +
                                     "<SCRIPT TYPE=\"module\">" + s2 + "</SCRIPT><script>" + s1 +
                                     "</script><script data-src=\"x\">nao()</script><script></script>");
  std::string esperado = " " + hash_openssl(pasta.caminho(), s1) + " " + hash_openssl(pasta.caminho(), s2) + " " +
                         hash_openssl(pasta.caminho(), "");
  teste::Resposta r = pc_get("/");
  std::string csp = r.cab("Content-Security-Policy");
  EXPECT_EQ(csp, "default-src 'self'; script-src 'self'" + esperado +
                     "; worker-src 'self' blob:; style-src 'self' 'unsafe-inline'; img-src 'self' data: blob: https:; "
                     "connect-src 'self'; font-src 'self' data:; manifest-src 'self'; object-src 'none'; base-uri "
                     "'none'; form-action 'self'; frame-ancestors 'none'");
  // Every reply carries the panel policy, a refusal too.
  EXPECT_EQ(bruto(porta_pc(), pedido("GET", "/", "", "", "x.com")).cab("Content-Security-Policy"), csp);
  // An edited page (new modification time) is hashed again.
  escrever(base / "painel.html", "<script>novo()</script>");
  fs::last_write_time(base / "painel.html", fs::last_write_time(base / "painel.html") + 5s);
  EXPECT_NE(pc_get("/nada").cab("Content-Security-Policy").find(hash_openssl(pasta.caminho(), "novo()")),
            std::string::npos);
  // The page missing: "script-src 'self';" alone.
  fs::remove(base / "painel.html");
  EXPECT_NE(pc_get("/nada").cab("Content-Security-Policy").find("script-src 'self'; worker"), std::string::npos);
  // Module frame sources go last, after "'self'", in the order given, repeats kept.
  principal::modulos_csp_extra.ligar([] {
    return nucleo::json{{"frame-src", {"https://player.twitch.tv", "https://www.youtube.com", "https://www.youtube.com"}}};
  });
  std::string com = pc_get("/nada").cab("Content-Security-Policy");
  principal::modulos_csp_extra.ligar([]() -> nucleo::json { throw std::runtime_error("falhou"); });
  std::string falhou = pc_get("/nada").cab("Content-Security-Policy");
  principal::modulos_csp_extra.desligar();
  EXPECT_EQ(com.substr(com.find("frame-ancestors")),
            "frame-ancestors 'none'; frame-src 'self' https://player.twitch.tv https://www.youtube.com "
            "https://www.youtube.com");
  EXPECT_EQ(falhou.substr(falhou.find("frame-ancestors")), "frame-ancestors 'none'");
}

TEST(HostPainel, TabelaDoTesteDeHost) {
  struct Caso {
    const char* host;
    bool lan, registrado, ok;
  };
  const Caso casos[] = {
      {"localhost:47233", false, false, true}, {"LOCALHOST", false, false, true}, {"127.0.0.1", false, false, true},
      {"127.0.0.2", false, false, false},      {"[::1]:47233", false, false, false}, {"", false, false, false},
      {"192.168.0.10:47240", true, true, true}, {"999.999.999.999", true, true, true}, {"meupc", true, true, true},
      {"MEUPC.LOCAL", true, true, true},       {"", true, true, true},               {"192.168.0", true, true, false},
      {"exemplo.com", true, true, false},       {"1234.1.1.1", true, true, false},    {"meupc", true, false, false},
      {"[::1]:47240", true, true, true},
  };
  for (const auto& c : casos) EXPECT_EQ(principal::host_ok(c.host, c.lan, c.registrado), c.ok) << c.host << " " << c.lan;
}

TEST(CookiePainel, TabelaDoCookieDoCelular) {
  const std::pair<const char*, const char*> casos[] = {
      {"a=1; tfp=abc", "abc"}, {"tfp=um; tfp=dois", "um"}, {"tfp =x", ""}, {"tfp", ""},
      {"  tfp=\"q\" ", "\"q\""}, {"", ""},                  {"xtfp=1;tfp=2", "2"},
  };
  for (const auto& [h, v] : casos) EXPECT_EQ(principal::cookie_tfp(h), v) << h;
}

TEST_F(Servidor, ArquivosDoOverlayDaJanelinhaDosModulosEDoCelular) {
  fs::create_directories(dados / "sons_meus");
  escrever(dados / "sons_meus" / "aplausos-2_x.ogg", "OggS");
  escrever(base / "modulos" / "overlay" / "logos" / "kick.png", "png");
  escrever(base / "modulos" / "overlay" / "alertas.html", "<p>alerta</p>");
  escrever(base / "modulos" / "overlay" / "publico.html", "<p>contador</p>");
  fs::create_directories(base / "modulos" / "overlay" / "pasta.js");
  escrever(base / "modulos" / "janelinha" / "index.html", "<p>chat</p>");
  escrever(base / "modulos" / "janelinha" / "chat.js", "chat()");
  escrever(base / "modulos" / "web" / "chat.min.js", "m()");
  escrever(base / "modulos" / "web" / "tema-escuro.css", "body{}");
  escrever(base / "modulos" / "celular" / "app.js", "app()");
  escrever(pasta.caminho() / "segredo.html", "segredo");
  struct Caso {
    const char* alvo;
    int status;
    const char* tipo;
    bool overlay;
  };
  const Caso casos[] = {
      {"/overlay/som/aplausos-2_x.ogg", 200, "audio/ogg", true},
      {"/overlay/som/aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa.ogg", 404, nullptr, false},
      {"/overlay/som/Aplausos.ogg", 404, nullptr, false},
      {"/overlay/som/aplausos.MP3", 404, nullptr, false},
      {"/overlay/som/../../segredo.html", 404, nullptr, false},
      {"/overlay/logos/kick.png", 200, "image/png", true},
      {"/overlay/logos/Kick.png", 404, nullptr, false},
      {"/overlay/logos/discord.png", 404, nullptr, false},
      {"/overlay/alertas.html?x=1", 200, "text/html; charset=utf-8", true},
      {"/overlay/espectadores.html", 200, "text/html; charset=utf-8", true},  // the viewer counter
      {"/overlay/meu-alerta.html", 404, nullptr, false},
      {"/overlay/x.htm", 404, nullptr, false},
      {"/overlay/sub/x.js", 404, nullptr, false},
      {"/overlay/..%2f..%2fsegredo.html", 404, nullptr, false},
      {"/overlay/pasta.js", 404, nullptr, false},
      {"/overlay/", 404, nullptr, false},
      {"/flutuante", 200, "text/html; charset=utf-8", false},
      {"/flutuante/", 200, "text/html; charset=utf-8", false},
      {"/flutuante?vidro=1", 200, "text/html; charset=utf-8", false},
      {"/flutuante/chat.js", 200, "text/javascript; charset=utf-8", false},
      {"/flutuante/Chat.js", 404, nullptr, false},
      {"/flutuante/a/b.js", 404, nullptr, false},
      {"/flutuante/../../segredo.html", 404, nullptr, false},
      {"/modulos/web/chat.min.js?v=3", 200, "text/javascript; charset=utf-8", false},
      {"/modulos/web/tema-escuro.css", 200, "text/css; charset=utf-8", false},
      {"/modulos/web/x.JS", 404, nullptr, false},
      {"/modulos/web/../painel.html", 404, nullptr, false},
      {"/celular/app.js", 404, nullptr, false},
  };
  for (const auto& c : casos) {
    teste::Resposta r = pc_get(c.alvo);
    SCOPED_TRACE(c.alvo);
    EXPECT_EQ(r.status, c.status);
    if (c.tipo) {
      EXPECT_EQ(r.cab("Content-Type"), c.tipo);
    }
    if (c.status == 404) {
      EXPECT_EQ(r.corpo, "");
    }
    EXPECT_EQ(r.cab("X-Frame-Options"), c.overlay ? "SAMEORIGIN" : "DENY");
    EXPECT_EQ(r.cab("Content-Security-Policy") == principal::OVERLAY_CSP, c.overlay);
  }
  EXPECT_EQ(pc_get("/overlay/som/aplausos-2_x.ogg").corpo, "OggS");
  EXPECT_EQ(pc_get("/overlay/espectadores.html").corpo, "<p>contador</p>");
  teste::Resposta head = bruto(porta_pc(), pedido("HEAD", "/overlay/alertas.html"));
  EXPECT_EQ(head.cab("Content-Length"), "13");
  EXPECT_EQ(head.corpo, "");
  // The overlay policy: ten directives; framed by its own origin only.
  EXPECT_EQ(principal::OVERLAY_CSP,
            "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self' data: https://*.tiktokcdn.com "
            "https://*.tiktokcdn-us.com; media-src 'self' https://cdn.livepix.gg; connect-src 'self'; frame-src "
            "https://widget.livepix.gg; base-uri 'none'; form-action 'none'; frame-ancestors 'self'");
}

TEST_F(Servidor, PaginaDoPainelComOsArquivosDosModulosESemElaUm404EmTexto) {
  escrever(base / "painel.html", "<head><!--MODULOS-CSS--></head><body><!--MODULOS-JS--><!--MODULOS-JS--></body>");
  escrever(base / "modulos" / "web" / "b.js", "");
  escrever(base / "modulos" / "web" / "modulos.z.js", "");
  escrever(base / "modulos" / "web" / "a.css", "");
  escrever(base / "modulos" / "web" / "Nao.js", "");
  teste::Resposta r = pc_get("/?k=qualquer");
  EXPECT_EQ(r.status, 200);
  std::string js = "<script src=\"/modulos/web/modulos.z.js\"></script><script src=\"/modulos/web/b.js\"></script>";
  EXPECT_EQ(r.corpo, "<head><link rel=\"stylesheet\" href=\"/modulos/web/a.css\"></head><body>" + js + js + "</body>");
  teste::Resposta head = bruto(porta_pc(), pedido("HEAD", "/index.html"));
  EXPECT_EQ(head.cab("Content-Length"), std::to_string(r.corpo.size()));
  EXPECT_EQ(head.corpo, "");
  fs::remove(base / "painel.html");
  r = pc_get("/painel.html");
  EXPECT_EQ(r.status, 404);
  EXPECT_EQ(r.cab("Content-Type"), "text/plain; charset=utf-8");
  EXPECT_EQ(r.corpo, "painel.html não está na pasta do programa.");
}

TEST_F(Servidor, ClienteCaladoECortadoEOsOutrosSaoAtendidos) {
  principal::OpcoesServidorPainel op;
  op.ocioso_s = 0.3;
  int porta = porta_pc(op);
  apoio::Soquete calado = conectar(porta);
  ASSERT_NE(calado, apoio::SEM_SOQUETE);
  apoio::enviar(calado, "GET / HT");  // a header that never ends
  for (int i = 0; i < 3; ++i) EXPECT_EQ(pc_get("/favicon.ico").status, 204);
  // The silent one ends with no reply: the read sees the close (the socket's own guard is 20 s).
  auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(ler_tudo(calado), "");
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 10s);
  apoio::fechar_soquete(calado);
}

TEST_F(Servidor, LimiteDeThreadsEsperaNoBacklogELimitePorEnderecoNoCelular) {
  principal::OpcoesServidorPainel op;
  op.max_pedidos = 2;
  op.ocioso_s = 30;
  int porta = porta_pc(op);
  apoio::Soquete a = conectar(porta), b = conectar(porta);
  while (pc->em_andamento() < 2) std::this_thread::sleep_for(5ms);
  // A third connection is accepted by the system but waits for a request thread.
  apoio::Soquete c = conectar(porta);
  std::string req = pedido("GET", "/favicon.ico");
  apoio::enviar(c, req);
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(pc->em_andamento(), 2);
  apoio::fechar_soquete(a);  // one ends: the waiting one is served
  EXPECT_EQ(separar(ler_tudo(c)).status, 204);
  apoio::fechar_soquete(b);
  apoio::fechar_soquete(c);

  principal::OpcoesServidorPainel ol;
  ol.max_por_endereco = 8;
  ol.ocioso_s = 30;
  int pl = porta_lan(ol);
  std::vector<apoio::Soquete> abertos;
  for (int i = 0; i < 8; ++i) abertos.push_back(conectar(pl));
  while (lan->em_andamento() < 8) std::this_thread::sleep_for(5ms);
  apoio::Soquete nona = conectar(pl);
  EXPECT_EQ(ler_tudo(nona), "");  // closed at once, before any request
  apoio::fechar_soquete(nona);
  for (auto f : abertos) apoio::fechar_soquete(f);
}

}  // namespace
