// Only one copy of the program per computer: the lock taken as the first step of a normal run,
// and the probe that the relaunch steps use before they start another copy.
//
//   if (!principal::so_um_programa()) return;   // another copy runs; the user has been told
//
// The lock is 127.0.0.1:47231 held listening for the life of the process; when the system
// refuses that port for another reason than its being in use, a named lock takes its place.
#pragma once
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "plataforma/instancia_unica.hpp"

namespace principal {

inline constexpr unsigned short PORTA_TRAVA = 47231;
inline constexpr const char* NOME_TRAVA = "Vantiro-um-programa-so";

// The system calls behind the lock; tests replace any of them (an injected bind error, a port of
// their own, a lock file of their own).
struct SistemaTrava {
  unsigned short porta = PORTA_TRAVA;
  std::function<std::optional<plataforma::FalhaSocket>(unsigned short)> prender;
  std::function<std::optional<plataforma::FalhaSocket>(unsigned short)> sondar;
  std::filesystem::path arquivo_nome;
  std::function<bool(bool criar, const std::filesystem::path&)> por_nome;
  // Called after the warning when another copy runs (the start-up points it at the running
  // copy's panel); empty: nothing more.
  std::function<void()> outra_copia;
};

// The real calls; the port is QZV_PORTA_TRAVA when that holds a port number (so that tests running
// side by side on one computer do not see each other), else 47231.
SistemaTrava sistema_trava_padrao();

// The warning printed when another copy runs.
extern const char* const AVISO_OUTRA_COPIA;

// Takes the lock. False: another copy runs (warning printed). True: this process holds it, or it
// cannot be taken or tested at all.
bool so_um_programa(const SistemaTrava& s = sistema_trava_padrao());

// True when no other copy holds the lock now; keeps nothing.
bool _porta_livre(const SistemaTrava& s = sistema_trava_padrao());

// True when a bind failure means that the address is already in use.
bool _porta_em_uso(const plataforma::FalhaSocket& e);

// The named lock: take it (criar) or look for it. Never fails outward.
bool _trava_por_nome(bool criar, const SistemaTrava& s = sistema_trava_padrao());

// What a second copy adds to the warning: opens the running copy's panel when it answers at the
// port of painel_porta.txt in `pasta_dados` (else `porta_cfg`); otherwise says that the lock port
// may belong to another program. `abrir` opens an address (empty: the desktop's opener, never
// while TF_EVENTS or LUMASTREX_SEM_NAVEGADOR is set).
void avisar_segunda_copia(const std::filesystem::path& pasta_dados, int porta_cfg,
                          const std::function<void(const std::string&)>& abrir = {});

}  // namespace principal
