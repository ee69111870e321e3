// Which browsers open the panel's windows, which outside links the panel may open, and the command
// lines of the browser application windows.
#pragma once
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace programa::painel {

// The sites an outside link may go to, compared exactly (a sub-domain not listed is refused).
inline constexpr std::array<std::string_view, 20> HOSTS_EXTERNOS = {
    "youtube.com",   "www.youtube.com",   "studio.youtube.com", "tiktok.com",         "www.tiktok.com",
    "twitch.tv",     "www.twitch.tv",     "kick.com",           "www.kick.com",       "discord.gg",
    "discord.com",   "www.instagram.com", "www.facebook.com",   "x.com",              "t.me",
    "wa.me",         "tikfinity.zerody.one", "streamer.bot",    "www.streamer.bot",   "github.com"};

inline constexpr std::size_t URL_EXTERNA_MAX = 500;

// A plain https link on one of HOSTS_EXTERNOS, with no user name or password, at most 500
// characters as received. A link holding white space, control characters, quotes or backslashes
// (after the blanks around it are trimmed) is refused too: it would mean something else to the
// browser or the system's opener than to this check.
bool url_externa_ok(const nlohmann::ordered_json& url);

enum class TipoNavegador { edge, chrome, outro };
// By the path's last component in lower case: msedge.exe / microsoft-edge; chrome.exe /
// google-chrome / chromium / chromium-browser.
TipoNavegador tipo_navegador(std::string_view caminho);

// The installed browsers with the preferred kind first (`navegador_preferido`: "edge" or "msedge"
// in any case and with blanks around puts Edge first; anything else Chrome), otherwise in their
// order.
std::vector<std::string> ordenar_navegadores(std::vector<std::string> instalados, const nlohmann::ordered_json& cfg);

// The panel's application window: the browser, "--app=", its own profile, 1500 by 920.
std::vector<std::string> _comando_janela(const std::string& exe, const std::string& url, const std::string& perfil);
// The detached chat window: 440 by 780 at 40, 40.
std::vector<std::string> _comando_janela_chat(const std::string& exe, const std::string& url, const std::string& perfil);
// The floating chat in a browser, at the integer parts of the given geometry.
std::vector<std::string> _comando_janela_flutuante(const std::string& exe, const std::string& url,
                                                   const std::string& perfil, double x, double y, double w, double h);

}  // namespace programa::painel
