// The Bedrock add-on the program carries: a ZIP archive whose four entries all lie under
// "Vantiro_BP/" (manifest, icon, the two scripts), kept as one base64 text that the build makes
// from addon/Vantiro_BP/ (addon/gerar_embutido); never edited by hand.
//
//   std::string bytes = programa::bedrock_addon::dados();
//   programa::bedrock_addon::salvar(pasta / programa::bedrock_addon::NOME);
#pragma once
#include <filesystem>
#include <string>
#include <string_view>

namespace programa::bedrock_addon {

inline constexpr const char* NOME = "Vantiro-Bedrock.mcaddon";

// The package as the build wrote it (base64).
extern const std::string_view _B64;

// The package's bytes.
std::string dados();
// The same; kept for the callers that read the package by this name.
std::string ler();

// Writes the bytes to `caminho` (created or replaced); answers the path. A failure to write
// reaches the caller with the system's reason.
std::filesystem::path salvar(const std::filesystem::path& caminho);

// What is wrong with a package (not a ZIP of the pack's four entries under "Vantiro_BP/", in
// their order, none empty); empty when it is whole. Without bytes: the carried package.
std::string conferir(const std::string& pacote);
std::string conferir();

}  // namespace programa::bedrock_addon
