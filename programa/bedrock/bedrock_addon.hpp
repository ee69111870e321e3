// The Bedrock add-on the program carries: a ZIP archive whose entries all lie under
// "Vantiro_BP/" (manifest, icon, scripts).
//
//   std::string bytes = programa::bedrock_addon::ler();       // throws while not carried
//   programa::bedrock_addon::salvar(pasta / programa::bedrock_addon::NOME);
//
// The carried copy is generated from addon/ by the Bedrock bridge's own part, which plugs it in;
// until then reading it fails with a clear message.
#pragma once
#include <filesystem>
#include <string>

#include "nucleo/gancho.hpp"

namespace programa::bedrock_addon {

inline constexpr const char* NOME = "Vantiro-Bedrock.mcaddon";

// The carried add-on's bytes (empty: not carried).
inline nucleo::Gancho<std::string()> dados{"addon_bedrock", "bedrock_ponte"};

// The bytes; throws std::runtime_error when the program carries no add-on.
std::string ler();

// Writes the bytes to `caminho` (created or replaced); answers the path. A failure to write
// reaches the caller with the system's reason.
std::filesystem::path salvar(const std::filesystem::path& caminho);

}  // namespace programa::bedrock_addon
