// No web view runtime exists on Linux: the loader library never loads and no runtime is ever found,
// so the window processes end with "no loader" and the main program opens its pages in a browser
// window, with nothing to say about it in the diary.
#include "plataforma/webview.hpp"

namespace plataforma::webview {

std::unique_ptr<Carregador> carregar(const std::filesystem::path&) { return nullptr; }

// Nothing to say: no own window is ever tried here.
std::string motivo_da_carga() { return {}; }

BuscaRuntime procurar_runtime() { return {}; }

std::unique_ptr<Carregador> carregador_proprio() { return nullptr; }

}  // namespace plataforma::webview
