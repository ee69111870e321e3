// This computer's own addresses as a phone on the same network would reach it.
#pragma once
#include <optional>
#include <string>
#include <vector>

namespace plataforma {

// The local IPv4 address the system would send from towards `destino`:`porta`, learnt by
// connecting a datagram socket, which sends nothing. None when the system has no route there.
// Throws std::system_error when no datagram socket can be made.
std::optional<std::string> endereco_de_saida(const std::string& destino, int porta);

// The first IPv4 address the name service gives for this computer's own host name; none when
// the look-up fails.
std::optional<std::string> endereco_do_nome_do_pc();
// Every IPv4 address the name service gives for this computer's own host name, in its order and
// with its repeats; empty when the look-up fails.
std::vector<std::string> enderecos_do_nome_do_pc();

}  // namespace plataforma
