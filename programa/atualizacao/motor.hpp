// What the update module asks of the update engine, as an interface: the engine (atualizador/)
// implements it and the composition root plugs it into `motor_atualizacao`. Until then the hook
// answers an engine that refuses every piece of work with AUSENTE (and the diary says the hook is
// unplugged), so an update is never reported as done when nothing ran.
//
//   auto motor = programa::atualizacao::motor_atualizacao();
//   ResultadoInstalacao r = motor->baixar_e_aplicar(cfg, base, "1.50.2", manifesto, publica, true);
//   if (!r.ok) mostrar(r.erro);
//
// Every call blocks; the module makes them on worker threads. Only `checar_servidor` and
// `versao_maior` throw; the others answer a record, failures included.
#pragma once
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "nucleo/gancho.hpp"
#include "programa/atualizacao/chave.hpp"
#include "programa/atualizacao/presenca.hpp"

namespace programa::atualizacao {

using json = nlohmann::ordered_json;

// The engine's failure: a message for the user and a code of presenca::ERROS, the only part of a
// failure that may be sent to the update service.
struct ErroAtualizacao : std::runtime_error {
  explicit ErroAtualizacao(const std::string& msg, std::string codigo_ = "outro", std::string detalhe_ = {})
      : std::runtime_error(msg), codigo(std::move(codigo_)), detalhe(std::move(detalhe_)) {}
  std::string codigo;
  // The failure with the library's own words, for the diary only (empty: the message says it all).
  std::string detalhe;
};

// A check's outcome: "disponivel", "em_dia", "sem_servidor" or "erro".
struct ResultadoVerificacao {
  std::string estado;
  std::string nova;                     // the version on offer ("disponivel" only)
  std::vector<std::string> novidades;   // its news lines
  std::optional<json> manifesto;        // its manifest record
  std::string erro;                     // the failure's text ("erro" only)
  std::string detalhe;                  // the same with the library's words, for the diary (may be empty)
};

// An install's or an undo's outcome.
struct ResultadoInstalacao {
  bool ok = false;
  std::string de, para;       // the version left and the one put in place
  std::int64_t arquivos = 0;  // program files written or put back
  std::optional<std::string> backup;
  std::string erro;           // for the user, on failure
  std::string detalhe;        // the same with the library's words, for the diary (may be empty)
  std::string codigo;         // one of presenca::ERROS, on a failed install
  // The executable build: the swapper's command (program, then its arguments), run by the restart.
  std::optional<std::vector<std::string>> trocar;
};

// The rollback a swapper could not finish (it died while it waited for this version's sign of
// life): the command that hands it to a new swapper, or why that cannot be done. Both empty: there
// is no such rollback to do.
struct VoltaSemSinal {
  std::optional<std::vector<std::string>> trocar;
  std::string erro;
};

class Motor {
 public:
  virtual ~Motor() = default;
  // True when version `nova` is higher than `atual` ("1.10" > "1.9", "1.5" == "1.5.0"); throws
  // std::invalid_argument "versão inválida: <texto> (use o formato 1.00)" for another form.
  virtual bool versao_maior(const std::string& nova, const std::string& atual) = 0;
  // The update service address the build fixes; empty when none. Never throws.
  virtual std::string servidor_fixo() = 0;
  // The record of the last update (de, para, quando, desfeita, ...); nothing when there is none or
  // it cannot be read. Never throws.
  virtual std::optional<json> ultima_atualizacao(const std::filesystem::path& base) = 0;
  // The program's release notes, newest first, at most `limite` entries (versao, data, titulo,
  // itens[, intro, secoes]); empty when there are none. Never throws.
  virtual json novidades_locais(const std::filesystem::path& base, std::size_t limite) = 0;
  // POST `url_base`/v1/checar with `corpo`, waiting at most `limite_s`; the cleaned reply with the
  // manifest's `zip` made a full address and `servidor` set. Throws ErroAtualizacao.
  virtual presenca::Resposta checar_servidor(const std::string& url_base, const json& cfg, const json& corpo,
                                             double limite_s) = 0;
  // The check against the legacy manifest address of `cfg`. Never throws.
  virtual ResultadoVerificacao verificar(const json& cfg, const std::string& versao_atual) = 0;
  // Download, check (seal, size, digest, signed list), self-test and install or stage `man`.
  virtual ResultadoInstalacao baixar_e_aplicar(const json& cfg, const std::filesystem::path& base,
                                               const std::string& versao_atual, const json& man,
                                               std::string_view publica, bool exigir) = 0;
  // The same for a package file the user chose (no manifest: its signed list must match).
  virtual ResultadoInstalacao aplicar_arquivo(const std::filesystem::path& base, const std::string& versao_atual,
                                              std::string_view dados, std::string_view publica, bool exigir) = 0;
  // Undoes the last update of the running version `versao_atual`; a kept folder the install left
  // no record of is trusted only by its signed list under the 32-byte public key.
  virtual ResultadoInstalacao desfazer(const std::filesystem::path& base, const std::string& versao_atual,
                                       std::string_view publica) = 0;
  // Why that undo would be refused now, nothing written; empty when it would be handed over.
  // Never throws.
  virtual std::string recusa_de_desfazer(const std::filesystem::path& base, const std::string& versao_atual,
                                         std::string_view publica) = 0;
  // When the swapper died while it waited for this version's sign of life (a request for it older
  // than the wait, and no swapper running): the rollback handed to a new swapper whose copy checks
  // out under the 32-byte public key, or why it cannot be. Once: the request goes either way.
  // Never throws.
  virtual VoltaSemSinal voltar_sem_sinal(const std::filesystem::path& base, const std::string& versao_atual,
                                         std::string_view publica) = 0;
};

// What the stand-in engine says for every piece of work.
inline constexpr std::string_view AUSENTE = "o motor de atualização ainda não faz parte deste programa";

// The engine while the real one is not plugged in: no record, no release notes, no fixed address;
// every check, install and undo fails with AUSENTE.
std::shared_ptr<Motor> motor_ausente();

// The engine of the running program.
inline nucleo::Gancho<std::shared_ptr<Motor>()> motor_atualizacao{"motor_atualizacao", "atualizador", motor_ausente()};
// The maker's 32-byte Ed25519 public key (a build setting); empty refuses every install.
inline nucleo::Gancho<std::string()> chave_do_fabricante{"chave_do_fabricante", "atualizacao", std::string()};

}  // namespace programa::atualizacao
