// What the game did with a command decides how the real program reports it, never the names the
// command carried: a viewer's name after which the game writes in another language, a streamer's
// text that looks like the game's marks, a name equal to one of the game channel's codes; and the
// codes, refusals and replies that only say there was nothing to do read as they are whoever the
// command names. Two roads: the panel's action test card and a gift's action closing line.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "apoio/espera.hpp"
#include "tests/principal/apoio/painel_apoio.hpp"
#include "tests/principal/apoio/programa_real_apoio.hpp"

// Named: the tests of a folder are built as one unit.
namespace nomes_e_codigos_real {

using Json = nlohmann::ordered_json;

enum class Estrada { teste_de_acao, presente };

struct Caso {
  Estrada estrada;
  std::string linha;     // the action's line (a gift's with {nickname})
  std::string nick;      // the gift's viewer (gift road only)
  std::string comando;   // the command as the game gets it; empty: the line itself
  std::string resposta;  // the mod's reply to it
  std::string esperado;  // the card's "estado", or how the gift's closing line goes on after the name
  bool cortada = false;  // the reply stops before the length it announced
  int status = 200;      // the mod's HTTP status
};

const Caso CASOS[] = {
    // A game in Portuguese writes "começou a montar" / "parou de montar" after the rider's name.
    {Estrada::teste_de_acao, "ride @e[name=Unknown,limit=1] mount Ana", "", "",
     "Unknown começou a montar Ana", "feito"},
    {Estrada::teste_de_acao, "ride @e[name=Invalid,limit=1] dismount", "", "",
     "Invalid parou de montar Ana", "feito"},
    // A streamer's name for a mob that holds the game's arrow mark.
    {Estrada::teste_de_acao, "summon minecraft:zombie ~ ~ ~ {CustomName:'\"<--[HERE]\"'}", "", "",
     "Summoned new <--[HERE]", "feito"},
    // A viewer whose name is a code of the channel, in a reply about them: the command ran.
    {Estrada::teste_de_acao, "scoreboard players get SEM_MUNDO pontos", "", "",
     "SEM_MUNDO has 5 [pontos]", "feito"},
    {Estrada::teste_de_acao, "scoreboard players get SEM_JOGADOR pontos", "", "",
     "SEM_JOGADOR tem 5 [pontos]", "feito"},
    // Replies that only say there was nothing to do, written after a name: no refusal, as "Target
    // has no effects to remove" (a score not set yet is read as zero by whoever asks).
    {Estrada::teste_de_acao, "ride Ana dismount", "", "", "Ana is not riding any vehicle", "feito"},
    {Estrada::teste_de_acao, "ride Ana mount @e[type=minecraft:pig,limit=1]", "", "", "Ana is already riding Pig", "feito"},
    {Estrada::teste_de_acao, "scoreboard players get Ana pontos", "", "",
     "Can't get value of pontos for Ana; none is set", "feito"},
    // The same on a gift's action, with the viewer's name in the line.
    {Estrada::presente, "ride @e[name={nickname},limit=1] mount Ana", "Unknown", "ride @e[name=Unknown,limit=1] mount Ana",
     "Unknown começou a montar Ana", "concluída"},
    {Estrada::presente, "scoreboard players get {nickname} pontos", "SEM_MUNDO", "scoreboard players get SEM_MUNDO pontos",
     "SEM_MUNDO has 5 [pontos]", "concluída"},
    {Estrada::presente, "ride {nickname} dismount", "Ana", "ride Ana dismount", "Ana is not riding any vehicle",
     "concluída"},
    // The mod's time-out code, and a reply cut short, for a command naming a viewer of that name.
    {Estrada::presente, "give {nickname} minecraft:diamond 1", "TEMPO", "give TEMPO minecraft:diamond 1", "TEMPO",
     "pode ter rodado"},
    {Estrada::presente, "give {nickname} minecraft:diamond 2", "CORTADA", "give CORTADA minecraft:diamond 2",
     "Gave 2 [Diamond] to CORT", "pode ter rodado", true},
    {Estrada::teste_de_acao, "give TEMPO minecraft:diamond 3", "", "", "TEMPO", "demorou"},
    {Estrada::teste_de_acao, "give CORTADA minecraft:diamond 4", "", "",
     "Gave 4 [Diamond] to CORT", "cortada", true},
    // A code as the whole reply is still the code, whoever the command names.
    {Estrada::teste_de_acao, "give SEM_MUNDO minecraft:diamond 5", "", "", "SEM_MUNDO",
     "erro"},
    {Estrada::teste_de_acao, "give ERRO minecraft:diamond 6", "", "", "ERRO mundo fechado",
     "erro"},
    // A mod that wraps the game's reply in a document.
    {Estrada::teste_de_acao, "summon minecraft:pig ~ ~ ~ {CustomName:'\"<--[HERE]\"'}", "", "",
     "{\"output\":\"Summoned new <--[HERE]\"}", "feito"},
    {Estrada::teste_de_acao, "ride Bia dismount", "", "", "{\"output\":\"Bia is not riding any vehicle\"}",
     "feito"},
    // A refusal on the line after one about the viewer.
    {Estrada::teste_de_acao, "scoreboard players get Error pontos", "", "",
     "Error has 5 [pontos]\nNo player was found", "erro"},
    // Other spellings of a name that is a word of failure.
    {Estrada::teste_de_acao, "summon minecraft:cow ~ ~ ~ {CustomName:'{\"text\":\"\u00a7cERROR\"}'}", "", "",
     "Summoned new \xC2\xA7" "cERROR", "feito"},
    {Estrada::teste_de_acao, "scoreboard players get Unknown-BR pontos", "", "",
     "Unknown-BR tiene 5 [pontos]", "feito"},
    {Estrada::teste_de_acao, "data get entity @e[name=Invalid.tv,limit=1]", "", "",
     "Invalid.tv has the following entity data: {CustomName:'{\"text\":\"Invalid.tv\"}'}", "feito"},
    {Estrada::presente, "scoreboard players get {nickname} pontos", "TEMPO", "scoreboard players get TEMPO pontos",
     "TEMPO tem 5 [pontos]", "concluída"},
    {Estrada::teste_de_acao, "scoreboard players get Unknown pontos", "", "",
     "{\"output\":\"Unknown has 5 [pontos]\"}", "feito"},
    {Estrada::teste_de_acao, "scoreboard players get SEM_MUNDO vidas", "", "",
     "SEM_MUNDO has 5 [vidas]\nNo player was found", "erro"},
    {Estrada::teste_de_acao, "give HTTP minecraft:diamond 10", "", "", "HTTP has crashed",
     "erro", false, 500},
};

const std::string& comando_de(const Caso& c) { return c.comando.empty() ? c.linha : c.comando; }

pares::Resposta resposta_de(const Caso& c) {
  if (!c.cortada) return pares::ModJogo::texto(c.resposta, c.status);
  pares::Resposta r;
  r.cabecalhos = {{"Content-Length", std::to_string(c.resposta.size() + 20)}};
  r.fluxo = [t = c.resposta](pares::Fluxo& f) { f.escrever(t); };  // closed on return
  return r;
}

Json postar(int painel, const std::string& rota, const Json& corpo) {
  const teste::Resposta r = teste::bruto(
      painel, teste::pedido("POST", rota, "X-Painel: 1\r\nContent-Type: application/json\r\n", corpo.dump()));
  EXPECT_EQ(r.status, 200) << rota << "\n" << r.bruto;
  return Json::parse(r.corpo, nullptr, false);
}

TEST(NomesECodigosNasRespostasReal, OQueOJogoFezDecideOCartaoEALinhaDoPresente) {
  const int painel = pares::porta_livre();
  // One gift per gift-road case, each with its own action.
  std::string acoes;
  std::map<const Caso*, std::string> presente_de;
  for (const Caso& c : CASOS) {
    if (c.estrada != Estrada::presente) continue;
    const std::string nome = "Rosa" + std::string(1, static_cast<char>('A' + presente_de.size()));
    presente_de[&c] = nome;
    acoes += "[" + nome + "]\n" + c.linha + "\n";
  }
  auto respostas = std::make_shared<std::map<std::string, pares::Resposta>>();
  for (const Caso& c : CASOS) (*respostas)[comando_de(c)] = resposta_de(c);
  teste::ProgramaReal v({.extra = Json{{"painel_modo", "janela"},
                                       {"painel_porta", painel},
                                       {"jogador", "Ana"},
                                       {"iniciar_ao_abrir", true},
                                       {"presentes_tiktok_host", "http://127.0.0.1:1"}},
                         .acoes = acoes,
                         .preparar_jogo = [respostas](pares::ModJogo& mod) {
                           mod.responder_com([respostas](const std::string& c) -> std::optional<pares::Resposta> {
                             for (const auto& [comando, resposta] : *respostas)
                               if (c.ends_with(comando)) return resposta;
                             return std::nullopt;
                           });
                         }});
  ASSERT_TRUE(v.p->esperar_saida("RODANDO. Pode ir ao vivo.", apoio::PRAZO_LONGO)) << v.contexto();
  ASSERT_TRUE(v.tf.esperar_conexao(1, apoio::PRAZO_LONGO)) << v.contexto();

  const auto recebeu = [&](const std::string& comando) {
    for (const auto& r : v.jogo.comandos())
      if (r.comando.ends_with(comando)) return true;
    return false;
  };
  int msg = 0;
  for (const Caso& c : CASOS) {
    SCOPED_TRACE(comando_de(c) + " -> " + c.resposta);
    if (c.estrada == Estrada::teste_de_acao) {
      const Json t = postar(painel, "/api/acoes/testar", {{"nome", "T"}, {"linhas", {c.linha}}});
      EXPECT_TRUE(recebeu(comando_de(c))) << "o jogo não recebeu o comando";
      EXPECT_EQ(t.value("estado", ""), c.esperado) << t.dump();
      continue;
    }
    const std::size_t antes = v.p->saida().size();
    ASSERT_TRUE(v.tf.enviar_evento("gift", {{"uniqueId", "u" + std::to_string(msg)}, {"nickname", c.nick},
                                            {"giftName", presente_de[&c]}, {"repeatCount", 1}, {"giftType", 1},
                                            {"repeatEnd", true}, {"diamondCount", 1}, {"msgId", ++msg}}));
    const std::string fim = "AÇÃO '" + presente_de[&c] + "' de " + c.nick + " ";
    ASSERT_TRUE(teste::esperar_que([&] { return v.p->saida().find(fim, antes) != std::string::npos; },
                                   apoio::PRAZO_LONGO))
        << v.contexto();
    EXPECT_TRUE(recebeu(comando_de(c))) << "o jogo não recebeu o comando";
    const std::string saida = v.p->saida().substr(antes);
    const std::size_t f = saida.find(fim);
    EXPECT_EQ(saida.compare(f + fim.size(), c.esperado.size(), c.esperado), 0) << saida.substr(f);
    // A command that ran leaves no "[mc]" line of failure on the console.
    if (c.esperado == "concluída") { EXPECT_EQ(saida.find("[mc] "), std::string::npos) << saida; }
  }
  // The panel's board of problems and the diary's flagged lines hold no reply of a command that ran.
  const std::string ultimo = "AÇÃO '" + std::string("Rosa") + static_cast<char>('A' + presente_de.size() - 1) + "'";
  ASSERT_TRUE(v.no_diario(ultimo, apoio::PRAZO_LONGO)) << v.diario();
  const std::vector<std::string> marcadas = teste::linhas_marcadas(v.diario(), 0);
  const Json estado = teste::get_ate(painel, "/api/estado", [](const Json& e) { return e.contains("erros"); });
  for (const Caso& c : CASOS) {
    if (c.esperado != "feito" && c.esperado != "concluída") continue;
    const std::string trecho = c.resposta.substr(0, 20);
    std::string no_quadro, no_diario;
    for (const auto& e : estado["erros"])
      if (const std::string t = e.dump(-1, ' ', false, Json::error_handler_t::replace); t.find(trecho) != std::string::npos)
        no_quadro += t + "\n";
    for (const std::string& l : marcadas)
      if (l.find(trecho) != std::string::npos) no_diario += l + "\n";
    EXPECT_EQ(no_quadro, "") << comando_de(c) << " -> " << c.resposta;
    EXPECT_EQ(no_diario, "") << comando_de(c) << " -> " << c.resposta;
  }
}

}  // namespace nomes_e_codigos_real
