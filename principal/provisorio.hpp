// Small private stand-ins used until the shared runtime (clock) and the pattern wrapper are on
// main. Each one goes away when its owner's facility lands.
#pragma once
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace principal::provisorio {

// Wall clock (seconds since the epoch) and monotonic clock (seconds), replaceable by tests.
extern std::function<double()> relogio_parede;
extern std::function<double()> relogio_monotonico;
double agora();
double monotonico();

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
