// The dispatcher: the chain of words in order, the frame's checks, and the words of run control,
// viewers, gifts, tests, world and diary.
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <fstream>
#include <future>
#include <mutex>

#include "tests/principal/apoio/apoio_comandos.hpp"
#include "nucleo/json.hpp"
#include "nucleo/texto.hpp"
#include "principal/comum/pastas.hpp"

namespace {

using principal::Json;
using principal::LinhaResposta;
using teste_cmd::Mesa;

class Comandos : public Mesa {};

TEST_F(Comandos, CadeiaNaOrdem) {
  // Line -> the chain entry that takes it (0: the not-understood message).
  const std::vector<std::pair<std::string, int>> casos = {
      {"ajuda", 1}, {"AJUDA", 1}, {"Ajuda x", 1}, {"status", 2}, {"profundidade 10", 3},
      {"profundidade", 0}, {"bedrock sim", 4}, {"fundo NAO", 4}, {"ate_a_bedrock off", 4},
      {"bedrock talvez", 0}, {"bedrock", 0}, {"modo coluna", 5}, {"modo Relevo", 5}, {"modo x", 0},
      {"acima 3", 6}, {"acima", 0}, {"repeticao 2", 7}, {"repetidos 2", 7}, {"cooldown 5", 8},
      {"intervalo 5", 9}, {"exigir seguir", 10}, {"exigir Seguir sim", 10},
      {"prioridade seguidores nao", 11}, {"prioridade seguidor", 11}, {"prioridade", 0},
      {"prioridade x", 0}, {"seguir bob", 12}, {"seguir", 0}, {"seguidores", 13},
      {"seguidores x", 13}, {"exigir sim", 14}, {"exigir talvez", 14}, {"exigir", 0},
      {"limpar", 15}, {"resetfila 5", 16}, {"reiniciarfila", 16}, {"painel", 17},
      {"celular", 18}, {"nick Steve", 19}, {"nick", 19}, {"pausar", 20}, {"retomar", 21},
      {"proteger", 22}, {"mundo opcao", 23}, {"novomundo OPÇÕES tipo plano", 23},
      {"criarmundo opcoes", 23}, {"mundo", 24}, {"criarmundo x", 24}, {"livepix", 25},
      {"bloco pedra", 26}, {"bloco", 0}, {"idioma", 27}, {"idiomas painel en", 27},
      {"aomorrer sim", 28}, {"morte", 28}, {"reinicie", 29}, {"reiniciar já", 29},
      {"iniciar", 30}, {"iniciar auto", 30}, {"instalar-mod", 31}, {"instalarmod", 31},
      {"foguetes sim", 32}, {"combo nao", 33}, {"combo 3", 0}, {"combo", 0}, {"foguetes 5", 34},
      {"foguetes", 0}, {"foguetes -1", 0}, {"foguetes x", 0}, {"kit", 35}, {"kit agora", 35},
      {"cachorros sim", 36}, {"caes_seguem", 36}, {"zonas", 37}, {"desproteger 1", 38},
      {"desproteger", 0}, {"end liberar", 39}, {"end Bloquear", 39}, {"end fechar", 0},
      {"end", 0}, {"verificar", 40}, {"acoes", 41}, {"refazer 3", 42}, {"refazer x", 0},
      {"refazer", 0}, {"acao rosa", 43}, {"acao", 0}, {"simular seguidor", 44},
      {"simular Seguir Ana", 44}, {"simular 10 Rosa", 45}, {"simular dez Rosa", 0},
      {"simular 10", 0}, {"simular", 0}, {"medir", 46}, {"medir x", 46}, {"chunk", 47},
      {"chat bob pedra", 48}, {"chat bob", 0}, {"teste pedra", 49}, {"teste", 0},
      {"presente bob", 50}, {"presente", 0}, {"creditos bob 5", 51}, {"creditos bob", 0},
      {"creditos bob 5 6", 0}, {"m", 52}, {"marcar algo", 52}, {"registro", 53},
      {"problemas", 54}, {"mclog", 55}, {"sair", 56}, {"xyz", 0}, {"statusx", 0}};
  for (const auto& [linha, entrada] : casos) {
    auto r = (*this)(linha);
    EXPECT_EQ(r.entrada, entrada) << linha;
    if (entrada == 0) {
      EXPECT_EQ(saida, (std::vector<LinhaResposta>{{false, std::string(principal::NAO_ENTENDIDO)}}))
          << linha;
      EXPECT_EQ(r.linhas, saida) << linha;
    }
  }
}

TEST_F(Comandos, LinhaVaziaNaoResponde) {
  for (std::string linha : {"", "   ", "\t \t"}) {
    auto r = (*this)(linha);
    EXPECT_EQ(r.entrada, 0);
    EXPECT_TRUE(saida.empty()) << "'" << linha << "'";
  }
}

TEST_F(Comandos, PalavraSemParteDoProgramaNaoEntendida) {
  // World tools, LivePix, phone and restart are not plugged in: their words are unknown.
  m->cmd_celular = nullptr;
  m->cmd_proteger = nullptr;
  m->cmd_mundo = nullptr;
  m->cmd_livepix = nullptr;
  m->show_zones = nullptr;
  m->cmd_verificar = nullptr;
  m->cmd_chunk = nullptr;
  m->reiniciar_programa = nullptr;
  m->run_action = nullptr;
  m->simular_seguidor = nullptr;
  m->handle_message = nullptr;
  m->refazer_evento = nullptr;
  for (std::string linha : {"celular", "proteger", "mundo", "livepix", "zonas", "verificar",
                            "chunk", "reiniciar", "acao rosa", "simular seguidor",
                            "simular 10 Rosa", "refazer 2"}) {
    EXPECT_EQ((*this)(linha).entrada, 0) << linha;
    EXPECT_EQ(textos(), std::vector<std::string>{std::string(principal::NAO_ENTENDIDO)}) << linha;
  }
  // The new-world options are ours and still work.
  EXPECT_EQ((*this)("mundo opcao cheats nao").entrada, 23);
}

TEST_F(Comandos, ModulosPrimeiroMenosAjuda) {
  std::vector<std::string> vistos;
  m->modulos_comando = [&](const std::string& cmd, const std::vector<std::string>& args) {
    vistos.push_back(cmd + "/" + std::to_string(args.size()));
    return cmd == "status" || cmd == "modulos";
  };
  m->modulos_ajuda = [] {
    return std::vector<std::string>{"  modulos   lista", "  extra     coisa"};
  };
  EXPECT_EQ((*this)("STATUS a b").entrada, -1);
  EXPECT_TRUE(saida.empty());
  EXPECT_EQ((*this)("modulos").entrada, -1);
  EXPECT_EQ((*this)("limpar").entrada, 15);
  auto r = (*this)("ajuda");
  EXPECT_EQ(r.entrada, 1);
  EXPECT_EQ(vistos, (std::vector<std::string>{"status/2", "modulos/0", "limpar/0"}));
  ASSERT_EQ(saida.size(), 1u);
  EXPECT_EQ(saida[0].texto,
            principal::HELP() + "\n  --- módulos ---\n  modulos   lista\n  extra     coisa");
}

TEST_F(Comandos, AjudaSemModulos) {
  (*this)("ajuda");
  ASSERT_EQ(saida.size(), 1u);
  EXPECT_FALSE(saida[0].logada);
  const std::string& h = principal::HELP();
  EXPECT_EQ(saida[0].texto, h);
  auto linhas = nucleo::split(h, "\n");
  ASSERT_EQ(linhas.size(), 68u);
  EXPECT_EQ(linhas[0], "Comandos do console (para testar sem estar ao vivo):");
  EXPECT_EQ(linhas[1], "  chat <usuario> <texto>          simula um comentário");
  EXPECT_EQ(linhas[9], "  --- proteção (Stronghold, End) ---");
  EXPECT_EQ(linhas[34], std::string(34, ' ') +
                            "live: nome, preço, ação, foguetes e aviso). Ex.: simular 10 Coração");
  EXPECT_EQ(linhas[37],
            "  bloco <nome> bloquear|liberar|padrao [overworld nether end | todos]");
  EXPECT_EQ(linhas[59], "  resetfila ligar|desligar|<min>  reinicia a fila de blocos sozinho a "
                        "cada N min (desligar ou 0 = desligado)");
  EXPECT_EQ(linhas[67], "  ajuda | sair");
  EXPECT_NE(h.back(), '\n');
  EXPECT_EQ(linhas[23], "  bedrock sim | bedrock nao       liga/desliga trocar TUDO até a bedrock no "
                        "Overworld (nao = só \"profundidade\" blocos; menos lag)");
  EXPECT_EQ(linhas[55], "  livepix teste <valor> [nome]    finge uma doação e roda a regra de verdade. "
                        "Ex.: livepix teste 2 Ana");
}

TEST_F(Comandos, PalavrasDeTesteComOProgramaParado) {
  st->iniciado = false;
  const std::string parado =
      "O programa está PARADO: clique em Iniciar no painel (ou digite: iniciar) antes de testar.";
  for (std::string linha : {"chat bob", "chat bob pedra", "teste pedra", "presente bob",
                            "acao rosa", "simular 10 Rosa", "refazer 1", "TESTE"}) {
    EXPECT_EQ((*this)(linha).entrada, -2) << linha;
    EXPECT_EQ(saida, (std::vector<LinhaResposta>{{true, parado}})) << linha;
  }
  EXPECT_EQ((*this)("creditos bob 3").entrada, 51);
  EXPECT_EQ((*this)("seguir bob").entrada, 12);
  EXPECT_EQ((*this)("status").entrada, 2);
  EXPECT_EQ((*this)("iniciar").entrada, 30);
  EXPECT_EQ(tarefas, std::vector<std::string>{"iniciar_agora"});
}

TEST_F(Comandos, StatusPausarRetomarLimpar) {
  st->followers.insert("ana");
  st->queue.put_nowait({"ana", "Ana", "stone"});
  st->queue.put_nowait({"bia", "Bia", "dirt"});
  config->alterar([](Json& c) {
    c["bloquear_end"] = false;
    c["zonas_protegidas"] = Json::array({Json{{"nome", "a"}, {"x", 1}, {"z", 2}, {"raio", 10}},
                                         Json{{"nome", "ruim"}}});
  });
  (*this)("status");
  EXPECT_EQ(textos(), (std::vector<std::string>{
                          "Fila: 2 | seguidores na lista: 1",
                          "Pausado: não | End bloqueado: não | zonas protegidas: 1"}));
  (*this)("pausar");
  EXPECT_TRUE(st->paused);
  EXPECT_EQ(st->queue.qsize(), 0u);
  EXPECT_EQ(textos(), std::vector<std::string>{"PAUSADO: nenhum pedido do chat será executado (2 da "
                                               "fila descartado(s)). Digite 'retomar' para voltar."});
  (*this)("pausar");
  EXPECT_EQ(textos(), std::vector<std::string>{"PAUSADO: nenhum pedido do chat será executado (0 da "
                                               "fila descartado(s)). Digite 'retomar' para voltar."});
  (*this)("retomar");
  EXPECT_FALSE(st->paused);
  EXPECT_EQ(textos(), std::vector<std::string>{"RETOMADO: o chat pode pedir blocos de novo."});
  st->queue.put_nowait({"ana", "Ana", "stone"});
  (*this)("limpar");
  EXPECT_FALSE(st->paused);
  EXPECT_EQ(textos(), std::vector<std::string>{"Fila esvaziada: 1 pedido(s)"});
  config->alterar([](Json& c) { c.erase("bloquear_end"); });
  (*this)("status");
  EXPECT_EQ(textos()[1], "Pausado: não | End bloqueado: SIM | zonas protegidas: 1");
  EXPECT_TRUE(salvos.empty());
}

TEST_F(Comandos, Iniciar) {
  st->iniciado = false;
  (*this)("iniciar agora");
  EXPECT_EQ(tarefas, std::vector<std::string>{"iniciar_agora"});
  (*this)("iniciar auto");
  EXPECT_EQ(textos(), std::vector<std::string>{"Use: iniciar auto sim   ou   iniciar auto nao"});
  (*this)("iniciar sozinho talvez");
  EXPECT_EQ(textos(), std::vector<std::string>{"Use: iniciar auto sim   ou   iniciar auto nao"});
  EXPECT_TRUE(salvos.empty());
  (*this)("iniciar automático LIGAR");
  EXPECT_EQ(cfg()["iniciar_ao_abrir"], true);
  EXPECT_EQ(textos(), std::vector<std::string>{"Iniciar sozinho ao abrir o programa: SIM"});
  (*this)("iniciar auto n");
  EXPECT_EQ(cfg()["iniciar_ao_abrir"], false);
  EXPECT_EQ(salvos.size(), 2u);
  EXPECT_EQ(salvos.back()["iniciar_ao_abrir"], false);
  EXPECT_EQ(textos(), std::vector<std::string>{
                          "Iniciar sozinho ao abrir o programa: NÃO (espera você clicar em Iniciar)"});
  st->iniciado = true;
  (*this)("iniciar");
  EXPECT_EQ(textos(), std::vector<std::string>{"O programa já está rodando."});
  EXPECT_EQ(tarefas.size(), 1u);
}

TEST_F(Comandos, ResetFila) {
  principal::PN.reset_ref.store(0.0);
  struct Caso {
    std::string linha;
    std::optional<double> minutos;  // none: usage text
    double padrao;                  // reinicio_minutos_padrao after the line
    std::string texto;
  };
  const std::string uso =
      "Use: resetfila ligar | desligar | <minutos>   (0 = desligado). Ex.: resetfila 10";
  const std::vector<Caso> casos = {
      {"resetfila 2,5", 2.5, 2.5, "Reinício automático da fila: a cada 2.5 min"},
      {"resetfila 0", 0.0, 2.5, "Reinício automático da fila: desligado"},
      {"resetfila ligar", 2.5, 2.5, "Reinício automático da fila: a cada 2.5 min"},
      {"reiniciarfila desligar", 0.0, 2.5, "Reinício automático da fila: desligado"},
      {"resetfila 10", 10.0, 10.0, "Reinício automático da fila: a cada 10 min"},
      {"resetfila -5", std::nullopt, 10.0, uso},
      {"resetfila 1e3", std::nullopt, 10.0, uso},
      {"resetfila 2.", std::nullopt, 10.0, uso},
      {"resetfila", std::nullopt, 10.0, uso},
  };
  for (const auto& c : casos) {
    std::size_t n = salvos.size();
    (*this)(c.linha);
    EXPECT_EQ(textos(), std::vector<std::string>{c.texto}) << c.linha;
    EXPECT_EQ(saida[0].logada, c.minutos.has_value()) << c.linha;
    EXPECT_EQ(salvos.size(), n + (c.minutos ? 1 : 0)) << c.linha;
    if (c.minutos) {
      EXPECT_EQ(cfg()["limpar_fila_a_cada_minutos"].get<double>(), *c.minutos);
    }
    EXPECT_EQ(cfg()["reinicio_minutos_padrao"].get<double>(), c.padrao) << c.linha;
  }
  EXPECT_EQ(principal::PN.reset_ref.load(), mono);  // counted on the monotonic clock
  // Zero or absent: 10.
  config->alterar([](Json& c) { c["reinicio_minutos_padrao"] = 0; });
  (*this)("resetfila on");
  EXPECT_EQ(textos(), std::vector<std::string>{"Reinício automático da fila: a cada 10 min"});
}

TEST_F(Comandos, Nick) {
  const std::string invalido =
      "Nick inválido: use o nome EXATO do Minecraft (letras, números, _ e espaços simples; ex.: nick Steve).";
  for (std::string linha : std::vector<std::string>{"nick", "nick SEU_NICK_AQUI", "nick @a", "nick @p[r=5]", "nick a/b",
                            "nick " + std::string(33, 'a'), "nick \"\"", "nick a\\b",
                            // A blank that is not the plain one is not turned into one: another gamertag.
                            "nick Ana\u00a0Maria", "nick Ana\u2028Maria", "nick Ana\tMaria", "nick Ana  Maria",
                            "nick Ana\nMaria", "nick Ana\u3000Maria"}) {
    (*this)(linha);
    EXPECT_EQ(textos(), std::vector<std::string>{invalido}) << linha;
  }
  EXPECT_TRUE(salvos.empty());
  EXPECT_EQ(cfg()["jogador"], "Steve");
  principal::SETUP.definir_nick(true);
  st->paused = true;
  (*this)("nick \"Alex_2\"");
  EXPECT_EQ(textos(), std::vector<std::string>{"Nick do Minecraft salvo: Alex_2"});
  EXPECT_EQ(cfg()["jogador"], "Alex_2");
  ASSERT_EQ(salvos.size(), 1u);
  EXPECT_EQ(salvos[0]["jogador"], "Alex_2");
  EXPECT_FALSE(principal::SETUP.nick());
  EXPECT_FALSE(st->paused);
  // Without the first-run mark the pause stays.
  st->paused = true;
  (*this)("nick " + std::string(32, 'b'));
  EXPECT_TRUE(st->paused);
  EXPECT_EQ(cfg()["jogador"], std::string(32, 'b'));
}

// A game that never answers: both closing commands go out together and the exit waits only for
// their shared deadline, not for each command's own time-out.
TEST_F(Comandos, SairComJogoTravadoNaoEspera) {
  struct Travado {
    std::mutex m;
    std::condition_variable cv;
    int chegaram = 0, terminaram = 0;
    bool soltar = false;
  };
  auto t = std::make_shared<Travado>();
  m->enviar_jogo = [t](const Json&, const std::string&) -> std::string {
    std::unique_lock lk(t->m);
    ++t->chegaram;
    t->cv.notify_all();
    t->cv.wait(lk, [&] { return t->soltar; });
    ++t->terminaram;
    t->cv.notify_all();
    return "OK";
  };
  m->prazo_sair = std::chrono::milliseconds(50);
  (*this)("sair");
  EXPECT_EQ(chamadas, (std::vector<std::string>{"diario_final", "sair 0"}));
  std::unique_lock lk(t->m);
  EXPECT_EQ(t->terminaram, 0);  // still hung when the program left
  // Both went out, the second without waiting for the first.
  EXPECT_TRUE(t->cv.wait_for(lk, std::chrono::seconds(60), [&] { return t->chegaram == 2; }));
  t->soltar = true;
  t->cv.notify_all();
  t->cv.wait(lk, [&] { return t->terminaram == t->chegaram; });
}

TEST_F(Comandos, PainelESair) {
  (*this)("painel");
  EXPECT_EQ(saida, (std::vector<LinhaResposta>{
                       {false, "O painel está desligado (config.json -> painel_modo)."}}));
  url = "http://127.0.0.1:47233";
  std::promise<std::string> aberto;
  m->painel_abrir = [&](std::string modo) { aberto.set_value(modo); };
  config->alterar([](Json& c) { c["painel_modo"] = "ABA"; });
  (*this)("painel");
  EXPECT_EQ(saida, (std::vector<LinhaResposta>{{false, "Painel de controle: http://127.0.0.1:47233"}}));
  auto f = aberto.get_future();
  ASSERT_EQ(f.wait_for(std::chrono::seconds(120)), std::future_status::ready);
  EXPECT_EQ(f.get(), "aba");

  jogo_fechado = true;
  // The exit waits for its two commands only so long; a slow machine (Wine on 2 processors) can
  // take longer than the program's 3 s, and what is checked here is that both go out.
  m->prazo_sair = std::chrono::seconds(60);
  (*this)("sair");
  EXPECT_EQ(chamadas, (std::vector<std::string>{"diario_final", "sair 0"}));
  std::sort(jogo.begin(), jogo.end());  // sent together
  EXPECT_EQ(jogo, (std::vector<std::string>{"gamerule logAdminCommands true",
                                            "gamerule sendCommandFeedback true"}));
  chamadas.clear();
  jogo.clear();
  config->alterar([](Json& c) { c["silenciar_comandos"] = false; });
  (*this)("sair");
  EXPECT_EQ(chamadas, (std::vector<std::string>{"diario_final", "sair 0"}));
  EXPECT_TRUE(jogo.empty());
}

TEST_F(Comandos, SeguidoresChatPresenteCreditos) {
  (*this)("seguir Ana extra");
  EXPECT_EQ(textos(), std::vector<std::string>{"Ana entrou na lista de seguidores"});
  (*this)("seguir ana");
  EXPECT_EQ(textos(), std::vector<std::string>{"ana já estava na lista"});
  (*this)("seguidores");
  EXPECT_EQ(textos(), std::vector<std::string>{"Seguidores na lista: 1 (arquivo: seguidores.txt)"});

  (*this)("chat Ana quero   pedra");
  ASSERT_EQ(st->queue.qsize(), 1u);
  EXPECT_EQ(st->queue.itens()[0].user, "ana");
  EXPECT_EQ(st->queue.itens()[0].nick, "Ana");
  EXPECT_EQ(st->queue.itens()[0].bid, "stone");
  (*this)("teste ouro");
  ASSERT_EQ(st->queue.qsize(), 2u);
  EXPECT_EQ(st->queue.itens()[1].user, "console");
  EXPECT_EQ(st->queue.itens()[1].bid, "gold_block");

  (*this)("presente Bia 2 3");
  const long long por_presente = cfg()["creditos_por_presente"].get<long long>();
  EXPECT_EQ(st->credits.valor("bia"), por_presente * 3);
  (*this)("creditos Bia -1");
  EXPECT_EQ(textos(), std::vector<std::string>{"Bia agora tem " +
                                               std::to_string(por_presente * 3 - 1) + " créditos"});
  (*this)("creditos CAIO 4");
  EXPECT_EQ(textos(), std::vector<std::string>{"CAIO agora tem 4 créditos"});
  // A number that is not one fails the call and credits nothing.
  EXPECT_THROW((*this)("creditos bia dez"), std::invalid_argument);
  EXPECT_THROW((*this)("presente bia 1 x"), std::invalid_argument);
  EXPECT_EQ(st->credits.valor("bia"), por_presente * 3 - 1);
}

TEST_F(Comandos, SimularRefazerMedir) {
  (*this)("simular seguidor");
  (*this)("simular seguir Maria Clara");
  (*this)("refazer 0042");
  (*this)("medir");
  (*this)("medir 5");
  (*this)("medir cinco");
  EXPECT_EQ(chamadas, (std::vector<std::string>{"simular_seguidor ''", "simular_seguidor 'Maria Clara'",
                                                "refazer 42", "medir 3", "medir 5", "medir 3"}));
  (*this)("simular 10 Coração de Ouro");
  EXPECT_EQ(textos(), std::vector<std::string>{
                          "[simulação] presente 'Coração de Ouro' de 10 moedas, igual ao que chega da live"});
  ASSERT_EQ(chamadas.size(), 7u);
  std::string raw = chamadas.back().substr(7);
  EXPECT_NE(raw.find("\"giftName\": \"Coração de Ouro\""), std::string::npos) << raw;
  Json ev = Json::parse(raw);
  EXPECT_EQ(ev["event"], "gift");
  std::vector<std::string> chaves;
  for (auto& [k, v] : ev["data"].items()) chaves.push_back(k);
  EXPECT_EQ(chaves, (std::vector<std::string>{"uniqueId", "nickname", "giftName", "diamondCount",
                                              "repeatCount", "giftType", "msgId"}));
  EXPECT_EQ(ev["data"]["uniqueId"], "teste");
  EXPECT_EQ(ev["data"]["nickname"], "Teste");
  EXPECT_EQ(ev["data"]["diamondCount"], 10);
  EXPECT_EQ(ev["data"]["repeatCount"], 1);
  EXPECT_EQ(ev["data"]["giftType"], 2);
  std::string msg = ev["data"]["msgId"];
  ASSERT_EQ(msg.rfind("sim", 0), 0u);
  long long num = std::stoll(msg.substr(3));
  EXPECT_GE(num, 0);
  EXPECT_LE(num, 1000000000);
}

TEST_F(Comandos, AcoesEAcao) {
  (*this)("acoes");
  EXPECT_EQ(textos(), (std::vector<std::string>{"[Rosa | rose | rosas] 2 comando(s)",
                                                "[Leão] 1 comando(s) (repete pela quantidade)",
                                                "[Galáxia] 0 comando(s) + sorteio de 2 opções"}));
  m->load_actions = [] { return principal::MapaAcoes(); };
  (*this)("acoes");
  EXPECT_EQ(textos(), std::vector<std::string>{"Nenhuma ação no acoes_presentes.txt."});

  (*this)("acao rose");
  EXPECT_EQ(tarefas, std::vector<std::string>{"acao"});
  (*this)("acao Nada Aqui");
  EXPECT_EQ(textos(), std::vector<std::string>{
                          "Não achei a ação 'Nada Aqui'. Digite 'acoes' para ver as que existem."});
  (*this)("acao Galáxia #0");
  EXPECT_EQ(textos(), std::vector<std::string>{"A ação 'Galáxia' tem 2 opção(ões) de sorteio; não "
                                               "existe a número 0."});
  (*this)("acao Galáxia#3");
  EXPECT_EQ(textos(), std::vector<std::string>{"A ação 'Galáxia' tem 2 opção(ões) de sorteio; não "
                                               "existe a número 3."});
  (*this)("acao Rosa #1");
  EXPECT_EQ(textos(), std::vector<std::string>{"A ação 'Rosa' tem 0 opção(ões) de sorteio; não "
                                               "existe a número 1."});
  EXPECT_EQ(tarefas.size(), 1u);

  // The task runs the copy with only the chosen option, weight 1.
  m->iniciar_tarefa = [this](nucleo::awaitable<void> aw, std::string nome) {
    tarefas.push_back(nome);
    nucleo::Laco laco;
    nucleo::rodar_ate(laco, std::move(aw));
  };
  (*this)("acao galáxia  #2");
  ASSERT_EQ(rodadas.size(), 1u);
  ASSERT_EQ(rodadas[0]->opcoes.size(), 1u);
  EXPECT_EQ(rodadas[0]->opcoes[0].linhas, std::vector<std::string>{"say dois"});
  EXPECT_EQ(rodadas[0]->opcoes[0].peso, 1.0);
  EXPECT_EQ(chamadas.back(), "acao Galáxia Teste teste galáxia");
}

TEST_F(Comandos, Desproteger) {
  const std::string uso = "Use: desproteger <numero da lista 'zonas'>   ou   desproteger todas";
  for (std::string linha : {"desproteger 1", "desproteger 0", "desproteger um"}) {
    (*this)(linha);
    EXPECT_EQ(saida, (std::vector<LinhaResposta>{{false, uso}})) << linha;
  }
  config->alterar([](Json& c) {
    c["zonas_protegidas"] = Json::array({Json{{"nome", "casa"}, {"x", 1}, {"z", 2}, {"raio", 10}},
                                         Json{{"nome", "forte"}, {"x", 5}, {"z", 6}, {"raio", 20}},
                                         Json{{"nome", "lago"}, {"x", 7}, {"z", 8}, {"raio", 30}}});
  });
  (*this)("desproteger 99");
  EXPECT_EQ(textos(), std::vector<std::string>{uso});
  EXPECT_TRUE(salvos.empty());
  (*this)("desproteger 2");
  EXPECT_EQ(textos(), std::vector<std::string>{"Zona removida: forte"});
  ASSERT_EQ(cfg()["zonas_protegidas"].size(), 2u);
  EXPECT_EQ(cfg()["zonas_protegidas"][1]["nome"], "lago");
  EXPECT_EQ(salvos.size(), 1u);
  (*this)("desproteger TUDO");
  EXPECT_EQ(textos(), std::vector<std::string>{"Todas as zonas protegidas foram removidas."});
  EXPECT_EQ(cfg()["zonas_protegidas"], Json::array());
  EXPECT_EQ(salvos.size(), 2u);
}

TEST_F(Comandos, ServicosRecebemOsArgumentos) {
  (*this)("celular novo");
  (*this)("livepix teste 2 Ana");
  (*this)("zonas");
  (*this)("proteger 100");
  (*this)("mundo qualquer coisa");
  (*this)("verificar");
  (*this)("chunk");
  (*this)("reiniciar correção rápida");
  (*this)("kit");
  EXPECT_EQ(chamadas, (std::vector<std::string>{"celular 1", "livepix 3", "zonas"}));
  EXPECT_EQ(tarefas, (std::vector<std::string>{"proteger", "mundo", "verificar", "chunk",
                                               "reiniciar_programa", "kit"}));
  (*this)("instalarmod");
  EXPECT_EQ(textos(), std::vector<std::string>{"OK: mod instalado"});
  m->instalar_mod_corrigido = [](const Json&) {
    return std::pair<bool, std::string>{false, "feche o jogo"};
  };
  (*this)("instalar-mod");
  EXPECT_EQ(textos(), std::vector<std::string>{"NÃO FOI POSSÍVEL: feche o jogo"});
}

TEST_F(Comandos, MarcarRegistroProblemas) {
  (*this)("m");
  EXPECT_EQ(saida, (std::vector<LinhaResposta>{{false, "Anotado no registro."}}));
  std::string reg = apoio::ler_texto(principal::LOG_PATH);
  EXPECT_NE(reg.find("!! MARCA"), std::string::npos) << reg;
  EXPECT_NE(reg.find("VOCÊ MARCOU: (sem texto)  | últimos eventos: nenhum"), std::string::npos) << reg;
  for (int i = 1; i <= 7; ++i) principal::ULTIMOS.push("ev" + std::to_string(i));
  (*this)("marcar presente da Ana nao apareceu");
  reg = apoio::ler_texto(principal::LOG_PATH);
  EXPECT_NE(reg.find("VOCÊ MARCOU: presente da Ana nao apareceu  | últimos eventos: ev3 ; ev4 ; "
                     "ev5 ; ev6 ; ev7"),
            std::string::npos)
      << reg;

  // A diary the disk does not take (here a folder in its place): the mark is not told as written.
  const std::filesystem::path diario_de_verdade = principal::LOG_PATH;
  const std::filesystem::path pasta_no_lugar = diario_de_verdade.parent_path() / "registro_que_e_pasta";
  std::filesystem::create_directories(pasta_no_lugar);
  principal::LOG_PATH = pasta_no_lugar;
  (*this)("marcar com o disco cheio");
  principal::LOG_PATH = diario_de_verdade;
  EXPECT_EQ(saida, (std::vector<LinhaResposta>{
                       {false, "Não consegui anotar no registro.txt: o disco não aceitou a gravação (veja se há "
                               "espaço livre). O momento ficou só no quadro de problemas do painel."}}));
  EXPECT_EQ(apoio::ler_texto(principal::LOG_PATH).find("disco cheio"), std::string::npos);

  // 1,536 bytes show as 2 KB.
  teste::escrever(principal::LOG_PATH, std::string(1536, 'x'));
  (*this)("registro");
  EXPECT_EQ(textos(), (std::vector<std::string>{
                          "Registro completo (copie e mande este): " + principal::LOG_PATH.string() +
                              "  (2 KB)",
                          "Só os problemas (menor): " + principal::PROBLEMAS_PATH.string(),
                          "Registros das vezes anteriores: " + principal::REGISTROS_DIR.string()}));
#ifdef _WIN32
  // The program keeps its log open to append, and Windows removes no open file: emptied instead.
  teste::escrever(principal::LOG_PATH, "");
#else
  std::filesystem::remove(principal::LOG_PATH);
#endif
  (*this)("registro");
  EXPECT_NE(textos()[0].find("  (0 KB)"), std::string::npos);

  (*this)("problemas");
  ASSERT_GE(saida.size(), 2u);
  EXPECT_EQ(saida.back(), (LinhaResposta{false, "Gravado em " + principal::PROBLEMAS_PATH.string()}));
  EXPECT_TRUE(std::filesystem::exists(principal::PROBLEMAS_PATH));
}

TEST_F(Comandos, Mclog) {
  (*this)("mclog");
  EXPECT_EQ(textos(), std::vector<std::string>{
                          "Ainda NÃO achei a pasta de logs do Minecraft. Digite: mclog <pasta do jogo> "
                          "(a pasta que tem 'logs' dentro, ex.: mclog "
#ifdef _WIN32
                          "C:\\Users\\voce\\AppData\\Roaming\\.minecraft)"});
#else
                          "/home/voce/.minecraft)"});  // no Windows path on Linux
#endif
  bool procurar = false;
  m->mclog_procurar_de_novo = [&] { procurar = true; };
  (*this)("mclog \"/home/eu/Minha Pasta/.minecraft\"");
  EXPECT_EQ(cfg()["pasta_logs_minecraft"], "/home/eu/Minha Pasta/.minecraft");
  EXPECT_TRUE(procurar);
  EXPECT_EQ(textos(), std::vector<std::string>{"Pasta do Minecraft salva: /home/eu/Minha "
                                               "Pasta/.minecraft (procurando o logs/latest.log nela...)"});
  m->mclog_atual = [] {
    return std::optional<std::pair<std::string, std::string>>{{"/mc/logs/latest.log", "/mc"}};
  };
  principal::EST.mais_um("mc_erro");
  principal::EST.mais_um("mc_erro");
  principal::EST.mais_um("mc_queda");
  (*this)("mclog");
  EXPECT_EQ(textos(), std::vector<std::string>{
                          "Lendo o log do Minecraft: /mc/logs/latest.log\nCrash-reports em: " +
                          (std::filesystem::path("/mc") / "crash-reports").string() +
                          "\nAté agora: 2 erros, 0 avisos, 0 crashes, 1 quedas do mod"});
}

TEST_F(Comandos, MesaDoProgramaEFalhaNoDiario) {
  principal::definir_mesa_comandos(nullptr);
  principal::executar_linha("status", principal::Origem::console);
  EXPECT_TRUE(saida.empty());
  auto mesa = std::shared_ptr<principal::MesaComandos>(m.get(), [](principal::MesaComandos*) {});
  principal::definir_mesa_comandos(mesa);
  principal::executar_linha("status", principal::Origem::console);
  EXPECT_EQ(saida.size(), 2u);
  // A failed word leaves the call; the line reaches the diary as an internal error.
  principal::executar_linha("creditos bia dez", principal::Origem::console);
  principal::definir_mesa_comandos(nullptr);
  std::string reg = apoio::ler_texto(principal::LOG_PATH);
  EXPECT_NE(reg.find("erro interno: invalid_argument: número inválido: 'dez'"), std::string::npos)
      << reg;
}

}  // namespace
