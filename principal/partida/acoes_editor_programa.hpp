// The actions editor plugged into the program: the panel's editor routes, the first Bedrock
// list for the gift reader, and the start-up steps on the actions file.
#pragma once

namespace principal {

struct PassosPartida;

// Plugs the panel's editor hooks and the Bedrock list maker (once per process).
void ligar_acoes_editor();
// The start-up's steps on the actions file: the missing file, the LivePix action, the merge.
void passos_acoes_editor(PassosPartida& p);

}  // namespace principal
