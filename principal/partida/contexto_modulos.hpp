// The main program's side of the module system: the one context the plug-in modules receive (its
// bindings to the run state and the settings store) with the main program's services, and the
// start of the registry.
//
//   auto mods = principal::_modulos_iniciar(partes);   // nullptr: the program runs without modules
//   if (auto* pausado = mods->ctx().servicos.achar<bool()>("pausado")) bool p = (*pausado)();
//
// The services a module looks up, by name and signature (the signatures are the table's contract):
//   mc_exec            awaitable<string>(string cmd)                the game's reply (worker thread)
//   mc_cmd             awaitable<optional<string>>(string cmd, int retries)
//   bedrock_aviso      void(const json& aviso)                     on the loop
//   mod_vantiro        shared_ptr<ClienteMod>()                     blocking
//   mc_ok, iniciado    bool()
//   mc_entrou, mc_mortes  long long()
//   pausado            bool()
//   avisar_escolha     awaitable<void>(string nick, string nome)
//   pendente_menos     void(string user)                            on the loop
//   inicio_t           double()
//   aviso_windows      void(string texto)
//   acao_rodar         bool(const json& acao, const string& nick, const string& user,
//                           const string& gift, long long qtd)     any thread
//   presente_imagem    string(string url_do_tiktok, string nome, long long moedas)
//   painel_porta       optional<int>()
//   blocos_ponte       modulos::PonteBlocos()
//   acao_<passo>       awaitable<bool>()                            a module's action step
//   mundo_saves        optional<string>()                           the saves folder (may search the disk)
//   mundo_msg          void(string texto)                           a message on the new-world card
//   mc_achar           pair<string, string>()                       (game folder, its latest.log); blocking
//   livepix_repetir    bool()                                       LivePix replays its last alert; blocking
#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "modulos/registro.hpp"
#include "nucleo/gancho.hpp"

namespace principal {

// The program's restart (announce, wait, save, start a new copy, exit 77) as a task body for the
// context's `reiniciar`; plugged in by the restart's owner. Unplugged, a module's restart fails
// with a message instead of doing nothing.
using Reinicio =
    std::function<nucleo::awaitable<void>(std::string motivo, std::optional<std::vector<std::string>> comando)>;
inline nucleo::Gancho<Reinicio()> reinicio_programa{"reinicio_programa", "diagnostico"};

// Hooks of later parts that the modules' wiring reaches:
// the panel state's listener of the platforms' events (the record carried by the event);
inline nucleo::Gancho<void(const modulos::json& evento)> card_evento_plataforma{"card_evento_plataforma", "dados_live"};

class State;
class AoVivo;
struct Palco;
struct DependenciasAvisos;

struct Acao;

// The action record a module hands to `acao_rodar` (the actions-file form, as JSON) as the action
// engine runs it.
std::shared_ptr<const Acao> acao_do_modulo(const modulos::json& acao);

// What the services reach of the running program; each must outlive the context.
struct PartesModulos {
  State* estado = nullptr;
  AoVivo* ao_vivo = nullptr;                     // acao_rodar
  std::function<Palco()> palco;                  // avisar_escolha
  const DependenciasAvisos* avisos = nullptr;    // bedrock_aviso
};

struct ServicosProtecao;
// The protection module's services as the game channel uses them, looked up in `t` now (the
// missing ones stay empty).
ServicosProtecao servicos_protecao_de(const modulos::Servicos& t);

// The context bound to the program, with the main program's services in their table order.
std::shared_ptr<modulos::Contexto> contexto_modulos(const PartesModulos& partes);

// The module system's start: the context, its services, the registry loaded from the program's
// table. Any failure on the way is written to the diary and answers nothing.
std::shared_ptr<modulos::Registro> _modulos_iniciar(const PartesModulos& partes);

}  // namespace principal
