#include <gtest/gtest.h>
#include "plataforma/ambiente.hpp"

#include <atomic>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/streambuf.hpp>
#include <boost/asio/write.hpp>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "pares/servidor_http.hpp"
#include "plataforma/http_cliente.hpp"
#include "plataforma/par_local.hpp"

namespace {

using namespace std::chrono_literals;
using plataforma::ErroHttp;
using plataforma::PedidoHttp;
using json = nlohmann::json;

// Read once and kept: the loops below iterate over parts of it (a temporary would be gone).
const json& tabelas() {
  static const json t = [] {
    std::ifstream f(std::filesystem::path(VANTIRO_TESTES_FIXTURES) / "canal_jogo" / "tabelas.json");
    return json::parse(f);
  }();
  return t;
}

std::string de_hex(const std::string& h) {
  std::string out;
  for (std::size_t i = 0; i + 1 < h.size(); i += 2)
    out.push_back(static_cast<char>(std::stoi(h.substr(i, 2), nullptr, 16)));
  return out;
}

TEST(HttpCliente, Utf8ComSubstituicaoComoOOraculo) {
  for (const auto& c : tabelas()["utf8"]) {
    plataforma::RespostaHttp r;
    r.corpo = de_hex(c["entrada"]);
    EXPECT_EQ(r.texto(), de_hex(c["saida"])) << c["entrada"];
  }
}

TEST(HttpCliente, FormularioComoOOraculo) {
  for (const auto& c : tabelas()["formulario"])
    EXPECT_EQ(plataforma::codificar_formulario({{"command", c["comando"].get<std::string>()}}),
              c["corpo"].get<std::string>());
  EXPECT_EQ(plataforma::codificar_formulario({{"a", "1"}, {"b c", "2&3"}}), "a=1&b+c=2%263");
}

// The form's rule one byte at a time, as the encoder wrote it before it took whole runs.
std::string formulario_byte_a_byte(std::string_view s) {
  constexpr char HEX[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : s) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
        c == '_' || c == '~')
      out += static_cast<char>(c);
    else if (c == ' ')
      out += '+';
    else
      out.append({'%', HEX[c >> 4], HEX[c & 15]});
  }
  return out;
}

TEST(HttpCliente, FormularioIgualAoByteAByteEmQualquerPosicao) {
  // Each byte value at each place of runs shorter and longer than the encoder's blocks, between
  // the neighbours of its ranges ('@' '[' '`' '{' '/' ':' beside letters and digits) and bytes
  // from 0x80 up (negative as signed), so a block's edge, its tail and every class are crossed.
  std::vector<std::string> casos = {"", " ", std::string(40, ' '), std::string(33, '%'), "@[`{/:AZaz09-._~ \x7f\x80\xff"};
  std::string todos;
  for (int c = 0; c < 256; ++c) todos += static_cast<char>(c);
  casos.push_back(todos);
  casos.push_back(todos + todos.substr(7));
  for (std::size_t tamanho : {15u, 16u, 17u, 31u, 32u, 33u, 47u}) {
    for (std::size_t pos = 0; pos < tamanho; pos += 3) {
      for (int c = 0; c < 256; ++c) {
        std::string s(tamanho, (c & 1) ? 'q' : ' ');
        s[pos] = static_cast<char>(c);
        casos.push_back(std::move(s));
      }
    }
  }
  casos.push_back("execute as @a at @s run fill ~-1 ~ ~-1 ~1 ~2 ~1 minecraft:stone{\"a\":1} replace minecraft:air");
  casos.push_back("tellraw @a {\"text\":\"Ol\xc3\xa1, S\xc3\xa3o Jo\xc3\xa3o \xf0\x9f\x98\x80\"}");
  for (const std::string& c : casos) {
    ASSERT_EQ(plataforma::codificar_formulario({{"command", c}}), "command=" + formulario_byte_a_byte(c))
        << testing::PrintToString(c);
  }
  // Several fields: each name and value encoded, "&" between them.
  EXPECT_EQ(plataforma::codificar_formulario({{casos[4], casos[5]}, {"k k", std::string(20, 'x') + "&"}}),
            formulario_byte_a_byte(casos[4]) + "=" + formulario_byte_a_byte(casos[5]) + "&k+k=" +
                std::string(20, 'x') + "%26");
}

TEST(HttpCliente, FormularioDeTextosQueComecamIgualAoAnterior) {
  // One text after another sharing beginnings of every length around the encoder's blocks, with
  // signs before the point where they part (so the encodings' lengths differ from the texts'):
  // the part made again and the part kept from the text before must join where they belong.
  const std::string base =
      "execute in minecraft:the_nether unless entity @a[distance=0..] as \"Jo ao\" at @s run fill ~1 ~2 ~3 ~4 ~5 ~6 "
      "minecraft:stone replace minecraft:air";
  std::vector<std::string> seguidos = {base, base, base.substr(0, 70), base, base + "{\"x\":1}", base.substr(0, 64)};
  for (std::size_t corte : {0u, 1u, 15u, 16u, 17u, 31u, 32u, 33u, 47u, 48u, 63u, 64u, 65u, 80u, 100u}) {
    for (const char* outro : {"X", "@", " ", "\xc3\xa9", ""}) {
      seguidos.push_back(base);
      seguidos.push_back(base.substr(0, corte) + outro + base.substr(corte + 1));
      seguidos.push_back(base.substr(0, corte) + outro + std::string(70, '%'));
    }
  }
  for (const std::string& c : seguidos) {
    ASSERT_EQ(plataforma::codificar_formulario({{"command", c}}), "command=" + formulario_byte_a_byte(c))
        << testing::PrintToString(c);
  }
  // Another thread starts with nothing kept and never sees this one's texts.
  std::string noutro;
  std::thread([&] { noutro = plataforma::codificar_formulario({{"command", base.substr(0, 90) + "!"}}); }).join();
  EXPECT_EQ(noutro, "command=" + formulario_byte_a_byte(base.substr(0, 90) + "!"));
}

TEST(HttpCliente, GetPostEJson) {
  pares::ServidorHttp srv([](const pares::Pedido& p) {
    pares::Resposta r;
    r.corpo = p.metodo + " " + p.alvo;
    r.cabecalhos.emplace_back("X-Eco", "sim");
    return r;
  });
  PedidoHttp get;
  get.url = srv.base() + "/v1/server?a=1";
  get.cabecalhos.emplace_back("key", "k");
  auto r = plataforma::http_executar(get);
  EXPECT_EQ(r.status, 200);
  EXPECT_TRUE(r.sucesso());
  EXPECT_EQ(r.corpo, "GET /v1/server?a=1");
  EXPECT_EQ(r.cabecalho("x-eco"), "sim");
  EXPECT_EQ(r.cabecalho("ausente"), std::nullopt);

  plataforma::http_executar(plataforma::pedido_formulario(srv.base() + "/f", {{"command", "say oi"}}));
  plataforma::http_executar(plataforma::pedido_json(srv.base() + "/j", R"({"a":"é"})"));
  auto pedidos = srv.pedidos();
  ASSERT_EQ(pedidos.size(), 3u);
  EXPECT_EQ(pedidos[0].cabecalhos.at("key"), "k");
  EXPECT_TRUE(pedidos[0].corpo.empty());
  EXPECT_EQ(pedidos[0].cabecalhos.count("content-type"), 0u);
  EXPECT_EQ(pedidos[0].cabecalhos.count("content-length"), 0u);
  EXPECT_EQ(pedidos[1].metodo, "POST");
  EXPECT_EQ(pedidos[1].corpo, "command=say+oi");
  EXPECT_EQ(pedidos[1].cabecalhos.at("content-type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(pedidos[2].corpo, R"({"a":"é"})");
  EXPECT_EQ(pedidos[2].cabecalhos.at("content-type"), "application/json");
  EXPECT_EQ(pedidos[2].cabecalhos.count("expect"), 0u);
}

// A streamer with a system proxy: the game and the other peers on this computer are still reached
// directly (through the proxy they answered "Failed to connect to ... port 9"). Of those, the ones
// on this very computer are tried again at once while they are down (`deste_pc`).
TEST(HttpCliente, EnderecosLocaisSemProxy) {
  struct Caso {
    const char* url;
    bool local, deste_pc;
  };
  const Caso casos[] = {
      {"http://127.0.0.1:4567/v1/server", true, true}, {"http://127.8.9.10/", true, true},
      {"http://localhost:8080", true, true},           {"http://LOCALHOST./x", true, true},
      {"http://painel.localhost/", true, true},        {"http://[::1]:21213/", true, true},
      {"ws://[::ffff:127.0.0.1]:1/", true, true},      {"http://192.168.0.12:19131/", true, false},
      {"http://10.1.2.3/", true, false},               {"http://172.16.0.1/", true, false},
      {"http://172.31.255.255/", true, false},         {"http://169.254.1.1/", true, false},
      {"http://[fe80::1]/", true, false},              {"http://[fd12::1]/", true, false},
      {"http://user@127.0.0.1:9/", true, true},        {"http://172.32.0.1/", false, false},
      {"https://webcast.tiktok.com/", false, false},   {"http://8.8.8.8/", false, false},
      {"http://127.0.0.1.example.com/", false, false}, {"http://localhost.example.com/", false, false},
      {"http://[2001:db8::1]/", false, false},         {"http://256.1.1.1/", false, false},
      {"ws://[::ffff:192.168.0.5]:1/", true, false},   {"ws://0.0.0.0:21213/", false, false},
  };
  for (const auto& c : casos) {
    EXPECT_EQ(plataforma::endereco_local(c.url), c.local) << c.url;
    EXPECT_EQ(plataforma::endereco_deste_pc(c.url), c.deste_pc) << c.url;
  }
  // A bare host, as a WebSocket client reads it from its address.
  for (const auto& [host, deste_pc] : std::vector<std::pair<const char*, bool>>{
           {"127.0.0.1", true}, {"LocalHost", true}, {"::1", true}, {"[::1]", true}, {"127.255.0.9", true},
           {"192.168.0.5", false}, {"", false}, {"tiktok.com", false}})
    EXPECT_EQ(plataforma::host_deste_pc(host), deste_pc) << host;

  pares::ServidorHttp srv([](const pares::Pedido&) {
    pares::Resposta r;
    r.corpo = "direto";
    return r;
  });
  struct Proxy {
    Proxy() {
      for (const char* v : {"http_proxy", "HTTP_PROXY", "https_proxy", "all_proxy", "ALL_PROXY"})
        plataforma::definir_variavel(v, "http://127.0.0.1:9");
      plataforma::remover_variavel("no_proxy");
      plataforma::remover_variavel("NO_PROXY");
    }
    ~Proxy() {
      for (const char* v : {"http_proxy", "HTTP_PROXY", "https_proxy", "all_proxy", "ALL_PROXY"}) plataforma::remover_variavel(v);
    }
  } proxy;
  PedidoHttp get;
  get.url = srv.base() + "/v1/server";
  EXPECT_EQ(plataforma::http_executar(get).corpo, "direto");
  get.url = "http://localhost:" + std::to_string(srv.porta()) + "/v1/server";
  EXPECT_EQ(plataforma::http_executar(get).corpo, "direto");
}

TEST(HttpCliente, StatusDeErroEhResposta) {
  pares::ServidorHttp srv([](const pares::Pedido&) {
    pares::Resposta r;
    r.status = 404;
    r.corpo = "nope";
    return r;
  });
  PedidoHttp p;
  p.url = srv.base() + "/x";
  auto r = plataforma::http_executar(p);
  EXPECT_EQ(r.status, 404);
  EXPECT_EQ(r.corpo, "nope");
  EXPECT_FALSE(r.sucesso());
}

TEST(HttpCliente, RedirecionamentoSoQuandoPedido) {
  pares::ServidorHttp srv([](const pares::Pedido& p) {
    pares::Resposta r;
    if (p.alvo == "/velho") {
      r.status = 302;
      r.cabecalhos.emplace_back("Location", "/novo");
    } else {
      r.corpo = "chegou";
    }
    return r;
  });
  PedidoHttp p;
  p.url = srv.base() + "/velho";
  auto r = plataforma::http_executar(p);
  EXPECT_EQ(r.status, 302);
  EXPECT_EQ(r.cabecalho("location"), "/novo");
  p.seguir_redirecionamentos = true;
  r = plataforma::http_executar(p);
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.corpo, "chegou");
  EXPECT_EQ(r.url_final, srv.base() + "/novo");
}

TEST(HttpCliente, LimiteDeTamanho) {
  pares::ServidorHttp srv([](const pares::Pedido&) {
    pares::Resposta r;
    r.corpo = std::string(5000, 'x');
    return r;
  });
  PedidoHttp p;
  p.url = srv.base() + "/grande";
  p.limite_corpo = 4999;
  try {
    plataforma::http_executar(p);
    FAIL();
  } catch (const ErroHttp& e) {
    EXPECT_EQ(e.tipo(), ErroHttp::Tipo::limite);
  }
  p.limite_corpo = 5000;
  EXPECT_EQ(plataforma::http_executar(p).corpo.size(), 5000u);
}

ErroHttp::Tipo tipo_do_erro(const PedidoHttp& p) {
  try {
    plataforma::http_executar(p);
  } catch (const ErroHttp& e) {
    return e.tipo();
  }
  ADD_FAILURE() << "no failure for " << p.url;
  return ErroHttp::Tipo::outro;
}

TEST(HttpCliente, TempoEsgotadoRapidoEPreciso) {
  pares::ServidorHttp srv([](const pares::Pedido& p) {
    pares::Resposta r;
    if (p.alvo == "/travar") r.pendurar = true;
    r.corpo = "ok";
    return r;
  });
  PedidoHttp p;
  p.url = srv.base() + "/travar";
  p.tempo_sem_dados = 250ms;
  auto inicio = std::chrono::steady_clock::now();
  try {
    plataforma::http_executar(p);
    FAIL();
  } catch (const ErroHttp& e) {
    EXPECT_EQ(e.tipo(), ErroHttp::Tipo::tempo);
    EXPECT_NE(std::string(e.what()).find("timed out"), std::string::npos);
  }
  auto passou = std::chrono::steady_clock::now() - inicio;
  EXPECT_GE(passou, 240ms);
  EXPECT_LT(passou, 900ms);  // bounded in milliseconds, not whole seconds

  p.tempo_sem_dados = 10s;
  p.tempo_total = 200ms;
  EXPECT_EQ(tipo_do_erro(p), ErroHttp::Tipo::tempo);

  // The hung connection is not reused for the next call.
  PedidoHttp ok;
  ok.url = srv.base() + "/ok";
  EXPECT_EQ(plataforma::http_executar(ok).corpo, "ok");
}

TEST(HttpCliente, FalhasDeTransporte) {
  PedidoHttp p;
  p.url = "http://127.0.0.1:" + std::to_string(pares::porta_livre()) + "/";
  EXPECT_EQ(tipo_do_erro(p), ErroHttp::Tipo::conexao);
  p.url = "não é endereço";
  EXPECT_EQ(tipo_do_erro(p), ErroHttp::Tipo::endereco);
  p.url = "file:///etc/passwd";  // only http and https
  EXPECT_EQ(tipo_do_erro(p), ErroHttp::Tipo::endereco);
  // Drops the connection after reading the request.
  pares::ServidorHttp srv([](const pares::Pedido&) {
    pares::Resposta r;
    r.fechar_sem_resposta = true;
    return r;
  });
  p.url = srv.base() + "/";
  EXPECT_EQ(tipo_do_erro(p), ErroHttp::Tipo::conexao);

  // Answers bytes that are no HTTP (libcurl takes them for HTTP/0.9): the request went out, so it
  // is neither a bad address nor a failure a caller may send again as if nothing had gone.
  for (const std::string lixo : {"isto nao e HTTP\n", "\x89PNG\r\n\x1a\n"}) {
    SCOPED_TRACE(lixo);
    boost::asio::io_context io;
    boost::asio::ip::tcp::acceptor aceitador(io, {boost::asio::ip::make_address("127.0.0.1"), 0});
    std::thread t([&] {
      boost::asio::ip::tcp::socket s(io);
      boost::system::error_code ec;
      aceitador.accept(s, ec);
      boost::asio::streambuf buf;
      boost::asio::read_until(s, buf, "\r\n\r\n", ec);
      boost::asio::write(s, boost::asio::buffer(lixo), ec);
      s.shutdown(boost::asio::ip::tcp::socket::shutdown_both, ec);
    });
    p.url = "http://127.0.0.1:" + std::to_string(aceitador.local_endpoint().port()) + "/v1/server";
    try {
      plataforma::http_executar(p);
      ADD_FAILURE() << "no failure";
    } catch (const ErroHttp& e) {
      EXPECT_EQ(e.tipo(), ErroHttp::Tipo::outro) << e.what();
      EXPECT_EQ(e.motivo(), "resposta HTTP inválida") << e.what();
    }
    t.join();
  }
}

// Counts the TCP connections it accepts and answers every request with a kept-alive 200.
class ContadorDeConexoes {
 public:
  ContadorDeConexoes() : aceitador_(io_, {boost::asio::ip::make_address("127.0.0.1"), 0}) {
    porta_ = aceitador_.local_endpoint().port();
    thread_ = std::thread([this] {
      for (;;) {
        boost::asio::ip::tcp::socket s(io_);
        boost::system::error_code ec;
        aceitador_.accept(s, ec);
        if (ec || parar_) return;
        ++conexoes_;
        auto sp = std::make_shared<boost::asio::ip::tcp::socket>(std::move(s));
        {
          std::lock_guard lk(m_);
          sockets_.push_back(sp);
        }
        atendentes_.emplace_back([sp] {
          boost::asio::streambuf buf;
          boost::system::error_code ec;
          while (boost::asio::read_until(*sp, buf, "\r\n\r\n", ec) && !ec) {
            buf.consume(buf.size());
            boost::asio::write(*sp, boost::asio::buffer(std::string(
                                      "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok")), ec);
          }
        });
      }
    });
  }
  ~ContadorDeConexoes() {
    parar_ = true;
    boost::system::error_code ec;
    boost::asio::ip::tcp::socket s(io_);
    s.connect({boost::asio::ip::make_address("127.0.0.1"), porta_}, ec);
    thread_.join();
    {
      std::lock_guard lk(m_);
      for (auto& sp : sockets_) sp->shutdown(boost::asio::ip::tcp::socket::shutdown_both, ec);
    }
    for (auto& t : atendentes_) t.join();
  }
  unsigned short porta() const { return porta_; }
  int conexoes() const { return conexoes_; }

 private:
  boost::asio::io_context io_;
  boost::asio::ip::tcp::acceptor aceitador_;
  unsigned short porta_ = 0;
  std::atomic<int> conexoes_{0};
  std::atomic<bool> parar_{false};
  std::thread thread_;
  std::vector<std::thread> atendentes_;
  std::mutex m_;
  std::vector<std::shared_ptr<boost::asio::ip::tcp::socket>> sockets_;
};

TEST(HttpCliente, ReusaAConexaoNaMesmaThread) {
  ContadorDeConexoes srv;
  PedidoHttp p;
  p.url = "http://127.0.0.1:" + std::to_string(srv.porta()) + "/";
  // A fresh thread, so no connection of an earlier test is in its cache.
  std::thread([&] {
    for (int i = 0; i < 5; ++i) EXPECT_EQ(plataforma::http_executar(p).corpo, "ok");
  }).join();
  EXPECT_EQ(srv.conexoes(), 1);
}

}  // namespace
