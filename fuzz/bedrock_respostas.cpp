// What a Bedrock game sends the bridge: any bytes as a tag list, a chat event, a command answer and
// a querytarget `details` give replies, texts and readings, never a crash; every tag read names
// itself in a form its removal command can carry, and a chat line yields at most one reply.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "nucleo/json.hpp"
#include "programa/bedrock/ponte/ponte_protocolo.hpp"

namespace {

bool so_do_nome(std::string_view s) {
  for (char c : s)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
          c == ',' || c == '=' || c == '-'))
      return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t n) {
  namespace pb = programa::bedrock;
  const std::string texto(reinterpret_cast<const char*>(dados), n);

  for (const auto& t : pb::ler_tags(texto)) {
    if (t.nome.rfind("vzo." + t.resposta.id + "." + t.resposta.estado, 0) != 0 || !so_do_nome(t.nome)) __builtin_trap();
    if (!t.resposta.extra.empty() && t.resposta.extra.back() == ',') __builtin_trap();
  }
  if (auto r = pb::ler_linha_chat(texto); r && (r->id.empty() || r->estado.empty())) __builtin_trap();
  (void)pb::ler_pares(texto);
  (void)pb::versao_do_ping(texto);
  (void)pb::ip_de_casa(texto);
  (void)pb::codigo_do_caminho(texto);

  // The same bytes as the game's JSON: an event, a command answer, a target list.
  nlohmann::ordered_json j;
  try {
    j = nucleo::ler_json_limitado(texto, {1u << 20, 64, 10000});
  } catch (const nucleo::ErroJson&) {
    j = nlohmann::ordered_json{{"statusCode", 1}, {"statusMessage", texto}, {"details", texto}};
  }
  (void)pb::texto_do_evento(j);
  const auto l = pb::resposta_bedrock(j);
  if (l.ok && l.sintaxe) __builtin_trap();
  (void)pb::dimensao_de(j);
  (void)pb::posicao_de(j);
  (void)pb::dimensao_de({{"details", texto}});
  if (auto p = pb::posicao_de({{"details", texto}})) (void)pb::resposta_posicao("", *p);
  return 0;
}
