// Whether the tests run under Wine, for the few checks of things Wine does not do as Windows does
// (each skip says which).
#pragma once

namespace apoio {

bool sob_wine();

// Whether a failed CreateProcessW of the tests' own starts is worth trying again: under Wine it
// returns only once the new process has reported to the Wine server from its Unix side, and answers
// ERROR_INTERNAL_ERROR when that side ended first. Seen 3 times in about 18,800 starts of an empty
// program, 16 at a time on a loaded machine; with Wine's messages on, each came after its "failed to
// map the shared user data: c0000018" (that page's fixed address already in use in the new
// process), and the next try started. No code of the program has run by then, so a new try is
// safe. Windows documents no such passing error: there every failure stays the test's.
bool inicio_falhou_de_passagem(unsigned long erro);

// The limits of Wine that tests meet, as their skip messages name them.
inline constexpr const char* WINE_SEM_LINKS =
    "o Wine não cria links simbólicos (CreateSymbolicLinkW responde que criou e não cria nada)";
inline constexpr const char* WINE_SEM_FERRAMENTAS =
    "no Wine, um programa do Windows não roda o python3, o node nem o openssl desta máquina "
    "(são programas do Linux, que o cmd do Wine não acha)";
inline constexpr const char* WINE_SEM_LINHA_DE_OUTRO =
    "o Wine não dá a linha de comando de outro processo (NtQueryInformationProcess, "
    "ProcessCommandLineInformation)";
inline constexpr const char* WINE_IDENTIDADE_DE_ARQUIVO =
    "no Wine a identidade de um arquivo muda quando ele cresce (a hora de criação que o Wine dá muda)";
inline constexpr const char* WINE_SEM_PASTA_PRESA =
    "no Wine a pasta de um programa que roda sai do lugar (o Windows a segura até o programa fechar)";
// Not a limit of Wine: the tests' clock that jumps forward is told its jumps through a FIFO, which
// Windows lacks.
inline constexpr const char* WINDOWS_SEM_FIFO = "o relógio saltável dos testes usa um FIFO, que só existe no Linux";
// Not a limit of Wine either: the test ends or interrupts the program by POSIX signals, which
// Windows lacks; the Windows end of the program is tested through the window messages that ask for it.
inline constexpr const char* WINDOWS_SEM_SINAIS = "o Windows não tem sinais POSIX (SIGINT, SIGTERM, SIGHUP), que este teste manda ao programa";

}  // namespace apoio
