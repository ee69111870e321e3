// The addresses of this PC that a phone on the home network can reach.
#pragma once
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace programa::painel {

// 10.0.0.0/8, 172.16.0.0/12 or 192.168.0.0/16, read from the first two dotted parts.
bool _ip_privado(std::string_view ip);

// Where the addresses come from: the local address chosen towards each probe target (port 1, a
// datagram socket that sends nothing), then the host-name look-up.
struct SondasEndereco {
  std::vector<std::string> alvos{"10.255.255.255", "1.1.1.1"};
  std::function<std::optional<std::string>(const std::string& alvo, int porta)> saida;
  std::function<std::vector<std::string>()> pelo_nome;
};
// The probes of this computer.
SondasEndereco sondas_do_sistema();

// Each address once, without 127., 169.254. and 0. ones, the private ones first (each group in the
// order found). A failing probe only leaves fewer addresses.
std::vector<std::string> _cel_ips(const SondasEndereco& sondas);

}  // namespace programa::painel
