// Shared set-up for the block vocabulary tests: temporary program, data and game folders, the
// version class reset, and the console lines captured.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "apoio/processo.hpp"
#include "principal/blocos/dicionario_blocos.hpp"
#include "principal/blocos/nomes_blocos.hpp"

namespace blocos_teste {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

inline void escrever(const fs::path& p, const std::string& conteudo) {
  fs::create_directories(p.parent_path());
  std::ofstream f(p, std::ios::binary);
  f << conteudo;
}

// A language file with `n` block names "<prefixo> <i>" under ids "<id>_<i>", plus members that
// must not count (another key kind, a key with a dot after the id, set_spawn, a non-text value).
inline std::string lingua(int n, const std::string& prefixo, const std::string& id = "bloco") {
  Json j = Json::object();
  j["item.minecraft.stick"] = "Stick";
  j["block.minecraft.set_spawn"] = "Respawn point set";
  j["block.minecraft.bed.occupied"] = "Occupied";
  j["block.minecraft.Upper"] = "Upper";
  j["block.minecraft.numero"] = 7;
  for (int i = 0; i < n; ++i)
    j["block.minecraft." + id + "_" + std::to_string(i)] = prefixo + " " + std::to_string(i);
  return j.dump();
}

// One block's names in the three languages (an empty text leaves that language without it).
inline void nomes_de(principal::NomesPorIdioma& n, const char* id, const char* pt, const char* en,
                     const char* es) {
  if (*pt) n["pt"].inserir(id, pt);
  if (*en) n["en"].inserir(id, en);
  if (*es) n["es"].inserir(id, es);
}

class AmbienteBlocos : public ::testing::Test {
 protected:
  apoio::PastaTemporaria raiz;
  fs::path programa, dados, mc;
  std::vector<std::string> linhas;
  principal::SaidaLog anterior;

  void SetUp() override {
    programa = raiz.caminho() / "programa";
    dados = raiz.caminho() / "dados";
    mc = raiz.caminho() / "minecraft";
    fs::create_directories(programa);
    fs::create_directories(dados);
    fs::create_directories(mc);
    principal::definir_pastas_blocos({programa, dados});
    principal::definir_mc_versao("1.20.1");
    anterior = principal::trocar_saida_log_blocos(
        [this](std::string_view l) { linhas.emplace_back(l); });
  }
  void TearDown() override {
    principal::trocar_saida_log_blocos(anterior);
    principal::definir_mc_versao("1.20.1");
    principal::definir_pastas_blocos({});
  }

  Json cfg_basica() const {
    Json c = Json::object();
    c["arquivo_pt_br"] = "";
    c["pasta_minecraft"] = mc.string();
    c["apelidos"] = Json::object();
    return c;
  }

  // An asset index naming the object of `codigo`, and (when `criar_objeto`) that object.
  void indice(const std::string& nome, const std::string& codigo, const std::string& hash,
              const std::string& conteudo, bool criar_objeto, fs::file_time_type quando) {
    Json j;
    j["objects"]["minecraft/lang/" + codigo + ".json"]["hash"] = hash;
    auto p = mc / "assets" / "indexes" / nome;
    escrever(p, j.dump());
    fs::last_write_time(p, quando);
    if (criar_objeto) escrever(mc / "assets" / "objects" / hash.substr(0, 2) / hash, conteudo);
  }

  bool logou(const std::string& trecho) const {
    for (const auto& l : linhas)
      if (l.find(trecho) != std::string::npos) return true;
    return false;
  }
};

}  // namespace blocos_teste
