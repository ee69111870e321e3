#include "principal/partida/ponte_modulos.hpp"

#include <atomic>

#include "modulos/registro.hpp"
#include "nucleo/arquivos.hpp"
#include "nucleo/configuracao.hpp"
#include "nucleo/falha.hpp"
#include "nucleo/laco.hpp"
#include "nucleo/texto.hpp"
#include "principal/comum/pastas.hpp"
#include "principal/diario/diario.hpp"
#include "principal/diario/eventos.hpp"
#include "principal/comum/tipo_excecao.hpp"
#include "plataforma/motivo.hpp"

namespace principal {

using json = nlohmann::ordered_json;

namespace {
std::atomic<modulos::Registro*> registro_atual{nullptr};
std::atomic<std::uint64_t> geracao{0};

json estado_vazio() { return {{"lista", json::array()}, {"dados", json::object()}}; }
}  // namespace

modulos::Registro* MODS() { return registro_atual.load(); }

void emitir_evento_painel(std::string_view evento, const json& registro) {
  if (!MODS()) return;
  // The modules' listeners (the sound queue, the overlays' alerts) take the record once what the
  // event started has taken its first steps: a gift's first game command does not wait for them.
  // In its event, as if at once; in order with the other records.
  nucleo::depois_da_volta([evento = std::string(evento), dados = json{{"evento", registro}}, ev = evento_atual()] {
    modulos::Registro* r = MODS();
    if (!r) return;
    EventoPtr anterior = definir_evento(ev);
    try {
      r->ctx().emitir(evento, dados);
    } catch (...) {
      diario_excecao("painel_evento -> módulos (" + evento + ")");
    }
    restaurar_evento(anterior);
  });
}

void definir_mods(std::shared_ptr<modulos::Registro> registro) {
  // Kept for the life of the process: request threads may hold the pointer at any time.
  static std::shared_ptr<modulos::Registro> dono;
  dono = std::move(registro);
  geracao.fetch_add(1);
  registro_atual.store(dono.get());
}

std::uint64_t mods_geracao() { return geracao.load(); }

std::optional<json> registro_api(const std::string& id, const std::string& caminho, const json& consulta) {
  modulos::Registro* r = MODS();
  if (!r) return std::nullopt;
  modulos::Consulta q;
  if (consulta.is_object())
    for (const auto& [nome, valores] : consulta.items())
      for (const auto& v : valores.is_array() ? valores : json::array({valores}))
        q[nome].push_back(v.is_string() ? v.get<std::string>() : v.dump());
  return r->api(id, caminho, q);
}

std::pair<bool, json> registro_post(const std::string& id, const std::string& caminho, const json& corpo) {
  ApiPostModulos registro;
  if (modulos::Registro* r = MODS())
    registro = [r](const std::string& i, const std::string& c, const json& b) { return r->api_post(i, c, b); };
  return painel_modulo_post(registro, id, caminho, corpo);
}

json registro_csp_extra() {
  modulos::Registro* r = MODS();
  if (!r) return json::object();
  try {
    return r->csp_extra();
  } catch (const std::exception&) {
    return json::object();
  }
}

std::pair<std::vector<std::string>, std::vector<std::string>> modulos_arquivos_web() {
  try {
    return modulos::arquivos_web(BASE_DIR / "modulos" / "web");
  } catch (const std::exception&) {
    return {};
  }
}

std::vector<std::string> registro_comandos_so_pc() {
  modulos::Registro* r = MODS();
  return r ? r->comandos_so_pc() : std::vector<std::string>{"modulo"};
}

json modulos_estado_painel(const modulos::EstadosGuardados* guardados) {
  modulos::Registro* r = MODS();
  if (!r) return estado_vazio();
  try {
    return r->estado_painel(guardados);
  } catch (const std::exception&) {
    return estado_vazio();
  }
}

std::pair<bool, json> painel_modulo_post(const ApiPostModulos& registro,
                                         const std::string& id_modulo, const std::string& caminho,
                                         json corpo, double espera) {
  if (!registro) return {false, "os módulos não estão carregados"};
  diario("PAINEL", "pedido ao módulo " + id_modulo + ": " + caminho);
  std::optional<json> resposta;
  try {
    // The body moves with the call (it may outlive this wait): never a copy of an upload.
    resposta = nucleo::no_loop([registro, id_modulo, caminho, corpo = std::move(corpo)] {
      return registro(id_modulo, caminho, corpo);
    }, espera);
  } catch (const nucleo::TempoEsgotado&) {
    // The module's call still runs (a save behind a slow disk): the card must not say it failed.
    return {false, "demorou demais para responder (a mudança ainda pode ser feita)"};
  } catch (const nucleo::MudancaRecusada& e) {
    return {false, e.what()};
  } catch (const nucleo::ErroArquivo& e) {
    // A file the PC would not let the module write (a full disk, a folder in its place): the card
    // says which and why, and the problem board calls it no program fault.
    diario("AVISO", "o módulo " + id_modulo + ": " + std::string(e.what()), true);
    return {false, nucleo::cortar_no_meio(e.frase(), 300)};
  } catch (const std::exception&) {
    std::string msg = nucleo::cortar_no_meio(plataforma::motivo_atual(), 200);
    diario_excecao("pedido do painel ao módulo " + id_modulo);
    return {false, msg};
  }
  if (resposta && resposta->is_object()) return {true, *resposta};
  return {false, "esse módulo está desligado ou não tem essa função"};
}

}  // namespace principal
