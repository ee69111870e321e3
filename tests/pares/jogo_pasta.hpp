// A fake Minecraft Java game folder in a temporary folder: `logs/latest.log` that grows in pieces
// (a line cut in the middle, CR LF ends, a shorter file under the same identity, a new file under
// the same name as a restarted game leaves), crash reports in `crash-reports/` and JVM fatal-error
// files beside them, `options.txt` and the `mods` folder.
#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "apoio/processo.hpp"

namespace pares {

class JogoPasta {
 public:
  JogoPasta();
  const std::filesystem::path& raiz() const { return pasta_.caminho(); }
  std::filesystem::path log() const { return raiz() / "logs" / "latest.log"; }

  // Appends bytes as they are (a piece may end in the middle of a line).
  void anexar(std::string_view bytes);
  // Appends whole lines, each ended by LF (or CR LF).
  void linhas(const std::vector<std::string>& ls, bool crlf = false);
  // The same file cut to `texto` (its identity stays).
  void truncar(std::string_view texto = {});
  // A new file under the name, holding `texto` (a new identity: the game was opened again).
  void recriar(std::string_view texto = {});

  // crash-reports/<nome> (and its modification time, wall-clock seconds, when given).
  std::filesystem::path crash(const std::string& nome, std::string_view texto, std::optional<double> mtime = {});
  // hs_err_pid<pid>.log beside the game's folders.
  std::filesystem::path hs_err(long pid, std::string_view texto, std::optional<double> mtime = {});
  // A crash report as the game writes it: its "Time:" and "Description:" lines, a block entity.
  static std::string relatorio_crash(const std::string& quando, const std::string& descricao,
                                     const std::string& bloco = "minecraft:hopper");
  void opcoes(std::string_view texto);
  // mods/<nome> with these bytes (a jar's).
  std::filesystem::path mod(const std::string& nome, std::string_view bytes);
  static void datar(const std::filesystem::path& p, double mtime);

 private:
  apoio::PastaTemporaria pasta_;
};

}  // namespace pares
