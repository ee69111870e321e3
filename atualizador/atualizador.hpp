// The update engine's public operations: install (from a manifest or a chosen file), undo, the
// last-update record, the legacy manifest check and the release notes; and the engine the
// program plugs into programa::atualizacao::motor_atualizacao. None of them throws: every
// outcome is a record.
//
//   auto r = atualizador::baixar_e_aplicar(cfg, base, "1.50.2", manifesto, publica, true);
//   if (r.ok) reiniciar(*r.trocar);   // the swapper takes over from here
#pragma once
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "atualizador/base.hpp"

namespace atualizador {

ResultadoInstalacao instalar_exe(std::string_view dados, const fs::path& base, const std::string& versao_atual,
                                 const std::optional<std::string>& versao_esperada, std::string_view publica,
                                 bool exigir);
// `versao_atual`: the running version; an undo marked done whose `para` still runs (its swap never
// happened) may be handed over again. `publica`: the maker's 32-byte key, for a kept folder the
// install left no record of.
ResultadoInstalacao desfazer_exe(const fs::path& base, const std::string& versao_atual, std::string_view publica);
// Why an undo of the running version would be refused now, without writing anything; empty when
// it would be handed over (the panel offers the undo only then).
std::string recusa_de_desfazer(const fs::path& base, const std::string& versao_atual, std::string_view publica);

ResultadoInstalacao baixar_e_aplicar(const json& cfg, const fs::path& base, const std::string& versao_atual,
                                     const json& man, std::string_view publica, bool exigir);
ResultadoInstalacao aplicar_arquivo(const fs::path& base, const std::string& versao_atual, std::string_view dados,
                                    std::string_view publica, bool exigir);
ResultadoInstalacao desfazer(const fs::path& base, const std::string& versao_atual, std::string_view publica);
// The record of the last update as written, or nothing (missing, unreadable, not an object).
std::optional<json> ultima_atualizacao(const fs::path& base);

// The legacy manifest at `url`: a cleaned record {versao, data, zip, sha256, bytes, novidades}.
// Throws ErroAtualizacao.
json ler_manifesto(const std::string& url, const json& cfg);
// The same checks on a manifest's bytes fetched from `url`.
json manifesto_do_texto(std::string_view bytes, const std::string& url, const json& cfg);
ResultadoVerificacao verificar(const json& cfg, const std::string& versao_atual);

// The release-notes history of the program folder, newest first, at most `limite` entries.
json novidades_locais(const fs::path& base, std::size_t limite = 20);
// The same, from the file's text (a missing or broken file: an empty list).
json novidades_do_texto(std::string_view texto, std::size_t limite = 20);

// The engine over these operations, for the update module.
std::shared_ptr<programa::atualizacao::Motor> motor_do_programa();

}  // namespace atualizador
