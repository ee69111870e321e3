// The two mod jars in the game folder: TikFinity's mod (the published build, or the corrected
// build the program carries in `mod_corrigido`) and the program's own companion mod (the jars in
// `mod_vantiro`), with their state records, install and undo.
//
// `raiz` is the game folder (the one holding `mods`; empty when unknown), `base` the program
// folder. Copies kept before a replacement lie beside `mods`, never inside it (the mod loader
// would load them), and a jar is replaced through a staging file outside `mods` moved over it in
// one step. Install and undo answer (ok, text for the user) and never throw; while a game process
// uses the folder they change nothing and ask the user to close the game.
#pragma once
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace programa::mod_arquivos {

using Caminho = std::filesystem::path;
using Resultado = std::pair<bool, std::string>;

inline constexpr std::string_view PASTA_NOVO = "mod_corrigido";
inline constexpr std::string_view ARQUIVO_NOVO = "tikfinity-1.1.jar";
// SHA-256 of the published tikfinity-1.1.jar that the correction was made for, filled in by the
// release that ships mod_corrigido/tikfinity-1.1.jar. While it is empty no published jar matches
// and the install refuses to replace one.
inline constexpr std::string_view MOD_ORIGINAL_SHA256 = "";
inline constexpr std::string_view PASTA_VANTIRO = "mod_vantiro";
inline constexpr std::string_view PASTA_ANTERIOR = "vantiro-mod-anterior";

inline constexpr std::string_view TEXTO_FECHE =
    "o Minecraft está usando o mod. FECHE o jogo por completo e tente de novo. (Nada foi mudado.)";
// The start of the text for a refusal with the game closed (read-only folder, no permission).
inline constexpr std::string_view TEXTO_SEM_PERMISSAO = "o sistema não deixou mudar os arquivos do jogo";

// Whether a running game uses the folder (Windows refuses to touch its open jars; other systems
// do not, so the install asks first). The default looks at the running Minecraft clients.
using JogoAberto = std::function<bool(const Caminho& raiz)>;
bool jogo_aberto_padrao(const Caminho& raiz);

// ---- TikFinity's mod

// 64 lower-case hex digits of the file's SHA-256, read in 1 MiB blocks; throws on a read error.
std::string sha256(const Caminho& arq);
// "corrigido", "original" or "desconhecido"; never throws.
std::string classificar(const Caminho& jar);
// The .jar files of `mods` whose name holds "tikfinity" (any case), in listing order.
std::vector<Caminho> jars_do_mod(const Caminho& raiz);
Caminho caminho_novo(const Caminho& base);
// {estado, arquivo, tem_jar, tem_backup}.
nlohmann::ordered_json estado(const Caminho& raiz, const Caminho& base);

struct Opcoes {
  std::string original_sha256 = std::string(MOD_ORIGINAL_SHA256);
  JogoAberto jogo_aberto = jogo_aberto_padrao;
  // Called before each change of a file with the change's name ("copiar", "remover", "renomear",
  // "criar") and the path changed; tests make one fail.
  std::function<void(std::string_view, const Caminho&)> antes_de_mudar;
};
Resultado instalar(const Caminho& raiz, const Caminho& base, const Opcoes& o = {});
Resultado desfazer(const Caminho& raiz, const Opcoes& o = {});

// ---- the own companion mod

// The numbers of a dotted version ("0.10.2" -> 0, 10, 2); {0} when any piece is not a number.
std::vector<long long> _versao_tupla(std::string_view v);
// The newest carried jar, or empty.
Caminho jar_vantiro_programa(const Caminho& base);
// The own-mod jars of `mods`, full paths in plain text order.
std::vector<Caminho> jars_vantiro(const Caminho& raiz);
// `gameVersion` of the launcher's minecraftinstance.json, as text; empty when unknown.
std::string versao_do_jogo(const Caminho& raiz);
bool tem_fabric_api(const Caminho& raiz);
// True for 26.3 and 26.3.x, false for other versions, none (maybe) for an empty text.
std::optional<bool> jogo_compativel_vantiro(std::string_view versao);
// {instalado, arquivo, tem_jar, atualizar, versao_mc, compativel, fabric_api, tem_backup}.
nlohmann::ordered_json estado_vantiro(const Caminho& raiz, const Caminho& base);

// The install keeps the jars it takes out of `mods` in `vantiro-mod-anterior`; that kept set
// replaces the previous one only once the new jar is in place.
Resultado instalar_vantiro(const Caminho& raiz, const Caminho& base, const Opcoes& o = {});
Resultado desfazer_vantiro(const Caminho& raiz, const Opcoes& o = {});
// Removes one file, ignoring every failure.
void _limpar(const Caminho& arq);

}  // namespace programa::mod_arquivos
