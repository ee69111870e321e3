// The operating system's side of "only one copy of the program": a listening TCP socket on
// 127.0.0.1 held for the life of the process, and a named lock for when the port cannot be used.
// Nothing here is ever inherited by a process the program starts.
#pragma once
#include <filesystem>
#include <optional>
#include <string>

namespace plataforma {

// Why a bind or listen failed: the system's error number and its text.
struct FalhaSocket {
  int erro = 0;          // errno on Linux (Windows socket errors keep their own numbers)
  std::string texto;
};

// The error number the system uses for "address already in use".
int erro_endereco_em_uso();

// Binds 127.0.0.1:porta (IPv4 stream, no socket options) and listens with a backlog of 1. On
// success the socket is kept open until the process ends (never closed, never inherited).
std::optional<FalhaSocket> prender_porta(unsigned short porta);

// Binds 127.0.0.1:porta without listening and closes the socket at once: nothing means the bind
// worked (the port was free).
std::optional<FalhaSocket> sondar_porta(unsigned short porta);

// The named lock (an advisory lock on a file of the user's runtime folder on Linux).
// criar true: take it; true when this process now holds it (or it cannot be tested at all),
// false when another process holds it. criar false: only look; true when another process holds
// it. Never fails outward.
bool trava_por_nome(bool criar, const std::filesystem::path& arquivo);

// Where the named lock lives: $XDG_RUNTIME_DIR when it is a folder this user can write in, else the
// temporary folder with the user id.
std::filesystem::path arquivo_trava_nome(const std::string& nome);

}  // namespace plataforma
