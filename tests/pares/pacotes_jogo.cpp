#include "pares/pacotes_jogo.hpp"

#include <fstream>
#include <mutex>
#include <set>

namespace pares {

namespace fs = std::filesystem;

struct PacotesJogo::Estado {
  fs::path mundo, log;
  std::map<std::string, std::string> pacotes;
  mutable std::mutex m;
  std::set<std::string> carregados;
  int recargas = 0;

  void anexar(const std::string& linha) const {
    std::ofstream(log, std::ios::binary | std::ios::app) << "[12:00:00] [Server thread/INFO]: " << linha << "\n";
  }

  void ver(const std::string& cmd) {
    std::lock_guard g(m);
    if (cmd == "reload") {
      ++recargas;
      std::error_code ec;
      for (const auto& [ns, pasta] : pacotes)
        if (fs::is_regular_file(mundo / "datapacks" / pasta / "pack.mcmeta", ec)) carregados.insert(pasta);
      return;
    }
    // `datapack enable|disable "file/<pack>"`: the game loads (when it is there) or drops it.
    for (const bool ligar : {true, false}) {
      const std::string inicio = std::string("datapack ") + (ligar ? "enable" : "disable") + " \"file/";
      if (cmd.rfind(inicio, 0) != 0 || cmd.size() <= inicio.size() + 1 || cmd.back() != '"') continue;
      const std::string pasta = cmd.substr(inicio.size(), cmd.size() - inicio.size() - 1);
      std::error_code ec;
      if (!ligar)
        carregados.erase(pasta);
      else if (fs::is_regular_file(mundo / "datapacks" / pasta / "pack.mcmeta", ec))
        carregados.insert(pasta);
      return;
    }
    static const std::string SONDA = "execute if data storage ";
    static const std::string MEIO = ":cfg {vivo:1b} run say ";
    if (cmd.rfind(SONDA, 0) != 0) return;
    const auto meio = cmd.find(MEIO, SONDA.size());
    if (meio == std::string::npos) return;
    const auto pacote = pacotes.find(cmd.substr(SONDA.size(), meio - SONDA.size()));
    anexar("[TikFinity] Received command: " + cmd);
    if (pacote != pacotes.end() && carregados.count(pacote->second))
      anexar("[Server] " + cmd.substr(meio + MEIO.size()));
  }
};

std::map<std::string, std::string> PacotesJogo::pacotes_do_programa() {
  return {{"qzv", "qzv_drops"}, {"qzv_aleatorio", "qzv_aleatorio"}};
}

PacotesJogo::PacotesJogo(fs::path mundo, fs::path log, std::map<std::string, std::string> pacotes)
    : estado_(std::make_shared<Estado>()) {
  estado_->mundo = std::move(mundo);
  estado_->log = std::move(log);
  estado_->pacotes = std::move(pacotes);
}

void PacotesJogo::ligar(ModJogo& jogo) {
  jogo.responder_com([e = estado_](const std::string& cmd) -> std::optional<Resposta> {
    e->ver(cmd);
    return std::nullopt;
  });
}

std::vector<std::string> PacotesJogo::carregados() const {
  std::lock_guard g(estado_->m);
  return {estado_->carregados.begin(), estado_->carregados.end()};
}

int PacotesJogo::recargas() const {
  std::lock_guard g(estado_->m);
  return estado_->recargas;
}

}  // namespace pares
