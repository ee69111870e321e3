// The rewriting of fill and setblock lines so that bedrock and the End portal are never replaced.
// While the protection pack is alive in the game: an unfiltered fill gets "replace #qzv:trocavel"
// (air too), a fill that would replace bedrock or the End portal gets a filter that matches
// nothing, and a setblock runs only where no protected block stands. Until the pack is confirmed
// the same with the game's own commands: the filter that matches nothing, one test per protected
// block before a setblock, and an unfiltered fill, which nothing but the pack's tag can make safe,
// refused. Any other line comes back as it was, except the lines the protection cannot make safe:
// those are refused (RecusaProtecao) and must not reach the game. Pure; any thread.
//
//   reescrever("fill 0 60 0 15 60 15 stone destroy")
//     -> "fill 0 60 0 15 60 15 stone replace #qzv:trocavel"
//   reescrever("setblock ~ ~ ~ tnt", Forma::sem_pacote)
//     -> "execute unless block ~ ~ ~ minecraft:bedrock unless block ... run setblock ~ ~ ~ tnt"
//   reescrever("clone 0 0 0 5 5 5 10 0 10")  -> throws RecusaProtecao
#pragma once
#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

namespace modulos::protecao {

// A line that would change protected blocks whatever filter it got (hollow and outline fills,
// clone, place), that names the same command twice, or that is too long to check. Its text is
// the reason for the streamer, in Portuguese.
struct RecusaProtecao : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The longest line checked: the game's own limit for a command.
inline constexpr std::size_t LIMITE_LINHA = 32767;

// Block tags of the game known to hold bedrock or an End portal block; a fill filtered by one of
// them (or by a tag of another namespace, whose contents are unknown) changes nothing once
// rewritten.
bool tag_com_protegidos(std::string_view tag_sem_cerquilha);

// Whether the pack's tags exist in the game (the pack is confirmed in the open world) or only the
// game's own blocks can be named.
enum class Forma { com_pacote, sem_pacote };

std::string reescrever(std::string_view cmd, Forma forma = Forma::com_pacote);

}  // namespace modulos::protecao
