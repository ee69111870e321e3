// What the panel routes take from subsystems that plug in later. Each hook names the subsystem
// that plugs it; unplugged, it says so once in the diary and answers its fallback, and the route
// then answers what the panel answers for a missing producer: 404 on a GET data route, and
// {"ok": false, "erro": "indisponivel"} on a POST route, unless the route has an absent answer of
// its own (an empty list of lives, no LivePix voice link, no module frame sources, ...).
#pragma once
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "nucleo/gancho.hpp"

namespace principal {

using JsonGancho = nlohmann::ordered_json;
using RespostaOpcional = std::optional<JsonGancho>;

// ---- 14: live data and panel state
// The snapshot's JSON bytes, built on the loop; empty: the panel keeps its minimal snapshot.
inline nucleo::Gancho<std::string()> montar_foto_painel{"montar_foto_painel", "dados_live", std::string()};
// What every build also does (the live's silent end, the tray tooltip), on the loop, for the times
// nobody asks for a snapshot.
inline nucleo::Gancho<void()> manter_foto_painel{"manter_foto_painel", "dados_live"};
// What one line of the command box did: whether it worked, why not, the lines it printed (its
// tasks' lines included), and whether its tasks were still running when the wait ended.
struct ResultadoComando {
  bool ok = false;
  std::string erro;
  std::vector<std::string> linhas;
  bool rodando = false;
  bool operator==(const ResultadoComando&) const = default;
};
// The panel's command box: runs one console line on the loop, waits at most 8 s; the tasks the
// line started are waited for too unless `esperar_tarefas` is false (a hotkey only starts them).
inline nucleo::Gancho<ResultadoComando(std::string texto, bool esperar_tarefas)> painel_executar{
    "painel_executar", "dados_live", ResultadoComando{false, "indisponivel", {}, false}};
inline nucleo::Gancho<RespostaOpcional(const JsonGancho& cfg)> card_dados{"card_dados", "dados_live"};
inline nucleo::Gancho<RespostaOpcional(const JsonGancho& cfg)> comunidade_dados{"comunidade_dados", "dados_live"};
inline nucleo::Gancho<RespostaOpcional(const JsonGancho& corpo)> card_imagem_salvar{"card_imagem_salvar", "dados_live"};
inline nucleo::Gancho<RespostaOpcional(const JsonGancho& cfg, const JsonGancho& corpo)> card_salvar{
    "card_salvar", "dados_live"};
inline nucleo::Gancho<RespostaOpcional(const JsonGancho& cfg, const JsonGancho& corpo)> card_link{
    "card_link", "dados_live"};
// The demo live: whether one runs, stop it, start one unless one runs (one step).
inline nucleo::Gancho<void()> demo_parar{"demo_parar", "dados_live"};
inline nucleo::Gancho<bool()> demo_iniciar{"demo_iniciar", "dados_live", false};

// ---- 15: module system
// `Registro.api`: a module's GET answer, or nothing (no such module, off, no handler, failed).
inline nucleo::Gancho<RespostaOpcional(const std::string& id, const std::string& caminho,
                                       const JsonGancho& consulta)>
    modulos_api{"modulos_api", "modulos"};
// `Registro.api_post`, run on the loop: the module's answer, or nothing.
inline nucleo::Gancho<RespostaOpcional(const std::string& id, const std::string& caminho,
                                       const JsonGancho& corpo)>
    modulos_api_post{"modulos_api_post", "modulos"};
// `Registro.csp_extra`: {"frame-src": [...]} or an empty object.
inline nucleo::Gancho<JsonGancho()> modulos_csp_extra{"modulos_csp_extra", "modulos", JsonGancho::object()};
// `Registro.comandos_so_pc`: "modulo" and the words enabled modules keep to the PC.
inline nucleo::Gancho<std::vector<std::string>()> modulos_comandos_so_pc{
    "modulos_comandos_so_pc", "modulos", std::vector<std::string>{"modulo"}};

// ---- 16: companion mod files
// The newest own companion-mod file shipped in the program folder, or empty.
inline nucleo::Gancho<std::string(const std::string& base)> jar_vantiro_programa{
    "jar_vantiro_programa", "minecraft", std::string()};

// ---- 29: actions editor
// The editor's list (`ed` "java", "bedrock" or empty for the editor's own choice).
inline nucleo::Gancho<RespostaOpcional(const std::string& ed)> acoes_editor_listar{"acoes_editor_listar", "acoes_editor"};
inline nucleo::Gancho<RespostaOpcional()> catalogo_acoes{"catalogo_acoes", "acoes_editor"};
// Undo, save or remove ("desfazer", "salvar", "remover") on the loop for the edition; raises the
// editor's refusal texts. Answers true when done.
inline nucleo::Gancho<bool(const std::string& operacao, const std::string& ed, const JsonGancho& corpo)>
    acoes_editor_mudar{"acoes_editor_mudar", "acoes_editor", false};

// ---- 34: LivePix
inline nucleo::Gancho<std::string()> livepix_voz_link{"livepix_voz_link", "livepix", std::string()};
// On the loop: true, or a map with `ok` false and an `erro` code.
inline nucleo::Gancho<RespostaOpcional(const JsonGancho& corpo)> livepix_salvar{"livepix_salvar", "livepix"};

// ---- 35: desk tools
inline nucleo::Gancho<RespostaOpcional(const std::string& texto, bool avisar)> assistente_montar{
    "assistente_montar", "ferramentas"};
// On the loop: the kept hotkey list (the main program's side of the hotkeys).
inline nucleo::Gancho<RespostaOpcional(const JsonGancho& lista)> painel_atalhos_salvar{"atalhos_salvar", "diagnostico"};

// ---- 38: phone access and panel windows
// The phone links, one per local network address; empty while the phone server is off.
inline nucleo::Gancho<JsonGancho(const JsonGancho& cfg)> cel_links{"cel_links", "celular_janelas", JsonGancho::array()};
inline nucleo::Gancho<RespostaOpcional(bool ligar, const std::string& alvo)> janela_fixar_post{
    "janela_fixar_post", "celular_janelas"};
inline nucleo::Gancho<RespostaOpcional(const JsonGancho& valor)> janela_transparencia_post{
    "janela_transparencia_post", "celular_janelas"};
inline nucleo::Gancho<RespostaOpcional()> janela_chat_abrir{"janela_chat_abrir", "celular_janelas"};
inline nucleo::Gancho<RespostaOpcional(const JsonGancho& url)> abrir_externo{"abrir_externo", "celular_janelas"};
// The rest of the panel start (hotkeys, phone server, program search, first window).
inline nucleo::Gancho<void(const std::string& modo)> painel_abrir{"painel_abrir", "celular_janelas"};

// ---- 39: diagnostics and restart
// Restart after a restored backup: (motivo, espera in seconds, salvar), handed to the loop.
inline nucleo::Gancho<void(const std::string& motivo, double espera, bool salvar)> painel_reiniciar{
    "reiniciar_programa", "diagnostico"};
inline nucleo::Gancho<std::optional<std::pair<bool, std::string>>(const JsonGancho& cfg)> painel_instalar_mod{
    "painel_instalar_mod", "diagnostico"};

// ---- 40: live summary and error reports
// `carregar` of the live summaries: the stored lives, newest first (empty when none).
inline nucleo::Gancho<JsonGancho(const std::string& caminho)> resumo_live_carregar{
    "resumo_live_carregar", "relatos", JsonGancho::array()};
// The error-report queue: a person's report (its code, empty when not stored), the switch, emptying.
inline nucleo::Gancho<std::string(const std::string& texto)> relato_pessoa{"relato_pessoa", "relatos", std::string()};
inline nucleo::Gancho<bool()> relatos_ligado{"relatos_ligado", "relatos", false};
inline nucleo::Gancho<void()> relatos_limpar{"relatos_limpar", "relatos"};
// Where the reports go: {central: a maker's service takes them, arquivo: the file on this PC that
// keeps them}; unplugged: no service, and no file named.
inline nucleo::Gancho<JsonGancho()> relatos_destino{
    "relatos_destino", "relatos", JsonGancho{{"central", false}, {"arquivo", ""}}};

// ---- 41: PC probes
// Starts a search for the companion programs unless one runs or ran less than `minimo_s` ago.
inline nucleo::Gancho<bool(double minimo_s, bool completo)> programas_procurar{"programas_procurar", "sondas_pc", false};

}  // namespace principal
