// The Bedrock bridge: the `/connect` listener with its pairing code, the admission of the games that
// join (this PC at once, a phone with the code or remembered, the others waiting for the panel),
// the set-up of the admitted game, the add-on's replies, and the program's Java command lines run
// on that game with the companion mod's answers ("OK 1", "ERRO ...", "TEMPO").
//
//   auto p = std::make_shared<programa::bedrock::PonteJogo>(fabrica_do_servidor);
//   p->iniciar(47262, "ab12", {});
//   if (p->ativo()) std::string r = p->exec(cfg, "give Ana diamond 3");   // worker threads only
//
// Every operation may be called from any thread. The bridge's own threads (one set-up thread per
// admitted game, one watch per waiting game, the tag and event readers of the current game) are
// stopped and joined when the bridge is destroyed; the listener's callbacks reach it through a
// guard that turns them away once it is gone.
#pragma once
#include <atomic>
#include <concepts>
#include <cstdint>
#include <functional>
#include <limits>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "programa/bedrock/ponte/resumo_conexoes.hpp"
#include "nucleo/gancho.hpp"
#include "nucleo/sinal.hpp"
#include "nucleo/versao_por_chave.hpp"
#include "programa/bedrock/ponte/bedrock.hpp"
#include "programa/bedrock/ponte/ponte_protocolo.hpp"

namespace programa::mod_vantiro {
class ClienteMod;
}

namespace programa::bedrock {

// --- the game link, as the bridge needs it ---------------------------------------------------------

// A failure of the game link (closed, or sending failed); `SemResposta` is its time-out.
struct FalhaLigacao : std::runtime_error {
  using std::runtime_error::runtime_error;
};
struct SemResposta : FalhaLigacao {
  using FalhaLigacao::FalhaLigacao;
};
// The link ended after the command went out and before its answer: the game may have run it.
struct RespostaPerdida : FalhaLigacao {
  using FalhaLigacao::FalhaLigacao;
};

// One game connection (one `/connect` link).
class Ligacao {
 public:
  virtual ~Ligacao() = default;
  // The peer's IPv4 address and the request path of the upgrade ("/abcd").
  virtual std::string ip() const = 0;
  virtual std::string caminho() const = 0;
  // Whether the upgrade offered the game's encryption sub-protocol, as the game always does (a port
  // scanner does not).
  virtual bool ofereceu_cifra() const { return true; }
  // Set once, when the link ends for any reason; never cleared.
  virtual bool fechada() const = 0;
  // Waits until the link ends, at most `segundos` (negative: no limit); true when it has ended.
  virtual bool esperar_fechar(double segundos) = 0;
  // Why the reader ended ("o jogo fechou a conexão"); empty while open or when closed here.
  virtual std::string motivo_fechou() const = 0;
  // Runs a command as the player and waits for the game's answer body (statusCode,
  // statusMessage, ...). Throws SemResposta (time-out, full queue), RespostaPerdida (closed
  // after the command went out, before its answer) or FalhaLigacao ("conexão fechada", "falhou ao
  // enviar: ...").
  virtual json comando(const std::string& linha, double tempo) = 0;
  // The same without waiting for the answer.
  virtual void comando_sem_esperar(const std::string& linha) = 0;
  // Sends the command now when that needs no wait of the caller (a free slot, no other frame being
  // written, room in the socket) and gives the wait for its answer, which returns or throws what
  // `comando` would with that time-out. Empty when nothing was sent: `comando` is then the way. A
  // link that cannot tell (a test's game) always gives empty.
  virtual std::function<json(double tempo)> comando_ja(const std::string& linha) {
    (void)linha;
    return {};
  }
  // Subscribes to a game event; throws FalhaLigacao when it cannot be sent.
  virtual void assinar(const std::string& evento) = 0;
  // The encryption handshake: (success, detail text); throws FalhaLigacao when the link was
  // already closed or sending failed.
  virtual std::pair<bool, std::string> ligar_cifra(double tempo) = 0;
  // The next message of the game that answers no command (an event), or none in `tempo`.
  virtual std::optional<json> proximo_evento(double tempo) = 0;
  // Sends a close frame and ends the link; again: nothing.
  virtual void fechar() = 0;
  // When (monotonic seconds) the game last answered a command on this link; a link that does not
  // keep it: never, and the tag poll alone tells a frozen game.
  virtual double respondeu_em() const { return -std::numeric_limits<double>::infinity(); }
};

// What the listener is made with.
struct PedidoEscuta {
  int porta = PORTA_PADRAO;
  std::string host = "0.0.0.0";
  std::function<void(std::shared_ptr<Ligacao>)> ao_conectar;  // each upgraded link, on its thread
  std::function<void(const std::string&)> registro;           // the listener's and links' lines
  std::function<bool(const std::string&)> aceita_ip;          // false: closed before a byte is read
};

class Escuta {
 public:
  virtual ~Escuta() = default;
  // Opens the port; the port bound. Throws std::system_error when it cannot be opened.
  virtual int iniciar() = 0;
  // Stops accepting and closes the port; links already handed out stay open.
  virtual void parar() = 0;
};
using FabricaEscuta = std::function<std::unique_ptr<Escuta>(const PedidoEscuta&)>;

// --- the translator's step ---------------------------------------------------------------------------

namespace detalhe_passo {
template <class P>
concept Passo = requires(const P& p) {
  p.tipo;
  p.linha;
  p.id;
  p.motivo;
  p.especial;
};
template <class L>
concept ListaDePassos = requires(const L& l) {
  std::begin(l);
  std::end(l);
  requires Passo<std::decay_t<decltype(*std::begin(l))>>;
};
}  // namespace detalhe_passo

// One translated step: "cmd" and "addon" are sent, "especial" is a question the bridge answers,
// "ignorar" counts as done, "nao" is refused with its reason. Made from the translator's own step
// record (any type with these five members), or from a list of them (the first one; an empty
// list is a step with nothing to do), so that the translator plugs in as it stands.
struct PassoPonte {
  std::string tipo = "ignorar";
  std::string linha;
  std::optional<std::string> id;
  std::string motivo;
  std::string especial;

  PassoPonte() = default;
  PassoPonte(std::string t, std::string l = "", std::optional<std::string> i = std::nullopt, std::string m = "",
             std::string e = "")
      : tipo(std::move(t)), linha(std::move(l)), id(std::move(i)), motivo(std::move(m)), especial(std::move(e)) {}

  template <class P>
    requires(!std::same_as<std::decay_t<P>, PassoPonte> && detalhe_passo::Passo<P>)
  PassoPonte(const P& p)  // NOLINT: converts on purpose
      : tipo(texto(p.tipo)), linha(texto(p.linha)), id(opcional(p.id)), motivo(texto(p.motivo)),
        especial(texto(p.especial)) {}

  template <class L>
    requires(!detalhe_passo::Passo<L> && detalhe_passo::ListaDePassos<L>)
  PassoPonte(const L& lista) {  // NOLINT: converts on purpose
    auto it = std::begin(lista);
    if (it != std::end(lista)) *this = PassoPonte(*it);
    else motivo = "nada a fazer";
  }

 private:
  template <class T>
  static std::string texto(const T& v) {
    if constexpr (requires { v.has_value(); *v; }) return v ? std::string(*v) : std::string();
    else return std::string(v);
  }
  template <class T>
  static std::optional<std::string> opcional(const T& v) {
    if constexpr (requires { v.has_value(); *v; }) {
      if (!v) return std::nullopt;
      return std::string(*v);
    } else {
      std::string s(v);
      if (s.empty()) return std::nullopt;
      return s;
    }
  }
};

// The Java-to-Bedrock translator of one command line: (line, player name, order-id maker) -> the
// step. Plugged by the translator's part; unplugged, every line is refused with the reason below.
using TraduzirBedrock = PassoPonte(const std::string& linha, const std::string& nick,
                                   const std::function<std::string()>& novo_id);
inline nucleo::Gancho<TraduzirBedrock> traduzir_bedrock{
    "traduzir_bedrock", "bedrock_tradutor",
    [](const std::string&, const std::string&, const std::function<std::string()>&) {
      return PassoPonte("nao", "", std::nullopt, "o tradutor de comandos para o Bedrock ainda não faz parte deste programa");
    }};

// --- the bridge -------------------------------------------------------------------------------------

// One connection of a Bedrock game and what is known of it. Made once per connection that
// reaches admission; fields that others read change whole.
struct Aparelho {
  Aparelho(std::shared_ptr<Ligacao> s, std::string ip, std::uint64_t numero, double desde);

  const std::shared_ptr<Ligacao> sess;
  const std::string ip;
  const std::string origem;  // "pc" (127.0.0.1) or "celular"
  const double desde;        // wall-clock seconds when it connected
  const std::uint64_t numero;  // tells one connection from another
  std::atomic<bool> aprovado{false};
  // Why the program closed this link itself (a fixed text), or none.
  std::atomic<const char*> fechado_aqui{nullptr};

  // Its diary lines are held (another connection from its address wrote this minute's lines):
  // written whole only if it becomes the game.
  std::atomic<bool> resumido{false};
  // Monotonic seconds at which the tag poll that went unanswered left, while the game answers no
  // poll since (a game frozen with its link open); NaN while it answers.
  std::atomic<double> calado_desde{std::numeric_limits<double>::quiet_NaN()};
  // Its entrance was told (the "entrou" notice): only a game in can be down.
  std::atomic<bool> entrou{false};

  std::string cifra() const;               // "", "sim" or "nao"
  std::optional<std::string> addon() const;  // none until the add-on check ran
  // The add-on check ran and the add-on gave no version: nothing sent to it is carried out.
  bool sem_pacote() const;
  void definir_cifra(std::string c);
  void definir_addon(std::string v);
  void guardar_linha(std::string linha);
  std::vector<std::string> tomar_linhas();

 private:
  mutable std::mutex m_;
  std::string cifra_;
  std::optional<std::string> addon_;
  std::vector<std::string> linhas_;
};

// One reply of the add-on as stored: state, extra and arrival (monotonic seconds).
struct RespostaGuardada {
  std::string estado, extra;
  double chegada = 0;
};

// The text of the I/O failure every game operation raises while no usable game is connected.
inline constexpr const char* DESCONECTADO = "Minecraft Bedrock desconectado";
inline constexpr const char* FECHOU_NA_CIFRA =
    "o jogo fechou a conexão (no Minecraft: Configurações > Geral > desligue 'Exigir WebSockets criptografados')";

// Set-ups under way at once (each holds a thread and the link's reader for up to the cipher's and
// the rules' time-outs); a newer one closes the oldest, so the game that joins last gets its turn.
inline constexpr std::size_t MAX_PREPAROS = 4;

// This PC's address on the home network, as a phone reaches it; "127.0.0.1" when there is none.
std::string ip_do_pc();

class PonteJogo final : public Ponte, public std::enable_shared_from_this<PonteJogo> {
 public:
  explicit PonteJogo(FabricaEscuta fabrica);
  ~PonteJogo() override;
  PonteJogo(const PonteJogo&) = delete;
  PonteJogo& operator=(const PonteJogo&) = delete;

  // -- server and pairing
  std::optional<int> iniciar(int porta, const std::string& codigo, const std::vector<std::string>& aprovados) override;
  void parar() override;
  std::string linha_connect(bool celular = true) const override;
  std::string novo_id();
  std::vector<std::string> aprovados() const override;
  std::string codigo() const override;
  std::string erro() const override;
  std::optional<int> porta() const;

  // -- devices
  bool permitir(const std::string& ip, bool lembrar = true) override;
  bool recusar(const std::string& ip) override;
  void esquecer_aparelhos() override;
  void desconectar() override;
  json estado() const override;
  std::optional<std::uint64_t> versao_estado() const override;

  // -- the current game
  bool ativo() const override;
  std::optional<PacoteDoJogo> pacote_do_jogo() const override;
  std::shared_ptr<Aparelho> atual() const;
  // Since when (monotonic seconds) the current game has answered none of its tag polls, with its
  // link open; none while it answers or when no game is in.
  std::optional<double> calado_desde() const;
  // The current game's link; throws plataforma::ErroHttp "Minecraft Bedrock desconectado" when
  // no usable game is connected.
  std::shared_ptr<Ligacao> _sess() const;
  // The companion mod's GET /v1/server answer while a Bedrock game stands in for it.
  std::string info_v1() const;
  // One Java command line run on the game, answered in the mod's forms. Throws ErroHttp when no
  // game is connected or the link fails (time-outs answer "TEMPO"; a link lost after the command
  // went out answers "CORTADA").
  std::string exec(const json& cfg, const std::string& linha);
  // exec in two halves: this one, on the caller's thread, waits for nothing (the line is
  // translated, and sent when the link takes it at once); the step it gives does the rest, which
  // may block, and answers or throws what exec would. Throws here what exec throws before sending.
  std::function<std::string()> exec_comecado(const json& cfg, const std::string& linha);
  // A direct add-on order: (its id, the reply's state and extra when one came within `esperar`
  // seconds; 0: do not wait). Throws ErroHttp without a game, FalhaLigacao when sending fails,
  // RespostaPerdida when the link ended after the order went out and before its reply.
  std::pair<std::string, std::optional<RespostaAddon>> ordem(const std::string& op, const json& dados,
                                                             double esperar = 0.0);
  // The cage in the sky: "OK 1", "ERRO " and the reason, or "CORTADA " when the link ended after
  // the order went out.
  std::string jaula(double segundos, const std::string& quem = "", const std::string& presente = "");
  bool testar() override;
  // The substitute companion-mod client over this bridge.
  std::shared_ptr<mod_vantiro::ClienteMod> cliente();
  long long enviados() const { return enviados_.load(); }
  long long falhas() const { return falhas_.load(); }

  // -- replies and waits (the substitute client and the readers use them)
  // Records one reply; `pela_tag` false: a chat line, which counts only for an awaited id.
  void _chegou(const std::string& id, const std::string& estado, const std::string& extra, bool pela_tag = true);
  // `ap`: the game the order went to; the wait also ends when its link does, since no reply can
  // come by a link that is gone (a link already gone ends it at once).
  std::shared_ptr<nucleo::Sinal> _esperar(const std::string& id, std::shared_ptr<Aparelho> ap = nullptr);
  std::optional<RespostaGuardada> _resultado(const std::string& id, const std::shared_ptr<nucleo::Sinal>& sinal,
                                             double limite);
  std::optional<RespostaGuardada> resposta_guardada(const std::string& id) const;
  std::size_t respostas_guardadas() const;
  std::size_t esperas_abertas() const;

  // -- questions the bridge answers itself
  std::string _exec(const json& cfg, const std::string& linha);
  // The answer of a step that goes to no game (ignored, refused, an order the add-on cannot take).
  std::optional<std::string> _sem_enviar(const PassoPonte& passo);
  // The answer of a sent step from the game's reply (none: it did not come in time).
  std::string _resposta_do_passo(const PassoPonte& passo, const std::optional<json>& corpo);
  std::string _especial(Ligacao& sess, const std::string& qual, const std::string& nick, const std::string& linha = "");
  std::string _dimensao(Ligacao& sess);

  // -- what the listener calls (public for the listener's guard and the tests)
  void _conectou(std::shared_ptr<Ligacao> sess);
  void _log(const std::string& texto) const { registrar(texto); }

 private:
  // A line about one connection before it became the game: written, or held by the summary.
  void _log_de(Aparelho& ap, const std::string& texto);
  struct Porteiro;  // the listener's way in, closed when the bridge goes
  using Trava = std::lock_guard<std::recursive_mutex>;

  // Starts the set-up of an admitted game, closing the oldest set-up when too many run.
  void preparar(std::shared_ptr<Aparelho> ap);
  void _aprovar(std::shared_ptr<Aparelho> ap);
  void _conferir_addon(const std::shared_ptr<Aparelho>& ap);
  void _vigiar_pendente(std::shared_ptr<Aparelho> ap);
  void _vigia(std::shared_ptr<Aparelho> ap);
  void _eventos(std::shared_ptr<Aparelho> ap);
  void _aviso(const json& aviso) const { avisar(aviso); }
  void _mudou() const { mudou(); }
  void definir_erro(std::string e);
  void tirar_espera(const std::string& id, const std::shared_ptr<nucleo::Sinal>& sinal);
  // Wrong pairing codes from one address: true once it is shut out.
  bool codigo_errado(const std::string& ip);
  bool bloqueado(const std::string& ip);
  // Starts one of the bridge's threads (nothing once the bridge is going away).
  void lancar(std::string nome, std::function<void()> corpo);
  std::vector<std::shared_ptr<Aparelho>> todos_os_aparelhos();

  FabricaEscuta fabrica_;
  std::shared_ptr<Porteiro> porteiro_;
  std::unique_ptr<ResumoDeConexoes> resumo_;

  mutable std::recursive_mutex trava_;
  std::unique_ptr<Escuta> servidor_;
  std::optional<int> porta_;
  std::string codigo_;
  std::set<std::string> aprovados_;
  std::atomic<std::shared_ptr<Aparelho>> atual_;
  std::vector<std::shared_ptr<Aparelho>> pendentes_;
  std::set<std::shared_ptr<Aparelho>> em_preparo_;
  std::vector<std::weak_ptr<Aparelho>> vistos_;  // every device not yet gone, for the end
  std::map<std::string, RespostaGuardada> respostas_;
  std::map<std::string, std::uint64_t> ordem_respostas_;  // first-stored order, for the clean-up
  std::uint64_t respostas_n_ = 0;
  struct Espera {
    std::shared_ptr<nucleo::Sinal> sinal;
    std::shared_ptr<Aparelho> ap;  // whose link's end also ends it; none: only the reply or the time
  };
  std::map<std::string, Espera> esperas_;
  std::uint32_t ids_ = 0;
  std::uint64_t aparelhos_n_ = 0;
  std::map<std::string, std::vector<double>> codigos_errados_;
  std::map<std::string, double> bloqueados_;

  mutable std::mutex erro_m_;
  std::string erro_;
  std::atomic<long long> enviados_{0}, falhas_{0};

  // What the state of a closed port shows (its port, error and counters), as last compared, and
  // its version: a new one whenever the values differ.
  mutable nucleo::VersaoPorChave<std::tuple<std::optional<int>, std::string, long long, long long>> versao_;

  struct Linha {
    std::thread t;
    std::shared_ptr<std::atomic<bool>> fim;
  };
  std::mutex linhas_m_;
  std::list<Linha> linhas_;
  bool encerrando_ = false;  // under linhas_m_
  std::atomic<bool> indo_embora_{false};
};

// The real `/connect` server as the bridge's listener.
FabricaEscuta fabrica_do_servidor();
// The program's one bridge (`PONTE`) over the real server: made at the first call, kept for the
// whole run; making it opens nothing.
std::shared_ptr<PonteJogo> ponte_jogo();

}  // namespace programa::bedrock
