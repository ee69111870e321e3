// The block list ("Lista de blocos", module id "blocos"): every block the program knows, searched
// in Portuguese, English and Spanish with or without accents, each allowed or forbidden per
// dimension for the chat. It keeps no rules of its own: it reads and changes `blocos_regras`, the
// same rules the chat intake obeys, through the record of the service `blocos_ponte`.
//
// GET "lista" runs on panel request threads over the record's settings snapshot; the POSTs run on
// the loop and change the settings through the store (one edit and one save per request).
#pragma once
#include <array>
#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "modulos/contrato.hpp"
#include "modulos/ponte_blocos.hpp"
#include "nucleo/memo_fotos.hpp"

namespace modulos::blocos {

inline constexpr std::array<std::string_view, 3> DIMS = {"overworld", "nether", "end"};
inline constexpr std::array<std::string_view, 3> LANGS = {"pt", "en", "es"};
inline constexpr std::size_t TAM_PAGINA = 50;
inline constexpr std::size_t MAX_LOTE = 500;
inline constexpr std::array<std::string_view, 4> FILTROS = {"todos", "ativos", "desativados", "meus"};

Info INFO();
Definicao definicao();

// The search's word test on normalised texts: `palavra` inside `texto`, or, for a word of more
// than 3 characters ending in "s", the word without it ("diamantes" finds "diamante").
bool _tem(std::string_view palavra, std::string_view texto);

struct EstadoBloco {
  std::string estado;  // "on", "parcial", "off"
  json dims;           // {"overworld": b, "nether": b, "end": b}
  bool fixo = false, custom = false, padrao_ativo = true;
};

class Modulo final : public modulos::Modulo {
 public:
  explicit Modulo(Contexto& ctx) : ctx_(ctx) {}

  std::optional<json> estado() override;
  std::optional<json> api(const std::string& caminho, const Consulta& consulta) override;
  std::optional<json> api_post(const std::string& caminho, const json& corpo) override;

  // The bridge record, asked afresh every time; none without the service.
  std::optional<PonteBlocos> _p() const;
  EstadoBloco _estado_bloco(const PonteBlocos& p, const json& cfg, const std::string& bid) const;
  // Language → display name: "pt", "en", "es" as present, a Portuguese fallback last.
  json _textos(const PonteBlocos& p, const std::string& bid) const;
  std::optional<std::string> _assinatura(const PonteBlocos& p) const;
  // {todos, ativos, desativados, meus}, reused while the signature stays the same.
  json _contagens(const PonteBlocos& p);
  json _contagens_por_assinatura(const PonteBlocos& p);
  std::vector<std::string> buscar(const PonteBlocos& p, std::string_view q, std::string_view filtro = "todos");
  json _item(const PonteBlocos& p, const std::string& bid) const;
  // Changes one block's rule in `cfg` (no save); true when its entry changed.
  bool _aplicar(const PonteBlocos& p, json& cfg, const std::string& bid, std::optional<bool> ativo,
                const std::vector<std::string>& dims) const;

  std::atomic<int> contagens_feitas{0};  // full counts made (each goes through every block)

 private:
  Contexto& ctx_;
  std::mutex trava_;
  std::optional<std::pair<std::optional<std::string>, json>> cache_;  // under trava_
  // The counts for the settings snapshot and block names they were made from.
  nucleo::MemoDeFotos<json, json, json> contagens_rapidas_;
};

}  // namespace modulos::blocos
