// The context of an error report: the safe end of the diary, the record's keys and values, the
// computer's part when the memory cannot be read, and the names handed to the report queue.
#include "principal/diagnostico/contexto_relato.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "nucleo/texto.hpp"
#include "principal/comum/mcv.hpp"
#include "tests/principal/apoio/ambiente_diario.hpp"

namespace {

using namespace principal;
using json = nlohmann::ordered_json;

// Builds the context of an error report in a fake diary environment and compares it with literal
// expected values. The tests feed shared state (settings in USO, the game's state in MCV, its log
// lines in MC_AMB, the diary at LOG_PATH), plug lambdas into the hooks, then call
// _registro_seguro, _contexto_relato or _pc_no_relato. As that state outlives a single test, the
// fixture resets MCV before and after each one and unplugs the hooks before the base environment
// comes down.
struct ContextoDoRelato : teste::AmbienteDiario {
  void SetUp() override {
    teste::AmbienteDiario::SetUp();
    MCV().zerar();
  }
  void TearDown() override {
    MCV().zerar();
    // The names hook may still hold a lambda with a reference to a local vector of the finished
    // test, so it is unplugged before a later call could reach it.
    relatos_definir_nomes.desligar();
    memoria_do_computador.desligar();
    definir_fontes_contexto_relato({});
    teste::AmbienteDiario::TearDown();
  }
};

// A line is taken by the tag after its time; the same word elsewhere does not count, so the cut
// first line and "Ana: MOD ..." are dropped. An event number such as "#12" before the tag is
// stepped over. For RESUMO the text matters too: the partial summary stays, the list of failures
// goes.
TEST_F(ContextoDoRelato, FimSeguroDoDiario) {
  std::string d = "linha cortada pelo começo MOD não conta\n";
  d += "22:13:20.000    INICIO      começou\n";
  d += "22:13:20.000 !! EXCECAO     erro de programa\n";
  d += "      continuação sem nada em maiúsculas\n";
  d += "22:13:20.000    CHAT        ana: oi pessoal\n";
  d += "22:13:20.000    #12 MC-CONEXAO o mod não respondeu\n";
  d += "22:13:20.000    RESUMO      resumo parcial (3 min)\n";
  d += "22:13:20.000    RESUMO      LISTA DE FALHAS\n";
  d += "22:13:20.000    MOD         " + std::string(300, 'm') + "\n";
  d += "22:13:20.000    #3 CHAT        Ana: MOD depois da tag não conta\n";
  // The same lines as Windows writes them (CR LF): no CR is left at the end of a line taken.
  for (const std::string_view fim : {"\n", "\r\n"}) {
    std::string escrito;
    // The one-character view points at the loop's own copy, which lives until the append is done.
    for (char c : d) escrito += c == '\n' ? fim : std::string_view(&c, 1);
    teste::escrever(LOG_PATH, escrito);
    // A line is cut to 260 characters: time, spaces and tag of the MOD line use 28, so 232 of its
    // 300 letters stay. Lines are joined by LF, with none after the last.
    EXPECT_EQ(_registro_seguro(),
              "22:13:20.000    INICIO      começou\n"
              "22:13:20.000 !! EXCECAO     erro de programa\n"
              "22:13:20.000    #12 MC-CONEXAO o mod não respondeu\n"
              "22:13:20.000    RESUMO      resumo parcial (3 min)\n"
              "22:13:20.000    MOD         " + std::string(260 - 28, 'm'))
        << fim.size();
  }
  // The last n lines; a diary larger than its window loses only what is before the window.
  std::string muitas = std::string(200'000, 'x') + "\n";
  for (int i = 0; i < 130; ++i) muitas += "22:13:20.000    PAINEL      linha " + std::to_string(i) + "\n";
  teste::escrever(LOG_PATH, muitas);
  const std::string r2 = _registro_seguro();
  EXPECT_EQ(r2.rfind("22:13:20.000    PAINEL      linha 10\n", 0), 0u) << r2.substr(0, 80);
  EXPECT_EQ(std::count(r2.begin(), r2.end(), '\n'), 119);
  std::filesystem::remove(LOG_PATH);
  // A missing diary gives an empty text, not an exception.
  EXPECT_EQ(_registro_seguro(), "");
}

TEST_F(ContextoDoRelato, RegistroDoContexto) {
  USO.definir_cfg(std::make_shared<const json>(json{{"jogador", "Streamer01"},
                                                    {"idioma_painel", "pt"},
                                                    {"modulos_ativos", {{"chat", false}, {"kits", true}}},
                                                    {"fila_maxima", 30},
                                                    {"meu_card", {{"ats", {{"tiktok", "@streamer"}, {"twitch", "str"}}}}},
                                                    {"minecraft_api_key", "nunca-no-relato"}}));
  MCV().por(&DadosMCV::nick, std::string("Zed"));
  MC_AMB.push("Loading Minecraft 1.20.1");
  MC_AMB.push("Fabric Loader 0.15");
  MC_AMB.push("mods: a 1, b 2");
  std::vector<std::optional<std::string>> nomes;
  relatos_definir_nomes.ligar([&](const std::vector<std::optional<std::string>>& n) { nomes = n; });
  // The black box asks its source for the last 300 s of events.
  definir_fontes_contexto_relato({[](double s) {
    EXPECT_EQ(s, 300.0);
    return std::vector<json>{json{{"t", teste::T_BASE - 5}, {"tipo", "cmd"}, {"x", 1}}};
  }});
  // Both clocks move together, as in real time: 90 s is the 1.5 minutes rounded below.
  agora += 90;
  mono += 90;
  const json c = _contexto_relato();
  std::vector<std::string> chaves;
  for (auto& [k, v] : c.items()) chaves.push_back(k);
  // ordered_json keeps insertion order, so this fixes the order of the keys as well as their
  // names.
  EXPECT_EQ(chaves, (std::vector<std::string>{"ao_vivo", "momento", "pc", "minecraft", "ajustes", "caixa_preta", "registro"}));
  EXPECT_EQ(c["ao_vivo"], false);
  const json& m = c["momento"];
  EXPECT_EQ(m["versao"], "1.50.2");
  EXPECT_LE(nucleo::tamanho(m["windows"].get<std::string>()), 60u);
  EXPECT_EQ(m["minutos_de_live"], 0);
  EXPECT_EQ(m["programa_aberto_min"], 2);  // 1.5 rounds to the even 2
  EXPECT_EQ(m["idioma"], "pt");
  EXPECT_EQ(m["minecraft_conectado_ha_s"], "nunca");
  EXPECT_EQ(c["minecraft"], (json{{"1", "Loading Minecraft 1.20.1"}, {"2", "Fabric Loader 0.15"}, {"3", "mods: a 1, b 2"}}));
  // A nested setting becomes text, while plain ones keep their type. The card and the API key are
  // in the settings but must not come through.
  EXPECT_EQ(c["ajustes"], (json{{"modulos_ativos", "{\"chat\": false, \"kits\": true}"}, {"idioma_painel", "pt"}, {"fila_maxima", 30}}));
  EXPECT_EQ(c.dump().find("nunca-no-relato"), std::string::npos);
  EXPECT_NE(c["caixa_preta"].get<std::string>().find("cmd"), std::string::npos);
  // Names go to the queue in a fixed order: the player in the settings, the nick seen in the game,
  // then the card's accounts.
  ASSERT_EQ(nomes.size(), 4u);
  EXPECT_EQ(nomes[0], "Streamer01");
  EXPECT_EQ(nomes[1], "Zed");
  EXPECT_EQ(nomes[2], "@streamer");
  // The game's log read 42 s ago; the computer's clock set forward or back since changes nothing.
  MCV().por(&DadosMCV::ultima, mono - 42.4);
  EXPECT_EQ(_contexto_relato()["momento"]["minecraft_conectado_ha_s"], 42);
  // Only the wall clock moves, an hour forward and then back to where it was; mono stays put.
  for (const double passo : {3600.0, -3600.0}) {
    SCOPED_TRACE(passo);
    agora += passo;
    EXPECT_EQ(_contexto_relato()["momento"]["minecraft_conectado_ha_s"], 42);
  }
  // No settings held yet: no language, no settings.
  USO.definir_cfg(nullptr);
  const json vazio = _contexto_relato();
  EXPECT_TRUE(vazio["momento"]["idioma"].is_null());
  EXPECT_EQ(vazio["ajustes"], json::object());
}

TEST_F(ContextoDoRelato, ComputadorSemMemoriaLida) {
  memoria_do_computador.ligar([] { return std::optional<MemoriaDoComputador>(); });
  json pc = _pc_no_relato();
  EXPECT_TRUE(pc.contains("nucleos"));
  EXPECT_TRUE(pc.contains("disco_livre_gb"));
  EXPECT_FALSE(pc.contains("ram_total_gb"));
  // Sizes are divided by 2^30: 17179869184 bytes give 16.0 and 5368709120 give 5.0. The percentage
  // is passed on as read.
  memoria_do_computador.ligar([] {
    return std::optional<MemoriaDoComputador>(MemoriaDoComputador{17179869184ull, 5368709120ull, 69});
  });
  pc = _pc_no_relato();
  std::vector<std::string> chaves;
  for (auto& [k, v] : pc.items()) chaves.push_back(k);
  EXPECT_EQ(chaves, (std::vector<std::string>{"nucleos", "ram_total_gb", "ram_livre_gb", "ram_uso_pct", "disco_livre_gb"}));
  EXPECT_EQ(pc["ram_total_gb"], 16.0);
  EXPECT_EQ(pc["ram_livre_gb"], 5.0);
  EXPECT_EQ(pc["ram_uso_pct"], 69);
  // A reader that throws counts as no reading. The return type is spelled out because a body that
  // only throws would be deduced as void.
  memoria_do_computador.ligar([]() -> std::optional<MemoriaDoComputador> { throw std::runtime_error("x"); });
  EXPECT_FALSE(_pc_no_relato().contains("ram_uso_pct"));
}

}  // namespace
