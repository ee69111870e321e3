// Temporary: the few text rules the gift and action code needs, until the shared ones reach main
// (UTF-8 rules in nucleo, `norm` of the block vocabulary, `clean_nick` of the command builders).
// Each function here is deleted as soon as its owner's version is available.
#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace principal::provisorio {

// Code points of valid UTF-8; none for invalid input (overlong, surrogate, out of range).
std::optional<std::u32string> decodificar(std::string_view s);
std::string codificar(const std::u32string& s);
std::string codificar(char32_t c);

bool espaco(char32_t c);       // str.isspace
bool imprimivel(char32_t c);   // str.isprintable
std::string aparar(std::string_view s);  // strip of Unicode white space (UTF-8 in and out)
std::vector<std::string> dividir_linhas(std::string_view s);  // str.splitlines
std::string minusculas(std::string_view s);

std::string norm(std::string_view s);
// A setting's value as text, as str() would give it ("None", "True", numbers as written).
std::string texto_de_valor(const nlohmann::ordered_json& v);
std::string clean_nick(std::string_view s);

// JSON as json.dumps writes it by default: ", " and ": ", non-ASCII as \uXXXX.
std::string json_ascii(const nlohmann::ordered_json& j);

// Whole-file write through a temporary file moved over the target.
void gravar_atomico(const std::filesystem::path& caminho, std::string_view conteudo);

}  // namespace principal::provisorio
