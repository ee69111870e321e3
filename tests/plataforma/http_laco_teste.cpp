#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <cstdio>
#include <fstream>
#include <future>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#if defined(__linux__)
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#endif

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/streambuf.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/ostream.hpp>
#include <boost/beast/http.hpp>

#include "nucleo/contexto.hpp"
#include "nucleo/laco.hpp"
#include "nucleo/tarefas.hpp"
#include "pares/servidor_http.hpp"
#include "pares/tcp_roteirizado.hpp"
#include "plataforma/http_cliente.hpp"
#include "plataforma/http_laco.hpp"

namespace {

using namespace std::chrono_literals;
using plataforma::ErroHttp;
using plataforma::PedidoHttp;
using plataforma::RespostaHttp;

RespostaHttp no_laco(nucleo::Laco& laco, PedidoHttp p) {
  return nucleo::rodar_ate(laco, plataforma::http_no_laco(std::move(p)));
}

// The failure of a call on the loop, or none.
std::optional<ErroHttp> falha_no_laco(nucleo::Laco& laco, PedidoHttp p) {
  try {
    no_laco(laco, std::move(p));
  } catch (const ErroHttp& e) {
    return e;
  }
  return std::nullopt;
}

PedidoHttp get(std::string url) {
  PedidoHttp p;
  p.url = std::move(url);
  return p;
}

using Relogio = std::chrono::steady_clock;

// How long an answered call takes on this loop, in this run, on this machine as loaded as it is
// now: the longest of three to a peer that answers at once and closes (nothing of it stays kept).
Relogio::duration so_a_chamada(nucleo::Laco& laco) {
  pares::TcpRoteirizado par([](pares::LadoTcp& l) {
    if (l.ler_cabecalho().empty()) return;
    l.escrever("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok");
    l.fechar();
  });
  Relogio::duration so{};
  for (int i = 0; i < 3; ++i) {
    const auto t0 = Relogio::now();
    EXPECT_EQ(no_laco(laco, get("http://127.0.0.1:" + std::to_string(par.porta()) + "/")).corpo, "ok");
    so = std::max(so, Relogio::now() - t0);
  }
  return so;
}

// A call that its own limit ended and not a longer `outro` (the one a fault would have it keep)
// ends within half of that one, with room for the load measured in the same run.
Relogio::duration antes_de(std::chrono::milliseconds outro, Relogio::duration so) {
  return std::chrono::duration_cast<Relogio::duration>(outro / 2) + 10 * so;
}

TEST(HttpNoLaco, AtendeSoHttpSemRedirecionamentoNestaRede) {
  struct Caso {
    std::string url;
    bool seguir = false;
    bool atende;
  } casos[] = {
      {"http://127.0.0.1:4567/v1/server/exec", false, true},
      {"HTTP://localhost:4567", false, true},
      {"http://[::1]:8080/x?y=1", false, true},
      {"http://192.168.0.10/v1", false, true},
      {"http://127.0.0.1:4567/v1", true, false},  // a redirect may leave the machine
      {"https://127.0.0.1:4567/v1", false, false},
      {"http://example.com/v1", false, false},
      {"http://eu:senha@127.0.0.1:4567/", false, false},
      {"http://127.0.0.1:99999/", false, false},
      {"http://127.0.0.1:porta/", false, false},
      {"nao eh endereco", false, false},
  };
  for (const auto& c : casos) {
    PedidoHttp p = get(c.url);
    p.seguir_redirecionamentos = c.seguir;
    EXPECT_EQ(plataforma::http_no_laco_atende(p), c.atende) << c.url;
  }
}

// What the blocking client sends and reads is what the loop's does: the peers see no difference.
TEST(HttpNoLaco, MesmoPedidoEMesmaRespostaQueOClienteBloqueante) {
  pares::ServidorHttp srv([](const pares::Pedido& p) {
    pares::Resposta r;
    if (p.alvo.starts_with("/erro")) r.status = 503;
    if (p.alvo.starts_with("/vazio")) r.status = 500;
    r.corpo = p.alvo.starts_with("/vazio") ? "" : p.metodo + " " + p.alvo + " [" + p.corpo + "] \xc3\x28";
    r.cabecalhos.emplace_back("X-Eco", p.cabecalhos.count("key") ? p.cabecalhos.at("key") : "-");
    return r;
  });
  std::vector<PedidoHttp> pedidos = {
      get(srv.base() + "/v1/server"),
      get(srv.base() + "/v1/server?a=1&b=%20"),
      get(srv.base()),
      plataforma::pedido_formulario(srv.base() + "/v1/server/exec", {{"command", "say a&b=c+d á"}}),
      plataforma::pedido_json(srv.base() + "/json", R"({"x": [1, 2]})"),
      plataforma::pedido_formulario(srv.base() + "/erro", {{"command", ""}}),
      get(srv.base() + "/vazio#fragmento"),
  };
  pedidos[3].cabecalhos.emplace_back("key", "s3gredo");
  nucleo::Laco laco;
  for (const auto& p : pedidos) {
    srv.limpar_pedidos();
    const RespostaHttp esperada = plataforma::http_executar(p);
    const pares::Pedido visto_bloqueante = srv.pedidos().at(0);
    srv.limpar_pedidos();
    const RespostaHttp r = no_laco(laco, p);
    const pares::Pedido visto = srv.pedidos().at(0);
    EXPECT_EQ(r.status, esperada.status) << p.url;
    EXPECT_EQ(r.corpo, esperada.corpo) << p.url;
    EXPECT_EQ(r.texto(), esperada.texto()) << p.url;
    EXPECT_EQ(r.cabecalho("x-eco"), esperada.cabecalho("X-Eco")) << p.url;
    EXPECT_EQ(r.url_final, p.url);
    EXPECT_EQ(visto.metodo, visto_bloqueante.metodo) << p.url;
    EXPECT_EQ(visto.alvo, visto_bloqueante.alvo) << p.url;
    EXPECT_EQ(visto.corpo, visto_bloqueante.corpo) << p.url;
    for (const char* nome : {"host", "content-type", "content-length", "key"})
      EXPECT_EQ(visto.cabecalhos.count(nome) ? visto.cabecalhos.at(nome) : "(nenhum)",
                visto_bloqueante.cabecalhos.count(nome) ? visto_bloqueante.cabecalhos.at(nome) : "(nenhum)")
          << p.url << " " << nome;
    // A caller that reads no header gets none, and the same status and body over the same wire.
    EXPECT_FALSE(r.cabecalhos.empty()) << p.url;
    PedidoHttp sem = p;
    sem.sem_cabecalhos = true;
    srv.limpar_pedidos();
    const RespostaHttp s = no_laco(laco, sem);
    EXPECT_TRUE(s.cabecalhos.empty()) << p.url;
    EXPECT_EQ(s.status, esperada.status) << p.url;
    EXPECT_EQ(s.corpo, esperada.corpo) << p.url;
    EXPECT_EQ(srv.pedidos().at(0).corpo, visto.corpo) << p.url;
    EXPECT_EQ(srv.pedidos().at(0).cabecalhos, visto.cabecalhos) << p.url;
  }
}

// The bytes on the wire are those Beast's request writes for the same fields, header by header and
// in order, whichever way the request was put together (also when the caller sets a header Beast
// rewrites). A Content-Type given apart (`tipo_conteudo`, as the ready-made form and JSON requests
// give theirs) goes out as the first of the caller's headers, as when it led their list.
TEST(HttpNoLaco, PedidoNoFioIgualAoQueOBeastEscreve) {
  std::vector<std::string> vistos;
  std::mutex m;
  pares::TcpRoteirizado par([&](pares::LadoTcp& l) {
    std::string bruto = l.ler_cabecalho();
    const auto cl = bruto.find("Content-Length: ");
    if (cl != std::string::npos) bruto += l.ler(std::stoul(bruto.substr(cl + 16)));
    {
      std::lock_guard lk(m);
      vistos.push_back(bruto);
    }
    l.escrever("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nOK");
    l.fechar();
  });
  const std::string base = "http://127.0.0.1:" + std::to_string(par.porta());
  struct Caso {
    std::string metodo, alvo;
    std::vector<std::pair<std::string, std::string>> cabecalhos;
    std::optional<std::string> corpo;
    std::string_view tipo = {};  // tipo_conteudo
  } casos[] = {
      {"GET", "/v1/server", {}, std::nullopt},
      {"POST", "/v1/server/exec", {{"Content-Type", "application/x-www-form-urlencoded"}, {"key", "k"}}, "command=say+oi"},
      {"POST", "/vazio", {}, ""},
      {"PUT", "/p?x=1", {{"X-A", ""}}, ""},
      {"DELETE", "/d", {}, ""},
      {"GET", "/g", {}, ""},
      {"OPTIONS", "/o", {}, ""},
      {"PATCH", "/pa", {{"x-b", "1"}}, "{}"},
      {"post", "/minusculo", {}, "a"},
      {"POST", "/fecha", {{"Connection", "close"}}, "a"},
      {"POST", "/tamanho", {{"content-length", "99"}}, "abc"},
      {"POST", "/v1/server/exec", {{"key", "k"}}, "command=say+oi", "application/x-www-form-urlencoded"},
      {"POST", "/json", {}, "{}", "application/json"},
      {"POST", "/fecha-json", {{"Connection", "close"}, {"key", "k"}}, "{}", "application/json"},
  };
  nucleo::Laco laco;
  for (const auto& c : casos) {
    PedidoHttp p;
    p.metodo = c.metodo;
    p.url = base + c.alvo;
    for (const auto& h : c.cabecalhos) p.cabecalhos.push_back(h);
    p.corpo = c.corpo;
    p.tipo_conteudo = c.tipo;
    EXPECT_EQ(no_laco(laco, p).corpo, "OK") << c.metodo << " " << c.alvo;

    namespace http = boost::beast::http;
    http::request<http::string_body> req;
    req.method_string(c.metodo);
    req.target(c.alvo);
    req.version(11);
    req.set(http::field::host, "127.0.0.1:" + std::to_string(par.porta()));
    if (!c.tipo.empty()) req.insert("Content-Type", c.tipo);
    for (const auto& [nome, valor] : c.cabecalhos) req.insert(nome, valor);
    if (c.corpo) {
      req.body() = *c.corpo;
      req.prepare_payload();
    }
    req.keep_alive(true);
    std::ostringstream esperado;
    esperado << req;
    std::lock_guard lk(m);
    ASSERT_FALSE(vistos.empty()) << c.metodo << " " << c.alvo;
    EXPECT_EQ(vistos.back(), esperado.str()) << c.metodo << " " << c.alvo;
  }
}

TEST(HttpNoLaco, UmaConexaoServeMuitasChamadasETarefasLadoALado) {
  // The four calls side by side are answered only once all four are in, so they overlap however
  // slowly the machine runs.
  std::atomic<int> lado_a_lado{0};
  pares::ServidorHttp srv([&lado_a_lado](const pares::Pedido& p) {
    pares::Resposta r;
    r.corpo = p.corpo;
    r.atraso = 20ms;
    if (p.corpo.starts_with("t=")) {
      ++lado_a_lado;
      const auto limite = std::chrono::steady_clock::now() + 60s;  // only a test gone wrong reaches it
      while (lado_a_lado < 4 && std::chrono::steady_clock::now() < limite) std::this_thread::sleep_for(1ms);
    }
    return r;
  });
  nucleo::Laco laco;
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(no_laco(laco, plataforma::pedido_formulario(srv.base() + "/", {{"n", std::to_string(i)}})).corpo,
              "n=" + std::to_string(i));
  EXPECT_EQ(srv.conexoes(), 1);

  // Four at once need four connections; afterwards they are all kept for the next calls.
  std::vector<std::string> corpos(4);
  nucleo::rodar_ate(laco, [](std::string base, std::vector<std::string>* corpos) -> nucleo::awaitable<void> {
    std::vector<nucleo::Tarefa> tarefas;
    for (int i = 0; i < 4; ++i) {
      auto um = [](std::string base, int i, std::string* corpo) -> nucleo::awaitable<void> {
        auto aw = plataforma::http_no_laco(plataforma::pedido_formulario(base + "/", {{"t", std::to_string(i)}}));
        *corpo = (co_await std::move(aw)).corpo;
      };
      tarefas.push_back(nucleo::spawn(um(base, i, &(*corpos)[i])));
    }
    for (auto& t : tarefas) {
      auto fim = t.esperar();
      co_await std::move(fim);
    }
  }(srv.base(), &corpos));
  EXPECT_EQ(corpos, (std::vector<std::string>{"t=0", "t=1", "t=2", "t=3"}));

  // A task that uses a connection another task opened resumes as itself: its own task-local values.
  static nucleo::VarContexto<std::string> QUEM{"teste_http_quem"};
  std::vector<std::string> vistos;
  nucleo::rodar_ate(laco, [](std::string base, std::vector<std::string>* vistos) -> nucleo::awaitable<void> {
    std::vector<nucleo::Tarefa> tarefas;
    for (std::string nome : {"ana", "bia"}) {
      auto um = [](std::string base, std::string nome, std::vector<std::string>* vistos) -> nucleo::awaitable<void> {
        auto escopo = QUEM.definir(nome);
        auto aw = plataforma::http_no_laco(get(base + "/"));
        co_await std::move(aw);
        vistos->push_back(nome + "=" + QUEM.get());
      };
      tarefas.push_back(nucleo::spawn(um(base, nome, vistos)));
    }
    for (auto& t : tarefas) {
      auto fim = t.esperar();
      co_await std::move(fim);
    }
  }(srv.base(), &vistos));
  std::sort(vistos.begin(), vistos.end());
  EXPECT_EQ(vistos, (std::vector<std::string>{"ana=ana", "bia=bia"}));
  EXPECT_EQ(srv.maximo_em_andamento(), 4);
  EXPECT_EQ(srv.conexoes(), 4);
  nucleo::rodar_ate(laco, []() -> nucleo::awaitable<void> {
    EXPECT_EQ(plataforma::http_no_laco_ociosas(), 4u);
    co_return;
  }());
}

// A peer that closes each connection after one answer it sent as kept-alive: the next call finds
// its kept connection dead before any answer and goes again on a fresh one, once.
TEST(HttpNoLaco, ConexaoGuardadaQueOParFechouEhTrocada) {
  std::atomic<int> pedidos{0};
  pares::TcpRoteirizado par([&](pares::LadoTcp& l) {
    if (l.ler_cabecalho().empty()) return;
    ++pedidos;
    l.escrever("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nOK");
    l.fechar();
  });
  nucleo::Laco laco;
  const std::string base = "http://127.0.0.1:" + std::to_string(par.porta()) + "/";
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(no_laco(laco, get(base)).corpo, "OK") << i;
    EXPECT_TRUE(par.esperar_atendidas(i + 1, 60s)) << i;  // the peer closed it before the next call
  }
  EXPECT_EQ(pedidos.load(), 3);
}

// A peer that closes every connection it answered as kept, with several calls side by side: every
// call is answered however many of the kept connections died, each request reaches the peer once,
// and once that is seen the connections are no longer kept.
TEST(HttpNoLaco, ParQueFechaSemAvisarNuncaFazUmaChamadaFalhar) {
  pares::ServidorHttp srv([](const pares::Pedido& p) {
    pares::Resposta r;
    r.corpo = p.corpo;
    r.fechar_calado = true;
    return r;
  });
  nucleo::Laco laco;
  auto lado_a_lado = [&](int primeiro) {
    std::vector<std::string> corpos(4);
    nucleo::rodar_ate(laco, [](std::string base, int primeiro, std::vector<std::string>* corpos) -> nucleo::awaitable<void> {
      std::vector<nucleo::Tarefa> tarefas;
      for (int i = 0; i < 4; ++i) {
        auto um = [](std::string base, int n, std::string* corpo) -> nucleo::awaitable<void> {
          auto aw = plataforma::http_no_laco(plataforma::pedido_formulario(base + "/", {{"n", std::to_string(n)}}));
          *corpo = (co_await std::move(aw)).corpo;
        };
        tarefas.push_back(nucleo::spawn(um(base, primeiro + i, &(*corpos)[static_cast<std::size_t>(i)])));
      }
      for (auto& t : tarefas) {
        auto fim = t.esperar();
        co_await std::move(fim);
      }
    }(srv.base(), primeiro, &corpos));
    return corpos;
  };
  const std::vector<std::string> esperados[] = {{"n=0", "n=1", "n=2", "n=3"}, {"n=4", "n=5", "n=6", "n=7"}};
  EXPECT_EQ(lado_a_lado(0), esperados[0]);
  std::this_thread::sleep_for(20ms);  // the peer's closes arrive
  EXPECT_EQ(lado_a_lado(4), esperados[1]);
  for (int i = 8; i < 12; ++i)
    EXPECT_EQ(no_laco(laco, plataforma::pedido_formulario(srv.base() + "/", {{"n", std::to_string(i)}})).corpo,
              "n=" + std::to_string(i));
  std::multiset<std::string> vistos;
  for (const auto& p : srv.pedidos()) vistos.insert(p.corpo);
  EXPECT_EQ(vistos.size(), 12u);
  for (int i = 0; i < 12; ++i) EXPECT_EQ(vistos.count("n=" + std::to_string(i)), 1u) << i;
  nucleo::rodar_ate(laco, []() -> nucleo::awaitable<void> {
    EXPECT_EQ(plataforma::http_no_laco_ociosas(), 0u);
    co_return;
  }());
}

TEST(HttpNoLaco, FalhasComoOClienteBloqueante) {
  nucleo::Laco laco;
  // Nobody listening: a connection failure that says nothing was sent.
  auto recusa = falha_no_laco(laco, get("http://127.0.0.1:" + std::to_string(pares::porta_livre()) + "/"));
  ASSERT_TRUE(recusa);
  EXPECT_EQ(recusa->tipo(), ErroHttp::Tipo::conexao);
  EXPECT_NE(std::string(recusa->what()).find("Failed to connect"), std::string::npos) << recusa->what();

  pares::ServidorHttp srv([](const pares::Pedido& p) {
    pares::Resposta r;
    if (p.alvo == "/pendurar") r.pendurar = true;
    if (p.alvo == "/fechar") r.fechar_sem_resposta = true;
    if (p.alvo == "/grande") r.corpo = std::string(5000, 'x');
    return r;
  });
  // A peer that never answers: a time-out within the wait for data (its own, not the usual one),
  // and the loop goes on.
  const auto so = so_a_chamada(laco);
  PedidoHttp lento = get(srv.base() + "/pendurar");
  lento.tempo_sem_dados = 200ms;
  const auto t0 = Relogio::now();
  auto tempo = falha_no_laco(laco, lento);
  ASSERT_TRUE(tempo);
  EXPECT_EQ(tempo->tipo(), ErroHttp::Tipo::tempo);
  EXPECT_NE(std::string(tempo->what()).find("timed out"), std::string::npos);
  EXPECT_LT(Relogio::now() - t0, antes_de(PedidoHttp{}.tempo_sem_dados, so));
  // The whole call's bound.
  PedidoHttp total = get(srv.base() + "/pendurar");
  total.tempo_total = 150ms;
  auto tempo_total = falha_no_laco(laco, total);
  ASSERT_TRUE(tempo_total);
  EXPECT_EQ(tempo_total->tipo(), ErroHttp::Tipo::tempo);

  // Dropped after the request on a fresh connection: the request may have run, so no second try.
  srv.limpar_pedidos();
  auto caiu = falha_no_laco(laco, get(srv.base() + "/fechar"));
  ASSERT_TRUE(caiu);
  EXPECT_EQ(caiu->tipo(), ErroHttp::Tipo::conexao);
  EXPECT_EQ(srv.pedidos().size(), 1u);

  PedidoHttp grande = get(srv.base() + "/grande");
  grande.limite_corpo = 1000;
  auto limite = falha_no_laco(laco, grande);
  ASSERT_TRUE(limite);
  EXPECT_EQ(limite->tipo(), ErroHttp::Tipo::limite);
  grande.limite_corpo = 5000;
  EXPECT_EQ(no_laco(laco, grande).corpo.size(), 5000u);

  // A header value cannot smuggle a header of its own: refused before anything is sent.
  srv.limpar_pedidos();
  PedidoHttp injetado = get(srv.base() + "/");
  injetado.cabecalhos.emplace_back("key", "x\r\nX-Admin: 1");
  EXPECT_TRUE(falha_no_laco(laco, injetado));
  PedidoHttp tipo_injetado = plataforma::pedido_formulario(srv.base() + "/", {{"command", "say oi"}});
  tipo_injetado.tipo_conteudo = "text/plain\r\nX-Admin: 1";
  EXPECT_TRUE(falha_no_laco(laco, tipo_injetado));
  EXPECT_TRUE(srv.pedidos().empty());
  EXPECT_TRUE(falha_no_laco(laco, get("http://127.0.0.1:1/a b\r\nX: 1")));
}

// Each wait of a call has its own bound (an answer that trickles in for longer than that bound,
// never silent for so long, comes whole), the whole call has its bound, told apart in the text,
// and a call on a kept connection is held to its own bound, shorter or longer than the last one's.
TEST(HttpNoLaco, CadaEsperaTemSeuPrazoEAChamadaOSeuTotal) {
  pares::TcpRoteirizado par([](pares::LadoTcp& l) {
    for (;;) {
      const std::string cabeca = l.ler_cabecalho(10s);
      if (cabeca.empty()) return;
      const auto alvo = [&](std::string_view a) { return cabeca.rfind("GET " + std::string(a) + " ", 0) == 0; };
      if (alvo("/gotas")) {
        l.escrever("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n");
        for (char c : std::string("0123456789")) {
          std::this_thread::sleep_for(100ms);
          l.escrever(std::string(1, c));
        }
      } else if (alvo("/tarde")) {
        std::this_thread::sleep_for(400ms);
        l.escrever("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\ntarde");
      } else if (alvo("/metade")) {
        l.escrever("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nme");
        l.esperar_fim(10s);  // the rest never comes
        return;
      } else {
        l.escrever("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
      }
    }
  });
  const std::string base = "http://127.0.0.1:" + std::to_string(par.porta());
  auto pedido = [&](const char* alvo, std::chrono::milliseconds sem_dados,
                    std::optional<std::chrono::milliseconds> total = std::nullopt) {
    PedidoHttp p = get(base + alvo);
    p.tempo_sem_dados = sem_dados;
    p.tempo_total = total;
    return p;
  };
  nucleo::Laco laco;
  const auto so = so_a_chamada(laco);
  // Ten bytes 100 ms apart: a second in all, never 600 ms without a byte.
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(no_laco(laco, pedido("/gotas", 600ms)).corpo, "0123456789");
  EXPECT_GE(std::chrono::steady_clock::now() - t0, 900ms);

  struct Caso {
    const char* nome;
    const char* antes;                  // a call that leaves the connection kept
    std::chrono::milliseconds antes_sem_dados;
    PedidoHttp depois;                  // then, on the same connection
    std::optional<std::string> corpo;   // the answer, or none: a time-out with `texto`
    std::string texto;
  };
  const Caso casos[] = {
      {"prazo mais curto que o da chamada anterior", "/", 10s, pedido("/metade", 150ms), std::nullopt,
       "o tempo acabou (timed out: nada recebido em 150 ms)"},
      {"prazo mais longo que o da chamada anterior", "/", 150ms, pedido("/tarde", 3s), "tarde", ""},
      {"tempo total antes do fim das gotas", "/", 150ms, pedido("/gotas", 600ms, 450ms), std::nullopt,
       "o tempo acabou (timed out: a chamada passou do tempo total)"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    EXPECT_EQ(no_laco(laco, pedido(c.antes, c.antes_sem_dados)).corpo, "ok");
    const auto inicio = std::chrono::steady_clock::now();
    if (c.corpo) {
      EXPECT_EQ(no_laco(laco, c.depois).corpo, *c.corpo);
      continue;
    }
    const auto e = falha_no_laco(laco, c.depois);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->tipo(), ErroHttp::Tipo::tempo);
    EXPECT_EQ(std::string(e->what()), c.texto);
    // Well before the earlier call's longer bound: the shorter one moved the wait.
    if (c.antes_sem_dados > c.depois.tempo_sem_dados) {
      EXPECT_LT(Relogio::now() - inicio, antes_de(c.antes_sem_dados, so));
    }
  }
  // The loop is left with no call of these still waiting on it.
  EXPECT_EQ(plataforma::http_no_laco_em_andamento(), 0u);
}

// However an answer comes in pieces (the head cut, the body after it or with part of it, chunks cut
// anywhere, a body that ends with the connection), it is read whole, and a kept connection serves
// the next call; cut short by the peer's close, the call fails as a partial message.
TEST(HttpNoLaco, RespostaEmPedacosLidaInteira) {
  struct Caso {
    std::string alvo;
    std::vector<std::string> pedacos;  // written 20 ms apart
    std::optional<std::string> corpo;  // none: a failure
    bool fecha = false;                // the peer closes after the pieces
  };
  const std::string cabeca5 = "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\n";
  const std::string partes = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
  const std::vector<Caso> casos = {
      {"/inteira", {cabeca5 + "abcde"}, "abcde"},
      {"/cabeca_e_corpo", {cabeca5, "abcde"}, "abcde"},
      {"/cabeca_cortada", {"HTTP/1.1 200 OK\r\nContent-Le", "ngth: 5\r\n\r\nab", "cde"}, "abcde"},
      {"/partes", {partes + "2\r\nab\r\n3\r\ncde\r\n0\r\n\r\n"}, "abcde"},
      {"/partes_cortadas", {partes + "2\r", "\nab\r\n3\r\nc", "de\r\n0\r\n", "\r\n"}, "abcde"},
      {"/ate_o_fim", {"HTTP/1.1 200 OK\r\nConnection: close\r\n\r\nab", "cde"}, "abcde", true},
      {"/cortada", {cabeca5 + "ab", "c"}, std::nullopt, true},
  };
  pares::TcpRoteirizado par([&](pares::LadoTcp& l) {
    for (;;) {
      const std::string cabeca = l.ler_cabecalho();
      if (cabeca.empty()) return;
      const auto caso = std::find_if(casos.begin(), casos.end(),
                                     [&](const Caso& c) { return cabeca.rfind("GET " + c.alvo + " ", 0) == 0; });
      if (caso == casos.end()) {
        l.escrever("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
        continue;
      }
      for (const auto& pedaco : caso->pedacos) {
        l.escrever(pedaco);
        std::this_thread::sleep_for(20ms);
      }
      if (caso->fecha) {
        l.fechar();
        return;
      }
    }
  });
  const std::string base = "http://127.0.0.1:" + std::to_string(par.porta());
  nucleo::Laco laco;
  int fechadas = 0;
  for (const auto& c : casos) {
    SCOPED_TRACE(c.alvo);
    if (c.corpo) {
      const RespostaHttp r = no_laco(laco, get(base + c.alvo));
      EXPECT_EQ(r.status, 200);
      EXPECT_EQ(r.corpo, *c.corpo);
    } else {
      const auto e = falha_no_laco(laco, get(base + c.alvo));
      ASSERT_TRUE(e);
      EXPECT_NE(std::string(e->what()).find("partial message"), std::string::npos) << e->what();
    }
    fechadas += c.fecha ? 1 : 0;
    EXPECT_EQ(no_laco(laco, get(base + "/")).corpo, "ok");
  }
  // One connection to begin with and one after each the peer closed: none other was made.
  EXPECT_EQ(par.aceitas(), 1 + fechadas);
}

// A peer that answers as soon as it accepts, before it reads the request: the answer may be there
// before the request goes, and a new connection's first read still finds it, every time.
TEST(HttpNoLaco, RespostaQueChegaAntesDoPedidoEhLida) {
  pares::TcpRoteirizado par([](pares::LadoTcp& l) {
    l.escrever("HTTP/1.1 200 OK\r\nContent-Length: 4\r\nConnection: close\r\n\r\ncedo");
    l.ler_cabecalho();
    l.fechar();
  });
  const std::string base = "http://127.0.0.1:" + std::to_string(par.porta()) + "/";
  nucleo::Laco laco;
  for (int i = 0; i < 20; ++i) {
    PedidoHttp p = get(base);
    p.tempo_sem_dados = 5s;
    EXPECT_EQ(no_laco(laco, p).corpo, "cedo") << i;
  }
  EXPECT_EQ(par.aceitas(), 20);
}

// A request longer than the socket takes at once, on a kept connection whose peer reads it only
// after a while: what the socket took goes at once, the rest as the peer reads, and the peer gets
// it whole on the same connection, which serves the next call.
TEST(HttpNoLaco, PedidoGrandeNumaConexaoGuardadaVaiInteiro) {
  const std::string corpo(16u << 20, 'c');
  pares::TcpRoteirizado par([&](pares::LadoTcp& l) {
    for (int i = 0;; ++i) {
      if (i == 1) std::this_thread::sleep_for(300ms);
      const std::string cabeca = l.ler_cabecalho();
      if (cabeca.empty()) return;
      const auto cl = cabeca.find("Content-Length: ");
      const std::string lido = cl == std::string::npos ? "" : l.ler(std::stoul(cabeca.substr(cl + 16)));
      const std::string r = lido == corpo ? "inteiro" : std::to_string(lido.size());
      l.escrever("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(r.size()) + "\r\n\r\n" + r);
    }
  });
  const std::string base = "http://127.0.0.1:" + std::to_string(par.porta()) + "/";
  nucleo::Laco laco;
  EXPECT_EQ(no_laco(laco, get(base)).corpo, "0");
  PedidoHttp grande = get(base);
  grande.metodo = "POST";
  grande.corpo = corpo;
  EXPECT_EQ(no_laco(laco, grande).corpo, "inteiro");
  EXPECT_EQ(no_laco(laco, get(base)).corpo, "0");
  EXPECT_EQ(par.aceitas(), 1);
}

// Against a peer that closes each connection, one call after another on the loop, each ending its
// own way: every call keeps its own bounds (a shorter one than the call before, and a longer one
// that an earlier, shorter bound must not cut), a refused connection and an answer cut in the middle
// fail as such, and the call after each of them is answered.
TEST(HttpNoLaco, ChamadasSeguidasAUmParQueFechaCadaUmaComSeuFim) {
  pares::TcpRoteirizado par([](pares::LadoTcp& l) {
    const std::string cabeca = l.ler_cabecalho(10s);
    const auto alvo = [&](std::string_view a) { return cabeca.rfind("GET " + std::string(a) + " ", 0) == 0; };
    if (alvo("/metade")) {
      l.escrever("HTTP/1.1 200 OK\r\nContent-Length: 5\r\nConnection: close\r\n\r\nme");
      l.esperar_fim(10s);  // the rest never comes
    } else if (alvo("/cortada")) {
      l.escrever("HTTP/1.1 200 OK\r\nContent-Length: 5\r\nConnection: close\r\n\r\nme");
    } else if (alvo("/tarde")) {
      std::this_thread::sleep_for(400ms);
      l.escrever("HTTP/1.1 200 OK\r\nContent-Length: 5\r\nConnection: close\r\n\r\ntarde");
    } else if (!cabeca.empty()) {
      l.escrever("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok");
    }
    l.fechar();
  });
  const std::string base = "http://127.0.0.1:" + std::to_string(par.porta());
  const std::string ninguem = "http://127.0.0.1:" + std::to_string(pares::porta_livre());
  struct Caso {
    std::string url;
    std::chrono::milliseconds sem_dados;
    std::optional<std::string> corpo;  // the answer, or none: a failure of `tipo` holding `texto`
    ErroHttp::Tipo tipo = ErroHttp::Tipo::outro;
    std::string texto = {};
  };
  const Caso casos[] = {
      {base + "/", 10s, "ok"},
      {base + "/metade", 150ms, std::nullopt, ErroHttp::Tipo::tempo, "nada recebido em 150 ms"},
      {base + "/", 150ms, "ok"},
      {base + "/tarde", 3s, "tarde"},
      {ninguem + "/", 2s, std::nullopt, ErroHttp::Tipo::conexao, "Failed to connect"},
      {base + "/", 2s, "ok"},
      {base + "/cortada", 2s, std::nullopt, ErroHttp::Tipo::outro, "partial message"},
      {base + "/", 2s, "ok"},
  };
  nucleo::Laco laco;
  const auto so = so_a_chamada(laco);
  std::chrono::milliseconds anterior{0};  // the bound of the call before
  for (const auto& c : casos) {
    SCOPED_TRACE(c.url);
    PedidoHttp p = get(c.url);
    p.tempo_sem_dados = c.sem_dados;
    const auto antes = std::exchange(anterior, c.sem_dados);
    const auto inicio = Relogio::now();
    if (c.corpo) {
      EXPECT_EQ(no_laco(laco, p).corpo, *c.corpo);
      continue;
    }
    const auto e = falha_no_laco(laco, p);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->tipo(), c.tipo) << e->what();
    EXPECT_NE(std::string(e->what()).find(c.texto), std::string::npos) << e->what();
    // A time-out of its own bound, well before the longer one of the call before.
    if (c.tipo == ErroHttp::Tipo::tempo && antes > c.sem_dados) { EXPECT_LT(Relogio::now() - inicio, antes_de(antes, so)); }
  }
  EXPECT_EQ(plataforma::http_no_laco_em_andamento(), 0u);
  nucleo::rodar_ate(laco, []() -> nucleo::awaitable<void> {
    EXPECT_EQ(plataforma::http_no_laco_ociosas(), 0u);  // nothing of a closing peer is kept as idle
    co_return;
  }());
}

// Both clients tell a transport failure in the user's words first, the library's after them (a
// Portuguese line once read "... (Couldn't connect to server)" and nothing else).
TEST(HttpNoLaco, FalhasEmPortuguesNosDoisClientes) {
  nucleo::Laco laco;
  pares::ServidorHttp srv([](const pares::Pedido& p) {
    pares::Resposta r;
    if (p.alvo == "/pendurar") r.pendurar = true;
    if (p.alvo == "/grande") r.corpo = std::string(5000, 'x');
    return r;
  });
  using Chamar = std::function<std::optional<ErroHttp>(PedidoHttp)>;
  const std::pair<const char*, Chamar> clientes[] = {
      {"no laço", [&](PedidoHttp p) { return falha_no_laco(laco, std::move(p)); }},
      {"bloqueante",
       [](PedidoHttp p) -> std::optional<ErroHttp> {
         try {
           plataforma::http_executar(p);
         } catch (const ErroHttp& e) {
           return e;
         }
         return std::nullopt;
       }},
  };
  for (const auto& [nome, chamar] : clientes) {
    SCOPED_TRACE(nome);
    PedidoHttp lento = get(srv.base() + "/pendurar");
    lento.tempo_sem_dados = 200ms;
    PedidoHttp grande = get(srv.base() + "/grande");
    grande.limite_corpo = 1000;
    // The reason a line on screen shows: the user's words alone, without the library's.
    struct Caso {
      PedidoHttp pedido;
      std::string comeco;
      bool motivo_sem_parenteses;
    };
    const Caso casos[] = {
        {get("http://127.0.0.1:" + std::to_string(pares::porta_livre()) + "/"), "não consegui conectar", true},
        {lento, "o tempo acabou (timed out", true},
        {grande, "a resposta passou do limite de 1000 bytes", false},
    };
    for (const auto& [pedido, comeco, motivo_sem_parenteses] : casos) {
      const auto e = chamar(pedido);
      ASSERT_TRUE(e) << comeco;
      const std::string texto = e->what();
      EXPECT_EQ(texto.rfind(comeco, 0), 0u) << texto;
      EXPECT_EQ(texto.back(), ')') << texto;  // the library's words, or the size, in parentheses
      EXPECT_EQ(texto.rfind(e->motivo(), 0), 0u) << e->motivo();
      if (motivo_sem_parenteses) { EXPECT_EQ(e->motivo().find('('), std::string::npos) << e->motivo(); }
    }
  }
}

TEST(HttpNoLaco, CancelarATarefaEncerraAChamadaNaHora) {
  pares::ServidorHttp srv([](const pares::Pedido&) {
    pares::Resposta r;
    r.pendurar = true;  // without the cancellation the call would wait its 15 s and fail with a time-out
    return r;
  });
  nucleo::Laco laco;
  bool cancelada = false;
  nucleo::rodar_ate(laco, [](pares::ServidorHttp* srv, bool* cancelada) -> nucleo::awaitable<void> {
    auto chamar = [](std::string base) -> nucleo::awaitable<void> {
      auto aw = plataforma::http_no_laco(get(base + "/"));
      co_await std::move(aw);
    };
    nucleo::Tarefa t = nucleo::spawn(chamar(srv->base()));
    // Until the request is in (60 s at most: a limit that only ends a test gone wrong).
    for (int i = 0; srv->pedidos().empty() && i < 12000; ++i) {
      auto d = nucleo::dormir(0.005);
      co_await std::move(d);
    }
    EXPECT_FALSE(srv->pedidos().empty()) << "o pedido não chegou ao servidor";
    t.cancelar();
    auto fim = t.aguardar_fim();
    co_await std::move(fim);
    *cancelada = nucleo::e_cancelamento(t.falha());
    EXPECT_EQ(plataforma::http_no_laco_ociosas(), 0u);  // a half-used connection is never kept
  }(&srv, &cancelada));
  EXPECT_TRUE(cancelada);
}

// A game that closes every connection after its answer and takes connections from its listen
// queue only now and then, all that are waiting at once, as a busy single-threaded server does:
// it tells how many new connections were ever waiting together. The queue here is large, so the
// count is what the client sent, not what a small queue let through. `resposta` is the whole answer:
// one that says nothing of the connection and then closes it implies it was kept.
class JogoQueFecha {
 public:
  explicit JogoQueFecha(std::string resposta = "HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nOK")
      : resposta_(std::move(resposta)), aceitador_(io_, {boost::asio::ip::make_address("127.0.0.1"), 0}) {
    aceitador_.listen(64);
    aceitador_.non_blocking(true);
    thread_ = std::thread([this] { servir(); });
  }
  ~JogoQueFecha() {
    parar_ = true;
    thread_.join();
  }
  std::string base() const { return "http://127.0.0.1:" + std::to_string(aceitador_.local_endpoint().port()); }
  int maximo_na_fila() const { return maximo_.load(); }
  int atendidas() const { return atendidas_.load(); }

 private:
  void servir() {
    using boost::asio::ip::tcp;
    while (!parar_) {
      std::this_thread::sleep_for(50ms);
      std::vector<tcp::socket> fila;
      for (;;) {
        boost::system::error_code ec;
        tcp::socket s = aceitador_.accept(ec);
        if (ec) break;
        fila.push_back(std::move(s));
      }
      maximo_ = std::max(maximo_.load(), static_cast<int>(fila.size()));
      for (auto& s : fila) {
        boost::system::error_code ec;
        s.non_blocking(false, ec);
        boost::asio::streambuf buf;
        boost::asio::read_until(s, buf, "\r\n\r\n", ec);
        if (ec) continue;
        // Counted before the answer leaves: the caller may check the count as soon as it has it.
        ++atendidas_;
        boost::asio::write(s, boost::asio::buffer(resposta_), ec);
      }
    }
  }
  const std::string resposta_;
  boost::asio::io_context io_;
  boost::asio::ip::tcp::acceptor aceitador_;
  std::atomic<bool> parar_{false};
  std::atomic<int> maximo_{0};
  std::atomic<int> atendidas_{0};
  std::thread thread_;
};

// A game that takes connections into its listen queue and never accepts them: nothing answers.
struct JogoMudo {
  boost::asio::io_context io;
  boost::asio::ip::tcp::acceptor aceitador{io, {boost::asio::ip::make_address("127.0.0.1"), 0}};
  std::string base;
  JogoMudo() {
    aceitador.listen(16);
    base = "http://127.0.0.1:" + std::to_string(aceitador.local_endpoint().port()) + "/";
  }
};

// `n` GETs of `url` with the same waits.
std::vector<PedidoHttp> iguais(const std::string& url, int n, std::chrono::milliseconds conexao,
                               std::chrono::milliseconds sem_dados) {
  std::vector<PedidoHttp> r;
  for (int i = 0; i < n; ++i) {
    PedidoHttp p = get(url);
    p.tempo_conexao = conexao;
    p.tempo_sem_dados = sem_dados;
    r.push_back(std::move(p));
  }
  return r;
}

// Calls side by side on the loop, each with its own outcome: the body, "sem vez" (no connection
// within its connection time), "sem resposta" (nothing received in time), "cancelada" or the
// failure's text; the calls named in `cancelar` are cancelled once the others are under way.
std::vector<std::string> lado_a_lado(nucleo::Laco& laco, std::vector<PedidoHttp> pedidos, std::set<std::size_t> cancelar = {}) {
  std::vector<std::string> fins(pedidos.size());
  nucleo::rodar_ate(laco, [](std::vector<PedidoHttp> pedidos, std::set<std::size_t> cancelar,
                             std::vector<std::string>* fins) -> nucleo::awaitable<void> {
    std::vector<nucleo::Tarefa> tarefas;
    for (std::size_t i = 0; i < pedidos.size(); ++i) {
      auto um = [](PedidoHttp p, std::string* fim) -> nucleo::awaitable<void> {
        try {
          auto aw = plataforma::http_no_laco(std::move(p));
          *fim = (co_await std::move(aw)).corpo;
        } catch (const ErroHttp& e) {
          const std::string texto = e.what();
          *fim = e.tipo() != ErroHttp::Tipo::tempo                  ? texto
                 : texto.find("conexão não feita") != std::string::npos ? "sem vez"
                                                                        : "sem resposta";
        }
      };
      tarefas.push_back(nucleo::spawn(um(std::move(pedidos[i]), &(*fins)[i])));
    }
    if (!cancelar.empty()) {
      auto d = nucleo::dormir(0.1);
      co_await std::move(d);
      for (std::size_t i : cancelar) tarefas[i].cancelar();
    }
    for (std::size_t i = 0; i < tarefas.size(); ++i) {
      auto fim = tarefas[i].aguardar_fim();
      co_await std::move(fim);
      if (nucleo::e_cancelamento(tarefas[i].falha())) (*fins)[i] = "cancelada";
    }
  }(std::move(pedidos), std::move(cancelar), &fins));
  return fins;
}

// A burst of calls to a game that closes its connections (each call a new connection) never has
// more than four new connections waiting in the game's listen queue, the loop's calls and the
// blocking client's together: a queue of five (Python's http.server) never overflows, and no SYN
// waits for the kernel's second try. So also for a game whose answers imply it keeps the
// connection (HTTP/1.1 without a word on it) when it then closes it: an answer alone never lifts
// the cap.
void conexoes_novas_no_maximo_quatro(const std::string& resposta);

TEST(HttpNoLaco, ConexoesNovasAoMesmoJogoNoMaximoQuatroDeUmaVez) {
  for (const std::string resposta : {"HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nOK",
                                     "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nOK"}) {
    SCOPED_TRACE(resposta.substr(0, 8));
    conexoes_novas_no_maximo_quatro(resposta);
  }
}

void conexoes_novas_no_maximo_quatro(const std::string& resposta) {
  JogoQueFecha jogo(resposta);
  std::vector<std::string> bloqueantes(3);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < bloqueantes.size(); ++i)
    threads.emplace_back([&, i] {
      try {
        bloqueantes[i] = plataforma::http_executar_com_vaga(get(jogo.base() + "/")).corpo;
      } catch (const std::exception& e) {
        bloqueantes[i] = e.what();
      }
    });
  nucleo::Laco laco;
  std::vector<PedidoHttp> pedidos;
  for (int i = 0; i < 12; ++i) pedidos.push_back(plataforma::pedido_formulario(jogo.base() + "/", {{"n", std::to_string(i)}}));
  EXPECT_EQ(lado_a_lado(laco, std::move(pedidos)), std::vector<std::string>(12, "OK"));
  for (auto& t : threads) t.join();
  EXPECT_EQ(bloqueantes, std::vector<std::string>(3, "OK"));
  EXPECT_EQ(jogo.atendidas(), 15);
  EXPECT_GE(jogo.maximo_na_fila(), 1);
  EXPECT_LE(jogo.maximo_na_fila(), 4);
}

// A game that keeps its connections is not held back: once a kept connection has served a second
// call, eight calls run side by side on eight connections.
TEST(HttpNoLaco, JogoQueGuardaAsConexoesNaoEsperaVez) {
  std::atomic<int> juntas{0};
  pares::ServidorHttp srv([&juntas](const pares::Pedido& p) {
    pares::Resposta r;
    r.corpo = p.corpo;
    if (p.corpo.starts_with("t=")) {
      ++juntas;
      const auto limite = std::chrono::steady_clock::now() + 60s;  // only a test gone wrong reaches it
      while (juntas < 8 && std::chrono::steady_clock::now() < limite) std::this_thread::sleep_for(1ms);
    }
    return r;
  });
  nucleo::Laco laco;
  EXPECT_EQ(no_laco(laco, get(srv.base() + "/")).status, 200);
  EXPECT_EQ(no_laco(laco, get(srv.base() + "/")).status, 200);
  EXPECT_EQ(srv.conexoes(), 1);  // the second call went over the first one's connection
  std::vector<PedidoHttp> pedidos;
  std::vector<std::string> esperados;
  for (int i = 0; i < 8; ++i) {
    pedidos.push_back(plataforma::pedido_formulario(srv.base() + "/", {{"t", std::to_string(i)}}));
    esperados.push_back("t=" + std::to_string(i));
  }
  EXPECT_EQ(lado_a_lado(laco, std::move(pedidos)), esperados);
  EXPECT_EQ(srv.maximo_em_andamento(), 8);
}

// A call of the loop waiting for its turn behind four blocking calls on worker threads: the place a
// worker gives back wakes it on its own loop, and it is answered.
TEST(HttpNoLaco, VezDevolvidaPorOutraThreadAcordaOLaco) {
  std::atomic<bool> soltar{false};
  pares::ServidorHttp srv([&soltar](const pares::Pedido& p) {
    pares::Resposta r;
    r.corpo = p.alvo == "/laco" && soltar ? "/laco depois" : p.alvo;
    r.fechar_depois = true;  // each call a new connection: the places count
    const auto limite = std::chrono::steady_clock::now() + 60s;  // only a test gone wrong reaches it
    while (p.alvo == "/bloqueante" && !soltar && std::chrono::steady_clock::now() < limite)
      std::this_thread::sleep_for(1ms);
    return r;
  });
  nucleo::Laco laco;
  EXPECT_EQ(no_laco(laco, get(srv.base() + "/")).corpo, "/");  // the game is known to close them
  std::vector<std::string> bloqueantes(4);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < bloqueantes.size(); ++i)
    threads.emplace_back([&, i] { bloqueantes[i] = plataforma::http_executar_com_vaga(get(srv.base() + "/bloqueante")).corpo; });
  const auto limite = std::chrono::steady_clock::now() + 60s;
  while (srv.em_andamento() < 4 && std::chrono::steady_clock::now() < limite) std::this_thread::sleep_for(1ms);
  ASSERT_EQ(srv.em_andamento(), 4);
  // The workers' answers come once the loop's call is under way, waiting for its turn.
  std::thread soltador([&soltar] {
    const auto limite = std::chrono::steady_clock::now() + 60s;
    while (plataforma::http_no_laco_em_andamento() < 1 && std::chrono::steady_clock::now() < limite)
      std::this_thread::sleep_for(1ms);
    std::this_thread::sleep_for(50ms);
    soltar = true;
  });
  PedidoHttp p = get(srv.base() + "/laco");
  p.tempo_conexao = 5s;
  EXPECT_EQ(no_laco(laco, p).corpo, "/laco depois");
  soltador.join();
  for (auto& t : threads) t.join();
  EXPECT_EQ(bloqueantes, std::vector<std::string>(4, "/bloqueante"));
}

// A call waiting for its turn behind four that the game never answers: its task's cancellation
// ends it at once, and its connection time bounds the wait with a time-out.
TEST(HttpNoLaco, EsperaPelaVezCortavelELimitadaPeloTempoDeConexao) {
  JogoMudo mudo;
  const std::string base = mudo.base;
  std::vector<PedidoHttp> pedidos = iguais(base, 6, 2s, 1s);
  pedidos[5].tempo_conexao = 300ms;
  nucleo::Laco laco;
  EXPECT_EQ(lado_a_lado(laco, std::move(pedidos), {4}),
            (std::vector<std::string>{"sem resposta", "sem resposta", "sem resposta", "sem resposta", "cancelada", "sem vez"}));
  // The places came back: the next call waits for nobody and meets the game's silence itself.
  PedidoHttp depois = get(base);
  depois.tempo_sem_dados = 200ms;
  const auto f = falha_no_laco(laco, depois);
  ASSERT_TRUE(f);
  EXPECT_NE(std::string(f->what()).find("nada recebido"), std::string::npos) << f->what();
}

// A game whose listen queue is full (it accepts nothing): the kernel drops every further SYN, so a
// new connection stays unmade. The request goes out with the connection's end, and the wait to
// send it is the wait for the connection: bounded by the connection's time and cancellable; and a
// request larger than what the first send takes arrives whole over a fresh connection.
#if defined(__linux__)
// This process's descriptor of its connection to 127.0.0.1:`porta`, or none when it has none.
std::optional<int> fd_da_conexao(unsigned short porta) {
  std::error_code erro;
  for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd", erro)) {
    int fd = -1;
    try {
      fd = std::stoi(e.path().filename().string());
    } catch (...) {
      continue;
    }
    sockaddr_in a{};
    socklen_t n = sizeof a;
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&a), &n) != 0 || a.sin_family != AF_INET) continue;
    if (ntohs(a.sin_port) != porta || a.sin_addr.s_addr != htonl(INADDR_LOOPBACK)) continue;
    return fd;
  }
  return std::nullopt;
}

// The descriptor flags (F_GETFD) and status flags (F_GETFL) of this process's connection to
// 127.0.0.1:`porta`, or none when it has none.
std::optional<std::pair<int, int>> bandeiras_da_conexao(unsigned short porta) {
  const auto fd = fd_da_conexao(porta);
  if (!fd) return std::nullopt;
  return std::make_pair(::fcntl(*fd, F_GETFD), ::fcntl(*fd, F_GETFL));
}

// A new connection is made non-blocking and closed on exec from the start (a child process must
// not keep the game's connection open), and it still reads the end of the stream: an answer
// without a length ends with the peer's close, and a peer that closes without answering is told
// apart from one that answered.
TEST(HttpNoLaco, ConexaoNovaNaoPassaAosFilhosEVeOFimDoFluxo) {
  std::mutex m;
  std::vector<std::optional<std::pair<int, int>>> vistas;
  unsigned short porta = 0;
  pares::TcpRoteirizado par([&](pares::LadoTcp& l) {
    const std::string cabeca = l.ler_cabecalho();
    {
      std::lock_guard g(m);
      vistas.push_back(bandeiras_da_conexao(porta));
    }
    if (cabeca.find("GET /mudo ") == std::string::npos)
      l.escrever("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\naté o fim");
    l.fechar();
  });
  porta = par.porta();
  nucleo::Laco laco;
  const std::string base = "http://127.0.0.1:" + std::to_string(porta);
  EXPECT_EQ(no_laco(laco, get(base + "/")).corpo, "até o fim");
  auto mudo = falha_no_laco(laco, get(base + "/mudo"));
  ASSERT_TRUE(mudo);
  EXPECT_EQ(mudo->tipo(), ErroHttp::Tipo::conexao);
  EXPECT_NE(std::string(mudo->what()).find("Empty reply from server"), std::string::npos) << mudo->what();
  std::lock_guard g(m);
  ASSERT_EQ(vistas.size(), 2u);
  for (const auto& v : vistas) {
    ASSERT_TRUE(v) << "the program's end of the connection was not found";
    EXPECT_TRUE(v->first & FD_CLOEXEC) << v->first;
    EXPECT_TRUE(v->second & O_NONBLOCK) << v->second;
  }
}

// Whether this process's connection to 127.0.0.1:`porta` has TCP_NODELAY; none when it has none.
std::optional<bool> sem_nagle(unsigned short porta) {
  const auto fd = fd_da_conexao(porta);
  int v = 0;
  socklen_t t = sizeof v;
  if (!fd || ::getsockopt(*fd, IPPROTO_TCP, TCP_NODELAY, &v, &t) != 0) return std::nullopt;
  return v != 0;
}

// Nagle's rule could hold back a request that follows another on a kept connection, or the tail of
// one longer than a segment: each of those is sent with TCP_NODELAY already on.
TEST(HttpNoLaco, PedidoQueONagleSegurariaVaiSemAtraso) {
  std::mutex m;
  std::vector<std::pair<std::string, std::optional<bool>>> vistos;  // path, TCP_NODELAY on arrival
  unsigned short porta = 0;
  pares::TcpRoteirizado par([&](pares::LadoTcp& l) {
    for (;;) {
      const std::string cabeca = l.ler_cabecalho();
      if (cabeca.empty()) return;
      const auto cl = cabeca.find("Content-Length: ");
      if (cl != std::string::npos) l.ler(std::stoul(cabeca.substr(cl + 16)));
      const std::string alvo = cabeca.substr(cabeca.find(' ') + 1, cabeca.find(' ', cabeca.find(' ') + 1) - cabeca.find(' ') - 1);
      {
        std::lock_guard g(m);
        vistos.emplace_back(alvo, sem_nagle(porta));
      }
      const bool fecha = alvo == "/fecha";
      l.escrever(std::string("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n") + (fecha ? "Connection: close\r\n" : "") + "\r\nok");
      if (fecha) break;
    }
    l.fechar();
  });
  porta = par.porta();
  const std::string base = "http://127.0.0.1:" + std::to_string(porta);
  nucleo::Laco laco;
  PedidoHttp grande = plataforma::pedido_formulario(base + "/grande", {{"command", std::string(2000, 'g')}});
  PedidoHttp fecha = get(base + "/fecha");
  for (const PedidoHttp& p : {get(base + "/primeiro"), get(base + "/segundo"), fecha, grande, get(base + "/depois")})
    EXPECT_EQ(no_laco(laco, p).corpo, "ok") << p.url;
  std::lock_guard g(m);
  ASSERT_EQ(vistos.size(), 5u);
  // The first request of a connection, within one segment, may go either way; every other is sent
  // with the delay off.
  for (std::size_t i = 1; i < vistos.size(); ++i) {
    ASSERT_TRUE(vistos[i].second) << vistos[i].first << ": the program's end of the connection was not found";
    EXPECT_TRUE(*vistos[i].second) << vistos[i].first;
  }
}
#endif

TEST(HttpNoLaco, ConexaoNovaSemFazerEPedidoMaiorQueOPrimeiroEnvio) {
  boost::asio::io_context io;
  boost::asio::ip::tcp::acceptor cheio(io);
  cheio.open(boost::asio::ip::tcp::v4());
  cheio.bind({boost::asio::ip::make_address("127.0.0.1"), 0});
  cheio.listen(0);
  const std::string base = "http://127.0.0.1:" + std::to_string(cheio.local_endpoint().port()) + "/";
  // The queue takes one connection; the others fill its SYN side and overflow it.
  std::vector<boost::asio::ip::tcp::socket> enchimento;
  for (int i = 0; i < 4; ++i) {
    enchimento.emplace_back(io);
    // Started (the SYN goes at once) and never waited for: `io` does not run.
    enchimento.back().async_connect(cheio.local_endpoint(), [](boost::system::error_code) {});
  }
  std::this_thread::sleep_for(200ms);
  nucleo::Laco laco;
  const auto so = so_a_chamada(laco);
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(lado_a_lado(laco, iguais(base, 2, 2s, 30s), {0}), (std::vector<std::string>{"cancelada", "sem vez"}));
  const auto passou = std::chrono::steady_clock::now() - t0;
  EXPECT_GE(passou, 1900ms);
  EXPECT_LT(passou, antes_de(30s, so));  // the connection's time ended it, not the wait for data

  // The peer reads nothing for a while: the first send fills what its queue takes, the rest goes after.
  const std::string corpo(4u << 20, 'c');
  pares::TcpRoteirizado par([&](pares::LadoTcp& l) {
    std::this_thread::sleep_for(300ms);
    const std::string cabeca = l.ler_cabecalho();
    const bool inteiro = cabeca.find("Content-Length: " + std::to_string(corpo.size()) + "\r\n") != std::string::npos &&
                         l.ler(corpo.size()) == corpo;
    const std::string r = inteiro ? "inteiro" : "cortado";
    l.escrever("HTTP/1.1 200 OK\r\nContent-Length: 7\r\nConnection: close\r\n\r\n" + r);
    l.fechar();
  });
  PedidoHttp grande = get("http://127.0.0.1:" + std::to_string(par.porta()) + "/");
  grande.metodo = "POST";
  grande.corpo = corpo;
  EXPECT_EQ(no_laco(laco, grande).corpo, "inteiro");
}

// A loop destroyed while one call waits for its turn behind four that hold the places: the
// waiter's frame goes with the loop and takes itself out of the turn, so no place is given to a
// call that no longer exists (and no wake-up goes to the loop that is gone). The places all come
// back: four calls on a new loop each get one at once.
TEST(HttpNoLaco, LacoDestruidoComChamadaNaVezDevolveOsLugares) {
  JogoMudo mudo;
  const std::string base = mudo.base;
  {
    nucleo::Laco laco;
    nucleo::rodar_ate(laco, [](std::string base) -> nucleo::awaitable<void> {
      for (int i = 0; i < 5; ++i) {
        auto um = [](std::string url) -> nucleo::awaitable<void> {
          PedidoHttp p = get(url);
          p.tempo_conexao = 30s;
          p.tempo_sem_dados = 30s;
          auto aw = plataforma::http_no_laco(std::move(p));
          co_await std::move(aw);
        };
        nucleo::spawn(um(base));
      }
      // Four connected and waiting for an answer, the fifth waiting for its turn.
      while (plataforma::http_no_laco_em_andamento() < 5) {
        auto d = nucleo::dormir(0.01);
        co_await std::move(d);
      }
      auto d = nucleo::dormir(0.1);
      co_await std::move(d);
    }(base));
  }
  EXPECT_EQ(plataforma::http_no_laco_em_andamento(), 0u);
  nucleo::Laco outro;
  EXPECT_EQ(lado_a_lado(outro, iguais(base, 4, 300ms, 300ms)), std::vector<std::string>(4, "sem resposta"));
}

}  // namespace

#if defined(__linux__)
namespace {

// One line of /proc/net/tcp: a TCP socket of this machine.
struct SoqueteTcp {
  unsigned porta_local = 0, porta_remota = 0;
  std::string estado;  // "01" established, "02" still sending its SYN ...
  double proximo_envio_s = 0;  // until the kernel sends the SYN again
  unsigned long long inode = 0;  // the socket's own number, never given to another while it lives
};

// This machine's sockets connected or connecting to 127.0.0.1:`porta`.
std::vector<SoqueteTcp> soquetes_para(unsigned short porta) {
  char remoto_esperado[16];
  std::snprintf(remoto_esperado, sizeof remoto_esperado, "0100007F:%04X", porta);
  std::vector<SoqueteTcp> r;
  std::ifstream f("/proc/net/tcp");
  std::string linha;
  std::getline(f, linha);  // the titles
  while (std::getline(f, linha)) {
    std::istringstream in(linha);
    std::string sl, local, remoto, estado, filas, relogio, reenvios, uid, espera, inode;
    if (!(in >> sl >> local >> remoto >> estado >> filas >> relogio >> reenvios >> uid >> espera >> inode)) continue;
    if (remoto != remoto_esperado) continue;
    const double ate = static_cast<double>(std::stoul(relogio.substr(relogio.find(':') + 1), nullptr, 16)) /
                       static_cast<double>(::sysconf(_SC_CLK_TCK));
    r.push_back({static_cast<unsigned>(std::stoul(local.substr(local.find(':') + 1), nullptr, 16)), porta, estado,
                 ate, std::stoull(inode)});
  }
  return r;
}

// A game that stopped (a hung process): its listen queue holds one connection it never takes, so
// the kernel drops every new SYN; once told to serve it drops that one and answers each request
// with its path, closing the connection, and tells which client socket each path came from.
class JogoParado {
 public:
  JogoParado() {
    aceitador_.listen(0);
    enchimento_.connect(aceitador_.local_endpoint());  // the queue's one place: it fills it
    aceitador_.non_blocking(true);
  }
  ~JogoParado() {
    parar_ = true;
    if (thread_.joinable()) thread_.join();
  }
  unsigned short porta() const { return aceitador_.local_endpoint().port(); }
  // Returns once the queue's place is free again.
  void servir() {
    boost::system::error_code ec;
    enchimento_.close(ec);
    std::promise<void> livre;
    thread_ = std::thread([this, &livre] {
      bool primeira = true;
      while (!parar_) {
        boost::system::error_code e;
        boost::asio::ip::tcp::socket s = aceitador_.accept(e);
        if (e) {
          std::this_thread::sleep_for(5ms);
          continue;
        }
        if (std::exchange(primeira, false)) livre.set_value();
        s.non_blocking(false, e);
        boost::asio::streambuf buf;
        boost::asio::read_until(s, buf, "\r\n\r\n", e);
        if (e) continue;  // the connection that filled the queue
        std::string cabeca{std::istreambuf_iterator<char>(&buf), {}};
        const std::string alvo = cabeca.substr(4, cabeca.find(' ', 4) - 4);
        const unsigned de = s.remote_endpoint(e).port();
        for (const SoqueteTcp& t : soquetes_para(porta()))
          if (t.porta_local == de) {
            std::lock_guard g(m_);
            inodes_[alvo] = t.inode;
          }
        boost::asio::write(s, boost::asio::buffer("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(alvo.size()) +
                                                  "\r\nConnection: close\r\n\r\n" + alvo), e);
      }
    });
    livre.get_future().wait();
  }
  // The client socket the request for `alvo` came over.
  std::optional<unsigned long long> soquete_de(const std::string& alvo) const {
    std::lock_guard g(m_);
    auto it = inodes_.find(alvo);
    return it == inodes_.end() ? std::nullopt : std::optional<unsigned long long>(it->second);
  }

 private:
  boost::asio::io_context io_;
  boost::asio::ip::tcp::acceptor aceitador_{io_, {boost::asio::ip::make_address("127.0.0.1"), 0}};
  boost::asio::ip::tcp::socket enchimento_{io_};
  std::atomic<bool> parar_{false};
  mutable std::mutex m_;
  std::map<std::string, unsigned long long> inodes_;
  std::thread thread_;
};

}  // namespace

// A call whose SYN a stopped game's full queue dropped waits for the kernel to send it again, up
// to 8 s and more apart once the game has been stopped a few seconds. Once the game answers
// another call, that wait ends: the call is made again on a fresh connection at once (its request
// had not gone), instead of waiting for its SYN to go again.
TEST(HttpNoLaco, RespostaDoJogoRefazConexaoQueEsperavaOSyn) {
  JogoParado jogo;
  const std::string base = "http://127.0.0.1:" + std::to_string(jogo.porta());
  unsigned long long parado = 0;
  nucleo::Laco laco;
  std::string a, b;
  nucleo::rodar_ate(laco, [](JogoParado& jogo, std::string base, unsigned long long& parado, std::string& a,
                             std::string& b) -> nucleo::awaitable<void> {
    PedidoHttp pa = get(base + "/a");
    pa.tempo_conexao = pa.tempo_sem_dados = 60s;
    auto ta = nucleo::spawn([](PedidoHttp p, std::string& fim) -> nucleo::awaitable<void> {
      auto aw = plataforma::http_no_laco(std::move(p));
      fim = (co_await std::move(aw)).corpo;
    }(std::move(pa), a));
    // The call's SYN was dropped, and the kernel sends it again only 2 s or more from now.
    const auto limite = std::chrono::steady_clock::now() + 60s;
    for (;;) {
      std::vector<SoqueteTcp> syn;
      for (const SoqueteTcp& t : soquetes_para(jogo.porta()))
        if (t.estado == "02") syn.push_back(t);
      if (syn.size() == 1 && syn[0].proximo_envio_s >= 2.0) {
        parado = syn[0].inode;
        break;
      }
      if (std::chrono::steady_clock::now() > limite) co_return;
      co_await nucleo::dormir(0.02);
    }
    jogo.servir();
    auto aw = plataforma::http_no_laco(get(base + "/b"));
    b = (co_await std::move(aw)).corpo;
    auto fim = ta.aguardar_fim();
    co_await std::move(fim);
  }(jogo, base, parado, a, b));
  ASSERT_NE(parado, 0u) << "the call's SYN was never seen waiting";
  EXPECT_EQ(b, "/b");
  EXPECT_EQ(a, "/a");
  ASSERT_TRUE(jogo.soquete_de("/a"));
  EXPECT_NE(*jogo.soquete_de("/a"), parado) << "the call waited for its own SYN to go again";
}
#endif
