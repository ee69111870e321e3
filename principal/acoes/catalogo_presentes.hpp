// The gift catalog: every TikTok gift by id, with its names in Portuguese, English and Spanish,
// its coins and its picture; cached in `catalogo_presentes.json`, refreshed from TikTok's public
// gift list, taught the gifts seen live.
//
// Readers on any thread take an immutable snapshot (`foto`); every change builds a new one apart
// and publishes it whole under one writer lock, so no reader ever sees a table mid-change.
#pragma once
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "principal/acoes/nomes_presentes.hpp"

namespace principal {

// One gift. The fields keep the JSON value they were read with, so that a hand-edited file
// survives a save unchanged.
struct ItemPresente {
  nlohmann::ordered_json id, pt, en, es, m, i;
};

// The gifts keyed by the id's decimal text, in insertion order.
class TabelaPresentes {
 public:
  const ItemPresente* achar(const std::string& chave) const;
  ItemPresente* achar(const std::string& chave);
  // A new key goes to the end; an existing key keeps its place and takes the new record.
  void definir(const std::string& chave, ItemPresente item);
  std::size_t tamanho() const { return itens_.size(); }
  bool vazia() const { return itens_.empty(); }
  const std::vector<std::pair<std::string, ItemPresente>>& itens() const { return itens_; }
  auto begin() const { return itens_.begin(); }
  auto end() const { return itens_.end(); }

 private:
  std::vector<std::pair<std::string, ItemPresente>> itens_;
  std::unordered_map<std::string, std::size_t> indice_;
};

// One published state of the catalog.
struct FotoCatalogo {
  std::shared_ptr<const TabelaPresentes> itens = std::make_shared<TabelaPresentes>();
  double t = 0.0;
  std::string estado = "vazio";
  std::string msg;
  std::shared_ptr<const Traducao> trad = std::make_shared<Traducao>();
  bool sujo = false;
  std::uint64_t versao_itens = 0;  // changes whenever `itens` does
  // Each download that ends, well or not, counts here with its outcome: a failure that repeats
  // the last one's words changes nothing else, and the panel must still see that it ended.
  std::uint64_t tentativas = 0;
  bool ultima_ok = false;
};

// A failed fetch of one language; `tipo` names the kind of failure for the panel's message.
struct FalhaDownload : std::runtime_error {
  FalhaDownload(std::string tipo_, const std::string& detalhe)
      : std::runtime_error(detalhe), tipo(std::move(tipo_)) {}
  std::string tipo;
};

// Fetches one address and returns the body, or throws FalhaDownload ("sem conexão",
// "status HTTP N", "tempo esgotado", "resposta grande demais").
struct PedidoLista {
  std::string url;
  std::vector<std::pair<std::string, std::string>> cabecalhos;
  std::chrono::milliseconds limite;
  std::size_t max_bytes;
};
using BuscarLista = std::function<std::string(const PedidoLista&)>;

// Through the program's HTTP client: TLS verified, no redirects, the size cap and the time-out.
BuscarLista buscar_lista_http();

struct OpcoesDownload {
  BuscarLista buscar = buscar_lista_http();
  std::chrono::milliseconds limite{std::chrono::seconds(30)};
  std::size_t max_bytes = 16u << 20;                     // a gift list is well under this
};

inline constexpr double CAT_VALIDADE_S = 604800.0;
inline constexpr const char* HOST_PADRAO_LISTA = "https://webcast.tiktok.com";
// The address of the gift list: the setting `presentes_tiktok_host` (scheme and host) + the path.
std::string CAT_URL(const nlohmann::ordered_json& cfg);
// The three languages with their query parts, in the order pt, en, es.
const std::vector<std::pair<std::string, std::string>>& CAT_IDIOMAS();

class Catalogo {
 public:
  // Seconds since the Unix epoch; the program's clock when not given.
  using Relogio = std::function<double()>;

  explicit Catalogo(std::filesystem::path pasta_dados = {}, Relogio agora = {});

  // Where the cache file lives (the data folder); set once at program start.
  void usar_pasta_dados(const std::filesystem::path& pasta);
  std::filesystem::path caminho() const;

  std::shared_ptr<const FotoCatalogo> foto() const;

  void catalogo_reconstruir();
  void catalogo_carregar();
  void catalogo_salvar();
  std::vector<nlohmann::ordered_json> _cat_baixar_idioma(const nlohmann::ordered_json& cfg,
                                                         const std::string& consulta,
                                                         const OpcoesDownload& op) const;
  std::pair<bool, std::string> catalogo_baixar(const nlohmann::ordered_json& cfg,
                                               const OpcoesDownload& op);
  void catalogo_aprender(const nlohmann::ordered_json& gid, const nlohmann::ordered_json& nome,
                         const nlohmann::ordered_json& moedas, const nlohmann::ordered_json& icone);
  nlohmann::ordered_json catalogo_snapshot() const;

  // The refresh records its progress and failures here.
  void definir_estado(const std::string& estado, std::optional<std::string> msg = std::nullopt);
  // A download ended (after its state and words are set).
  void tentativa_acabou(bool ok);
  double agora() const;

 private:
  // Publishes the result of `mudar` applied to a copy of the current state, under the writer lock.
  void publicar(const std::function<void(FotoCatalogo&)>& mudar);

  mutable std::mutex leitura_;  // guards only the pointer swap
  std::mutex escrita_;          // one change at a time
  std::shared_ptr<const FotoCatalogo> foto_;
  std::filesystem::path pasta_;
  Relogio agora_;
};

// The program's one catalog.
Catalogo& CAT();

}  // namespace principal
