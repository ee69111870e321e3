// A network failure (Asio, Beast, TLS) in the user's words, the library's own after them:
// "a conexão foi fechada (End of file)", "o tempo acabou (timed out)". Lines for people are in
// Portuguese; the library's text stays in parentheses for whoever reads a diary with it.
#pragma once
#include <string>

#include <boost/system/error_code.hpp>

namespace plataforma {

std::string texto_do_erro_rede(const boost::system::error_code& ec);
// The user's words alone ("a conexão foi recusada"), for a line on screen.
std::string motivo_do_erro_rede(const boost::system::error_code& ec);

}  // namespace plataforma
