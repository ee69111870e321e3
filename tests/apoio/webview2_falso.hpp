// The stand-in web view runtime of the tests (tests/pares/webview2_falso), installed as the
// runtime's installer installs it: a version folder holding
// EBWebView\<architecture>\EmbeddedBrowserWebView.dll, and the Evergreen runtime's client key with
// its `pv` and `location`,
// here below a registry key of the test's own (HKEY_CURRENT_USER\Software\Vantiro-testes\<name>),
// which the program is told to read instead of the computer's (QZV_WEBVIEW2_REGISTRO). Everything
// is removed when the object goes. Windows only.
#pragma once
#ifdef _WIN32
#include <filesystem>
#include <string>
#include <vector>

#include "apoio/processo.hpp"

namespace apoio {

class RuntimeFalso {
 public:
  // Where the installer would have written its key.
  enum class Escopo { maquina_32, maquina, usuario };

  RuntimeFalso();
  ~RuntimeFalso();
  RuntimeFalso(const RuntimeFalso&) = delete;
  RuntimeFalso& operator=(const RuntimeFalso&) = delete;

  // The client key of that scope with these values (an empty `location` leaves it out).
  void registrar(Escopo escopo, const std::string& pv, const std::filesystem::path& location);
  // The stand-in library in <location>\<pv>\EBWebView\x64\ (or `biblioteca` in its place, such as
  // WEBVIEW2_SEM_ENTRADA, the same library without the runtime's entry point).
  void instalar(const std::filesystem::path& location, const std::string& pv,
                const std::filesystem::path& biblioteca = WEBVIEW2_FALSO);
  // Both, per user, in a folder of the object's own; the application folder.
  std::filesystem::path instalar_por_usuario(const std::string& pv = "120.0.2210.91");

  // The key below HKEY_CURRENT_USER that stands for the computer's registry.
  const std::string& chave() const { return chave_; }
  // The file where the stand-in writes one line per call, and what it holds.
  const std::filesystem::path& registro() const { return registro_; }
  std::string linhas() const;
  // Waits until the record holds the text (true) or the time ran out.
  bool esperar(const std::string& trecho, int segundos = 60) const;
  // Points this process and the programs it starts at the test's registry and record, with the
  // stand-in's mode ("" works; the others, listed in the stand-in's source, fail, delay or stall a
  // step); undone when the object goes.
  void usar(const std::string& modo = "");
  // The same for a program started with these options.
  void preparar(Processo::Opcoes& o, const std::string& modo = "") const;

 private:
  std::string chave_;
  PastaTemporaria pasta_;
  std::filesystem::path registro_;
  bool em_uso_ = false;
  std::vector<std::filesystem::path> instaladas_;
};

}  // namespace apoio
#endif
