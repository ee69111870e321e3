#include "principal/jogo/canal_jogo.hpp"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <mutex>

#include "nucleo/pool.hpp"
#include "plataforma/http_cliente.hpp"
#include "plataforma/http_laco.hpp"
#include "principal/config/jogador.hpp"
#include "principal/jogo/corrige_dano.hpp"
#include "nucleo/numeros.hpp"
#include "principal/jogo/leitura_cfg.hpp"
#include "nucleo/regex.hpp"
#include "programa/minecraft/recusa_jogo.hpp"

namespace principal {

namespace {

std::shared_ptr<const PonteBedrock> ponte() { return ponte_bedrock(); }

bool ponte_ativa(const std::shared_ptr<const PonteBedrock>& p) { return p && p->ativo && p->ativo(); }

std::string base_api(const json& cfg) {
  auto it = cfg.find(std::string_view("minecraft_api"));  // as a view: lengths compared first
  return it == cfg.end() ? std::string("http://127.0.0.1:4567") : texto_valor(*it);
}

// The API's address without its closing slashes, then `path`: one text, made once.
std::string url_api(const json& cfg, std::string_view path) {
  auto it = cfg.find(std::string_view("minecraft_api"));
  std::string outra;
  std::string_view base = "http://127.0.0.1:4567";
  if (it != cfg.end()) {
    if (it->is_string()) {
      base = it->get_ref<const std::string&>();  // read where it is
    } else {
      outra = texto_valor(*it);
      base = outra;
    }
  }
  while (!base.empty() && base.back() == '/') base.remove_suffix(1);
  std::string url;
  url.reserve(base.size() + path.size());
  url.append(base).append(path);
  return url;
}

std::string sem_barras_iniciais(std::string_view c) {
  while (!c.empty() && c.front() == '/') c.remove_prefix(1);
  return std::string(c);
}

const nucleo::Regex& POS_RE() {
  static const nucleo::Regex re(
      R"(\[\s*(-?\d+(?:\.\d+)?)d\s*,\s*(-?\d+(?:\.\d+)?)d\s*,\s*(-?\d+(?:\.\d+)?)d\s*\])");
  return re;
}

}  // namespace

std::string jogador_cmd(const json& cfg) { return nick_para_comando(texto_valor(cfg.at(std::string_view("jogador")))); }

bool jogo_no_bedrock() { return ponte_ativa(ponte()); }

std::optional<double> jogo_bedrock_calado_desde() {
  const auto p = ponte();
  if (!ponte_ativa(p) || !p->calado_desde) return std::nullopt;
  return p->calado_desde();
}

namespace {

// The API call as an HTTP request: a probe (GET) without a command, else a form POST.
plataforma::PedidoHttp pedido_api(const json& cfg, std::string_view path,
                                  std::optional<std::string_view> command, std::chrono::milliseconds tempo) {
  std::string url = url_api(cfg, path);
  // Made in place: no empty request built first and then overwritten.
  plataforma::PedidoHttp pedido = command ? plataforma::pedido_formulario(std::move(url), {{"command", *command}})
                                          : plataforma::PedidoHttp{};
  if (!command) {
    pedido.metodo = "GET";
    pedido.url = std::move(url);
  }
  auto chave = cfg.find(std::string_view("minecraft_api_key"));
  if (chave != cfg.end() && nucleo::verdadeiro(*chave)) pedido.cabecalhos.emplace_back("key", texto_valor(*chave));
  pedido.tempo_conexao = tempo;
  pedido.tempo_sem_dados = tempo;
  pedido.sem_cabecalhos = true;  // the channel reads the status and the body
  return pedido;
}

std::string texto_resposta(const plataforma::RespostaHttp& r) {
  // A mod that answers in UTF-16 or Latin-1 is read as its text: a refusal in it stays one, and its
  // accents are not lost to the replacement character.
  auto lido = programa::minecraft::texto_da_resposta(r.corpo);
  std::string texto = lido ? std::move(*lido) : r.texto();
  // Only a 2xx is the mod's answer: a redirect goes to something that is not the mod.
  if (r.status < 200 || r.status >= 300) return "HTTP " + std::to_string(r.status) + " erro: " + texto;
  return texto;
}

// A command's reply that began and ended early is a reply, not the game's silence: the game took
// the command. Its code, with the channel's words for the diary.
std::string resposta_cortada(const plataforma::ErroHttp& e) {
  return std::string(programa::minecraft::RESPOSTA_CORTADA) + " " + e.what();
}

// A reply cut short, or one past the bound on a reply whose rest was never read: either way the
// game took the command.
bool cortada(const plataforma::ErroHttp& e) { return e.cortada() || e.tipo() == plataforma::ErroHttp::Tipo::limite; }

// The protection's rewriting of the line: with the pack's tags while the pack is alive, with the
// game's own commands until then; nothing when no rewriting is there. `texto` is the line as a
// text when the caller has one (no copy made then). Throws ComandoRecusado as proteger_cmd does.
std::optional<std::string> reescrita_protegida(std::string_view command, const std::string* texto = nullptr) {
  const std::shared_ptr<const ServicosProtecao> s = servicos_protecao();
  if (!s) return std::nullopt;
  try {
    const auto& f = s->protecao_ok && s->protecao_ok() ? s->protecao_reescrever : s->protecao_sem_pacote;
    if (f) {
      if (texto) return f(*texto);
      // The line as a text in this thread's room, which the next command reuses: no allocation.
      thread_local std::string linha;
      linha.assign(command);
      return f(linha);
    }
  } catch (const std::exception& e) {
    // A line the protection could not check never goes out as written: it could break the world.
    throw ComandoRecusado("ERRO a proteção não enviou o comando: " + std::string(e.what()));
  } catch (...) {
    throw ComandoRecusado("ERRO a proteção não enviou o comando: falha ao conferir a linha");
  }
  return std::nullopt;
}

// The lines of the structures that stand now, one entry per registration; the count lets every
// other command pass without the lock.
struct Estruturas {
  std::mutex m;
  std::vector<std::string> linhas;
  std::atomic<std::size_t> n{0};
};
Estruturas& estruturas() {
  static Estruturas e;
  return e;
}

bool linha_da_estrutura(std::string_view linha) {
  Estruturas& e = estruturas();
  if (e.n.load(std::memory_order_acquire) == 0) return false;
  std::lock_guard g(e.m);
  return std::find(e.linhas.begin(), e.linhas.end(), linha) != e.linhas.end();
}

// The command as it goes to the game: leading "/" removed, protection rewrite, damage correction.
// Nearly every line is sent as it came: then the answer is the caller's own text, read in place;
// a line that changes is kept in `feito`. `texto`: the line as a text when the caller has one.
std::string_view comando_final(std::string_view command, std::string& feito, const std::string* texto = nullptr) {
  while (!command.empty() && command.front() == '/') command.remove_prefix(1);
  if (linha_da_estrutura(command)) return command;
  // The protection reads the caller's text itself when no slash was taken off: no copy of it.
  if (texto && texto->size() != command.size()) texto = nullptr;
  if (auto r = reescrita_protegida(command, texto)) {
    feito = corrige_dano(std::move(*r));
    return feito;
  }
  if (command.find("damage") == std::string_view::npos) return command;  // corrige_dano's own test
  feito = corrige_dano(std::string(command));
  return feito;
}

}  // namespace

std::string mc_request(const json& cfg, std::string_view path,
                       const std::optional<std::string>& command, std::chrono::milliseconds tempo) {
  const auto p = ponte();
  if (ponte_ativa(p)) {
    if (path == "/v1/server" && p->info_v1) return p->info_v1();
    if (path == "/v1/server/exec" && command && p->exec) return p->exec(cfg, *command);
  }
  try {
    return texto_resposta(plataforma::http_executar_com_vaga(pedido_api(cfg, path, command, tempo)));
  } catch (const plataforma::ErroHttp& e) {
    if (command && cortada(e)) return resposta_cortada(e);
    throw;
  }
}

std::string proteger_cmd(const std::string& command) {
  if (auto r = reescrita_protegida(command, &command)) return std::move(*r);
  return command;
}

std::string mc_exec(const json& cfg, std::string_view command, std::chrono::milliseconds tempo) {
  const auto p = ponte();
  if (ponte_ativa(p) && p->exec) return p->exec(cfg, sem_barras_iniciais(command));
  std::string feito;
  std::string_view final;
  try {
    final = comando_final(command, feito);
  } catch (const ComandoRecusado& e) {
    return e.what();
  }
  return mc_request(cfg, "/v1/server/exec", std::string(final), tempo);
}

namespace {
boost::asio::awaitable<std::string> pela_ponte(std::shared_ptr<const json> cfg, std::string command,
                                               std::chrono::milliseconds tempo) {
  const auto p = ponte();
  if (p && p->exec_comecado) {
    // The line leaves from the loop when the link takes it at once: a worker wakes only to wait
    // for the game's answer, while the game reads the line.
    auto resto = p->exec_comecado(*cfg, sem_barras_iniciais(command));
    auto aw = nucleo::in_pool(std::move(resto));
    co_return co_await std::move(aw);
  }
  auto enviar = [cfg, command, tempo] { return mc_exec(*cfg, command, tempo); };
  auto aw = nucleo::in_pool(std::move(enviar));
  co_return co_await std::move(aw);
}

// An address beyond this computer's network, or https: libcurl on a worker.
boost::asio::awaitable<std::string> pelo_curl(plataforma::PedidoHttp pedido) {
  auto enviar = [pedido]() -> std::string {
    try {
      return texto_resposta(plataforma::http_executar(pedido));
    } catch (const plataforma::ErroHttp& e) {
      if (cortada(e)) return resposta_cortada(e);
      throw;
    }
  };
  auto aw = nucleo::in_pool(std::move(enviar));
  co_return co_await std::move(aw);
}

boost::asio::awaitable<std::string> pela_api(boost::asio::awaitable<plataforma::RespostaHttp> aw) {
  std::optional<std::string> dito;
  try {
    const plataforma::RespostaHttp r = co_await std::move(aw);
    co_return texto_resposta(r);
  } catch (const plataforma::ErroHttp& e) {
    if (!cortada(e)) throw;
    dito = resposta_cortada(e);
  }
  co_return std::move(*dito);
}

boost::asio::awaitable<std::string> ja_respondido(std::string texto) { co_return texto; }

boost::asio::awaitable<std::string> falhou(std::exception_ptr e) {
  std::rethrow_exception(e);
  co_return std::string();
}
}  // namespace

// Not a coroutine itself: the request is made here and handed to a small one, so the request and
// the rare paths' state do not sit in a frame of every command (one frame too large for Asio's
// recycled blocks). A failure still reaches the caller when it waits, as from a coroutine.
boost::asio::awaitable<std::string> mc_exec_no_laco(std::shared_ptr<const json> cfg, const std::string& command,
                                                    std::chrono::milliseconds tempo) {
  try {
    if (ponte_ativa(ponte())) return pela_ponte(std::move(cfg), std::string(command), tempo);
    std::string feito;
    std::string_view final;
    try {
      final = comando_final(command, feito, &command);
    } catch (const ComandoRecusado& e) {
      return ja_respondido(std::string(e.what()));
    }
    // The form's text is the request's only copy of the line.
    plataforma::PedidoHttp pedido = pedido_api(*cfg, "/v1/server/exec", final, tempo);
    if (!plataforma::http_no_laco_atende(pedido)) return pelo_curl(std::move(pedido));
    return pela_api(plataforma::http_no_laco(std::move(pedido)));
  } catch (...) {
    return falhou(std::current_exception());
  }
}

LinhasDaEstrutura::LinhasDaEstrutura(std::vector<std::string> linhas) : linhas_(std::move(linhas)) {
  Estruturas& e = estruturas();
  std::lock_guard g(e.m);
  e.linhas.insert(e.linhas.end(), linhas_.begin(), linhas_.end());
  e.n.store(e.linhas.size(), std::memory_order_release);
}

LinhasDaEstrutura::~LinhasDaEstrutura() {
  Estruturas& e = estruturas();
  std::lock_guard g(e.m);
  for (const auto& l : linhas_)
    if (auto it = std::find(e.linhas.begin(), e.linhas.end(), l); it != e.linhas.end()) e.linhas.erase(it);
  e.n.store(e.linhas.size(), std::memory_order_release);
}

namespace {
bool mod_desligado(const json& cfg) {
  return cfg.contains("usar_mod_vantiro") && !nucleo::verdadeiro(cfg["usar_mod_vantiro"]);
}
}  // namespace

namespace {
// The game folder the detector reads the mod's key from; none when it cannot be found.
std::optional<std::filesystem::path> pasta_do_jogo(const DetectorMod& d, const json& cfg) {
  try {
    if (d.pasta_jogo) return d.pasta_jogo(cfg);
  } catch (...) {
  }
  return std::nullopt;
}
}  // namespace

std::shared_ptr<ClienteMod> mod_vantiro(const json& cfg, const std::optional<std::string>& info_v1) {
  const auto p = ponte();
  if (ponte_ativa(p)) return p->cliente ? p->cliente() : nullptr;
  if (mod_desligado(cfg)) return nullptr;
  const std::shared_ptr<const DetectorMod> d = detector_mod();
  if (!d) return nullptr;
  const std::optional<std::filesystem::path> raiz = pasta_do_jogo(*d, cfg);
  try {
    if (!d->cliente) return nullptr;
    return d->cliente(base_api(cfg), raiz, info_v1);
  } catch (...) {
    return nullptr;
  }
}

std::optional<std::shared_ptr<ClienteMod>> mod_vantiro_sem_espera(const json& cfg) {
  // The Bedrock bridge's client is made in place (a look at the current game, no wait): a block
  // request on Bedrock takes no trip to a worker thread before its first command.
  if (const auto p = ponte(); ponte_ativa(p)) return p->cliente ? p->cliente() : nullptr;
  if (mod_desligado(cfg)) return std::shared_ptr<ClienteMod>();
  if (!detector_mod.ligado()) return std::nullopt;
  const std::shared_ptr<const DetectorMod> d = detector_mod();
  if (!d || !d->em_cache) return std::nullopt;
  try {
    return d->em_cache();
  } catch (...) {
    return std::nullopt;
  }
}

void renovar_mod_vantiro(const json& cfg) {
  if (ponte_ativa(ponte()) || mod_desligado(cfg) || !detector_mod.ligado()) return;
  const std::shared_ptr<const DetectorMod> d = detector_mod();
  if (!d || !d->fresco || !d->decidir || d->fresco(RENOVAR_MOD_VANTIRO_S)) return;
  const std::optional<std::filesystem::path> raiz = pasta_do_jogo(*d, cfg);
  try {
    d->decidir(base_api(cfg), raiz);
  } catch (...) {
    // The request decides on its own, as before.
  }
}

std::optional<Posicao> ler_posicao(std::string_view resposta) {
  auto m = POS_RE().search(resposta);
  if (!m) return std::nullopt;
  Posicao pos{};
  for (std::size_t i = 0; i < 3; ++i) {
    const std::string numero = m->grupo(i + 1);
    double v = 0;
    auto [fim, ec] = std::from_chars(numero.data(), numero.data() + numero.size(), v);
    if (ec != std::errc() || fim != numero.data() + numero.size()) return std::nullopt;
    pos[i] = v;
  }
  return pos;
}

std::optional<Posicao> get_player_pos(const json& cfg, std::chrono::milliseconds tempo) {
  return ler_posicao(mc_exec(cfg, "data get entity " + jogador_cmd(cfg) + " Pos", tempo));
}

std::string _rel(long long n) { return n == 0 ? "~" : "~" + std::to_string(n); }

std::string _rel(double n) { return n == 0.0 ? "~" : "~" + nucleo::repr_real(n); }

}  // namespace principal
