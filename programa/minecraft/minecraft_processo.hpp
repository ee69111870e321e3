// The Minecraft Java client as a process: finding it with the exact argument list the launcher
// gave it, its game folder, whether it still runs, asking it politely to close, and starting it
// again straight into a world with Quick Play.
//
// The client's argument list holds the player's access token: the lists found here stay in the
// results handed to the caller and are never written to a log, the diary, the panel, a file or an
// error message. The game is never ended by force.
//
// Blocking operations (listing, closing) run on worker threads.
#pragma once
#include <array>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "plataforma/processos_java.hpp"

namespace programa::minecraft_processo {

inline constexpr std::array<std::string_view, 4> CLASSES_CLIENTE = {
    "net.minecraft.client.main.Main", "net.fabricmc.loader.impl.launch.knot.KnotClient",
    "net.fabricmc.loader.launch.knot.KnotClient", "cpw.mods.bootstraplauncher.BootstrapLauncher"};
inline constexpr std::array<std::string_view, 2> NOMES_JAVA = {"javaw.exe", "java.exe"};
inline constexpr unsigned SEM_JANELA = 0x08000000;  // CREATE_NO_WINDOW, for the Windows runs
inline constexpr std::array<std::string_view, 4> ARGS_QUICKPLAY = {
    "--quickPlayPath", "--quickPlaySingleplayer", "--quickPlayMultiplayer", "--quickPlayRealms"};
inline constexpr unsigned DESTACADO = 0x208;  // DETACHED_PROCESS | CREATE_NEW_PROCESS_GROUP

using Args = std::vector<std::string>;
struct Cliente {
  long pid = 0;
  Args args;
};

// ---- pure operations, the same on every system

// Splits one Windows command line by CommandLineToArgvW's rules.
Args dividir(std::string_view linha);
// Its inverse: one command line that dividir splits back into `args`.
std::string juntar(const Args& args);
// A Minecraft Java client's arguments: a client main class anywhere in the joined line and one
// element exactly "--gameDir".
bool eh_cliente_minecraft(const Args& args);
// The element after the first "--gameDir", unchanged; none when missing or last.
std::optional<std::string> pasta_do_jogo(const Args& args);
// 1 to 100 characters, none of the control characters and "\/:*?<>|, no white space at either end.
bool nome_de_mundo_valido(std::string_view nome);
// `args` without any Quick Play option and its value, then "--quickPlaySingleplayer" and the
// world. Throws std::invalid_argument("nome de mundo inválido") for a name that fails the check.
Args montar_comando_quickplay(const Args& args, std::string_view nome_mundo);

// ---- operations on this computer's processes

struct ErroPowershell : std::runtime_error {
  using std::runtime_error::runtime_error;
};
struct ResultadoPowershell {
  int codigo = 0;
  std::string saida, erro;
};
// Runs a PowerShell script (Windows only; elsewhere it always throws ErroPowershell).
ResultadoPowershell _powershell(std::string_view script, double timeout = 25.0);

// The running Minecraft clients with their argument lists; empty when none runs or nothing can be
// learnt.
std::vector<Cliente> listar_clientes();
// The ids of every running Java process; none when the list cannot be read.
std::optional<std::set<long>> pids_java();
// The process still runs (any Java process with that id; without the list, only a client).
bool ainda_aberto(long pid);
// Asks the game's main window to close; true when the request reached it. Never forces it.
bool pedir_para_fechar(long pid);
// Starts the argument list detached from this program, in `pasta` when that is an existing
// folder. Throws std::system_error whose text never holds the arguments.
std::shared_ptr<plataforma::ProcessoLancado> lancar(const Args& args,
                                                    const std::optional<std::filesystem::path>& pasta);

// True when a running client's game folder is `raiz` (compared after making both absolute).
bool jogo_usa_pasta(const std::filesystem::path& raiz);

}  // namespace programa::minecraft_processo
