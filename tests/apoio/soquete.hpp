// Raw TCP sockets on 127.0.0.1 for tests that send and read exact bytes, the same few calls on
// Linux and Windows. A socket is a number: a descriptor on Linux, a handle on Windows.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace apoio {

using Soquete = std::intptr_t;
inline constexpr Soquete SEM_SOQUETE = -1;

// Connected to 127.0.0.1:porta, or SEM_SOQUETE when nobody accepts. A read waits 20 s at most (a
// guard against a hung test, never reached when the peer works).
Soquete conectar_local(int porta);
// The same from `origem`, another loopback address of this machine (127.0.0.2...): the address a
// second device on the network is seen by.
Soquete conectar_local_de(int porta, const std::string& origem);
// `n` connections to 127.0.0.1:porta, all started before any is waited for, each from the next of
// `origens` in turn (empty: 127.0.0.1); then waits up to `limite_ms` for them to be made. Returns
// them in the order started, SEM_SOQUETE where one failed or was not made in time. For a crowd of
// clients that must not wait for one another.
std::vector<Soquete> conectar_muitos(int porta, std::size_t n, const std::vector<std::string>& origens, int limite_ms);
// Raises this process's limit of open files (descriptors) to the most allowed; what the programs it
// starts inherit too. The limit now.
long abrir_limite_de_arquivos();
// Listening on 127.0.0.1 on a free port, which `porta` receives.
Soquete escutar_local(int& porta, int fila);
// Listening on 127.0.0.1:porta, or SEM_SOQUETE when the port is taken.
Soquete escutar_na_porta(int porta, int fila);
// The next connection, or SEM_SOQUETE when the listener failed or was woken to stop.
Soquete aceitar_conexao(Soquete escuta);
// True when there is something to read (data or the end) within `ms` milliseconds.
bool esperar_dados(Soquete s, int ms);
// Waits, with no bound, until `s` takes more bytes or can take none again (the peer went away, or
// the socket was shut down); false when the wait itself failed.
bool esperar_espaco(Soquete s);
// Bytes sent or received, -1 on failure; a peer that went away is a failure, never a signal.
long enviar(Soquete s, std::string_view bytes);
long receber(Soquete s, char* destino, std::size_t n);
void sem_atraso(Soquete s);  // TCP_NODELAY
void encerrar_soquete(Soquete s);  // both directions end; the socket stays open
void encerrar_envio(Soquete s);    // our side says it is done sending; the replies still arrive
void fechar_soquete(Soquete s);
// A port of 127.0.0.1 that this process holds and never listens on, the same for its whole life:
// a connection there is refused at once, and no program of the machine can be listening on it.
// Where a test's program would otherwise reach a peer's default port, it is pointed here.
int porta_fechada();
// Makes a thread blocked in aceitar_conexao on `escuta` (listening on `porta`) return.
void despertar_escuta(Soquete escuta, int porta);
// The socket is not handed to the programs this process starts (which would otherwise keep a fake
// peer's port listening after the fake closed it).
void nao_herdar(Soquete s);

}  // namespace apoio
