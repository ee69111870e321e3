#include "principal/diagnostico/ambiente_mc.hpp"

#include <filesystem>
#include <system_error>

#include "nucleo/arquivos.hpp"
#include "nucleo/pool.hpp"
#include "nucleo/regex.hpp"
#include "nucleo/texto.hpp"
#include "principal/comum/pastas.hpp"
#include "principal/diario/diario.hpp"
#include "principal/mc/pasta_jogo.hpp"
#include "programa/minecraft/mod_arquivos.hpp"

namespace principal {

namespace {

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;

// options.txt is a short file of the game's; anything larger is not read past this.
constexpr std::size_t MAX_OPCOES = 1 << 20;

// Checks of the environment run apart from the game-command pool.
nucleo::PoolTrabalho& pool_ambiente() {
  static auto* p = new nucleo::PoolTrabalho(2, "diagnostico");
  return *p;
}

}  // namespace

RegistroAmbiente& AMB() {
  static RegistroAmbiente r;
  return r;
}

std::optional<bool> pausa_nas_opcoes(const std::string& texto) {
  static const nucleo::Regex re("^pauseOnLostFocus:(\\w+)", nucleo::Regex::MULTILINHA);
  auto m = re.search(texto);
  if (!m) return std::nullopt;
  return nucleo::minusculas(m->grupo(1)) == "true";
}

std::string aviso_mod_original(bool tem_correcao) {
  if (!tem_correcao)
    return std::string(AVISO_MOD_ORIGINAL_INICIO) + "A versão corrigida do mod não vem nesta versão do programa.";
#ifdef _WIN32
  return std::string(AVISO_MOD_ORIGINAL_INICIO) +
         "Feche o Minecraft e dê dois cliques em INSTALAR-CORRECAO-DO-MOD.bat (ou digite 'instalarmod' aqui com o "
         "jogo fechado).";
#else
  return std::string(AVISO_MOD_ORIGINAL_INICIO) + "Feche o Minecraft e digite 'instalarmod' aqui.";
#endif
}

void verificar_ambiente_mc(const json& cfg) {
  const PastaMC achado = mc_achar(cfg);
  if (!achado.achou()) return;
  const auto jars = programa::mod_arquivos::jars_do_mod(achado.raiz);
  if (!jars.empty()) {
    const fs::path& jar = jars.front();
    AMB().por(&DadosAmbiente::mod_arq, jar.filename().string());
    const std::string estado = programa::mod_arquivos::classificar(jar);
    AMB().por(&DadosAmbiente::mod, estado);
    if (estado == "original" && AMB().avisar("mod"))
      diario("MOD", aviso_mod_original(nucleo::arquivo_real(programa::mod_arquivos::caminho_novo(BASE_DIR))), true);
  }
  try {
    const std::string texto = nucleo::utf8_substituir(nucleo::ler_bytes(achado.raiz / "options.txt", MAX_OPCOES));
    AMB().por(&DadosAmbiente::pausa, pausa_nas_opcoes(texto));
  } catch (const nucleo::ErroArquivo&) {
    // The file cannot be read now (missing, not a file, far too large): the value found before stands.
  }
  if (AMB().ler(&DadosAmbiente::pausa) == std::optional<bool>(true) && AMB().avisar("pausa"))
    diario("JOGO", AVISO_PAUSA, true);
}

nucleo::awaitable<void> vigia_ambiente(std::function<std::shared_ptr<const json>()> cfg) {
  co_await nucleo::dormir(8.0);
  for (;;) {
    try {
      auto job = [c = cfg()] { verificar_ambiente_mc(c ? *c : json::object()); };
      co_await nucleo::in_pool_em(pool_ambiente(), std::move(job));
    } catch (...) {
      // A failed check is dropped; the next one comes in 10 minutes. Cancellation ends the task.
      if (nucleo::e_cancelamento(std::current_exception())) throw;
    }
    co_await nucleo::dormir(600.0);
  }
}

std::pair<bool, std::string> instalar_mod_corrigido(const json& cfg) {
  const PastaMC achado = mc_achar(cfg);
  auto [ok, texto] = programa::mod_arquivos::instalar(achado.raiz, BASE_DIR);
  if (ok && texto.find("Pronto") != std::string::npos) {
    AMB().por(&DadosAmbiente::mod, std::string("corrigido"));
    diario("MOD", "mod do TikFinity trocado pelo corrigido. " + texto);
  }
  return {ok, texto};
}

}  // namespace principal
