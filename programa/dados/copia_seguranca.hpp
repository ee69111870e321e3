// The settings backup: a ZIP archive of the data folder's settings files and the user's own
// sounds, checked before anything is restored, never carrying secrets or this computer's own
// settings (folders, ports, how the panel opens, update sources).
#pragma once
#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace programa::copia_seguranca {

// Data-folder files a backup carries, in archive order.
inline constexpr std::array<std::string_view, 12> ARQUIVOS = {
    "config.json",   "acoes_presentes.txt", "acoes_plataformas.json", "seguidores.txt",
    "blocos_aceitos.txt", "chao_especial.txt", "overlays.json", "sons.json",
    "streamerbot_mensagens.json", "mortes.json", "lives.json", "creditos.json"};
// Data-folder folders whose sound files a backup carries (one level deep).
inline constexpr std::array<std::string_view, 1> PASTAS = {"sons_meus"};
// Settings that never enter a backup and keep this computer's values on restore.
inline constexpr std::array<std::string_view, 11> CONFIG_FICA = {
    "minecraft_api_key", "painel_celular_chave", "pasta_minecraft", "pasta_saves",
    "pasta_logs_minecraft", "painel_porta", "painel_celular_porta", "painel_modo",
    "pedir_administrador", "atualizacao_url", "atualizacao_hosts"};
// Largest file taken into a backup, and largest entry accepted from one.
inline constexpr std::uint64_t MAX_ARQUIVO = 20971520;
// Largest sum of the entries' uncompressed sizes accepted from a backup.
inline constexpr std::uint64_t MAX_TOTAL = 47185920;
inline constexpr std::string_view MANIFESTO = "copia.json";
inline constexpr int VERSAO_FORMATO = 1;

// A failure that is not one of the result codes: an archive whose manifest or config.json cannot
// be read (damaged, bad checksum, encrypted, larger than declared), a manifest format that is not
// a number, or a file that cannot be read or written.
struct ErroCopia : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// (archive bytes, entry names in archive order without the manifest). Sounds that would take the
// archive past what a restore accepts (MAX_TOTAL) are left out, in name order, and their entry
// names put in `fora` when given.
std::pair<std::string, std::vector<std::string>> criar(const std::filesystem::path& base,
                                                       const std::string& versao_programa = "",
                                                       std::vector<std::string>* fora = nullptr);

// The program's own folder of the data folder where archives being handed out are made and kept
// until they are sent; it holds nothing else, and what a run left there is removed at start-up.
inline constexpr std::string_view PASTA_TEMPORARIA = "temporarios";

// An archive made into PASTA_TEMPORARIA: removed when the last holder lets it go.
class ArquivoDaCopia {
 public:
  explicit ArquivoDaCopia(std::filesystem::path caminho) : caminho_(std::move(caminho)) {}
  ~ArquivoDaCopia();
  ArquivoDaCopia(const ArquivoDaCopia&) = delete;
  ArquivoDaCopia& operator=(const ArquivoDaCopia&) = delete;
  const std::filesystem::path& caminho() const { return caminho_; }

 private:
  std::filesystem::path caminho_;
};

struct CopiaEmArquivo {
  std::shared_ptr<const ArquivoDaCopia> arquivo;
  std::uintmax_t tamanho = 0;
  std::vector<std::string> itens;
};

// The same archive as criar, made on disk (neither the archive nor a file it carries is held
// whole in memory) under a name of its own in PASTA_TEMPORARIA, created without going through
// a link. Throws ErroCopia or nucleo::ErroArquivo; nothing is left behind then.
CopiaEmArquivo criar_em_arquivo(const std::filesystem::path& base, const std::string& versao_programa = "",
                                std::vector<std::string>* fora = nullptr);

// Removes what an earlier run left in PASTA_TEMPORARIA (files and links, never through one).
void limpar_temporarios(const std::filesystem::path& base);

// (true, {programa, data, itens}) or (false, {erro[, nome]}). Touches no file.
std::pair<bool, nlohmann::ordered_json> conferir(std::string_view dados);

// Checks, keeps a copy of what may be replaced in backups_copia, then writes every entry.
// `agora` (seconds since the epoch) stamps the safety folder; none: now. On success the details
// of conferir plus `guardado_em`.
std::pair<bool, nlohmann::ordered_json> restaurar(const std::filesystem::path& base,
                                                  std::string_view dados,
                                                  std::optional<double> agora = std::nullopt);

// True once a restore succeeded in this process: the program must then save no settings until it
// restarts, or the settings held in memory would undo the restore.
bool restauracao_feita();

// config.json without the CONFIG_FICA keys, as UTF-8 JSON; none when it is not a JSON object.
std::optional<std::string> _config_sem_segredos(std::string_view texto);

// Whether an entry name may be in a backup: one of ARQUIVOS or the manifest, or a sound file
// directly inside one of PASTAS.
bool _nome_ok(std::string_view nome);

}  // namespace programa::copia_seguranca
