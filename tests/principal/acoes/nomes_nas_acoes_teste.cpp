// Every command line of the ready-made actions, and the usual forms of a streamer's own lines,
// filled with names a viewer or donor could choose: the command that reaches the game, on Java and
// through the Bedrock translator, reads as the same command it is with a plain name.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "nucleo/texto.hpp"
#include "principal/acoes/acoes.hpp"
#include "principal/acoes/linha_acao.hpp"
#include "programa/bedrock/tradutor/tradutor_bedrock.hpp"
#include "programa/dados/acoes_padrao.hpp"
#include "programa/dados/config_padrao.hpp"

namespace {

using json = nlohmann::ordered_json;

const std::optional<std::string> MARCADOR_DA_RODADA = "@e[type=minecraft:marker,tag=tfqan1,limit=1]";

// The words of a command at its top level: blanks inside brackets, braces or quotes (with their
// backslash escapes) do not split.
std::vector<std::string> palavras_de(std::string_view c) {
  std::vector<std::string> r;
  std::string atual;
  int prof = 0;
  char aspas = 0;
  for (std::size_t i = 0; i < c.size(); ++i) {
    const char ch = c[i];
    if (aspas) {
      atual += ch;
      if (ch == '\\' && i + 1 < c.size()) atual += c[++i];
      else if (ch == aspas) aspas = 0;
      continue;
    }
    if (ch == ' ' && prof == 0) {
      if (!atual.empty()) r.push_back(std::move(atual));
      atual.clear();
      continue;
    }
    if (ch == '"' || ch == '\'') aspas = ch;
    else if (ch == '{' || ch == '[') ++prof;
    else if ((ch == '}' || ch == ']') && prof > 0) --prof;
    atual += ch;
  }
  if (!atual.empty()) r.push_back(std::move(atual));
  return r;
}

// The shape of one word: punctuation that means something to the game as it is, each quoted
// string as its two quotes, each run of other characters as "w".
std::string forma_da_palavra(std::string_view p) {
  std::string r;
  char aspas = 0;
  for (std::size_t i = 0; i < p.size(); ++i) {
    const char ch = p[i];
    if (aspas) {
      if (ch == '\\') ++i;
      else if (ch == aspas) {
        r += ch;
        aspas = 0;
      }
      continue;
    }
    if (ch == '"' || ch == '\'') {
      aspas = ch;
      r += ch;
    } else if (std::string_view("{}[]:,=!@~^#").find(ch) != std::string_view::npos) {
      r += ch;
    } else if (r.empty() || r.back() != 'w') {
      r += 'w';
    }
  }
  return r;
}

// The shape of a whole command: its words' shapes; the free text of a chat message (which the
// game scans for selectors) as one word holding its "@" signs.
std::string forma(std::string_view comando) {
  const auto ps = palavras_de(comando);
  std::string r;
  std::size_t cmd = 0;
  for (std::size_t i = 0; i < ps.size(); ++i) {
    if (i == cmd && ps[i] == "execute") {
      for (std::size_t j = i + 1; j < ps.size(); ++j)
        if (ps[j] == "run") {
          cmd = j + 1;
          break;
        }
    }
    if (i == cmd) {
      const bool alvo = ps[i] == "msg" || ps[i] == "tell" || ps[i] == "w";
      if (ps[i] == "say" || ps[i] == "me" || alvo) {
        std::size_t k = i + 1 + (alvo ? 1 : 0);
        for (std::size_t j = i; j < k && j < ps.size(); ++j) r += forma_da_palavra(ps[j]) + " ";
        r += "MENSAGEM";
        for (; k < ps.size(); ++k)
          for (char ch : ps[k])
            if (ch == '@') r += '@';
        return r;
      }
    }
    r += forma_da_palavra(ps[i]) + " ";
  }
  return r;
}

// Everything that could turn a name into syntax somewhere else in the command.
void conferir_igual(const std::string& com_nome, const std::string& referencia, const std::string& onde) {
  SCOPED_TRACE(onde + "\n  referência: " + referencia + "\n  com o nome: " + com_nome);
  EXPECT_EQ(forma(com_nome), forma(referencia));
  for (unsigned char ch : com_nome) EXPECT_GE(ch, 0x20) << "caractere de controle";
  EXPECT_EQ(nucleo::split(com_nome, "\xC2\xA7").size(), nucleo::split(referencia, "\xC2\xA7").size())
      << "código de cor";
  // The JSON texts still read as JSON.
  const auto ps = palavras_de(com_nome), pr = palavras_de(referencia);
  for (std::size_t i = 0; i < ps.size() && i < pr.size(); ++i)
    if (json::accept(pr[i])) { EXPECT_TRUE(json::accept(ps[i])) << ps[i]; }
}

struct Nome {
  const char* rotulo;
  std::string texto;
};

std::vector<Nome> nomes_hostis() {
  return {
      {"todos", "@a"},
      {"seletor com filtro", "@e[type=!player]"},
      {"a doacao da revisao", "@e[type=!player] {jogador}"},
      {"marcador do jogador", "{jogador}"},
      {"fecha o json", "\"}]}"},
      {"fecha o nbt", "'}]}\\"},
      {"codigo de cor", "\xC2\xA7kAna\xC2\xA7r"},
      {"quebra de linha com comando", "\n op x"},
      {"marcas de direcao", "\xE2\x80\xAE" "Ana\xE2\x80\x8F"},
      {"trezentos caracteres", std::string(300, 'z') + "@a"},
      {"so simbolos", "@[]{}\"'\\"},
  };
}

// The lines that reach the game as commands (not the engine's own @ steps).
std::vector<std::string> linhas_de_comando() {
  std::vector<std::string> r;
  const auto linhas = nucleo::splitlines(programa::acoes_padrao::ACOES_PADRAO());
  for (const auto& [chave, acao] : principal::acoes_de_linhas(linhas)) {
    std::vector<std::string> todas = acao->linhas;
    for (const auto& o : acao->opcoes) todas.insert(todas.end(), o.linhas.begin(), o.linhas.end());
    for (const auto& l : todas)
      if (!l.empty() && l[0] != '@') r.push_back(l);
  }
  // The forms a streamer writes in an own line.
  for (const char* l : {
           "kill {nickname}",
           "say obrigado {nickname}",
           "!chunk fill ~ ~ ~ ~15 ~ ~15 stone",
           "give {jogador} diamond {quantidade}",
           "execute as @a[name={nickname}] run say oi {presente}",
           "scoreboard players add {username} pontos {moedas}",
           "msg {nickname} valeu pelo {presente}, {nickname}!",
           "title {jogador} title {\"text\":\"{nickname} mandou {presente} x{quantidade}\",\"color\":\"gold\"}",
           "title {jogador} subtitle \"{nickname}\"",
           "summon zombie ~ ~ ~ {CustomName:'{\"text\":\"{nickname}\"}',CustomNameVisible:1b}",
           "summon zombie ~ ~ ~ {CustomName:\"{\\\"text\\\":\\\"{nickname}\\\"}\"}",
           "summon minecraft:creeper ~ ~ ~ {CustomName:\"{nickname}\",powered:1b}",
           "tellraw @a [\"\",{\"text\":\"{nickname}\",\"color\":\"gold\"},\" (@{username}) sorteou {sorteado}\"]",
       })
    r.emplace_back(l);
  return r;
}

json configuracao() {
  json cfg = programa::DEFAULT_CONFIG();
  cfg["jogador"] = "Steve";
  return cfg;
}

std::string preencher(const json& cfg, const std::string& linha, const std::string& nome) {
  const std::string cmd = principal::compile_action_line(cfg, linha, MARCADOR_DA_RODADA);
  return principal::fill_placeholders(cfg, cmd, nome, nucleo::minusculas(nome), nome, 3, 10, "Fogo", 7);
}

TEST(NomesNasAcoes, AsLinhasProntasComNomesHostisSaoOMesmoComandoNoJavaENoBedrock) {
  const json cfg = configuracao();
  const auto linhas = linhas_de_comando();
  ASSERT_GT(linhas.size(), 50u);
  std::size_t com_marcador = 0;
  for (const auto& linha : linhas) {
    const std::string referencia = preencher(cfg, linha, "Ana");
    if (referencia != principal::compile_action_line(cfg, linha, MARCADOR_DA_RODADA)) ++com_marcador;
    const auto bedrock_ref = programa::bedrock::traduzir(referencia, "Steve");
    for (const auto& n : nomes_hostis()) {
      const std::string onde = std::string(n.rotulo) + " em: " + linha;
      const std::string cmd = preencher(cfg, linha, n.texto);
      conferir_igual(cmd, referencia, "Java, " + onde);
      // The translator reads the filled command, as the bridge does.
      const auto bedrock = programa::bedrock::traduzir(cmd, "Steve");
      ASSERT_EQ(bedrock.size(), 1u);
      // A target longer than a player's name can be is refused there, and nothing reaches the game.
      if (bedrock[0].tipo == "nao" && bedrock[0].motivo.starts_with("alvo '") && bedrock_ref[0].tipo != "nao") {
        EXPECT_GT(palavras_de(bedrock[0].motivo)[1].size(), 16u + 2) << onde;
        continue;
      }
      EXPECT_EQ(bedrock[0].tipo, bedrock_ref[0].tipo) << onde << "\n" << bedrock[0].motivo;
      if (bedrock[0].tipo == "cmd" || bedrock[0].tipo == "addon")
        conferir_igual(bedrock[0].linha, bedrock_ref[0].linha, "Bedrock, " + onde);
    }
  }
  // The table really goes through names: most lines of the ready-made actions hold one.
  EXPECT_GT(com_marcador, 40u);
}

}  // namespace
