#include "programa/bedrock/conexao/bedrock_sessao.hpp"

#include <boost/system/system_error.hpp>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <limits>
#include <stdexcept>
#include <system_error>

#include "nucleo/cripto.hpp"
#include "nucleo/json.hpp"
#include "nucleo/numeros.hpp"
#include "nucleo/relogio.hpp"
#include "nucleo/texto.hpp"
#include "nucleo/threads.hpp"
#include "plataforma/soquete_prazo.hpp"
#include "programa/bedrock/conexao/bedrock_conexao.hpp"
#include "programa/bedrock/conexao/bedrock_cripto.hpp"

namespace programa::bedrock {
namespace {

// Compact JSON with text written as itself: what the game reads.
const nucleo::EstiloJson ESTILO_JOGO{-1, ",", ":", false, false, true};
// Waiting for a free request slot.
constexpr double PRAZO_VAGA = 10.0;
// Holding the send lock for the close frame: a game that stopped reading cannot hold fechar().
constexpr auto PRAZO_TRAVA_FECHAR = std::chrono::seconds(2);
// How long the reader waits for the game before it checks whether the session was closed.
constexpr double ESPERA_DO_LEITOR = 1.0;

// The connection ended under the reader (the game closed it, or sent a close frame).
struct ErroConexao : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A message that does not decode: counted and skipped, the session goes on.
struct MensagemIlegivel {
  std::string tipo;
};

// A mutex and its condition, shared with the clock's timers of the waits on it.
struct Sinal {
  std::mutex m;
  std::condition_variable cv;
};

// With `l` held on s->m: waits until pred() or until `segundos` pass on the program's clock (so a
// test's manual clock decides when a wait runs out). Returns pred().
template <class Pred>
bool esperar_no_relogio(const std::shared_ptr<Sinal>& s, std::unique_lock<std::mutex>& l, double segundos, Pred pred) {
  if (pred()) return true;
  if (!(segundos > 0)) return false;
  auto relogio = nucleo::relogio_compartilhado();
  auto venceu = std::make_shared<bool>(false);  // under s->m
  std::weak_ptr<Sinal> fraco = s;
  const auto id = relogio->agendar(segundos, [fraco, venceu] {
    if (auto forte = fraco.lock()) {
      {
        std::lock_guard g(forte->m);
        *venceu = true;
      }
      forte->cv.notify_all();
    }
  });
  s->cv.wait(l, [&] { return pred() || *venceu; });
  const bool ok = pred();
  l.unlock();
  relogio->desmarcar(id);
  l.lock();
  return ok;
}

// A request's id only tells its reply from the others on the same link (no secret: the game echoes
// it back), so the random source is asked once and each id adds a count to it; a fresh draw per
// request cost tens of µs on the command's way, cold. In the UUID version-4 form the game expects.
std::string novo_uuid4() {
  static const std::string base = nucleo::bytes_aleatorios(16);
  static std::atomic<std::uint64_t> contagem{0};
  std::string b = base;
  // Into the last seven bytes: the variant bits of byte 8 never meet the count.
  std::uint64_t n = contagem.fetch_add(1, std::memory_order_relaxed);
  for (int i = 15; i >= 9; --i, n >>= 8) b[i] = static_cast<char>(static_cast<unsigned char>(b[i]) ^ (n & 0xFF));
  b[6] = static_cast<char>((static_cast<unsigned char>(b[6]) & 0x0F) | 0x40);
  b[8] = static_cast<char>((static_cast<unsigned char>(b[8]) & 0x3F) | 0x80);
  std::string h = nucleo::hex(b);
  return h.substr(0, 8) + "-" + h.substr(8, 4) + "-" + h.substr(12, 4) + "-" + h.substr(16, 4) + "-" + h.substr(20);
}

json envelope(const std::string& rid, std::string_view proposito, json corpo) {
  json cab = json::object();
  cab["version"] = 1;
  cab["requestId"] = rid;
  cab["messagePurpose"] = std::string(proposito);
  cab["messageType"] = "commandRequest";
  json env = json::object();
  env["header"] = std::move(cab);
  env["body"] = std::move(corpo);
  return env;
}

// The body of a command request, run as the player.
json corpo_do_comando(const std::string& linha, int versao) {
  json corpo = json::object();
  corpo["version"] = versao;
  corpo["commandLine"] = linha;
  corpo["origin"] = json{{"type", "player"}};
  return corpo;
}

bool comeca_com_chave(std::string_view dados) {
  std::size_t i = 0;
  while (i < dados.size() && (dados[i] == ' ' || dados[i] == '\t' || dados[i] == '\n' || dados[i] == '\r' ||
                              dados[i] == '\v' || dados[i] == '\f'))
    ++i;
  return i < dados.size() && dados[i] == '{';
}

// The message as a JSON object when it reads as one (with a header that is an object or none).
std::optional<json> objeto_json_claro(const std::string& dados) {
  if (!nucleo::utf8_valido(dados)) return std::nullopt;
  try {
    json msg = nucleo::ler_json_limitado(dados, {MAX_MSG, 64, 10000});
    if (!msg.is_object()) return std::nullopt;
    if (auto it = msg.find("header"); it != msg.end() && !it->is_null() && !it->is_object()) return std::nullopt;
    return msg;
  } catch (const nucleo::ErroJson&) {
    return std::nullopt;
  }
}

std::uint64_t grande_endian(std::string_view b) {
  std::uint64_t v = 0;
  for (unsigned char c : b) v = (v << 8) | c;
  return v;
}

// str() of a reply member as the texts show it: None for an absent one.
std::string texto_de_membro(const json& corpo, const char* nome, const char* ausente) {
  auto it = corpo.find(nome);
  if (it == corpo.end() || it->is_null()) return ausente;
  return nucleo::str_python(*it);
}

}  // namespace

// --- Pendente ------------------------------------------------------------------------------------

struct Pendente::Estado : Sinal {
  bool definido = false;
  std::optional<json> resposta;
  double enviado_em = 0;
  std::optional<double> recebido_em;
  // Run on the reader, with the reply, before the record is set (the encryption switch).
  std::function<void(const json&)> ao_casar;
};

Pendente::Pendente() : e_(std::make_shared<Estado>()) { e_->enviado_em = nucleo::relogio().monotonico(); }
Pendente::~Pendente() = default;

bool Pendente::definido() const {
  std::lock_guard g(e_->m);
  return e_->definido;
}

bool Pendente::esperar(double segundos) const {
  std::unique_lock l(e_->m);
  return esperar_no_relogio(e_, l, segundos, [&] { return e_->definido; });
}

std::optional<json> Pendente::resposta() const {
  std::lock_guard g(e_->m);
  return e_->resposta;
}

double Pendente::enviado_em() const {
  std::lock_guard g(e_->m);
  return e_->enviado_em;
}

std::optional<double> Pendente::recebido_em() const {
  std::lock_guard g(e_->m);
  return e_->recebido_em;
}

// --- Sessao --------------------------------------------------------------------------------------

struct Sessao::Interno {
  std::unique_ptr<Conexao> con;
  // Received bytes not yet consumed start at `ini` (the front is dropped now and then, not per read).
  std::string buf;
  std::size_t ini = 0;

  // Held for every write to the socket, while enciphering, and while the cipher is installed.
  std::timed_mutex trava_envio;
  // Guards shutting down and closing the socket, so neither meets a descriptor already reused.
  std::mutex trava_sock;
  bool sock_aberto = true;
  bool sock_encerrado = false;

  std::mutex trava_pend;
  std::map<std::string, std::shared_ptr<Pendente>> pendentes;

  std::shared_ptr<Sinal> vagas_sinal = std::make_shared<Sinal>();
  int vagas = LIMITE_EM_VOO;  // under vagas_sinal->m

  std::shared_ptr<Sinal> eventos_sinal = std::make_shared<Sinal>();
  std::deque<json> eventos;  // under eventos_sinal->m

  std::unique_ptr<Cifra> cifra_dona;  // under trava_envio
  std::atomic<Cifra*> cifra{nullptr};
  bool cifrando_entrada = false;  // the reader's alone

  std::shared_ptr<Sinal> fim_sinal = std::make_shared<Sinal>();
  std::atomic<bool> fechada{false};
  std::mutex trava_motivo;
  std::string motivo;
  bool leitor_iniciado = false;

  void devolver_vaga() {
    {
      std::lock_guard g(vagas_sinal->m);
      if (vagas < LIMITE_EM_VOO) ++vagas;
    }
    vagas_sinal->cv.notify_one();
  }

  // A request that did not go out: its record leaves, and its slot comes back unless a reply or
  // the end took the record first.
  void esquecer(const std::string& rid) {
    bool tirou;
    {
      std::lock_guard g(trava_pend);
      tirou = pendentes.erase(rid) > 0;
    }
    if (tirou) devolver_vaga();
  }

  void fechar_soquete() {
    std::lock_guard g(trava_sock);
    if (!sock_aberto) return;
    boost::system::error_code ec;
    con->sock.close(ec);
    sock_aberto = false;
  }
};

std::string caminho_de(std::string_view primeira_linha) {
  // split(" "): the second item, which is empty when two spaces follow the method.
  auto p = primeira_linha.find(' ');
  if (p == std::string_view::npos) return {};
  const auto resto = primeira_linha.substr(p + 1);
  // Walked by hand: GCC 12 for Windows warns falsely on the memchr of resto.find here.
  std::size_t fim = 0;
  while (fim < resto.size() && resto[fim] != ' ') ++fim;
  return std::string(resto.substr(0, fim));
}

Sessao::Sessao(std::unique_ptr<Conexao> sock, std::pair<std::string, int> endereco, std::string primeira_linha,
               std::map<std::string, std::string> cabecalhos, std::string protocolo, Registro registro,
               int versao_comando)
    : in_(std::make_unique<Interno>()),
      endereco_(std::move(endereco)),
      primeira_linha_(std::move(primeira_linha)),
      cabecalhos_(std::move(cabecalhos)),
      protocolo_(std::move(protocolo)),
      versao_comando_(versao_comando),
      reg_(std::move(registro)),
      caminho_(caminho_de(primeira_linha_)) {
  in_->con = std::move(sock);
}

Sessao::~Sessao() {
  _encerrar();
  if (leitor_.joinable()) {
    // The reader holds no reference to its session, so it never ends up here; were a log hook to
    // drop the last one, waiting for itself would hang.
    if (leitor_.get_id() == std::this_thread::get_id())
      leitor_.detach();
    else
      leitor_.join();
  }
  std::lock_guard g(in_->trava_envio);
  in_->fechar_soquete();
}

void Sessao::iniciar_leitor(std::string resto) {
  if (in_->leitor_iniciado) return;
  in_->leitor_iniciado = true;
  in_->buf = std::move(resto);
  leitor_ = nucleo::iniciar_thread("bedrock-leitor", [this] { _ler_sempre(); });
}

void Sessao::_log(const std::string& txt) const {
  if (!reg_) return;
  try {
    reg_(txt);
  } catch (...) {
  }
}

// --- reading ---

std::string Sessao::_ler(std::size_t n) {
  auto& in = *in_;
  while (in.buf.size() - in.ini < n) {
    if (in.ini > 0 && in.ini >= in.buf.size() / 2) {
      in.buf.erase(0, in.ini);
      in.ini = 0;
    }
    const std::size_t antes = in.buf.size();
    in.buf.resize(antes + 65536);
    // The socket stays open while the reader runs: it is closed only after the reader ended.
    const auto nativo = static_cast<std::intptr_t>(in.con->sock.native_handle());
    std::size_t r = 0;
    for (;;) {
      try {
        r = plataforma::ler_com_prazo(nativo, in.buf.data() + antes, 65536, ESPERA_DO_LEITOR);
        break;
      } catch (const plataforma::PrazoSoquete&) {
        // Asio's blocking read did not always wake when the session was closed (under Wine the
        // session's end then waited for ever for its reader); this wait does, and is bounded too.
        if (in.fechada.load()) {
          in.buf.resize(antes);
          throw ErroConexao("o jogo fechou a conexão");
        }
      } catch (const std::system_error& e) {
        in.buf.resize(antes);
        throw ErroConexao(e.code().message());
      }
    }
    in.buf.resize(antes + r);
    if (r == 0) throw ErroConexao("o jogo fechou a conexão");
  }
  std::string s = in.buf.substr(in.ini, n);
  in.ini += n;
  if (in.ini == in.buf.size()) {
    in.buf.clear();
    in.ini = 0;
  }
  return s;
}

std::pair<std::optional<int>, std::string> Sessao::_quadro() {
  std::string pedacos;
  std::optional<int> op_ini;
  for (;;) {
    std::string h = _ler(2);
    const bool fin = (static_cast<unsigned char>(h[0]) & 0x80) != 0;
    const int op = static_cast<unsigned char>(h[0]) & 0x0F;
    const bool mascara = (static_cast<unsigned char>(h[1]) & 0x80) != 0;
    std::uint64_t n = static_cast<unsigned char>(h[1]) & 0x7F;
    if (n == 126)
      n = grande_endian(_ler(2));
    else if (n == 127)
      n = grande_endian(_ler(8));
    if (n > MAX_MSG) throw ErroBedrock("mensagem grande demais");
    // A client masks every frame (RFC 6455); one that does not is not the game's.
    if (!mascara) throw ErroBedrock("o jogo mandou um quadro sem máscara");
    // No extension was agreed, so the reserved bits have no meaning; control frames are short and
    // whole (RFC 6455 5.2, 5.5). A peer that breaks these is not the game.
    if ((static_cast<unsigned char>(h[0]) & 0x70) != 0) throw ErroBedrock("o jogo mandou um quadro com bits reservados");
    if (op != CONT && op != TXT && op != BIN && op != FECHAR && op != PING && op != PONG)
      throw ErroBedrock("o jogo mandou um quadro de tipo desconhecido");
    if (op >= FECHAR && (!fin || n > 125)) throw ErroBedrock("o jogo mandou um quadro de controle inválido");
    const bool dados_de_mensagem = op != PING && op != PONG && op != FECHAR;
    // The whole message is held to the limit, not just each frame.
    if (dados_de_mensagem && pedacos.size() + n > MAX_MSG) throw ErroBedrock("mensagem grande demais");
    std::string chave = _ler(4);
    std::string dados = n ? _ler(static_cast<std::size_t>(n)) : std::string();
    for (std::size_t i = 0; i < dados.size(); ++i) dados[i] = static_cast<char>(dados[i] ^ chave[i % 4]);

    if (op == PING) {
      _enviar_quadro(PONG, dados);
      continue;
    }
    if (op == PONG) continue;
    if (op == FECHAR) {
      std::string cod = dados.size() >= 2 ? std::to_string(grande_endian(std::string_view(dados).substr(0, 2))) : "None";
      throw ErroConexao("o jogo encerrou (código " + cod + ")");
    }
    if (op != CONT) op_ini = op;
    pedacos += dados;
    if (fin) return {op_ini, std::move(pedacos)};
  }
}

json Sessao::_abrir_mensagem(std::optional<int> op, std::string dados) {
  std::optional<json> claro;
  if (Cifra* c = in_->cifra.load(std::memory_order_acquire)) {
    // A text frame beginning with "{" is plain only when it reads as a JSON object: one ciphertext
    // in 256 begins with that byte too, and taking it as plain would put the stream out of step.
    if (!in_->cifrando_entrada && op != BIN && comeca_com_chave(dados)) claro = objeto_json_claro(dados);
    if (!in_->cifrando_entrada && !claro) in_->cifrando_entrada = true;
    if (in_->cifrando_entrada) dados = c->decifrar(dados);
  }
  if (claro) return std::move(*claro);
  if (!nucleo::utf8_valido(dados)) throw MensagemIlegivel{"UTF-8 inválido"};
  json msg;
  try {
    msg = nucleo::ler_json_limitado(dados, {MAX_MSG, 64, 10000});
  } catch (const nucleo::ErroJson&) {
    throw MensagemIlegivel{"JSON inválido"};
  }
  if (!msg.is_object()) throw MensagemIlegivel{"não é um objeto JSON"};
  if (auto it = msg.find("header"); it != msg.end() && !it->is_null() && !it->is_object())
    throw MensagemIlegivel{"cabeçalho não é um objeto"};
  return msg;
}

void Sessao::_despachar(json msg) {
  auto& in = *in_;
  std::string rid, proposito;
  if (auto it = msg.find("header"); it != msg.end() && it->is_object()) {
    if (auto r = it->find("requestId"); r != it->end() && r->is_string()) rid = r->get<std::string>();
    if (auto p = it->find("messagePurpose"); p != it->end() && p->is_string()) proposito = p->get<std::string>();
  }
  if (!rid.empty() && (proposito == "commandResponse" || proposito == "error" || proposito == "ws:encrypt")) {
    std::shared_ptr<Pendente> pend;
    {
      std::lock_guard g(in.trava_pend);
      if (auto it = in.pendentes.find(rid); it != in.pendentes.end()) {
        pend = std::move(it->second);
        in.pendentes.erase(it);
      }
    }
    if (pend) {
      std::function<void(const json&)> ao_casar;
      {
        std::lock_guard g(pend->e_->m);
        ao_casar = std::move(pend->e_->ao_casar);
      }
      if (ao_casar) {
        try {
          ao_casar(msg);
        } catch (...) {
          _log("falha ao tratar a resposta do jogo: " + nucleo::tipo_e_texto_atual());
        }
      }
      {
        std::lock_guard g(pend->e_->m);
        pend->e_->resposta = std::move(msg);
        pend->e_->recebido_em = nucleo::relogio().monotonico();
        pend->e_->definido = true;
      }
      pend->e_->cv.notify_all();
      in.devolver_vaga();
      return;
    }
  }
  {
    std::lock_guard g(in.eventos_sinal->m);
    if (in.eventos.size() >= MAX_EVENTOS) in.eventos.pop_front();
    in.eventos.push_back(std::move(msg));
  }
  in.eventos_sinal->cv.notify_one();
}

void Sessao::_ler_sempre() {
  auto& in = *in_;
  struct AoSair {
    Sessao* s;
    ~AoSair() {
      s->_encerrar();
      std::lock_guard g(s->in_->trava_envio);
      s->in_->fechar_soquete();
    }
  } ao_sair{this};

  auto guardar_motivo = [&](const std::exception& e) {
    std::string t = e.what();
    if (t.empty()) t = nucleo::nome_do_tipo(e);
    std::lock_guard g(in.trava_motivo);
    in.motivo = std::move(t);
  };
  try {
    while (!in.fechada.load()) {
      auto [op, dados] = _quadro();
      const std::size_t tam = dados.size();
      json msg;
      try {
        msg = _abrir_mensagem(op, std::move(dados));
      } catch (const MensagemIlegivel& e) {
        ++erros_leitura_;
        _log("mensagem ilegível do jogo (" + e.tipo + "); " + std::to_string(tam) + " bytes");
        continue;
      }
      ++recebidas_;
      _despachar(std::move(msg));
    }
  } catch (const ErroBedrock& e) {
    guardar_motivo(e);
  } catch (const ErroConexao& e) {
    guardar_motivo(e);
  } catch (const std::system_error& e) {
    guardar_motivo(e);
  } catch (const boost::system::system_error& e) {
    guardar_motivo(e);
  } catch (const plataforma::PrazoSoquete& e) {
    guardar_motivo(e);
  }
  // Anything else leaves the thread's body and reaches the report of failures that end a thread.
}

// --- writing ---

void Sessao::_escrever(std::string_view bytes) {
  auto& in = *in_;
  std::intptr_t nativo;
  {
    std::lock_guard g(in.trava_sock);
    if (!in.sock_aberto || in.sock_encerrado)
      throw std::system_error(std::make_error_code(std::errc::not_connected), "conexão com o jogo fechada");
    nativo = static_cast<std::intptr_t>(in.con->sock.native_handle());
  }
  // The socket is closed only under trava_envio, which the caller holds: `nativo` stays ours.
  try {
    plataforma::escrever_com_prazo(nativo, bytes, prazo_envio_.load());
  } catch (...) {
    // Part of a frame may have left: nothing written after it could be read, so the link ends.
    _encerrar();
    throw;
  }
}

void Sessao::_enviar_quadro(int opcode, std::string_view dados) {
  std::lock_guard g(in_->trava_envio);
  _escrever(montar_quadro(opcode, dados));
}

void Sessao::enviar_json(const json& obj) {
  std::string texto = nucleo::dumps(obj, ESTILO_JOGO);
  std::lock_guard g(in_->trava_envio);
  _escrever_texto(texto);
}

void Sessao::_escrever_texto(const std::string& texto) {
  // Enciphered and written under one hold of trava_envio: the stream's order is the order on the wire.
  if (in_->cifra_dona)
    _escrever(montar_quadro(BIN, in_->cifra_dona->cifrar(texto)));
  else
    _escrever(montar_quadro(TXT, texto));
}

// --- requests ---

std::shared_ptr<Pendente> Sessao::_pedido(std::string_view proposito, json corpo,
                                          std::function<void(const json&)> ao_casar) {
  auto& in = *in_;
  if (in.fechada.load()) throw ErroBedrock("conexão fechada");
  const std::string rid = novo_uuid4();
  {
    std::unique_lock l(in.vagas_sinal->m);
    if (!esperar_no_relogio(in.vagas_sinal, l, PRAZO_VAGA, [&] { return in.vagas > 0 || in.fechada.load(); }))
      throw TempoEsgotado("fila do jogo cheia");
    if (in.fechada.load()) throw ErroBedrock("conexão fechada");
    --in.vagas;
  }
  auto pend = std::make_shared<Pendente>();
  pend->e_->ao_casar = std::move(ao_casar);
  {
    std::lock_guard g(in.trava_pend);
    // The end takes every record under this lock after setting `fechada`: one entered later would
    // wait for nothing.
    if (in.fechada.load()) {
      in.devolver_vaga();
      throw ErroBedrock("conexão fechada");
    }
    in.pendentes[rid] = pend;
  }
  try {
    enviar_json(envelope(rid, proposito, std::move(corpo)));
  } catch (const std::exception& e) {
    in.esquecer(rid);
    throw ErroBedrock(std::string("falhou ao enviar: ") + e.what());
  }
  {
    std::lock_guard g(pend->e_->m);
    pend->e_->enviado_em = nucleo::relogio().monotonico();
  }
  return pend;
}

bool Sessao::_esquecer(const std::shared_ptr<Pendente>& pend) {
  int tirados = 0;
  {
    std::lock_guard g(in_->trava_pend);
    for (auto it = in_->pendentes.begin(); it != in_->pendentes.end();) {
      if (it->second == pend) {
        it = in_->pendentes.erase(it);
        ++tirados;
      } else {
        ++it;
      }
    }
  }
  for (int i = 0; i < tirados; ++i) in_->devolver_vaga();
  return tirados > 0;
}

std::shared_ptr<Pendente> Sessao::comando_sem_esperar(const std::string& linha, std::optional<int> versao) {
  return _pedido("commandRequest", corpo_do_comando(linha, versao.value_or(versao_comando_)));
}

namespace {
// The reply of a request that ran out of time, unless it was matched at that very moment: the
// record then is (or is about to be) set by whoever took it from the map.
std::optional<json> resposta_ou_nada(const std::shared_ptr<Pendente>& pend, double timeout,
                                     const std::function<bool()>& esquecer) {
  pend->esperar(timeout);
  if (auto r = pend->resposta()) return r;
  if (esquecer()) return std::nullopt;
  pend->esperar(std::numeric_limits<double>::infinity());
  return pend->resposta();
}
}  // namespace

std::shared_ptr<Pendente> Sessao::comando_se_couber(const std::string& linha) {
  auto& in = *in_;
  if (in.fechada.load()) return nullptr;
  const std::string rid = novo_uuid4();
  const std::string texto = nucleo::dumps(envelope(rid, "commandRequest", corpo_do_comando(linha, versao_comando_)), ESTILO_JOGO);
  if (texto.size() > MAX_SEM_ESPERAR) return nullptr;
  {
    std::lock_guard g(in.vagas_sinal->m);
    if (in.vagas <= 0 || in.fechada.load()) return nullptr;
    --in.vagas;
  }
  auto pend = std::make_shared<Pendente>();
  {
    std::lock_guard g(in.trava_pend);
    if (in.fechada.load()) {
      in.devolver_vaga();
      return nullptr;
    }
    in.pendentes[rid] = pend;
  }
  std::unique_lock envio(in.trava_envio, std::try_to_lock);
  bool cabe = false;
  if (envio) {
    std::lock_guard g(in.trava_sock);
    cabe = in.sock_aberto && !in.sock_encerrado &&
           plataforma::cabe_sem_esperar(static_cast<std::intptr_t>(in.con->sock.native_handle()));
  }
  if (!cabe) {
    // Nothing was enciphered or written: the stream is as it was, and the caller takes the way
    // that waits.
    in.esquecer(rid);
    return nullptr;
  }
  try {
    // Room was there and the frame is small: the socket takes it at once (were it not to, the
    // send deadline bounds the wait as for any frame).
    _escrever_texto(texto);
  } catch (const std::exception& e) {
    in.esquecer(rid);
    throw ErroBedrock(std::string("falhou ao enviar: ") + e.what());
  }
  envio.unlock();
  {
    std::lock_guard g(pend->e_->m);
    pend->e_->enviado_em = nucleo::relogio().monotonico();
  }
  return pend;
}

json Sessao::esperar_comando(const std::shared_ptr<Pendente>& pend, const std::string& linha, double timeout) {
  auto r = resposta_ou_nada(pend, timeout, [&] { return _esquecer(pend); });
  // The line was written: a link that ended since is no time-out, the game may have run it.
  if (!r && fechada())
    throw CaiuAposEnvio("a conexão caiu antes da resposta: " + nucleo::cortar(linha, 60));
  if (!r)
    throw TempoEsgotado("sem resposta em " + nucleo::fixo(timeout, 0) + " s: " + nucleo::cortar(linha, 60));
  return _corpo(*r);
}

json Sessao::comando(const std::string& linha, double timeout, std::optional<int> versao) {
  return esperar_comando(comando_sem_esperar(linha, versao), linha, timeout);
}

json Sessao::_corpo(const json& msg) {
  json corpo = json::object();
  if (auto it = msg.find("body"); it != msg.end() && it->is_object()) corpo = *it;
  std::string proposito;
  if (auto h = msg.find("header"); h != msg.end() && h->is_object())
    if (auto p = h->find("messagePurpose"); p != h->end() && p->is_string()) proposito = p->get<std::string>();
  corpo["_proposito"] = proposito;
  return corpo;
}

void Sessao::assinar(const std::string& nome_evento) {
  json corpo = json::object();
  corpo["eventName"] = nome_evento;
  enviar_json(envelope(novo_uuid4(), "subscribe", std::move(corpo)));
}

std::optional<json> Sessao::proximo_evento(double timeout) {
  auto& in = *in_;
  std::unique_lock l(in.eventos_sinal->m);
  if (!esperar_no_relogio(in.eventos_sinal, l, timeout, [&] { return !in.eventos.empty(); })) return std::nullopt;
  json ev = std::move(in.eventos.front());
  in.eventos.pop_front();
  return ev;
}

// --- the end ---

void Sessao::_encerrar() {
  auto& in = *in_;
  {
    std::lock_guard g(in.fim_sinal->m);
    if (in.fechada.exchange(true)) return;
  }
  in.fim_sinal->cv.notify_all();
  std::map<std::string, std::shared_ptr<Pendente>> tirados;
  {
    std::lock_guard g(in.trava_pend);
    tirados.swap(in.pendentes);
  }
  for (auto& [id, pend] : tirados) {
    {
      std::lock_guard g(pend->e_->m);
      pend->e_->definido = true;
    }
    pend->e_->cv.notify_all();
  }
  // Callers waiting for a slot learn of the end at once.
  { std::lock_guard g(in.vagas_sinal->m); }
  in.vagas_sinal->cv.notify_all();
  std::lock_guard g(in.trava_sock);
  if (in.sock_aberto && !in.sock_encerrado) {
    // Wakes the reader blocked in read_some, on Windows too.
    plataforma::interromper_soquete(static_cast<std::intptr_t>(in.con->sock.native_handle()));
    in.sock_encerrado = true;
  }
}

void Sessao::fechar() {
  std::unique_lock l(in_->trava_envio, std::defer_lock);
  if (!in_->fechada.load() && l.try_lock_for(PRAZO_TRAVA_FECHAR)) {
    try {
      _escrever(montar_quadro(FECHAR, std::string("\x03\xE8", 2)));
    } catch (...) {
    }
    l.unlock();
  }
  _encerrar();
}

bool Sessao::fechada() const { return in_->fechada.load(); }

bool Sessao::esperar_fim(double segundos) const {
  std::unique_lock l(in_->fim_sinal->m);
  return esperar_no_relogio(in_->fim_sinal, l, segundos, [&] { return in_->fechada.load(); });
}

std::string Sessao::motivo_fechou() const {
  std::lock_guard g(in_->trava_motivo);
  return in_->motivo;
}

// --- encryption ---

void Sessao::instalar_cifra(std::unique_ptr<Cifra> cifra) {
  if (!cifra) return;
  std::lock_guard g(in_->trava_envio);
  if (in_->cifra_dona) return;
  in_->cifra_dona = std::move(cifra);
  in_->cifra.store(in_->cifra_dona.get(), std::memory_order_release);
}

bool Sessao::cifrada() const { return in_->cifra.load(std::memory_order_acquire) != nullptr; }

std::pair<bool, std::string> Sessao::ligar_cifra(double timeout, bool usar_biblioteca) {
  auto comb = std::make_shared<const Combinacao>(std::nullopt, std::nullopt, usar_biblioteca);
  // Filled on the reader when the reply is matched, before the record is set.
  struct Resultado {
    bool ok = false;
    std::string detalhe;
  };
  auto res = std::make_shared<Resultado>();

  json corpo = json::object();
  corpo["version"] = 1;
  corpo["commandLine"] = comb->comando("cfb8");
  corpo["origin"] = json{{"type", "player"}};

  // The cipher goes in on the reader as the reply is matched, before the next message is read:
  // the game enciphers what it sends right behind its reply.
  auto ao_casar = [this, comb, res](const json& msg) {
    json b = _corpo(msg);
    auto it = b.find("publicKey");
    if (it == b.end() || it->is_null() || (it->is_string() && it->get<std::string>().empty())) {
      res->detalhe = "o jogo respondeu sem chave: " + texto_de_membro(b, "statusCode", "None") + " " +
                     nucleo::cortar(texto_de_membro(b, "statusMessage", ""), 120);
      return;
    }
    if (!it->is_string()) {
      res->detalhe = "chave do jogo inválida: a chave do jogo não é um texto";
      return;
    }
    try {
      auto cifra = comb->terminar(it->get<std::string>());
      std::string motor = cifra->motor();
      instalar_cifra(std::move(cifra));
      res->ok = true;
      res->detalhe = "cifra ligada (motor " + motor + ")";
    } catch (const ErroCifra& e) {
      res->detalhe = std::string("chave do jogo inválida: ") + e.what();
    }
  };

  std::shared_ptr<Pendente> pend;
  try {
    pend = _pedido("commandRequest", std::move(corpo), ao_casar);
  } catch (const TempoEsgotado&) {
    return {false, "o jogo não respondeu ao pedido de cifra"};
  }
  auto r = resposta_ou_nada(pend, timeout, [&] { return _esquecer(pend); });
  if (!r) return {false, "o jogo não respondeu ao pedido de cifra"};
  return {res->ok, res->detalhe};
}

}  // namespace programa::bedrock
