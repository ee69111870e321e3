#include "principal/comum/pastas.hpp"

#include <algorithm>

#include "nucleo/versao.hpp"

namespace principal {

bool tem_opcao(const std::vector<std::string>& args, std::string_view opcao) {
  return std::find(args.begin(), args.end(), opcao) != args.end();
}

void definir_pastas(const std::filesystem::path& base, const std::filesystem::path& dados) {
  BASE_DIR = base;
  DADOS_DIR = dados;
  BUNDLED_NAMES_PATH = base / "blocos_pt_br_1.20.1.json";
  CONFIG_PATH = dados / "config.json";
  CREDITS_PATH = dados / "creditos.json";
  ACCEPTED_PATH = dados / "blocos_aceitos.txt";
  FOLLOWERS_PATH = dados / "seguidores.txt";
  EXTRAS_PATH = dados / "chao_especial.txt";
  ACOES_PATH = dados / "acoes_presentes.txt";
  ACOES_BEDROCK_PATH = dados / "acoes_presentes_bedrock.txt";
  LOG_PATH = dados / "registro.txt";
  REGISTROS_DIR = dados / "registros";
  PROBLEMAS_PATH = dados / "registro-PROBLEMAS.txt";
  RELATORIO_PATH = dados / "relatorio-da-live.md";
  PAINEL_HTML = base / "painel.html";
  LIVES_PATH = dados / "lives.json";
  HIST_PATH = dados / "historico_lives.json";
}

std::string programa_versao([[maybe_unused]] bool compilado) {
#ifdef _WIN32
  const bool exe = compilado;
#else
  const bool exe = false;  // there is no .exe here
#endif
  return "Vantiro " + std::string(nucleo::versao_programa()) + (exe ? " (.exe)" : "");
}

}  // namespace principal
