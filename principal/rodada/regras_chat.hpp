// The settings of the chat intake, read, checked and clamped once per settings change, so that a
// wrong value costs one warning instead of failing every comment.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <nlohmann/json.hpp>

#include "nucleo/regex.hpp"

namespace principal {


struct LimitesModo {
  double cooldown = 20.0;  // `<pre>_cooldown_segundos`; 0 switches the wait off
  long long por_pessoa = 1;  // `<pre>_por_pessoa`; empty or zero counts as 1
};

struct RegrasChat {
  long long tamanho_maximo_comentario = 40;
  long long blocos_repetidos_apos = 5;
  std::unordered_set<std::string> blocos_sem_limite;
  std::vector<nucleo::Regex> padroes_sem_limite;  // compiled once; invalid ones left out
  std::vector<std::unordered_set<std::string>> grupos_repeticao;
  double cooldown_por_pessoa_segundos = 20.0;
  long long fila_maxima = 50;
  long long pedidos_na_fila_por_pessoa = 1;
  std::unordered_map<std::string, LimitesModo> modos;  // by prefix

  // Reads `cfg`; every problem found is handed to `aviso` once.
  static RegrasChat ler(const nlohmann::ordered_json& cfg,
                        const std::function<void(const std::string&)>& aviso);
  // `fila_maxima` alone, as ler reads it (a value of the wrong type: 50), for the readers that
  // show the queue's limit without the whole rule set.
  static long long fila_maxima_de(const nlohmann::ordered_json& cfg);
  bool padrao_livre(const std::string& bid) const;
  const LimitesModo& modo(const std::string& pre) const;
};

}  // namespace principal
