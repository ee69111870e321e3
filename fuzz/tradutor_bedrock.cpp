// Any bytes as a Java command line and a nick (split at the first NUL): the translator gives one
// step of a known kind, well formed for its kind, and never fails.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "nucleo/json.hpp"
#include "nucleo/texto.hpp"
#include "programa/bedrock/tradutor/tradutor_bedrock.hpp"

namespace {

bool termina_com(std::string_view t, std::string_view fim) {
  return t.size() >= fim.size() && t.substr(t.size() - fim.size()) == fim;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t n) {
  const std::string_view tudo(reinterpret_cast<const char*>(dados), n);
  const auto corte = tudo.find('\0');
  const std::string_view nick = corte == std::string_view::npos ? std::string_view() : tudo.substr(0, corte);
  const std::string_view linha = corte == std::string_view::npos ? tudo : tudo.substr(corte + 1);

  const auto passos = programa::bedrock::traduzir(linha, nick);
  if (passos.size() != 1) __builtin_trap();
  const auto& p = passos[0];
  for (const std::string* t : {&p.tipo, &p.linha, &p.motivo, &p.especial})
    if (!nucleo::utf8_valido(*t)) __builtin_trap();
  if (p.tipo == "cmd") {
    if (p.linha.empty() || p.id || !p.motivo.empty()) __builtin_trap();
  } else if (p.tipo == "addon") {
    const auto o = p.linha.find("scriptevent vantiro:");
    const auto j = p.linha.find(' ', o == std::string::npos ? 0 : o + 20);
    if (o == std::string::npos || j == std::string::npos || !p.id) __builtin_trap();
    const auto ordem = nucleo::ler_json(p.linha.substr(j + 1));
    if (!ordem.is_object() || ordem.empty() || ordem.begin().key() != "i" || ordem["i"] != *p.id) __builtin_trap();
    if (ordem.contains("w") && (--ordem.end()).key() != "w") __builtin_trap();
  } else if (p.tipo == "nao") {
    // Untranslatable, malformed, or held back because it would replace bedrock or the End portal.
    if (!termina_com(p.motivo, " não existe no Bedrock") && p.motivo != "linha incompleta ou mal escrita" &&
        p.motivo.find("portal do End") == std::string::npos)
      __builtin_trap();
  } else if (p.tipo == "ignorar") {
    if (p.motivo.empty()) __builtin_trap();
  } else if (p.tipo == "especial") {
    if (p.especial != "vida" && p.especial != "pos" && p.especial.rfind("guarda:", 0) != 0) __builtin_trap();
  } else {
    __builtin_trap();
  }
  return 0;
}
