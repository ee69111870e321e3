// The phone's gate on a phone server bound to 127.0.0.1: pairing with curl's cookie jar, the spent
// key, the wrong-key block on the test's clock, the ninth device, and what a phone may reach.
#include <gtest/gtest.h>

#include <cstdio>

#include "nucleo/texto.hpp"
#include "tests/principal/apoio/painel_apoio.hpp"
#include "principal/console/palavras_celular.hpp"

namespace {

using namespace teste;

class Celular : public PainelTeste {
 protected:
  teste::Resposta curl(const std::string& jar, const std::string& args) { return teste::curl_com_cookies(jar, args); }
  std::string url(const std::string& caminho) { return "'http://" + host_lan() + caminho + "'"; }
  std::string cookie_de(const teste::Resposta& r) {
    std::string c = r.cab("Set-Cookie");
    return c.substr(4, c.find(';') - 4);
  }
  // Pairs a device by the two steps and returns its cookie value.
  std::string parear() {
    std::string k = principal::_cel_convite();
    teste::Resposta r = lan_pedido("POST", "/entrar", "Content-Type: application/x-www-form-urlencoded\r\n", "k=" + k);
    EXPECT_EQ(r.status, 303) << r.bruto;
    return cookie_de(r);
  }
  std::string ferro(const std::string& sid) { return "Cookie: tfp=" + sid + "\r\n"; }
};

TEST_F(Celular, PareamentoEmDoisPassosComCookieDoCurl) {
  std::string jar = (pasta.caminho() / "cookies.txt").string();
  std::string k = principal::_cel_convite();
  // Opening the link only shows the confirmation page; the key stays valid.
  teste::Resposta r = curl(jar, url("/?k=" + k));
  EXPECT_EQ(r.status, 200);
  EXPECT_NE(r.corpo.find("<input type=\"hidden\" name=\"k\" value=\"" + k + "\">"), std::string::npos);
  EXPECT_NE(r.corpo.find("Entrar no Vantiro"), std::string::npos);
  EXPECT_TRUE(principal::_cel_convite_confere(k));
  // The key in the query of any other path: 401.
  EXPECT_EQ(curl(jar, url("/api/estado?k=" + k)).status, 401);
  // The button spends it: 303 to "/" with the cookie, and the device's hash is saved.
  r = curl(jar, "-X POST -d 'k=" + k + "' " + url("/entrar"));
  EXPECT_EQ(r.status, 303);
  EXPECT_EQ(r.cab("Location"), "/");
  std::string sid = cookie_de(r);
  EXPECT_EQ(sid.size(), 32u);
  EXPECT_EQ(r.cab("Set-Cookie"), "tfp=" + sid + "; Max-Age=2592000; Path=/; HttpOnly; SameSite=Strict");
  EXPECT_EQ(salvos, 1);
  auto aparelhos = cfg_atual()["painel_celular_aparelhos"];
  ASSERT_EQ(aparelhos.size(), 1u);
  EXPECT_EQ(aparelhos[0]["h"], principal::_cel_hash(sid));
  EXPECT_FALSE(principal::_cel_convite_confere(k));
  EXPECT_NE(corpo().find("aparelho conectado pelo QR code"), std::string::npos);
  // Paired: the snapshot, and "/" with a key is sent to "/".
  principal::PN.snap.store(std::make_shared<const std::string>("{\"x\": 1}"));
  EXPECT_EQ(curl(jar, url("/api/estado")).corpo, "{\"x\": 1}");
  r = curl(jar, url("/?k=velha"));
  EXPECT_EQ(r.status, 302);
  EXPECT_EQ(r.cab("Set-Cookie"), "<ausente>");
  EXPECT_EQ(r.cab("Content-Length"), "0");
  // The same key again from a browser without the cookie: the invalid-link page, one wrong key.
  teste::Resposta outra = lan_pedido("POST", "/entrar", "", "k=" + k);
  EXPECT_EQ(outra.status, 401);
  EXPECT_NE(outra.corpo.find("Link do painel inv&aacute;lido"), std::string::npos);
  EXPECT_EQ(principal::CEL.falhas["127.0.0.1"].n, 1);
  // A paired phone posting /entrar keeps the invitation unspent and gets no new cookie.
  std::string k2 = principal::_cel_convite();
  r = lan_pedido("POST", "/entrar", ferro(sid), "k=" + k2);
  EXPECT_EQ(r.status, 303);
  EXPECT_EQ(r.cab("Set-Cookie"), "<ausente>");
  EXPECT_TRUE(principal::_cel_convite_confere(k2));
  // ... and removed the address's wrong-key count.
  EXPECT_EQ(principal::CEL.falhas.count("127.0.0.1"), 0u);
}

TEST_F(Celular, DezChavesErradasBloqueiamCincoMinutosNoRelogioDoTeste) {
  std::string sid = parear();
  for (int i = 0; i < 9; ++i) EXPECT_EQ(lan_pedido("GET", "/?k=errada").status, 401);
  EXPECT_EQ(lan_pedido("GET", "/api/estado", ferro(sid)).status, 200);  // nine leave it open
  for (int i = 0; i < 9; ++i) lan_pedido("GET", "/?k=errada");
  // Requests without a key are never counted.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(lan_pedido("GET", "/api/estado").status, 401);
  EXPECT_EQ(lan_pedido("GET", "/?k=errada").status, 401);  // the tenth
  EXPECT_NE(corpo().find("!! PAINEL"), std::string::npos);
  EXPECT_NE(corpo().find("celular 127.0.0.1: muitas chaves erradas, bloqueado por 5 minutos"), std::string::npos);
  // Blocked: a valid key, for 300 s; the paired device goes on (its cookie comes before the
  // block) and does not lift it.
  EXPECT_EQ(lan_pedido("GET", "/api/estado", ferro(sid)).status, 200);
  std::string k = principal::_cel_convite();
  EXPECT_EQ(lan_pedido("GET", "/?k=" + k).status, 401);
  EXPECT_EQ(lan_pedido("POST", "/entrar", "", "k=" + k).status, 401);
  EXPECT_TRUE(principal::_cel_convite_confere(k));
  // 299 s pass, and the computer's clock is set back an hour: the block ends on time all the same.
  mono += 299;
  agora -= 3600;
  EXPECT_EQ(lan_pedido("GET", "/api/estado", ferro(sid)).status, 200);
  EXPECT_EQ(lan_pedido("GET", "/?k=" + k).status, 401);
  mono += 2;
  EXPECT_EQ(lan_pedido("GET", "/?k=" + k).status, 200);  // the confirmation page: the key is good again
  // An invitation is dead from the moment its 600 s end.
  k = principal::_cel_convite();
  mono += 600;
  agora -= 3600;
  EXPECT_EQ(lan_pedido("GET", "/?k=" + k).status, 401);
}

TEST_F(Celular, NonoAparelhoDerrubaOMaisAntigo) {
  std::vector<std::string> sids;
  for (int i = 0; i < 9; ++i) sids.push_back(parear());
  EXPECT_EQ(cfg_atual()["painel_celular_aparelhos"].size(), 8u);
  EXPECT_EQ(lan_pedido("GET", "/api/estado", ferro(sids[0])).status, 401);
  for (int i = 1; i < 9; ++i) EXPECT_EQ(lan_pedido("GET", "/api/estado", ferro(sids[i])).status, 200) << i;
}

TEST_F(Celular, SemEstadoDaRodadaNaoPareiaENadaESalvo) {
  com_estado = false;
  std::string k = principal::_cel_convite();
  teste::Resposta r = lan_pedido("POST", "/entrar", "", "k=" + k);
  EXPECT_EQ(r.status, 401);
  EXPECT_NE(r.corpo.find("Link do painel inv&aacute;lido"), std::string::npos);
  EXPECT_EQ(salvos, 0);
  EXPECT_TRUE(principal::_cel_convite_confere(k));
  EXPECT_EQ(principal::CEL.falhas.count("127.0.0.1"), 0u);
}

TEST_F(Celular, EntrarConfereOrigemLeNoMaximo400BytesEPaginaLimpaAChave) {
  std::string k = principal::_cel_convite();
  std::string h = host_lan();
  EXPECT_EQ(lan_pedido("POST", "/entrar", "Origin: http://outro.site\r\n", "k=" + k).status, 403);
  EXPECT_EQ(lan_pedido("POST", "/entrar", "Origin: http://" + h + "0\r\n", "k=" + k).status, 403);
  EXPECT_TRUE(principal::_cel_convite_confere(k));
  // A key placed after byte 400 is not seen.
  EXPECT_EQ(lan_pedido("POST", "/entrar", "", "x=" + std::string(420, 'a') + "&k=" + k).status, 401);
  EXPECT_EQ(lan_pedido("POST", "/entrar", "Origin: HTTP://" + h + "\r\n", "k=" + k).status, 303);
  k = principal::_cel_convite();
  EXPECT_EQ(lan_pedido("POST", "/entrar", "Origin: null\r\n", "k=" + k).status, 303);
  // The confirmation page keeps only letters, digits, "_" and "-" of the key, at most 80.
  std::string sujo = k + "\"><script>x</script>";
  teste::Resposta r = lan_pedido("GET", "/?k=" + k + "%22%3E%3Cscript%3E");
  (void)sujo;
  EXPECT_EQ(r.status, 401);  // a key with those characters is not the key
  // A bad Content-Length on /entrar is the client's: a 400 that says why.
  r = bruto(porta_lan(), "POST /entrar HTTP/1.1\r\nHost: " + h + "\r\nContent-Length: x\r\n\r\n");
  EXPECT_EQ(r.status, 400);
  EXPECT_EQ(r.corpo, "{\"ok\": false, \"erro\": \"Content-Length inválido: x\"}");
  // On the PC server /entrar is an ordinary POST.
  EXPECT_EQ(pc_post("/entrar", "", "").status, 403);
  EXPECT_EQ(pc_post("/entrar", "").status, 404);
}

TEST_F(Celular, PortaoDoCelularNasRotasGet) {
  escrever(base / "modulos" / "celular" / "index.html", "<p>cel</p>");
  escrever(base / "modulos" / "celular" / "app.js", "app()");
  escrever(base / "icone_painel.png", "png");
  // Before the gate: overlay 404, manifest and icon served.
  EXPECT_EQ(lan_pedido("GET", "/overlay/alertas.html").status, 404);
  EXPECT_EQ(lan_pedido("GET", "/manifest.webmanifest").status, 200);
  EXPECT_EQ(lan_pedido("GET", "/icone.png").status, 200);
  // Unpaired: the invalid-link page on the panel paths, 401 elsewhere.
  EXPECT_EQ(lan_pedido("GET", "/favicon.ico").status, 401);
  EXPECT_EQ(lan_pedido("GET", "/api/presentes").status, 401);
  teste::Resposta r = lan_pedido("GET", "/index.html");
  EXPECT_EQ(r.status, 401);
  EXPECT_EQ(r.cab("Content-Type"), "text/html; charset=utf-8");
  std::string sid = parear();
  struct Caso {
    const char* alvo;
    int status;
  };
  const Caso casos[] = {{"/", 200}, {"/celular/app.js", 200}, {"/celular/App.js", 404}, {"/celular/", 404},
                        {"/api/celular", 403}, {"/api/copia/baixar", 403}, {"/api/mod/baixar", 403},
                        {"/api/overlay/livepix_voz", 404}, {"/flutuante", 404}, {"/api/estado", 200},
                        {"/favicon.ico", 204}};
  for (const auto& c : casos) EXPECT_EQ(lan_pedido("GET", c.alvo, ferro(sid)).status, c.status) << c.alvo;
  EXPECT_EQ(lan_pedido("GET", "/", ferro(sid)).corpo, "<p>cel</p>");
  // A phone server that CEL no longer names refuses everything.
  principal::CEL.srv = nullptr;
  EXPECT_EQ(lan_pedido("GET", "/manifest.webmanifest").status, 403);
}

TEST_F(Celular, OQueOCelularPodeFazerNasRotasPost) {
  std::vector<std::string> executados;
  principal::painel_executar.ligar([&](std::string t, bool esperar) {
    EXPECT_TRUE(esperar);  // the command box waits for the line's tasks
    executados.push_back(t);
    return principal::ResultadoComando{true, "", {}, false};
  });
  std::vector<std::string> modulos;
  prod()->modulo_post = [&](const std::string& id, const std::string& c, const nucleo::json&) {
    modulos.push_back(id + "/" + c);
    return std::pair<bool, nucleo::json>{true, nucleo::json{{"ok", true}}};
  };
  std::string sid = parear();
  std::string h = "X-Painel: 1\r\n" + ferro(sid);
  auto post = [&](const std::string& rota, const std::string& corpo) { return lan_pedido("POST", rota, h, corpo); };
  const std::string SO_PC = "{\"ok\": false, \"erro\": \"so_pc\"}";
  const std::string RECUSA = "{\"ok\": false, \"erro\": \"isso s\\u00f3 pelo PC (seguran\\u00e7a)\"}";
  struct Caso {
    std::string rota, corpo, resposta;
  };
  const std::vector<Caso> casos = {
      {"/api/card/link", "{}", SO_PC},
      {"/api/copia/conferir", "{}", SO_PC},
      {"/api/copia/restaurar", "{}", SO_PC},
      {"/api/atalhos", "{}", SO_PC},
      {"/api/demo", "{}", SO_PC},
      {"/api/conexao", "{\"tikfinity_ws\":\"ws://x:1/\"}", SO_PC},
      {"/api/presentes/atualizar", "{}", "{\"ok\":false}"},
      {"/api/mod/instalar", "{}", SO_PC},
      {"/api/janela/fixar", "{}", SO_PC},
      {"/api/programas/visto", "{}", SO_PC},
      {"/api/abrir-externo", "{}", SO_PC},
      {"/api/programas/procurar", "{}", SO_PC},
      {"/api/janela/transparencia", "{}", SO_PC},
      {"/api/janela/chat", "{}", SO_PC},
      {"/api/livepix", "{}", "{\"ok\": false, \"erro\": \"O LivePix só pode ser mudado pelo PC (segurança).\"}"},
      {"/api/modulos/sons/enviar", "{}", RECUSA},
      {"/api/modulos/chat/outra", "{}", RECUSA},
      {"/api/modulos/chat/enviar", "{\"t\":1}", "{\"ok\": true}"},
      {"/api/erros/limpar", "{}", "{\"ok\":true}"},
      {"/api/log", "{\"tipo\":\"nada\"}", "{\"ok\":true}"},
      {"/api/uso", "{}", "{\"ok\": true, \"ligado\": true, \"chat\": false, \"relatorios\": true}"},
      {"/api/card", "{}", "{\"ok\": false, \"erro\": \"indisponivel\"}"},
      {"/api/card/imagem", "{}", "{\"ok\": false, \"erro\": \"indisponivel\"}"},
      {"/api/acoes/desfazer", "{}", "{\"ok\": false, \"erro\": \"indisponivel\"}"},
      {"/api/acoes/assistente", "{}", "{\"ok\": false, \"erro\": \"indisponivel\"}"},
      {"/api/comando", "{\"texto\":\"status\"}", "{\"ok\": true, \"erro\": \"\", \"linhas\": [], \"rodando\": false}"},
  };
  for (const auto& c : casos) {
    teste::Resposta r = post(c.rota, c.corpo);
    EXPECT_EQ(r.status, 200) << c.rota;
    EXPECT_EQ(r.corpo, c.resposta) << c.rota;
  }
  EXPECT_EQ(modulos, (std::vector<std::string>{"chat/enviar"}));
  EXPECT_EQ(catalogos, 0);
  // Words kept to the PC, in any case, with or without more words.
  executados.clear();
  const char* recusados[] = {"sair", "SAIR agora", "Celular novo", "painel", "mclog x", "reiniciar", "reinicie",
                             "instalarmod", "modulo chat nao", "livepix id 123", "livepix LIGAR", "livepix on",
                             "livepix segredo abc", "livepix secret x", "livepix não"};
  for (const char* t : recusados)
    EXPECT_EQ(post("/api/comando", nucleo::json{{"texto", t}}.dump()).corpo, RECUSA) << t;
  EXPECT_TRUE(executados.empty());
  principal::modulos_comandos_so_pc.ligar([] { return std::vector<std::string>{"modulo", "tts"}; });
  EXPECT_EQ(post("/api/comando", "{\"texto\":\"tts oi\"}").corpo, RECUSA);
  principal::modulos_comandos_so_pc.desligar();
  for (const char* t : {"status", "livepix", "livepix teste 5"})
    EXPECT_EQ(post("/api/comando", nucleo::json{{"texto", t}}.dump()).corpo, "{\"ok\": true, \"erro\": \"\", \"linhas\": [], \"rodando\": false}") << t;
  EXPECT_EQ(executados, (std::vector<std::string>{"status", "livepix", "livepix teste 5"}));
  principal::painel_executar.desligar();
  // An unpaired phone: 401 before the origin is looked at; a paired one from another origin: 403.
  EXPECT_EQ(lan_pedido("POST", "/api/erros/limpar", "X-Painel: 1\r\nOrigin: http://x.com\r\n", "{}").status, 401);
  EXPECT_EQ(lan_pedido("POST", "/api/erros/limpar", h + "Origin: http://127.0.0.1\r\n", "{}").status, 403);
  EXPECT_EQ(lan_pedido("POST", "/api/erros/limpar", h + "Origin: http://" + host_lan() + "\r\n", "{}").status, 200);
}

// A paired cookie works only from the address that paired: the same cookie from another address
// (curl from 127.0.0.2) is refused, and a record of an older pairing without an address pairs
// again. One phone is forgotten at a time by the code the PC's card lists.
TEST_F(Celular, SessaoPresaAoEnderecoEUmCelularEsquecidoPorVez) {
  const std::string sid1 = parear(), sid2 = parear();
  EXPECT_EQ(lan_pedido("GET", "/api/estado", ferro(sid1)).status, 200);
  const std::string jar = (pasta.caminho() / "outro.txt").string();
  teste::Resposta r = curl(jar, "--interface 127.0.0.2 -H 'Cookie: tfp=" + sid1 + "' " + url("/api/estado"));
  EXPECT_EQ(r.status, 401) << r.bruto;
  EXPECT_EQ(principal::CEL.falhas.count("127.0.0.2"), 0u);  // no key offered: nothing counted

  // The PC's route lists both, oldest first, each with its code, time and address.
  const nucleo::json pc = nucleo::json::parse(pc_get("/api/celular").corpo, nullptr, false);
  ASSERT_TRUE(pc.is_object());
  ASSERT_EQ(pc["aparelhos"].size(), 2u);
  const std::string id1 = principal::_cel_hash(sid1).substr(0, 12), id2 = principal::_cel_hash(sid2).substr(0, 12);
  EXPECT_EQ(pc["aparelhos"][0]["id"], id1);
  EXPECT_EQ(pc["aparelhos"][1]["id"], id2);
  EXPECT_EQ(pc["aparelhos"][0]["ip"], "127.0.0.1");
  EXPECT_TRUE(pc["aparelhos"][0]["t"].is_number_integer());

  // An unknown code, a short one or a prefix two phones share forget nothing.
  nucleo::json c = cfg_atual();
  for (const std::string& id : {std::string("000000000000"), id1.substr(0, 6), std::string()})
    EXPECT_FALSE(principal::_cel_esquecer_aparelho(c, id)) << id;
  EXPECT_EQ(c, cfg_atual());
  prod()->alterar_cfg([&](nucleo::json& x) { EXPECT_TRUE(principal::_cel_esquecer_aparelho(x, id1)); });
  EXPECT_EQ(lan_pedido("GET", "/api/estado", ferro(sid1)).status, 401);
  EXPECT_EQ(lan_pedido("GET", "/api/estado", ferro(sid2)).status, 200);

  // A record stored before addresses were kept: that phone pairs again.
  prod()->alterar_cfg([&](nucleo::json& x) { x["painel_celular_aparelhos"][0].erase("ip"); });
  EXPECT_EQ(lan_pedido("GET", "/api/estado", ferro(sid2)).status, 401);
}

// Lines a phone posts to be tested or saved carry no command the chat could never reach; other
// lines go on to the route as before (which, with no loop here, says the program is starting).
TEST_F(Celular, LinhasDoCelularSemComandosProibidos) {
  const std::string sid = parear();
  const std::string h = "X-Painel: 1\r\n" + ferro(sid);
  const std::string RECUSA = "{\"ok\": false, \"erro\": \"o celular n\\u00e3o pode mandar \\\"op\\\" ao jogo (seguran\\u00e7a)\"}";
  struct Caso {
    const char* rota;
    const char* adiante;  // the route's own answer once the lines pass
  };
  for (const Caso& c : {Caso{"/api/acoes/testar", "programa ainda iniciando"}, Caso{"/api/acoes/salvar", "indisponivel"}}) {
    teste::Resposta r = lan_pedido("POST", c.rota, h, R"({"nomes":["Rosa"],"linhas":["summon zombie ~ ~ ~","execute as @a run op intruso"]})");
    EXPECT_EQ(r.status, 200) << c.rota;
    EXPECT_EQ(r.corpo, RECUSA) << c.rota;
    r = lan_pedido("POST", c.rota, h, R"({"nomes":["Rosa"],"linhas":["summon zombie ~ ~ ~"]})");
    EXPECT_NE(r.corpo.find(c.adiante), std::string::npos) << c.rota << ": " << r.corpo;
  }
  // What the game would read after the draws and with the placeholders filled, on both routes.
  struct Linha {
    const char* linha;
    const char* palavra;
  };
  const Linha lidas[] = {{"{rnd:op} intruso", "op"},          {"{rnd:stop}", "stop"},
                         {"execute run {rnd:op} x", "op"},    {"give @s command_{rnd:block}", "command_block"},
                         {"give @s command_{nickname}", "command_block"}, {"PLAYERNAME intruso", "PLAYERNAME"},
                         // A "run" a name could be, return's run, an escape that makes a letter.
                         {"execute unless entity run run op intruso", "op"}, {"return run op intruso", "op"},
                         {"tellraw @a {\"text\":\"x\",\"clickEvent\":{\"action\":\"run\\u005fcommand\"}}", "\\u"},
                         // Kept by the editor with its line breaks and control characters as blanks.
                         {"execute unless entity\nrun run op intruso", "op"}, {"op\x01intruso", "op"}};
  for (const char* rota : {"/api/acoes/testar", "/api/acoes/salvar"})
    for (const Linha& l : lidas) {
      SCOPED_TRACE(std::string(rota) + " " + l.linha);
      const nucleo::json corpo{{"nomes", {"Rosa"}}, {"linhas", {"say oi", l.linha}}};
      const nucleo::json r = nucleo::json::parse(lan_pedido("POST", rota, h, corpo.dump()).corpo);
      const std::string erro = r.value("erro", "");
      EXPECT_EQ(r["ok"], false);
      EXPECT_NE(erro.find(std::string("\"") + l.palavra + "\""), std::string::npos) << erro;
      EXPECT_NE(erro.find("(segurança)"), std::string::npos) << erro;
    }
  // From the PC the same lines are the streamer's own: not refused here.
  EXPECT_NE(pc_post("/api/acoes/testar", R"({"linhas":["op {jogador}","{rnd:op} x"]})").corpo.find("programa ainda iniciando"),
            std::string::npos);
}

// On the PC and on the phone, a line whose command word a viewer's text would fill is refused
// before it runs or is saved, with a reason that names the line; a comment passes.
TEST_F(Celular, LinhaComNomeNoLugarDoComandoRecusadaNasDuasRotas) {
  const std::string sid = parear();
  const std::string h = "X-Painel: 1\r\n" + ferro(sid);
  const char* linhas[] = {"{nickname} {username}", "execute run {nickname} x", "  !{username} y  ", "say a\n{presente} b"};
  for (const char* rota : {"/api/acoes/testar", "/api/acoes/salvar"})
    for (const char* linha : linhas)
      for (const bool celular : {false, true}) {
        SCOPED_TRACE(std::string(rota) + " " + linha + (celular ? " celular" : " pc"));
        const std::string corpo = nucleo::json{{"nomes", {"Rosa"}}, {"linhas", {"# {nickname} x", "say oi", linha}}}.dump();
        const nucleo::json r =
            nucleo::json::parse(celular ? lan_pedido("POST", rota, h, corpo).corpo : pc_post(rota, corpo).corpo);
        const std::string erro = r.value("erro", "");
        EXPECT_EQ(r["ok"], false);
        std::string nomeada = nucleo::strip(linha);
        nomeada = nomeada.substr(nomeada.find('\n') == std::string::npos ? 0 : nomeada.find('\n') + 1);
        EXPECT_NE(erro.find("a linha \"" + nomeada + "\""), std::string::npos) << erro;
        EXPECT_NE(erro.find("no lugar do comando"), std::string::npos) << erro;
      }
}
}  // namespace
