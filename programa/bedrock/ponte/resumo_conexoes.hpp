// The diary lines of the games' connections, one address and one minute at a time: the first few
// connections from an address in a minute write their lines as they come (the game, a retry, a
// stray socket beside it); the others from there in that minute are held, and one line at the end
// of the minute tells how many there were. A silent or scanning client that connects over and
// over so costs the diary a handful of lines a minute, while a connection that becomes the game
// still has all of its lines written.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace programa::bedrock {

class ResumoDeConexoes {
 public:
  using Escrever = std::function<void(const std::string& linha)>;
  // `escrever` writes one diary line; it is called from any thread, the clock's included, and never
  // after the destructor returned.
  explicit ResumoDeConexoes(Escrever escrever);
  ~ResumoDeConexoes();  // what is still held is told at once
  ResumoDeConexoes(const ResumoDeConexoes&) = delete;
  ResumoDeConexoes& operator=(const ResumoDeConexoes&) = delete;

  // A new connection from `ip`: true when its lines are written as they come, false when they are
  // held (LIVRES_POR_MINUTO connections from `ip`, or LIVRES_NO_TOTAL from all addresses, already
  // wrote theirs this minute).
  bool chegou(const std::string& ip);
  // A line of a held connection from `ip`: the last one heard is told in the minute's line.
  void guardada(const std::string& ip, const std::string& linha);
  // A held connection from `ip` became the game (its lines are then written whole): it is no
  // longer counted in the minute's line.
  void virou_o_jogo(const std::string& ip);
  // Every minute still open is told now (the bridge stops).
  void fechar_todos();

  static constexpr double MINUTO_S = 60.0;
  static constexpr std::size_t LIVRES_POR_MINUTO = 3;
  // Connections that write their own lines in a minute from all addresses together; past them,
  // even an address not seen before is held, and told in one shared line.
  static constexpr std::size_t LIVRES_NO_TOTAL = 20;
  // Addresses followed at once; past them, one shared minute for the rest.
  static constexpr std::size_t MAX_ENDERECOS = 1024;

 private:
  struct Estado;
  std::shared_ptr<Estado> e_;
};

}  // namespace programa::bedrock
