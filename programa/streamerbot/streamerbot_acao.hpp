// The Streamer.bot action that delivers the program's chat lines to each platform, as the import
// text the streamer pastes into Streamer.bot's Import dialog: base64 of "SBAE" and a gzip stream
// (the header .NET writes) of the export JSON, which holds one action with one inline C#
// sub-action (CODIGO_CS). The same name always gives the same ids, so importing again replaces the
// action instead of adding a copy.
//
//   std::string texto = programa::streamerbot_acao::montar_importacao("Mensagem do painel");
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace programa::streamerbot_acao {

using json = nlohmann::ordered_json;

// The sub-action's C# source: it receives "plataforma", "message" and "usarBot" and posts the
// message to that platform's chat (TikTok through a broadcast that TikFinity picks up).
extern const std::string_view CODIGO_CS;
inline constexpr std::string_view PREFIXO = "SBAE";
inline constexpr int VERSAO_FORMATO = 23;
inline constexpr std::string_view VERSAO_MINIMA = "0.2.0";
inline constexpr int TIPO_CSHARP = 99999;
inline constexpr std::string_view FILA_NENHUMA = "00000000-0000-0000-0000-000000000000";
inline constexpr std::string_view NOME_PADRAO = "Mensagem do painel";

// The three .NET Framework 4 assemblies under this PC's Windows folder ("SystemRoot", else
// "windir", else C:\Windows).
std::vector<std::string> referencias_framework();

// The export JSON, every member in Streamer.bot's order.
json estrutura(std::string_view nome, std::string_view codigo = CODIGO_CS,
               std::optional<std::vector<std::string>> referencias = std::nullopt);
// The import text (ASCII).
std::string montar_importacao(std::string_view nome, std::string_view codigo = CODIGO_CS,
                              std::optional<std::vector<std::string>> referencias = std::nullopt);

// gzip as .NET writes it: the fixed header 1F 8B 08 00 00000000 04 00, raw DEFLATE (level 9,
// 32 KiB window), CRC-32 and length, little-endian.
std::string gzip_estilo_dotnet(std::string_view dados);

struct ErroImportacao : std::runtime_error {
  using std::runtime_error::runtime_error;
};
// The reverse: an import text back to its export JSON. Throws ErroImportacao ("não é base64",
// "não começa com SBAE", "conteúdo inválido: ...").
json ler_importacao(std::string_view texto);

}  // namespace programa::streamerbot_acao
