// The gift's action that the real-program tests of the bedrock and End-portal protection send on
// every road (Java with the protection pack confirmed, Java before it, Bedrock), and what each road
// lets reach the game of each of its lines.
#pragma once
#include <string>
#include <vector>

namespace teste {

struct CasoProtecao {
  std::string linha;        // the action's line as the streamer writes it
  std::string com_pacote;   // what the Java game gets with the pack ("" nothing)
  std::string sem_pacote;   // what the Java game gets before the pack is confirmed
  std::string bedrock;      // a pattern (ECMAScript) for what the Bedrock game gets ("" nothing)
  std::string cru;          // the line's end as written, which no road may send
};

inline const std::string FIM_DA_PROTECAO = "say fim da protecao";

inline std::vector<CasoProtecao> casos_protecao() {
  const auto quatro = [](const std::string& pos, const std::string& ns) {
    std::string s = "execute";
    for (const char* b : {"bedrock", "end_portal_frame", "end_portal", "end_gateway"})
      s += " unless block " + pos + " " + ns + b;
    return s + " run ";
  };
  return {
      // A filter naming bedrock or the End portal matches nothing, air or not.
      {"fill ~-1 ~-1 ~-1 ~1 ~-1 ~1 air replace bedrock", "fill ~-1 ~-1 ~-1 ~1 ~-1 ~1 air replace structure_void",
       "fill ~-1 ~-1 ~-1 ~1 ~-1 ~1 air replace structure_void", "fill ~-1 ~-1 ~-1 ~1 ~-1 ~1 air replace structure_void",
       "air replace bedrock"},
      {"fill ~ ~-30 ~ ~3 ~-1 ~3 stone replace minecraft:end_portal_frame",
       "fill ~ ~-30 ~ ~3 ~-1 ~3 stone replace minecraft:structure_void",
       "fill ~ ~-30 ~ ~3 ~-1 ~3 stone replace minecraft:structure_void",
       "fill ~ ~-30 ~ ~3 ~-1 ~3 stone replace structure_void", "end_portal_frame"},
      // The namespace and the id in any case, as the game reads them.
      {"fill ~-1 ~-7 ~-1 ~1 ~-7 ~1 air replace Minecraft:bedrock",
       "fill ~-1 ~-7 ~-1 ~1 ~-7 ~1 air replace Minecraft:structure_void",
       "fill ~-1 ~-7 ~-1 ~1 ~-7 ~1 air replace Minecraft:structure_void",
       "fill ~-1 ~-7 ~-1 ~1 ~-7 ~1 air replace structure_void", "air replace Minecraft:bedrock"},
      {"fill ~-1 ~-8 ~-1 ~1 ~-8 ~1 air replace MINECRAFT:END_PORTAL_FRAME",
       "fill ~-1 ~-8 ~-1 ~1 ~-8 ~1 air replace MINECRAFT:structure_void",
       "fill ~-1 ~-8 ~-1 ~1 ~-8 ~1 air replace MINECRAFT:structure_void",
       "fill ~-1 ~-8 ~-1 ~1 ~-8 ~1 air replace structure_void", "MINECRAFT:END_PORTAL_FRAME"},
      // A viewer's gift that empties the ground with no filter: the pack's tag keeps bedrock and the
      // portal; without it the line is held back; on Bedrock the add-on fills block by block.
      {"fill ~-2 ~-3 ~-2 ~2 ~-1 ~2 air", "fill ~-2 ~-3 ~-2 ~2 ~-1 ~2 air replace #qzv:trocavel", "",
       R"(scriptevent vantiro:fill \{"i":"b[0-9a-f]+","a":\[-2,-3,-2,2,-1,2\],"r":\[1,1,1,1,1,1\],"b":"air"\})",
       "~2 ~-1 ~2 air"},
      // Newer games' forms: a last word after the filter, and "strict" with no filter at all.
      {"fill ~-1 ~-4 ~-1 ~1 ~-4 ~1 air replace minecraft:bedrock destroy",
       "fill ~-1 ~-4 ~-1 ~1 ~-4 ~1 air replace minecraft:structure_void destroy",
       "fill ~-1 ~-4 ~-1 ~1 ~-4 ~1 air replace minecraft:structure_void destroy",
       "fill ~-1 ~-4 ~-1 ~1 ~-4 ~1 air replace structure_void", "bedrock destroy"},
      {"fill ~-2 ~-6 ~-2 ~2 ~-5 ~2 air strict", "fill ~-2 ~-6 ~-2 ~2 ~-5 ~2 air replace #qzv:trocavel strict", "",
       R"(scriptevent vantiro:fill \{"i":"b[0-9a-f]+","a":\[-2,-6,-2,2,-5,2\],"r":\[1,1,1,1,1,1\],"b":"air"\})",
       "~2 ~-5 ~2 air strict"},
      // A setblock runs only where no protected block stands.
      {"setblock ~ ~-1 ~ minecraft:tnt",
       "execute unless block ~ ~-1 ~ #qzv:protegido run setblock ~ ~-1 ~ minecraft:tnt",
       quatro("~ ~-1 ~", "minecraft:") + "setblock ~ ~-1 ~ minecraft:tnt",
       quatro("~ ~-1 ~", "") + "setblock ~ ~-1 ~ tnt", ""},
      // A copy lands over whatever stands there: never sent.
      {"clone ~ ~ ~ ~1 ~1 ~1 ~5 ~ ~", "", "", "", "~1 ~1 ~1 ~5 ~ ~"},
  };
}

// The action of a gift named `presente`: the lines above, then the line that says it ran to its end.
inline std::string acao_protecao(const std::string& presente) {
  std::string a = "[" + presente + "]\n";
  for (const auto& c : casos_protecao()) a += c.linha + "\n";
  return a + FIM_DA_PROTECAO + "\n";
}

}  // namespace teste
