// The Chromium browsers installed on this computer (Microsoft Edge, Google Chrome and, on Linux,
// Chromium), which open the panel's own application windows.
#pragma once
#include <string>
#include <vector>

namespace plataforma {

// Full paths of the installed browser executables, in the system's candidate order (Windows: Edge
// and Chrome under the 64-bit program folder, the 32-bit one, then the user's local application
// data; Linux: microsoft-edge, google-chrome, chromium, chromium-browser found in PATH). Only
// regular files; looked up afresh on every call.
std::vector<std::string> navegadores_instalados();

}  // namespace plataforma
