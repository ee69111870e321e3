// HTTP on the program's loop, for peers on this computer or its network over plain http (the game
// mod's API): no worker thread, no hand-over. The game channel sends hundreds of commands a minute,
// and moving each one to a worker thread and back cost more than the request itself.
//
//   if (plataforma::http_no_laco_atende(pedido)) r = co_await plataforma::http_no_laco(pedido);
//
// The request, the answer and the failures are those of `http_executar` (RespostaHttp; ErroHttp of
// the same kinds, a time-out's message holding "timed out", a refused connection's "Failed to
// connect"). Connections stay open between calls and are reused (a few idle ones per peer, owned by
// the loop that opened them); a kept connection the peer has closed meanwhile is replaced once,
// only when nothing of the answer arrived. Cancelling the task ends the call at once and closes its
// connection.
#pragma once
#include <boost/asio/awaitable.hpp>

#include "plataforma/http_cliente.hpp"

namespace plataforma {

// True when the request can go this way: http:// to a local address (`endereco_local`), without
// following redirects. Anything else goes through `http_executar` on a worker thread.
bool http_no_laco_atende(const PedidoHttp& pedido);

// Sends the request from a task of the loop and gives back the answer.
boost::asio::awaitable<RespostaHttp> http_no_laco(PedidoHttp pedido);

// `http_executar` for a peer that `http_no_laco_atende` takes, counted with the loop's calls among
// the new connections under way to that peer (it may wait for its turn, within the connection's
// time): the game's blocking callers share the peer's listen queue with the loop.
RespostaHttp http_executar_com_vaga(const PedidoHttp& pedido);

// Idle connections kept by the calling loop (tests).
std::size_t http_no_laco_ociosas();
// Calls under way on any loop (tests that drive a loop on a simulated clock wait for them, as
// they wait for the worker pool).
std::size_t http_no_laco_em_andamento();

}  // namespace plataforma
