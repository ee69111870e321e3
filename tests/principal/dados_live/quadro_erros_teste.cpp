// The error board: phrases by rule, merging of close repeats, the size limit, the link to the
// gift's record and the tray notices.
#include <gtest/gtest.h>

#include "principal/comum/compartilhado.hpp"
#include "principal/dados_live/quadro_erros.hpp"
#include "principal/comum/relato_falha.hpp"
#include "principal/diario/diario.hpp"
#include "principal/diario/eventos.hpp"
#include "tests/principal/apoio/ambiente_diario.hpp"

namespace {

using json = nlohmann::ordered_json;
using namespace principal;

class Quadro : public teste::AmbienteDiario {
 protected:
  void SetUp() override {
    AmbienteDiario::SetUp();
    std::lock_guard lk(PN.PN_LOCK);
    PN.erros = json::array();
    PN.por_ev = json::object();
    PN.seq = 0;
    quadro_aviso_bandeja.ligar([this](std::string_view t, std::string_view c) {
      avisos.push_back(std::string(t) + " | " + std::string(c));
    });
  }
  void TearDown() override {
    quadro_aviso_bandeja.desligar();
    AmbienteDiario::TearDown();
  }
  json erros() {
    std::lock_guard lk(PN.PN_LOCK);
    return PN.erros;
  }
  static std::unique_ptr<Evento> ev(long long id, std::string kind, std::string who) {
    auto e = std::make_unique<Evento>();
    e->id = id;
    e->kind = std::move(kind);
    e->who = std::move(who);
    return e;
  }
  std::vector<std::string> avisos;
};

TEST_F(Quadro, FrasesPorRegra) {
  auto pp = ev(7, "PRESENTE", "Ana"), sp = ev(8, "SEGUIR", "Bia"), dp = ev(9, "PEDIDO", "Caio");
  const Evento &presente = *pp, &seguir = *sp, &pedido = *dp;
  struct Caso {
    const char* tag;
    std::string msg;
    const Evento* e;
    const char* titulo;
    const char* nivel;
    const char* extra;
  };
  const Caso casos[] = {
      {"CRASH-MC", "travou. SUSPEITO PRINCIPAL: bloco 'tnt' x", nullptr, "O Minecraft crashou", "r", "Último bloco pedido: tnt"},
      {"CRASH-MC", "nenhum pedido de bloco na hora", nullptr, "O Minecraft crashou", "r", "Não foi um bloco pedido"},
      {"CRASH-MC", "sem pista", nullptr, "O Minecraft crashou", "r", ""},
      {"EXCECAO", "erro de programa em handle_message: KeyError", nullptr, "Um evento da live se perdeu", "r", ""},
      {"EXCECAO", "erro de programa em Painel (foto do estado): x", nullptr, "Erro no painel", "y", ""},
      {"EXCECAO", "erro de programa em comando do painel 'x': y", nullptr, "Erro no painel", "y", ""},
      {"EXCECAO", "erro de programa em tarefa do evento #3: y", nullptr, "Uma ação parou por erro do programa", "o", ""},
      {"EXCECAO", "algo", nullptr, "O programa teve um erro interno", "o", ""},
      {"MC-CONEXAO", "o jogo\n  continua   sem responder", nullptr, "O Minecraft continua sem responder", "r",
       "Confira se o Minecraft está aberto, dentro do mundo, com o mod do TikFinity."},
      {"MC-CONEXAO", "VOLTOU a responder", nullptr, "O Minecraft voltou a responder", "y", ""},
      {"CMD", "LENTO 3.2 s", &presente, "O Minecraft demorou para responder", "y", ""},
      {"CMD", "falhou", &presente, "Um comando do presente de Ana não funcionou", "r",
       "Abra 'detalhes' para ver qual comando falhou."},
      {"CMD", "falhou", &seguir, "Um comando do aviso de seguidor de Bia não funcionou", "o", ""},
      {"CMD", "falhou", &pedido, "O bloco pedido de Caio não foi: um comando falhou", "o", ""},
      {"CMD", "falhou", nullptr, "Um comando não funcionou no Minecraft", "o", ""},
      {"ACAO", "[Chuva de TNT] sem efeito", nullptr, "A ação Chuva de TNT não fez o efeito", "r", ""},
      {"PRESENTE", "presente 'Rose' sem ação", &presente, "O presente Rose de Ana não fez nada", "r", ""},
      {"PRESENTE", "presente sem ação", nullptr, "Um presente não fez nada", "r", ""},
      {"PRESENTE", "chegou SEM nome", nullptr, "Chegou um presente sem nome", "o", ""},
      {"EXPIROU", "x", &pedido, "O pedido de bloco de Caio expirou", "y", ""},
      {"AVISO", "TikFinity indisponível agora", nullptr, "Esperando o TikFinity", "y",
       "Abra o TikFinity e conecte sua conta do TikTok."},
      {"AVISO", "Não li o arquivo x", nullptr, "Não consegui ler um arquivo do programa", "y", ""},
      {"AVISO", "qualquer coisa", nullptr, "O programa deu um aviso", "y", ""},
      {"OUTRA", "  \n primeira linha \nsegunda", nullptr, "primeira linha", "o", ""},
      {"OUTRA", "   ", nullptr, "OUTRA", "o", ""},
      {"OUTRA", std::string(120, 'x'), nullptr, "", "o", ""},
      // A long first line is cut at a word, never in the middle of one.
      {"OUTRA", "não consegui abrir a porta do programa: a ligação com o serviço ainda não está pronta neste computador",
       nullptr, "não consegui abrir a porta do programa: a ligação com o serviço ainda não está pronta…", "o", ""},
      {"PRESENTES", "catálogo de presentes: sem conexão com o TikTok (pt: sem conexão, en: sem conexão, es: sem conexão)",
       nullptr, "Não consegui baixar o catálogo de presentes do TikTok", "y",
       "Os nomes e as imagens dos presentes ficam os da última vez. O programa tenta de novo sozinho."},
      {"PRESENTES", "catálogo de presentes: não consegui gravar (disco cheio)", nullptr,
       "Não consegui salvar o catálogo de presentes", "y", ""},
      {"COPIA", "A cópia de segurança foi restaurada: feche e abra o programa para usar os ajustes dela.", nullptr,
       "A cópia de segurança foi restaurada: feche e abra o programa", "r",
       "Até lá, nenhuma mudança de ajuste é feita nem salva."},
  };
  for (const auto& c : casos) {
    FraseErro f = _erro_humano(c.tag, c.msg, c.e);
    const std::string titulo = *c.titulo ? c.titulo : std::string(89, 'x') + "…";
    EXPECT_EQ(f.titulo, titulo) << c.tag << " " << c.msg;
    EXPECT_EQ(f.nivel, c.nivel) << c.tag << " " << c.msg;
    EXPECT_EQ(f.extra, c.extra) << c.tag << " " << c.msg;
  }
}

// A program error's details on the board say where it happened; its chain of calls, its type and
// the library's message stay in the diary, on every road that writes one.
TEST_F(Quadro, ErroDeProgramaSemTipoNemPilhaNosDetalhes) {
  // The diary's entries reach the board as the program plugs it.
  GANCHOS.painel_erro.ligar([](std::string_view t, std::string_view m, const Evento* e) { painel_erro(t, m, e); });
  struct Desligar {
    ~Desligar() { GANCHOS.painel_erro.desligar(); }
  } desligar;
  try {
    throw std::out_of_range("map::at: key not found");
  } catch (...) {
    diario_excecao("tarefa do evento");
    painel_erro("EXCECAO", "erro interno: Exception in callback " + representacao_da_falha() + "\n" + relato_da_falha(),
                nullptr);
    painel_erro("CRASH-PROGRAMA", "o PROGRAMA parou por um erro:\n" + relato_da_falha(), nullptr);
  }
  const json q = erros();
  ASSERT_EQ(q.size(), 3u) << q.dump();
  const std::string nota = "\nOs detalhes técnicos ficaram no diário do programa.";
  EXPECT_EQ(q[0]["texto"], "erro de programa em tarefa do evento" + nota);
  EXPECT_EQ(q[1]["texto"], "erro interno: Exception in callback" + nota);
  EXPECT_EQ(q[2]["texto"], "o PROGRAMA parou por um erro" + nota);
  // The diary keeps the whole report.
  const std::string d = corpo();
  EXPECT_NE(d.find("std::out_of_range: map::at: key not found"), std::string::npos) << d;
}

TEST_F(Quadro, RepeticoesProximasJuntamOutrasNao) {
  painel_erro("CMD", "falhou a", nullptr);
  agora += 10;
  mono += 10;
  painel_erro("CMD", "falhou b", nullptr);
  agora += 31;
  mono += 31;
  painel_erro("CMD", "falhou c", nullptr);
  painel_erro("EXCECAO", "x", nullptr);  // never merged
  painel_erro("EXCECAO", "x", nullptr);
  painel_erro("MC-ERRO", "x", nullptr);
  painel_erro("MC-ERRO", "x", nullptr);
  painel_erro("RESULTADO", "nunca", nullptr);
  auto e = ev(3, "PEDIDO", "x");
  painel_erro("AVISO", "dentro de um evento", e.get());  // not on the board
  painel_erro("AVISO", "fora de evento", nullptr);
  json q = erros();
  ASSERT_EQ(q.size(), 7u) << q.dump();
  EXPECT_EQ(q[0]["n"], 2);
  EXPECT_EQ(q[0]["texto"], "falhou b");
  EXPECT_EQ(q[0]["t"], teste::T_BASE + 10);
  EXPECT_EQ(q[1]["n"], 1);
  EXPECT_EQ(q[6]["tag"], "AVISO");
  // Ids come from the panel's sequence, one per new line.
  EXPECT_EQ(q[0]["id"], 1);
  EXPECT_EQ(q[6]["id"], 7);
  // X, Y, X within 30 s: three lines.
  painel_erro("CMD", "a", nullptr);
  painel_erro("STDERR", "b", nullptr);
  painel_erro("CMD", "a", nullptr);
  EXPECT_EQ(erros().size(), 10u);
  // The computer's clock set forward an hour between two within 30 s: one line; set back an hour
  // between two 31 s apart: two lines.
  agora += 3600;
  mono += 5;
  painel_erro("CMD", "a", nullptr);
  EXPECT_EQ(erros().size(), 10u);
  EXPECT_EQ(erros().back()["n"], 2);
  agora -= 3600 - 31;
  mono += 31;
  painel_erro("CMD", "a", nullptr);
  EXPECT_EQ(erros().size(), 11u);
}

TEST_F(Quadro, LimiteDe150EVinculoAoPresente) {
  for (int i = 0; i < 151; ++i) painel_erro("X" + std::to_string(i), "m", nullptr);
  json q = erros();
  ASSERT_EQ(q.size(), 101u);
  EXPECT_EQ(q.back()["tag"], "X150");
  EXPECT_EQ(q.front()["tag"], "X50");
  {
    std::lock_guard lk(PN.PN_LOCK);
    PN.por_ev["12"] = json{{"id", 77}, {"tipo", "presente"}, {"acao", "Chuva"}};
  }
  auto e = ev(12, "PRESENTE", "Ana");
  painel_erro("CMD", "falhou", e.get());
  auto sem = ev(99, "PRESENTE", "Ana");
  painel_erro("CMD", "falhou", sem.get());  // merged: keeps the earlier pid
  q = erros();
  EXPECT_EQ(q.back()["pid"], 77);
  EXPECT_EQ(q.back()["ev"], 12);
  EXPECT_EQ(q.back()["n"], 2);
  // Both occurrences of a red CMD ask for a tray notice; a follower's orange one does not.
  auto s = ev(13, "SEGUIR", "Bia");
  painel_erro("CMD", "falhou", s.get());
  painel_erro("CRASH-MC", "SUSPEITO PRINCIPAL: bloco 'tnt'", nullptr);
  EXPECT_EQ(avisos, (std::vector<std::string>{
                        "Um comando do presente de Ana não funcionou. Abra 'detalhes' para ver qual comando falhou. | "
                        "Um comando do presente de Ana não funcionou",
                        "Um comando do presente de Ana não funcionou. Abra 'detalhes' para ver qual comando falhou. | "
                        "Um comando do presente de Ana não funcionou",
                        "O Minecraft crashou. Último bloco pedido: tnt | O Minecraft crashou"}));
}

}  // namespace
