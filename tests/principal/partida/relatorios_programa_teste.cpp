// The report queue as the program plugs it: whichever way the streamer's name became known (the
// settings at the start, a later change, the player the game's log showed, a card handle), the
// first report filed after it already has the name taken out, by each road a report comes in.
#include "principal/partida/relatorios_programa.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "nucleo/laco.hpp"
#include "nucleo/relogio.hpp"
#include "nucleo/tarefas.hpp"
#include "pares/central_falsa.hpp"
#include "plataforma/ambiente.hpp"
#include "principal/comum/compartilhado.hpp"
#include "principal/comum/mcv.hpp"
#include "principal/comum/tarefa_longa.hpp"
#include "principal/config/config.hpp"
#include "principal/painel/ganchos_painel.hpp"
#include "programa/relatorios/relatos.hpp"
#include "tests/principal/apoio/ambiente_diario.hpp"

namespace {

using json = nlohmann::ordered_json;
using namespace principal;

struct RelatoriosDoPrograma : teste::AmbienteDiario {
  void SetUp() override {
    teste::AmbienteDiario::SetUp();
    MCV().zerar();
    CFG().trocar(json{{"jogador", "Streamer01"}});
    USO.definir_cfg(CFG().ler());
  }
  void TearDown() override {
    MCV().zerar();
    programa::relatos::definir_nomes(json::array());
    teste::AmbienteDiario::TearDown();
  }
};

struct CasoNomeDoStreamer {
  const char* como;
  const char* nome;
  // Makes the name known; `antes`: before the queue is made at the start.
  bool antes;
  std::function<void(const std::string&)> tornar_conhecido;
};

TEST_F(RelatoriosDoPrograma, NomeConhecidoDeQualquerJeitoSaiDoPrimeiroRelato) {
  const std::vector<CasoNomeDoStreamer> casos = {
      {"ajuste na partida", "Zephyrine", true,
       [](const std::string& n) { CFG().trocar(json{{"jogador", n}}); }},
      {"ajuste mudado depois", "Quillonar", false,
       [](const std::string& n) { CFG().alterar([&](json& c) { c["jogador"] = n; }); }},
      {"jogador visto no log do jogo", "Marvolino", false,
       [](const std::string& n) { MCV().por(&DadosMCV::jogador_log, JogadorLog{n, teste::T_BASE, true}); }},
      {"apelido do Meu card", "Tindravel", false,
       [](const std::string& n) { CFG().alterar([&](json& c) { c["meu_card"] = {{"ats", {{"tiktok", n}}}}; }); }},
  };
  ligar_relatorios();
  bool criada = false;
  for (const auto& c : casos) {
    SCOPED_TRACE(c.como);
    const std::string nome = c.nome;
    if (c.antes) c.tornar_conhecido(nome);
    if (!criada) {
      criar_relatos();
      criada = true;
    }
    if (!c.antes) c.tornar_conhecido(nome);
    RELATOS().limpar();

    // A program error from the diary, and a person's report from the panel.
    ASSERT_TRUE(GANCHOS.relatos_registrar("EXCECAO", "falhou ao abrir o mundo de " + nome + " agora"));
    const std::string codigo = relato_pessoa("o mundo de " + nome + " sumiu");
    EXPECT_EQ(codigo.rfind("VZT-", 0), 0u) << codigo;
    const auto p = RELATOS().pendentes();
    ASSERT_EQ(p.size(), 2u);
    for (const auto& r : p) {
      SCOPED_TRACE(r.tag);
      EXPECT_EQ(r.resumo.find(nome), std::string::npos) << r.resumo;
      EXPECT_EQ(r.detalhe.find(nome), std::string::npos) << r.detalhe;
      EXPECT_NE(r.resumo.find("<jogador>"), std::string::npos) << r.resumo;
    }
    // And the file the queue keeps on disk.
    const std::string arquivo = teste::ler(RELATOS().arquivo());
    EXPECT_EQ(arquivo.find(nome), std::string::npos) << arquivo;
  }
}

#ifdef VANTIRO_REDE_TESTE
// The computer's clock set back an hour after a batch went: the next ordinary report still goes
// 600 s of time passed later (120 looks of 5 s), not an hour after that.
TEST_F(RelatoriosDoPrograma, EnvioAtravessaUmAcertoDoRelogio) {
  pares::CentralFalsa central{pasta.caminho() / "central"};
  plataforma::definir_variavel("QZV_CENTRAL", central.base());
  plataforma::definir_variavel("QZV_CENTRAL_CA", central.ca());
  auto relogio = std::make_shared<nucleo::RelogioManual>();
  nucleo::TrocaRelogio troca(relogio);
  ligar_relatorios();
  criar_relatos();
  std::vector<TarefaLonga> longas;
  tarefas_relatorios(longas);
  ASSERT_EQ(longas.size(), 1u);
  nucleo::Laco laco;
  nucleo::ConjuntoTarefas tarefas;
  laco.postar([&] { nucleo::spawn(longas[0].fn(), &tarefas); });
  // One look of the sender: the clock moved to it, then the look over and the next one waiting.
  auto olhar = [&] {
    laco.rodar_ate([&] { return relogio->pendentes() > 0; });
    relogio->avancar(5.0);
    laco.rodar_ate([&] { return relogio->pendentes() > 0; });
  };
  auto enviados = [&] { return central.pedidos_de("/relato/anonimo").size(); };
  ASSERT_TRUE(GANCHOS.relatos_registrar("EXCECAO", "falhou ao abrir o primeiro mundo"));
  olhar();
  ASSERT_EQ(enviados(), 1u);
  ASSERT_TRUE(GANCHOS.relatos_registrar("EXCECAO", "falhou ao salvar o segundo mundo"));
  relogio->acertar_parede(-3600.0);
  int olhadas = 0;
  while (enviados() < 2 && olhadas < 130) {
    olhar();
    ++olhadas;
  }
  EXPECT_EQ(enviados(), 2u);
  EXPECT_EQ(olhadas, 120);
  tarefas.cancelar_todas();
  laco.rodar_ate([&] { return tarefas.tamanho() == 0; });
  plataforma::remover_variavel("QZV_CENTRAL");
  plataforma::remover_variavel("QZV_CENTRAL_CA");
}
#endif

}  // namespace

// When the sender's look sends: the first look and one asked for at once always; an ordinary
// report every 600 s whatever the refusals; an urgent one at every look until a batch is refused,
// then 30 s, 60 s, 120 s ... apart, never further than the 600 s of an ordinary one.
TEST(EnvioDosRelatos, EsperaDobraACadaRecusaDoUrgente) {
  struct Caso {
    double ultima, agora;
    bool urgente;
    int recusas;
    bool envia;
  };
  const Caso casos[] = {
      {0.0, 5.0, false, 0, true},      {0.0, 5.0, true, 9, true},       {100.0, 105.0, false, 0, false},
      {100.0, 700.0, false, 0, true},  {100.0, 105.0, true, 0, true},   {100.0, 129.0, true, 1, false},
      {100.0, 130.0, true, 1, true},   {100.0, 159.0, true, 2, false},  {100.0, 160.0, true, 2, true},
      {100.0, 699.0, true, 12, false}, {100.0, 700.0, true, 12, true},  {100.0, 400.0, false, 1, false},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(std::to_string(c.agora - c.ultima) + " s, urgente " + std::to_string(c.urgente) + ", recusas " +
                 std::to_string(c.recusas));
    EXPECT_EQ(hora_de_enviar(c.ultima, c.agora, c.urgente, c.recusas), c.envia);
  }
  EXPECT_EQ(espera_apos_recusas(0), 0.0);
  EXPECT_EQ(espera_apos_recusas(3), 120.0);
  EXPECT_EQ(espera_apos_recusas(100), 600.0);
}
