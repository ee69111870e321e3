// The panel server's frame over a raw socket: exact header order on every kind of reply, the
// content-security policies, the Host test, the files it serves and refuses, and the connection
// limits.
#include <gtest/gtest.h>


#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>

#include "apoio/prazo_do_teste.hpp"
#include "nucleo/cripto.hpp"
#include "nucleo/relogio.hpp"
#include "nucleo/threads.hpp"
#include "plataforma/sistema.hpp"
#include "tests/principal/apoio/painel_apoio.hpp"
#include "tests/principal/apoio/programa_real_apoio.hpp"
#include "principal/painel/painel.hpp"
#include "apoio/wine.hpp"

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
      {pedido("POST", "/api/comando", "X-Painel: 1\r\n", "[]"), 400},
      {pedido("POST", "/api/presentes/atualizar", "X-Painel: 1\r\n", "{}"), 500},
  };
  prod()->catalogo_atualizar = [] { throw std::runtime_error("falhou por dentro"); };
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
  if (apoio::sob_wine()) GTEST_SKIP() << apoio::WINE_SEM_FERRAMENTAS;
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

TEST(CookiePainel, TabelaDoCookieDaPagina) {
  const std::string k = principal::chave_da_pagina();
  ASSERT_EQ(k.size(), 48u);
  const std::pair<std::string, bool> casos[] = {
      {"vpc=" + k, true},          {"tfp=abc; vpc=" + k, true}, {"vpc=" + k + "0", false},
      {"vpc=" + k.substr(1), false}, {"xvpc=" + k, false},        {"vpc=x; vpc=" + k, false},
      {"", false},                 {"tfp=" + k, false},
  };
  for (const auto& [h, v] : casos) EXPECT_EQ(principal::cookie_da_pagina(h), v) << h;
}

TEST_F(Servidor, ArquivosDoOverlayDaJanelinhaDosModulosEDoCelular) {
  if (apoio::sob_wine()) GTEST_SKIP() << apoio::WINE_SEM_LINKS;
  fs::create_directories(dados / "sons_meus");
  escrever(dados / "sons_meus" / "aplausos-2_x.ogg", "OggS");
  escrever(dados / "sons_meus" / fs::u8path("ção_é_bom.mp3"), "ID3");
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
  // Links in the sound folder, to a file outside and to a sound of its own: neither is served.
  fs::create_symlink(pasta.caminho() / "segredo.html", dados / "sons_meus" / "link.mp3");
  fs::create_symlink(dados / "sons_meus" / "aplausos-2_x.ogg", dados / "sons_meus" / "outro.ogg");
  // A hard link to a file outside: the same file under a second name, no link in sight.
  fs::create_hard_link(pasta.caminho() / "segredo.html", dados / "sons_meus" / "duro.mp3");
  struct Caso {
    const char* alvo;
    int status;
    const char* tipo;
    bool overlay;
  };
  const Caso casos[] = {
      {"/overlay/som/aplausos-2_x.ogg", 200, "audio/ogg", true},
      // A name with accents, as the browser escapes it; upper case and bad bytes are no sound's.
      {"/overlay/som/%C3%A7%C3%A3o_%C3%A9_bom.mp3", 200, "audio/mpeg", true},
      {"/overlay/som/%C3%87%C3%A3o_%C3%A9_bom.mp3", 404, nullptr, false},
      {"/overlay/som/%FF.mp3", 404, nullptr, false},
      {"/overlay/som/%2e%2e%2fsegredo.mp3", 404, nullptr, false},
      {"/overlay/som/link.mp3", 404, nullptr, false},
      {"/overlay/som/outro.ogg", 404, nullptr, false},
      {"/overlay/som/duro.mp3", 404, nullptr, false},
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
  EXPECT_EQ(r.cab("Set-Cookie"), "vpc=" + principal::chave_da_pagina() + "; Path=/; HttpOnly; SameSite=Strict");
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

// The server closed the connection without a byte of reply (within the read guard of 20 s).
bool fechado_sem_resposta(apoio::Soquete fd) {
  char b;
  return apoio::esperar_dados(fd, 20000) && apoio::receber(fd, &b, 1) <= 0;
}

TEST_F(Servidor, ClienteCaladoECortadoEOsOutrosSaoAtendidos) {
  principal::OpcoesServidorPainel op;
  op.ocioso_s = 0.3;
  int porta = porta_pc(op);
  apoio::Soquete calado = conectar(porta);
  ASSERT_NE(calado, apoio::SEM_SOQUETE);
  apoio::enviar(calado, "GET / HT");  // a header that never ends
  for (int i = 0; i < 3; ++i) EXPECT_EQ(pc_get("/favicon.ico").status, 204);
  // The silent one ends with no reply: the read sees the close, not the socket's own guard.
  EXPECT_TRUE(fechado_sem_resposta(calado));
  apoio::fechar_soquete(calado);
}

TEST_F(Servidor, LimiteDeThreadsEsperaNoBacklogELimitePorEnderecoNoCelular) {
  principal::OpcoesServidorPainel op;
  op.max_pedidos = 2;
  op.ocioso_s = 30;
  op.prazo_pedido_s = 30;
  op.corpo_piso_bytes_s = 0;
  int porta = porta_pc(op);
  // Both with their heads whole, their bodies awaited: neither makes room for a newer one.
  apoio::Soquete a = conectar(porta), b = conectar(porta);
  for (auto fd : {a, b})
    apoio::enviar(fd, "POST /api/log HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Painel: 1\r\nContent-Length: 100\r\n\r\n{");
  ASSERT_TRUE(esperar_que([&] { return pc->em_andamento() >= 2; }, 60s)) << pc->em_andamento();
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
  ASSERT_TRUE(esperar_que([&] { return lan->em_andamento() >= 8; }, 60s)) << lan->em_andamento();
  apoio::Soquete nona = conectar(pl);
  EXPECT_EQ(ler_tudo(nona), "");  // closed at once, before any request
  apoio::fechar_soquete(nona);
  for (auto f : abertos) apoio::fechar_soquete(f);
}

#if defined(__linux__)
// Threads of this process with that name.
int threads_chamadas(const std::string& nome) {
  int n = 0;
  std::error_code ec;
  for (const auto& t : std::filesystem::directory_iterator("/proc/self/task", ec)) {
    std::ifstream f(t.path() / "comm");
    std::string c;
    if (std::getline(f, c) && c == nome) ++n;
  }
  return n;
}

// A server at rest holds no worker for its handlers: they are made when requests come, and requests
// one after another are all served by one.
TEST_F(Servidor, TrabalhadoresSoQuandoHaPedidos) {
  // Threads tell the system their names as the program's do.
  nucleo::nomear_no_sistema.store(+[](const std::string& n) { plataforma::nomear_fio_atual(n); });
  principal::OpcoesServidorPainel op;
  const int antes = threads_chamadas("painel-pedido");
  int porta = porta_pc(op);
  EXPECT_EQ(threads_chamadas("painel-pedido"), antes) << "workers made before any request";
  for (int i = 0; i < 10; ++i) {
    apoio::Soquete c = conectar(porta);
    apoio::enviar(c, pedido("GET", "/favicon.ico"));
    EXPECT_EQ(separar(ler_tudo(c)).status, 204);
    apoio::fechar_soquete(c);
  }
  EXPECT_EQ(threads_chamadas("painel-pedido"), antes + 1);
}
#endif

}  // namespace

namespace {

using namespace teste;
using namespace std::chrono_literals;

using Json = nucleo::json;

class ServidorPrazos : public PainelTeste {
 protected:
  // Until the larger bodies in flight on the PC server hold `bytes` of its budget.
  void esperar_corpos(std::size_t bytes) {
    // A minute at most: a limit that only ends a test gone wrong.
    for (const auto fim = std::chrono::steady_clock::now() + 60s;
         pc->corpos_em_curso() != bytes && std::chrono::steady_clock::now() < fim;)
      std::this_thread::sleep_for(5ms);
    EXPECT_EQ(pc->corpos_em_curso(), bytes);
  }
};

// A client that keeps every single wait short but never finishes its request is cut at the
// request's deadline, counted from the accept: the head trickling in, or the body. The idle end
// and the body's floor rate are out of the way (the idle end far past the wait here), so a client
// that keeps sending is cut by that deadline or not at all.
TEST_F(ServidorPrazos, PedidoQueNuncaTerminaECortadoNoPrazoTotal) {
  principal::OpcoesServidorPainel op;
  op.ocioso_s = 300;
  op.prazo_pedido_s = 0.6;
  op.corpo_bytes_s = 10000;  // 100 declared bytes add 10 ms
  op.corpo_piso_bytes_s = 0;
  int porta = porta_pc(op);
  struct Caso {
    std::string inicio, pingo;
  };
  const Caso casos[] = {
      {"GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n", "X-Um: 1\r\n"},
      {"POST /api/log HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Painel: 1\r\nContent-Length: 100\r\n\r\n", " "},
  };
  for (const auto& c : casos) {
    const apoio::Soquete fd = conectar(porta);
    ASSERT_NE(fd, apoio::SEM_SOQUETE);
    apoio::enviar(fd, c.inicio);
    bool cortado = false;
    // A minute at most: a limit that only ends a test gone wrong.
    for (const auto fim = std::chrono::steady_clock::now() + 60s; !cortado && std::chrono::steady_clock::now() < fim;) {
      std::this_thread::sleep_for(150ms);
      char b;
      cortado = apoio::enviar(fd, c.pingo) < 0 || (apoio::esperar_dados(fd, 0) && apoio::receber(fd, &b, 1) <= 0);
    }
    EXPECT_TRUE(cortado) << c.inicio;
    apoio::fechar_soquete(fd);
  }
  EXPECT_EQ(pc_get("/favicon.ico").status, 204);  // the server goes on
}

// After the reply, what the client still sends is read only for a short time: a client that keeps
// sending is closed, though neither the idle end (far past the wait here) nor the refused body's own
// deadline (days for what it declares) comes.
TEST_F(ServidorPrazos, DrenoDepoisDaRespostaEhCurto) {
  principal::OpcoesServidorPainel op;
  op.ocioso_s = 300;
  op.prazo_dreno_s = 0.3;
  const apoio::Soquete fd = conectar(porta_pc(op));
  const std::string cab = "POST /api/log HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Painel: 1\r\nContent-Length: 999999999999\r\n\r\n";
  apoio::enviar(fd, cab);
  std::string resposta;
  char b[4096];
  bool fechado = false;
  // A minute at most: a limit that only ends a test gone wrong.
  for (const auto fim = std::chrono::steady_clock::now() + 60s; !fechado && std::chrono::steady_clock::now() < fim;) {
    apoio::enviar(fd, "xxxxxxxx");
    if (apoio::esperar_dados(fd, 0)) {
      const long n = apoio::receber(fd, b, sizeof b);
      fechado = n <= 0;
      if (n > 0) resposta.append(b, static_cast<std::size_t>(n));
    }
    if (!fechado) std::this_thread::sleep_for(50ms);
  }
  EXPECT_TRUE(fechado);
  EXPECT_EQ(separar(resposta).status, 400) << resposta;  // refused at once, not after reading 1 TB
  apoio::fechar_soquete(fd);
}

// The stop waits for the requests under way: one in its handler finishes and its reply arrives
// whole; a silent client is cut a second later. Nothing of the server runs after it returns.
TEST_F(ServidorPrazos, PararEsperaOsPedidosEmAndamento) {
  auto p = prod();
  std::atomic<bool> no_handler{false};
  p->copia_conferir = [&](std::string_view) {
    no_handler = true;
    std::this_thread::sleep_for(300ms);
    return std::pair<bool, Json>{true, Json{{"vagaroso", true}}};
  };
  principal::OpcoesServidorPainel op;
  op.ocioso_s = 120;
  op.prazo_pedido_s = 120;
  const int porta = porta_pc(op);
  const std::string corpo = "{\"dados\": \"eHl6\"}";
  const apoio::Soquete lento = conectar(porta);
  apoio::enviar(lento, "POST /api/copia/conferir HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Painel: 1\r\nContent-Length: " +
                           std::to_string(corpo.size()) + "\r\n\r\n" + corpo);
  const apoio::Soquete calado = conectar(porta);
  apoio::enviar(calado, "GET / HT");  // a head that never ends
  ASSERT_TRUE(esperar_que([&] { return no_handler && pc->em_andamento() >= 2; }, 60s)) << pc->em_andamento();

  const auto t0 = std::chrono::steady_clock::now();
  pc->parar();
  const auto levou = std::chrono::steady_clock::now() - t0;
  EXPECT_EQ(pc->em_andamento(), 0);
  EXPECT_GE(levou, 900ms);  // the silent one had its second
  // Not its own deadline: a stop that waited for it would take all of it.
  EXPECT_LT(levou, std::chrono::duration<double>(op.prazo_pedido_s / 2));
  EXPECT_EQ(separar(ler_tudo(lento)).corpo, "{\"ok\": true, \"vagaroso\": true}");
  EXPECT_EQ(ler_tudo(calado), "");
  apoio::fechar_soquete(lento);
  apoio::fechar_soquete(calado);
}

// Handlers that wait long (a backup check here, held until the test lets it go) run on a share of
// the workers: with 40 of them in flight, every press of a quick route is answered while the share
// still waits, the ones past it wait their turn rather than being refused, and all are answered
// once let go.
TEST_F(ServidorPrazos, DemoradosNaoTomamOsTrabalhadoresDosApertos) {
  auto p = prod();
  struct Porta {
    std::mutex m;
    std::condition_variable cv;
    int dentro = 0;
    bool aberta = false;
    void abrir() {
      std::lock_guard g(m);
      aberta = true;
      cv.notify_all();
    }
    ~Porta() { abrir(); }  // a failed check leaves no handler waiting for the server's stop
  } porta_dos_lentos;
  // Presses stuck behind the held ones: the held ones are let go, and the checks below tell it.
  apoio::PrazoDoTeste prazo(240s, [&] {
    porta_dos_lentos.abrir();
    return std::string("os apertos esperaram os demorados");
  });
  p->copia_conferir = [&](std::string_view) {
    std::unique_lock l(porta_dos_lentos.m);
    ++porta_dos_lentos.dentro;
    porta_dos_lentos.cv.notify_all();
    porta_dos_lentos.cv.wait(l, [&] { return porta_dos_lentos.aberta; });
    return std::pair<bool, Json>{true, Json::object()};
  };
  // Answers at once, and refuses: nothing restarts the program.
  p->copia_restaurar = [](std::string_view) { return std::pair<bool, Json>{false, Json::object()}; };
  principal::OpcoesServidorPainel op;
  op.ocioso_s = 600;
  op.prazo_pedido_s = 600;
  const int porta = porta_pc(op);
  const int share = op.trabalhadores - op.trabalhadores / 4;
  const std::string corpo = "{\"dados\": \"eHl6\"}";
  std::vector<apoio::Soquete> lentos;
  for (int i = 0; i < 40; ++i) {
    lentos.push_back(conectar(porta));
    apoio::enviar(lentos.back(), pedido("POST", "/api/copia/conferir", "X-Painel: 1\r\n", corpo));
  }
  {
    std::unique_lock l(porta_dos_lentos.m);
    ASSERT_TRUE(porta_dos_lentos.cv.wait_for(l, 120s, [&] { return porta_dos_lentos.dentro >= share; }));
  }
  for (int i = 0; i < 50; ++i)
    EXPECT_EQ(bruto(porta, pedido("POST", "/api/erros/limpar", "X-Painel: 1\r\n", "{}")).status, 200) << i;
  // The PC page's own long ones have workers the others never take.
  const std::string da_pagina = "X-Painel: 1\r\nCookie: vpc=" + principal::chave_da_pagina() + "\r\n";
  for (int i = 0; i < 10; ++i)
    EXPECT_EQ(bruto(porta, pedido("POST", "/api/copia/restaurar", da_pagina, corpo)).corpo, "{\"ok\": false}") << i;
  {
    std::lock_guard g(porta_dos_lentos.m);
    EXPECT_EQ(porta_dos_lentos.dentro, share);  // the rest of the long ones still wait their turn
  }
  porta_dos_lentos.abrir();
  for (auto fd : lentos) {
    EXPECT_EQ(separar(ler_tudo(fd)).status, 200);
    apoio::fechar_soquete(fd);
  }
  EXPECT_EQ(porta_dos_lentos.dentro, 40);
}

// Host, Origin and Content-Length may come once only.
TEST_F(ServidorPrazos, CabecalhosRepetidosSaoRecusados) {
  struct Caso {
    std::string pedido;
    int status;
  };
  const Caso casos[] = {
      {"GET /favicon.ico HTTP/1.1\r\nHost: 127.0.0.1\r\nHost: evil.com\r\n\r\n", 400},
      {"GET /favicon.ico HTTP/1.1\r\nhost: evil.com\r\nHOST: 127.0.0.1\r\n\r\n", 400},
      {"POST /api/erros/limpar HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Painel: 1\r\nOrigin: http://127.0.0.1\r\n"
       "Origin: http://evil.com\r\nContent-Length: 2\r\n\r\n{}", 400},
      {"POST /api/erros/limpar HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Painel: 1\r\nContent-Length: 2\r\n"
       "Content-Length: 2\r\n\r\n{}", 400},
      {"POST /api/erros/limpar HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Painel: 1\r\nOrigin: http://127.0.0.1\r\n"
       "Content-Length: 2\r\n\r\n{}", 200},
      {"GET /favicon.ico HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", 204},
  };
  for (const auto& c : casos) {
    teste::Resposta r = bruto(porta_pc(), c.pedido);
    EXPECT_EQ(r.status, c.status) << c.pedido;
    if (c.status == 400) {
      EXPECT_EQ(r.cab("X-Frame-Options"), "DENY");
    }
  }
}

// A head holds nothing of the budget: heads that declare large bodies and send none leave the
// room to a backup that arrives, and the archive is taken out whole.
TEST_F(ServidorPrazos, CabecaSemCorpoNaoTomaOOrcamento) {
  auto p = prod();
  p->copia_conferir = [&](std::string_view d) { return std::pair<bool, Json>{true, Json{{"bytes", d.size()}}}; };
  principal::OpcoesServidorPainel op;
  op.ocioso_s = 20;
  op.prazo_pedido_s = 20;
  op.orcamento_servidor = 3'000'000;
  // The heads send nothing after them: no floor rate cuts them before the backup has come (a slow
  // machine would otherwise see them answered 408 first).
  op.corpo_piso_bytes_s = 0;
  int porta = porta_pc(op);
  const std::string dados = nucleo::base64_codificar(std::string(1'500'000, 'z'));
  const std::string corpo = "{\"dados\": \"" + dados + "\"}";
  std::vector<apoio::Soquete> cabecas;
  for (int i = 0; i < 8; ++i) {
    cabecas.push_back(conectar(porta));
    apoio::enviar(cabecas.back(), cabeca_post("/api/copia/conferir", 2'000'000));
  }
  // Each head is read before the backup (its answer to a later request comes after it).
  EXPECT_EQ(pc_post("/api/erros/limpar", "{}").status, 200);
  const teste::Resposta r = teste::enviar_e_ler(porta, cabeca_post("/api/copia/conferir", corpo.size()) + corpo);
  EXPECT_EQ(r.corpo, "{\"ok\": true, \"bytes\": 1500000}") << r.bruto.substr(0, 300);
  for (auto fd : cabecas) {
    EXPECT_FALSE(apoio::esperar_dados(fd, 0)) << "uma cabeça foi respondida antes do seu corpo";
    apoio::fechar_soquete(fd);
  }
  // Escapes in the archive's text are decoded as JSON decodes them.
  EXPECT_EQ(pc_post("/api/copia/conferir", "{\"dados\": \"QUJ\\u0044\\/\\/\\/\\/\", \"x\": [1]}").corpo,
            "{\"ok\": true, \"bytes\": 6}");
  // The archive field is read at the top level only; a body that is not an object is refused.
  EXPECT_EQ(pc_post("/api/copia/conferir", "{\"x\": {\"dados\": \"QUJD\"}}").corpo, "{\"ok\": true, \"bytes\": 0}");
  EXPECT_EQ(pc_post("/api/copia/conferir", "[\"dados\"]").status, 400);
  EXPECT_EQ(pc_post("/api/copia/conferir", "{\"a\": " + std::string(100, '[') + std::string(100, ']') + "}").status, 400);
}


// Clients that trickle their heads take no thread: with 200 of them, reconnecting as soon as they
// are cut, the page's poll is still answered at once.
TEST_F(ServidorPrazos, DuzentosLentosNaoAtrasamAFotoDoPainel) {
  principal::PN.snap.store(std::make_shared<const std::string>("{\"x\": 1}"));
  const int porta = porta_pc();
  // The poll's time alone, in this run, on this machine as loaded as it is now.
  std::chrono::steady_clock::duration so = {};
  for (int i = 0; i < 3; ++i) {
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(pc_get("/api/estado").corpo, "{\"x\": 1}");
    so = std::max(so, std::chrono::steady_clock::now() - t0);
  }
  // Held behind the slow heads, a poll would wait for their deadline; answered beside them, it
  // takes about its time alone. Half the deadline tells one from the other with room for load.
  const auto limite = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                          std::chrono::duration<double>(principal::OpcoesServidorPainel{}.prazo_pedido_s / 2)) +
                      10 * so;
  std::atomic<bool> fim{false};
  std::atomic<int> conectados{0};
  std::thread lentos([&] {
    std::vector<apoio::Soquete> s(200, apoio::SEM_SOQUETE);
    while (!fim) {
      int n = 0;
      for (auto& fd : s) {
        if (fd == apoio::SEM_SOQUETE) {
          fd = conectar(porta);
          if (fd != apoio::SEM_SOQUETE && apoio::enviar(fd, "GET /api/estado HTTP/1.1\r\n") < 0) {
            apoio::fechar_soquete(fd);
            fd = apoio::SEM_SOQUETE;
          }
        } else if (apoio::enviar(fd, "X-Lento: 1\r\n") < 0 || apoio::esperar_dados(fd, 0)) {
          apoio::fechar_soquete(fd);  // cut by the server: back at once
          fd = apoio::SEM_SOQUETE;
        }
        n += fd != apoio::SEM_SOQUETE;
      }
      conectados = n;
      std::this_thread::sleep_for(200ms);
    }
    for (auto fd : s) apoio::fechar_soquete(fd);
  });
  const bool todos = esperar_que([&] { return conectados >= 200; }, 60s);
  // Connected on the client's side may still be in the listen queue: the server takes them all.
  EXPECT_TRUE(todos && esperar_que([&] { return pc->em_andamento() >= 200; }, 60s)) << conectados << " " << pc->em_andamento();
  for (int i = 0; i < 8; ++i) {
    const auto t0 = std::chrono::steady_clock::now();
    const teste::Resposta r = pc_get("/api/estado");
    EXPECT_LT(std::chrono::steady_clock::now() - t0, limite) << i;
    EXPECT_EQ(r.corpo, "{\"x\": 1}") << i;
    std::this_thread::sleep_for(300ms);
  }
  fim = true;
  lentos.join();
}

// A body shorter than its Content-Length is answered as soon as that is known: its end came
// early (400), or the rest never came by the body's deadline (408). A body of many small values
// is refused before any document is built. Answered at all within the socket's read guard is
// answered so: the idle end and the body's floor rate, the other roads to a reply, are out of the
// way, and the body's deadline is short only where it is the one awaited.
TEST_F(ServidorPrazos, CorposQueARotaNaoLe) {
  principal::OpcoesServidorPainel op;
  op.ocioso_s = 300;
  op.corpo_piso_bytes_s = 0;
  std::string vazios = "{\"x\": [";
  for (int i = 0; i < 5000; ++i) vazios += "{},";
  vazios += "{}]}";
  struct Caso {
    std::string nome, bytes;
    bool fecha_envio;
    double prazo_s;
    int status;
  };
  const std::string cab = "POST /api/log HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Painel: 1\r\nContent-Length: ";
  const Caso casos[] = {
      {"fim antes do corpo", cab + "100\r\n\r\n{\"a\":", true, 300, 400},
      {"resto nunca vem", cab + "100\r\n\r\n{\"a\":", false, 0.5, 408},
      {"valores demais", cab + std::to_string(vazios.size()) + "\r\n\r\n" + vazios, false, 300, 400},
      {"corpo inteiro", cab + "2\r\n\r\n{}", false, 300, 200},
  };
  for (const auto& c : casos) {
    pc.reset();
    op.prazo_pedido_s = c.prazo_s;
    const apoio::Soquete fd = conectar(porta_pc(op));
    ASSERT_NE(fd, apoio::SEM_SOQUETE);
    apoio::enviar(fd, c.bytes);
    if (c.fecha_envio) apoio::encerrar_envio(fd);
    const teste::Resposta r = separar(ler_tudo(fd));
    apoio::fechar_soquete(fd);
    EXPECT_EQ(r.status, c.status) << c.nome;
  }
}

// The bodies in flight share one budget, taken as their bytes arrive: past it the client reads the
// 503 that says why (the body it still sends is read and dropped, so the reply is not reset away),
// a small body is never refused, and the budget is whole again once they end.
TEST_F(ServidorPrazos, OrcamentoDosCorposRecusaComA503Inteira) {
  principal::OpcoesServidorPainel op;
  op.ocioso_s = 20;
  op.prazo_pedido_s = 20;
  op.corpo_piso_bytes_s = 0;
  op.orcamento_servidor = 3'500'000;
  const int porta = porta_pc(op);
  const std::string pequeno = "{\"a\": \"" + std::string(900'000, 'a') + "\"}";
  const std::string envio = cabeca_post("/api/acoes/salvar", pequeno.size()) + pequeno;
  // Two bodies that send 1.5 MB of their 2 MB and wait: the budget has no 900 KB left. Each one's
  // bytes are all counted before the next comes, so no later body takes their room first.
  const auto segurar = [&](std::size_t em_curso) {
    const apoio::Soquete fd = conectar(porta);
    apoio::enviar(fd, cabeca_post("/api/acoes/salvar", 2'000'000) + "{\"a\": \"" + std::string(1'500'000, 'a'));
    esperar_corpos(em_curso);
    return fd;
  };
  std::vector<apoio::Soquete> presos{segurar(1'500'007), segurar(3'000'014)};
  teste::Resposta r = teste::enviar_e_ler(porta, envio);
  EXPECT_EQ(r.linha, "HTTP/1.0 503 Service Unavailable");
  const Json j = Json::parse(r.corpo, nullptr, false);
  EXPECT_EQ(j.is_object() ? j.value("erro", "") : r.corpo,
            "o painel está recebendo envios demais agora; tente de novo em instantes");
  EXPECT_EQ(pc_post("/api/erros/limpar", "{}").status, 200);  // a small body never waits
  // The PC page's body takes from a budget of its own, which the others' bodies never fill.
  const std::string da_pagina = "Cookie: vpc=" + principal::chave_da_pagina() + "\r\n";
  EXPECT_EQ(teste::enviar_e_ler(porta, cabeca_post_com("/api/acoes/salvar", pequeno.size(), da_pagina) + pequeno).status, 200);
  for (auto fd : presos) apoio::fechar_soquete(fd);
  esperar_corpos(0);
  r = teste::enviar_e_ler(porta, envio);
  EXPECT_EQ(r.status, 200) << r.corpo.substr(0, 200);
}

// Two bodies that fill the budget together: the one that came first is not refused when it needs
// more room than is left; it waits until the later one gives its share back (here, dropped for its
// silence) and is then read whole. A later body that finds no room is refused, and a body larger
// than the budget itself never waits.
TEST_F(ServidorPrazos, OPrimeiroCorpoEsperaQuandoOsDoisEnchemOOrcamento) {
  auto p = prod();
  p->copia_conferir = [&](std::string_view d) { return std::pair<bool, Json>{true, Json{{"bytes", d.size()}}}; };
  principal::OpcoesServidorPainel op;
  op.prazo_pedido_s = 120;
  op.corpo_piso_bytes_s = 0;
  op.orcamento_servidor = 2'200'000;
  const int porta = porta_pc(op);
  const std::string dados = nucleo::base64_codificar(std::string(1'100'000, 'z'));  // about 1.47 MB
  const std::string corpo = "{\"dados\": \"" + dados + "\"}";
  const std::size_t metade = 1'000'000;
  // Each held body's bytes are all counted before the next one comes: on a loaded machine a later
  // body could otherwise take the room while the server still reads a held one, and the held one
  // would be the one refused.
  const auto segurar = [&](std::size_t em_curso) {
    const apoio::Soquete fd = conectar(porta);
    apoio::enviar(fd, cabeca_post("/api/copia/conferir", corpo.size()) + corpo.substr(0, metade));
    esperar_corpos(em_curso);
    return fd;
  };
  const apoio::Soquete primeiro = segurar(metade);
  const apoio::Soquete segundo = segurar(2 * metade);
  // 300 KB more than the two hold do not fit: this later body is refused, the held ones stay.
  const std::string tentativa = "{\"dados\": \"" + std::string(300'000, 'A') + "\"}";
  const teste::Resposta recusada = teste::enviar_e_ler(porta, cabeca_post("/api/copia/conferir", tentativa.size()) + tentativa);
  EXPECT_EQ(recusada.status, 503) << recusada.bruto.substr(0, 300);
  EXPECT_EQ(pc->corpos_em_curso(), 2 * metade);
  EXPECT_FALSE(apoio::esperar_dados(segundo, 0));
  // The first one's rest does not fit beside the second's share: it waits, and the second goes at
  // its idle time.
  apoio::enviar(primeiro, corpo.substr(metade));
  ASSERT_TRUE(apoio::esperar_dados(segundo, 60000));
  EXPECT_EQ(teste::separar(teste::ler_tudo(segundo)).status, 408);
  ASSERT_TRUE(apoio::esperar_dados(primeiro, 60000));
  const teste::Resposta r1 = teste::separar(teste::ler_tudo(primeiro));
  EXPECT_EQ(r1.corpo, "{\"ok\": true, \"bytes\": 1100000}") << r1.bruto.substr(0, 300);
  apoio::fechar_soquete(primeiro);
  apoio::fechar_soquete(segundo);
  const std::string enorme = "{\"dados\": \"" + std::string(2'300'000, 'A') + "\"}";
  const teste::Resposta r = teste::enviar_e_ler(porta, cabeca_post("/api/copia/conferir", enorme.size()) + enorme);
  EXPECT_EQ(r.status, 503) << r.bruto.substr(0, 300);
  const Json j = Json::parse(r.corpo, nullptr, false);
  EXPECT_EQ(j.is_object() ? j.value("erro", "") : r.corpo,
            "o painel está recebendo envios demais agora; tente de novo em instantes");
}

// What real clients send: a body announced with `Expect: 100-continue` is asked for and read, and
// one sent in pieces is refused with the reason (411), the route never seeing it as empty.
TEST_F(ServidorPrazos, EsperaPelo100EPedacos) {
  const int porta = porta_pc();
  const std::string corpo = "{\"x\": \"" + std::string(100'000, 'b') + "\"}";
  const apoio::Soquete fd = conectar(porta);
  apoio::enviar(fd, "POST /api/acoes/salvar HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Painel: 1\r\nExpect: 100-continue\r\n"
                    "Content-Length: " + std::to_string(corpo.size()) + "\r\n\r\n");
  ASSERT_TRUE(apoio::esperar_dados(fd, 20000));
  char b[25] = {};
  ASSERT_EQ(apoio::receber(fd, b, sizeof b), 25);
  EXPECT_EQ(std::string(b, 25), "HTTP/1.1 100 Continue\r\n\r\n");
  apoio::enviar(fd, corpo);
  EXPECT_EQ(separar(ler_tudo(fd)).status, 200);
  apoio::fechar_soquete(fd);
  const teste::Resposta p = bruto(porta, "POST /api/comando HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Painel: 1\r\n"
                                         "Transfer-Encoding: chunked\r\n\r\n7\r\n{\"a\":1}\r\n0\r\n\r\n");
  EXPECT_EQ(p.linha, "HTTP/1.0 411 Length Required");
  EXPECT_EQ(Json::parse(p.corpo, nullptr, false).value("erro", ""),
            "o painel não lê um corpo enviado em pedaços (Transfer-Encoding); envie com Content-Length");
}

// At the cap a new connection takes the place of the oldest one still on its head: the page's poll
// (on the phone server, a new phone) is answered beside silent clients whose own deadline is far
// away, once the oldest of them has been silent long enough to be a slow head, only that one goes,
// and the others are still served. The age is on the program's clock: the real one here, so the
// newcomer comes in through the accept looking again when the oldest turns slow (no one ends).
TEST_F(ServidorPrazos, NoLimiteACabecaMaisAntigaCedeOLugar) {
  nucleo::TrocaRelogio relogio_real(nullptr);
  principal::PN.snap.store(std::make_shared<const std::string>("{\"x\": 1}"));
  struct Caso {
    bool lan;
    std::vector<std::string> origens;  // of the silent ones
    std::string novo;                  // the newcomer's request, from 127.0.0.9
    int status;
  };
  const Caso casos[] = {
      {false, {"127.0.0.1"}, pedido("GET", "/api/estado"), 200},
      {true, {"127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5"}, pedido("GET", "/"), 401},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.lan ? "celular" : "pc");
    principal::OpcoesServidorPainel op;
    op.max_pedidos = 4;
    op.prazo_pedido_s = 300;
    op.ocioso_s = 300;
    const int porta = c.lan ? porta_lan(op) : porta_pc(op);
    principal::ServidorPainel& srv = c.lan ? *lan : *pc;
    std::vector<apoio::Soquete> calados;
    for (std::size_t i = 0; i < 4; ++i) {
      calados.push_back(apoio::conectar_local_de(porta, c.origens[i % c.origens.size()]));
      ASSERT_NE(calados.back(), apoio::SEM_SOQUETE);
      apoio::enviar(calados.back(), "GET /manifest.webmanifest HTTP/1.1\r\n");
      ASSERT_TRUE(esperar_que([&] { return srv.em_andamento() >= static_cast<int>(i) + 1; }, 60s))  // accepted in order
          << i << " " << srv.em_andamento();
    }
    const apoio::Soquete novo = apoio::conectar_local_de(porta, "127.0.0.9");
    apoio::enviar(novo, c.novo);
    const teste::Resposta r = separar(ler_tudo(novo));
    apoio::fechar_soquete(novo);
    EXPECT_EQ(r.status, c.status) << r.bruto;
    EXPECT_TRUE(fechado_sem_resposta(calados[0]));  // the oldest went
    for (std::size_t i = 1; i < 4; ++i) EXPECT_FALSE(apoio::esperar_dados(calados[i], 0)) << i;
    apoio::enviar(calados[3], "Host: 127.0.0.1\r\n\r\n");
    EXPECT_EQ(separar(ler_tudo(calados[3])).status, 200);
    for (auto fd : calados) apoio::fechar_soquete(fd);
  }
}

// A body that falls behind the floor rate once its first second is over is answered 408 and gives
// its share back at once, long before its own deadline: the large upload turn and the small bodies'
// budget are free again for the next ones.
TEST_F(ServidorPrazos, CorpoAbaixoDoPisoDevolveOOrcamento) {
  prod()->copia_conferir = [](std::string_view d) { return std::pair<bool, Json>{true, Json{{"bytes", d.size()}}}; };
  principal::OpcoesServidorPainel op;
  op.prazo_pedido_s = 300;
  op.ocioso_s = 300;
  const int porta = porta_pc(op);
  const auto cab = cabeca_post;
  const std::string grande = "{\"dados\": \"" + std::string(2'000'000, 'A') + "\"}";
  const std::string pequeno = "{\"a\": \"" + std::string(990'000, 'a') + "\"}";
  struct Caso {
    std::string nome, rota;
    std::size_t declarado;
    std::string enviado;  // what arrives of each body, and then nothing more
    int vezes;            // as many as the budget takes
    std::string depois;   // a whole body that needs what they held
  };
  const Caso casos[] = {
      {"turno dos grandes", "/api/copia/conferir", 60'000'000, "{\"dados\": \"", 1,
       cab("/api/copia/conferir", grande.size()) + grande},
      {"parte dos pequenos", "/api/acoes/salvar", 999'000, "{\"a\": \"" + std::string(60'000, 'a'), 8,
       cab("/api/acoes/salvar", pequeno.size()) + pequeno},
  };
  for (const auto& c : casos) {
    std::vector<apoio::Soquete> lentos;
    for (int i = 0; i < c.vezes; ++i) {
      lentos.push_back(conectar(porta));
      apoio::enviar(lentos.back(), cab(c.rota, c.declarado) + c.enviado);
    }
    for (auto fd : lentos) {
      EXPECT_EQ(separar(ler_tudo(fd)).status, 408) << c.nome;
      apoio::fechar_soquete(fd);
    }
    const teste::Resposta r = enviar_e_ler(porta, c.depois);
    EXPECT_NE(r.status, 503) << c.nome << " " << r.corpo.substr(0, 200);
    EXPECT_NE(r.status, 0) << c.nome;
  }
}

// What the guards refuse is answered from the head, however large a body it declares, and takes no
// share of the budget while it is open: a phone that is not paired, a page of another site, a
// request without X-Painel. The PC's presses and uploads go on meanwhile.
TEST_F(ServidorPrazos, GuardasRecusamAntesDoOrcamento) {
  prod()->copia_conferir = [](std::string_view d) { return std::pair<bool, Json>{true, Json{{"bytes", d.size()}}}; };
  principal::OpcoesServidorPainel op;
  op.prazo_pedido_s = 300;
  op.ocioso_s = 300;
  op.corpo_piso_bytes_s = 0;  // nothing but the guards answers them
  const int pc_porta = porta_pc(op);
  const int cel_porta = porta_lan(op);
  std::vector<std::pair<apoio::Soquete, int>> presos = prometer_corpos({
      {cel_porta, "127.0.0.3", "/api/acoes/salvar", "X-Painel: 1\r\n", 999'000, 8, 401},
      {cel_porta, "127.0.0.4", "/api/copia/conferir", "X-Painel: 1\r\n", 60'000'000, 1, 401},
      {pc_porta, "127.0.0.1", "/api/copia/conferir", "", 60'000'000, 1, 403},
      {pc_porta, "127.0.0.1", "/api/copia/restaurar", "X-Painel: 1\r\nOrigin: http://evil.com\r\n", 60'000'000, 1, 403},
  });
  // Each is answered without sending its body; the sockets stay open on this side meanwhile.
  for (auto& [fd, status] : presos) EXPECT_EQ(inicio_da_resposta(fd), "HTTP/1.0 " + std::to_string(status));
  for (int i = 0; i < 20; ++i) EXPECT_EQ(pc_post("/api/erros/limpar", "{}").status, 200) << i;
  const std::string grande = "{\"dados\": \"" + std::string(2'000'000, 'A') + "\"}";
  EXPECT_EQ(enviar_e_ler(pc_porta, cabeca_post("/api/copia/conferir", grande.size()) + grande).corpo,
            "{\"ok\": true, \"bytes\": 1500000}");
  for (auto& [p, _] : presos) apoio::fechar_soquete(p);
}

// What a body's document will cost is weighed before it is built: many short values are refused
// with the reason, beyond the route's room or past the count of values, while one long text of the
// same size reaches the module whole.
TEST_F(ServidorPrazos, CustoDoDocumentoPesadoAntesDeLer) {
  std::size_t recebido = 0;
  prod()->modulo_post = [&](const std::string&, const std::string&, const Json& corpo) {
    recebido = corpo.value("dados", std::string()).size();
    return std::pair<bool, Json>{true, Json{{"ok", true}}};
  };
  const int porta = porta_pc();
  auto lista = [](std::string_view item, std::size_t n) {
    std::string t = "{\"dados\": [";
    t.reserve(n + 64);
    while (t.size() + item.size() + 2 < n) t.append(item).push_back(',');
    t.back() = ']';
    return t + "}";
  };
  struct Caso {
    std::string nome, rota, corpo;
    int status;
    std::string erro;  // the start of the refusal
  };
  const std::string modulo = "/api/modulos/acoes_plat/salvar";  // a module's route of 16 MB
  const Caso casos[] = {
      {"textos curtos", modulo, lista("\"abcdefgh\"", 15'900'000), 400,
       "o painel não lê esse pedido: JSON ocuparia memória demais ao ser lido"},
      {"números", "/api/log", lista("1", 19'000), 400, "o painel não lê esse pedido: JSON com valores demais"},
      {"um texto longo", modulo, "{\"dados\": \"" + std::string(15'900'000, 'Q') + "\"}", 200, ""},
  };
  for (const auto& c : casos) {
    recebido = 0;
    const teste::Resposta r = enviar_e_ler(porta, cabeca_post(c.rota, c.corpo.size()) + c.corpo);
    EXPECT_EQ(r.status, c.status) << c.nome << r.corpo.substr(0, 200);
    const Json j = Json::parse(r.corpo, nullptr, false);
    if (c.status == 400) {
      ASSERT_TRUE(j.is_object()) << c.nome;
      EXPECT_EQ(j.value("erro", "").substr(0, c.erro.size()), c.erro) << c.nome << " " << j.dump();
      EXPECT_EQ(recebido, 0u) << c.nome;
    } else {
      EXPECT_EQ(recebido, 15'900'000u) << c.nome;
    }
  }
}

}  // namespace
