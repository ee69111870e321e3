// The real program against a fake game mod and a fake TikFinity: a fresh data folder whose
// settings point the game at the one and the live at the other, started at once; Ctrl+C (on
// Windows the console's "sair") when the test ends.
#pragma once
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <string_view>
#include <vector>

#ifndef _WIN32
#include <signal.h>
#endif

#include "apoio/processo.hpp"
#include "apoio/soquete.hpp"
#include "pares/mod_jogo.hpp"
#include "pares/tikfinity_falso.hpp"
#include "principal/config/config.hpp"
#include "programa/dados/config_padrao.hpp"

namespace teste {

// Looks at `pronto` every 50 ms until it holds (true) or `limite` has passed (false).
inline bool esperar_que(const std::function<bool()>& pronto, std::chrono::milliseconds limite) {
  const auto fim = std::chrono::steady_clock::now() + limite;
  while (!pronto()) {
    if (std::chrono::steady_clock::now() > fim) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

#ifdef _WIN32
// Windows shows no other process's environment: a copy a restart started is known by its parent,
// the copy that restarted (the system keeps the parent's id after it ends), and by its program.
inline bool terminou(long pid) { return apoio::processo_terminou(pid); }
#else
// The processes of this user whose environment names this data folder (a copy a restart started
// runs apart from the test, and only its environment ties it to the test).
inline std::vector<long> copias_na_pasta(const std::filesystem::path& dados) {
  std::vector<long> r;
  const std::string marca = "QZV_PASTA_DADOS=" + dados.string();
  std::error_code ec;
  for (const auto& d : std::filesystem::directory_iterator("/proc", ec)) {
    const std::string nome = d.path().filename().string();
    if (nome.empty() || nome.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream f(d.path() / "environ", std::ios::binary);
    std::string env((std::istreambuf_iterator<char>(f)), {});
    for (std::size_t p = 0; p < env.size();) {
      const std::size_t fim = env.find('\0', p);
      if (env.compare(p, (fim == std::string::npos ? env.size() : fim) - p, marca) == 0) {
        r.push_back(std::stol(nome));
        break;
      }
      if (fim == std::string::npos) break;
      p = fim + 1;
    }
  }
  return r;
}

// The process has ended (gone, or only waiting for its parent to collect it).
inline bool terminou(long pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
  std::string st;
  if (!std::getline(f, st)) return true;
  const auto p = st.rfind(')');
  return p == std::string::npos || p + 2 >= st.size() || st[p + 2] == 'Z';
}
#endif

// The copies a restart of `antigo` (the program `programa`) started in this data folder.
inline std::vector<long> copias_reiniciadas(const std::filesystem::path& dados, long antigo,
                                            const std::string& programa) {
#ifdef _WIN32
  static_cast<void>(dados);
  return apoio::filhos_de(antigo, programa);
#else
  static_cast<void>(programa);
  std::vector<long> r;
  for (long p : copias_na_pasta(dados))
    if (p != antigo) r.push_back(p);
  return r;
#endif
}

// The copies a restart started in this data folder, other than `antigo`, once one shows up
// (empty when none did in `limite`).
inline std::vector<long> novas_copias(const std::filesystem::path& dados, long antigo,
                                      std::chrono::milliseconds limite = std::chrono::seconds(30),
                                      const std::string& programa = apoio::CAMINHO_VANTIRO) {
  std::vector<long> novas;
  const auto fim = std::chrono::steady_clock::now() + limite;
  while (novas.empty() && std::chrono::steady_clock::now() < fim) {
    novas = copias_reiniciadas(dados, antigo, programa);
    if (novas.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return novas;
}

// Ends a copy that runs apart from the test as a person would (Linux: Ctrl+C; Windows, where it
// has no console: taskkill without /F, a WM_CLOSE to each of its windows), killing it when it does
// not listen; true when it ended as asked. A copy that has no window yet (its windows come from
// threads of their own, which a loaded Wine may start late) answers taskkill with an error and
// is asked again, as a person would, until one of its windows takes the request.
inline bool encerrar_copia(long pid) {
  const auto fim = std::chrono::steady_clock::now() + std::chrono::seconds(30);
#ifdef _WIN32
  int janelas = 0;
  while (!terminou(pid) && (janelas = apoio::fechar_como_taskkill(pid)) == 0 &&
         std::chrono::steady_clock::now() < fim)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
#else
  ::kill(static_cast<pid_t>(pid), SIGINT);
#endif
  while (!terminou(pid) && std::chrono::steady_clock::now() < fim)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  if (terminou(pid)) return true;
#ifdef _WIN32
  std::fprintf(stderr, "a cópia %ld não terminou em 30 s: %s\n", pid,
               janelas ? ("o pedido chegou a " + std::to_string(janelas) + " janela(s) dela").c_str()
                       : "nenhuma janela dela recebeu o pedido");
  apoio::matar_processo(pid);
#else
  std::fprintf(stderr, "a cópia %ld não terminou em 30 s depois do Ctrl+C\n", pid);
  ::kill(static_cast<pid_t>(pid), SIGKILL);
#endif
  return false;
}

// Points every peer the settings may reach and leave unnamed at this test's closed port, whatever
// modules the test turns on: a Streamer.bot, TikFinity or game of the machine on their default
// ports never hears a test's program. A peer the test named stays as it is.
inline void pares_so_do_teste(nlohmann::ordered_json& cfg) {
  const std::string fechada = std::to_string(apoio::porta_fechada());
  if (!cfg.contains("tikfinity_ws")) cfg["tikfinity_ws"] = "ws://127.0.0.1:" + fechada + "/";
  if (!cfg.contains("minecraft_api")) cfg["minecraft_api"] = "http://127.0.0.1:" + fechada;
  auto& sb = cfg["streamerbot"];
  if (!sb.is_object()) {
    sb = programa::DEFAULT_CONFIG().at("streamerbot");
    sb["porta"] = apoio::porta_fechada();
  } else if (!sb.contains("porta")) {
    sb["porta"] = apoio::porta_fechada();
  }
}

// A test that starts the program on settings of its own (or none): its `config.json` in `dados`
// (an empty one when there is none) with every unnamed peer at the closed port, as above.
inline void config_com_pares_do_teste(const std::filesystem::path& dados) {
  const auto arquivo = dados / "config.json";
  nlohmann::ordered_json cfg = nlohmann::ordered_json::object();
  if (std::ifstream f(arquivo); f) cfg = nlohmann::ordered_json::parse(f);
  pares_so_do_teste(cfg);
  std::ofstream(arquivo) << cfg.dump(2);
}

// The diary's flagged lines ("!!" after the time) from byte `de` on.
inline std::vector<std::string> linhas_marcadas(const std::string& diario, std::size_t de) {
  std::vector<std::string> r;
  for (std::size_t i = diario.find('\n', de > 0 ? de - 1 : 0); i != std::string::npos && i + 1 < diario.size();
       i = diario.find('\n', i + 1)) {
    const std::size_t fim = diario.find('\n', i + 1);
    const std::string linha = diario.substr(i + 1, fim == std::string::npos ? std::string::npos : fim - i - 1);
    const auto t = linha.find(' ');
    if (t != std::string::npos && linha.compare(t + 1, 2, "!!") == 0) r.push_back(linha);
  }
  return r;
}

// Lines as one text, each ended by a line break (for a failure's message).
inline std::string juntar_linhas(const std::vector<std::string>& v) {
  std::string r;
  for (const auto& l : v) r += l + "\n";
  return r;
}

// Every member has its default, so that an initializer names only what it sets.
struct OpcoesProgramaReal {
  nlohmann::ordered_json extra = nlohmann::ordered_json::object();  // more settings, or replacements
  std::string acoes{};                                              // acoes_presentes.txt; empty: none
  std::optional<pares::Resposta> jogo_padrao{};                     // the fake game's usual answer
  std::optional<std::string> jogo_info{};                           // what GET /v1/server answers
  std::function<void(const std::filesystem::path& dados)> antes_de_abrir{};  // more files, before start
  std::function<void(pares::ModJogo& jogo)> preparar_jogo{};  // the fake game's script, before start
  bool tikfinity_todas = false;  // the fake TikFinity serves every connection, not just the newest
  std::string subpasta_dados{};  // the data folder is this folder inside the temporary one (UTF-8)
  std::string binario = apoio::CAMINHO_VANTIRO;  // the program to start (benchmarks compare builds)
  std::map<std::string, std::string> ambiente{};  // more environment for the program
  apoio::SaltosDoRelogio* saltos = nullptr;       // the program on a clock the test moves forward
};

struct ProgramaReal {
  apoio::PastaTemporaria dados;
  std::filesystem::path pasta_dados;  // dados, or its subfolder
  pares::ModJogo jogo;
  pares::TikFinityFalso tf;
  std::unique_ptr<apoio::Processo> p;

  explicit ProgramaReal(const OpcoesProgramaReal& op = {}) {
    if (op.jogo_padrao) jogo.padrao(*op.jogo_padrao);
    if (op.jogo_info) jogo.info(*op.jogo_info);
    if (op.preparar_jogo) op.preparar_jogo(jogo);
    tf.todas_as_conexoes(op.tikfinity_todas);
    nlohmann::ordered_json cfg{{"versao_config", principal::VERSAO_CONFIG_ATUAL},
                               {"jogador", "Streamer01"},
                               {"minecraft_api", jogo.base()},
                               {"tikfinity_ws", tf.url()},
                               {"painel_modo", "desligado"},
                               {"segundos_entre_pedidos", 0},
                               // The unified chat keeps a TikFinity connection of its own; the fake
                               // sends to its newest connection, so tests of the live road leave the
                               // chat off unless they ask for it.
                               {"modulos_ativos", {{"chat", false}}}};
    for (auto& [k, v] : op.extra.items()) cfg[k] = v;
    pares_so_do_teste(cfg);
    pasta_dados = dados.caminho();
    if (!op.subpasta_dados.empty()) {
      pasta_dados /= std::filesystem::path(std::u8string(op.subpasta_dados.begin(), op.subpasta_dados.end()));
      std::filesystem::create_directories(pasta_dados);
    }
    std::ofstream(pasta_dados / "config.json") << cfg.dump(2);
    if (!op.acoes.empty()) std::ofstream(pasta_dados / "acoes_presentes.txt") << op.acoes;
    if (op.antes_de_abrir) op.antes_de_abrir(pasta_dados);
    auto o = apoio::opcoes_vantiro(pasta_dados);
    o.ambiente["XDG_RUNTIME_DIR"] = dados.caminho().string();
    for (const auto& [k, v] : op.ambiente) o.ambiente[k] = v;
    if (op.saltos) op.saltos->preparar(o);
    binario_ = op.saltos ? std::string(apoio::CAMINHO_VANTIRO_RELOGIO) : op.binario;
    opcoes_ = o;
    p = std::make_unique<apoio::Processo>(binario_, opcoes_);
  }
  ~ProgramaReal() {
    using namespace std::chrono_literals;
    if (p && !p->esperar(0ms)) {
      try {
        apoio::pedir_para_sair(*p);
      } catch (...) {
        // Its input is already closed: the process helper ends it.
      }
      p->esperar(10s);
    }
    // A copy a restart started is ended too, also when the test stopped before it did.
    for (long outra : copias_reiniciadas(pasta_dados, p ? p->pid() : -1, binario_)) encerrar_copia(outra);
  }
  ProgramaReal(const ProgramaReal&) = delete;
  ProgramaReal& operator=(const ProgramaReal&) = delete;

 private:
  std::string binario_;
  apoio::Processo::Opcoes opcoes_;

 public:

  // Ends the program at once, as a power cut or a killed process would (no closing lines, nothing
  // saved at exit), then (after `enquanto_fechado`, what happens while it is down) opens it again
  // on the same data folder and settings.
  void derrubar_e_abrir_de_novo(const std::function<void()>& enquanto_fechado = {}) {
    using namespace std::chrono_literals;
    p->sinal(SIGKILL);
    p->esperar(30s);
    if (enquanto_fechado) enquanto_fechado();
    p = std::make_unique<apoio::Processo>(binario_, opcoes_);
  }

  std::string contexto() const { return "\n--- saída:\n" + p->saida() + "\n--- erros:\n" + p->erros(); }
  // The program's diary as it stands; waits until it holds `trecho` (false when the time ran out).
  std::string diario() const { return apoio::ler_texto(dados.caminho() / "registro.txt"); }
  bool no_diario(std::string_view trecho, std::chrono::milliseconds limite = std::chrono::seconds(60)) const {
    const auto fim = std::chrono::steady_clock::now() + limite;
    while (std::chrono::steady_clock::now() < fim) {
      if (diario().find(trecho) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }
};

}  // namespace teste
