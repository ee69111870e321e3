#include "principal/dados_live/demo.hpp"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <random>
#include <string>

#include "nucleo/relogio.hpp"
#include "nucleo/texto.hpp"
#include "principal/comum/compartilhado.hpp"
#include "principal/comum/painel_eventos.hpp"
#include "principal/diario/diario.hpp"

namespace principal {

namespace {

using json = nlohmann::ordered_json;

std::atomic<bool> ATIVO{false};
std::atomic<double> ATE{0.0};

constexpr const char* NOMES[] = {"Ana",        "lucas_mc", "Bruna.Games", "pedrinho", "Julia",  "MatheusBR",
                                 "carol.live", "Rafa_PVP", "bia",         "GuiCraft", "leo_zin", "Mariana"};
constexpr const char* FALAS[] = {"Oi, chegando agora!", "Que mundo lindo", "Bora chunk de diamante", "manda TNT",
                                 "Primeira vez aqui, tudo certo?", "kkkkkk", "olha o creeper atrás!", "qual a seed?",
                                 "mais um zumbi kkk", "salve salve", "vai morrer hein", "rosa pra você",
                                 "boa noite chat", "quero ver a fazenda", "esse bloco de ouro foi meu"};
struct Presente {
  const char* nome;
  long long moedas;
};
constexpr Presente PRESENTES[] = {{"Rosa", 1},      {"Rosa", 1},       {"TikTok", 1},
                                  {"GG", 1},        {"Coração", 5},    {"Rosquinha", 30},
                                  {"Chapéu da alegria", 99}, {"Leão", 29999}};
constexpr const char* PLATAFORMAS[] = {"tiktok", "tiktok", "tiktok", "twitch", "youtube", "kick"};
constexpr long long CONTAGENS[] = {1, 1, 1, 2, 5};
constexpr double VALORES[] = {2.0, 5.0, 10.0, 20.0};
constexpr const char* MENSAGENS[] = {"", "manda TNT!", "boa live!"};

std::mt19937& gerador_demo() {
  static thread_local std::mt19937 g{std::random_device{}()};
  return g;
}
template <class T, std::size_t N>
const T& sortear(const T (&tabela)[N]) {
  std::uniform_int_distribution<std::size_t> d(0, N - 1);
  return tabela[d(gerador_demo())];
}
double uniforme(double a, double b) { return std::uniform_real_distribution<double>(a, b)(gerador_demo()); }

}  // namespace

bool demo_ativo() { return ATIVO.load(); }
double demo_ate() { return ATE.load(); }
void demo_desligar() { ATIVO.store(false); }
bool demo_reservar() {
  bool livre = false;
  if (!ATIVO.compare_exchange_strong(livre, true)) return false;
  ATE.store(nucleo::relogio().monotonico() + DEMO_SEGUNDOS);
  return true;
}

void demo_turno(double r) {
  const std::string nick = sortear(NOMES);
  const std::string user = nucleo::minusculas(nick);
  if (r < 0.55) {
    json m = {{"p", sortear(PLATAFORMAS)}, {"u", user}, {"n", nick},           {"x", sortear(FALAS)},
              {"c", ""},                   {"av", ""},  {"b", json::array()}, {"ps", json::array()},
              {"teste", true},             {"prim", false}};
    demo_chat_adicionar(m);
  } else if (r < 0.78) {
    const Presente& p = sortear(PRESENTES);
    painel_evento("presente", std::nullopt,
                  json{{"nick", nick}, {"gift", p.nome}, {"raw", p.nome}, {"user", user}, {"x", sortear(CONTAGENS)},
                       {"moedas", p.moedas}, {"acao", nullptr}, {"acao_ok", nullptr}, {"teste", true}, {"demo", true}});
  } else if (r < 0.9) {
    painel_evento("seguir", std::nullopt, json{{"nick", nick}, {"user", user}, {"teste", true}, {"demo", true}});
  } else {
    const double valor = sortear(VALORES);
    painel_evento("livepix", std::nullopt,
                  json{{"nick", nick}, {"valor", valor}, {"msg", sortear(MENSAGENS)}, {"regra", nullptr},
                       {"simulado", true}, {"ok", "sem"}, {"teste", true}, {"demo", true}});
  }
}

nucleo::awaitable<void> demo_rodar(double segundos) {
  ATIVO.store(true);
  ATE.store(nucleo::relogio().monotonico() + segundos);
  struct Desligar {
    ~Desligar() { ATIVO.store(false); }
  } desligar;
  diario("DEMO", "modo demonstração ligado");
  while (ATIVO.load() && nucleo::relogio().monotonico() < ATE.load() && !LIVE.ativo.load()) {
    demo_turno(uniforme(0.0, 1.0));
    co_await nucleo::dormir(uniforme(0.8, 2.2));
  }
}

}  // namespace principal
