// Blocking reads and writes on a connected socket that give up after a time without progress:
// a connection that sends or takes nothing for that long is dropped, so a silent peer cannot hold
// a server thread for ever.
#pragma once
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace plataforma {

// No byte moved for the whole wait.
struct PrazoSoquete : std::runtime_error {
  PrazoSoquete() : std::runtime_error("conexão parada: nada chegou nem saiu no prazo") {}
};

// Reads what is there (at most `n` bytes), waiting at most `prazo` seconds for the first byte.
// 0 at the end of the stream. Throws PrazoSoquete after the wait, std::system_error on a failure.
std::size_t ler_com_prazo(std::intptr_t nativo, char* destino, std::size_t n, double prazo);

// Writes all of `dados`; each wait for room may last `prazo` seconds. A peer that went away is a
// std::system_error, never a signal.
void escrever_com_prazo(std::intptr_t nativo, std::string_view dados, double prazo);

// `primeiro` then `segundo` as one stream, in one system call while the socket has room (a reply's
// head and its body go out without being copied into one buffer); waits as escrever_com_prazo.
void escrever_com_prazo(std::intptr_t nativo, std::string_view primeiro, std::string_view segundo, double prazo);

// Whether the socket has room for a write now, without waiting; false on an error or a hang-up too
// (the blocking write then tells what happened).
bool cabe_sem_esperar(std::intptr_t nativo);

// Ends the sending side (the peer reads the end of the stream); failures are ignored.
void encerrar_envio(std::intptr_t nativo);

// Ends both directions and every wait on the socket, in whatever thread it blocks: a blocked read
// returns. On Windows the shutdown alone wakes no blocked call, so the socket's pending I/O is
// cancelled as well. The socket stays open (its owner closes it). Failures are ignored.
void interromper_soquete(std::intptr_t nativo);
// Waits for the next connection of a listening socket (blocking): its handle and the peer's
// address as text. The handle is a plain blocking socket that no event loop watches. Throws
// std::system_error on a failure.
std::intptr_t aceitar_conexao(std::intptr_t ouvinte, std::string& endereco);
void fechar_soquete(std::intptr_t nativo);
#ifdef _WIN32
// Keeps a socket an event loop accepted from the programs we start (on Linux the platform's own
// accept does it).
void soquete_sem_heranca(std::intptr_t nativo);
#endif

}  // namespace plataforma
