// No web view runtime exists on Linux: the loader library never loads, so the window processes end
// with "no loader" and the main program opens its pages in a browser window.
#include "plataforma/webview.hpp"

namespace plataforma::webview {

std::unique_ptr<Carregador> carregar(const std::filesystem::path&) { return nullptr; }

}  // namespace plataforma::webview
