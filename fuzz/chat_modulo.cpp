// The chat module's outside inputs: any bytes as a TikFinity object, a Streamer.bot frame, a
// settings body from the panel and the poll's query. Nothing may crash, the lists stay within
// their bounds, and a refused settings body saves nothing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "modulos/apoio_contexto.hpp"
#include "modulos/chat/chat.hpp"
#include "nucleo/json.hpp"

using json = nlohmann::ordered_json;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho) {
  static auto* t = new teste::ContextoTeste(json::object());
  static auto* m = new modulos::chat::Modulo(*t->ctx);
  const std::string bytes(reinterpret_cast<const char*>(dados), tamanho);

  // The poll's query is any text.
  const json r = *m->api("mensagens", {{"desde", {bytes}}, {"desde_ev", {bytes}}});
  if (r["msgs"].size() > modulos::chat::MAX_NA_RESPOSTA || r["evs"].size() > modulos::chat::MAX_EVENTOS) std::abort();

  json j;
  try {
    j = nucleo::ler_json_limitado(bytes);
  } catch (const nucleo::ErroJson&) {
    return 0;
  }
  m->_ao_tikfinity(j);
  m->_ao_streamerbot(j);
  m->adicionar_evento(j);
  (void)m->adicionar(j);
  const int antes = t->salvos();
  const json cfg_antes = t->cfg();
  const json c = *m->api_post("config", j);
  if (c["ok"] == false && (t->salvos() != antes || t->cfg() != cfg_antes)) std::abort();
  (void)m->estado();
  (void)m->resumo();
  {
    std::lock_guard g(m->lock);
    if (m->buffer.size() > modulos::chat::MAX_BUFFER || m->eventos.size() > modulos::chat::MAX_EVENTOS) std::abort();
  }
  t->store.alterar([](json& x) { x = json::object(); });
  t->limpar();
  return 0;
}
