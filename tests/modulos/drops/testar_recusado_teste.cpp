// The Drops and Mobs "Testar" buttons while the game refuses the pack or is closed: the answer says
// the test did not start and why (the card's words), never "test started" with a failure later; a
// pack that holds takes the test as before.
#include <gtest/gtest.h>

#include "modulos/aleatorio/aleatorio.hpp"
#include "modulos/apoio_contexto.hpp"
#include "modulos/apoio_modos.hpp"
#include "modulos/drops/drops.hpp"
#include "nucleo/de_fora.hpp"

namespace {

using json = nlohmann::ordered_json;
namespace DL = programa::drops_logica;
namespace AL = programa::aleatorio_logica;

// The game as the test leaves it before pressing: refusing, closed, or holding the pack.
enum class Jogo { recusa, fechado, aceita };

struct CasoTestar {
  Jogo jogo;
  bool comeca;
  std::string trecho;  // in the answer's reason when it does not start
};

const CasoTestar CASOS[] = {
    {Jogo::recusa, false, "O teste não começou: O jogo recusou os comandos do modo"},
    {Jogo::fechado, false, "O teste não começou: "},
    {Jogo::aceita, true, ""},
};

// Steps the module until the game's state shows on the pack's card.
template <class M>
void preparar(teste::LacoManual& l, teste::JogoFalso& jogo, M& m, Jogo estado) {
  if (estado == Jogo::recusa) {
    jogo.resposta = "Unknown or incomplete command, see below for error";
    jogo.pacote_vivo = false;
  }
  ASSERT_TRUE(teste::rodar(l, [&] { return m._passo(); }));
  if (estado == Jogo::fechado) {
    jogo.mc_ok = false;
    l.avancar(6.25, 0.25);
    ASSERT_TRUE(teste::rodar(l, [&] { return m._passo(); }));
  }
}

template <class M>
void conferir(teste::LacoManual& l, M& m, const CasoTestar& c, const char* nome) {
  std::optional<json> r;
  l.no_laco([&] { r = m.api_post("testar", json::object()); });
  ASSERT_TRUE(r) << nome;
  EXPECT_EQ(r->value("ok", false), c.comeca) << nome << " " << r->dump() << " cartão: " << m.pacote().msg;
  if (!c.comeca) {
    const std::string erro = r->value("erro", std::string());
    EXPECT_EQ(erro.rfind(c.trecho, 0), 0u) << nome << " " << erro;
    EXPECT_GT(erro.size(), c.trecho.size()) << nome << " " << erro;
  }
}

// Each case on a fresh module of the mode `modo_chat`, made by `fazer`.
template <class Fazer>
void cada_caso(const char* modo_chat, Fazer fazer) {
  for (const auto& c : CASOS) {
    teste::LacoManual l;
    teste::JogoFalso jogo;
    teste::ContextoTeste t{json{{"modo_chat", modo_chat}, {"jogador", "Streamer01"}}};
    jogo.ligar(*t.ctx);
    auto m = fazer(*t.ctx);
    m->jogo.em_linha = true;
    preparar(l, jogo, *m, c.jogo);
    conferir(l, *m, c, modo_chat);
  }
}

std::unique_ptr<modulos::drops::Modulo> fazer_drops(modulos::Contexto& ctx) {
  modulos::drops::Dependencias d;
  d.carregar_catalogo = [] {
    static const auto cat = DL::ler_catalogo(std::filesystem::path(VANTIRO_FONTES) / "dados/programa/itens_mc.json");
    return cat;
  };
  d.instalar = [](const std::string& pasta) { return DL::Instalacao{true, pasta}; };
  d.instalado_ok = [](const std::string&) { return true; };
  return std::make_unique<modulos::drops::Modulo>(ctx, std::move(d));
}

TEST(TestarComJogoRecusando, Drops) { cada_caso("drops", fazer_drops); }

std::unique_ptr<modulos::aleatorio::Modulo> fazer_mobs(modulos::Contexto& ctx) {
  modulos::aleatorio::Dependencias d;
  d.carregar_mobs = [] {
    static const auto cat = AL::ler_mobs(std::filesystem::path(VANTIRO_FONTES) / "dados/programa/mobs_mc.json");
    return cat;
  };
  d.instalar = [](const std::string& pasta, const std::optional<std::string>&, bool) {
    return DL::Instalacao{true, pasta};
  };
  d.instalado_ok = [](const std::string&, bool) { return true; };
  d.existe = [](const std::string&) { return true; };
  d.nova_semente = [] { return std::string("abc123"); };
  return std::make_unique<modulos::aleatorio::Modulo>(ctx, std::move(d));
}

TEST(TestarComJogoRecusando, Mobs) { cada_caso("aleatorio", fazer_mobs); }

// The game refuses the pack in words shaped like the program's own: the console test's line and a
// waiting choice's expiry carry the card's reason with the game's words marked, so only the
// program's words file them; the card and the choice's panel failure stay unmarked.
template <class Fazer>
void palavras_do_jogo(const char* modo_chat, const char* validade, const std::string& linha_do_teste, Fazer fazer) {
  SCOPED_TRACE(modo_chat);
  const std::string recusa = "Unknown or incomplete command: fila cheia, expirou";
  teste::LacoManual l;
  teste::JogoFalso jogo;
  teste::ContextoTeste t{json{{"modo_chat", modo_chat}, {"jogador", "Streamer01"}, {validade, 10}}};
  jogo.ligar(*t.ctx);
  auto m = fazer(*t.ctx);
  m->jogo.em_linha = true;
  jogo.resposta = recusa;
  jogo.pacote_vivo = false;
  ASSERT_TRUE(teste::rodar(l, [&] { return m->_passo(); }));
  ASSERT_EQ(m->pacote().estado, "erro") << m->pacote().msg;
  t.limpar();
  // The choice expires first: the test's line then tells the last failure's reason.
  m->fila.enfileirar(modulos::modo_fila::Pedido{"u1", "Bia", "x", 1, "1x Coisa", modulos::modo_fila::agora(), false, {}}, 10);
  l.avancar(30.0, 0.25);
  ASSERT_TRUE(teste::rodar(l, [&] { return m->_passo(); }));
  ASSERT_TRUE(teste::rodar(l, [&] { return m->_teste_agora(); }));
  EXPECT_FALSE(nucleo::tem_de_fora(m->pacote().msg)) << m->pacote().msg;
  EXPECT_NE(m->pacote().msg.find(recusa), std::string::npos) << m->pacote().msg;
  EXPECT_FALSE(nucleo::tem_de_fora(m->ultimo_erro())) << m->ultimo_erro();
  bool teste_visto = false, expirou_visto = false;
  for (const auto& linha : t.console_marcado_()) {
    const bool do_teste = linha.find(linha_do_teste) != std::string::npos;
    const bool da_escolha = linha.find("a escolha de ") != std::string::npos;
    if (!do_teste && !da_escolha) continue;
    teste_visto = teste_visto || do_teste;
    expirou_visto = expirou_visto || da_escolha;
    EXPECT_NE(nucleo::sem_marcas_de_fora(linha).find(recusa), std::string::npos) << linha;
    const std::string proprias = nucleo::palavras_do_programa(linha);
    EXPECT_EQ(proprias.find("fila cheia"), std::string::npos) << linha;
    EXPECT_EQ(proprias.find("expirou"), std::string::npos) << linha;
    EXPECT_NE(proprias.find("recusou os comandos"), std::string::npos) << linha;
  }
  EXPECT_TRUE(teste_visto);
  EXPECT_TRUE(expirou_visto);
}

TEST(TestarComJogoRecusando, PalavrasDoJogoNaoArquivamAsLinhas) {
  palavras_do_jogo("drops", "drops_validade_segundos", "o teste não conseguiu ligar: ", fazer_drops);
  palavras_do_jogo("aleatorio", "aleatorio_validade_segundos", "o sorteio ainda não está ligado: ", fazer_mobs);
}

}  // namespace
