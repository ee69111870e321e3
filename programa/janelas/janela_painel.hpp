// The panel window: the program's web panel in a window of its own, run by a process of the same
// executable started with "--janela <address> --dados <folder>". The process reaches the main
// program only through the panel server's address, watches that server and closes itself once the
// main program is gone; the main program learns the outcome from the exit code alone:
// 0 closed, 2 no usable address, 3 no loader library, 4 no web view runtime, 5 anything else.
//
// Also here, for both windows: the program folder, the local-address rule of the launch lines,
// and the main program's controls over open windows (close them all, bring the panel forward).
#pragma once
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "plataforma/janela_nativa.hpp"
#include "plataforma/webview.hpp"

namespace programa::janela_painel {

inline constexpr const char* CLASSE = "VantiroPainel";
inline constexpr const char* TITULO = "Vantiro";
inline constexpr const char* APP_ID = "Vantiro.Painel";
inline constexpr const char* DLL = "WebView2Loader.dll";
inline constexpr int FALHAS_PARA_FECHAR = 8;
inline constexpr double INTERVALO_SONDA = 2.0;
inline constexpr double TEMPO_SONDA = 1.5;

// What a window process uses of the system; the real ones by default, fakes in tests.
struct MeiosJanela {
  explicit MeiosJanela(plataforma::JanelasNativas& s) : sis(s) {}
  plataforma::JanelasNativas& sis;
  std::function<std::unique_ptr<plataforma::webview::Carregador>(const std::filesystem::path& dll)> carregar =
      plataforma::webview::carregar;
  // The program's own loader, for a program folder without the loader library.
  std::function<std::unique_ptr<plataforma::webview::Carregador>()> carregar_proprio =
      plataforma::webview::carregador_proprio;
  // Starts a background thread that never holds up the end of the process.
  std::function<void(std::string nome, std::function<void()> corpo)> fundo;
  std::filesystem::path pasta_programa;  // empty: pasta_do_programa()
};

// The folder of the running executable (absolute).
std::filesystem::path pasta_do_programa();
// The own panel window may be tried: the loader library lies in the program folder, or the
// installed web view runtime was found for the program's own loader.
bool disponivel();
// Why no own window can be tried on this computer, for the diary; empty when one can, and where
// there is nothing to say (no such runtime exists on this system).
std::string motivo_indisponivel();
// The loader of a window process: the library at `dll` when one was found, else the program's
// own; null when neither can be had.
std::unique_ptr<plataforma::webview::Carregador> carregador(const std::filesystem::path& dll, MeiosJanela& meios);
// The launch line of the panel window.
std::vector<std::string> comando(const std::string& exe, const std::string& url, const std::string& dados);

// The argument right after the first one equal to `opcao`; empty when it is missing or last.
std::string depois(const std::vector<std::string>& argv, std::string_view opcao);
// A panel address on this computer: "http://127.0.0.1:" or "http://localhost:" and a port of
// digits alone up to the first "/" or the end.
bool endereco_aceito(std::string_view url);
// (address, data folder); an address that is not accepted comes back empty.
std::pair<std::string, std::string> ler_argumentos(const std::vector<std::string>& argv);

// How many own windows (panel and floating chat, at most 20 of each) were asked to close; 0 on any
// failure.
int fechar_janelas();
// True when an own panel window was found and brought forward.
bool trazer_para_frente();

// (width, height) of the first window for a work area: 85 %, at least 960 x 640, at most
// 1600 x 1000, never larger than the area.
std::pair<int, int> tamanho_inicial(int area_larg, int area_alt);
// (host, port) of the panel server in the address; none when it cannot be read.
std::optional<std::pair<std::string, long long>> endereco(std::string_view url);
// True while the server accepts TCP connections (each address tried for `tempo` seconds), and when
// the address cannot be read.
bool servidor_responde(std::string_view url, double tempo = TEMPO_SONDA);

// The watch: `esperar` waits up to its seconds and says whether the window's loop has ended; every
// probe that fails counts, one that succeeds starts again; the eighth failure in a row closes the
// window.
void vigiar(const std::string& url, plataforma::Janela hwnd, plataforma::JanelasNativas& sis,
            const std::function<bool(double)>& esperar, const std::function<bool(const std::string&)>& sondar);

// The window process's body: the exit code (0, 3, 4 or 5).
int rodar(const std::string& url, const std::string& dados, MeiosJanela& meios);
int rodar(const std::string& url, const std::string& dados);

// The start-up road of "--janela": 2 without a usable address, else the window's result.
int executar(const std::vector<std::string>& argv);

}  // namespace programa::janela_painel
