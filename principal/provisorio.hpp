// Small private stand-ins used until the shared runtime and text rules of `nucleo/` are on main.
// Each one goes away when its owner's facility lands.
#pragma once
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace principal::provisorio {

// Wall clock (seconds since the epoch) and monotonic clock (seconds), replaceable by tests.
extern std::function<double()> relogio_parede;
extern std::function<double()> relogio_monotonico;
double agora();
double monotonico();

// Local time of `t` by a strftime pattern.
std::string hora_local(double t, const char* formato);

// The first `n` code points of a UTF-8 text.
std::string cortar(std::string_view s, std::size_t n);
std::size_t comprimento(std::string_view s);
// Runs of white space become one blank, none at either end.
std::string juntar_espacos(std::string_view s);
std::string strip(std::string_view s);
std::string minusculas(std::string_view s);

// A compiled pattern (Python syntax, UTF and Unicode properties on).
class Padrao {
 public:
  explicit Padrao(std::string_view padrao);
  ~Padrao();
  Padrao(const Padrao&) = delete;
  Padrao& operator=(const Padrao&) = delete;
  // The first match: the groups (index 0 is the whole match; empty optional when not taking part).
  std::optional<std::vector<std::optional<std::string>>> procurar(std::string_view s) const;
  // Every match replaced by what `f` returns for its groups.
  std::string substituir(std::string_view s,
                         const std::function<std::string(const std::vector<std::optional<std::string>>&)>& f) const;

 private:
  void* codigo_ = nullptr;
};

}  // namespace principal::provisorio

#include <nlohmann/json.hpp>

namespace principal::provisorio {

// Truthiness of a settings value: null, false, 0, 0.0, "", [] and {} are false.
bool verdadeiro(const nlohmann::ordered_json& v);
// Conversions of settings values; a value they cannot take raises std::runtime_error.
long long para_inteiro(const nlohmann::ordered_json& v);
double para_real(const nlohmann::ordered_json& v);
// The indented file layout: 2 blanks per level, ": " and ",", non-ASCII written as itself.
std::string json_indentado(const nlohmann::ordered_json& v);
// Parses a file's bytes, skipping a leading UTF-8 byte-order mark.
nlohmann::ordered_json ler_json(std::string_view bytes);
std::string ler_arquivo(const std::filesystem::path& p);

}  // namespace principal::provisorio
