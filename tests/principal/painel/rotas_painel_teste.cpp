// The GET data routes and the POST routes on the PC server, with fake producers and hooks.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "nucleo/texto.hpp"
#include "nucleo/cripto.hpp"
#include "nucleo/laco.hpp"
#include "nucleo/relogio.hpp"
#include "principal/comum/compartilhado.hpp"
#include "principal/comum/pastas.hpp"
#include "tests/principal/apoio/painel_apoio.hpp"

namespace {

using namespace teste;
using Json = nucleo::json;

// Sends real requests to the PC server's port and compares status, body and headers, often byte
// for byte. Side effects are then read from the fixture: the diary text through corpo(), the
// configuration through cfg_atual(), and counters such as salvos. Fakes come in two forms: hooks
// in namespace principal, connected with ligar and released with desligar, and functions set on
// the object that prod() returns. Many of these lambdas write to the test's own locals by
// reference, so a hook has to be released before those locals go away. Global state such as PN and
// LIVE outlives a single request, so its order of changes matters within a test.
class Rotas : public PainelTeste {};

// The refusals come in two shapes: a failed header or host guard gives a bare 403 with an empty
// body, while a request that passes the guard but carries a bad body or length gives a 400 with a
// JSON reason.
TEST_F(Rotas, GuardasDoPost) {
  struct Caso {
    // extra holds whole header lines, each with its own CR LF, so a row can add none, one or
    // several.
    std::string extra, corpo, alvo;
    int status;
    std::string resposta;
  };
  // X-Painel must be exactly 1, so "true" and "2" are refused. The Origin host is compared whole
  // and without regard to case: LOCALHOST with another port passes, localhost.evil.com does not. A
  // body of [] is fine for a route that reads no fields, yet refused by /api/comando. The long
  // message makes a body of 20021 bytes (19 before the text, 2 after it), just over the 20000
  // limit.
  const std::vector<Caso> casos = {
      {"", "{}", "/api/erros/limpar", 403, ""},
      {"X-Painel: true\r\n", "{}", "/api/erros/limpar", 403, ""},
      {"X-Painel: 2\r\n", "{}", "/api/erros/limpar", 403, ""},
      {"X-Painel: 1\r\nOrigin: null\r\n", "{}", "/api/erros/limpar", 403, ""},
      {"X-Painel: 1\r\nOrigin: http://evil.com\r\n", "{}", "/api/erros/limpar", 403, ""},
      {"X-Painel: 1\r\nOrigin: http://localhost.evil.com:80\r\n", "{}", "/api/erros/limpar", 403, ""},
      {"X-Painel: 1\r\nOrigin: http://LOCALHOST:9999\r\n", "{}", "/api/erros/limpar", 200, "{\"ok\":true}"},
      {"X-Painel: 1\r\nOrigin: http://127.0.0.1\r\n", "[]", "/api/erros/limpar?x=1", 200, "{\"ok\":true}"},
      {"X-Painel: 1\r\n", "null", "/api/erros/limpar", 200, "{\"ok\":true}"},
      {"X-Painel: 1\r\n", "[]", "/api/comando", 400, "{\"ok\": false, \"erro\": \"o corpo do pedido não é um objeto JSON\"}"},
      // A body the intake cannot take is refused with the reason.
      {"X-Painel: 1\r\n", "{", "/api/log", 400, "{\"ok\": false, \"erro\": \"o corpo do pedido não é um JSON válido\"}"},
      {"X-Painel: 1\r\n", "{\"a\":" + std::string(100, '[') + std::string(100, ']') + "}", "/api/log", 400,
       "{\"ok\": false, \"erro\": \"o painel não lê esse pedido: JSON com aninhamento fundo demais (mais de 64 níveis)\"}"},
      {"X-Painel: 1\r\n", "{\"tipo\":\"x\",\"msg\":\"" + std::string(20000, 'a') + "\"}", "/api/log", 400,
       "{\"ok\": false, \"erro\": \"o pedido é grande demais (máximo de 20000 bytes)\"}"},
      {"X-Painel: 1\r\n", "{}", "/api/modulos", 404, ""},
      {"X-Painel: 1\r\n", "{}", "/api/nada", 404, ""},
      {"X-Painel: 1\r\n", "{}", "/api/comando", 400, "{\"ok\":false,\"erro\":\"vazio\"}"},
      {"X-Painel: 1\r\n", "{\"texto\":\"   \"}", "/api/comando", 400, "{\"ok\":false,\"erro\":\"vazio\"}"},
  };
  for (const auto& c : casos) {
    teste::Resposta r = pc_post(c.alvo, c.corpo, c.extra);
    EXPECT_EQ(r.status, c.status) << c.alvo << " " << c.extra;
    EXPECT_EQ(r.corpo, c.resposta) << c.alvo << " " << c.extra;
  }
  // Bad Host, and Content-Length that is no whole number, with the exact bytes.
  EXPECT_EQ(bruto(porta_pc(), pedido("POST", "/api/erros/limpar", "X-Painel: 1\r\n", "{}", "localhost.x")).status, 403);
  for (const char* cl : {"abc", "-5", "1e3", "1e3"}) {
    // The head is written by hand so that the bad Content-Length reaches the server as typed. Host
    // and X-Painel are valid here, which leaves the length as the reason for the 400.
    teste::Resposta r = bruto(porta_pc(), std::string("POST /api/erros/limpar HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Painel: 1\r\n"
                                               "Content-Length: ") + cl + "\r\n\r\n{}");
    EXPECT_EQ(r.status, 400) << cl;
    EXPECT_EQ(r.corpo, "{\"ok\": false, \"erro\": \"o tamanho do pedido (Content-Length) é inválido\"}");
  }
  // No Content-Length: an empty body, every field absent.
  EXPECT_EQ(bruto(porta_pc(), "POST /api/erros/limpar HTTP/1.0\r\nHost: localhost\r\nX-Painel: 1\r\n\r\n").status, 200);
  // One refusal line for a burst of refusals, one failure entry for the same failure repeated.
  std::string d = corpo();
  // Counts the occurrences of t in d, the diary text read after all the requests above; the search
  // resumes one character past each hit.
  auto conta = [&](const std::string& t) {
    std::size_t n = 0;
    for (std::size_t i = d.find(t); i != std::string::npos; i = d.find(t, i + 1)) ++n;
    return n;
  };
  // The first three rows of the table have the same target, the same Host and no Origin, so they
  // would all write this same text. A count of 1 shows that the repeats were held back.
  EXPECT_EQ(conta("pedido recusado (Host errado ou sem o cabeçalho X-Painel): POST /api/erros/limpar | Host=127.0.0.1 "
                  "Origin=None"),
            1u);
  // Bad lengths are the client's, refused with a reason: no failure entry of the program.
  EXPECT_EQ(conta("erro de programa em painel (servidor, POST /api/erros/limpar)"), 0u) << d;
}

TEST_F(Rotas, ComandoEModulos) {
  std::vector<std::string> executados;
  // The four values returned here surface in the reply as ok, erro, linhas and rodando, in that
  // order.
  principal::painel_executar.ligar([&](std::string t, bool esperar) {
    EXPECT_TRUE(esperar);  // the command box waits for the line's tasks
    executados.push_back(t);
    return principal::ResultadoComando{false, "não deu", {"Use: sair", "ção"}, false};
  });
  std::vector<std::string> modulos;
  // The producer gets the module id, the rest of the path and the parsed body. An object returned
  // with true is sent as it is; a string returned with false becomes the erro of an {"ok": false}
  // reply.
  prod()->modulo_post = [&](const std::string& id, const std::string& c, const Json& corpo) {
    modulos.push_back(id + "|" + c + "|" + corpo.dump());
    if (id == "chat") return std::pair<bool, Json>{true, Json{{"ok", true}, {"nome", "ção"}}};
    return std::pair<bool, Json>{false, Json("esse módulo está desligado ou não tem essa função")};
  };
  // Without the outer spaces the text has 355 characters. Cutting to 300 first and trimming
  // afterwards would leave 298, so the size of 300 checked below rules that order out.
  teste::Resposta r = pc_post("/api/comando", Json{{"texto", "  sair " + std::string(350, 'x')}}.dump());
  // The lines the command printed come with the answer.
  EXPECT_EQ(r.corpo, "{\"ok\": false, \"erro\": \"n\\u00e3o deu\", \"linhas\": [\"Use: sair\", \"\\u00e7\\u00e3o\"], \"rodando\": false}");
  ASSERT_EQ(executados.size(), 1u);
  EXPECT_EQ(executados[0].size(), 300u);  // the PC may say "sair"; cut to 300 characters
  EXPECT_EQ(pc_post("/api/modulos/chat", "{\"a\":1}").corpo, "{\"ok\": true, \"nome\": \"ção\"}");
  EXPECT_EQ(pc_post("/api/modulos/", "").corpo,
            "{\"ok\": false, \"erro\": \"esse módulo está desligado ou não tem essa função\"}");
  pc_post("/api/modulos/sons/a/b/c", "{}");
  // The first path segment is the id and everything after the next slash stays in one piece:
  // sons/a/b/c gives "sons" and "a/b/c". An empty request body reaches the producer as {}.
  EXPECT_EQ(modulos, (std::vector<std::string>{"chat||{\"a\":1}", "||{}", "sons|a/b/c|{}"}));
  principal::painel_executar.desligar();
}

// The connection card: addresses of the right scheme are saved, anything else is refused whole
// with a reason and nothing changes; the key is saved and cleared, never sent back.
TEST_F(Rotas, ConexaoDoTikFinityEDoJogo) {
  struct Caso {
    Json corpo;
    std::string erro;  // empty: accepted
  };
  const std::vector<Caso> casos = {
      {{{"tikfinity_ws", "http://127.0.0.1:21213/"}}, "O endereço do TikFinity é ws://, o nome do PC e a porta de 1 a 65535 (por exemplo ws://127.0.0.1:21213/)."},
      {{{"tikfinity_ws", "ws://a b"}}, "O endereço do TikFinity é ws://, o nome do PC e a porta de 1 a 65535 (por exemplo ws://127.0.0.1:21213/)."},
      {{{"tikfinity_ws", "ws://"}}, "O endereço do TikFinity é ws://, o nome do PC e a porta de 1 a 65535 (por exemplo ws://127.0.0.1:21213/)."},
      {{{"minecraft_api", "ftp://x"}, {"tikfinity_ws", "ws://127.0.0.1:1/"}}, "O endereço do jogo é http://, o nome do PC e a porta de 1 a 65535 (por exemplo http://127.0.0.1:4567)."},
      {{{"minecraft_api", "http://127.0.0.1:4567/" + std::string(200, 'x')}}, "O endereço do jogo é http://, o nome do PC e a porta de 1 a 65535 (por exemplo http://127.0.0.1:4567)."},
      // A port the clients cannot use, or no host: refused here, not at every command later.
      {{{"minecraft_api", "http://127.0.0.1:abc"}}, "O endereço do jogo é http://, o nome do PC e a porta de 1 a 65535 (por exemplo http://127.0.0.1:4567)."},
      {{{"minecraft_api", "http://127.0.0.1:0"}}, "O endereço do jogo é http://, o nome do PC e a porta de 1 a 65535 (por exemplo http://127.0.0.1:4567)."},
      {{{"minecraft_api", "http://:4567"}}, "O endereço do jogo é http://, o nome do PC e a porta de 1 a 65535 (por exemplo http://127.0.0.1:4567)."},
      {{{"minecraft_api", "http://127.0.0.1:/v1"}}, "O endereço do jogo é http://, o nome do PC e a porta de 1 a 65535 (por exemplo http://127.0.0.1:4567)."},
      {{{"tikfinity_ws", "ws://127.0.0.1:99999/"}}, "O endereço do TikFinity é ws://, o nome do PC e a porta de 1 a 65535 (por exemplo ws://127.0.0.1:21213/)."},
      {{{"tikfinity_ws", "ws://[::1/"}}, "O endereço do TikFinity é ws://, o nome do PC e a porta de 1 a 65535 (por exemplo ws://127.0.0.1:21213/)."},
      {{{"minecraft_api_key", "abc\ndef"}}, "Essa chave tem caracteres que não valem."},
      {{{"tikfinity_ws", " wss://tf.local:9/ "}, {"minecraft_api", "http://192.168.0.9:4567"}, {"minecraft_api_key", "segredo1"}}, ""},
  };
  for (const auto& c : casos) {
    // The whole configuration is copied before each request, so a refused row that changed any
    // field would show, not just the field it sent.
    const Json antes = cfg_atual();
    Json r = Json::parse(pc_post("/api/conexao", c.corpo.dump()).corpo);
    if (c.erro.empty()) {
      // The reply gives tem_chave in place of the key; the key itself is checked through
      // cfg_atual() after the loop.
      EXPECT_EQ(r, (Json{{"ok", true}, {"tikfinity_ws", "wss://tf.local:9/"}, {"minecraft_api", "http://192.168.0.9:4567"},
                         {"tem_chave", true}, {"mudou", true}})) << c.corpo.dump();
    } else {
      EXPECT_EQ(r, (Json{{"ok", false}, {"erro", c.erro}})) << c.corpo.dump();
      EXPECT_EQ(cfg_atual(), antes) << c.corpo.dump();
    }
  }
  EXPECT_EQ(cfg_atual()["minecraft_api_key"], "segredo1");
  // An empty body only reads; clearing the key leaves the addresses.
  EXPECT_EQ(Json::parse(pc_post("/api/conexao", "{}").corpo)["mudou"], false);
  Json r = Json::parse(pc_post("/api/conexao", R"({"apagar_chave": true})").corpo);
  EXPECT_EQ(r["tem_chave"], false);
  EXPECT_EQ(r["minecraft_api"], "http://192.168.0.9:4567");
  // A cleared key stays in the configuration as an empty string; a removed field would read as
  // null and fail here.
  EXPECT_EQ(cfg_atual()["minecraft_api_key"], "");
}

TEST_F(Rotas, RelatosDaPaginaComOrcamentoDeSessenta) {
  // n_js is a global count of page reports, so it is set to zero for the budget of 60 to start
  // whole.
  principal::PN.n_js = 0;
  Json rel{{"tipo", "js"}, {"msg", "x is undefined"}, {"onde", ""}, {"pagina", std::string(100, 'p')},
           {"cliques", Json::array()}, {"tela", "inicio"}, {"pilha", "at f"}};
  // Of these 30 clicks the diary keeps the last 20, c10 to c29, each cut to 40 characters: "c10"
  // plus 37 of the 50 z. That is why c9 must not appear below. The page name is likewise cut from
  // 100 to 60 characters.
  for (int i = 0; i < 30; ++i) rel["cliques"].push_back("c" + std::to_string(i) + std::string(50, 'z'));
  EXPECT_EQ(pc_post("/api/log", rel.dump()).corpo, "{\"ok\":true}");
  std::string d = corpo();
  EXPECT_NE(d.find("!! PAINEL-JS"), std::string::npos);
  EXPECT_NE(d.find("erro na página do painel (navegador): x is undefined\n"), std::string::npos) << d;
  EXPECT_NE(d.find("página aberta: " + std::string(60, 'p') + "\n"), std::string::npos);
  EXPECT_NE(d.find("últimos cliques: c10" + std::string(37, 'z') + " > c11"), std::string::npos);
  EXPECT_EQ(d.find("c9zz"), std::string::npos);
  // This report has no onde field, and the diary shows "?" in its place.
  EXPECT_NE(pc_post("/api/log", "{\"tipo\":\"overlay\",\"msg\":\"m\"}").status, 500);
  EXPECT_NE(corpo().find("erro numa tela do OBS/janela (?): m"), std::string::npos);
  // The js and overlay reports above already used 2 of the 60, so "falhou 0" to "falhou 57" fill
  // the other 58 and "falhou 58" is the first one dropped. The counter stops at 60 and does not go
  // on to 72.
  for (int i = 0; i < 70; ++i) pc_post("/api/log", "{\"tipo\":\"api\",\"msg\":\"falhou " + std::to_string(i) + "\"}");
  EXPECT_EQ(principal::PN.n_js.load(), 60);
  EXPECT_EQ(corpo().find("falhou 58"), std::string::npos);
  EXPECT_NE(corpo().find("falhou 57"), std::string::npos);
  // Contact: rounding to even, the just-restarted words, the problem mark from 60 s.
  // Just restarted counts the time that passed: the computer's clock set forward changes nothing.
  agora += 3600;
  // The outage is reported 20 s after LIVE_T0 on the monotonic clock, which earns the
  // just-restarted words. The contact lines are written although the report budget is already
  // spent, so they do not draw on it.
  mono = principal::LIVE_T0 + 20;
  pc_post("/api/log", "{\"tipo\":\"contato\",\"seg\":75}");
  mono = principal::LIVE_T0 + 100;
  // A number sent as text is accepted, and 12.5 becomes 12 by rounding half to even; rounding half
  // up would give 13. Text that is no number, such as "muito" below, is refused.
  pc_post("/api/log", "{\"tipo\":\"contato\",\"seg\":\"12.5\"}");
  pc_post("/api/log", "{\"tipo\":\"contato\",\"seg\":60}");
  d = corpo();
  EXPECT_NE(d.find("PAINEL      a página do painel ficou 75 s sem conseguir falar com o programa e voltou (o programa tinha "
                   "acabado de reiniciar)"),
            std::string::npos)
      << d;
  // The four leading spaces stand where a problem line has "!!": 12 s is a plain line, and 60 s
  // already gets the mark.
  EXPECT_NE(d.find("    PAINEL      a página do painel ficou 12 s sem"), std::string::npos);
  EXPECT_NE(d.find("!! PAINEL      a página do painel ficou 60 s"), std::string::npos);
  EXPECT_EQ(pc_post("/api/log", "{\"tipo\":\"contato\",\"seg\":\"muito\"}").corpo,
            "{\"ok\": false, \"erro\": \"seg não é um número\"}");  // the page's fault, not the program's
  // A person's report without the report queue.
  EXPECT_EQ(pc_post("/api/log", "{\"tipo\":\"relato\",\"texto\":\"travou\"}").corpo,
            "{\"ok\": false, \"codigo\": \"\", \"desligado\": true, \"central\": false, \"arquivo\": \"\"}");
  principal::relato_pessoa.ligar([](const std::string&) { return std::string("AB12"); });
  // A nonzero start value lets the check after the loop show that an accepted report sets rel_t
  // back to 0.
  principal::USO.rel_t = 99;
  // The reply says whether the report can ever leave this PC, and which file keeps it here.
  struct Destino {
    principal::JsonGancho d;
    const char* esperado;
  };
  for (const auto& c : {Destino{{{"central", false}, {"arquivo", "/dados/relatos-pendentes.json"}},
                                "{\"ok\": true, \"codigo\": \"AB12\", \"desligado\": true, \"central\": false, "
                                "\"arquivo\": \"/dados/relatos-pendentes.json\"}"},
                        Destino{{{"central", true}, {"arquivo", "/dados/relatos-pendentes.json"}},
                                "{\"ok\": true, \"codigo\": \"AB12\", \"desligado\": true, \"central\": true, "
                                "\"arquivo\": \"/dados/relatos-pendentes.json\"}"}}) {
    // The hook holds its own copy of d, so it does not depend on the loop variable. Connecting
    // again replaces the earlier hook, as the second reply with central true shows.
    principal::relatos_destino.ligar([d = c.d] { return d; });
    EXPECT_EQ(pc_post("/api/log", "{\"tipo\":\"relato\",\"texto\":\"travou\"}").corpo, c.esperado);
  }
  EXPECT_EQ(principal::USO.rel_t.load(), 0.0);
  principal::relatos_destino.desligar();
  principal::relato_pessoa.desligar();
}

TEST_F(Rotas, UsoProgramasVistosECopias) {
  // With an empty body the reply carries the values in force, ligado and relatorios on and chat
  // off, and the configuration is still saved once.
  EXPECT_EQ(pc_post("/api/uso", "{}").corpo, "{\"ok\": true, \"ligado\": true, \"chat\": false, \"relatorios\": true}");
  EXPECT_EQ(salvos, 1);
  int limpezas = 0;
  principal::relatos_limpar.ligar([&] { ++limpezas; });
  // Fields are read by truthiness, not by type: the string "false" is not empty and so counts as
  // true, 1 is true and 0 is false. Turning relatorios off also runs relatos_limpar, once.
  EXPECT_EQ(pc_post("/api/uso", "{\"ligado\":\"false\",\"chat\":1,\"relatorios\":0}").corpo,
            "{\"ok\": true, \"ligado\": true, \"chat\": true, \"relatorios\": false}");
  EXPECT_EQ(limpezas, 1);
  principal::relatos_limpar.desligar();
  EXPECT_EQ(cfg_atual()["relatorios_erro"], false);
  EXPECT_EQ(pc_post("/api/programas/visto", "{}").corpo, "{\"ok\":true}");
  EXPECT_EQ(pc_post("/api/programas/visto", "{}").corpo, "{\"ok\":true}");
  // Two saves came from the /api/uso requests and the third from the first mark.
  EXPECT_EQ(salvos, 3);  // the second mark saves nothing
  EXPECT_EQ(pc_post("/api/programas/procurar", "{}").corpo, "{\"ok\": true, \"comecou\": false}");
  EXPECT_EQ(pc_post("/api/presentes/atualizar", "{}").corpo, "{\"ok\":true}");
  EXPECT_EQ(catalogos, 1);
  // Backups: base64 with line breaks still decodes; a missing fill is no backup.
  std::vector<std::string> vistos;
  prod();  // the producers are read by the server at its start
  auto p = prod();
  // The producer sees the decoded bytes, not the base64 text. vistos stores its own strings
  // because d is a view that may not outlive the call.
  p->copia_conferir = [&](std::string_view d) {
    vistos.emplace_back(d);
    return std::pair<bool, Json>{false, Json{{"erro", "nao_e_copia"}}};
  };
  std::string b64 = nucleo::base64_codificar("PK\x03\x04 arquivo");
  // "\\n" puts a backslash and an n in the JSON text, which the parser turns into a real line
  // break inside the base64. Writing a raw line break instead would make the JSON itself invalid.
  std::string quebrado = b64.substr(0, 8) + "\\n" + b64.substr(8);
  EXPECT_EQ(pc_post("/api/copia/conferir", "{\"dados\":\"" + quebrado + "\"}").corpo,
            "{\"ok\": false, \"erro\": \"nao_e_copia\"}");
  EXPECT_EQ(vistos, (std::vector<std::string>{"PK\x03\x04 arquivo"}));
  EXPECT_EQ(pc_post("/api/copia/conferir", "{\"dados\":\"QUJD\"}").status, 200);
  // Three characters without their "=" are refused before the producer is called, so vistos stays
  // at 2: the broken-line text and the whole group just before this one.
  EXPECT_EQ(pc_post("/api/copia/conferir", "{\"dados\":\"QUI\"}").corpo, "{\"ok\": false, \"erro\": \"nao_e_copia\"}");
  EXPECT_EQ(vistos.size(), 2u);
  std::vector<std::string> reinicios;
  // Records the message, the delay cut to whole seconds, and the flag as s or n, so one string
  // covers all three arguments.
  principal::painel_reiniciar.ligar([&](const std::string& m, double e, bool s) {
    reinicios.push_back(m + "|" + std::to_string(static_cast<int>(e)) + "|" + (s ? "s" : "n"));
  });
  p->copia_restaurar = [](std::string_view) {
    return std::pair<bool, Json>{true, Json{{"itens", {"a", "b", "c"}}, {"guardado_em", "/x/antes"}}};
  };
  EXPECT_EQ(pc_post("/api/copia/restaurar", "{\"dados\":\"QUJD\"}").corpo,
            "{\"ok\": true, \"itens\": [\"a\", \"b\", \"c\"], \"guardado_em\": \"/x/antes\"}");
  // The hook is released right after the reply, so the restart has to be requested before the
  // answer reaches the client.
  principal::painel_reiniciar.desligar();
  EXPECT_EQ(reinicios, (std::vector<std::string>{"cópia de segurança restaurada|2|n"}));
  // The count in the diary line comes from the length of itens, 3 here, and the folder from
  // guardado_em.
  EXPECT_NE(corpo().find("cópia restaurada (3 arquivos); o que existia ficou em /x/antes"), std::string::npos);
}

TEST_F(Rotas, SemEstadoDaRodadaERotasSemProdutor) {
  // With no round state, these routes must answer a bare {"ok": false} and leave the configuration
  // unsaved, hence salvos at 0 below.
  com_estado = false;
  for (const char* r : {"/api/card", "/api/card/link", "/api/uso"})
    EXPECT_EQ(pc_post(r, "{}").corpo, "{\"ok\": false}") << r;
  EXPECT_EQ(salvos, 0);
  // None of these routes has its hook or producer connected here; they answer with a reason and do
  // not fail.
  for (const char* r : {"/api/janela/chat", "/api/janela/fixar", "/api/abrir-externo", "/api/atalhos",
                        "/api/livepix", "/api/mod/instalar", "/api/acoes/salvar", "/api/card/imagem"})
    EXPECT_EQ(pc_post(r, "{}").corpo, "{\"ok\": false, \"erro\": \"indisponivel\"}") << r;
  // An action test before the loop is recorded.
  EXPECT_EQ(pc_post("/api/acoes/testar", "{}").corpo, "{\"ok\": false, \"erro\": \"programa ainda iniciando\"}");
  EXPECT_EQ(pc_post("/api/demo", "{}").corpo, "{\"ok\": false, \"erro\": \"indisponivel\"}");
  // Nothing but LIVE.ativo changes between the two demo requests, so the live check comes before
  // the look for a producer.
  principal::LIVE.ativo = true;
  EXPECT_EQ(pc_post("/api/demo", "{}").corpo, "{\"ok\": false, \"erro\": \"ao_vivo\"}");
  // GET data routes without their producers: 404, or the route's absent answer.
  for (const char* r : {"/api/card", "/api/comunidade", "/api/acoes/editor?ed=java", "/api/acoes/catalogo",
                        "/api/modulos/chat/x", "/api/mod/baixar?qual=vantiro", "/api/mod/baixar",
                        "/api/card/imagem?tipo=foto", "/api/card/imagem?tipo=outro", "/api/card/imagem"})
    EXPECT_EQ(pc_get(r).status, 404) << r;
  // Routes that feed a list or a setting answer with an empty value of their usual shape, so the
  // reader still finds the fields it expects.
  EXPECT_EQ(pc_get("/api/lives").corpo, "{\"lives\": []}");
  EXPECT_EQ(pc_get("/api/overlay/livepix_voz").corpo, "{\"url\": \"\"}");
  EXPECT_EQ(pc_get("/api/celular").corpo,
            "{\"ligado\": false, \"porta\": 0, \"links\": [], \"erro\": \"\", \"aparelhos\": []}");
  EXPECT_EQ(pc_get("/api/blocos?q=pedra").corpo, "{\"q\": \"pedra\", \"blocos\": []}");
  // Without the terms file the text falls back to a single line saying where the terms are. versao
  // is the same with or without the file, as RotasGetDeDados shows.
  EXPECT_EQ(pc_get("/api/termos").corpo,
            "{\"texto\": \"Termos de uso: vantiro.com.br/legal/termos-de-uso-e-privacidade.html\", \"versao\": "
            "\"2026-11-24\"}");
}

// An editor, LivePix or hotkeys change that the loop does not take within 8 s (program clock): the
// page is told the change may still be made, and it is, once the loop gets to it.
TEST_F(Rotas, MudancaQueOLoopNaoPegaEm8sDemorouDemais) {
  nucleo::Laco laco;  // recorded but not running: the change waits in it
  nucleo::registrar_laco(&laco);
  // PN.loop and the registered loop both point at a local variable, so both are set back to null
  // at the end of the test, before laco is destroyed.
  principal::PN.loop = &laco;
  // The route's 8 s wait is measured on this clock, which moves when avancar is called, so the
  // test passes that limit without sleeping through it.
  auto manual = std::make_shared<nucleo::RelogioManual>();
  nucleo::TrocaRelogio troca(manual);
  std::vector<std::string> feitos;  // written by the loop's work, which runs on this thread
  principal::acoes_editor_mudar.ligar([&](const std::string& op, const std::string& ed, const Json& c) {
    feitos.push_back("editor " + op + " " + ed + " " + c.dump());
    return true;
  });
  principal::livepix_salvar.ligar([&](const Json& c) -> principal::RespostaOpcional {
    feitos.push_back("livepix " + c.dump());
    return Json(true);
  });
  principal::painel_atalhos_salvar.ligar([&](const Json& l) -> principal::RespostaOpcional {
    feitos.push_back("atalhos " + l.dump());
    return l;
  });
  struct Caso {
    std::string alvo, corpo, feito;
  };
  // The editor hook gets its operation from the last path segment and its edition from the query:
  // salvar and java. The hotkeys hook gets the value of lista alone, not the whole body.
  const Caso casos[] = {
      {"/api/acoes/salvar?ed=java", R"({"nome":"A"})", R"(editor salvar java {"nome":"A"})"},
      {"/api/livepix", R"({"livepix_ativo":true})", R"(livepix {"livepix_ativo":true})"},
      {"/api/atalhos", R"({"lista":["F9"]})", R"(atalhos ["F9"])"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.alvo);
    feitos.clear();
    // Lets the wait below end early if the route answers without setting a timer; it is atomic
    // because two threads use it.
    std::atomic<bool> respondeu{false};
    teste::Resposta r;
    // pc_post blocks until the reply arrives, so it needs its own thread while this one moves the
    // clock. r is written there and read here after join, which is what makes the plain variable
    // sound.
    std::thread pedido([&] {
      r = pc_post(c.alvo, c.corpo);
      respondeu = true;
    });
    // The route's wait is on the clock once its timer is set.
    const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Moving the clock before the timer exists would start the 8 s from the later time, and it
    // would never run out. The 20 s limit is real time and keeps a missing timer from looping
    // forever.
    while (manual->pendentes() == 0 && !respondeu && std::chrono::steady_clock::now() < limite)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(manual->pendentes(), 1u);
    manual->avancar(7.5);
    EXPECT_EQ(manual->pendentes(), 1u);  // still waiting before 8 s
    // 7.5 + 0.5 reaches exactly 8 s, which is enough for the timer to fire.
    manual->avancar(0.5);
    pedido.join();
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.corpo, "{\"ok\": false, \"erro\": \"demorou demais para responder (a mudança ainda pode ser feita)\"}");
    EXPECT_TRUE(feitos.empty());
    // Runs the waiting change on this thread. feitos was empty after the reply, so the entry shows
    // that the timeout gave up the wait but did not cancel the work.
    laco.rodar_pendentes();
    EXPECT_EQ(feitos, std::vector<std::string>{c.feito});
  }
  principal::acoes_editor_mudar.desligar();
  principal::livepix_salvar.desligar();
  principal::painel_atalhos_salvar.desligar();
  principal::PN.loop = nullptr;
  nucleo::registrar_laco(nullptr);
}

TEST_F(Rotas, RotasGetDeDados) {
  // The snapshot as stored, while no snapshot task runs.
  EXPECT_EQ(pc_get("/api/estado").corpo, "{}");
  std::vector<std::string> pedidos;
  // A nullopt from the hook becomes a 404, which is how the request with an empty id ends.
  principal::modulos_api.ligar([&](const std::string& id, const std::string& c, const Json& q) -> principal::RespostaOpcional {
    pedidos.push_back(id + "|" + c + "|" + q.dump());
    if (id.empty()) return std::nullopt;
    return Json{{"é", 1}};
  });
  EXPECT_EQ(pc_get("/api/modulos/").status, 404);
  // Repeated names gather into one list, %C3%A7 and + are decoded to "ç" and a space, and c, which
  // has no "=", is left out: {"a":["1","2"],"b":["ç x"]}.
  EXPECT_EQ(pc_get("/api/modulos/chat?a=1&a=2&b=%C3%A7+x&c").corpo, "{\"é\": 1}");
  EXPECT_EQ(pc_get("/api/modulos/chat/a/b").status, 200);
  principal::modulos_api.desligar();
  EXPECT_EQ(pedidos, (std::vector<std::string>{"||{}", "chat||{\"a\":[\"1\",\"2\"],\"b\":[\"ç x\"]}", "chat|a/b|{}"}));
  // The block search gets the query cut to 60 characters.
  EXPECT_EQ(pc_get("/api/blocos?q=" + std::string(100, 'a')).corpo,
            "{\"q\": \"" + std::string(60, 'a') + "\", \"blocos\": [{\"id\": \"stone\"}]}");
  // The diary's last 400 lines.
  std::string log;
  for (int i = 1; i <= 1000; ++i) log += "linha " + std::to_string(i) + "\r\n";
  escrever(principal::LOG_PATH, log);
  std::string tail = pc_get("/api/registro").corpo;
  // Of 1000 lines the last 400 are 601 to 1000. The CR LF of the file becomes a plain line feed,
  // and none follows the last line.
  EXPECT_EQ(tail.substr(0, 10), "linha 601\n");
  EXPECT_EQ(tail.substr(tail.size() - 10), "linha 1000");
  // Read from its end: 400 lines past the first piece read, and lines so long that 400 of them
  // pass the bound (each line whole, the newest last; none cut at the start).
  for (const std::size_t largura : {300u, 5000u}) {
    log.clear();
    for (int i = 1; i <= 2000; ++i) log += "linha " + std::to_string(i) + " " + std::string(largura, 'x') + "\n";
    escrever(principal::LOG_PATH, log);
    tail = pc_get("/api/registro").corpo;
    const auto linhas = nucleo::splitlines(tail);
    ASSERT_FALSE(linhas.empty()) << largura;
    EXPECT_EQ(linhas.back(), "linha 2000 " + std::string(largura, 'x'));
    // A line takes largura + 12 bytes: "linha 2000 " is 11 and the line feed 1. At 300 wide, 400
    // lines are 124800 bytes, well inside the 1 MiB bound. At 5000 wide, 1048576 / 5012 leaves 209
    // whole lines.
    EXPECT_EQ(linhas.size(), largura == 300 ? 400u : (1u << 20) / (largura + 12)) << largura;
    // The number starts at index 6, after "linha ", so the next space ends it. "linha 2000 " has
    // that space at index 10, giving 11 + largura. A line cut at its start or end would not match.
    for (const auto& l : linhas) EXPECT_EQ(l.size(), l.find(' ', 6) + 1 + largura) << largura;
  }
  // Lives: the ten newest; terms from the file, BOM and CR LF gone.
  principal::resumo_live_carregar.ligar([](const std::string&) {
    Json l = Json::array();
    // The hook hands over 15 entries from the newest down, and the route keeps the first ten.
    for (int i = 15; i > 0; --i) l.push_back({{"id", i}});
    return l;
  });
  Json lives = Json::parse(pc_get("/api/lives").corpo)["lives"];
  principal::resumo_live_carregar.desligar();
  ASSERT_EQ(lives.size(), 10u);
  EXPECT_EQ(lives[0]["id"], 15);
  // The three escaped bytes are the UTF-8 BOM, and the T after them ends the last hex escape; a
  // letter from A to F there would be read as part of it. The text mixes CR LF with a lone CR, and
  // both come back as "\n".
  escrever(base / "TERMOS-DE-USO.txt", "\xEF\xBB\xBFTermos\r\nlinha\rfim");
  EXPECT_EQ(pc_get("/api/termos").corpo, "{\"texto\": \"Termos\\nlinha\\nfim\", \"versao\": \"2026-11-24\"}");
  escrever(dados / "meu_card_foto.jpg", "JPG");
  teste::Resposta foto = pc_get("/api/card/imagem?tipo=foto");
  EXPECT_EQ(foto.cab("Content-Type"), "image/jpeg");
  EXPECT_EQ(foto.corpo, "JPG");
  // The mod download: the newest matching file of mod_corrigido.
  fs::create_directories(base / "mod_corrigido");
  escrever(base / "mod_corrigido" / "velho.jar", "v");
  escrever(base / "mod_corrigido" / "novo-1.2.jar", "novo");
  // This name has spaces and falls outside the accepted pattern. It is written last, so picking by
  // time alone could choose it.
  escrever(base / "mod_corrigido" / "fora do padrao.jar", "x");
  // The files are written within moments of each other and could share a modification time, so
  // velho.jar is set an hour back to make the newest one certain.
  fs::last_write_time(base / "mod_corrigido" / "velho.jar",
                      fs::last_write_time(base / "mod_corrigido" / "novo-1.2.jar") - std::chrono::hours(1));
  teste::Resposta jar = pc_get("/api/mod/baixar");
  EXPECT_EQ(jar.cab("Content-Type"), "application/java-archive");
  EXPECT_EQ(jar.cab("Content-Disposition"), "attachment; filename=\"novo-1.2.jar\"");
  EXPECT_EQ(jar.corpo, "novo");
  // nomes() compares the order of the headers as well as their presence; Content-Disposition sits
  // between the type and the length.
  EXPECT_EQ(jar.nomes(), (std::vector<std::string>{"Server", "Date", "Content-Type", "Content-Disposition",
                                                   "Content-Length", "Cache-Control", "Content-Security-Policy",
                                                   "X-Frame-Options", "X-Content-Type-Options", "Referrer-Policy",
                                                   "Cross-Origin-Opener-Policy"}));
}

// The snapshot's replies share one head while the snapshot and the second stay: a new snapshot
// gets its own length and the page's current policy; a body larger than one write goes out whole;
// HEAD gets the head alone.
TEST_F(Rotas, FotoSaiComACabecaDaFotoAtual) {
  struct Caso {
    std::string nome;
    std::string foto;
    std::string script;
  };
  // A small body, then one of a little over 3 MiB, then a small one again: the length has to grow
  // and shrink, so a head kept from the previous snapshot would show either way.
  const std::vector<Caso> casos = {
      {"pequena", "{\"x\": 1}", "var a=1;"},
      {"maior que uma escrita", "{\"x\": \"" + std::string(3u << 20, 'a') + "\"}", "var b=2;"},
      {"outra pequena", "{\"x\": 2}", "var c=3;"},
  };
  // Builds the form in which a Content-Security-Policy names an inline script: the base64 of its
  // SHA-256, in single quotes. It covers the exact text between the script tags, so a single
  // changed space gives another hash.
  const auto hash = [](const std::string& s) { return "'sha256-" + nucleo::base64_codificar(nucleo::sha256(s)) + "'"; };
  const auto quando = fs::last_write_time(base / "painel.html");
  std::string anterior;
  for (std::size_t i = 0; i < casos.size(); ++i) {
    const Caso& c = casos[i];
    escrever(base / "painel.html", "<!doctype html><script>" + c.script + "</script>");
    // A new modification time even within the file system's clock tick.
    fs::last_write_time(base / "painel.html", quando + std::chrono::seconds(10 * (i + 1)));
    principal::PN.snap.store(std::make_shared<const std::string>(c.foto));
    // The second request can be served with the head made for the first, and must match it in
    // every check.
    for (int vez = 0; vez < 2; ++vez) {
      const teste::Resposta r = pc_get("/api/estado");
      EXPECT_EQ(r.status, 200) << c.nome;
      // Compared inside EXPECT_TRUE so that a failure prints the size and not megabytes of body.
      EXPECT_TRUE(r.corpo == c.foto) << c.nome << ": " << r.corpo.size() << " bytes";
      EXPECT_EQ(r.cab("Content-Length"), std::to_string(c.foto.size())) << c.nome;
      EXPECT_EQ(r.cab("Content-Type"), "application/json; charset=utf-8") << c.nome;
      const std::string csp = r.cab("Content-Security-Policy");
      EXPECT_NE(csp.find(hash(c.script)), std::string::npos) << c.nome << ": " << csp;
      // The policy must drop the previous page's script, not just gain the new one. The first
      // round has no previous script, so it is skipped there.
      if (!anterior.empty()) { EXPECT_EQ(csp.find(hash(anterior)), std::string::npos) << c.nome << ": " << csp; }
      EXPECT_EQ(r.nomes(), (std::vector<std::string>{"Server", "Date", "Content-Type", "Content-Length", "Cache-Control",
                                                     "Content-Security-Policy", "X-Frame-Options",
                                                     "X-Content-Type-Options", "Referrer-Policy",
                                                     "Cross-Origin-Opener-Policy"}))
          << c.nome;
    }
    const teste::Resposta h = bruto(porta_pc(), pedido("HEAD", "/api/estado"));
    EXPECT_EQ(h.status, 200) << c.nome;
    EXPECT_EQ(h.corpo, "") << c.nome;
    // A HEAD reply announces the length of the body that a GET would send, although it sends none.
    EXPECT_EQ(h.cab("Content-Length"), std::to_string(c.foto.size())) << c.nome;
    anterior = c.script;
  }
}

TEST_F(Rotas, BackupBaixadoComONomeDoDiaEUmaLinhaNoDiario) {
  prod()->copia_criar = [] { return principal::ProdutoresPainel::CopiaParaBaixar{std::string(3000, 'z'), {"a", "b"}, {}, {}, 0, {}}; };
  teste::Resposta r = pc_get("/api/copia/baixar");
  EXPECT_EQ(r.cab("Content-Type"), "application/zip");
  // The fixed date holds because the name follows the test's clock and not the real one.
  EXPECT_EQ(r.cab("Content-Disposition"), "attachment; filename=\"vantiro-copia-2023-11-14.zip\"");
  EXPECT_EQ(r.corpo.size(), 3000u);
  teste::Resposta head = bruto(porta_pc(), pedido("HEAD", "/api/copia/baixar"));
  EXPECT_EQ(head.cab("Content-Length"), "3000");
  EXPECT_EQ(head.corpo, "");
  std::string d = corpo();
  // 3000 bytes are 2.93 KB at 1024 each, shown rounded down as 2.
  auto i = d.find("cópia de segurança baixada (2 arquivos, 2 KB)");
  // This has to stop the test: with i at npos, i + 1 would wrap to 0 and the next search would
  // start from the beginning.
  ASSERT_NE(i, std::string::npos);
  // The second line comes from the HEAD request, which also makes the backup and records it
  // although no body is sent.
  EXPECT_NE(d.find("cópia de segurança baixada (2 arquivos, 2 KB)", i + 1), std::string::npos);
}

}  // namespace
