/*
 * Finds the game folder in use by gathering many possible places and letting the newest latest.log
 * decide. mc_candidatos builds the ordered list from the settings, the standard folder and the
 * patterns expandir walks; mc_achar turns each text into a folder and log pair and keeps the one
 * changed last. pasta_saves runs that search only when neither its setting nor a known game folder
 * answers first. No result is kept between calls, so each search reads the disk again.
 */
#include "principal/mc/pasta_jogo.hpp"

#include <algorithm>
#include <cstdlib>

#include "nucleo/json.hpp"
#include "nucleo/texto.hpp"
#include "plataforma/pasta_minecraft.hpp"
#include "plataforma/ambiente.hpp"
#include "plataforma/pastas.hpp"
#include "principal/comum/texto_de_valor.hpp"

namespace principal {

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;

namespace {

// Every existing match of the components below `raiz`, "*" standing for any one name; in the
// order the folders list them.
void expandir(const fs::path& raiz, const std::vector<std::string>& partes, std::size_t i,
              std::vector<std::string>& out) {
  std::error_code ec;
  // Existence is tested only here, at the end of the pattern: a missing fixed name is simply
  // descended through, and a missing or unreadable folder under a "*" sets `ec` and gives no match
  // instead of throwing.
  if (i == partes.size()) {
    if (fs::exists(raiz, ec)) out.push_back(raiz.string());
    return;
  }
  if (partes[i] != "*") return expandir(raiz / partes[i], partes, i + 1, out);
  fs::directory_iterator it(raiz, ec), fim;
  for (; !ec && it != fim; it.increment(ec)) expandir(it->path(), partes, i + 1, out);
}

}  // namespace

std::vector<std::string> mc_candidatos(const json& cfg) {
  std::vector<std::string> out;
  // The pointer leads into `cfg` itself, so it is good only while `cfg` lives; null when the key
  // is absent or the settings are no object.
  auto ajuste = [&](const char* k) -> const json* {
    if (!cfg.is_object()) return nullptr;
    auto it = cfg.find(k);
    return it == cfg.end() ? nullptr : &*it;
  };
  if (const json* v = ajuste("pasta_logs_minecraft")) {
    // Blanks go first and quotes second, so a quoted path with blanks around it loses both; blanks
    // inside the quotes stay.
    std::string t = nucleo::strip(nucleo::strip(texto_ou_vazio(*v)), "\"");
    if (!t.empty()) out.push_back(t);
  }
  if (const json* v = ajuste("pasta_minecraft"); v && !v->is_null() && texto_ou_vazio(*v) != "")
    out.push_back(texto_ou_vazio(*v));
  // Added without looking whether it exists: mc_achar passes over candidates that have no log.
  out.push_back(plataforma::pasta_minecraft_padrao().string());

  const fs::path casa = plataforma::pasta_pessoal();
  const std::string appdata = plataforma::ler_variavel("APPDATA").value_or("");
  std::vector<fs::path> raizes;
  if (!appdata.empty()) raizes.emplace_back(appdata);
  raizes.push_back(casa / ".local" / "share");
  raizes.push_back(casa / ".config");  // GDLauncher on Linux
  raizes.push_back(casa / "Library" / "Application Support");
  // Launchers installed with Flatpak keep their data inside their own sandbox folder.
  std::vector<std::string> flatpak;
  expandir(casa / ".var" / "app", {"*"}, 0, flatpak);
  // The order of a directory listing is unspecified; sorting fixes the order of these apps, which
  // counts because the earlier candidate wins when times are equal.
  std::sort(flatpak.begin(), flatpak.end());
  for (const auto& app : flatpak) {
    raizes.emplace_back(fs::path(app) / "data");
    raizes.emplace_back(fs::path(app) / "config");
  }
  const std::vector<std::vector<std::string>> por_raiz = {
      {"PrismLauncher", "instances", "*", ".minecraft"}, {"PrismLauncher", "instances", "*", "minecraft"},
      {"PolyMC", "instances", "*", ".minecraft"},        {"ModrinthApp", "profiles", "*"},
      {"com.modrinth.theseus", "profiles", "*"},         {"gdlauncher_next", "instances", "*"},
      {"ATLauncher", "instances", "*"}};
  for (const auto& r : raizes)
    for (const auto& p : por_raiz) expandir(r, p, 0, out);
  const std::vector<std::vector<std::string>> na_casa = {
      {"curseforge", "minecraft", "Instances", "*"},
      {"Documents", "curseforge", "minecraft", "Instances", "*"},
      {"MultiMC", "instances", "*", ".minecraft"},
      {"Downloads", "MultiMC", "instances", "*", ".minecraft"}};
  for (const auto& p : na_casa) expandir(casa, p, 0, out);
  // The official launcher under Flatpak: its game folder in the sandbox's home.
  for (const auto& app : flatpak) expandir(fs::path(app), {".minecraft"}, 0, out);
  return out;
}

PastaMC mc_achar(const json& cfg) {
  std::optional<std::pair<fs::file_time_type, PastaMC>> melhor;
  std::vector<std::string> candidatos;
  try {
    candidatos = mc_candidatos(cfg);
  } catch (...) {
    return {};
  }
  for (std::string c : candidatos) {
    try {
      // Only the "~" itself is replaced: "~/mc" becomes the home folder followed by "/mc".
      if (!c.empty() && c[0] == '~') c = plataforma::pasta_pessoal().string() + c.substr(1);
      fs::path p(c);
      PastaMC achado;
      std::error_code ec;
      std::string baixo = nucleo::minusculas(c);
      std::string sem_barras = c;
      while (!sem_barras.empty() && (sem_barras.back() == '/' || sem_barras.back() == '\\')) sem_barras.pop_back();
      // The last component, cut at either kind of slash on every platform: "/g/logs/" was trimmed
      // to "/g/logs" and gives "logs".
      std::string ultimo = sem_barras.substr(sem_barras.find_last_of("/\\") == std::string::npos ? 0 : sem_barras.find_last_of("/\\") + 1);
      ultimo = nucleo::minusculas(ultimo);
      // Three forms are accepted: for "/g/logs/x.log" the root is two levels up, "/g"; for
      // "/g/logs" it is one level up; anything else is taken as the game folder itself. A folder
      // whose name ends in ".log" fails the file test and goes on to the other two.
      if (baixo.size() >= 4 && baixo.substr(baixo.size() - 4) == ".log" && fs::is_regular_file(p, ec)) {
        achado = {p.parent_path().parent_path(), p};
      } else if (ultimo == "logs") {
        // Built from the trimmed text, because parent_path of "/g/logs/" is "/g/logs", not "/g".
        achado = {fs::path(sem_barras).parent_path(), fs::path(sem_barras) / "latest.log"};
      } else {
        achado = {p, p / "logs" / "latest.log"};
      }
      if (!fs::is_regular_file(achado.log, ec)) continue;
      // This overload throws if the log vanishes after the check above, and the catch then drops
      // just this candidate.
      auto quando = fs::last_write_time(achado.log);
      if (!melhor || quando > melhor->first) melhor.emplace(quando, achado);
    } catch (...) {
      // a vanished or unreadable candidate only leaves the contest
    }
  }
  return melhor ? melhor->second : PastaMC{};
}

std::optional<fs::path> pasta_saves(const json& cfg, const std::optional<fs::path>& raiz_conhecida, bool procurar) {
  if (cfg.is_object())
    if (auto it = cfg.find("pasta_saves"); it != cfg.end()) {
      std::string t = nucleo::strip(nucleo::strip(texto_ou_vazio(*it)), "\"");
      if (!t.empty()) {
        // Skipping two characters removes the slash too: joining an absolute right-hand path would
        // discard the home folder. A text such as "~abc" is no home reference and is used
        // literally below.
        if (t == "~" || t.rfind("~/", 0) == 0 || t.rfind("~\\", 0) == 0)
          return t.size() == 1 ? plataforma::pasta_pessoal() : plataforma::pasta_pessoal() / fs::u8path(t.substr(2));
        return fs::u8path(t);
      }
    }
  // No check that the folder exists, here or in the other returns: the caller may get a path to
  // nothing.
  if (raiz_conhecida && !raiz_conhecida->empty()) return *raiz_conhecida / "saves";
  if (!procurar) return std::nullopt;
  PastaMC a = mc_achar(cfg);
  if (!a.achou()) return std::nullopt;
  return a.raiz / "saves";
}

}  // namespace principal
