// A soak of the real program against the project's fake peers, each dropped on a schedule as a
// streamer's companions are when they restart mid-live. For VANTIRO_SOAK_MINUTOS minutes (3 by
// default) it sends, from the fake TikFinity, comments, follows, single gifts and gift streaks
// (one in five without its end notice, as TikFinity sometimes loses it) and a few block requests,
// and from the fake Streamer.bot Twitch chat lines; every VANTIRO_SOAK_QUEDA_S seconds (60 by
// default) TikFinity, Streamer.bot and the game each go down in turn (their port refusing,
// their connections dropped) for VANTIRO_SOAK_FORA_S seconds (10 by default), and then the game
// freezes as a stopped process does (its connections stay up, nothing is answered) for as long.
//
// What the program did is read at the fake game: each gift's action ("say rosa de <who>") and each
// block request's announcement and fill, counted from the commands the game received. An event
// is judged when the program was connected to the peer that sent it and to the game (from 2 s
// before a drop of the game until 2 s after the program's next request to it, the game's part
// is not judged; a frozen game's is: nothing sent while it froze may be lost or run twice).
//
// It prints, for each drop: how long after the peer's return the program was connected to it
// again, and how long the panel took to show the peer down and back;
// the events a peer sent while the program was connected to it that the program never handled,
// and those it handled twice; the streaks and whether each was closed with its last count (those
// without their end 120 s after their last notice); and, each minute, the program's memory
// (resident and swapped), threads and open descriptors.
//
//   bash bench/soak.sh [minutos] [queda_s] [fora_s]
#include <benchmark/benchmark.h>

#include <dirent.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "apoio_programa.hpp"
#include "pares/streamerbot_falso.hpp"
#include "principal/apoio/painel_apoio.hpp"

namespace {

using namespace std::chrono_literals;
using Json = nlohmann::ordered_json;
using bench::Relogio;

double segundos_desde(Relogio::time_point t0) { return std::chrono::duration<double>(Relogio::now() - t0).count(); }

int contar_entradas(const std::string& pasta) {
  int n = 0;
  if (DIR* d = ::opendir(pasta.c_str())) {
    while (const dirent* e = ::readdir(d)) n += e->d_name[0] != '.';
    ::closedir(d);
  }
  return n;
}

// One event a fake sent: its kind ("comentario", "seguir", "presente", "twitch"), its id, and
// whether a connection of the program got it.
struct Enviado {
  std::string tipo, id;
  bool entregue;
  double t;  // seconds into the soak
};

// One streak: its notices' counts, which of them were delivered, and whether its end was sent.
struct Combo {
  std::string id;
  std::vector<std::pair<int, bool>> avisos;  // count, delivered
  std::vector<double> quando;                 // each notice's time, seconds into the soak
  bool com_fim;
  // The count its record must show, or none when no notice reached the program.
  std::optional<int> esperado() const {
    std::optional<int> r;
    for (const auto& [n, ok] : avisos)
      if (ok) r = n;
    return r;
  }
};

// One drop of a peer and what the program did about it (seconds; negative: not seen).
struct Queda {
  std::string par;
  double t = 0, fora_s = 0;
  double religou_s = -1;       // the peer's return to the program's next connection (request)
  double painel_caiu_s = -1;   // the drop to the panel showing the peer down
  double painel_voltou_s = -1; // the return to the panel showing it answering
};

struct Minuto {
  int minuto;
  long long enviados;
  double memoria_mb, troca_mb;
  int threads, descritores;
};

// The panel's view of TikFinity's link, of the unified chat's Streamer.bot reader and of the game,
// sampled all along.
struct Amostra {
  double t;
  std::optional<bool> tikfinity;
  std::string minecraft, streamerbot;
};

class Soak {
 public:
  Soak(teste::ProgramaReal& pr, pares::StreamerbotFalso& sb, int painel, double duracao_s, double queda_s, double fora_s)
      : pr_(pr), sb_(sb), painel_(painel), duracao_s_(duracao_s), queda_s_(queda_s), fora_s_(fora_s) {}

  void rodar() {
    t0_ = Relogio::now();
    std::vector<std::thread> ts;
    ts.emplace_back([this] { trafego_tiktok(); });
    ts.emplace_back([this] { trafego_twitch(); });
    ts.emplace_back([this] { combos(); });
    ts.emplace_back([this] { painel(); });
    ts.emplace_back([this] { minutos(); });
    const std::string pares_[] = {"tikfinity", "streamerbot", "jogo", "jogo_congelado"};
    for (int i = 0; i < 4; ++i)
      ts.emplace_back([this, i, p = pares_[i]] {
        try {
          derrubar(p, queda_s_ * (i + 1) / 5.0);
        } catch (const std::exception& e) {
          std::lock_guard g(m_);
          falhas_.push_back(p + ": " + e.what());
        }
      });
    for (auto& t : ts) t.join();
  }

  // Every request the fake game gets passes here first: its time, the command it carries, and
  // while the game is frozen, the wait until it thaws (the answer then goes out as usual).
  void pedido_do_jogo(const pares::Pedido& p) {
    ultimo_pedido_jogo_ns_ = bench::agora_ns();
    if (p.metodo == "POST" && p.alvo == "/v1/server/exec")
      for (auto& [nome, valor] : pares::ler_formulario(p.corpo))
        if (nome == "command") {
          std::lock_guard g(m_);
          no_jogo_.push_back({valor, segundos_desde(t0_)});
          break;
        }
    const long long ate = congelado_ate_ns_.load();
    if (const long long falta = ate - bench::agora_ns(); falta > 0) std::this_thread::sleep_for(std::chrono::nanoseconds(falta));
  }

  void relatar(benchmark::State& st);

 private:
  bool acabou() const { return segundos_desde(t0_) >= duracao_s_; }
  void anotar(std::string tipo, std::string id, bool entregue) {
    std::lock_guard g(m_);
    enviados_.push_back({std::move(tipo), std::move(id), entregue, segundos_desde(t0_)});
  }

  // Comments (10/s), follows and single gifts (1/s each) and a block request every 2 s (from a
// viewer who follows, as TikFinity tells it in the frame: only followers may ask for blocks).
  void trafego_tiktok() {
    long long n = 0;
    const auto passo = 100ms;
    for (auto proximo = Relogio::now(); !acabou(); proximo += passo) {
      std::this_thread::sleep_until(proximo);
      ++n;
      const std::string c = "c" + std::to_string(n);
      anotar("comentario", c,
             pr_.tf.enviar_evento("chat", {{"uniqueId", c}, {"nickname", c}, {"comment", "obrigado pela live " + c}}));
      if (n % 10 == 3) {
        const std::string f = "f" + std::to_string(n);
        anotar("seguir", f, pr_.tf.enviar_evento("follow", {{"uniqueId", f}, {"nickname", f}}));
      }
      if (n % 10 == 7) {
        const std::string g = "g" + std::to_string(n);
        anotar("presente", g,
               pr_.tf.enviar_evento("gift", {{"uniqueId", g}, {"nickname", g}, {"giftName", "Rosa"}, {"repeatCount", 1},
                                             {"giftType", 2}, {"diamondCount", 1}, {"msgId", g}}));
      }
      if (n % 20 == 11) {
        const std::string b = "b" + std::to_string(n);
        anotar("pedido", b,
               pr_.tf.enviar_evento("chat", {{"uniqueId", b}, {"nickname", b}, {"comment", "pedra"}, {"followRole", 1}}));
      }
    }
  }

  // Twitch chat through Streamer.bot, 5 lines a second.
  void trafego_twitch() {
    long long n = 0;
    for (auto proximo = Relogio::now(); !acabou(); proximo += 200ms) {
      std::this_thread::sleep_until(proximo);
      const std::string t = "t" + std::to_string(++n);
      anotar("twitch", t,
             sb_.enviar_evento("Twitch", "ChatMessage", {{"text", "bora " + t}, {"user", {{"name", t}, {"login", t}}}}) > 0);
    }
  }

  // A streak every 2 s: 3 to 6 notices 0.3 s apart; one in five never sends its end. None starts
  // in the last 125 s, so that every streak without its end is closed before the run ends.
  void combos() {
    long long n = 0;
    for (auto proximo = Relogio::now(); segundos_desde(t0_) < duracao_s_ - 125; proximo += 2s) {
      std::this_thread::sleep_until(proximo);
      ++n;
      Combo c{"s" + std::to_string(n), {}, {}, n % 5 != 0};
      const int avisos = 3 + static_cast<int>(n % 4);
      for (int i = 1; i <= avisos; ++i) {
        const bool fim = i == avisos;
        if (fim && !c.com_fim) break;
        const int conta = i * (i + 1) / 2;
        const bool ok = pr_.tf.enviar_evento(
            "gift", {{"uniqueId", c.id}, {"nickname", c.id}, {"giftName", "Rosa"}, {"repeatCount", conta},
                     {"giftType", 1}, {"repeatEnd", fim}, {"diamondCount", 1}, {"msgId", c.id + "." + std::to_string(i)}});
        c.avisos.emplace_back(conta, ok);
        c.quando.push_back(segundos_desde(t0_));
        std::this_thread::sleep_for(300ms);
      }
      std::lock_guard g(m_);
      combos_.push_back(std::move(c));
    }
  }

  // The panel's snapshot every 100 ms, and the unified chat's new lines, until 3 s after the
  // traffic ended (the last lines sent have reached the chat).
  void painel() {
    long long desde = 0;
    for (int i = 0; segundos_desde(t0_) < duracao_s_ + 3 || i % 5 != 1; ++i) {
      const Json f = Json::parse(teste::bruto(painel_, teste::pedido("GET", "/api/estado")).corpo, nullptr, false);
      Amostra a{segundos_desde(t0_), std::nullopt, "", ""};
      if (f.is_object() && f.contains("status") && f["status"].is_object()) {
        const Json& s = f["status"];
        if (s.contains("tikfinity") && s["tikfinity"].is_boolean()) a.tikfinity = s["tikfinity"].get<bool>();
        a.minecraft = s.value("minecraft", "");
      }
      const Json::json_pointer fonte("/modulos/dados/chat/fontes/streamerbot/estado");
      if (f.is_object() && f.contains(fonte) && f[fonte].is_string()) a.streamerbot = f[fonte].get<std::string>();
      {
        std::lock_guard g(m_);
        amostras_.push_back(a);
      }
      if (i % 5 == 0) {
        const Json c = Json::parse(
            teste::bruto(painel_, teste::pedido("GET", "/api/modulos/chat/mensagens?desde=" + std::to_string(desde))).corpo,
            nullptr, false);
        if (c.is_object()) {
          std::lock_guard g(m_);
          for (const auto& m : c.value("msgs", Json::array()))
            if (m.is_object() && m.value("p", "") == "twitch") {
              const std::string x = m.value("x", "");
              if (x.rfind("bora ", 0) == 0) ++twitch_[x.substr(5)];
            }
          desde = c.value("ultimo", desde);
        }
        if (i % 600 == 0) pr_.jogo.limpar();  // the fake game's own record stays small; the soak keeps its own
      }
      std::this_thread::sleep_for(100ms);
    }
  }

  void minutos() {
    const int pid = pr_.p->pid();
    for (int m = 0;; ++m) {
      std::this_thread::sleep_until(t0_ + std::chrono::seconds(60 * m));
      if (m > 0 && segundos_desde(t0_) > duracao_s_ + 1) break;
      const bench::Memoria mem = bench::memoria(pid);
      std::lock_guard g(m_);
      minutos_.push_back({m, static_cast<long long>(enviados_.size()), mem.total(), mem.troca,
                          contar_entradas("/proc/" + std::to_string(pid) + "/task"),
                          contar_entradas("/proc/" + std::to_string(pid) + "/fd")});
      if (segundos_desde(t0_) >= duracao_s_) break;
    }
  }

  // Drops `par` every queda_s seconds from `inicio` on, for fora_s seconds each time.
  void derrubar(const std::string& par, double inicio) {
    for (double t = inicio; t + fora_s_ + 5 < duracao_s_; t += queda_s_) {
      std::this_thread::sleep_until(t0_ + std::chrono::duration_cast<Relogio::duration>(std::chrono::duration<double>(t)));
      Queda q;
      q.par = par;
      q.t = segundos_desde(t0_);
      q.fora_s = fora_s_;
      if (par == "tikfinity") pr_.tf.cair();
      if (par == "streamerbot") sb_.cair();
      if (par == "jogo") pr_.jogo.servidor().cair();
      if (par == "jogo_congelado")
        congelado_ate_ns_ = bench::agora_ns() + static_cast<long long>(fora_s_ * 1e9);
      std::this_thread::sleep_for(std::chrono::duration<double>(fora_s_));
      const int conexoes = pr_.tf.conexoes();
      const std::size_t inscricoes = sb_.pedidos("Subscribe").size();
      const long long pedido_antes = ultimo_pedido_jogo_ns_.load();
      const auto volta = Relogio::now();
      const long long volta_ns = bench::agora_ns();
      if (par == "tikfinity") pr_.tf.voltar();
      if (par == "streamerbot") sb_.voltar();
      if (par == "jogo") pr_.jogo.servidor().voltar();
      const double t_volta = segundos_desde(t0_);
      for (const auto fim = volta + 30s; Relogio::now() < fim; std::this_thread::sleep_for(5ms)) {
        bool religou = false;
        if (par == "tikfinity") religou = pr_.tf.conexoes() > conexoes;
        if (par == "streamerbot") religou = sb_.pedidos("Subscribe").size() > inscricoes;
        if (par == "jogo" || par == "jogo_congelado")
          religou = ultimo_pedido_jogo_ns_.load() > std::max(pedido_antes, volta_ns);
        if (religou) {
          q.religou_s = segundos_desde(t0_) - t_volta;
          break;
        }
      }
      std::lock_guard g(m_);
      quedas_.push_back(q);
      voltas_[quedas_.size() - 1] = t_volta;
    }
  }

  teste::ProgramaReal& pr_;
  pares::StreamerbotFalso& sb_;
  const int painel_;
  const double duracao_s_, queda_s_, fora_s_;
  Relogio::time_point t0_;
  std::atomic<long long> ultimo_pedido_jogo_ns_{0};
  std::atomic<long long> congelado_ate_ns_{0};
  struct NoJogo {
    std::string comando;
    double t;
  };
  std::vector<NoJogo> no_jogo_;  // every command the game received, in arrival order
  std::mutex m_;
  std::vector<Enviado> enviados_;
  std::vector<Combo> combos_;
  std::vector<Amostra> amostras_;
  std::map<std::string, int> twitch_;
  std::vector<Minuto> minutos_;
  std::vector<Queda> quedas_;
  std::map<std::size_t, double> voltas_;
  std::vector<std::string> falhas_;  // a peer the soak could not drop or bring back

 public:
  const std::vector<std::string>& falhas() const { return falhas_; }
};

// How many times each id appears after `marca` and before `fim` in the text.
std::map<std::string, int> ids_em(const std::string& texto, const std::string& marca, const std::string& fim) {
  std::map<std::string, int> r;
  for (auto i = texto.find(marca); i != std::string::npos; i = texto.find(marca, i + 1)) {
    const auto a = i + marca.size();
    const auto b = texto.find(fim, a);
    if (b == std::string::npos || b - a > 20) continue;
    ++r[texto.substr(a, b - a)];
  }
  return r;
}

void Soak::relatar(benchmark::State& st) {
  std::lock_guard g(m_);
  const std::string saida = pr_.p->saida();
  const std::string diario = pr_.diario();
  std::map<std::string, std::map<std::string, int>> feitos;
  feitos["comentario"] = ids_em(diario, "comentario de ", ": 'obrigado pela live");
  // Past 40 MB the diary keeps only problems (its cap, by design): the comments it names are
  // judged up to the last one it wrote before its notice, the later ones are not judged.
  long long ultimo_comentario = -1;
  if (const auto cheio = diario.find("-- registro passou de 40 MB"); cheio != std::string::npos) {
    ultimo_comentario = 0;
    for (const auto& [id, n] : ids_em(diario.substr(0, cheio), "comentario de ", ": 'obrigado pela live"))
      if (id.size() > 1 && id[0] == 'c') ultimo_comentario = std::max(ultimo_comentario, std::atoll(id.c_str() + 1));
    std::printf("\no registro encheu (40 MB): comentários julgados até c%lld\n", ultimo_comentario);
  }
  feitos["seguir"] = ids_em(saida, "SEGUIDOR NOVO: ", " (@");
  feitos["twitch"] = twitch_;
  // At the game: each gift's action names its sender; each block request's chat announcement names
  // its viewer, and its fills name the request's own marker.
  std::set<std::string> marcadores_com_fill;
  for (const NoJogo& c : no_jogo_) {
    if (c.comando.rfind("say rosa de ", 0) == 0) ++feitos["presente"][c.comando.substr(12)];
    if (c.comando.find("tellraw ") != std::string::npos && c.comando.find("\" pediu\"") != std::string::npos)
      for (auto i = c.comando.find("\"b"); i != std::string::npos; i = c.comando.find("\"b", i + 1)) {
        const auto fim = c.comando.find('"', i + 1);
        const std::string id = c.comando.substr(i + 1, fim == std::string::npos ? 0 : fim - i - 1);
        if (id.size() > 1 && id.find_first_not_of("0123456789", 1) == std::string::npos) ++feitos["pedido"][id];
      }
    if (c.comando.find(" run fill ") != std::string::npos)
      if (const auto i = c.comando.find("tag=tfq"); i != std::string::npos)
        marcadores_com_fill.insert(c.comando.substr(i + 4, c.comando.find_first_of(",]", i) - i - 4));
  }
  // The game's drops, from 2 s before each until 2 s after the program's next request to it: what
  // was under way then may be lost with the game, as with a real one.
  std::vector<std::pair<double, double>> jogo_fora;
  for (std::size_t i = 0; i < quedas_.size(); ++i)
    if (quedas_[i].par == "jogo")
      jogo_fora.emplace_back(quedas_[i].t - 2, quedas_[i].religou_s < 0 ? 1e18 : voltas_[i] + quedas_[i].religou_s + 2);
  auto jogo_de_pe = [&](double t) {
    return std::none_of(jogo_fora.begin(), jogo_fora.end(), [t](const auto& j) { return t >= j.first && t <= j.second; });
  };

  // The panel's first sample after `t` (seconds) for which `certo` holds.
  auto painel_depois = [&](double t, const std::function<bool(const Amostra&)>& certo) {
    for (const Amostra& a : amostras_)
      if (a.t >= t && certo(a)) return a.t - t;
    return -1.0;
  };
  for (std::size_t i = 0; i < quedas_.size(); ++i) {
    Queda& q = quedas_[i];
    const double volta = voltas_[i];
    if (q.par == "tikfinity") {
      q.painel_caiu_s = painel_depois(q.t, [](const Amostra& a) { return a.tikfinity == false; });
      q.painel_voltou_s = painel_depois(volta, [](const Amostra& a) { return a.tikfinity == true; });
    } else if (q.par == "streamerbot") {
      q.painel_caiu_s = painel_depois(q.t, [](const Amostra& a) { return !a.streamerbot.empty() && a.streamerbot != "ok"; });
      q.painel_voltou_s = painel_depois(volta, [](const Amostra& a) { return a.streamerbot == "ok"; });
    } else if (q.par == "jogo") {
      q.painel_caiu_s = painel_depois(q.t, [](const Amostra& a) { return a.minecraft == "fora"; });
      q.painel_voltou_s = painel_depois(volta, [](const Amostra& a) { return a.minecraft == "ok"; });
    } else if (q.par == "jogo_congelado") {
      q.painel_caiu_s = painel_depois(q.t, [](const Amostra& a) { return !a.minecraft.empty() && a.minecraft != "ok"; });
      q.painel_voltou_s = painel_depois(volta, [](const Amostra& a) { return a.minecraft == "ok"; });
    }
  }

  std::printf("\n== quedas (segundos)\n%-12s %8s %6s %14s %14s %14s\n", "par", "em", "fora", "religou_depois",
              "painel_caiu", "painel_voltou");
  double pior_religar = 0, pior_painel = 0;
  bool sem_religar = false, sem_painel = false;
  for (const Queda& q : quedas_) {
    std::printf("%-12s %8.1f %6.1f %14.3f %14.3f %14.3f\n", q.par.c_str(), q.t, q.fora_s, q.religou_s, q.painel_caiu_s,
                q.painel_voltou_s);
    sem_religar |= q.religou_s < 0;
    pior_religar = std::max(pior_religar, q.religou_s);
    if (q.par == "jogo_congelado") continue;  // shown; what is judged of a freeze is what the game got
    sem_painel |= q.painel_caiu_s < 0 || q.painel_voltou_s < 0;
    pior_painel = std::max({pior_painel, q.painel_caiu_s, q.painel_voltou_s});
  }

  // "entregues": those a connection of the program got; of the gifts and block requests, only
  // those sent with the game up as well (jogo_de_pe) are judged.
  std::printf("\n== eventos (presente e pedido contados no jogo)\n%-12s %10s %10s %12s %12s %10s\n", "tipo", "enviados",
              "entregues", "tratados", "perdidos", "em_dobro");
  long long perdidos_total = 0, dobro_total = 0, pedidos_julgados = 0;
  std::string exemplos;
  for (const std::string tipo : {"comentario", "seguir", "twitch", "presente", "pedido"}) {
    const bool no_jogo = tipo == "presente" || tipo == "pedido";
    long long enviados = 0, entregues = 0, tratados = 0, perdidos = 0, dobro = 0;
    for (const Enviado& e : enviados_) {
      if (e.tipo != tipo) continue;
      ++enviados;
      const auto it = feitos[tipo].find(e.id);
      const int vezes = it == feitos[tipo].end() ? 0 : it->second;
      const bool antes_de_encher = tipo != "comentario" || ultimo_comentario < 0 ||
                                   std::atoll(e.id.c_str() + 1) <= ultimo_comentario;
      const bool julgado = e.entregue && (!no_jogo || jogo_de_pe(e.t)) && antes_de_encher;
      entregues += julgado;
      tratados += vezes > 0;
      perdidos += julgado && vezes == 0;
      if (julgado && vezes == 0 && perdidos <= 5) {
        exemplos += " " + e.id + "@" + std::to_string(e.t).substr(0, 6) + "s";
        // What the program said of it, to tell a refusal from a loss.
        const std::string de = "de " + e.id + " ";
        for (auto i = saida.find(de); i != std::string::npos && perdidos <= 2; i = saida.find(de, i + 1)) {
          const auto a = saida.rfind('\n', i), z = saida.find('\n', i);
          std::printf("  %s\n", saida.substr(a == std::string::npos ? 0 : a + 1, z - (a == std::string::npos ? 0 : a + 1)).c_str());
        }
      }
      dobro += julgado && vezes > 1;
      if (tipo == "pedido") pedidos_julgados += julgado && vezes == 1;
    }
    perdidos_total += perdidos;
    dobro_total += dobro;
    std::printf("%-12s %10lld %10lld %12lld %12lld %10lld\n", tipo.c_str(), enviados, entregues, tratados, perdidos, dobro);
  }
  if (!exemplos.empty()) std::printf("perdidos (os primeiros de cada tipo):%s\n", exemplos.c_str());
  // Each request places its blocks through fills that name its own marker.
  std::printf("pedidos com fill no jogo: %zu (julgados: %lld)\n", marcadores_com_fill.size(), pedidos_julgados);

  long long combos_esperados = 0, combos_fechados = 0, sem_fim = 0, sem_fim_fechados = 0, combos_errados = 0;
  long long combos_no_jogo = 0;
  for (const Combo& c : combos_) {
    const auto n = c.esperado();
    if (!n) continue;
    ++combos_esperados;
    const bool fim_entregue = c.com_fim && c.avisos.back().second;
    if (!fim_entregue) ++sem_fim;
    const auto linhas = ids_em(saida, "PRESENTE: " + c.id + " mandou 'Rosa' x", " ");
    bool certo = linhas.size() == 1 && linhas.begin()->first == std::to_string(*n) && linhas.begin()->second == 1;
    // One action per gift at the game, when the game was up for each notice and for the close by
    // time of one without its end.
    const bool julgar_jogo =
        std::all_of(c.quando.begin(), c.quando.end(), jogo_de_pe) && (fim_entregue || jogo_de_pe(c.quando.back() + 120));
    if (julgar_jogo) {
      ++combos_no_jogo;
      const auto it = feitos["presente"].find(c.id);
      const int acoes = it == feitos["presente"].end() ? 0 : it->second;
      if (acoes != *n) {
        certo = false;
        std::printf("combo %s: %d ações no jogo para x%d\n", c.id.c_str(), acoes, *n);
      }
    }
    combos_fechados += certo;
    if (!fim_entregue) sem_fim_fechados += certo;
    combos_errados += !certo;
  }
  std::printf("\n== combos\n%10s %10s %12s %20s %10s\n", "enviados", "fechados", "sem_o_fim", "sem_o_fim_fechados",
              "errados");
  std::printf("%10lld %10lld %12lld %20lld %10lld (%lld contados também no jogo)\n", combos_esperados, combos_fechados,
              sem_fim, sem_fim_fechados, combos_errados, combos_no_jogo);

  std::printf("\n== por minuto\n%7s %10s %12s %10s %8s %12s\n", "minuto", "enviados", "memoria_mb", "troca_mb", "threads",
              "descritores");
  for (const Minuto& m : minutos_)
    std::printf("%7d %10lld %12.1f %10.1f %8d %12d\n", m.minuto, m.enviados, m.memoria_mb, m.troca_mb, m.threads,
                m.descritores);
  std::fflush(stdout);

  st.counters["quedas"] = static_cast<double>(quedas_.size());
  st.counters["pior_religar_s"] = sem_religar ? -1 : pior_religar;
  st.counters["pior_painel_s"] = sem_painel ? -1 : pior_painel;
  st.counters["perdidos_conectado"] = static_cast<double>(perdidos_total);
  st.counters["em_dobro"] = static_cast<double>(dobro_total);
  st.counters["combos"] = static_cast<double>(combos_esperados);
  st.counters["combos_errados"] = static_cast<double>(combos_errados);
  st.counters["combos_no_jogo"] = static_cast<double>(combos_no_jogo);
  st.counters["pedidos_julgados"] = static_cast<double>(pedidos_julgados);
  st.counters["pedidos_com_fill"] = static_cast<double>(marcadores_com_fill.size());
  st.counters["congelamentos"] =
      static_cast<double>(std::count_if(quedas_.begin(), quedas_.end(), [](const Queda& q) { return q.par == "jogo_congelado"; }));
  if (!minutos_.empty()) {
    // After the first minute (caches, the catalogue, the pools filling), against the last.
    const Minuto& a = minutos_.size() > 2 ? minutos_[1] : minutos_.front();
    const Minuto& b = minutos_.back();
    st.counters["memoria_inicio_mb"] = a.memoria_mb;
    st.counters["memoria_fim_mb"] = b.memoria_mb;
    st.counters["threads_inicio"] = a.threads;
    st.counters["threads_fim"] = b.threads;
    st.counters["descritores_inicio"] = a.descritores;
    st.counters["descritores_fim"] = b.descritores;
    int threads_max = 0;
    for (const Minuto& m : minutos_) threads_max = std::max(threads_max, m.threads);
    st.counters["threads_max"] = threads_max;
    // The memory once it has settled, at minute 10: what grows after it is a leak. A shorter run
    // has none to judge (-1).
    double dez = -1;
    for (const Minuto& m : minutos_)
      if (m.minuto >= 10) {
        dez = m.memoria_mb;
        break;
      }
    st.counters["memoria_10min_mb"] = dez;
  }
}

void soak(benchmark::State& st) {
  const double duracao_s = 60.0 * static_cast<double>(bench::do_ambiente("VANTIRO_SOAK_MINUTOS", 3));
  const double queda_s = static_cast<double>(bench::do_ambiente("VANTIRO_SOAK_QUEDA_S", 60));
  const double fora_s = static_cast<double>(bench::do_ambiente("VANTIRO_SOAK_FORA_S", 10));
  for (auto _ : st) {
    pares::StreamerbotFalso sb;
    apoio::PastaTemporaria casa;
    const int painel = pares::porta_livre();
    teste::OpcoesProgramaReal op = bench::opcoes_estrada(casa);
    op.acoes = "[Rosa]\nsay rosa de {nickname}\n";
    op.extra["iniciar_ao_abrir"] = true;
    op.extra["painel_modo"] = "janela";
    op.extra["painel_porta"] = painel;
    op.extra["streamerbot"] = {{"porta", sb.porta()}, {"ligado", false}};
    // The chat reads Twitch through Streamer.bot; TikFinity has the live road alone, so that an
    // event TikFinity delivered is one the live road got.
    op.extra["chat"] = {{"ligado", true}, {"plataformas", {"twitch"}}, {"desligadas", {"tiktok"}}};
    op.extra["modulos_ativos"] = {{"chat", true}, {"eventos_plat", false}};
    std::atomic<Soak*> soak_{nullptr};
    op.preparar_jogo = [&soak_](pares::ModJogo& jogo) {
      jogo.padrao(pares::ModJogo::ok("1"));
      jogo.rotas([&soak_](const pares::Pedido& p) -> std::optional<pares::Resposta> {
        if (Soak* s = soak_.load()) s->pedido_do_jogo(p);
        return std::nullopt;
      });
    };
    teste::ProgramaReal pr(op);
    if (const std::string e = bench::esperar_partida(pr); !e.empty()) {
      st.SkipWithError(e.c_str());
      return;
    }
    if (!sb.esperar_pedidos("Subscribe", 3, 60s)) {
      st.SkipWithError("o chat não se inscreveu no Streamer.bot");
      return;
    }
    std::printf("carga da máquina antes: %s", apoio::ler_arquivo("/proc/loadavg").c_str());
    Soak s(pr, sb, painel, duracao_s, queda_s, fora_s);
    soak_ = &s;
    s.rodar();
    // The last streaks without their end close 120 s after their last notice.
    std::this_thread::sleep_for(5s);
    std::printf("carga da máquina depois: %s", apoio::ler_arquivo("/proc/loadavg").c_str());
    s.relatar(st);
    soak_ = nullptr;
    for (const std::string& f : s.falhas()) std::printf("FALHA DO SOAK: %s\n", f.c_str());
    if (!s.falhas().empty()) st.SkipWithError(s.falhas().front().c_str());
  }
}
BENCHMARK(soak)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
