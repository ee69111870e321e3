// The diary file `registro.txt`, its archives in `registros` and the problems file.
#pragma once
#include <cstddef>
#include <filesystem>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace principal {

// What the previous run left behind; filled at most once per run, at its first entry.
struct Anterior {
  bool havia = false;
  bool limpo = true;
  std::string arquivo;
  double inicio = 0.0;
  std::string cauda;
};

// Read without a lock once the first entry of the run has been written.
const Anterior& PREV();

// Entries the file did not take since the process started (a full disk, a file the system
// refuses): a word that promises its line is in the file checks it did not grow.
std::uint64_t entradas_perdidas();

// Appends one finished entry under the diary lock, within the size cap; never fails.
void _reg_write(std::string_view linha, bool flag = false);
// While set on a thread, that thread's entries wait in the file's buffer for _reg_descarregar (or
// the next entry of another thread) instead of being flushed one by one.
void _reg_adiar(bool sim);
bool _reg_adiando();
void _reg_descarregar();

// The newest n entries of the in-memory ring (at most 160), oldest first, copied under the lock.
std::vector<std::string> ring_ultimos(std::size_t n);
// How many entries the ring has received since the process started.
std::uint64_t ring_total();

// The problems file is out of date.
bool reg_sujo();
void marcar_sujo(bool v);

// Whether this process moves the previous diary into `registros` and prunes the archives at its
// first entry: only the normal run that holds the single-instance lock does; window processes, the
// self-test and the mod installer append to `registro.txt` as it is. Off until switched on.
void definir_diario_arquiva(bool sim);

// After the closing lines: later entries still reach the ring, never the file, so the closing
// lines stay its last lines (other threads may go on writing while the process ends).
void fechar_diario_arquivo();
// The next entry this thread writes is the file's last: it is closed under the same lock.
void fechar_diario_apos_a_proxima();

// Size cap of one run (characters of plain entries, plus a diary left in place).
inline std::size_t REG_MAX = 40000000;

// Name of the archive for a diary last changed at `mtime` (local time), inside `pasta`: the
// "_b.txt" form when the plain one is taken, then "_c.txt" and so on.
std::filesystem::path nome_arquivo_registro(const std::filesystem::path& pasta, double mtime);

// Keeps the newest `manter` archives "registro-*.txt" by change time; others in the folder stay.
void podar_arquivos_registro(const std::filesystem::path& pasta, std::size_t manter = 12);

// Records one problem entry (or, with `crash`, a crash of the game) for the problems file.
void _problema(std::string_view linha_ou_bloco, bool crash = false);

// The game-crash blocks recorded so far, oldest first (at most 40).
std::vector<std::string> problemas_crash();

// Rewrites `registro-PROBLEMAS.txt` whole; never fails.
void escrever_problemas(bool final = false);

// Back to the state of a program start (tests only).
void reiniciar_diario_arquivo();
void reiniciar_diario_arquivo_estado();

}  // namespace principal
