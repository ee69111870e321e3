// The running processes as the program's searches read them (the companion programs, the game's
// Java processes) when they come from a folder laid out as Linux's /proc: a folder per process id
// holding `comm` (the program's name) and `cmdline` (its arguments, each ended by a zero byte).
// Linux's own list is such a folder. A test hands the program one of its own instead, on either
// system (ler_processos_de), so that nothing running on the test's machine reaches a test.
#pragma once
#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace plataforma {

struct ProcessoDaPasta {
  long pid = 0;
  std::string nome;               // `comm` without its line end
  std::vector<std::string> args;  // the words of `cmdline`
};

// The processes of `pasta` whose name `aceitar` takes (every one without it), in id order, with
// their command lines read up to `limite` bytes: with `inteira`, one longer than that is left out,
// otherwise it is cut there. A process whose command line is empty or cannot be read (it ended
// while the list was read, or is not ours to read) is left out. Entries that are not processes are
// skipped; an unreadable folder gives none.
std::vector<ProcessoDaPasta> processos_da_pasta(const std::filesystem::path& pasta, std::size_t limite, bool inteira,
                                                const std::function<bool(std::string_view nome)>& aceitar = {});

// From now on the process searches read `pasta` instead of the system's list (a test's machine);
// an empty path goes back to the system's.
void ler_processos_de(std::filesystem::path pasta);
// The folder the process searches read: the one given to ler_processos_de, else the kernel's
// (/proc on Linux); empty on Windows, which lists its processes itself.
std::filesystem::path pasta_dos_processos();
// Whether a test's folder stands in for the system's list.
bool processos_de_teste();

}  // namespace plataforma
