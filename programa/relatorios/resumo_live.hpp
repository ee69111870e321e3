// The numbers of the live that is running, closed into one summary record when it ends, and the
// lists of past lives in the data folder: the last 30 summaries in full (`lives.json`) and every
// live in a compact history (`historico_lives.json`) from which the streamer card takes its totals.
//
//   programa::resumo_live::Resumo r;          // no live open
//   r.comecar(agora);
//   r.presente("Ana", 10, 3, "Chuva");       // values as the platforms' events carry them
//   if (auto s = r.terminar(fim)) resumo_live::guardar(dados / "lives.json", *s);
//
// The event operations take the loosely typed values of the events (JSON values: a number, a text,
// null...) and read them as the live's rules say; a value that reads as not-a-number or infinite is
// unreadable, so only finite numbers reach a record.
#pragma once
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace programa::resumo_live {

using Json = nlohmann::ordered_json;

// The shortest live, in whole seconds, that yields a summary record.
inline constexpr std::int64_t MIN_SEGUNDOS = 120;
// Supporters kept while a live runs: past APOIO_MAXIMO the best APOIO_CORTE stay.
inline constexpr std::size_t APOIO_MAXIMO = 2000;
inline constexpr std::size_t APOIO_CORTE = 500;

// The counters of one live. Every operation holds the object's own mutex, so calls from the event
// loop and from the platform-events reader never interleave.
class Resumo {
 public:
  Resumo() = default;
  Resumo(const Resumo&) = delete;
  Resumo& operator=(const Resumo&) = delete;

  // Opens a live at `agora` (none: now); a live that was open is dropped without a record.
  void comecar(std::optional<double> agora = std::nullopt);
  bool ativo() const;
  // The open live's start (seconds since the epoch, with its fraction); none while closed.
  std::optional<double> inicio() const;

  void espectadores(const Json& n);
  void seguidor(const Json& plataforma = Json());
  void sub(const Json& qtd = Json(1), const Json& plataforma = Json());
  void curtidas(const Json& total);
  void plataforma(const Json& p);
  // Throws std::invalid_argument, changing nothing, when `x` or `moedas` is not a whole number.
  void presente(const Json& nick, const Json& moedas = Json(0), const Json& x = Json(1), const Json& acao = Json());
  void doacao(const Json& nick, const Json& valor, const Json& acao = Json());
  void acao(const Json& nome);

  // Closes the live (always) and answers its summary record, or none when no live was open or it
  // lasted less than MIN_SEGUNDOS.
  std::optional<Json> terminar(std::optional<double> agora = std::nullopt);

 private:
  struct Apoiador {
    std::string nome;
    std::int64_t moedas = 0;
    double reais = 0.0;
  };
  struct Aberta {
    // Declared so that the optional below can tell it is default-constructible while the class
    // is still being read (clang asks before the member initialisers are parsed).
    Aberta() {}
    double inicio = 0;
    std::int64_t pico = 0, seguidores = 0, presentes = 0, moedas = 0, doacoes = 0;
    double reais = 0.0;
    std::vector<Apoiador> apoio;
    std::unordered_map<std::string, std::size_t> apoio_indice;
    std::vector<std::pair<std::string, std::int64_t>> acoes;
    std::unordered_map<std::string, std::size_t> acoes_indice;
    std::int64_t subs = 0, curtidas = 0;
    std::vector<std::string> plats;
  };

  void plataforma_dentro(const Json& p);
  void apoio_dentro(const Json& nick, std::int64_t moedas, double reais);
  void acao_dentro(const Json& nome);

  mutable std::mutex m_;
  std::optional<Aberta> atual_;
};

// ---- The lists of past lives

inline constexpr std::size_t MAX_LIVES = 30;
// The counters copied into the compact live record, in this order.
inline const std::vector<std::string> CAMPOS_HIST = {"pico",  "seguidores", "presentes", "moedas",
                                                    "subs",  "curtidas",   "doacoes",   "reais"};

// The stored summaries of `lives.json`, newest first; empty for a missing, unreadable or malformed
// file.
std::vector<Json> carregar(const std::filesystem::path& caminho);
// Puts `resumo` first (replacing an entry with its id), keeps MAX_LIVES, writes the file and
// answers the list written. A file that does not parse is kept aside as
// "<nome>.quebrado-<data-hora>" first; one that cannot be read fails the save (nucleo::ErroArquivo).
std::vector<Json> guardar(const std::filesystem::path& caminho, const Json& resumo);
// The compact live record of a summary; throws std::invalid_argument when its id, start or
// duration cannot be read as whole numbers.
Json _compacto(const Json& r);
// The history's entries; when it is missing (or holds no list) it is seeded once from the lives
// file, when one is given.
std::vector<Json> carregar_historico(const std::filesystem::path& caminho, const std::filesystem::path& caminho_lives = {});
void _gravar_historico(const std::filesystem::path& caminho, const std::vector<Json>& lst);
// Adds the live to the history (replacing its id), oldest first.
void guardar_historico(const std::filesystem::path& caminho, const Json& resumo,
                       const std::filesystem::path& caminho_lives = {});

// The streamer card's numbers over the whole history; throws when a stored value cannot be read.
Json totais(const std::filesystem::path& caminho, const std::filesystem::path& caminho_lives = {});

}  // namespace programa::resumo_live
