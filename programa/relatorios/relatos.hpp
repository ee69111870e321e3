// Error reports: the cleaning of every text that goes into one, the summary and signature of a
// program error and of a game crash, their severity and context text, and `Relatos`, the small
// queue on disk (`relatos-pendentes.json`) that keeps one entry per signature until the maker's
// central service has taken it.
//
// A report never carries chat, viewers' or the streamer's names, passwords, keys, e-mail or IP
// addresses, the person's folders or the free text of error messages: `limpar_texto` and
// `_sem_aspas` put fixed placeholders ("<jogador>", "<usuario>", "'…'", ...) in their place.
//
//   programa::relatos::definir_nomes(Json::array({"Zephyrine"}));
//   Relatos fila(dados, [] { return relatorios_ligados(); }, contexto);
//   fila.registrar("EXCECAO", texto_do_diario);          // any thread; never throws
//   fila.enviar(versao, enviador_anonimo);               // a worker; answers how many left
#pragma once
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

namespace programa::relatos {

using Json = nlohmann::ordered_json;

// ---- Cleaning

// The streamer's own names (at most 12, each trimmed and of 3 or more characters, longest first),
// which every later cleaned text shows as "<jogador>". Replaces the whole list; null or an empty
// list empties it; anything that is not a list leaves it as it was. Any thread.
void definir_nomes(const Json& nomes);
std::vector<std::string> nomes_da_pessoa();

// Viewers' names the program met (chat, gifts, follows; the program names mobs after them): every
// later cleaned text shows them as "<espectador>". The last 300 distinct names of 3 or more
// characters are kept. Any thread; cheap, the chat intake calls it for every line.
void anotar_espectador(std::string_view nome);
void esquecer_espectadores();
std::vector<std::string> espectadores_anotados();

// Names (the streamer's, then viewers'), the name of a mob in a game crash ("Entity Name: ..."),
// user folders, e-mail addresses, query parts of web addresses, secrets, computer codes, long
// keys, IP addresses and digit runs shaped like card or phone numbers out of `t`. Never fails.
std::string limpar_texto(std::string_view t);
// Every quoted piece of `t` that is not one of the program's own names becomes "'…'".
std::string _sem_aspas(std::string_view t);
// _sem_aspas, then limpar_texto.
std::string limpar(std::string_view t);

// ---- Program errors

inline const std::vector<std::string> CATEGORIAS = {"app", "queda", "jogo", "pc", "travou", "overlay", "conexao"};
inline constexpr std::size_t MAX_DETALHE = 48000;

struct Resumido {
  std::string cat;
  std::string assinatura;
  std::string resumo;
  std::string detalhe;
};

// Category, signature, one-line summary and cleaned detail of one diary entry (`tag`, `texto`);
// `cat`, when given, is answered unchanged.
Resumido resumir(std::string_view tag, std::string_view texto, std::optional<std::string> cat = std::nullopt);
// The first 16 lower-case hexadecimal digits of the SHA-256 of the parts joined by "|".
std::string _hash(const std::vector<std::string>& partes);
// The file name of a path by Windows rules ("?" when there is none).
std::string _arquivo(std::string_view caminho);
std::string _ultimo_traceback(std::string_view texto);
std::vector<std::string> _pilha_com_linhas(std::string_view tb);

// ---- Game crashes, severity, context

Resumido resumir_crash_minecraft(const std::optional<std::string>& desc, const std::vector<std::string>& linhas,
                                 bool anterior = false);
// 1 (it disturbed a live) to 4 (a notice); only `cat` and the context's "ao_vivo" count.
int gravidade(std::string_view tag, std::string_view cat, const Json& ctx);
// The context map as readable blocks ("\n\n== Computador ==\n..."), cleaned; "" for an empty one.
std::string _ctx_em_texto(const Json& ctx);
// The operating system's name, release and version, cleaned, at most 40 characters; "Windows" when
// they cannot be read.
std::string sistema();

// ---- The queue

inline const std::vector<std::string> PERMITIDAS = {"EXCECAO", "CRASH-PROGRAMA", "PAINEL-JS", "PAINEL-API", "OVERLAY-JS",
                                                   "TRAVOU",  "CONEXAO",        "MC-CONEXAO", "MOD",       "RELATO-PESSOA"};
inline const std::vector<std::string> SO_NA_LIVE = {"CONEXAO", "MC-CONEXAO"};
inline constexpr std::size_t MAX_PENDENTES = 50;
inline constexpr std::size_t LOTE = 8;
inline constexpr const char* ARQUIVO_PENDENTES = "relatos-pendentes.json";

struct Registro {
  std::string ass;
  std::string cat;
  std::string tag;
  std::string resumo;
  std::string detalhe;
  std::int64_t n = 1;
  std::int64_t g = 3;
};
Json para_json(const Registro& r);

class Relatos {
 public:
  using Ligado = std::function<bool()>;
  using Contexto = std::function<Json()>;
  // The anonymous upload: (the batch's records, the system text, the version) -> {"ok": ...}.
  using Anonimo = std::function<Json(const Json& relatos, const std::string& so, const std::string& versao)>;

  // `pasta`: the data folder (empty: the queue lives in memory only). Loads the file; writes
  // nothing.
  explicit Relatos(const std::filesystem::path& pasta = {}, Ligado ligado = {}, Contexto contexto = {});
  Relatos(const Relatos&) = delete;
  Relatos& operator=(const Relatos&) = delete;

  // The context function from now on (it runs under the queue's lock: it must not call the queue).
  void usar_contexto(Contexto contexto);

  // Recording: true when the report was queued or counted. Never throw. A call made from inside
  // the context function (on the thread that holds the queue's lock) answers false.
  bool registrar(std::string_view tag, std::string_view texto);
  bool registrar_crash_minecraft(const std::optional<std::string>& desc, const std::vector<std::string>& linhas,
                                 bool anterior = false);
  bool registrar_queda_anterior(std::string_view caixa_preta = {});
  // The code shown to the person ("VZT-" and six hexadecimal digits), or "" when nothing was queued.
  std::string registrar_relato_pessoa(std::string_view texto);

  bool ligado() const;
  std::vector<Registro> pendentes(std::size_t n = LOTE) const;
  std::size_t quantos() const;
  void confirmar(const std::vector<std::string>& asses);
  void limpar();
  bool urgente() const;
  // Hands the LOTE oldest entries to `anonimo`; when the service accepts them they leave the
  // queue. Answers how many left (0 on any failure); with reports switched off it empties the queue.
  std::size_t enviar(const std::string& versao = {}, const Anonimo& anonimo = {});

  const std::filesystem::path& arquivo() const { return arq_; }

 private:
  class Dentro;
  bool guardar(const std::string& cat, const std::string& ass, std::string_view tag, std::string_view resumo,
               std::string_view detalhe);
  Json ctx();
  void carregar();
  void gravar();  // lock held
  bool reentrando() const;

  std::filesystem::path pasta_;
  std::filesystem::path arq_;
  Ligado ligado_;
  Contexto contexto_;
  mutable std::mutex trava_;
  std::vector<Registro> p_;
  // The last write, on the monotonic clock (a computer's clock set back would hold writes off); none yet.
  double t_grav_ = -std::numeric_limits<double>::infinity();
  mutable std::atomic<std::thread::id> dono_{};
};

}  // namespace programa::relatos
