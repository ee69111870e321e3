// Update packages made in the test: a program folder of the two stand-ins (the fake program as the
// main executable, the fast swapper), its signed list, the ZIP with modes, the manifest's SHA-256,
// size and seal. The maker's key pair is drawn fresh by each test; no private key lives in the repo.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace apoio_pacote {

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;

struct Chaves {
  std::string segredo, publica;  // 32 raw bytes each
};
Chaves chaves_novas();

struct Entrada {
  std::string nome;      // stored as given
  std::string dados;
  std::uint32_t modo = 0100644;
};
std::string montar_zip(const std::vector<Entrada>& entradas);
// The archive with the data of its member `nome` damaged in place (found by its local header):
// reading that member fails, nothing else changes. Throws when there is no such member.
std::string estragar_membro(std::string zip, const std::string& nome);

struct Programa {
  std::string versao = "9.0.0";
  std::string autoteste = "ok";  // the fake program's self-test cue
  bool trocador = true;
  std::vector<Entrada> extras{};  // more files, signed with the rest
  bool assinar = true;
};
// The folder of a program version, signed with `segredo` unless told otherwise.
void montar_programa(const fs::path& pasta, const Programa& p, const std::string& segredo);
// Every file below `pasta` in a ZIP, under `topo/` when given, with their modes.
std::string zip_da_pasta(const fs::path& pasta, const std::string& topo = "");
// {versao, zip, sha256, bytes, assinatura[, servidor]} sealed with `segredo`.
json manifesto(const std::string& zip, const std::string& versao, const std::string& url, const std::string& segredo,
               bool servidor = true);

// A certificate for localhost (its own authority) made by `openssl req` in `pasta`; throws when
// openssl fails.
struct Certificado {
  fs::path cert, chave;
};
Certificado certificado_localhost(const fs::path& pasta);

}  // namespace apoio_pacote
