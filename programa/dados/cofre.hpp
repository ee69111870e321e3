// The vault: service secrets (LivePix, Streamer.bot) kept encrypted in the data folder, out of
// config.json. The system's protected storage is used when it works; otherwise a key file beside
// the vault and a stream cipher built from HMAC-SHA256, with an authentication tag.
#pragma once
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "nucleo/gancho.hpp"
#include "plataforma/protecao_dados.hpp"

namespace programa {

inline constexpr std::string_view NOME_COFRE = "livepix.seguro";
inline constexpr std::string_view NOME_COFRE_CHAVE = "livepix.chave";

class Cofre {
 public:
  // Receives the one notice of this class: an existing vault that cannot be opened.
  using Aviso = std::function<void(const std::string&)>;
  // Receives the vault's content each time it is read from disk or written, so that the program
  // can keep every secret out of what it writes.
  using Observador = std::function<void(const nlohmann::ordered_json& dados)>;

  explicit Cofre(std::filesystem::path pasta,
                 std::shared_ptr<plataforma::ProtecaoDados> protecao =
                     plataforma::protecao_do_sistema());

  // The vault's content: an object, empty when there is none or it cannot be opened (then the
  // notice goes out once). Read from disk once; later calls answer from memory.
  nlohmann::ordered_json ler();

  // A non-empty object becomes the whole new vault, written in one step; an empty object removes
  // the vault and its key file. A vault that could not be opened in this run is never overwritten
  // nor deleted: it and its key file are first moved aside as "<nome>.quebrado-<data-hora>", so a
  // secret that was only unreadable for a moment can still be recovered. Throws on failure,
  // leaving the previous vault whole.
  void gravar(const nlohmann::ordered_json& dados);

  // "arquivo" when the vault on disk uses the key file, otherwise "windows".
  std::string modo() const;

  void definir_aviso(Aviso aviso);
  void definir_observador(Observador observador);

  const std::filesystem::path& caminho() const { return caminho_; }
  const std::filesystem::path& caminho_chave() const { return caminho_chave_; }

 private:
  std::string proteger(const std::string& dados);
  std::string abrir(std::string_view texto);
  std::string chave_para_abrir() const;
  std::string chave_para_gravar();
  bool lido() const;

  std::filesystem::path caminho_, caminho_chave_;
  std::shared_ptr<plataforma::ProtecaoDados> protecao_;
  mutable std::mutex trava_;
  std::optional<nlohmann::ordered_json> dados_;  // empty while not read in this process
  bool quebrado_ = false;                         // the vault on disk did not open in this run
  Aviso aviso_;
  Observador observador_;
};

// What the program's vault tells the program: its notice (the program writes it to the diary as
// a problem) and its secrets (the diary masks every one of them). Plugged at start-up.
inline nucleo::Gancho<void(const std::string& aviso)> aviso_cofre{"aviso_cofre", "partida"};
inline nucleo::Gancho<void(const nlohmann::ordered_json& dados)> segredos_do_cofre{"segredos_do_cofre", "partida"};

// The program's vault, in the data folder (the program folder when the data folder cannot be
// worked out), made on first use; it tells its notice and its secrets to the two hooks above.
Cofre& COFRE();
nlohmann::ordered_json cofre_ler();
void cofre_gravar(const nlohmann::ordered_json& dados);
std::string cofre_modo();

}  // namespace programa
