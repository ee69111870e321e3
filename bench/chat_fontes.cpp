// Chat intake from the companion programs, per message: a 500-character Twitch line carrying 60
// emotes placed by position, and a TikFinity comment with stickers.
#include <benchmark/benchmark.h>

#include <string>

#include "nucleo/json.hpp"
#include "programa/chat/chat_fontes.hpp"

namespace {

using nucleo::json;

json linha_twitch() {
  // 60 emotes "Kappa" separated by text, 500 characters in all.
  std::string texto;
  json emotes = json::array();
  for (int i = 0; i < 60; ++i) {
    const int inicio = static_cast<int>(texto.size());
    texto += "Kappa";
    emotes.push_back({{"name", "Kappa"}, {"startIndex", inicio}, {"endIndex", inicio + 4},
                      {"imageUrl", "https://static-cdn.jtvnw.net/emoticons/v2/25/default/dark/1.0"}});
    texto += " ola ";
  }
  texto.resize(500, 'x');
  return {{"event", {{"source", "Twitch"}, {"type", "ChatMessage"}}},
          {"data",
           {{"message", {{"message", texto}, {"displayName", "Fulano"}, {"color", "#FF4500"}, {"emotes", emotes}}},
            {"user", {{"login", "fulano"}, {"name", "Fulano"}, {"role", 3},
                      {"badges", json::array({{{"name", "subscriber"}}, {{"name", "vip"}}})}}},
            {"parts", json::array({{{"type", "text"}, {"text", texto}}})},
            {"meta", {{"firstMessage", false}}}}}};
}

json comentario_tiktok() {
  json emotes = json::array();
  for (int i = 0; i < 4; ++i)
    emotes.push_back({{"placeInComment", i * 5}, {"emoteImageUrl", "https://p16-webcast.tiktokcdn.com/s/" + std::to_string(i) + ".png"}});
  return {{"event", "chat"},
          {"data", {{"uniqueId", "@espectador"}, {"nickname", "Espectador 😀"}, {"comment", "olá pessoal do chat, bora!"},
                    {"profilePictureUrl", "https://p16-sign.tiktokcdn.com/avatar.jpeg"}, {"isSubscriber", true},
                    {"emotes", emotes}}}};
}

void BM_TwitchComEmotes(benchmark::State& estado) {
  const json q = linha_twitch();
  for (auto _ : estado) benchmark::DoNotOptimize(programa::chat_fontes::normalizar_streamerbot(q));
}
BENCHMARK(BM_TwitchComEmotes);

void BM_TikFinityComFigurinhas(benchmark::State& estado) {
  const json q = comentario_tiktok();
  for (auto _ : estado) benchmark::DoNotOptimize(programa::chat_fontes::normalizar_tikfinity(q));
}
BENCHMARK(BM_TikFinityComFigurinhas);

}  // namespace
