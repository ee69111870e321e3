// The anonymous usage package sent at the end of a live, and the cleaned chat sample it may carry.
//
// The package holds the installation's random id, the program and game versions, the chat mode,
// the live's numbers and platforms and the count of problems by kind; with `uso_chat` on, up to
// 150 chat messages without who wrote them, with e-mail addresses, links, mentions, long numbers
// and the live's nicks replaced by tokens. Never nicks, supporters' or actions' names, files.
//
//   Json pacote = telemetria::montar(resumo, info, cfg, telemetria::amostra_chat(copia, inicio_ms));
//   telemetria::enviar({.base = central}, std::move(pacote), [](std::string_view t) { diario("USO", t); });
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace programa::telemetria {

using Json = nlohmann::ordered_json;

inline constexpr double TIMEOUT = 10;
inline constexpr std::size_t MAX_MSGS = 150;
inline constexpr std::size_t MAX_TEXTO = 200;
inline constexpr std::size_t CORPO_MAXIMO = 60000;
inline constexpr std::size_t CHAT_SE_GRANDE = 40;

// ---- The chat sample

// One message cleaned: blanks joined, the first 200 characters, then e-mail addresses, links,
// mentions, long numbers and the given nicks (3 characters or more, any case) replaced.
std::string limpar_mensagem(const Json& texto, const Json& nicks = Json::array());
// At most the 150 latest viewer messages since `desde_ms` (no test lines, none of the streamer's
// own), each {"p", "x"} with the live's nicks taken out. Throws when a writer's name is a list or a map.
Json amostra_chat(const Json& mensagens, const Json& desde_ms = 0);

// ---- The package

// The installation's id (32 lower-case hexadecimal digits) from `cfg`, made and stored there when
// missing or malformed.
std::string garantir_id(Json& cfg);
// `info`: versao, minecraft, mc_versao, modo, plataformas (list), problemas (map of counts).
// Throws when a number it must carry cannot be read.
Json montar(const Json& resumo, const Json& info, Json& cfg, const Json& chat = Json());

struct Destino {
  std::string base;        // the central service's base address
  std::string arquivo_ca;  // a certificate authority trusted instead of the system's (test builds)
};
// Posts the package to base + "/uso" on a thread of its own ("uso") and answers at once: false for
// an address that is not "https://" (nothing sent). `log` gets "dados de uso da live enviados"
// after a 2xx reply; failures stay silent.
bool enviar(const Destino& destino, Json pacote, std::function<void(std::string_view)> log = {});
// Packages whose thread has not ended yet.
std::size_t envios_em_andamento();
// The bytes a package goes out as (compact JSON, UTF-8 as it is; past 60,000 bytes the chat cut to
// 40 items).
std::string corpo_do_pacote(const Json& pacote);

}  // namespace programa::telemetria
