// The live mini-player ("Telinha da live"): the streamer's own live from Twitch, YouTube or Kick
// in a small official player in the panel, or, for TikTok, the button that opens the live page.
// What the user types is never used as an address: it is reduced to a channel value that matches
// a fixed pattern, and every address comes from fixed https templates on the platforms' own hosts.
// The panel's policy lets in only the players of the platforms with a channel, and only while on.
#pragma once
#include <array>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "modulos/contrato.hpp"

namespace modulos::telinha {

Info INFO();
Definicao definicao();

inline constexpr std::array<std::string_view, 4> PLATAFORMAS = {"twitch", "youtube", "kick", "tiktok"};
inline constexpr std::array<std::string_view, 3> COM_PLAYER = {"twitch", "youtube", "kick"};

// The sites' hosts.
inline constexpr std::string_view HOST_TWITCH = "twitch.tv", HOST_TWITCH_PLAYER = "player.twitch.tv",
                                  HOST_KICK = "kick.com", HOST_KICK_PLAYER = "player.kick.com",
                                  HOST_YOUTUBE = "youtube.com", HOST_YOUTUBE_PLAYER = "youtube-nocookie.com",
                                  HOST_YOUTUBE_CURTO = "youtu.be", HOST_TIKTOK = "tiktok.com";
// The player origin of each platform of COM_PLAYER.
std::string_view host_player(std::string_view plat);
// The input hint of a platform ("" for another name).
std::string dica(std::string_view plat);
json DICAS();

// A pasted link read against `hosts`: host (lower case), path pieces, query (key → values).
struct Url {
  std::string host;
  std::vector<std::string> caminho;
  std::map<std::string, std::vector<std::string>> consulta;
};
std::optional<Url> _url(std::string_view texto, const std::vector<std::string>& hosts);

std::string canal_twitch(std::string_view texto);
std::string canal_kick(std::string_view texto);
std::string canal_tiktok(std::string_view texto);
std::string canal_youtube(std::string_view texto);
// The stored channel value of what the user typed, or "" (never fails).
std::string limpar_canal(std::string_view plat, const json& texto);
// {embed, abrir[, vertical]} of a stored value.
json urls_do_canal(std::string_view plat, std::string_view canal, bool mudo = true);

class Modulo final : public modulos::Modulo {
 public:
  explicit Modulo(Contexto& ctx);

  json _c() const;
  json _canais() const;
  bool _ativa() const;
  bool _mudo() const;
  bool _vertical() const;
  std::string _plataforma() const;

  std::optional<json> estado() override;
  std::optional<std::uint64_t> versao_estado() override;
  std::optional<json> api_post(const std::string& caminho, const json& corpo) override;
  std::optional<json> csp_extra() override;

 private:
  json salvar(const json& corpo);
  Contexto& ctx_;
  // The panel state follows from the settings alone.
  VersaoPorChave<Foto> versao_;
};

}  // namespace modulos::telinha
