#include "apoio/webview2_falso.hpp"

#ifdef _WIN32
#include <windows.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

#include "nucleo/arquivos.hpp"
#include "plataforma/ambiente.hpp"
#include "plataforma/webview.hpp"

namespace apoio {

namespace fs = std::filesystem;

namespace {

constexpr const wchar_t* CLIENTE = L"Microsoft\\EdgeUpdate\\Clients\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";

std::wstring largo(const std::string& s) { return fs::u8path(s).wstring(); }

void gravar_texto(HKEY chave, const wchar_t* nome, const std::wstring& valor) {
  const LSTATUS s = ::RegSetValueExW(chave, nome, 0, REG_SZ, reinterpret_cast<const BYTE*>(valor.c_str()),
                                     static_cast<DWORD>((valor.size() + 1) * sizeof(wchar_t)));
  if (s != ERROR_SUCCESS) throw std::runtime_error("RegSetValueExW falhou: " + std::to_string(s));
}

}  // namespace

RuntimeFalso::RuntimeFalso() {
  static std::atomic<int> n{0};
  chave_ = "Software\\Vantiro-testes\\webview2-" + std::to_string(::GetCurrentProcessId()) + "-" + std::to_string(++n);
  registro_ = pasta_.caminho() / "registro.txt";
}

RuntimeFalso::~RuntimeFalso() {
  // A stand-in this process loaded keeps its file in use on Windows: it goes first, so that its
  // folder can go. Nothing calls into it any more.
  for (const auto& dll : instaladas_)
    if (HMODULE m = ::GetModuleHandleW(dll.c_str())) ::FreeLibrary(m);
  if (em_uso_) {
    plataforma::webview::procurar_runtime_sob("");
    for (const char* v : {"QZV_WEBVIEW2_REGISTRO", "WEBVIEW2_FALSO_REGISTRO", "WEBVIEW2_FALSO_MODO"})
      plataforma::remover_variavel(v);
  }
  ::RegDeleteTreeW(HKEY_CURRENT_USER, largo(chave_).c_str());
}

void RuntimeFalso::registrar(Escopo escopo, const std::string& pv, const fs::path& location) {
  std::wstring caminho = largo(chave_);
  switch (escopo) {
    case Escopo::maquina_32: caminho += L"\\HKLM\\SOFTWARE\\WOW6432Node\\"; break;
    case Escopo::maquina: caminho += L"\\HKLM\\SOFTWARE\\"; break;
    case Escopo::usuario: caminho += L"\\HKCU\\Software\\"; break;
  }
  caminho += CLIENTE;
  HKEY h = nullptr;
  const LSTATUS s = ::RegCreateKeyExW(HKEY_CURRENT_USER, caminho.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &h, nullptr);
  if (s != ERROR_SUCCESS) throw std::runtime_error("RegCreateKeyExW falhou: " + std::to_string(s));
  gravar_texto(h, L"pv", largo(pv));
  gravar_texto(h, L"name", L"Microsoft Edge WebView2 Runtime");
  if (!location.empty()) gravar_texto(h, L"location", location.wstring());
  ::RegCloseKey(h);
}

void RuntimeFalso::instalar(const fs::path& location, const std::string& pv, const fs::path& biblioteca) {
  const fs::path pasta = location / fs::u8path(pv) / "EBWebView" / "x64";
  fs::create_directories(pasta);
  fs::copy_file(biblioteca, pasta / "EmbeddedBrowserWebView.dll", fs::copy_options::overwrite_existing);
  instaladas_.push_back(pasta / "EmbeddedBrowserWebView.dll");
}

fs::path RuntimeFalso::instalar_por_usuario(const std::string& pv) {
  const fs::path location = pasta_.caminho() / "EdgeWebView" / "Application";
  instalar(location, pv);
  registrar(Escopo::usuario, pv, location);
  return location;
}

std::string RuntimeFalso::linhas() const { return como_lf(ler_arquivo(registro_)); }

bool RuntimeFalso::esperar(const std::string& trecho, int segundos) const {
  const auto prazo = std::chrono::steady_clock::now() + std::chrono::seconds(segundos);
  while (linhas().find(trecho) == std::string::npos) {
    if (std::chrono::steady_clock::now() >= prazo) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

void RuntimeFalso::usar(const std::string& modo) {
  em_uso_ = true;
  plataforma::webview::procurar_runtime_sob(chave_);
  plataforma::definir_variavel("QZV_WEBVIEW2_REGISTRO", chave_);
  plataforma::definir_variavel("WEBVIEW2_FALSO_REGISTRO", nucleo::texto_do_caminho(registro_));
  plataforma::definir_variavel("WEBVIEW2_FALSO_MODO", modo);
}

void RuntimeFalso::preparar(Processo::Opcoes& o, const std::string& modo) const {
  o.ambiente["QZV_WEBVIEW2_REGISTRO"] = chave_;
  o.ambiente["WEBVIEW2_FALSO_REGISTRO"] = nucleo::texto_do_caminho(registro_);
  o.ambiente["WEBVIEW2_FALSO_MODO"] = modo;
}

}  // namespace apoio
#endif
