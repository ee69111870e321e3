// The automatic chat messages at rest and on the clock: the message record and its rules (every
// refusal a sentence for the streamer), the one rule that cleans a chat line, the file
// `streamerbot_mensagens.json` (read back from its ".bak" when broken, written atomically), the
// expansion of a line's placeholders, the choice of lines per send, and the countdown of each
// message (`Agenda`). Nothing here talks to the network or keeps state beyond an Agenda.
//
//   auto [dados, aviso] = programa::streamerbot_msgs::carregar(pasta / "streamerbot_mensagens.json");
//   auto m = programa::streamerbot_msgs::normalizar(do_painel);    // throws ErroValidacao
//   programa::streamerbot_msgs::salvar(caminho, dados);
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace programa::streamerbot_msgs {

using json = nlohmann::ordered_json;

// --- constants -----------------------------------------------------------------------------------

inline constexpr std::array<std::string_view, 4> PLATAFORMAS = {"tiktok", "youtube", "twitch", "kick"};
// Display name and longest line (in letters) of each platform, in the order of PLATAFORMAS.
inline constexpr std::array<std::string_view, 4> NOMES = {"TikTok", "YouTube", "Twitch", "Kick"};
inline constexpr std::array<int, 4> LIMITES = {150, 200, 500, 500};
// The display name and line limit of a platform; nothing for an unknown one.
std::optional<std::string_view> nome_plataforma(std::string_view p);
std::optional<int> limite_plataforma(std::string_view p);

inline constexpr int LIMITE_LINHA = 150;
inline constexpr int MAX_LINHAS = 10;
inline constexpr int MAX_MENSAGENS = 50;
inline constexpr int INTERVALO_MIN = 1, INTERVALO_MAX = 1440;
inline constexpr int ENTRE_LINHAS_MIN = 1, ENTRE_LINHAS_MAX = 60, ENTRE_LINHAS_PADRAO = 4;
inline constexpr std::array<std::string_view, 3> MODOS = {"todas", "ordem", "aleatorio"};
inline constexpr std::array<std::string_view, 4> VARIAVEIS = {"jogador", "hora", "data", "tempo_live"};
// Seconds before a failed automatic send is tried again.
inline constexpr double VOLTAR_EM_S = 60;

// The constants as the panel reads them.
json constantes_painel();

// A refusal of a message; what() is the sentence shown to the streamer.
struct ErroValidacao : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// --- one message ---------------------------------------------------------------------------------

// One chat line: control characters become blanks, runs of white space one blank, both ends
// trimmed. Zero-width characters stay. Any value is taken by its text form (null: empty).
std::string limpar_linha(std::string_view txt);
std::string limpar_linha_de(const json& v);

// The smallest limit among known platforms (the list comes from plataformas()).
int limite_linha(const std::vector<std::string>& plataformas);
// Null gives ["tiktok"]; a text is a list of one; known keys merge into the fixed order.
std::vector<std::string> plataformas(const json& brutas);
// A whole number from `minimo` to `maximo` ("2,5" reads 2.5 and rounds half to even).
long long inteiro(const json& v, long long minimo, long long maximo, std::string_view rotulo,
                  std::string_view unidade);
// "m" and 6 lower-case hexadecimal digits from the secure random source.
std::string novo_id();
// A new record's id drawn again (with `sortear`) while a message of `lista` has it: six digits at
// random meet an id already there now and then, and two messages of one id are one to the panel.
void id_unico(json& nova, const json& lista, const std::function<std::string()>& sortear = novo_id);
// A new message record of eleven keys, or ErroValidacao at the first bad value. `id_existente`,
// when not empty, stands for the record's own id (an edited message keeps its id).
json normalizar(const json& d, std::optional<std::string> id_existente = std::nullopt);

// --- the file ------------------------------------------------------------------------------------

// {"versao": 1, "mensagens": []}
json vazio();
// The file record and a warning (empty when there is nothing to tell). Never fails on the file: a
// broken one is moved aside as name + ".corrompido-" + date and the ".bak" is used, or the list
// starts empty. Duplicate ids get new ones; at most MAX_MENSAGENS are kept.
std::pair<json, std::string> carregar(const std::filesystem::path& caminho);
// Writes versao 1 and dados["mensagens"] through ".tmp" and a rename; the previous file becomes
// ".bak" only when it reads as a messages file, so a broken one never replaces the last good copy.
// Throws nucleo::ErroArquivo when the file cannot be written.
void salvar(const std::filesystem::path& caminho, const json& dados);
// True when the text parses as {"mensagens": [...]}.
bool eh_arquivo_de_mensagens(std::string_view texto);

// --- expansion and line choice -------------------------------------------------------------------

// Fills every {nome} (1 to 20 word characters) found in `valores`, cleans the result as a line and
// keeps its first `limite` letters.
std::string expandir(std::string_view texto, const std::map<std::string, std::string>& valores,
                     int limite = LIMITE_LINHA);
// "2h05min", "7min"; nothing or a negative time is "0min".
std::string formatar_tempo(std::optional<double> segundos);

struct Envio {
  std::string linha;
  std::string plataforma;
  bool ultima = false;  // the line's last platform: the pause between lines follows it
  bool operator==(const Envio&) const = default;
};
// Every platform of the first line, then of the second...
std::vector<Envio> montar_pares(const std::vector<std::string>& linhas,
                                const std::vector<std::string>& plataformas);
// The lines to send now and the new index: "ordem" one line in rotation (the index is the next
// position), "aleatorio" one line other than `ultima` (the index is the one drawn), otherwise every
// line and 0.
std::pair<std::vector<std::string>, int> escolher_linhas(const json& msg, int ultima,
                                                        std::mt19937_64& rng);

// --- the schedule --------------------------------------------------------------------------------

struct Temporizador {
  double falta = 0;      // seconds until due; 0 or below: due
  int enviando = 0;      // sends under way; the countdown stands still meanwhile
  int falhas = 0;        // automatic sends in a row that failed
  double ultimo = 0.0;   // wall-clock time of the last successful send; 0: never
  int ultima_linha = -1; // last line drawn in "aleatorio"
  std::vector<Envio> retomar;  // what an interrupted automatic send still owes (the caller's)
};

class Agenda {
 public:
  // First delay in seconds: primeiro_min when set (0 included), else intervalo_min.
  static double inicial(const json& m);

  Temporizador& de(const json& m);
  void reiniciar(const json& m);
  void esquecer(const std::string& mid);
  void limpar(const json& mensagens);
  // Counts down the running messages and returns the due ids, most overdue first. `dt` is held to
  // 0..5 s so a computer waking from sleep does not release every message at once.
  std::vector<std::string> tick(double dt, const json& mensagens, bool ativo, bool ao_vivo);
  void marcar_envio(const json& m);
  // `relogio` false: a manual send, which never moves the countdown or the failure count.
  void terminou(const json& m, bool ok, double agora, bool relogio = true);
  long long proxima_em(const json& m);

  std::map<std::string, Temporizador> rt;
};

}  // namespace programa::streamerbot_msgs
