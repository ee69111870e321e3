// The real program and its updates, on Linux and under Wine: the whole road through a local HTTPS
// service; the streamer's first update, from an install without a signed list, undone from the
// panel (which hears the answer before the restart); a swapper that dies at each step and what the
// next start of the program does about it; a package without a signed list refused before a byte
// of it is written; and what an interrupted or rolled-back update leaves in the data folder (the
// service hears of a failed swap, an undo that would bring back the wrong version is refused, a
// swapper that died during its wait still gets its rollback done).
//
// The newer version these tests install is the real program too: the test build's copy that says
// it is another version (tests/relogio, VANTIRO_TESTE_VERSAO), in a copy of the build's folder
// signed with a key pair each test makes.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "apoio/processo.hpp"
#include "apoio_pacote.hpp"
#include "atualizador/base.hpp"
#include "atualizador/guardada.hpp"
#include "nucleo/arquivos.hpp"
#include "nucleo/cripto.hpp"
#include "nucleo/json.hpp"
#include "nucleo/texto.hpp"
#include "nucleo/versao.hpp"
#include "pares/livepix_falso.hpp"
#include "pares/servico_atualizacao.hpp"
#include "plataforma/http_cliente.hpp"
#include "principal/apoio/programa_real_apoio.hpp"
#include "programa/atualizacao/integridade.hpp"

namespace teste_atualizacao_real {

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;
using namespace std::chrono_literals;

const std::string RODANDO(nucleo::VERSAO_PROGRAMA);
const std::string NOVA = "9.50.2";
const std::string EXE(atualizador::EXE_PRINCIPAL);
const std::string EXE_TROCADOR(atualizador::EXE_TROCADOR);

void gravar_registro(const fs::path& dados, const json& registro) {
  fs::create_directories(dados / "_atualizacao" / "historico");
  nucleo::escrever_atomico(dados / "_atualizacao" / "historico" / "ultima.json", registro.dump(1));
}

// The build's program folder copied, for a test whose program may be swapped: the real program
// without a signed list, as the run command's folder and the build's ZIP are.
fs::path copia_do_programa(const fs::path& destino) {
  fs::copy(VANTIRO_PASTA_PROGRAMA, destino, fs::copy_options::recursive);
  return destino;
}

// The newer version: the build's folder with the program that says it is `versao` in the real
// one's place (and the test build's swapper, with its short waits, when asked), signed with
// `segredo`; its ZIP, under one top folder.
std::string pacote_da_versao(const fs::path& pasta, const std::string& versao, const std::string& segredo,
                             bool trocador_de_teste) {
  copia_do_programa(pasta);
  apoio::copiar_por_cima(apoio::CAMINHO_VANTIRO_RELOGIO, pasta / EXE);
  if (trocador_de_teste) apoio::copiar_por_cima(TROCADOR_RAPIDO, pasta / "trocador" / EXE_TROCADOR);
  programa::integridade::gravar_integridade_exe(pasta, segredo, versao);
  return apoio_pacote::zip_da_pasta(pasta, "Vantiro");
}

// The update service's answer that offers `zip` as `versao`, sealed with `segredo`.
std::string oferta(const std::string& zip, const std::string& versao, const std::string& segredo) {
  json man = apoio_pacote::manifesto(zip, versao, "/v1/zip/" + versao, segredo, false);
  const json assinatura = man["assinatura"];
  man.erase("assinatura");
  return json{{"proximo", 900}, {"manifesto", man}, {"assinatura", assinatura}}.dump();
}

std::size_t vezes(const std::string& texto, const std::string& trecho) {
  std::size_t n = 0;
  for (auto p = texto.find(trecho); p != std::string::npos; p = texto.find(trecho, p + 1)) ++n;
  return n;
}

json config_de(const fs::path& dados) {
  try {
    return nucleo::ler_json(apoio::ler_arquivo(dados / "config.json"));
  } catch (const std::exception&) {
    return json::object();
  }
}

// The panel of whichever copy of the program answers on `porta` now (a restart's copy takes the
// same port once the old one is gone).
struct Painel {
  int porta;
  json pedir(const std::string& metodo, const std::string& rota, const json& corpo = nullptr) const {
    plataforma::PedidoHttp p;
    p.metodo = metodo;
    p.url = "http://127.0.0.1:" + std::to_string(porta) + rota;
    if (!corpo.is_null()) {
      p.tipo_conteudo = "application/json";
      p.cabecalhos = {{"X-Painel", "1"}};
      p.corpo = corpo.dump();
    }
    p.tempo_total = 40s;
    p.conexao_nova = true;
    try {
      const auto r = plataforma::http_executar(p);
      return nucleo::ler_json(r.corpo);
    } catch (const std::exception& e) {
      return json{{"_falha", e.what()}};
    }
  }
  json estado() const { return pedir("GET", "/api/estado"); }
  json comando(const std::string& texto) const { return pedir("POST", "/api/comando", json{{"texto", texto}}); }
  // Waits until the copy that answers is of `versao`; its panel state.
  json de_versao(const std::string& versao, std::chrono::milliseconds limite = 120s) const {
    json e;
    teste::esperar_que([&] { return (e = estado()).value("versao", json("")) == versao; }, limite);
    return e;
  }
};

json modulo_atualizacao(const json& estado) {
  try {
    return estado.at("modulos").at("dados").at("atualizacao");
  } catch (const std::exception&) {
    return json::object();
  }
}

// Every program a test started apart from itself (a swapper, a copy a swap started) ends with it.
struct EncerrarAoSair {
  std::vector<fs::path> pastas;
  ~EncerrarAoSair() {
    for (const auto& p : pastas) apoio::encerrar_programas_em(p);
  }
};

// The streamer's first install (the build's folder, without a signed list), the update service that
// offers it the newer version, and the settings that point the program at both and at its panel.
struct PrimeiraInstalacao {
  apoio::PastaTemporaria t;
  EncerrarAoSair fim{{t.caminho()}};
  fs::path base = copia_do_programa(t.caminho() / "Vantiro");
  apoio_pacote::Chaves chaves = apoio_pacote::chaves_novas();
  pares::ServicoAtualizacao s;
  Painel painel{pares::porta_livre()};
  // The real program ignores the version variable; the newer one says it is 9.50.2 by it.
  std::map<std::string, std::string> ambiente;

  explicit PrimeiraInstalacao(bool trocador_de_teste)
      : ambiente{{"QZV_CHAVE_ATUALIZACAO", nucleo::hex(chaves.publica)}, {"VANTIRO_TESTE_VERSAO", NOVA},
                 {"TF_EVENTS", "1"}} {
    const std::string zip = pacote_da_versao(t.caminho() / "fonte", NOVA, chaves.segredo, trocador_de_teste);
    s.roteiro("/v1/checar", pares::Deixa::de_corpo(oferta(zip, NOVA, chaves.segredo)));
    s.roteiro("/v1/zip/" + NOVA, pares::Deixa::de_corpo(zip));
  }
  teste::OpcoesProgramaReal opcoes() const {
    teste::OpcoesProgramaReal op;
    op.binario = (base / EXE).string();
    op.extra = {{"atualizacao_servidor", s.base()}, {"atualizacao_permitir_local", true}, {"atualizacao_auto", false},
                {"painel_modo", "janela"}, {"painel_porta", painel.porta}};
    op.ambiente = ambiente;
    return op;
  }
};

// "ok" went to the settings before the restart into 9.50.2, and the running version is the old
// one (the new version never confirmed and was rolled back): the next check says the swap failed.
TEST(AtualizacaoReal, VersaoQueVoltouNaoEContadaComoSucesso) {
  pares::ServicoAtualizacao s;
  s.roteiro("/v1/checar", pares::Deixa::de_corpo(R"({"proximo": 900})"));
  teste::OpcoesProgramaReal op;
  op.extra = {{"atualizacao_servidor", s.base()},
              {"atualizacao_permitir_local", true},
              {"atualizacao_ult", {{"estado", "ok"}, {"versao", NOVA}, {"erro", ""}}}};
  op.antes_de_abrir = [](const fs::path& dados) {
    gravar_registro(dados, {{"de", RODANDO}, {"para", NOVA}, {"quando", "2026-01-01 10:00:00"}, {"modo", "exe"},
                            {"desfeita", false}});
  };
  teste::ProgramaReal v(op);
  ASSERT_TRUE(v.p->esperar_saida("Versão do programa: " + RODANDO, 60s)) << v.contexto();
  const json erro_troca = {{"estado", "erro"}, {"versao", NOVA}, {"erro", "troca"}};
  EXPECT_TRUE(teste::esperar_que([&] { return config_de(v.pasta_dados).value("atualizacao_ult", json()) == erro_troca; },
                                 30s))
      << apoio::ler_arquivo(v.pasta_dados / "config.json");
  v.p->escrever("atualizar verificar\n");
  ASSERT_TRUE(teste::esperar_que([&] { return s.pedidos_de("/v1/checar") > 0; }, 30s)) << v.contexto();
  const json corpo = nucleo::ler_json(s.pedidos().front().corpo);
  EXPECT_EQ(corpo["versao"], RODANDO);
  EXPECT_EQ(corpo["ult"], erro_troca);
  ASSERT_TRUE(v.p->esperar_saida("Você já está na versão mais nova", 30s)) << v.contexto();
}

// The record does not match what runs (a hand-over that never ran), or the kept folder is not
// proven to be the record's previous version: the undo is refused, nothing is handed over, nothing
// restarts. The install's record of the kept folder decides alone when there is one; without it,
// only the maker's signed list, holding for every file.
TEST(AtualizacaoReal, DesfazerQueTrariaOutraVersaoERecusado) {
  const json de_1_40 = {{"de", "1.40.0"}, {"para", RODANDO}, {"quando", "2026-01-01 10:00:00"}, {"modo", "exe"},
                        {"desfeita", false}};
  auto plantar_lista = [](const fs::path& a) {
    std::ofstream(a / programa::integridade::INTEGRIDADE_EXE_ARQ) << R"({"v":"1.40.0"})";
  };
  auto mudar_programa = [](const fs::path& a) { std::ofstream(a / EXE, std::ios::app) << "x"; };
  auto cortar_programa = [](const fs::path& a) { fs::resize_file(a / EXE, 4096); };
  const std::string registrada_mudou = "a versão guardada não é a 1.40.0 que saiu do lugar na última atualização (alterado: " +
                                     EXE + "); não dá para desfazer";
  struct Caso {
    const char* nome;
    json registro;
    std::string guardada;
    std::string erro;
    bool assinada = true;
    bool registrada = false;  // the install recorded the kept folder before it changed
    std::function<void(const fs::path&)> mexer = [](const fs::path&) {};
  };
  const std::vector<Caso> casos = {
      {"troca interrompida",
       {{"de", RODANDO}, {"para", NOVA}, {"quando", "2026-01-01 10:00:00"}, {"modo", "exe"}, {"desfeita", false}},
       "1.40.0",
       "a última atualização registrada (para a versão " + NOVA + ") não é a versão que está rodando (" + RODANDO +
           "); não dá para desfazer"},
      {"guardada é outra",
       {{"de", "1.40.0"}, {"para", RODANDO}, {"quando", "2026-01-01 10:00:00"}, {"modo", "exe"}, {"desfeita", false}},
       "1.30.0",
       "a versão guardada (1.30.0) não é a 1.40.0 de antes da última atualização; não dá para desfazer"},
      {"registrada, com uma lista plantada e o programa mudado", de_1_40, "1.40.0", registrada_mudou, false, true,
       [&](const fs::path& a) {
         plantar_lista(a);
         mudar_programa(a);
       }},
      {"registrada, programa cortado", de_1_40, "1.40.0", registrada_mudou, false, true, cortar_programa},
      {"sem registro, só uma lista plantada", de_1_40, "1.40.0",
       "a versão guardada não confere com a sua lista assinada (sem lista de arquivos (falta um membro)); não dá para "
       "desfazer",
       false, false, plantar_lista},
      {"instalação assinada, programa mudado", de_1_40, "1.40.0",
       "a versão guardada não confere com a sua lista assinada (alterado: " + EXE + "); não dá para desfazer", true,
       false, mudar_programa},
      {"instalação assinada, programa cortado", de_1_40, "1.40.0",
       "a versão guardada não confere com a sua lista assinada (alterado: " + EXE + "); não dá para desfazer", true,
       false, cortar_programa},
  };
  const auto chaves = apoio_pacote::chaves_novas();
  // The program runs from a copy of its folder: an undo that went through would swap that copy,
  // never the build's.
  apoio::PastaTemporaria programa;
  const fs::path copia = copia_do_programa(programa.caminho() / "Vantiro");
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    teste::OpcoesProgramaReal op;
    op.binario = (copia / EXE).string();
    op.ambiente = {{"QZV_CHAVE_ATUALIZACAO", nucleo::hex(chaves.publica)}};
    op.antes_de_abrir = [&](const fs::path& dados) {
      gravar_registro(dados, c.registro);
      const fs::path anterior = dados / "_atualizacao" / "anterior";
      apoio_pacote::montar_programa(anterior, {.versao = c.guardada, .extras = {}, .assinar = c.assinada},
                                    chaves.segredo);
      if (c.registrada) atualizador::gravar_guardada(dados / "_atualizacao" / "historico", anterior, c.registro);
      c.mexer(anterior);
    };
    teste::ProgramaReal v(op);
    ASSERT_TRUE(v.p->esperar_saida("Versão do programa: " + RODANDO, 60s)) << v.contexto();
    v.p->escrever("desfazer atualizacao\n");
    ASSERT_TRUE(v.p->esperar_saida("Não foi possível desfazer: " + c.erro, 30s)) << v.contexto();
    EXPECT_EQ(v.p->saida().find("ATUALIZAÇÃO DESFEITA"), std::string::npos);
    EXPECT_FALSE(fs::exists(v.pasta_dados / "_atualizacao" / "servico.json"));
    EXPECT_EQ(nucleo::ler_json(apoio::ler_arquivo(v.pasta_dados / "_atualizacao" / "historico" / "ultima.json")),
              c.registro);
  }
}

// The swapper died while it waited for this version's sign of life (the PC was switched off):
// the request is older than the wait and no swapper runs. The program hands the rollback to a new
// swapper, which puts the previous version back and starts it.
TEST(AtualizacaoReal, TrocadorQueMorreuNaEsperaAindaVoltaAAnterior) {
  apoio::PastaTemporaria programa;
  const fs::path copia = copia_do_programa(programa.caminho() / "Vantiro");
  const fs::path registro = programa.caminho() / "iniciados.txt";
  const auto chaves = apoio_pacote::chaves_novas();
  EncerrarAoSair fim{{programa.caminho()}};
  teste::OpcoesProgramaReal op;
  op.binario = (copia / EXE).string();
  // The swapper's copy is checked against the kept version's signed list with this key.
  op.ambiente = {{"QZV_CHAVE_ATUALIZACAO", nucleo::hex(chaves.publica)}};
  op.antes_de_abrir = [&](const fs::path& dados) {
    const fs::path at = dados / "_atualizacao";
    gravar_registro(dados, {{"de", "1.40.0"}, {"para", RODANDO}, {"quando", "2026-01-01 10:00:00"}, {"modo", "exe"},
                            {"desfeita", false}});
    apoio_pacote::montar_programa(at / "anterior",
                                  {.versao = "1.40.0", .extras = {{"roteiro.txt", "sair\n\n" + registro.string() + "\n"}}},
                                  chaves.segredo);
    nucleo::escrever_atomico(at / "confirmar.json", "{\"versao\": \"" + RODANDO + "\"}", {.modo_texto = false});
    fs::last_write_time(at / "confirmar.json", fs::file_time_type::clock::now() - std::chrono::minutes(10));
  };
  teste::ProgramaReal v(op);
  fim.pastas.push_back(v.pasta_dados);
  ASSERT_TRUE(v.p->esperar_saida("não deu sinal de vida a tempo", 60s)) << v.contexto();
  ASSERT_TRUE(teste::esperar_que([&] { return fs::exists(registro); }, 60s))
      << v.contexto() << apoio::ler_arquivo(v.pasta_dados / "_atualizacao" / "trocador.log");
  EXPECT_TRUE(teste::esperar_que([&] { return nucleo::split(apoio::ler_arquivo(registro)).size() >= 2; }, 60s));
  EXPECT_EQ(nucleo::split(apoio::ler_arquivo(registro)).at(0), "1.40.0");
  EXPECT_EQ(nucleo::strip(apoio::ler_arquivo(copia / "versao.txt")), "1.40.0");
  EXPECT_TRUE(fs::is_regular_file(v.pasta_dados / "_atualizacao" / "anterior-falhou" / EXE));
  EXPECT_FALSE(fs::exists(v.pasta_dados / "_atualizacao" / "confirmar.json"));
  // Reported as the failed swap it is, for the next check to tell the service.
  EXPECT_EQ(config_de(v.pasta_dados).value("atualizacao_ult", json()),
            json({{"estado", "erro"}, {"versao", RODANDO}, {"erro", "troca"}}));
}

// The undo on the real program: it runs as the version an update brought (the record says it came
// from 1.40.0, kept signed in `anterior`); `desfazer atualizacao` hands the kept version to the
// swapper, which checks out against its signed list, and 1.40.0 is back in the program folder and
// started, the real program set aside as the undone one. Handed over like an update: a 1.40.0
// that never gives its sign of life is rolled back, and the real program, started again, says the
// undo did not take.
TEST(AtualizacaoReal, DesfazerTrazAVersaoAnteriorDeVolta) {
  for (const bool confirma : {true, false}) {
    SCOPED_TRACE(confirma ? "a anterior confirma" : "a anterior nunca confirma");
    apoio::PastaTemporaria programa;
    const fs::path copia = copia_do_programa(programa.caminho() / "Vantiro");
    const fs::path registro = programa.caminho() / "iniciados.txt";
    const auto chaves = apoio_pacote::chaves_novas();
    EncerrarAoSair fim{{programa.caminho()}};
    const json antes = {{"de", "1.40.0"}, {"para", RODANDO}, {"quando", "2026-01-01 10:00:00"}, {"modo", "exe"},
                        {"desfeita", false}};
    const Painel painel{pares::porta_livre()};
    teste::OpcoesProgramaReal op;
    op.binario = (copia / EXE).string();
    op.extra = {{"painel_modo", "janela"}, {"painel_porta", painel.porta}};
    op.ambiente = {{"QZV_CHAVE_ATUALIZACAO", nucleo::hex(chaves.publica)}};
    op.antes_de_abrir = [&](const fs::path& dados) {
      gravar_registro(dados, antes);
      const std::string roteiro = confirma ? "confirmar\n" + (dados / "_atualizacao" / "confirmado.txt").string() +
                                                 "\n" + registro.string() + "\n"
                                           : "sair\n\n" + registro.string() + "\n";
      apoio_pacote::montar_programa(dados / "_atualizacao" / "anterior",
                                    {.versao = "1.40.0", .extras = {{"roteiro.txt", roteiro}}}, chaves.segredo);
    };
    teste::ProgramaReal v(op);
    fim.pastas.push_back(v.pasta_dados);
    ASSERT_TRUE(v.p->esperar_saida("Versão do programa: " + RODANDO, 60s)) << v.contexto();
    v.p->escrever("desfazer atualizacao\n");
    ASSERT_TRUE(v.p->esperar_saida("ATUALIZAÇÃO DESFEITA: voltou da versão " + RODANDO + " para a 1.40.0", 30s))
        << v.contexto();
    const fs::path at = v.pasta_dados / "_atualizacao";
    auto log = [&] { return apoio::ler_arquivo(at / "trocador.log"); };
    // Read once its first line is in, not as soon as the file exists.
    ASSERT_TRUE(teste::esperar_que([&] { return !nucleo::split(apoio::ler_arquivo(registro)).empty(); }, 60s))
        << v.contexto() << log();
    EXPECT_EQ(nucleo::split(apoio::ler_arquivo(registro)).at(0), "1.40.0");
    json depois = antes;
    depois["desfeita"] = true;
    EXPECT_EQ(nucleo::ler_json(apoio::ler_arquivo(at / "historico" / "ultima.json")), depois);
    if (confirma) {
      EXPECT_TRUE(teste::esperar_que([&] { return log().find("== trocador fim (codigo 0) ==") != std::string::npos; }, 60s))
          << log();
      EXPECT_NE(log().find("versao nova confirmou que abriu direito"), std::string::npos) << log();
      EXPECT_EQ(nucleo::strip(apoio::ler_arquivo(copia / "versao.txt")), "1.40.0");
      // The real program, set aside whole.
      EXPECT_TRUE(fs::is_regular_file(at / "desfeita" / EXE));
      EXPECT_FALSE(fs::exists(at / "desfeita" / "versao.txt"));
      continue;
    }
    ASSERT_TRUE(teste::esperar_que([&] { return log().find("== trocador fim (codigo 6) ==") != std::string::npos; }, 120s))
        << log();
    EXPECT_NE(log().find("versao anterior de volta no lugar"), std::string::npos) << log();
    // The real program is back in its folder and running, and says the undo did not take.
    const json e = painel.de_versao(RODANDO);
    ASSERT_EQ(e.value("versao", json()), RODANDO) << log();
    EXPECT_FALSE(fs::exists(copia / "versao.txt"));
    EXPECT_EQ(nucleo::strip(apoio::ler_arquivo(at / "desfeita-falhou" / "versao.txt")), "1.40.0");
    const json m = modulo_atualizacao(e);
    EXPECT_EQ(m.value("estado", json()), "erro") << m.dump();
    EXPECT_EQ(m.value("erro", json()), "o desfazer não se completou: a versão 1.40.0 não deu sinal de vida a tempo (ou "
                                       "a troca não aconteceu), e a versão " + RODANDO + " voltou para o lugar")
        << m.dump();
    EXPECT_EQ(m.value("pode_desfazer", json()), false) << m.dump();
    EXPECT_TRUE(teste::esperar_que(
        [&] { return config_de(v.pasta_dados).value("atualizacao_ult", json()) ==
                     json({{"estado", "ok"}, {"versao", RODANDO}, {"erro", ""}}); }, 30s))
        << apoio::ler_arquivo(v.pasta_dados / "config.json");
    painel.comando("sair");
  }
}

// The streamer's first update: the program was installed from a folder without a signed list. It
// updates itself from the panel to a signed newer version of the real program, which confirms its
// start; the panel then offers the undo, and `desfazer atualizacao` sent from the panel answers
// before the restart, with what it did. The swapper puts the first install back (the record of it
// the install wrote answers for it) and the real program runs again.
TEST(AtualizacaoReal, PrimeiraAtualizacaoSemListaDesfeitaPeloPainel) {
  PrimeiraInstalacao i(false);
  const fs::path& base = i.base;
  const Painel& painel = i.painel;
  ASSERT_FALSE(fs::exists(base / programa::integridade::INTEGRIDADE_EXE_ARQ));
  teste::ProgramaReal v(i.opcoes());
  i.fim.pastas.push_back(v.pasta_dados);
  const fs::path at = v.pasta_dados / "_atualizacao";
  auto log = [&] { return apoio::ler_arquivo(at / "trocador.log"); };
  ASSERT_EQ(painel.de_versao(RODANDO).value("versao", json()), RODANDO) << v.contexto();
  EXPECT_EQ(modulo_atualizacao(painel.estado()).value("pode_desfazer", json()), false);

  const json instalar = painel.comando("atualizar");
  EXPECT_FALSE(instalar.contains("_falha")) << instalar.dump() << v.contexto();
  EXPECT_EQ(instalar.value("ok", json()), true) << instalar.dump();
  ASSERT_TRUE(teste::esperar_que([&] { return vezes(log(), "== trocador fim (codigo 0) ==") == 1; }, 180s))
      << v.contexto() << log();
  EXPECT_NE(log().find("versao nova confirmou que abriu direito"), std::string::npos) << log();
  const json nova = painel.de_versao(NOVA);
  ASSERT_EQ(nova.value("versao", json()), NOVA) << log();
  EXPECT_EQ(modulo_atualizacao(nova).value("pode_desfazer", json()), true) << nova.dump();
  EXPECT_EQ(apoio::ler_arquivo(base / EXE), apoio::ler_arquivo(apoio::CAMINHO_VANTIRO_RELOGIO));
  EXPECT_FALSE(fs::exists(at / "anterior" / programa::integridade::INTEGRIDADE_EXE_ARQ));
  EXPECT_TRUE(fs::is_regular_file(at / "historico" / "guardada.json"));

  // The kept program changes while this one runs: the panel's next state stops offering the undo,
  // and the undo asked all the same is refused by name; put back as it was, it is offered again.
  const fs::path guardado = at / "anterior" / EXE;
  const auto tamanho = fs::file_size(guardado);
  std::ofstream(guardado, std::ios::app) << "x";
  auto oferece = [&] { return modulo_atualizacao(painel.estado()).value("pode_desfazer", json()); };
  EXPECT_TRUE(teste::esperar_que([&] { return oferece() == false; }, 30s)) << painel.estado().dump();
  const json recusado = painel.comando("desfazer atualizacao");
  EXPECT_EQ(recusado.value("ok", json()), false) << recusado.dump();
  EXPECT_NE(recusado.value("erro", json("")).get<std::string>().find("(alterado: " + EXE + ")"), std::string::npos)
      << recusado.dump();
  fs::resize_file(guardado, tamanho);
  EXPECT_TRUE(teste::esperar_que([&] { return oferece() == true; }, 30s)) << painel.estado().dump();

  const json desfazer = painel.comando("desfazer atualizacao");
  ASSERT_FALSE(desfazer.contains("_falha")) << desfazer.dump() << log();
  EXPECT_EQ(desfazer.value("ok", json()), true) << desfazer.dump();
  EXPECT_EQ(desfazer.value("rodando", json()), false) << desfazer.dump();
  const json linhas = desfazer.value("linhas", json::array());
  auto disse = [&](const std::string& l) { return std::find(linhas.begin(), linhas.end(), json(l)) != linhas.end(); };
  EXPECT_TRUE(disse("ATUALIZAÇÃO DESFEITA: voltou da versão " + NOVA + " para a " + RODANDO + ". Reiniciando..."))
      << desfazer.dump();
  EXPECT_TRUE(disse("REINICIANDO em 5 segundos: atualização desfeita (" + NOVA + " -> " + RODANDO + ")"))
      << desfazer.dump();
  ASSERT_TRUE(teste::esperar_que([&] { return vezes(log(), "== trocador fim (codigo 0) ==") == 2; }, 120s)) << log();
  EXPECT_EQ(painel.de_versao(RODANDO).value("versao", json()), RODANDO) << log();
  EXPECT_EQ(apoio::ler_arquivo(base / EXE), apoio::ler_arquivo(apoio::CAMINHO_VANTIRO));
  EXPECT_EQ(apoio::ler_arquivo(at / "desfeita" / EXE), apoio::ler_arquivo(apoio::CAMINHO_VANTIRO_RELOGIO));
  EXPECT_EQ(config_de(v.pasta_dados).value("atualizacao_ult", json()),
            json({{"estado", "desfeita"}, {"versao", NOVA}, {"erro", ""}}));
  painel.comando("sair");
}

// The swapper of the streamer's first update dies at a step of its run (the PC switched off, the
// process killed); the program is started again later, by hand. Before the swap nothing changed:
// the first install runs and the service hears the swap failed. After the swap, with the newer
// version never confirmed: the next start of that version rolls back to the first install
// (trusted by the record of it), says so and tells the service. After the newer version's start:
// it confirmed itself, and stays.
struct QuedaDoTrocador {
  const char* nome;
  std::string linha;   // the log line after which the swapper dies
  bool nova_no_lugar;  // the newer version is in the program folder afterwards
  bool volta;          // its next start rolls back
};

void PrintTo(const QuedaDoTrocador& q, std::ostream* os) { *os << q.nome; }

class AtualizacaoRealQueda : public ::testing::TestWithParam<QuedaDoTrocador> {};

TEST_P(AtualizacaoRealQueda, ProximaAberturaDoPrograma) {
  const QuedaDoTrocador& c = GetParam();
  PrimeiraInstalacao i(true);
  const fs::path& base = i.base;
  const Painel& painel = i.painel;
  auto op = i.opcoes();
  op.ambiente["TROCADOR_TESTE_CAIR"] = c.linha;
  teste::ProgramaReal v(op);
  i.fim.pastas.push_back(v.pasta_dados);
  const fs::path at = v.pasta_dados / "_atualizacao";
  auto log = [&] { return apoio::ler_arquivo(at / "trocador.log"); };
  ASSERT_TRUE(v.p->esperar_saida("Versão do programa: " + RODANDO, 60s)) << v.contexto();
  v.p->escrever("atualizar\n");
  ASSERT_TRUE(v.p->esperar_saida("ATUALIZAÇÃO: " + RODANDO + " -> " + NOVA + " instalada", 120s)) << v.contexto();
  ASSERT_TRUE(teste::esperar_que([&] { return log().find(c.linha) != std::string::npos; }, 60s)) << log();
  ASSERT_TRUE(v.p->esperar(60s)) << v.contexto();
  // The swapper dies right after that line; the newer version it may have started gives its sign
  // of life and is then ended with everything else of that run.
  apoio::encerrar_programas_em(at / "trocador-em-uso");
  if (c.linha == "esperando a versao nova dar sinal de vida") {
    ASSERT_TRUE(teste::esperar_que([&] { return fs::exists(at / "confirmado.txt"); }, 120s)) << log();
  }
  apoio::encerrar_programas_em(base);
  EXPECT_EQ(log().find("== trocador fim"), std::string::npos) << log();
  EXPECT_EQ(apoio::ler_arquivo(base / EXE),
            apoio::ler_arquivo(c.nova_no_lugar ? apoio::CAMINHO_VANTIRO_RELOGIO : apoio::CAMINHO_VANTIRO));
  // Started again much later: a request still waiting is long past the swapper's wait.
  if (fs::exists(at / "confirmar.json"))
    fs::last_write_time(at / "confirmar.json", fs::file_time_type::clock::now() - std::chrono::minutes(10));

  auto o = apoio::opcoes_vantiro(v.pasta_dados);
  for (const auto& [k, val] : i.ambiente) o.ambiente[k] = val;
  apoio::Processo depois((base / EXE).string(), o);
  const std::string versao_depois = c.nova_no_lugar ? NOVA : RODANDO;
  ASSERT_TRUE(depois.esperar_saida("Versão do programa: " + versao_depois, 60s)) << depois.saida();
  const json erro_troca = {{"estado", "erro"}, {"versao", NOVA}, {"erro", "troca"}};
  if (c.volta) {
    ASSERT_TRUE(depois.esperar_saida("ATUALIZAÇÃO: a versão " + NOVA +
                                         " não deu sinal de vida a tempo depois da atualização (o trocador parou no "
                                         "meio); voltando para a versão anterior. Reiniciando...",
                                     60s))
        << depois.saida();
    ASSERT_TRUE(teste::esperar_que([&] { return log().find("== trocador fim (codigo 0) ==") != std::string::npos; },
                                   120s))
        << log();
    EXPECT_EQ(painel.de_versao(RODANDO).value("versao", json()), RODANDO) << log();
    EXPECT_EQ(apoio::ler_arquivo(base / EXE), apoio::ler_arquivo(apoio::CAMINHO_VANTIRO));
    EXPECT_EQ(apoio::ler_arquivo(at / "anterior-falhou" / EXE), apoio::ler_arquivo(apoio::CAMINHO_VANTIRO_RELOGIO));
    EXPECT_EQ(config_de(v.pasta_dados).value("atualizacao_ult", json()), erro_troca);
    painel.comando("sair");
    return;
  }
  ASSERT_EQ(painel.de_versao(versao_depois).value("versao", json()), versao_depois) << depois.saida();
  EXPECT_EQ(depois.saida().find("não deu sinal de vida"), std::string::npos) << depois.saida();
  const json ok_nova = {{"estado", "ok"}, {"versao", NOVA}, {"erro", ""}};
  EXPECT_TRUE(teste::esperar_que(
      [&] { return config_de(v.pasta_dados).value("atualizacao_ult", json()) == (c.nova_no_lugar ? ok_nova : erro_troca); },
      30s))
      << apoio::ler_arquivo(v.pasta_dados / "config.json");
  painel.comando("sair");
  depois.esperar(30s);
}

INSTANTIATE_TEST_SUITE_P(
    CadaPasso, AtualizacaoRealQueda,
    ::testing::Values(QuedaDoTrocador{"antes da troca", "== trocador iniciado ==", false, false},
                      QuedaDoTrocador{"depois da troca", "pasta nova posta no lugar", true, true},
                      QuedaDoTrocador{"depois de abrir a nova", "esperando a versao nova dar sinal de vida", true, false}),
    [](const ::testing::TestParamInfo<QuedaDoTrocador>& i) {
      std::string n;
      for (char ch : std::string(i.param.nome)) n += ch == ' ' ? '_' : ch;
      return n;
    });

// A package the maker did not prove, offered with a good seal: the real program downloads it and
// refuses it before a byte of it is written. Without a signed list, from the archive's directory
// (one of its members is damaged, which writing it would meet; another is large). With a right
// list and one listed member that is 650 MB of zeros in the archive (a few hundred kilobytes
// packed, last in it): every member is hashed as it is read, before anything reaches the disk,
// and the package is refused by that member's name.
TEST(AtualizacaoReal, PacoteSemListaRecusadoSemNadaEscrito) {
  struct Caso {
    const char* nome;
    std::function<std::string(const fs::path& fonte, const std::string& segredo)> pacote;
    std::string motivo;
  };
  const std::vector<Caso> casos = {
      {"sem lista",
       [](const fs::path& fonte, const std::string&) {
         std::ofstream(fonte / "grande.bin", std::ios::binary) << std::string(48u << 20, '\0');
         return apoio_pacote::estragar_membro(apoio_pacote::zip_da_pasta(fonte, "Vantiro"), "Vantiro/painel.html");
       },
       "sem lista de arquivos (não está no pacote)"},
      {"membro da lista trocado por 650 MB de zeros",
       [](const fs::path& fonte, const std::string& segredo) {
         programa::integridade::gravar_integridade_exe(fonte, segredo, NOVA);
         // 650 MB, or what the program's limit for an opened package leaves beside the rest of the
         // folder (the Windows one is larger): the member must pass the limit to be read at all.
         std::uint64_t resto = 0;
         for (const auto& e : fs::recursive_directory_iterator(fonte))
           if (e.is_regular_file() && e.path().filename() != "painel.html") resto += e.file_size();
         const std::size_t zeros = static_cast<std::size_t>(
             std::min<std::uint64_t>(650u << 20, static_cast<std::uint64_t>(atualizador::MAX_DESCOMPRIMIDO_EXE) - resto - (1u << 20)));
         std::vector<apoio_pacote::Entrada> entradas;
         for (const auto& e : fs::recursive_directory_iterator(fonte)) {
           if (!e.is_regular_file()) continue;
           const std::string rel = fs::relative(e.path(), fonte).generic_string();
           const bool exec = (e.status().permissions() & fs::perms::owner_exec) != fs::perms::none;
           entradas.push_back({"Vantiro/" + rel,
                               rel == "painel.html" ? std::string(zeros, '\0') : nucleo::ler_bytes(e.path(), 1u << 30),
                               exec ? 0100755u : 0100644u});
         }
         // Last in the archive: every other member is read and proven before it.
         std::stable_partition(entradas.begin(), entradas.end(),
                               [](const auto& e) { return e.nome != "Vantiro/painel.html"; });
         return apoio_pacote::montar_zip(entradas);
       },
       "alterado: painel.html"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    apoio::PastaTemporaria t;
    EncerrarAoSair fim{{t.caminho()}};
    const auto chaves = apoio_pacote::chaves_novas();
    const fs::path fonte = copia_do_programa(t.caminho() / "fonte");
    apoio::copiar_por_cima(apoio::CAMINHO_VANTIRO_RELOGIO, fonte / EXE);
    const std::string zip = c.pacote(fonte, chaves.segredo);
    pares::ServicoAtualizacao s;
    s.roteiro("/v1/checar", pares::Deixa::de_corpo(oferta(zip, NOVA, chaves.segredo)));
    s.roteiro("/v1/zip/" + NOVA, pares::Deixa::de_corpo(zip));
    teste::OpcoesProgramaReal op;
    op.binario = (copia_do_programa(t.caminho() / "Vantiro") / EXE).string();
    op.extra = {{"atualizacao_servidor", s.base()}, {"atualizacao_permitir_local", true}, {"atualizacao_auto", false}};
    op.ambiente = {{"QZV_CHAVE_ATUALIZACAO", nucleo::hex(chaves.publica)}, {"VANTIRO_TESTE_VERSAO", NOVA}};
    teste::ProgramaReal v(op);
    fim.pastas.push_back(v.pasta_dados);
    ASSERT_TRUE(v.p->esperar_saida("Versão do programa: " + RODANDO, 60s)) << v.contexto();
#ifndef _WIN32
    // What the program wrote while it took the package: the package's bulk written would show here.
    auto escrito = [&] {
      std::ifstream io("/proc/" + std::to_string(v.p->pid()) + "/io");
      for (std::string k, n; io >> k >> n;)
        if (k == "wchar:") return std::stoull(n);
      return 0ull;
    };
    const auto antes = escrito();
#endif
    v.p->escrever("atualizar\n");
    ASSERT_TRUE(v.p->esperar_saida(
        "ATUALIZAÇÃO NÃO FEITA (nada foi mudado): a assinatura do pacote de atualização não confere (não foi feito "
        "pelo dono do programa ou está incompleto); atualização recusada: " + c.motivo,
        300s))
        << v.contexto();
    EXPECT_EQ(s.pedidos_de("/v1/zip/" + NOVA), 1u);
#ifndef _WIN32
    EXPECT_LT(escrito() - antes, 10ull << 20);
#endif
    EXPECT_FALSE(fs::exists(v.pasta_dados / "_atualizacao" / "_baixado"));
    EXPECT_FALSE(fs::exists(v.pasta_dados / "_atualizacao" / "nova"));
    EXPECT_EQ(config_de(v.pasta_dados).value("atualizacao_ult", json()),
              json({{"estado", "erro"}, {"versao", NOVA}, {"erro", "assinatura"}}));
  }
}

// A version announced without the maker's seal is believed about nothing, from the update service
// (sealed with another key) or from a legacy manifest (which has no seal): asked by hand, the check
// says why it failed, the panel shows the failure and no version, no package is asked for and
// nothing is announced as mandatory.
TEST(AtualizacaoReal, VersaoSemLacreNaoEOferecida) {
  enum class Lacre { outra_chave, ausente, maiusculo, dentro };
  struct Caso {
    const char* nome;
    bool legado;
    Lacre lacre = Lacre::outra_chave;
  };
  for (const Caso c : {Caso{"serviço, lacre de outra chave", false}, Caso{"manifesto antigo", true},
                       Caso{"serviço, sem lacre", false, Lacre::ausente},
                       Caso{"serviço, lacre em maiúsculas", false, Lacre::maiusculo},
                       Caso{"serviço, lacre dentro do manifesto", false, Lacre::dentro}}) {
    SCOPED_TRACE(c.nome);
    const auto chaves = apoio_pacote::chaves_novas();
    const auto outra = apoio_pacote::chaves_novas();
    const std::string zip = "o pacote que nunca deveria ser pedido";
    json resposta = nucleo::ler_json(oferta(zip, NOVA, c.lacre == Lacre::outra_chave ? outra.segredo : chaves.segredo));
    const std::string lacre = resposta["assinatura"].get<std::string>();
    if (c.lacre != Lacre::outra_chave) resposta.erase("assinatura");
    if (c.lacre == Lacre::maiusculo) resposta["assinatura"] = nucleo::maiusculas(lacre);
    if (c.lacre == Lacre::dentro) resposta["manifesto"]["assinatura"] = lacre;
    pares::ServicoAtualizacao s;
    s.roteiro("/v1/checar", pares::Deixa::de_corpo(resposta.dump()));
    const json antigo = {{"versao", NOVA},
                         {"zip", "/v1/zip/" + NOVA},
                         {"sha256", nucleo::hex(nucleo::sha256(zip))},
                         {"bytes", zip.size()},
                         {"novidades", {"uma novidade"}}};
    s.roteiro("/manifest.json", pares::Deixa::de_corpo(antigo.dump()));
    s.roteiro("/v1/zip/" + NOVA, pares::Deixa::de_corpo(zip));
    Painel painel{pares::porta_livre()};
    teste::OpcoesProgramaReal op;
    op.extra = {{"atualizacao_permitir_local", true}, {"atualizacao_auto", false}, {"painel_modo", "janela"},
                {"painel_porta", painel.porta}};
    op.extra[c.legado ? "atualizacao_url" : "atualizacao_servidor"] = s.base() + (c.legado ? "/manifest.json" : "");
    op.ambiente = {{"QZV_CHAVE_ATUALIZACAO", nucleo::hex(chaves.publica)}};
    teste::ProgramaReal v(op);
    ASSERT_TRUE(v.p->esperar_saida("Versão do programa: " + RODANDO, 60s)) << v.contexto();
    v.p->escrever("atualizar verificar\n");
    const std::string erro =
        "o lacre (assinatura) da versão no servidor não confere; a versão anunciada não foi aceita";
    ASSERT_TRUE(v.p->esperar_saida("ATUALIZAÇÃO: não consegui procurar atualização (" + erro + ")", 60s))
        << v.contexto();
    EXPECT_GE(c.legado ? s.pedidos_de("/manifest.json") : s.pedidos_de("/v1/checar"), 1u);
    const json at = modulo_atualizacao(painel.estado());
    EXPECT_EQ(at.value("estado", json()), "erro") << at.dump();
    EXPECT_EQ(at.value("erro", json()), erro) << at.dump();
    EXPECT_EQ(at.value("nova", json()), "") << at.dump();
    EXPECT_EQ(at.value("novidades", json()), json::array()) << at.dump();
    EXPECT_EQ(v.p->saida().find("OBRIGATÓRIA"), std::string::npos) << v.contexto();
    // Asked from the panel, the answer is the failure it is, never "up to date".
    const json r = painel.comando("atualizar verificar");
    EXPECT_EQ(r.value("ok", json()), false) << r.dump();
    EXPECT_EQ(r.value("erro", json()), "não consegui procurar atualização (" + erro + ")") << r.dump();
    EXPECT_EQ(r.dump().find("versão mais nova"), std::string::npos) << r.dump();
    EXPECT_EQ(s.pedidos_de("/v1/zip/" + NOVA), 0u);
  }
}

// The whole road on the real program, through a local HTTPS update service with the test's own
// certificate authority and a key pair the test makes: the check finds 9.50.2, the package is
// downloaded, its seal, digest and signed list checked, its self-test run, the swapper puts it in
// place and starts it. A version that confirms stays; one that never does is rolled back, the
// old real program runs again and tells the service the swap failed.
TEST(AtualizacaoReal, EstradaInteiraPeloServicoHttps) {
  struct Caso {
    const char* nome;
    bool confirma;
  };
  for (const Caso c : {Caso{"confirma", true}, Caso{"nunca confirma", false}}) {
    SCOPED_TRACE(c.nome);
    apoio::PastaTemporaria t;
    EncerrarAoSair fim{{t.caminho()}};
    const auto certs = pares::criar_certificados(t.caminho() / "tls", {"localhost"});
    pares::LivePixFalso servico(certs);
    std::string checar, pacote;
    servico.roteiro = [&](const pares::Pedido& p) -> std::optional<pares::Resposta> {
      pares::Resposta r;
      r.tipo = "application/json";
      if (p.alvo == "/v1/checar") r.corpo = checar;
      else if (p.alvo == "/v1/zip/" + NOVA) r.corpo = pacote;
      else r.status = 404;
      return r;
    };

    const auto chaves = apoio_pacote::chaves_novas();
    const fs::path copia = copia_do_programa(t.caminho() / "Vantiro");
    const fs::path registro = t.caminho() / "iniciados.txt";
    teste::OpcoesProgramaReal op;
    op.binario = (copia / EXE).string();
    op.extra = {{"atualizacao_servidor", "https://localhost:" + std::to_string(servico.porta())},
                {"atualizacao_auto", false}};
    op.ambiente = {{"QZV_CHAVE_ATUALIZACAO", nucleo::hex(chaves.publica)}, {"QZV_ATUALIZACAO_CA", certs.ca.string()}};
    op.antes_de_abrir = [&](const fs::path& dados) {
      const fs::path fonte = t.caminho() / "fonte";
      const std::string roteiro = c.confirma ? "confirmar\n" + (dados / "_atualizacao" / "confirmado.txt").string() +
                                                   "\n" + registro.string() + "\n"
                                             : "sair\n\n" + registro.string() + "\n";
      apoio_pacote::montar_programa(fonte, {.versao = NOVA, .extras = {{"roteiro.txt", roteiro}}}, chaves.segredo);
      pacote = apoio_pacote::zip_da_pasta(fonte, "Vantiro");
      servico.mudar([&](pares::LivePixFalso&) { checar = oferta(pacote, NOVA, chaves.segredo); });
    };
    teste::ProgramaReal v(op);
    fim.pastas.push_back(v.pasta_dados);
    ASSERT_TRUE(v.p->esperar_saida("Versão do programa: " + RODANDO, 60s)) << v.contexto();
    v.p->escrever("atualizar\n");
    ASSERT_TRUE(v.p->esperar_saida("ATUALIZAÇÃO: " + RODANDO + " -> " + NOVA + " instalada", 120s)) << v.contexto();
    const fs::path at = v.pasta_dados / "_atualizacao";
    ASSERT_TRUE(teste::esperar_que([&] { return nucleo::split(apoio::ler_arquivo(registro)).size() >= 2; }, 60s))
        << apoio::ler_arquivo(at / "trocador.log");
    EXPECT_EQ(nucleo::split(apoio::ler_arquivo(registro)).at(0), NOVA);
    // The first request told the service this version and that nothing was tried before.
    ASSERT_FALSE(servico.pedidos_de("/v1/checar").empty());
    EXPECT_EQ(nucleo::ler_json(servico.pedidos_de("/v1/checar").front().corpo)["versao"], RODANDO);
    if (c.confirma) {
      EXPECT_TRUE(teste::esperar_que([&] { return apoio::ler_arquivo(at / "trocador.log").find("== trocador fim (codigo 0) ==") !=
                                                      std::string::npos; }, 30s))
          << apoio::ler_arquivo(at / "trocador.log");
      EXPECT_NE(apoio::ler_arquivo(at / "trocador.log").find("versao nova confirmou que abriu direito"), std::string::npos);
      EXPECT_EQ(nucleo::strip(apoio::ler_arquivo(copia / "versao.txt")), NOVA);
      EXPECT_TRUE(fs::is_regular_file(at / "anterior" / EXE));
      EXPECT_FALSE(fs::exists(at / "anterior" / "versao.txt"));  // the real program, kept for the undo
      EXPECT_EQ(apoio::ler_arquivo(at / "confirmado.txt"), NOVA);
    } else {
      // Rolled back: the real program runs again from its folder and reports the failed swap.
      ASSERT_TRUE(teste::esperar_que([&] { return apoio::ler_arquivo(at / "trocador.log").find("== trocador fim") !=
                                                      std::string::npos; }, 60s))
          << apoio::ler_arquivo(at / "trocador.log");
      EXPECT_NE(apoio::ler_arquivo(at / "trocador.log").find("versao anterior de volta no lugar"), std::string::npos)
          << apoio::ler_arquivo(at / "trocador.log");
      EXPECT_FALSE(fs::exists(copia / "versao.txt"));
      EXPECT_EQ(nucleo::strip(apoio::ler_arquivo(at / "anterior-falhou" / "versao.txt")), NOVA);
      const json erro_troca = {{"estado", "erro"}, {"versao", NOVA}, {"erro", "troca"}};
      EXPECT_TRUE(teste::esperar_que(
          [&] { return config_de(v.pasta_dados).value("atualizacao_ult", json()) == erro_troca; }, 30s))
          << apoio::ler_arquivo(v.pasta_dados / "config.json");
    }
  }
}

}  // namespace teste_atualizacao_real
