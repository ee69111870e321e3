// Which actions list the editor works on: the configured Minecraft edition, or the edition the
// panel asked for during one call (`_na_edicao`); and the path of that list, making the Bedrock
// list on its first use.
#pragma once
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>

#include "principal/acoes/acoes.hpp"

namespace principal {

// `acoes_arquivo` without a settings argument: the edition `ed`, else the editor's forced one on
// this thread, else the configured one (CFG()). For "bedrock" a missing list is made first (and
// a failure to make it is raised); anything else gives ACOES_PATH.
std::filesystem::path acoes_arquivo(std::string_view ed = {});

// `acoes_bedrock_criar`: the first Bedrock list, from the Java list at `java` (or the text of a
// new actions file when it is missing). Made under a lock of its own and only while nothing
// exists at `bedrock`, so two first uses write it once.
void acoes_bedrock_criar_lista(const std::filesystem::path& java, const std::filesystem::path& bedrock);

// `_na_edicao`: runs `fn` with the editor pointed at `ed` ("java" or "bedrock"; anything else
// clears the override), and puts the previous override back however `fn` ends. Loop thread only.
template <class F>
auto _na_edicao(const std::string& ed, F&& fn) -> decltype(fn()) {
  struct Volta {
    std::string antes;
    ~Volta() { _acoes_ed_forcar() = std::move(antes); }
  } volta{_acoes_ed_forcar()};
  _acoes_ed_forcar() = (ed == "java" || ed == "bedrock") ? ed : std::string();
  return std::forward<F>(fn)();
}

}  // namespace principal
