#include <algorithm>

#include "modulos/telinha/telinha.hpp"
#include "nucleo/json.hpp"
#include "nucleo/numeros.hpp"
#include "nucleo/regex.hpp"
#include "nucleo/texto.hpp"

namespace modulos::telinha {

namespace {

bool casa(std::string_view padrao_nome, std::string_view t) {
  static const nucleo::Regex twitch("^[A-Za-z0-9_]{3,25}$"), kick("^[A-Za-z0-9_-]{3,25}$"),
      tiktok("^[A-Za-z0-9_.]{2,24}$"), yt_video("^[A-Za-z0-9_-]{11}$"), yt_canal("^UC[A-Za-z0-9_-]{22}$");
  // ASCII classes on whole texts: a text with a line break must not pass through "$".
  if (t.find('\n') != std::string_view::npos) return false;
  const nucleo::Regex* re = padrao_nome == "twitch"   ? &twitch
                            : padrao_nome == "kick"   ? &kick
                            : padrao_nome == "tiktok" ? &tiktok
                            : padrao_nome == "video"  ? &yt_video
                                                      : &yt_canal;
  return re->fullmatch(t).has_value();
}

std::vector<std::string> formas(std::string_view host, std::initializer_list<std::string_view> prefixos) {
  std::vector<std::string> r;
  for (auto p : prefixos) r.push_back(std::string(p) + std::string(host));
  return r;
}

std::string nome_simples(std::string_view texto, const std::vector<std::string>& hosts, std::string_view padrao) {
  std::string t = nucleo::strip(texto);
  std::string cand;
  if (auto u = _url(t, hosts))
    cand = u->caminho.empty() ? std::string() : u->caminho.front();
  else
    cand = t;
  std::size_t i = 0;
  while (i < cand.size() && cand[i] == '@') ++i;
  cand.erase(0, i);
  if (!casa(padrao, cand)) return "";
  if (padrao == "tiktok" && (cand.front() == '.' || cand.back() == '.')) return "";
  return nucleo::minusculas(cand);
}

std::vector<std::string> hosts_yt() {
  auto r = formas(HOST_YOUTUBE, {"", "www.", "m.", "music."});
  for (auto& h : formas(HOST_YOUTUBE_PLAYER, {"", "www."})) r.push_back(h);
  return r;
}

}  // namespace

std::string_view host_player(std::string_view plat) {
  if (plat == "twitch") return "https://player.twitch.tv";
  if (plat == "youtube") return "https://www.youtube-nocookie.com";
  if (plat == "kick") return "https://player.kick.com";
  return "";
}

std::string dica(std::string_view plat) {
  const std::string yt(HOST_YOUTUBE);
  if (plat == "twitch")
    return "Escreva o nome do canal da Twitch (ex.: meucanal) ou cole o link " + std::string(HOST_TWITCH) + "/…";
  if (plat == "youtube")
    return "Cole o link da sua live do YouTube (" + yt + "/watch?v=…, " + yt + "/live/…, ou " + yt +
           "/shorts/… para live do Shorts) ou o ID do canal (começa com UC). O @nome não funciona no YouTube.";
  if (plat == "kick") return "Escreva o nome do canal da Kick ou cole o link " + std::string(HOST_KICK) + "/…";
  if (plat == "tiktok") return "Escreva o seu @ do TikTok (ex.: @meuperfil).";
  return "";
}

json DICAS() {
  json r = json::object();
  for (auto p : PLATAFORMAS) r[std::string(p)] = dica(p);
  return r;
}

std::optional<Url> _url(std::string_view texto, const std::vector<std::string>& hosts) {
  std::string t = nucleo::strip(texto);
  if (t.empty() || nucleo::tamanho(t) > 300) return std::nullopt;
  if (t.find_first_of(" \t\r\n<>\"'`\\") != std::string::npos) return std::nullopt;
  if (t.find("://") == std::string::npos) t = "https://" + t;
  std::string_view u = t;
  // The scheme: before the first ":", a letter then letters, digits, "+", "-", ".".
  std::string esquema;
  if (auto dp = u.find(':'); dp != std::string_view::npos && dp > 0) {
    std::string_view e = u.substr(0, dp);
    const bool ok = std::isalpha(static_cast<unsigned char>(e[0])) &&
                    std::all_of(e.begin(), e.end(), [](char c) {
                      return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
                    });
    if (ok) {
      esquema = nucleo::minusculas(e);
      u.remove_prefix(dp + 1);
    }
  }
  if (esquema != "http" && esquema != "https") return std::nullopt;
  std::string_view autoridade;
  if (u.starts_with("//")) {
    u.remove_prefix(2);
    const std::size_t fim = u.find_first_of("/?#");
    autoridade = u.substr(0, fim);
    u = fim == std::string_view::npos ? std::string_view() : u.substr(fim);
  }
  const bool abre = autoridade.find('[') != std::string_view::npos, fecha = autoridade.find(']') != std::string_view::npos;
  if (abre != fecha) return std::nullopt;
  if (auto h = u.find('#'); h != std::string_view::npos) u = u.substr(0, h);
  std::string_view caminho = u, consulta;
  if (auto q = u.find('?'); q != std::string_view::npos) {
    caminho = u.substr(0, q);
    consulta = u.substr(q + 1);
  }
  std::string_view host = autoridade;
  if (auto a = host.rfind('@'); a != std::string_view::npos) host = host.substr(a + 1);
  if (host.starts_with("[")) {
    host = host.substr(1, host.find(']') == std::string_view::npos ? std::string_view::npos : host.find(']') - 1);
  } else if (auto c = host.find(':'); c != std::string_view::npos) {
    host = host.substr(0, c);
  }
  Url r;
  r.host = nucleo::minusculas(host);
  if (std::find(hosts.begin(), hosts.end(), r.host) == hosts.end()) return std::nullopt;
  for (const std::string& p : nucleo::split(caminho, "/"))
    if (!p.empty()) r.caminho.push_back(p);
  if (!consulta.empty())
    for (const std::string& par : nucleo::split(consulta, "&")) {
      const std::size_t ig = par.find('=');
      if (ig == std::string::npos || ig + 1 == par.size()) continue;
      r.consulta[nucleo::decodificar_form(std::string_view(par).substr(0, ig))].push_back(
          nucleo::decodificar_form(std::string_view(par).substr(ig + 1)));
    }
  return r;
}

std::string canal_twitch(std::string_view texto) {
  return nome_simples(texto, formas(HOST_TWITCH, {"", "www.", "m."}), "twitch");
}
std::string canal_kick(std::string_view texto) { return nome_simples(texto, formas(HOST_KICK, {"", "www."}), "kick"); }
std::string canal_tiktok(std::string_view texto) {
  return nome_simples(texto, formas(HOST_TIKTOK, {"", "www.", "m."}), "tiktok");
}

std::string canal_youtube(std::string_view texto) {
  const std::string t = nucleo::strip(texto);
  if (t.size() > 2 && t[1] == ':') {
    const std::string resto = t.substr(2);
    if ((t[0] == 'c' && casa("canal", resto)) || ((t[0] == 'v' || t[0] == 's') && casa("video", resto))) return t;
  }
  if (casa("canal", t)) return "c:" + t;
  if (casa("video", t)) return "v:" + t;
  auto hosts = hosts_yt();
  hosts.emplace_back(HOST_YOUTUBE_CURTO);
  auto u = _url(t, hosts);
  if (!u) return "";
  const auto& c = u->caminho;
  if (u->host == HOST_YOUTUBE_CURTO) {
    const std::string p = c.empty() ? std::string() : c.front();
    return casa("video", p) ? "v:" + p : "";
  }
  if (!c.empty() && c[0] == "watch") {
    if (auto it = u->consulta.find("v"); it != u->consulta.end() && !it->second.empty())
      return casa("video", it->second.front()) ? "v:" + it->second.front() : "";
  }
  if (c.size() >= 2) {
    if (c[0] == "shorts") return casa("video", c[1]) ? "s:" + c[1] : "";
    if (c[0] == "live" || c[0] == "embed" || c[0] == "v") return casa("video", c[1]) ? "v:" + c[1] : "";
    if (c[0] == "channel") return casa("canal", c[1]) ? "c:" + c[1] : "";
  }
  return "";
}

std::string limpar_canal(std::string_view plat, const json& texto) {
  try {
    const std::string t = nucleo::verdadeiro(texto) ? nucleo::str_python(texto) : std::string();
    if (plat == "twitch") return canal_twitch(t);
    if (plat == "youtube") return canal_youtube(t);
    if (plat == "kick") return canal_kick(t);
    if (plat == "tiktok") return canal_tiktok(t);
  } catch (...) {
  }
  return "";
}

json urls_do_canal(std::string_view plat, std::string_view canal, bool mudo) {
  json r = {{"embed", ""}, {"abrir", ""}};
  if (canal.empty()) return r;
  const std::string c(canal);
  const std::string m = mudo ? "true" : "false";
  if (plat == "twitch") {
    r["embed"] = std::string(host_player("twitch")) + "/?channel=" + c + "&parent={parent}&autoplay=true&muted=" + m;
    r["abrir"] = "https://www." + std::string(HOST_TWITCH) + "/" + c;
  } else if (plat == "kick") {
    std::string slug = c;
    std::replace(slug.begin(), slug.end(), '_', '-');
    r["embed"] = std::string(host_player("kick")) + "/" + slug + "?autoplay=true&muted=" + m;
    r["abrir"] = "https://" + std::string(HOST_KICK) + "/" + slug;
  } else if (plat == "youtube") {
    const std::size_t dp = c.find(':');
    const std::string tipo = c.substr(0, dp), id = dp == std::string::npos ? std::string() : c.substr(dp + 1);
    const std::string mute = mudo ? "1" : "0";
    const std::string site = "https://www." + std::string(HOST_YOUTUBE);
    const std::string player = std::string(host_player("youtube"));
    if (tipo == "c") {
      r["embed"] = player + "/embed/live_stream?channel=" + id + "&autoplay=1&mute=" + mute + "&rel=0&playsinline=1";
      r["abrir"] = site + "/channel/" + id + "/live";
    } else {
      r["embed"] = player + "/embed/" + id + "?autoplay=1&mute=" + mute + "&rel=0&playsinline=1";
      if (tipo == "s") {
        r["abrir"] = site + "/shorts/" + id;
        r["vertical"] = true;
      } else {
        r["abrir"] = site + "/watch?v=" + id;
      }
    }
  } else if (plat == "tiktok") {
    r["abrir"] = "https://www." + std::string(HOST_TIKTOK) + "/@" + c + "/live";
  } else {
    return json{{"embed", ""}, {"abrir", ""}};
  }
  return r;
}

}  // namespace modulos::telinha
