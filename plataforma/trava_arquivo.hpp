// An exclusive lock on a file that lasts while its holder lives, shared with another program (the
// update swapper takes the same one for its whole run). Advisory `flock` on Linux; on Windows the
// file opened without sharing, so the other side's open fails while it is held.
//
//   auto t = plataforma::tentar_travar(pasta / ".trava");
//   if (t.estado == plataforma::EstadoTrava::ocupada) recusar();
#pragma once
#include <filesystem>
#include <memory>

namespace plataforma {

enum class EstadoTrava { tomada, ocupada, sem_arquivo };

struct TravaArquivo {
  EstadoTrava estado = EstadoTrava::sem_arquivo;
  std::shared_ptr<void> dono;  // released with the last copy
};

// Creates the file when missing (never through a link at its name) and takes the lock without
// waiting: `ocupada` when another holder has it, `sem_arquivo` when the file cannot be opened.
TravaArquivo tentar_travar(const std::filesystem::path& arquivo);

}  // namespace plataforma
