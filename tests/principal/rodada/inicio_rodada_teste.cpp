#include "principal/rodada/inicio_rodada.hpp"

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "nucleo/laco.hpp"
#include "nucleo/tarefas.hpp"
#include "pares/mod_jogo.hpp"
#include "pares/servidor_http.hpp"

namespace {

using json = nlohmann::ordered_json;

// A companion-mod client the start only hands on: none of its operations is called.
class ClienteParado final : public principal::ClienteMod {
 public:
  const std::string& chave() const override { return k_; }
  json info() override { return nao_chamado(); }
  json estado() override { return nao_chamado(); }
  json executar(const std::vector<std::string>&, bool) override { return nao_chamado(); }
  json acao(const json&) override { return nao_chamado(); }
  json acoes() override { return nao_chamado(); }
  long long parar() override { return nao_chamado(), 0; }
  void ouvir(const std::function<void(const json&)>&, programa::mod_vantiro::Parada&,
             const std::function<void()>&) override {
    nao_chamado();
  }

 private:
  static json nao_chamado() {
    ADD_FAILURE() << "o início chamou o cliente do mod";
    return json();
  }
  std::string k_ = "k";
};

// A run state's start fields, a console and a diary that record, and the hooks the start uses.
struct RodadaDeInicio {
  std::atomic<bool> iniciado{false}, iniciando{false};
  double inicio_t = 0.0;
  double inicio_mono = 0.0;
  std::string motivo;
  int inicios = 0;
  bool com_evento = true;
  bool nick_pendente = false;
  std::shared_ptr<const json> cfg;
  std::vector<std::string> console, diario, versoes;
  int ouvintes = 0;
  bool cliente = true;
  std::shared_ptr<principal::ClienteMod> cliente_falso = std::make_shared<ClienteParado>();

  explicit RodadaDeInicio(std::string api, json extra = json::object()) {
    json c = {{"minecraft_api", api}, {"jogador", "Steve"}, {"segundos_titulo_bloco", 5}};
    for (auto& [k, v] : extra.items()) c[k] = v;
    cfg = std::make_shared<const json>(c);
  }

  principal::AlvoInicio alvo() {
    principal::AlvoInicio a{iniciado, iniciando, inicio_t, inicio_mono, motivo, [this] { return cfg; }, {}};
    if (com_evento) a.definir_inicio = [this] { ++inicios; };
    return a;
  }

  principal::DependenciasInicio deps() {
    principal::DependenciasInicio d;
    d.log = [this](std::string_view t) { console.emplace_back(t); };
    d.diario = [this](std::string_view tag, std::string_view t) {
      diario.push_back(std::string(tag) + " " + std::string(t));
    };
    d.nick_pendente = [this] { return nick_pendente; };
    d.definir_versao_mc = [this](const std::string& v) { versoes.push_back(v); };
    d.mod_vantiro = [this](const json&, const std::string&) {
      return cliente ? cliente_falso : nullptr;
    };
    d.modvt_ouvir = [this](std::shared_ptr<principal::ClienteMod>) { ++ouvintes; };
    return d;
  }

  bool iniciar(nucleo::Laco& laco, std::string origem = "painel") {
    return nucleo::rodar_ate(laco, principal::iniciar_agora(alvo(), std::move(origem), deps()));
  }
};

const char* const INFO_PROPRIO = R"({"name": "Vantiro", "version": "26.3", "vantiro": "2.1"})";

TEST(InicioRodada, ModProprioComReinicioMandaASequenciaEASaudacao) {
  pares::ModJogo mod;
  mod.info(INFO_PROPRIO);
  nucleo::Laco laco;
  RodadaDeInicio r(mod.base());
  r.motivo = "atualização";
  EXPECT_TRUE(r.iniciar(laco, "painel"));

  EXPECT_EQ(mod.textos(), (std::vector<std::string>{
                              "title Steve times 5 80 15",
                              "kill @e[type=minecraft:marker,tag=tfchunk]",
                              "gamerule sendCommandFeedback false",
                              "gamerule logAdminCommands false",
                              "tellraw @a [{\"text\": \"\u2714 \", \"color\": \"green\"}, "
                              "{\"text\": \"Programa reiniciado (atualiza\u00e7\u00e3o). J\u00e1 "
                              "pode mandar blocos!\", \"color\": \"yellow\"}]",
                          }));
  EXPECT_EQ(r.versoes, std::vector<std::string>{"26.3"});
  EXPECT_EQ(r.ouvintes, 1);
  EXPECT_TRUE(r.iniciado);
  EXPECT_FALSE(r.iniciando);
  EXPECT_GT(r.inicio_t, 1e9);
  EXPECT_EQ(r.inicios, 1);
  EXPECT_TRUE(r.motivo.empty());
  EXPECT_EQ(r.console, (std::vector<std::string>{
                           "INICIANDO (painel): conectando ao TikFinity e ao Minecraft...",
                           std::string("Minecraft respondeu: ") + INFO_PROPRIO,
                           "Mod Vantiro 2.1 conectado: troca da chunk dentro do jogo e avisos em "
                           "tempo real.",
                           "RODANDO. Pode ir ao vivo.",
                       }));
  EXPECT_EQ(r.diario, (std::vector<std::string>{"MOD mod Vantiro 2.1 detectado",
                                                "INICIO programa iniciado (painel)"}));

  // Started already: false, nothing written or sent, and no second greeting.
  mod.limpar();
  r.console.clear();
  EXPECT_FALSE(r.iniciar(laco));
  EXPECT_TRUE(r.console.empty());
  EXPECT_TRUE(mod.textos().empty());
  EXPECT_EQ(r.inicios, 1);
}

TEST(InicioRodada, OutroModSemSilenciarMandaSoTituloEKill) {
  pares::ModJogo mod;  // answers like another mod
  nucleo::Laco laco;
  RodadaDeInicio r(mod.base(), {{"silenciar_comandos", false}, {"segundos_titulo_bloco", 2}});
  r.com_evento = false;  // a state without the run-start event starts all the same
  EXPECT_TRUE(r.iniciar(laco, "automático"));
  EXPECT_EQ(mod.textos(), (std::vector<std::string>{"title Steve times 5 20 15",
                                                    "kill @e[type=minecraft:marker,tag=tfchunk]"}));
  EXPECT_EQ(r.versoes, std::vector<std::string>{"1.20.1"});
  EXPECT_EQ(r.ouvintes, 0);
  EXPECT_TRUE(r.iniciado);
}

TEST(InicioRodada, ModProprioSemChaveAvisaESegue) {
  pares::ModJogo mod;
  mod.info(INFO_PROPRIO);
  nucleo::Laco laco;
  RodadaDeInicio r(mod.base());
  r.cliente = false;
  EXPECT_TRUE(r.iniciar(laco));
  ASSERT_GE(r.console.size(), 3u);
  EXPECT_EQ(r.console[2],
            "O jogo está com o mod Vantiro, mas não achei a chave dele (config\\vantiro.json na "
            "pasta do jogo). Vou usar o jeito antigo até achar.");
  EXPECT_EQ(mod.textos().size(), 4u);
  EXPECT_EQ(r.ouvintes, 0);
}

TEST(InicioRodada, JogoFechadoIniciaMesmoAssim) {
  nucleo::Laco laco;
  RodadaDeInicio r("http://127.0.0.1:" + std::to_string(pares::porta_livre()));
  r.motivo = "teste";
  EXPECT_TRUE(r.iniciar(laco, "painel"));
  ASSERT_EQ(r.console.size(), 3u);
  EXPECT_EQ(r.console[0], "INICIANDO (painel): conectando ao TikFinity e ao Minecraft...");
  EXPECT_EQ(r.console[1].rfind("Ainda não consegui falar com o Minecraft (", 0), 0u);
  EXPECT_NE(r.console[1].find("). Abra o jogo, entre no mundo (com cheats) e confira a porta do "
                              "mod. Vou continuar tentando a cada pedido."),
            std::string::npos);
  EXPECT_EQ(r.console[2], "RODANDO. Pode ir ao vivo.");
  EXPECT_TRUE(r.versoes.empty());
  EXPECT_TRUE(r.iniciado);
  EXPECT_TRUE(r.motivo.empty());  // the greeting failed and is not tried again
}

TEST(InicioRodada, NickFaltandoRecusa) {
  pares::ModJogo mod;
  nucleo::Laco laco;
  struct Caso {
    json jogador;
    bool pendente;
  };
  for (const auto& c : {Caso{"", false}, Caso{"   ", false}, Caso{"SEU_NICK_AQUI", false},
                        Caso{" SEU_NICK_AQUI ", false}, Caso{nullptr, false}, Caso{"Steve", true}}) {
    RodadaDeInicio r(mod.base(), {{"jogador", c.jogador}});
    r.nick_pendente = c.pendente;
    EXPECT_FALSE(r.iniciar(laco)) << c.jogador;
    EXPECT_EQ(r.console,
              std::vector<std::string>{"Antes de iniciar, defina o seu nick do Minecraft no painel."});
    EXPECT_FALSE(r.iniciado);
    EXPECT_FALSE(r.iniciando);
    EXPECT_EQ(r.inicios, 0);
  }
  EXPECT_TRUE(mod.textos().empty());
}

TEST(InicioRodada, DuasPartidasAoMesmoTempoSoUmaRoda) {
  pares::ModJogo mod;
  nucleo::Laco laco;
  RodadaDeInicio r(mod.base());
  bool segunda = true, primeira = false;
  auto corpo = [&]() -> nucleo::awaitable<void> {
    auto fazer = [&]() -> nucleo::awaitable<void> {
      auto inicio = principal::iniciar_agora(r.alvo(), "painel", r.deps());
      primeira = co_await std::move(inicio);
    };
    nucleo::Tarefa t = nucleo::spawn(fazer());
    // Let the first start reach its wait for the game.
    while (!r.iniciando) co_await nucleo::dormir(0);
    auto outra = principal::iniciar_agora(r.alvo(), "console", r.deps());
    segunda = co_await std::move(outra);
    co_await t.esperar();
  };
  nucleo::rodar_ate(laco, corpo());
  EXPECT_TRUE(primeira);
  EXPECT_FALSE(segunda);
  EXPECT_EQ(r.inicios, 1);
  EXPECT_EQ(mod.textos().size(), 4u);
  EXPECT_EQ(r.diario, std::vector<std::string>{"INICIO programa iniciado (painel)"});
}

TEST(InicioRodada, RespostasDoProbe) {
  EXPECT_TRUE(principal::eh_vantiro(R"({"name":"Vantiro"})"));
  EXPECT_FALSE(principal::eh_vantiro(R"({"name":"vantiro"})"));
  EXPECT_FALSE(principal::eh_vantiro(R"(["Vantiro"])"));
  EXPECT_FALSE(principal::eh_vantiro("HTTP 500 erro: x"));
  EXPECT_EQ(principal::versao_do_mod(R"({"vantiro":"2.0"})"), "2.0");
  EXPECT_EQ(principal::versao_do_mod(R"({"vantiro":3})"), "3");
  EXPECT_EQ(principal::versao_do_mod(R"({"name":"Vantiro"})"), "");
  EXPECT_EQ(principal::versao_do_mod("nada"), "");
}

}  // namespace
