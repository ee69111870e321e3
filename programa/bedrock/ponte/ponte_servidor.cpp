// The bridge over the real `/connect` server: each game session seen through the bridge's own view
// of a link, the session's errors told apart as the bridge needs (a time-out or another failure),
// and the program's one bridge.
#include <atomic>
#include <limits>
#include <system_error>

#include <nlohmann/json.hpp>

#include "programa/bedrock/conexao/bedrock_servidor.hpp"
#include "programa/bedrock/conexao/bedrock_sessao.hpp"
#include "nucleo/relogio.hpp"
#include "programa/bedrock/ponte/ponte_jogo.hpp"

namespace programa::bedrock {

namespace ponte_servidor_det {

// Runs `f` and rethrows session failures as the bridge's own types, keeping the message. The first
// matching catch wins, so the specific types stand above ErroBedrock; moving it up could blur a
// time-out into a plain FalhaLigacao. Exceptions of other types pass through unchanged. The return
// type follows `f`, so calls that return nothing work too.
template <class F>
auto traduzindo_falhas(F&& f) -> decltype(f()) {
  try {
    return f();
  } catch (const TempoEsgotado& e) {
    throw SemResposta(e.what());
  } catch (const CaiuAposEnvio& e) {
    throw RespostaPerdida(e.what());
  } catch (const ErroBedrock& e) {
    throw FalhaLigacao(e.what());
  } catch (const std::system_error& e) {
    throw FalhaLigacao(std::string("falhou ao enviar: ") + e.what());
  }
}

// Adapts one Sessao to the Ligacao interface. It shares ownership, so the session lives at least
// as long as this object. Calls that send or wait for data go through traduzindo_falhas; the plain
// getters and fechar are forwarded directly.
class LigacaoSessao final : public Ligacao {
 public:
  explicit LigacaoSessao(std::shared_ptr<Sessao> s) : s_(std::move(s)) {}

  std::string ip() const override { return s_->endereco().first; }
  std::string caminho() const override { return s_->caminho(); }
  bool ofereceu_cifra() const override { return s_->protocolo() == PROTOCOLO_CIFRA; }
  bool fechada() const override { return s_->fechada(); }
  bool esperar_fechar(double segundos) override {
    // A negative time means no limit: the wait is repeated in one-hour slices until the session
    // has ended, so that path returns only true.
    if (segundos >= 0) return s_->esperar_fim(segundos);
    while (!s_->esperar_fim(3600.0)) {
    }
    return true;
  }
  std::string motivo_fechou() const override { return s_->motivo_fechou(); }
  json comando(const std::string& linha, double tempo) override {
    json r = traduzindo_falhas([&] { return s_->comando(linha, tempo); });
    // Reached only when an answer came; a time-out or failure throws first and leaves the earlier
    // time in place.
    respondeu_em_.store(nucleo::relogio().monotonico());
    return r;
  }
  std::function<json(double)> comando_ja(const std::string& linha) override {
    std::shared_ptr<Pendente> pend = traduzindo_falhas([&] { return s_->comando_se_couber(linha); });
    // An empty function tells the caller that no command is pending. It must be tested before use,
    // since calling an empty std::function throws std::bad_function_call.
    if (!pend) return {};
    // The session and the line go with the wait: it may outlive this call's caller.
    return [this, s = s_, pend, linha](double tempo) {
      json r = traduzindo_falhas([&] { return s->esperar_comando(pend, linha, tempo); });
      respondeu_em_.store(nucleo::relogio().monotonico());
      return r;
    };
  }
  double respondeu_em() const override { return respondeu_em_.load(); }
  void comando_sem_esperar(const std::string& linha) override {
    traduzindo_falhas([&] { s_->comando_sem_esperar(linha); });
  }
  void assinar(const std::string& evento) override {
    traduzindo_falhas([&] { s_->assinar(evento); });
  }
  std::pair<bool, std::string> ligar_cifra(double tempo) override {
    return traduzindo_falhas([&] { return s_->ligar_cifra(tempo); });
  }
  std::optional<json> proximo_evento(double tempo) override {
    return traduzindo_falhas([&] { return s_->proximo_evento(tempo); });
  }
  void fechar() override { s_->fechar(); }

 private:
  // Minus infinity means no answer yet, so the time elapsed since the last answer comes out
  // infinite without a special case. Atomic because a thread waiting for an answer may store it
  // while another reads it.
  std::atomic<double> respondeu_em_{-std::numeric_limits<double>::infinity()};
  std::shared_ptr<Sessao> s_;
};

class EscutaServidor final : public Escuta {
 public:
  // The callback is copied into the lambda, so accepting sessions does not depend on `p` outliving
  // this constructor. Each session is wrapped in its own LigacaoSessao before the bridge sees it.
  explicit EscutaServidor(const PedidoEscuta& p)
      : s_(p.porta,
           [ao = p.ao_conectar](std::shared_ptr<Sessao> s) { ao(std::make_shared<LigacaoSessao>(std::move(s))); },
           p.registro, p.host, VERSAO_COMANDO, p.aceita_ip) {}
  int iniciar() override { return s_.iniciar(); }
  void parar() override { s_.parar(); }

 private:
  Servidor s_;
};

}  // namespace ponte_servidor_det

// The returned function captures nothing and can be kept freely; each call makes a separate
// listener owned by the caller.
FabricaEscuta fabrica_do_servidor() {
  return [](const PedidoEscuta& p) -> std::unique_ptr<Escuta> {
    return std::make_unique<ponte_servidor_det::EscutaServidor>(p);
  };
}

// The same object as ponte_jogo(), seen through its base type.
std::shared_ptr<Ponte> ponte() { return ponte_jogo(); }

// Initialization of a local static runs once even when several threads make the first call
// together, so they get the same bridge. Callers receive a copy of the pointer, and dropping it
// never destroys the bridge.
std::shared_ptr<PonteJogo> ponte_jogo() {
  // Made once and kept for the whole run; the program ends without tearing it down.
  static const auto p = new std::shared_ptr<PonteJogo>(std::make_shared<PonteJogo>(fabrica_do_servidor()));
  return *p;
}

}  // namespace programa::bedrock
