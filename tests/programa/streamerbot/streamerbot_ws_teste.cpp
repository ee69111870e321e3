// The Streamer.bot link: the WebSocket connection against a raw scripted peer (byte-exact cases)
// and the fake Streamer.bot, the session's Hello and password, the requests and their result
// records, the connection test and the port search.
#include "programa/streamerbot/streamerbot_ws.hpp"

#include <gtest/gtest.h>

#include <atomic>

#include "programa/auxiliar.hpp"
#include "nucleo/cripto.hpp"
#include "nucleo/json.hpp"
#include "nucleo/texto.hpp"
#include "pares/servidor_http.hpp"
#include "pares/streamerbot_falso.hpp"
#include "pares/tcp_roteirizado.hpp"

namespace sb = programa::streamerbot;
using nucleo::json;
using namespace std::chrono_literals;
using pares::LadoTcp;
using pares::TcpRoteirizado;

namespace {

// A port nothing listens on: bound, read and released.
int porta_fechada() { return pares::porta_livre(); }

// The ErroSB an operation throws, as "codigo|texto"; "nenhum" when it does not throw.
template <class F>
std::string falha(F&& f) {
  // Only ErroSB is turned into text; any other exception passes through and fails the test, so an
  // unexpected error type cannot be mistaken for "nenhum".
  try {
    f();
  } catch (const sb::ErroSB& e) {
    return e.codigo + "|" + e.texto;
  }
  return "nenhum";
}

// A peer that answers the handshake and then plays `depois` (bytes written at once).
TcpRoteirizado::Roteiro aceita_e(std::string depois, std::function<void(LadoTcp&)> resto = {}) {
  // Both arguments are captured by copy, because the script runs after this function has returned
  // and its parameters are gone.
  return [depois, resto](LadoTcp& l) {
    // The handshake answer and the first frames go out in a single write, so the client may find
    // frame bytes already behind the header it is reading. Without a `resto` the peer then holds
    // the connection open, which keeps a sudden end of stream from being the cause of a failure.
    l.escrever(pares::aceitar_ws(l.ler_cabecalho()) + depois);
    if (resto)
      resto(l);
    else
      l.esperar_fim(60s);
  };
}

}  // namespace

// --- the connection ------------------------------------------------------------------------------

TEST(ConexaoWS, PedidoDeAbertura) {
  // Declared before the peer because the peer's script writes to it by reference; locals are
  // destroyed in reverse order, so the string outlives the peer.
  std::string pedido;
  TcpRoteirizado par([&](LadoTcp& l) {
    pedido = l.ler_cabecalho();
    l.escrever(pares::aceitar_ws(pedido));
    l.esperar_fim(60s);
  });
  // The path is given empty here, and the request line checked below must still ask for "/".
  sb::ConexaoWS c("127.0.0.1", par.porta(), "", 2.0);
  c.abrir();
  c.fechar();
  // The script fills `pedido`, so the test waits for the served connection to end before reading
  // it; the client's fechar above is what lets the script's final wait finish.
  ASSERT_TRUE(par.esperar_atendidas(1, 60s));
  const std::string porta = std::to_string(par.porta());
  // rfind with position 0 can match only at the very start, which makes it a prefix test; a find
  // would also accept the line further down.
  ASSERT_EQ(pedido.rfind("GET / HTTP/1.1\r\n", 0), 0u) << pedido;
  // Exactly the five header lines, in this order, with the port in Host.
  std::vector<std::string> nomes;
  // Starts just after the request line: "GET / HTTP/1.1" has 14 characters and its line break 2,
  // so p begins at 16.
  std::size_t p = pedido.find("\r\n") + 2;
  // The last two bytes are the blank line that ends the header. After the last field p equals size
  // - 2 and the loop stops, so no empty name is collected.
  while (p < pedido.size() - 2) {
    const auto fim = pedido.find("\r\n", p);
    const std::string linha = pedido.substr(p, fim - p);
    // Header names are case-insensitive, so they are compared in lower case; comparing the whole
    // vector also catches an extra, repeated or reordered field.
    nomes.push_back(nucleo::minusculas(linha.substr(0, linha.find(':'))));
    if (nomes.back() == "host") {
      EXPECT_EQ(linha, "Host: 127.0.0.1:" + porta);
    }
    p = fim + 2;
  }
  EXPECT_EQ(nomes, (std::vector<std::string>{"host", "upgrade", "connection", "sec-websocket-key",
                                              "sec-websocket-version"}));
}

TEST(ConexaoWS, RespostasDeAberturaRecusadas) {
  // The error text quotes at most 60 characters of the status line: "HTTP/1.1 200 " takes 13,
  // which leaves room for the 47 X's expected below out of these 80.
  const std::string longa(80, 'X');
  struct Caso {
    std::string resposta;  // what the peer writes after reading the request
    bool fechar;           // then closes at once
    std::string esperado;
  };
  // The cases follow the order in which an opening can fail: a status other than 101, an end of
  // stream before the header is complete (with no bytes, or halfway through the status line), a
  // 101 whose accept value does not match the key, and a header that grows too large.
  const std::vector<Caso> casos = {
      {"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\noi", false,
       "protocolo|isso não parece um servidor WebSocket (respondeu: HTTP/1.1 200 OK)"},
      // A body that never ends does not hide the status line.
      {"HTTP/1.1 404 Nada Aqui\r\nContent-Type: text/html\r\n\r\n<html>", false,
       "protocolo|isso não parece um servidor WebSocket (respondeu: HTTP/1.1 404 Nada Aqui)"},
      {"HTTP/1.1 200 " + longa + "\r\nContent-Length: 0\r\n\r\n", false,
       "protocolo|isso não parece um servidor WebSocket (respondeu: HTTP/1.1 200 " +
           longa.substr(0, 47) + ")"},
      {"", true, "protocolo|o Streamer.bot fechou antes de aceitar a conexão"},
      {"HTTP/1.1 101 Switching", true, "protocolo|o Streamer.bot fechou antes de aceitar a conexão"},
      {"HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
       "Sec-WebSocket-Accept: errado\r\n\r\n",
       false, "protocolo|o servidor não confirmou o aperto de mão do WebSocket direito"},
      {"HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n" +
           std::string(20000, 'h').insert(0, "X-Enorme: ") + "\r\n\r\n",
       false, "protocolo|cabeçalho de resposta grande demais"},
  };
  for (const auto& caso : casos) {
    TcpRoteirizado par([&](LadoTcp& l) {
      l.ler_cabecalho();
      l.escrever(caso.resposta);
      // When the case does not ask for a close, the connection stays open, so the client must
      // decide from the bytes alone and not from the end of the stream.
      if (!caso.fechar) l.esperar_fim(60s);
    });
    sb::ConexaoWS c("127.0.0.1", par.porta(), "/", 1.0);
    EXPECT_EQ(falha([&] { c.abrir(); }), caso.esperado) << caso.resposta.substr(0, 40);
  }
}

TEST(ConexaoWS, AceiteEmMaiusculasEPeerMudo) {
  // The accept header's name in capitals and its value between blanks is still the right one.
  TcpRoteirizado certo([](LadoTcp& l) {
    std::string r = pares::aceitar_ws(l.ler_cabecalho());
    const auto p = r.find("Sec-WebSocket-Accept: ");
    // The 22 characters replaced are the 20 of the name plus the colon and one blank. Two more
    // blanks then go in before that line's own break, found by searching from p, so the value has
    // blanks on both sides.
    r.replace(p, 22, "SEC-WEBSOCKET-ACCEPT:   ");
    r.insert(r.find("\r\n", p), "  ");
    l.escrever(r + pares::quadro(1, "ok"));
    l.esperar_fim(60s);
  });
  sb::ConexaoWS c("127.0.0.1", certo.porta(), "/", 2.0);
  c.abrir();
  EXPECT_EQ(c.receber(), "ok");

  // A peer that accepts the TCP connection and never answers: tempo after the time-out.
  TcpRoteirizado mudo([](LadoTcp& l) { l.esperar_fim(60s); });
  // The TCP connection succeeds here, so the limit of 0.3 s has to cover the wait for the
  // handshake answer as well; the code is "tempo", while a refused port gives "offline".
  sb::ConexaoWS m("127.0.0.1", mudo.porta(), "/", 0.3);
  EXPECT_EQ(falha([&] { m.abrir(); }), "tempo|o Streamer.bot não respondeu a tempo");
}

TEST(ConexaoWS, ConexaoRecusada) {
  const int p = porta_fechada();
  sb::ConexaoWS c("127.0.0.1", p, "/", 1.0);
  EXPECT_EQ(falha([&] { c.abrir(); }),
            "offline|não consegui conectar em 127.0.0.1:" + std::to_string(p) + " (conexão recusada)");
  c.fechar();  // after a failed opening, and twice
  c.fechar();
}

TEST(ConexaoWS, QuadroJuntoDoCentoEUmEFragmentosEmVoltaDeUmPing) {
  std::optional<LadoTcp::Quadro> pong;
  // Opcodes are those of RFC 6455: 0 continuation, 1 text, 2 binary, 8 close, 9 ping, 10 pong. A
  // false third argument to quadro leaves the message unfinished, so "ab", "cd" and "ef" form one
  // message with the ping between its first two pieces.
  TcpRoteirizado par(aceita_e(pares::quadro(1, "junto") + pares::quadro(1, "ab", false) +
                                  pares::quadro(9, "p1") + pares::quadro(0, "cd", false) +
                                  pares::quadro(0, "ef"),
                              [&](LadoTcp& l) {
                                pong = l.ler_quadro(60s);
                                l.esperar_fim(60s);
                              }));
  sb::ConexaoWS c("127.0.0.1", par.porta(), "/", 2.0);
  c.abrir();
  // This frame came in the same write as the 101, so bytes read beyond the header must be kept for
  // the first receber instead of being dropped with it.
  EXPECT_EQ(c.receber(), "junto");
  EXPECT_EQ(c.receber(), "abcdef");
  c.fechar();
  // `pong` is written by the peer's script, so it is read only after that connection has ended.
  ASSERT_TRUE(par.esperar_atendidas(1, 60s));
  ASSERT_TRUE(pong.has_value());
  EXPECT_EQ(pong->opcode, 10);
  // A client must mask each frame it sends, pongs included, and a pong must carry back the payload
  // of the ping it answers, here "p1".
  EXPECT_TRUE(pong->mascarado);
  EXPECT_EQ(pong->dados, "p1");
}

TEST(ConexaoWS, ControleVazio) {
  // A lone pong ends the wait with nothing; a pong inside a fragmented message does not.
  TcpRoteirizado par(aceita_e(pares::quadro(10, "") + pares::quadro(1, "a", false) +
                              pares::quadro(10, "") + pares::quadro(0, "b")));
  sb::ConexaoWS c("127.0.0.1", par.porta(), "/", 2.0);
  c.abrir();
  EXPECT_EQ(c.receber(std::nullopt, true), std::nullopt);
  EXPECT_EQ(c.receber(std::nullopt, true), "ab");
}

TEST(ConexaoWS, QuadrosRecusados) {
  // Half the limit, so that two fragments reach it exactly and one more byte passes it. Each
  // fragment alone is acceptable: the refusal must come from the running total.
  const std::string mib(sb::MAX_MENSAGEM / 2, 'x');
  struct Caso {
    std::string bytes;
    std::string esperado;
  };
  // 0xC1 sets a reserved bit that no extension has agreed on. Control frames may carry at most 125
  // bytes and may not be fragmented, hence the pings of 126 bytes and without the final bit. The
  // bare ten-byte header declares 0x100001 = 1048577 bytes and sends none, so that refusal rests
  // on the declared length; its explicit size is needed because the literal contains zero bytes.
  // In the close frame, 0x03E8 is status 1000.
  const std::vector<Caso> casos = {
      {pares::quadro(0, "a"), "protocolo|mensagem WebSocket fora de ordem"},
      {pares::quadro(1, "a", false) + pares::quadro(1, "b"),
       "protocolo|mensagem WebSocket fora de ordem"},
      {pares::quadro(3, "a"), "protocolo|tipo de quadro WebSocket desconhecido"},
      {pares::quadro(9, std::string(126, 'p')), "protocolo|quadro de controle inválido"},
      {pares::quadro(9, "", false), "protocolo|quadro de controle inválido"},
      {std::string("\xC1\x01", 2) + "a",
       "protocolo|o Streamer.bot mandou um quadro WebSocket que não entendi"},
      // Beast fails a masked frame from a server, as RFC 6455 asks of a client.
      {pares::quadro(1, "oi", true, std::string("abcd")),
       "protocolo|o Streamer.bot mandou um quadro WebSocket que não entendi"},
      // A text message that is not UTF-8 is refused by Beast as well.
      {pares::quadro(1, "a\xff"), "protocolo|o Streamer.bot mandou um quadro WebSocket que não entendi"},
      {pares::quadro(1, mib, false) + pares::quadro(0, mib + "x"),
       "protocolo|resposta grande demais do Streamer.bot"},
      {std::string("\x81\x7f\x00\x00\x00\x00\x00\x10\x00\x01", 10),
       "protocolo|resposta grande demais do Streamer.bot"},
      {pares::quadro(8, "\x03\xe8tchau"), "offline|o Streamer.bot encerrou a conexão"},
  };
  for (const auto& caso : casos) {
    // A failure is permanent for its connection, so each case needs a fresh peer and a fresh
    // client.
    TcpRoteirizado par(aceita_e(caso.bytes));
    sb::ConexaoWS c("127.0.0.1", par.porta(), "/", 2.0);
    c.abrir();
    EXPECT_EQ(falha([&] { c.receber(); }), caso.esperado) << nucleo::hex(caso.bytes.substr(0, 12));
    // The failure stays: the stream is out of step.
    EXPECT_EQ(falha([&] { c.receber(); }), caso.esperado);
  }
}

// The link also serves other peers on this PC: its failure texts name the one it was told.
TEST(ConexaoWS, FalhasNomeiamOPar) {
  const std::vector<std::pair<std::string, std::string>> casos = {
      {pares::quadro(1, "a\xff"), "protocolo|o TikFinity mandou um quadro WebSocket que não entendi"},
      {pares::quadro(8, "\x03\xe8tchau"), "offline|o TikFinity encerrou a conexão"},
  };
  for (const auto& [bytes, esperado] : casos) {
    TcpRoteirizado par(aceita_e(bytes));
    sb::ConexaoWS c("127.0.0.1", par.porta(), "/", 2.0);
    // Only the name inside the text changes; the codes "protocolo" and "offline" stay the same, so
    // callers that branch on the code are unaffected.
    c.nomear_par("TikFinity");
    c.abrir();
    EXPECT_EQ(falha([&] { c.receber(); }), esperado) << nucleo::hex(bytes.substr(0, 12));
  }
}

TEST(ConexaoWS, LimiteExatoEBinarioComUtf8Ruim) {
  // Two halves make exactly the limit, which must still be accepted; the refused case in
  // QuadrosRecusados is one byte longer.
  const std::string metade(sb::MAX_MENSAGEM / 2, 'x');
  TcpRoteirizado par(aceita_e(pares::quadro(1, metade, false) + pares::quadro(0, metade) +
                              pares::quadro(2, "a\xff\xfe" "b")));
  sb::ConexaoWS c("127.0.0.1", par.porta(), "/", 5.0);
  c.abrir();
  EXPECT_EQ(c.receber()->size(), sb::MAX_MENSAGEM);
  // The same kind of bad byte that ends the connection in a text frame is tolerated in a binary
  // one: 0xFF and 0xFE each become U+FFFD, the bytes EF BF BD. The literals are split before "b"
  // because b is a hexadecimal digit and would be absorbed into the escape.
  EXPECT_EQ(c.receber(), "a\xEF\xBF\xBD\xEF\xBF\xBD" "b");
}

// A feed of events (the TikFinity reader) drops a message over the limit, in one frame or in
// fragments, and the link stays: the messages after it are read; one exactly at the limit passes.
TEST(ConexaoWS, GrandeDemaisDescartadoSemCairQuandoPedido) {
  const std::string metade(sb::MAX_MENSAGEM / 2, 'x');
  // Five messages, two of them dropped: the z's at three times the limit in one frame, and the
  // fragmented one of half + half + 1 bytes. "um", the w's at exactly the limit and "dois" must
  // come through in that order, so the rest of a dropped message has to be consumed before the
  // next frame header is read.
  TcpRoteirizado par(aceita_e(pares::quadro(1, std::string(sb::MAX_MENSAGEM * 3, 'z')) + pares::quadro(1, "um") +
                              pares::quadro(1, metade, false) + pares::quadro(0, metade + "y") +
                              pares::quadro(1, std::string(sb::MAX_MENSAGEM, 'w')) + pares::quadro(1, "dois")));
  sb::ConexaoWS c("127.0.0.1", par.porta(), "/", 5.0);
  c.nomear_par("TikFinity");
  // Without this switch the first message would end the link with "resposta grande demais", as in
  // QuadrosRecusados.
  c.descartar_grandes(true);
  c.abrir();
  EXPECT_EQ(c.receber(), "um");
  EXPECT_EQ(c.receber()->size(), sb::MAX_MENSAGEM);
  EXPECT_EQ(c.receber(), "dois");
}

TEST(ConexaoWS, FechamentoDoServidorEEco) {
  std::optional<LadoTcp::Quadro> eco;
  // The peer closes with status 1000 (0x03E8) and a reason, then reads the next frame the client
  // sends, which must be the client's half of the closing handshake.
  TcpRoteirizado par(aceita_e(pares::quadro(8, "\x03\xe8motivo longo"), [&](LadoTcp& l) {
    eco = l.ler_quadro(60s);
    l.esperar_fim(60s);
  }));
  sb::ConexaoWS c("127.0.0.1", par.porta(), "/", 2.0);
  c.abrir();
  EXPECT_EQ(falha([&] { c.receber(); }), "offline|o Streamer.bot encerrou a conexão");
  c.fechar();
  ASSERT_TRUE(par.esperar_atendidas(1, 60s));
  ASSERT_TRUE(eco.has_value());
  EXPECT_EQ(eco->opcode, 8);
  EXPECT_TRUE(eco->mascarado);
  EXPECT_EQ(eco->dados, "\x03\xe8");  // the status only, without the reason
}

TEST(ConexaoWS, ParadaNoMeioDoQuadroEsgotaOTempoSemPerderOFluxo) {
  // The payload has 16 bytes and the header 2, so the first 5 bytes sent are the header and "men";
  // the remaining 13 wait for the test's signal.
  const std::string inteiro = pares::quadro(1, "mensagem inteira");
  // The mutex, condition and flag come before the peer, since its script uses them by reference
  // and they must still exist while it runs.
  std::mutex m;
  std::condition_variable cv;
  bool continuar = false;
  TcpRoteirizado par(aceita_e(inteiro.substr(0, 5), [&](LadoTcp& l) {
    std::unique_lock lk(m);
    cv.wait_for(lk, 60s, [&] { return continuar; });  // only a test gone wrong reaches the minute
    l.escrever(inteiro.substr(5));
    l.esperar_fim(60s);
  }));
  sb::ConexaoWS c("127.0.0.1", par.porta(), "/", 2.0);
  c.abrir();
  // A time-out in the middle of a frame is not a failure of the stream: the bytes already read
  // must be kept, otherwise the rest would later be taken for a new frame header. A limit of zero
  // behaves the same way.
  EXPECT_EQ(falha([&] { c.receber(0.2); }), "tempo|o Streamer.bot não respondeu a tempo");
  EXPECT_EQ(falha([&] { c.receber(0.0); }), "tempo|o Streamer.bot não respondeu a tempo");
  EXPECT_FALSE(c.esperar_dados(0.05));
  {
    // The flag changes under the mutex, so the script cannot check it, miss the notification and
    // then go to sleep.
    std::lock_guard lk(m);
    continuar = true;
  }
  cv.notify_all();
  EXPECT_TRUE(c.esperar_dados(60.0));
  // The message comes out whole although it was read in two parts with two time-outs between them.
  EXPECT_EQ(c.receber(0.5), "mensagem inteira");
}

TEST(ConexaoWS, EnvioMascaradoEUmSoFechamento) {
  std::vector<LadoTcp::Quadro> recebidos;
  TcpRoteirizado par(aceita_e("", [&](LadoTcp& l) {
    while (auto q = l.ler_quadro(60s)) recebidos.push_back(*q);  // until the client's close
  }));
  {
    // The inner block destroys the connection before the frames are counted, so a second close
    // frame from the repeated fechar or from the destructor would show up in the count.
    sb::ConexaoWS c("127.0.0.1", par.porta(), "/", 2.0);
    c.abrir();
    c.enviar_texto("olá, {\"x\": 1}");
    c.fechar();
    c.fechar();
    EXPECT_EQ(falha([&] { c.esperar_dados(0.1); }), "offline|a conexão caiu");
  }
  ASSERT_TRUE(par.esperar_atendidas(1, 60s));
  // One text frame and one close frame: closing twice must write a single close.
  ASSERT_EQ(recebidos.size(), 2u);
  EXPECT_EQ(recebidos[0].opcode, 1);
  EXPECT_TRUE(recebidos[0].fin);
  EXPECT_TRUE(recebidos[0].mascarado);
  EXPECT_EQ(recebidos[0].dados, "olá, {\"x\": 1}");
  EXPECT_EQ(recebidos[1].opcode, 8);
  EXPECT_EQ(recebidos[1].dados, "\x03\xe8");
}

TEST(ConexaoWS, ServidorQueSomeDepoisDeAbrir) {
  pares::StreamerbotFalso sb_falso;
  sb::ConexaoWS c("127.0.0.1", sb_falso.porta(), "/", 2.0);
  c.abrir();
  // The Hello must be taken out first; otherwise the receber after the drop would return it and
  // the failure would not be seen.
  ASSERT_TRUE(c.receber().has_value());  // the Hello
  ASSERT_TRUE(sb_falso.esperar_abertas(1, 60s));
  sb_falso.derrubar_todas();
  // "fechou a conexão" means the stream ended with no close frame; an orderly WebSocket close
  // gives "encerrou a conexão" instead. Both share the code "offline".
  EXPECT_EQ(falha([&] { c.receber(); }), "offline|o Streamer.bot fechou a conexão");
  c.fechar();
}

// --- the session ---------------------------------------------------------------------------------

TEST(Sessao, AutenticacaoIgualAoHashlib) {
  const json casos = nucleo::ler_json(teste::ler(teste::fixture("streamerbot/autenticacao.json")));
  // Guards against a fixture that loads empty, with which the loop would pass without checking
  // anything.
  ASSERT_GE(casos.size(), 5u);
  for (const auto& c : casos) {
    const std::string v = sb::calcular_autenticacao(c["senha"].get<std::string>(),
                                                    c["salt"].get<std::string>(),
                                                    c["desafio"].get<std::string>());
    EXPECT_EQ(v, c["esperado"].get<std::string>()) << c["senha"];
    // Base64 turns 32 bytes into 11 groups of 4 characters, 44 in all with the padding.
    EXPECT_EQ(v.size(), 44u);
  }
}

TEST(Sessao, SoHostsDestePc) {
  pares::StreamerbotFalso f;
  // Capitals and surrounding blanks are accepted, and so is the IPv6 loopback address.
  for (const char* host : {"LOCALHOST", " 127.0.0.1 ", "::1"}) {
    EXPECT_TRUE(sb::host_local(host)) << host;
  }
  {
    sb::Sessao s("LOCALHOST", f.porta());
    s.abrir();
    EXPECT_EQ(s.ws().host(), "LOCALHOST");  // connected with the host as given
  }
  for (const char* host : {"192.168.0.10", "evil", "127.0.0.2", ""}) {
    EXPECT_EQ(falha([&] { sb::Sessao s(host, f.porta()); }),
              "protocolo|Por segurança, o programa só conversa com o Streamer.bot que está neste "
              "mesmo PC (127.0.0.1).")
        << host;
  }
  // Only the LOCALHOST session connected; the refused hosts must not reach the network at all.
  EXPECT_EQ(f.conexoes(), 1);
}

TEST(Sessao, SenhaCertaErradaEFaltando) {
  pares::StreamerbotFalso f;
  // This is a copy of the script: changes to it have no effect until it is handed back with
  // f.roteiro(r).
  auto r = f.roteiro();
  r.senha = "segredo";
  f.roteiro(r);
  {
    sb::Sessao s("127.0.0.1", f.porta(), "segredo", 2.0);
    s.abrir();
    EXPECT_TRUE(s.hello()["authentication"].is_object());
    EXPECT_EQ(s.pedir("GetActions")["status"], "ok");
  }
  sb::Sessao errada("127.0.0.1", f.porta(), "outra", 2.0);
  EXPECT_EQ(falha([&] { errada.abrir(); }),
            "senha_errada|O Streamer.bot recusou a senha do WebSocket.");

  const auto antes = f.pedidos().size();
  // The Hello already shows that a password is needed, so an empty one is noticed locally and no
  // request goes out. `errada` and `sem` are both still alive when the open connections are
  // counted, so a count of zero shows that a failed abrir closes its own connection without
  // waiting for the destructor.
  sb::Sessao sem("127.0.0.1", f.porta(), "", 2.0);
  EXPECT_EQ(falha([&] { sem.abrir(); }),
            "senha_faltando|O Streamer.bot pede senha no WebSocket. Coloque a senha na aba "
            "Conexão do painel.");
  // Every connection is closed, and by then nothing was sent.
  EXPECT_TRUE(f.esperar_abertas(0, 60s));
  EXPECT_EQ(f.pedidos().size(), antes);

  // Closing right after the Authenticate request is a refused password, not "offline".
  r.fechar_apos_autenticar = true;
  f.roteiro(r);
  sb::Sessao fecha("127.0.0.1", f.porta(), "segredo", 2.0);
  EXPECT_EQ(falha([&] { fecha.abrir(); }),
            "senha_errada|O Streamer.bot recusou a senha do WebSocket.");
}

TEST(Sessao, FormasDoHello) {
  pares::StreamerbotFalso f;
  auto r = f.roteiro();
  // Only an info object: a Hello. Messages before it are skipped.
  r.hello_so_info = true;
  // Three things that are not a Hello: text that is not JSON, an array, and an object with info
  // that also carries a status, which marks it as a reply.
  r.antes_do_hello = {"não é json", "[1, 2]", R"({"info": {}, "status": "ok"})"};
  f.roteiro(r);
  {
    sb::Sessao s("127.0.0.1", f.porta(), "", 2.0);
    s.abrir();
    // The absence of "request" shows that the session accepted the Hello made only of info.
    EXPECT_FALSE(s.hello().contains("request"));
    EXPECT_EQ(s.hello()["info"]["name"], "Streamer.bot");
  }
  // A challenge given as null asks for no password.
  f.roteiro({});
  r = f.roteiro();
  // Two points in one message: the request name is recognised in capitals, and an authentication
  // object with a null challenge counts as no authentication.
  r.antes_do_hello = {R"({"request": "HELLO", "authentication": {"salt": "s", "challenge": null}})"};
  // The fake's own greeting is turned off, so the message above is the only one that can serve as
  // Hello.
  r.cumprimentar = false;
  f.roteiro(r);
  {
    sb::Sessao s("127.0.0.1", f.porta(), "", 2.0);
    s.abrir();
    EXPECT_EQ(s.hello()["request"], "HELLO");
  }
  EXPECT_TRUE(f.pedidos("Authenticate").empty());

  // Messages keep coming but none is a Hello: the Hello's own text. Nothing at all: the
  // connection's.
  r.antes_do_hello = {R"({"event": {}})"};
  f.roteiro(r);
  sb::Sessao s1("127.0.0.1", f.porta(), "", 0.4);
  std::atomic<bool> aberto{false};
  // A message arrives about every 20 ms while the opening may take 0.4 s. The limit must therefore
  // cover the whole wait: if each message restarted it, abrir would never return, and neither
  // would this loop, which runs until abrir ends.
  std::thread ruido([&] {  // until the opening has ended, however long that takes here
    while (!aberto) {
      f.enviar_texto(R"({"event": {"source": "Raw"}})");
      std::this_thread::sleep_for(20ms);
    }
  });
  // An EXPECT and not an ASSERT, because leaving the test here would destroy a thread that is
  // still joinable and terminate the program.
  EXPECT_EQ(falha([&] { s1.abrir(); }),
            "tempo|o Streamer.bot não deu 'oi' (Hello) a tempo; isso é mesmo o WebSocket dele?");
  aberto = true;
  ruido.join();
  r.antes_do_hello.clear();
  f.roteiro(r);
  sb::Sessao s2("127.0.0.1", f.porta(), "", 0.3);
  EXPECT_EQ(falha([&] { s2.abrir(); }), "tempo|o Streamer.bot não respondeu a tempo");
}

TEST(Sessao, PedidoExatoRespostaPeloIdEEsperaZero) {
  pares::StreamerbotFalso f;
  sb::Sessao s("127.0.0.1", f.porta(), "", 2.0);
  s.abrir();
  // Events and replies to other ids arrive first and are skipped.
  f.enviar_texto(R"({"id": "outro", "status": "ok"})");
  f.enviar_texto(R"({"event": {"source": "Twitch", "type": "ChatMessage"}, "data": {}})");
  f.enviar_texto("[]");
  const json r = s.pedir("DoAction", json{{"action", {{"name", "ação ✓"}}}, {"args", json::object()}});
  EXPECT_EQ(r["status"], "ok");
  const auto pedidos = f.pedidos("DoAction");
  ASSERT_EQ(pedidos.size(), 1u);
  const std::string id = pedidos[0].corpo["id"];
  EXPECT_EQ(id.size(), 12u);
  EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_EQ(r["id"], id);
  // The text is compared byte for byte: request and id come first, then the extra fields in the
  // order given, with a blank after each colon and comma and accented letters left unescaped.
  EXPECT_EQ(pedidos[0].texto, "{\"request\": \"DoAction\", \"id\": \"" + id +
                                  "\", \"action\": {\"name\": \"ação ✓\"}, \"args\": {}}");
  // A refused reply comes back as it is.
  auto rot = f.roteiro();
  rot.mudo = true;
  f.roteiro(rot);
  // A limit of zero applies to the wait for the reply, not to the sending: the request is written
  // first and only then does the time run out.
  EXPECT_EQ(falha([&] { s.pedir("GetActions", json::object(), 0.0); }),
            "tempo|o Streamer.bot não respondeu a tempo");
  EXPECT_TRUE(f.esperar_pedidos("GetActions", 1, 60s));  // sent all the same
}

// --- requests and results ------------------------------------------------------------------------

TEST(Pedidos, LeitoresDeResposta) {
  struct CasoErro {
    json r;
    std::string esperado;
  };
  // An error field wins over the status; values that are blank, not text, or just "ok" in either
  // case are passed over. The result is trimmed and cut at 200 characters, and the fixed sentence
  // is used when nothing is left.
  const std::vector<CasoErro> erros = {
      {{{"status", "error"}, {"error", "  falhou feio  "}}, "falhou feio"},
      {{{"error", ""}, {"message", 5}, {"reason", "motivo"}}, "motivo"},
      {{{"status", " Recusado "}}, "Recusado"},
      {{{"status", "ok"}}, "o Streamer.bot respondeu com erro"},
      {{{"error", "OK"}, {"message", "   "}}, "o Streamer.bot respondeu com erro"},
      {{{"error", std::string(250, 'e')}}, std::string(200, 'e')},
      {json::array(), "o Streamer.bot respondeu com erro"},
  };
  for (const auto& c : erros) EXPECT_EQ(sb::texto_erro(c.r), c.esperado) << c.r.dump();

  using Lista = std::optional<std::vector<std::string>>;
  // No value means the reply held no usable list, while an empty list means there really are no
  // actions; testar depends on this difference.
  EXPECT_EQ(sb::nomes_das_acoes(json{{"status", "ok"}}), std::nullopt);
  EXPECT_EQ(sb::nomes_das_acoes(json{{"actions", "x"}}), std::nullopt);
  EXPECT_EQ(sb::nomes_das_acoes(json{{"actions", json::array()}}), Lista(std::vector<std::string>{}));
  // Of the seven entries three survive: both A's, since duplicates are kept for counting copies,
  // and the number 12 as text. A missing name, an empty one, the number 0 and an entry that is not
  // an object are skipped.
  EXPECT_EQ(sb::nomes_das_acoes(nucleo::ler_json(
                R"({"actions": [{"name": "A"}, {"id": 1}, {"name": ""}, {"name": 0}, 7, {"name": "A"}, {"name": 12}]})")),
            Lista({"A", "A", "12"}));
  EXPECT_EQ(sb::nomes_das_acoes(nucleo::ler_json(
                R"({"actions": {"id1": {"name": "Primeira"}, "id2": {"name": "Segunda"}}})")),
            Lista({"Primeira", "Segunda"}));

  EXPECT_EQ(sb::plataformas_conectadas(json{{"status", "ok"}}), std::nullopt);
  EXPECT_EQ(sb::plataformas_conectadas(json{{"platforms", json::array()}}), std::nullopt);
  // Names are compared in lower case and only non-empty contents count as connected. TikTok and
  // Trovo are left out, and twitch comes before youtube although the reply lists them the other
  // way round.
  EXPECT_EQ(sb::plataformas_conectadas(nucleo::ler_json(
                R"({"platforms": {"YouTube": {"a": 1}, "Twitch": {"b": 2}, "kick": null, "tiktok": {"c": 3}, "trovo": 1}})")),
            Lista({"twitch", "youtube"}));
  // "kick" is empty and would not count, but "Kick" with one element does, so kick appears once;
  // twitch set to false is not connected.
  EXPECT_EQ(sb::plataformas_conectadas(nucleo::ler_json(
                R"({"platforms": {"kick": {}, "twitch": false, "youtube": {"x": 1}, "Kick": [1]}})")),
            Lista({"kick", "youtube"}));
}

TEST(Pedidos, ExecutarAcaoEEnviarChatDeixamOPedidoExato) {
  pares::StreamerbotFalso f;
  auto rot = f.roteiro();
  rot.senha = "segredo";
  f.roteiro(rot);
  const int p = f.porta();

  const auto r1 = sb::executar_acao("127.0.0.1", p, "segredo", "Mensagem do painel",
                                    json{{"message", "olá"}, {"plataforma", "tiktok"}, {"usarBot", true}});
  EXPECT_TRUE(r1.ok) << r1.erro;
  EXPECT_EQ(sb::para_json(r1).dump(), R"({"ok":true,"codigo":"","erro":""})");
  // With no arguments given, the request must still carry an empty "args" object, as the exact
  // text below shows.
  const auto r2 = sb::executar_acao("127.0.0.1", p, "segredo", "Sem args");
  EXPECT_TRUE(r2.ok);
  const auto r3 = sb::enviar_chat("127.0.0.1", p, "segredo", "twitch", "oi, chat! ✓", false);
  EXPECT_TRUE(r3.ok) << r3.erro;

  const auto acoes = f.pedidos("DoAction");
  ASSERT_EQ(acoes.size(), 2u);
  const std::string id1 = acoes[0].corpo["id"], id2 = acoes[1].corpo["id"];
  EXPECT_EQ(acoes[0].texto, "{\"request\": \"DoAction\", \"id\": \"" + id1 +
                                "\", \"action\": {\"name\": \"Mensagem do painel\"}, \"args\": "
                                "{\"message\": \"olá\", \"plataforma\": \"tiktok\", \"usarBot\": true}}");
  EXPECT_EQ(acoes[1].texto, "{\"request\": \"DoAction\", \"id\": \"" + id2 +
                                "\", \"action\": {\"name\": \"Sem args\"}, \"args\": {}}");
  const auto msgs = f.pedidos("SendMessage");
  ASSERT_EQ(msgs.size(), 1u);
  const std::string id3 = msgs[0].corpo["id"];
  EXPECT_EQ(msgs[0].texto, "{\"request\": \"SendMessage\", \"id\": \"" + id3 +
                               "\", \"platform\": \"twitch\", \"bot\": false, \"internal\": false, "
                               "\"message\": \"oi, chat! ✓\"}");
  // Two actions and one chat message: each call opens and authenticates a session of its own.
  EXPECT_EQ(f.pedidos("Authenticate").size(), 3u);
  EXPECT_TRUE(f.esperar_abertas(0, 60s));  // every call closed its session
}

TEST(Pedidos, RecusasViramRegistros) {
  pares::StreamerbotFalso f;
  const int p = f.porta();
  // No direct send to TikTok, nor to "Twitch" written in capitals: no connection at all.
  for (const char* plat : {"tiktok", "Twitch"}) {
    // The platform is checked before anything is opened and the comparison is case-sensitive,
    // hence the count of zero connections afterwards.
    const auto r = sb::enviar_chat("127.0.0.1", p, "", plat, "oi");
    EXPECT_EQ(r.codigo + "|" + r.erro, "protocolo|Essa plataforma não passa pelo envio direto.");
  }
  EXPECT_EQ(f.conexoes(), 0);

  // Without a password on the server, SendMessage is refused with the fixed text.
  auto r = sb::enviar_chat("127.0.0.1", p, "", "kick", "oi");
  EXPECT_EQ(r.codigo + "|" + r.erro,
            "sem_senha_ws|o Streamer.bot só deixa mandar mensagem direto com a senha do WebSocket "
            "ligada (Servers/Clients, WebSocket Server, Authentication)");
  // With one, the reply's own text.
  auto rot = f.roteiro();
  rot.senha = "s";
  rot.resposta_mensagem = {{"status", "error"}, {"error", " canal offline "}};
  rot.resposta_acao = {{"status", "error"}, {"message", "ação não existe"}};
  f.roteiro(rot);
  r = sb::enviar_chat("127.0.0.1", p, "s", "youtube", "oi");
  // The code "acao" marks a request that Streamer.bot itself refused, which sets it apart from
  // connection and password failures.
  EXPECT_EQ(r.codigo + "|" + r.erro, "acao|canal offline");
  r = sb::executar_acao("127.0.0.1", p, "s", "X");
  EXPECT_EQ(r.codigo + "|" + r.erro, "acao|ação não existe");
  r = sb::executar_acao("127.0.0.1", p, "", "X");
  EXPECT_EQ(r.codigo, "senha_faltando");
  r = sb::executar_acao("127.0.0.1", p, "s", "X", json::array({1, 2}));
  EXPECT_EQ(r.codigo, "protocolo");
  EXPECT_EQ(r.erro, "os argumentos da ação precisam ser um objeto");  // the type name only in the diary
  // A host that makes the Sessao constructor throw comes back here as a record, so the caller
  // reads a code instead of catching an exception.
  r = sb::executar_acao("10.0.0.1", p, "s", "X");
  EXPECT_EQ(r.codigo, "protocolo");
  const int fechada = porta_fechada();
  r = sb::executar_acao("127.0.0.1", fechada, "s", "X");
  EXPECT_EQ(r.codigo + "|" + r.erro, "offline|não consegui conectar em 127.0.0.1:" +
                                         std::to_string(fechada) + " (conexão recusada)");
}

// --- connection test and port search -------------------------------------------------------------

TEST(Testar, ComSenhaDaOkComAcoesEContas) {
  pares::StreamerbotFalso f;
  auto rot = f.roteiro();
  rot.senha = "segredo";
  json acoes = json::array();
  // 75 fillers push the three names that matter past the 60 that the report keeps, so the copies
  // can be found only by counting over the full list of 78.
  for (int i = 0; i < 75; ++i) acoes.push_back({{"id", i}, {"name", "Acao " + std::to_string(i)}});
  acoes.push_back({{"name", "Mensagem do Painel"}});
  acoes.push_back({{"name", "mensagem do painel"}});
  acoes.push_back({{"name", "Mensagem do painel "}});  // a trailing blank: another name
  rot.acoes = acoes;
  rot.contas = json{{"status", "ok"}, {"platforms", {{"Twitch", {{"x", 1}}}, {"kick", {{"y", 2}}}, {"youtube", nullptr}}}};
  f.roteiro(rot);

  // The name sought is trimmed and compared without regard to case, but the names in the list are
  // not trimmed: two of the three variants match, which gives acao_copias 2.
  const auto r = sb::testar("127.0.0.1", f.porta(), "segredo", "  MENSAGEM do painel ");
  ASSERT_TRUE(r.ok) << r.erro;
  const json j = sb::para_json(r);
  EXPECT_EQ(j["autenticacao"], true);
  EXPECT_EQ(j["servidor"], "Streamer.bot");
  EXPECT_EQ(j["versao"], "0.2.5");
  EXPECT_EQ(j["acoes"].size(), 60u);
  EXPECT_EQ(j["acoes"][0], "Acao 0");
  EXPECT_EQ(j["acao_copias"], 2);
  EXPECT_EQ(j["acao_existe"], true);
  EXPECT_EQ(j["contas"], json::array({"kick", "twitch"}));
  std::vector<std::string> chaves;
  // Iteration shows the keys in the order they will be written, and that order is part of what is
  // checked.
  for (const auto& [k, v] : j.items()) chaves.push_back(k);
  EXPECT_EQ(chaves, (std::vector<std::string>{"ok", "codigo", "erro", "autenticacao", "servidor",
                                               "versao", "acoes", "acao_existe", "acao_copias",
                                               "contas"}));
  // Nothing was run and nothing was posted.
  EXPECT_TRUE(f.pedidos("DoAction").empty());
  EXPECT_TRUE(f.pedidos("SendMessage").empty());
}

TEST(Testar, RespostasQueFaltamNaoDerrubamOTeste) {
  pares::StreamerbotFalso f;
  auto rot = f.roteiro();
  rot.nome.reset();
  rot.versao = "";
  rot.acoes.reset();  // GetActions never answered
  rot.contas = json{{"status", "error"}};
  f.roteiro(rot);
  // The unanswered GetActions uses up its 0.4 s and the test goes on to the accounts; only a
  // failed opening makes the result not ok.
  const auto r = sb::testar("127.0.0.1", f.porta(), "", "x", 0.4);
  ASSERT_TRUE(r.ok) << r.erro;
  const json j = sb::para_json(r);
  EXPECT_EQ(j["servidor"], "Streamer.bot");
  EXPECT_EQ(j["versao"], "");
  EXPECT_EQ(j["acoes"], json::array());
  // Null means unknown: without a list of actions, false would wrongly claim that the action does
  // not exist.
  EXPECT_TRUE(j["acao_existe"].is_null());
  EXPECT_TRUE(j["acao_copias"].is_null());
  EXPECT_TRUE(j["contas"].is_null());
  EXPECT_FALSE(j["autenticacao"]);

  const auto longe = sb::testar("192.168.0.5", f.porta(), "", "x");
  // A failed test yields a record with just these three keys, without the empty fields of a
  // successful one.
  EXPECT_EQ(sb::para_json(longe),
            (json{{"ok", false}, {"codigo", "protocolo"},
                  {"erro", "Por segurança, o programa só conversa com o Streamer.bot que está "
                           "neste mesmo PC (127.0.0.1)."}}));
}

TEST(Procurar, PreferidaPrimeiroUmaVezSoStreamerbot) {
  pares::StreamerbotFalso a, b, outro;
  auto rot = b.roteiro();
  rot.senha = "s";
  rot.versao = "1.0.1";
  b.roteiro(rot);
  rot = outro.roteiro();
  // This peer greets like a Streamer.bot but under another name, so the search must look at the
  // name in the Hello and not just at a successful handshake.
  rot.nome = "Outro Servidor";
  outro.roteiro(rot);
  pares::ServidorHttp web([](const pares::Pedido&) { return pares::Resposta{200, "<html>"}; });
  const int fechada = porta_fechada();

  // A port written as text is accepted; a word, null, 0 and 70000 (above 65535) are skipped
  // without stopping the search. The preferred port is listed as well, to show that it is not
  // probed twice.
  const json portas = json::array({fechada, web.porta(), outro.porta(), std::to_string(b.porta()),
                                   a.porta(), "palavra", nullptr, 0, 70000});
  const auto achados = sb::procurar(portas, a.porta(), "127.0.0.1", 1.0);
  ASSERT_EQ(achados.size(), 2u);
  EXPECT_EQ(achados[0].porta, a.porta());  // the preferred one first, probed once
  EXPECT_EQ(achados[1].porta, b.porta());
  // That a password is required is learned from the Hello alone, before any request.
  EXPECT_EQ(sb::para_json(achados[1]).dump(), "{\"porta\":" + std::to_string(b.porta()) +
                                                  ",\"versao\":\"1.0.1\",\"autenticacao\":true}");
  EXPECT_EQ(a.conexoes(), 1);
  EXPECT_EQ(outro.conexoes(), 1);
  EXPECT_TRUE(b.pedidos().empty());  // a probe sends nothing, not even a password
  // The web server was really contacted; its ordinary 200 answer ended that probe and left the
  // others to continue.
  EXPECT_EQ(web.pedidos().size(), 1u);

  // A host off this PC: nothing is contacted.
  EXPECT_TRUE(sb::procurar(portas, a.porta(), "192.168.0.5", 1.0).empty());
  EXPECT_EQ(a.conexoes(), 1);
}
