// A gift's action whose reply echoes the viewer's name, read by the real program: the action's
// closing line, the "[mc]" console line, the command diary and the panel's error board tell what
// the game did with the command, never what the viewer's name says: names that are the game's
// refusal phrases, the program's own reply codes, words it reads as failure, characters it reads
// as not text, replies of a game in Portuguese, and the game's refusals whoever the command names.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "apoio/espera.hpp"
#include "tests/principal/apoio/painel_apoio.hpp"
#include "tests/principal/apoio/programa_real_apoio.hpp"

// Named: the unity build puts this file beside others with a Caso and a Roteiro of their own.
namespace nome_na_resposta_real {

using Json = nlohmann::ordered_json;

struct Caso {
  std::string presente;  // the gift, whose action holds one line naming the viewer
  std::string nick;      // the viewer's name as TikFinity sends it
  std::string comando;   // the line as the game gets it
  std::string resposta;  // the game's reply to it
  bool rodou;            // the game ran the command
};

// A name of twelve U+FFFD.
std::string substitutos() {
  std::string r;
  for (int i = 0; i < 12; ++i) r += "\xEF\xBF\xBD";
  return r;
}
const std::string SUBSTITUTOS = substitutos();

// The actions: one line each, the viewer's name where streamers put it.
const char* const ACOES =
    "[Rosa]\n"
    "give {nickname} minecraft:diamond 1\n"
    "[Leao]\n"
    "summon minecraft:zombie ~ ~ ~ {CustomName:'\"{nickname}\"'}\n"
    "[Galaxia]\n"
    "experience query {nickname} levels\n"
    "[Chapeu]\n"
    "scoreboard players get {nickname} pontos\n"
    "[Carta]\n"
    "msg Streamer01 {nickname} mandou uma carta\n";

const Caso CASOS[] = {
    // The game's words, which the program reads anywhere in a reply, as the viewer's name.
    {"Rosa", "Outside", "give Outside minecraft:diamond 1", "Gave 1 [Diamond] to Outside", true},
    {"Rosa", "Outsid\xC3\xA9", "give Outside minecraft:diamond 1", "Gave 1 [Diamond] to Outside", true},
    {"Leao", "No player was found", "summon minecraft:zombie ~ ~ ~ {CustomName:'\"No player was found\"'}",
     "Summoned new No player was found", true},
    {"Leao", "Too many", "summon minecraft:zombie ~ ~ ~ {CustomName:'\"Too many\"'}", "Summoned new Too many", true},
    {"Carta", "No player was found", "msg Streamer01 No player was found mandou uma carta",
     "You whisper to Streamer01: No player was found mandou uma carta", true},
    {"Leao", "Nenhum jogador",
     "summon minecraft:zombie ~ ~ ~ {CustomName:'\"Nenhum jogador\"'}",
     "Summoned new Nenhum jogador", true},
    {"Leao", "Unknown or incomplete",
     "summon minecraft:zombie ~ ~ ~ {CustomName:'\"Unknown or incomplete\"'}",
     "Summoned new Unknown or incomplete", true},
    {"Carta", "Incorrect argument", "msg Streamer01 Incorrect argument mandou uma carta",
     "You whisper to Streamer01: Incorrect argument mandou uma carta", true},
    // The replacement character, which a viewer can write, read as bytes that are not text.
    {"Leao", SUBSTITUTOS, "summon minecraft:zombie ~ ~ ~ {CustomName:'\"" + SUBSTITUTOS + "\"'}",
     "Summoned new " + SUBSTITUTOS, true},
    // The program's own reply codes as a name that starts the game's reply.
    {"Galaxia", "TEMPO", "experience query TEMPO levels", "TEMPO has 12 experience levels", true},
    {"Galaxia", "ERRO", "experience query ERRO levels", "ERRO has 12 experience levels", true},
    {"Galaxia", "SEM JOGADOR", "experience query SEM_JOGADOR levels", "SEM_JOGADOR has 12 experience levels", true},
    {"Galaxia", "CORTADA!", "experience query CORTADA levels", "CORTADA has 12 experience levels", true},
    {"Galaxia", "TEM\xE2\x80\x8BPO", "experience query TEMPO levels", "TEMPO has 12 experience levels", true},
    // A refusal's word and a mark the game allows in a score holder's name.
    {"Chapeu", "Invalid.BR", "scoreboard players get Invalid.BR pontos", "Invalid.BR has 5 [pontos]", true},
    {"Chapeu", "Expected-1", "scoreboard players get Expected-1 pontos", "Expected-1 has 5 [pontos]", true},
    // A game in Portuguese writes "tem" after the name.
    {"Galaxia", "Error", "experience query Error levels", "Error tem 12 n\xC3\xADveis de experi\xC3\xAAncia", true},
    {"Chapeu", "Invalid", "scoreboard players get Invalid pontos", "Invalid tem 5 [pontos]", true},
    // The game's refusals stay refusals whoever the command names.
    {"Rosa", "Error", "give Error minecraft:diamond 1", "No player was found", false},
    {"Chapeu", "Unknown", "scoreboard players get Unknown pontos", "Unknown scoreboard objective 'pontos'", false},
    {"Rosa", "Fora", "give Fora minecraft:diamond 1", "Nenhum jogador foi encontrado", false},
};

// The game answers each case's command with its reply, the one case being sent at a time.
struct Roteiro {
  std::mutex m;
  const Caso* atual = nullptr;
};

// The diary's line of a command, once it is there.
std::string linha_do_diario(const teste::ProgramaReal& v, std::size_t de, const std::string& comando) {
  std::string achada;
  teste::esperar_que(
      [&] {
        const std::string d = v.diario();
        if (d.size() <= de) return false;
        const std::size_t i = d.find(comando + " -> ", de);
        if (i == std::string::npos) return false;
        const std::size_t ini = d.rfind('\n', i);
        const std::size_t fim = d.find('\n', i);
        achada = d.substr(ini == std::string::npos ? 0 : ini + 1, fim == std::string::npos ? std::string::npos : fim - ini - 1);
        return true;
      },
      apoio::PRAZO_LONGO);
  return achada;
}

// The panel's error board holds an entry of the command and the game's reply.
bool no_quadro(const nucleo::json& estado, const std::string& comando, const std::string& resposta) {
  for (const auto& e : estado.value("erros", nucleo::json::array()))
    if (e.value("texto", "").find(comando + " -> " + resposta) != std::string::npos) return true;
  return false;
}

TEST(NomeNaRespostaReal, RespostaQueRepeteONomeNaoDecideOResultado) {
  auto roteiro = std::make_shared<Roteiro>();
  const int painel = pares::porta_livre();
  teste::ProgramaReal v({.extra = Json{{"iniciar_ao_abrir", true},
                                       {"presentes_tiktok_host", "http://127.0.0.1:1"},
                                       {"painel_modo", "janela"},
                                       {"painel_porta", painel}},
                         .acoes = ACOES,
                         .preparar_jogo = [roteiro](pares::ModJogo& mod) {
                           mod.responder_com([roteiro](const std::string& c) -> std::optional<pares::Resposta> {
                             std::lock_guard g(roteiro->m);
                             if (roteiro->atual && c.ends_with(roteiro->atual->comando))
                               return pares::ModJogo::texto(roteiro->atual->resposta);
                             return std::nullopt;
                           });
                         }});
  ASSERT_TRUE(v.p->esperar_saida("RODANDO. Pode ir ao vivo.", apoio::PRAZO_LONGO)) << v.contexto();
  ASSERT_TRUE(v.tf.esperar_conexao(1, apoio::PRAZO_LONGO)) << v.contexto();
  int msg = 0;
  for (const Caso& c : CASOS) {
    SCOPED_TRACE(c.nick + " -> " + c.resposta);
    {
      std::lock_guard g(roteiro->m);
      roteiro->atual = &c;
    }
    const std::size_t antes = v.p->saida().size();
    const std::size_t diario_antes = v.diario().size();
    const std::size_t recebidos = v.jogo.textos().size();
    ++msg;
    ASSERT_TRUE(v.tf.enviar_evento("gift", {{"uniqueId", "u" + std::to_string(msg)}, {"nickname", c.nick},
                                            {"giftName", c.presente}, {"repeatCount", 1}, {"giftType", 1},
                                            {"repeatEnd", true}, {"diamondCount", 1}, {"msgId", msg}}));
    const std::string marca = "AÇÃO '" + c.presente + "' de ";
    std::string fim;
    ASSERT_TRUE(teste::esperar_que(
        [&] {
          const std::string s = v.p->saida().substr(antes);
          const std::size_t f = s.find(marca);
          if (f == std::string::npos) return false;
          const std::size_t n = s.find('\n', f);
          if (n == std::string::npos) return false;
          fim = s.substr(f, n - f);
          return true;
        },
        apoio::PRAZO_LONGO))
        << v.contexto();
    // The command is the one the case scripted an answer for.
    const auto textos = v.jogo.textos();
    std::vector<std::string> novos(textos.begin() + static_cast<std::ptrdiff_t>(std::min(recebidos, textos.size())),
                                   textos.end());
    ASSERT_TRUE(std::any_of(novos.begin(), novos.end(), [&](const std::string& t) { return t.ends_with(c.comando); }))
        << testing::PrintToString(novos);

    const std::string saida = v.p->saida().substr(antes);
    const std::string diario = linha_do_diario(v, diario_antes, c.comando);
    ASSERT_FALSE(diario.empty()) << v.diario().substr(diario_antes);
    if (c.rodou) {
      EXPECT_NE(fim.find(" concluída"), std::string::npos) << fim;
      EXPECT_EQ(saida.find("[mc] " + c.comando), std::string::npos) << saida;
      EXPECT_EQ(diario.find("FALHOU"), std::string::npos) << diario;
    } else {
      EXPECT_NE(fim.find(" não rodou"), std::string::npos) << fim;
      EXPECT_NE(saida.find("[mc] " + c.comando), std::string::npos) << saida;
      EXPECT_NE(diario.find("FALHOU"), std::string::npos) << diario;
      const nucleo::json estado =
          teste::get_ate(painel, "/api/estado", [&](const nucleo::json& e) { return no_quadro(e, c.comando, c.resposta); });
      EXPECT_TRUE(no_quadro(estado, c.comando, c.resposta)) << estado.value("erros", nucleo::json::array()).dump();
    }
  }
  // The board takes its entries in order: with the last refusal's there, every command before it
  // that failed is there too.
  const nucleo::json estado = teste::get_ate(painel, "/api/estado", [](const nucleo::json& e) {
    return no_quadro(e, std::end(CASOS)[-1].comando, std::end(CASOS)[-1].resposta);
  });
  for (const Caso& c : CASOS)
    if (c.rodou) {
      EXPECT_FALSE(no_quadro(estado, c.comando, c.resposta))
          << c.nick << "\n" << estado.value("erros", nucleo::json::array()).dump();
    }
}

}  // namespace nome_na_resposta_real
