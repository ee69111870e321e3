#include "principal/diario/cabecalho.hpp"

#include <filesystem>
#include <vector>

#include "nucleo/json.hpp"
#include "nucleo/numeros.hpp"
#include "nucleo/relogio.hpp"
#include "nucleo/texto.hpp"
#include "plataforma/sistema.hpp"
#include "principal/diario/diario.hpp"
#include "principal/diario/diario_arquivo.hpp"
#include "principal/comum/pastas.hpp"

namespace principal {

namespace {

using json = nlohmann::ordered_json;

double mtime_do_caminho(const std::string& caminho) {
  if (caminho.empty()) return 0.0;
  std::error_code ec;
  auto t = std::filesystem::last_write_time(caminho, ec);
  if (ec) return 0.0;
  auto s = std::chrono::file_clock::to_sys(t);
  return std::chrono::duration<double>(s.time_since_epoch()).count();
}

}  // namespace

std::string runtime_do_programa() {
#if defined(__clang__)
  static const std::string r = std::string("C++20 (clang ").append(__clang_version__).append(")");
#elif defined(__GNUC__)
  static const std::string r = std::string("C++20 (gcc ").append(__VERSION__).append(")");
#else
  static const std::string r = "C++20";
#endif
  return r;
}

json config_curta(const json& cfg) {
  json curto = json::object();
  if (!cfg.is_object()) return curto;
  for (auto it = cfg.begin(); it != cfg.end(); ++it) {
    const std::string& k = it.key();
    json v = it.value();
    if (k == "minecraft_api_key" || k == "bedrock_codigo" || k == "painel_celular_chave") {
      v = nucleo::verdadeiro(v) ? json("(oculto)") : json("");
    }
    if ((v.is_array() || v.is_object()) && nucleo::tamanho(nucleo::repr_python(v)) > 80)
      v = std::string("<") + (v.is_array() ? "list" : "dict") + " com " + std::to_string(v.size()) + " itens>";
    curto[k] = std::move(v);
  }
  return curto;
}

std::string cauda_anterior(const std::string& cauda) {
  std::vector<std::string> linhas;
  for (const auto& l : nucleo::splitlines(cauda))
    if (l.find(" RESUMO ") == std::string::npos) linhas.push_back(l);
  std::size_t de = linhas.size() > 6 ? linhas.size() - 6 : 0;
  std::string r;
  for (std::size_t i = de; i < linhas.size(); ++i) r += (i > de ? "\n" : "") + ("   " + nucleo::cortar(linhas[i], 200));
  return r;
}

bool computador_reiniciado(double fim, double agora, double ligado_ha) {
  return fim != 0.0 && agora - ligado_ha > fim;
}

void registro_cabecalho(const json& cfg) {
  diario("CABECALHO", "sistema: " + plataforma::descricao_do_sistema() + " | " + runtime_do_programa() +
                          " | pasta: " + BASE_DIR.string());
  diario("CABECALHO", "registro: " + LOG_PATH.string() + " | problemas: " + PROBLEMAS_PATH.string() +
                          " | anteriores: " + REGISTROS_DIR.string());
  nucleo::EstiloJson estilo;
  estilo.ascii = false;
  diario("CABECALHO", "config completa: " + nucleo::dumps(config_curta(cfg), estilo), false, std::nullopt, 6000);
  const Anterior& prev = PREV();
  if (!prev.havia) return;
  if (prev.limpo) {
    diario("ANTERIOR", "o registro da execução anterior foi guardado em " + prev.arquivo + " (terminou normalmente)");
    return;
  }
  diario("ANTERIOR",
         "A EXECUÇÃO ANTERIOR NÃO TERMINOU NORMALMENTE (janela fechada, queda de energia, programa ou "
         "computador travou?). Registro dela: " +
             prev.arquivo + "\nÚltimas linhas dela:\n" + cauda_anterior(prev.cauda),
         false, std::nullopt, 8000);
  try {
    auto ligado = plataforma::segundos_desde_que_ligou();
    if (ligado && computador_reiniciado(mtime_do_caminho(prev.arquivo), nucleo::relogio().parede(), *ligado))
      diario("ANTERIOR", "o computador foi desligado ou reiniciado com o Vantiro aberto (não é erro do programa)");
    else if (registrar_queda_anterior.pronto()) {
      std::string caixa;
      try {
        caixa = caixa_da_vez_anterior();
      } catch (...) {
        // The fall is reported all the same, without the black box.
      }
      registrar_queda_anterior(caixa);
    }
  } catch (...) {
  }
}

}  // namespace principal
