// The black box: the last minutes of what the program did, in memory and in a small rotating file,
// for error reports and for the report about a run that ended abruptly. Only labels the program
// itself chooses go in; secret-looking fields are dropped and values are cut short.
#pragma once
#include <array>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <limits>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace programa {

class CaixaPreta {
 public:
  static constexpr std::array<std::string_view, 7> TIPOS = {"acao",  "api",   "conexao", "live",
                                                           "evento", "aviso", "erro"};
  // Above this size the current file is rotated before the next write.
  static constexpr std::uintmax_t MAX_ARQUIVO = 5242880;
  // Older files kept beside the current one.
  static constexpr int GUARDA = 3;
  static constexpr std::size_t MAX_CAMPOS = 12, MAX_NOME = 24, MAX_TEXTO = 120;
  static constexpr std::size_t LOTE = 50;
  static constexpr double SEGUNDOS_ENTRE_GRAVACOES = 30;

  using Campo = std::pair<std::string, nlohmann::ordered_json>;

  // `pasta`: the data folder; empty makes a memory-only recorder. `tamanho`: ring capacity, at
  // least 10. Nothing is created on disk until the first write. Times come from the program's
  // wall clock (nucleo::relogio()).
  explicit CaixaPreta(const std::filesystem::path& pasta = {}, long long tamanho = 300,
                      std::uintmax_t limite_arquivo = MAX_ARQUIVO);

  // Records one item. Never throws; costs two appends under a short lock unless a write is due
  // (the first call, 50 pending items, or more than 30 s since the last write).
  void marcar(std::string_view tipo, const std::vector<Campo>& dados = {}) noexcept;
  // Writes the pending items now.
  void salvar() noexcept;
  // Copies of the ring's items of the last max(1, segundos) seconds, oldest first.
  std::vector<nlohmann::ordered_json> ultimos(double segundos = 300) const noexcept;
  // The last 300 items of the current file within `segundos` of its newest item (from at most its
  // last 200,000 bytes), oldest first; empty when there is no file or it cannot be read.
  std::vector<nlohmann::ordered_json> do_arquivo(double segundos = 600) const noexcept;
  // The same of the items written before this recorder was made: the run before this one, whose
  // end is then the newest item, without the lines this run already added.
  std::vector<nlohmann::ordered_json> da_vez_anterior(double segundos = 600) const noexcept;

  const std::filesystem::path& arquivo() const { return arq_; }

 private:
  void descarregar();  // caller holds trava_

  std::size_t capacidade_;
  std::filesystem::path arq_;
  std::uintmax_t limite_arquivo_;
  mutable std::mutex trava_;
  std::deque<nlohmann::ordered_json> anel_;
  std::deque<double> mono_;  // each ring item's arrival on the monotonic clock, in step with anel_
  std::vector<nlohmann::ordered_json> buf_;
  // The last write, on the monotonic clock (a computer's clock set back would hold writes off); none yet.
  double t_grav_ = -std::numeric_limits<double>::infinity();
  double criada_;  // wall-clock time this recorder was made, cut to hundredths
  std::vector<nlohmann::ordered_json> do_arquivo_ate(double segundos, double antes_de) const noexcept;
};

// The value kept in an item: scalars as they are, texts without control characters and cut to 120
// characters, anything else a label of its kind ("list", "dict", "bytes").
nlohmann::ordered_json _valor(const nlohmann::ordered_json& v);

// A readable timeline, one line per item: offset from `agora` (or from the last item) in seconds,
// type, then the fields as key=value. Throws std::invalid_argument when a time is not a number.
std::string em_texto(const std::vector<nlohmann::ordered_json>& itens,
                     std::optional<double> agora = std::nullopt);

}  // namespace programa
