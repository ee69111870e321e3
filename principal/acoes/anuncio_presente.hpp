// The in-game thank-you for a gift: the texts and commands of one announcement.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "nucleo/tarefas.hpp"

namespace principal {

struct AnuncioPresente {
  std::string titulo;     // JSON text component: the viewer's name
  std::string subtitulo;  // JSON text component: gift, count and the thank-you
  std::string nome;       // the viewer's name, cleaned
  std::string texto;      // the plain thank-you text of the top notice
  std::vector<std::string> comandos;  // tellraw, then playsound when a sound is set
  std::int64_t foguetes = 0;          // fireworks to launch
};

// `nick` as received; `nome_presente` is what `gift_name_pt` gave for the gift; both are cleaned
// here and reach the commands only inside JSON text.
AnuncioPresente montar_anuncio_presente(const nlohmann::ordered_json& cfg, std::string_view nick,
                                        std::string_view nome_presente, std::int64_t repeat);

// What the announcement asks of the celebrations and of the command runner.
struct ServicosAnuncio {
  // The title or top notice: the announcement and how long it stays on screen.
  std::function<nucleo::awaitable<void>(const AnuncioPresente&, double segundos)> mostrar_aviso;
  // One game command with its default retry; its reply is not examined.
  std::function<nucleo::awaitable<void>(std::string comando)> run_cmd;
  std::function<nucleo::awaitable<void>(std::int64_t n)> lancar_foguetes;
  // Notice duration, from the celebrations still waiting.
  std::function<double()> segundos_do_aviso;
};

// Shows the announcement: the notice, every command and the fireworks start together; ends when
// all have ended. A failure of the notice or of the fireworks reaches the caller.
nucleo::awaitable<void> announce_gift(const nlohmann::ordered_json& cfg, std::string nick,
                                      std::string nome_presente, std::int64_t repeat,
                                      ServicosAnuncio servicos);

}  // namespace principal
