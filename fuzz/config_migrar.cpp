// A config.json of any shape laid over the defaults and taken through every adjustment step:
// no input may crash the load, and the settings stay one JSON object.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "nucleo/json.hpp"
#include "principal/config/config.hpp"
#include "programa/dados/config_padrao.hpp"

namespace {

template <class Lista>
principal::Json em_json(const Lista& origem) {
  principal::Json l = principal::Json::array();
  for (auto v : origem) l.push_back(std::string(v));
  return l;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho) {
  std::string_view texto(reinterpret_cast<const char*>(dados), tamanho);
  principal::Json arquivo;
  try {
    arquivo = nucleo::ler_json(texto);
  } catch (const std::exception&) {
    return 0;  // the loader keeps a broken file aside; nothing to adjust
  }
  if (!arquivo.is_object()) return 0;
  principal::Json cfg = programa::DEFAULT_CONFIG();
  for (auto it = arquivo.begin(); it != arquivo.end(); ++it) cfg[it.key()] = it.value();
  static const principal::Json blocos = em_json(programa::NAO_100_BLOCOS);
  static const principal::Json padroes = em_json(programa::NAO_100_PADROES);
  principal::PadroesConfig p{programa::DEFAULT_CONFIG(), blocos, padroes};
  principal::migrar_config(cfg, p, [](const principal::Json&) {}, [](std::string_view) {});
  if (!cfg.is_object()) std::abort();
  return 0;
}
