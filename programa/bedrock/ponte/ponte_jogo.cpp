// The bridge's server, admission, set-up, reply readers and waits, and the panel's state. The
// game commands, orders and questions are in ponte_comandos.cpp.
#include "programa/bedrock/ponte/ponte_jogo.hpp"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <system_error>

#include <nlohmann/json.hpp>

#include "nucleo/cripto.hpp"
#include "nucleo/json.hpp"
#include "nucleo/relogio.hpp"
#include "nucleo/threads.hpp"
#include "plataforma/http_cliente.hpp"
#include "plataforma/motivo.hpp"
#include "plataforma/rede_local.hpp"

namespace programa::bedrock {

namespace ponte_jogo_det {

constexpr const char* ORDEM_GAMERULES[] = {"gamerule sendcommandfeedback false", "gamerule commandblockoutput false"};
constexpr double TEMPO_CIFRA = 12.0;
constexpr double TEMPO_GAMERULE = 5.0;
constexpr double TEMPO_PING = 5.0;
constexpr double ESPERA_PING = 6.0;
constexpr double TEMPO_TAGS = 5.0;
constexpr double PAUSA_TAGS = 0.6;
constexpr double ESPERA_EVENTO = 1.0;
constexpr double JANELA_REPETIDA = 15.0;
constexpr std::size_t MAX_RESPOSTAS = 500;
constexpr std::size_t CORTE_RESPOSTAS = 250;
constexpr std::uint32_t MODULO_IDS = 46656;
constexpr std::uint32_t MODULO_TEMPO = 1296;
// Wrong pairing codes: this many from one address within the window shut it out for as long.
constexpr std::size_t CODIGOS_ERRADOS = 10;
constexpr double JANELA_CODIGOS = 300.0;
constexpr std::size_t MAX_ENDERECOS_VIGIADOS = 1024;
// Games waiting for the panel at once; a newer one closes the oldest.
constexpr std::size_t MAX_PENDENTES = 16;

std::uint32_t inicio_aleatorio_dos_ids() {
  const std::string b = nucleo::bytes_aleatorios(4);
  std::uint32_t v = 0;
  for (unsigned char c : b) v = (v << 8) | c;
  return v % MODULO_IDS;
}

}  // namespace ponte_jogo_det

namespace pj = ponte_jogo_det;

// The listener's callbacks go through here: once the bridge is gone they do nothing (a link
// handed over then is closed), so a thread of the listener never reaches a destroyed bridge.
struct PonteJogo::Porteiro {
  std::mutex m;
  std::condition_variable livre;
  PonteJogo* alvo = nullptr;
  int em_uso = 0;

  template <class F>
  bool entrar(F&& f) {
    PonteJogo* p;
    {
      std::lock_guard g(m);
      if (!alvo) return false;
      p = alvo;
      ++em_uso;
    }
    try {
      f(*p);
    } catch (...) {
      sair();
      throw;
    }
    sair();
    return true;
  }
  void sair() {
    {
      std::lock_guard g(m);
      --em_uso;
    }
    livre.notify_all();
  }
  void fechar() {
    std::unique_lock g(m);
    alvo = nullptr;
    livre.wait(g, [&] { return em_uso == 0; });
  }
};

// --- devices -------------------------------------------------------------------------------------

Aparelho::Aparelho(std::shared_ptr<Ligacao> s, std::string ip_, std::uint64_t n, double quando)
    : sess(std::move(s)), ip(std::move(ip_)), origem(ip == "127.0.0.1" ? "pc" : "celular"), desde(quando), numero(n) {}

std::string Aparelho::cifra() const {
  std::lock_guard g(m_);
  return cifra_;
}
std::optional<std::string> Aparelho::addon() const {
  std::lock_guard g(m_);
  return addon_;
}
std::optional<Ponte::PacoteDoJogo> PonteJogo::pacote_do_jogo() const {
  const auto ap = atual_.load();
  if (!ap) return std::nullopt;
  return PacoteDoJogo{ap->numero, ap->addon()};
}

bool Aparelho::sem_pacote() const {
  std::lock_guard g(m_);
  return addon_ && addon_->empty();
}
void Aparelho::definir_cifra(std::string c) {
  std::lock_guard g(m_);
  cifra_ = std::move(c);
}
void Aparelho::definir_addon(std::string v) {
  std::lock_guard g(m_);
  addon_ = std::move(v);
}
void Aparelho::guardar_linha(std::string linha) {
  std::lock_guard g(m_);
  linhas_.push_back(std::move(linha));
}
std::vector<std::string> Aparelho::tomar_linhas() {
  std::lock_guard g(m_);
  return std::exchange(linhas_, {});
}

std::string ip_do_pc() {
  std::optional<std::string> ip = plataforma::endereco_de_saida("10.255.255.255", 1);
  std::string r = ip.value_or("127.0.0.1");
  if (!ip_de_casa(r)) r = plataforma::endereco_do_nome_do_pc().value_or("127.0.0.1");
  return r;
}

// --- life ----------------------------------------------------------------------------------------

PonteJogo::PonteJogo(FabricaEscuta fabrica)
    : fabrica_(std::move(fabrica)), porteiro_(std::make_shared<Porteiro>()),
      resumo_(std::make_unique<ResumoDeConexoes>([this](const std::string& l) { _log(l); })), codigo_(novo_codigo()),
      ids_(pj::inicio_aleatorio_dos_ids()) {
  porteiro_->alvo = this;
}

void PonteJogo::_log_de(Aparelho& ap, const std::string& texto) {
  if (!ap.resumido.load()) return _log(texto);
  ap.guardar_linha(texto);
  resumo_->guardada(ap.ip, texto);
}

PonteJogo::~PonteJogo() {
  indo_embora_ = true;
  porteiro_->fechar();
  {
    std::lock_guard g(linhas_m_);
    encerrando_ = true;
  }
  parar();
  // Every link still known, waiting or being set up included: their threads wait on them.
  for (const auto& ap : todos_os_aparelhos()) ap->sess->fechar();
  {
    Trava t(trava_);
    for (auto& [id, e] : esperas_) e.sinal->definir();
  }
  const auto eu = std::this_thread::get_id();
  for (;;) {
    std::list<Linha> linhas;
    {
      std::lock_guard g(linhas_m_);
      linhas.swap(linhas_);
    }
    if (linhas.empty()) break;
    for (auto& l : linhas) {
      if (!l.t.joinable()) continue;
      if (l.t.get_id() == eu) l.t.detach();  // the last owner let go on the bridge's own thread
      else l.t.join();
    }
  }
  resumo_.reset();  // its last lines while the diary hook is still there
}

void PonteJogo::lancar(std::string nome, std::function<void()> corpo) {
  auto fim = std::make_shared<std::atomic<bool>>(false);
  std::list<Linha> prontas;
  {
    std::lock_guard g(linhas_m_);
    if (encerrando_) return;
    for (auto it = linhas_.begin(); it != linhas_.end();) {
      if (it->fim->load()) {
        auto proxima = std::next(it);
        prontas.splice(prontas.end(), linhas_, it);
        it = proxima;
      } else {
        ++it;
      }
    }
    linhas_.push_back({nucleo::iniciar_thread(std::move(nome),
                                              [corpo = std::move(corpo), fim] {
                                                struct Marca {
                                                  std::shared_ptr<std::atomic<bool>> f;
                                                  ~Marca() { f->store(true); }
                                                } marca{fim};
                                                corpo();
                                              }),
                       fim});
  }
  for (auto& l : prontas) l.t.join();
}

std::vector<std::shared_ptr<Aparelho>> PonteJogo::todos_os_aparelhos() {
  Trava t(trava_);
  std::vector<std::shared_ptr<Aparelho>> r;
  for (const auto& w : vistos_)
    if (auto ap = w.lock()) r.push_back(ap);
  return r;
}

void PonteJogo::definir_erro(std::string e) {
  std::lock_guard g(erro_m_);
  erro_ = std::move(e);
}

std::string PonteJogo::erro() const {
  std::lock_guard g(erro_m_);
  return erro_;
}

// --- server --------------------------------------------------------------------------------------

std::optional<int> PonteJogo::iniciar(int porta, const std::string& codigo, const std::vector<std::string>& aprovados) {
  Trava t(trava_);
  if (servidor_) return porta_;
  if (codigo_valido(codigo)) codigo_ = codigo;
  aprovados_.clear();
  for (const auto& ip : aprovados)
    if (ip_de_casa(ip)) aprovados_.insert(ip);

  std::weak_ptr<Porteiro> fraco = porteiro_;
  std::string ultimo;
  for (int i = 0; i < 4; ++i) {
    const long long candidata = static_cast<long long>(porta) + i;
    if (candidata < 1 || candidata > 65535) {
      ultimo = "porta " + std::to_string(candidata) + " fora de 1 a 65535";
      continue;
    }
    PedidoEscuta p;
    p.porta = static_cast<int>(candidata);
    p.host = "0.0.0.0";
    p.aceita_ip = [](const std::string& ip) { return ip_de_casa(ip); };
    p.registro = [fraco](const std::string& linha) {
      if (auto g = fraco.lock()) g->entrar([&](PonteJogo& b) { b._log(linha); });
    };
    p.ao_conectar = [fraco](std::shared_ptr<Ligacao> s) {
      auto g = fraco.lock();
      if (!g || !g->entrar([&](PonteJogo& b) { b._conectou(s); })) s->fechar();
    };
    try {
      auto servidor = fabrica_(p);
      const int aberta = servidor->iniciar();
      porta_ = aberta;
      servidor_ = std::move(servidor);
      definir_erro("");
      return aberta;
    } catch (const std::system_error& e) {
      // The card and the console get Portuguese; the system's own words go to the diary.
      _log("Bedrock: " + std::string(e.what()));
      ultimo = e.code() == std::errc::address_in_use ? "outro programa já usa a porta " + std::to_string(candidata)
                                                      : plataforma::motivo_atual();
    }
  }
  definir_erro("porta ocupada (" + ultimo + ")");
  return std::nullopt;
}

void PonteJogo::parar() {
  std::unique_ptr<Escuta> servidor;
  std::shared_ptr<Aparelho> atual;
  std::vector<std::shared_ptr<Aparelho>> pendentes, em_preparo;
  {
    Trava t(trava_);
    servidor = std::move(servidor_);
    atual = atual_.exchange(nullptr);
    pendentes.swap(pendentes_);
    em_preparo.assign(em_preparo_.begin(), em_preparo_.end());
  }
  if (servidor) servidor->parar();
  if (atual) atual->sess->fechar();
  for (const auto& ap : pendentes) ap->sess->fechar();
  // A game still being set up would otherwise become current after the stop.
  for (const auto& ap : em_preparo) ap->sess->fechar();
  resumo_->fechar_todos();
}

std::optional<int> PonteJogo::porta() const {
  Trava t(trava_);
  return porta_;
}

std::string PonteJogo::codigo() const {
  Trava t(trava_);
  return codigo_;
}

std::vector<std::string> PonteJogo::aprovados() const {
  Trava t(trava_);
  return {aprovados_.begin(), aprovados_.end()};
}

std::string PonteJogo::linha_connect(bool celular) const {
  const std::string ip = celular ? ip_do_pc() : "127.0.0.1";
  std::optional<int> porta;
  std::string codigo;
  {
    Trava t(trava_);
    porta = porta_;
    codigo = codigo_;
  }
  return "/connect " + ip + ":" + std::to_string(porta.value_or(PORTA_PADRAO)) + "/" + codigo;
}

std::string PonteJogo::novo_id() {
  Trava t(trava_);
  ids_ = (ids_ + 1) % pj::MODULO_IDS;
  const auto segundos = static_cast<long long>(nucleo::relogio().parede());
  return formatar_id(static_cast<std::uint32_t>(((segundos % pj::MODULO_TEMPO) + pj::MODULO_TEMPO) % pj::MODULO_TEMPO),
                     ids_);
}

// --- admission -----------------------------------------------------------------------------------

bool PonteJogo::bloqueado(const std::string& ip) {
  Trava t(trava_);
  auto it = bloqueados_.find(ip);
  if (it == bloqueados_.end()) return false;
  if (nucleo::relogio().monotonico() < it->second) return true;
  bloqueados_.erase(it);
  return false;
}

bool PonteJogo::codigo_errado(const std::string& ip) {
  Trava t(trava_);
  const double agora = nucleo::relogio().monotonico();
  auto& vezes = codigos_errados_[ip];
  vezes.erase(std::remove_if(vezes.begin(), vezes.end(), [&](double v) { return agora - v >= pj::JANELA_CODIGOS; }),
              vezes.end());
  vezes.push_back(agora);
  const bool fora = vezes.size() >= pj::CODIGOS_ERRADOS;
  if (fora) {
    codigos_errados_.erase(ip);
    bloqueados_[ip] = agora + pj::JANELA_CODIGOS;
  }
  // Only home-network addresses get here; still, the memory of them stays bounded.
  while (codigos_errados_.size() > pj::MAX_ENDERECOS_VIGIADOS) codigos_errados_.erase(codigos_errados_.begin());
  while (bloqueados_.size() > pj::MAX_ENDERECOS_VIGIADOS) bloqueados_.erase(bloqueados_.begin());
  return fora;
}

void PonteJogo::_conectou(std::shared_ptr<Ligacao> sess) {
  std::shared_ptr<Aparelho> ap;
  bool lembrado;
  std::string codigo;
  {
    Trava t(trava_);
    ap = std::make_shared<Aparelho>(sess, sess->ip(), ++aparelhos_n_, nucleo::relogio().parede());
    vistos_.erase(std::remove_if(vistos_.begin(), vistos_.end(), [](const auto& w) { return w.expired(); }),
                  vistos_.end());
    vistos_.push_back(ap);
    lembrado = aprovados_.count(ap->ip) > 0;
    codigo = codigo_;
  }
  const std::string do_caminho = codigo_do_caminho(sess->caminho());
  const bool pc = ap->origem == "pc";
  if (!pc && !lembrado && bloqueado(ap->ip)) {
    sess->fechar();
    return;
  }
  ap->resumido = !resumo_->chegou(ap->ip);
  if (pc || lembrado || do_caminho == codigo) {
    _log_de(*ap, "Bedrock conectou (" + ap->origem + ", " + ap->ip + ")");
    preparar(ap);
    return;
  }
  if (!do_caminho.empty() && codigo_errado(ap->ip)) {
    std::vector<std::shared_ptr<Aparelho>> fora;
    {
      Trava t(trava_);
      std::vector<std::shared_ptr<Aparelho>> ficam;
      for (const auto& p : pendentes_) (p->ip == ap->ip ? fora : ficam).push_back(p);
      pendentes_.swap(ficam);
    }
    _log("Bedrock: " + std::to_string(pj::CODIGOS_ERRADOS) + " códigos errados de " + ap->ip +
         " em 5 minutos; esse endereço fica de fora por 5 minutos");
    sess->fechar();
    for (const auto& p : fora) p->sess->fechar();
    _mudou();
    return;
  }
  // Each waiting link holds a thread: one per address (a newer link from the same address makes the
  // older one stale, and it is closed), and a bounded number of addresses.
  std::vector<std::shared_ptr<Aparelho>> sobram;
  {
    Trava t(trava_);
    std::vector<std::shared_ptr<Aparelho>> lista;
    for (const auto& p : pendentes_) {
      if (p->sess->fechada()) continue;
      (p->ip != ap->ip ? lista : sobram).push_back(p);
    }
    while (lista.size() >= pj::MAX_PENDENTES) {
      sobram.push_back(lista.front());
      lista.erase(lista.begin());
    }
    lista.push_back(ap);
    pendentes_.swap(lista);
  }
  for (const auto& p : sobram) p->sess->fechar();
  _log_de(*ap, "Bedrock quer conectar de " + ap->ip + " (esperando você permitir no painel)");
  lancar("bedrock-espera", [this, ap] { _vigiar_pendente(ap); });
  _mudou();
}

void PonteJogo::_vigiar_pendente(std::shared_ptr<Aparelho> ap) {
  ap->sess->esperar_fechar(-1);
  {
    Trava t(trava_);
    pendentes_.erase(std::remove(pendentes_.begin(), pendentes_.end(), ap), pendentes_.end());
  }
  _mudou();
}

bool PonteJogo::permitir(const std::string& ip, bool lembrar) {
  std::shared_ptr<Aparelho> achado;
  {
    Trava t(trava_);
    std::vector<std::shared_ptr<Aparelho>> ficam;
    for (const auto& p : pendentes_) {
      if (p->ip != ip) ficam.push_back(p);
      else if (!p->sess->fechada()) achado = p;
    }
    pendentes_.swap(ficam);
    if (lembrar && ip_de_casa(ip)) {
      aprovados_.insert(ip);
      bloqueados_.erase(ip);
    }
  }
  if (achado) preparar(achado);
  return achado != nullptr;
}

bool PonteJogo::recusar(const std::string& ip) {
  std::shared_ptr<Aparelho> achado;
  {
    Trava t(trava_);
    std::vector<std::shared_ptr<Aparelho>> ficam;
    for (const auto& p : pendentes_) {
      if (p->ip == ip) achado = p;
      else ficam.push_back(p);
    }
    pendentes_.swap(ficam);
    aprovados_.erase(ip);
  }
  if (achado) achado->sess->fechar();
  _mudou();
  return achado != nullptr;
}

void PonteJogo::esquecer_aparelhos() {
  Trava t(trava_);
  aprovados_.clear();
  codigo_ = novo_codigo(codigo_);
}

void PonteJogo::desconectar() {
  std::shared_ptr<Aparelho> ap;
  {
    Trava t(trava_);
    ap = atual_.exchange(nullptr);
  }
  if (ap) {
    ap->fechado_aqui = "desconectado pelo programa";
    try {
      ap->sess->comando("closewebsocket", 2.0);
    } catch (const std::exception&) {
      // the game may already be gone; the link is closed below all the same
    }
    ap->sess->fechar();
  }
  _mudou();
}

// --- set-up --------------------------------------------------------------------------------------

void PonteJogo::preparar(std::shared_ptr<Aparelho> ap) {
  std::shared_ptr<Aparelho> velho;
  {
    Trava t(trava_);
    if (em_preparo_.size() >= MAX_PREPAROS) {
      for (const auto& e : em_preparo_)
        if (!velho || e->numero < velho->numero) velho = e;
      em_preparo_.erase(velho);
    }
    em_preparo_.insert(ap);
  }
  if (velho) {
    velho->fechado_aqui = "outro jogo começou a entrar";
    velho->sess->fechar();
  }
  lancar("bedrock-liga", [this, ap] { _aprovar(ap); });
}

void PonteJogo::_aprovar(std::shared_ptr<Aparelho> ap) {
  struct Preparo {
    PonteJogo& p;
    std::shared_ptr<Aparelho> ap;
    ~Preparo() {
      Trava t(p.trava_);
      p.em_preparo_.erase(ap);
    }
  } preparo{*this, ap};
  Ligacao& sess = *ap->sess;

  std::pair<bool, std::string> cifra;
  try {
    cifra = sess.ligar_cifra(pj::TEMPO_CIFRA);
  } catch (const FalhaLigacao& e) {
    _log_de(*ap, std::string("Bedrock: a conexão acabou antes da cifra (") + e.what() + ")");
    _mudou();
    return;
  }
  ap->definir_cifra(cifra.first ? "sim" : "nao");
  if (const char* daqui = ap->fechado_aqui.load(); daqui && sess.fechada()) {
    _log_de(*ap, std::string("Bedrock: conexão fechada antes da cifra (") + daqui + ")");
    _mudou();
    return;
  }
  if (sess.fechada() && !sess.ofereceu_cifra()) {
    // Not the game (a port scanner, a browser): the hint about the game's setting would mislead.
    _log_de(*ap, "Bedrock: a conexão de " + ap->ip + " fechou antes da cifra (não parece ser o Minecraft)");
    _mudou();
    return;
  }
  if (sess.fechada()) {
    definir_erro(FECHOU_NA_CIFRA);
    _log_de(*ap, std::string("Bedrock: ") + FECHOU_NA_CIFRA);
    _mudou();
    return;
  }
  _log_de(*ap, "Bedrock: " + cifra.second);

  // A link becomes the game only once it answered something: a silent socket that got this far
  // must not take the place of the game being played.
  bool respondeu = cifra.first;
  for (const char* regra : pj::ORDEM_GAMERULES) {
    try {
      sess.comando(regra, pj::TEMPO_GAMERULE);
      respondeu = true;
    } catch (const FalhaLigacao&) {
      // a refused or silent rule only leaves the game's echo on
    }
  }
  if (!respondeu) {
    if (!sess.fechada()) {
      ap->fechado_aqui = "não respondeu a nenhum comando";
      sess.fechar();
    }
    _log_de(*ap, "Bedrock: a conexão de " + ap->ip + " não respondeu a nenhum comando; fechei");
    _mudou();
    return;
  }
  try {
    sess.assinar("PlayerMessage");
  } catch (const FalhaLigacao&) {
    // without chat events the tag channel still carries every reply
  }

  std::shared_ptr<Aparelho> anterior;
  {
    Trava t(trava_);
    // Stopped, or the game left meanwhile: it never becomes current.
    if (sess.fechada() || indo_embora_) return;
    anterior = atual_.exchange(ap);
    ap->aprovado = true;
  }
  // Held as one of many from its address, it is the game now: its lines are written whole.
  if (ap->resumido.exchange(false)) {
    for (const auto& l : ap->tomar_linhas()) _log(l);
    resumo_->virou_o_jogo(ap->ip);
  }
  if (anterior && anterior != ap) {
    anterior->fechado_aqui = "outro jogo entrou no lugar";
    anterior->sess->fechar();
  }
  definir_erro("");

  lancar("bedrock-vigia", [this, ap] { _vigia(ap); });
  lancar("bedrock-eventos", [this, ap] { _eventos(ap); });
  _conferir_addon(ap);
  // A game that left while its add-on was checked, or that another took the place of, never
  // entered: its notice would show a game gone as one that answers.
  if (!sess.fechada() && atual_.load() == ap) {
    ap->entrou = true;
    _aviso(json{{"tipo", "entrou"}});
  }
  _mudou();
}

void PonteJogo::_conferir_addon(const std::shared_ptr<Aparelho>& ap) {
  const std::string id = novo_id();
  auto sinal = _esperar(id);
  std::optional<RespostaGuardada> r;
  try {
    ap->sess->comando(linha_ordem("ping", id, json::object()), pj::TEMPO_PING);
    r = _resultado(id, sinal, pj::ESPERA_PING);
  } catch (const SemResposta&) {
    r = _resultado(id, sinal, pj::ESPERA_PING);  // the game may still have passed it on
  } catch (const FalhaLigacao&) {
    tirar_espera(id, sinal);  // never sent: nothing can answer
  }
  const std::string versao = r ? versao_do_ping(r->extra) : "";
  ap->definir_addon(versao);
  if (versao.empty()) {
    // Orders sent to this link before the check ended wait for an add-on now known absent.
    Trava t(trava_);
    for (auto& [outro, e] : esperas_)
      if (e.ap == ap) e.sinal->definir();
  }
  // A game that left before answering says nothing of its pack: the advice to check the pack
  // would send the streamer after the wrong thing.
  if (versao.empty() && ap->sess->fechada())
    _log("Bedrock: o jogo saiu antes de o pacote Vantiro responder");
  else
    _log("Bedrock: pacote Vantiro " + (versao.empty() ? std::string("NÃO respondeu (está ativo no mundo?)") : "versão " + versao));
  _mudou();
}

bool PonteJogo::ativo() const {
  auto ap = atual_.load();
  return ap && ap->aprovado && !ap->sess->fechada();
}

std::shared_ptr<Aparelho> PonteJogo::atual() const { return atual_.load(); }

namespace {
// Since when a game in has answered nothing: its unanswered poll's departure, unless another
// command was answered since (a busy game, not a frozen one).
std::optional<double> calado(const Aparelho& ap) {
  if (!ap.entrou.load()) return std::nullopt;
  const double t = ap.calado_desde.load();
  if (std::isnan(t) || ap.sess->respondeu_em() > t) return std::nullopt;
  return t;
}
}  // namespace

std::optional<double> PonteJogo::calado_desde() const {
  if (!ativo()) return std::nullopt;
  const auto ap = atual_.load();
  return ap ? calado(*ap) : std::nullopt;
}

std::shared_ptr<Ligacao> PonteJogo::_sess() const {
  auto ap = atual_.load();
  if (!ap || !ap->aprovado || ap->sess->fechada())
    throw plataforma::ErroHttp(plataforma::ErroHttp::Tipo::conexao, DESCONECTADO);
  return ap->sess;
}

std::string PonteJogo::info_v1() const {
  auto ap = atual_.load();
  const std::string addon = ap ? ap->addon().value_or("") : "";
  const json j = {{"name", "Vantiro"},
                  {"vantiro", "bedrock-" + (addon.empty() ? std::string("?") : addon)},
                  {"version", "bedrock"},
                  {"edicao", "bedrock"}};
  return nucleo::dumps(j);
}

// --- replies -------------------------------------------------------------------------------------

void PonteJogo::_vigia(std::shared_ptr<Aparelho> ap) {
  Ligacao& sess = *ap->sess;
  while (!sess.fechada() && atual_.load() == ap && !indo_embora_) {
    json corpo;
    const double saiu = nucleo::relogio().monotonico();
    try {
      corpo = sess.comando("tag @s list", pj::TEMPO_TAGS);
    } catch (const SemResposta&) {
      // The first unanswered poll of a silence dates it; later ones leave it (this reader is
      // its only writer).
      if (std::isnan(ap->calado_desde.load())) ap->calado_desde.store(saiu);
      continue;
    } catch (const FalhaLigacao&) {
      break;
    }
    ap->calado_desde.store(std::numeric_limits<double>::quiet_NaN());
    for (const auto& tag : ler_tags(texto_do_membro(corpo, "statusMessage"))) {
      try {
        sess.comando_sem_esperar(comando_remover_tag(tag.nome));
      } catch (const FalhaLigacao&) {
        // read again by a later poll; the store absorbs the repeat
      }
      _chegou(tag.resposta.id, tag.resposta.estado, tag.resposta.extra, true);
    }
    sess.esperar_fechar(pj::PAUSA_TAGS);
  }
  {
    Trava t(trava_);
    auto esperado = ap;
    atual_.compare_exchange_strong(esperado, nullptr);
    // The orders this link carried get no reply now: their waits end here, not at their time.
    if (sess.fechada())
      for (auto& [id, e] : esperas_)
        if (e.ap == ap) e.sinal->definir();
  }
  // Closed here (another game took its place, the panel): the game did not close it.
  const char* daqui = ap->fechado_aqui.load();
  const std::string motivo = daqui ? std::string(daqui) : sess.motivo_fechou();
  _log("Bedrock desconectou (" + (motivo.empty() ? std::string("saiu do mundo") : motivo) + ")");
  _mudou();
}

void PonteJogo::_eventos(std::shared_ptr<Aparelho> ap) {
  Ligacao& sess = *ap->sess;
  while (!sess.fechada() && !indo_embora_) {
    std::optional<json> ev = sess.proximo_evento(pj::ESPERA_EVENTO);
    if (!ev) continue;
    if (auto r = ler_linha_chat(texto_do_evento(*ev))) _chegou(r->id, r->estado, r->extra, false);
  }
}

void PonteJogo::_chegou(const std::string& id, const std::string& estado, const std::string& extra, bool pela_tag) {
  std::shared_ptr<nucleo::Sinal> acordar;
  bool repetida = false;
  {
    Trava t(trava_);
    // Any player can type a reply line in the chat: there it only answers an order being
    // awaited, and never reports a death (deaths come by tag alone).
    if (!pela_tag && (id == "morte" || esperas_.find(id) == esperas_.end())) return;
    // Monotonic: a change of the computer's time must neither hide a death nor announce one twice.
    const double agora = nucleo::relogio().monotonico();
    auto it = respostas_.find(id);
    repetida = it != respostas_.end() && agora - it->second.chegada < pj::JANELA_REPETIDA;
    respostas_[id] = {estado, extra, agora};
    if (!ordem_respostas_.count(id)) ordem_respostas_[id] = ++respostas_n_;
    if (respostas_.size() > pj::MAX_RESPOSTAS) {
      std::vector<std::pair<std::pair<double, std::uint64_t>, std::string>> idade;
      idade.reserve(respostas_.size());
      for (const auto& [k, v] : respostas_) idade.push_back({{v.chegada, ordem_respostas_[k]}, k});
      std::sort(idade.begin(), idade.end());
      for (std::size_t i = 0; i < pj::CORTE_RESPOSTAS && i < idade.size(); ++i) {
        respostas_.erase(idade[i].second);
        ordem_respostas_.erase(idade[i].second);
      }
    }
    if (auto e = esperas_.find(id); e != esperas_.end()) {
      acordar = e->second.sinal;
      esperas_.erase(e);
    }
  }
  if (acordar) acordar->definir();
  // The add-on's version, come after the check gave it up (a world slow to load its scripts): the
  // link takes its orders again.
  if (pela_tag && extra.rfind("v=", 0) == 0)
    if (const auto ap = atual_.load(); ap && ap->sem_pacote()) {
      if (const std::string v = versao_do_ping(extra); !v.empty()) {
        ap->definir_addon(v);
        _log("Bedrock: pacote Vantiro versão " + v + " (respondeu depois da conferência)");
        _mudou();
      }
    }
  if (id == "morte" && estado == "evento" && !repetida)
    _aviso(json{{"tipo", "morreu"}, {"causa", valor_do_par(extra, "causa")}});
}

std::shared_ptr<nucleo::Sinal> PonteJogo::_esperar(const std::string& id, std::shared_ptr<Aparelho> ap) {
  auto s = std::make_shared<nucleo::Sinal>();
  Trava t(trava_);
  if (indo_embora_ || (ap && ap->sess->fechada())) s->definir();
  esperas_[id] = {s, std::move(ap)};
  return s;
}

void PonteJogo::tirar_espera(const std::string& id, const std::shared_ptr<nucleo::Sinal>& sinal) {
  Trava t(trava_);
  auto it = esperas_.find(id);
  if (it != esperas_.end() && it->second.sinal == sinal) esperas_.erase(it);
}

std::optional<RespostaGuardada> PonteJogo::_resultado(const std::string& id, const std::shared_ptr<nucleo::Sinal>& sinal,
                                                      double limite) {
  sinal->esperar(limite);
  tirar_espera(id, sinal);
  return resposta_guardada(id);
}

std::optional<RespostaGuardada> PonteJogo::resposta_guardada(const std::string& id) const {
  Trava t(trava_);
  auto it = respostas_.find(id);
  if (it == respostas_.end()) return std::nullopt;
  return it->second;
}

std::size_t PonteJogo::respostas_guardadas() const {
  Trava t(trava_);
  return respostas_.size();
}

std::size_t PonteJogo::esperas_abertas() const {
  Trava t(trava_);
  return esperas_.size();
}

// --- the panel's state ---------------------------------------------------------------------------

json PonteJogo::estado() const {
  std::shared_ptr<Aparelho> ap = ativo() ? atual_.load() : nullptr;
  if (ap && ap->sess->fechada()) ap = nullptr;
  bool ligado;
  std::optional<int> porta;
  json pendentes = json::array();
  {
    Trava t(trava_);
    ligado = servidor_ != nullptr;
    porta = porta_;
    for (const auto& p : pendentes_)
      if (!p->sess->fechada()) pendentes.push_back(p->ip);
  }
  const std::string addon = ap ? ap->addon().value_or("") : "";
  json r = json::object();
  r["ligado"] = ligado;
  r["porta"] = porta ? json(*porta) : json(nullptr);
  r["conectado"] = ap != nullptr;
  r["origem"] = ap ? ap->origem : "";
  r["ip"] = ap ? ap->ip : "";
  r["cifra"] = ap ? ap->cifra() : "";
  r["addon"] = addon;
  r["addon_ok"] = !addon.empty();
  r["addon_velho"] = !addon.empty() && addon != VERSAO_ADDON;
  r["desde"] = ap ? json(ap->desde) : json(0);
  // Seconds the game in has answered none of the polls, its link open (0 while it answers).
  const auto sem_resposta = ap ? calado(*ap) : std::nullopt;
  r["sem_resposta_s"] =
      sem_resposta ? static_cast<long long>(std::max(0.0, nucleo::relogio().monotonico() - *sem_resposta)) : 0LL;
  r["pendentes"] = std::move(pendentes);
  std::string e = erro();
  const long long falhas = falhas_.load(), enviados = enviados_.load();
  // What this state shows goes through the version too: a value that changes after the version
  // was read, and back before the next read, still moves it past the text kept of this one.
  if (!ligado && !ap && pendentes.empty()) versao_.de({porta, e, falhas, enviados});
  r["erro"] = std::move(e);
  r["falhas"] = falhas;
  r["enviados"] = enviados;
  return r;
}

std::optional<std::uint64_t> PonteJogo::versao_estado() const {
  std::optional<int> porta;
  {
    Trava t(trava_);
    // An open port: the phone's line follows the home network; a game, connected or waiting:
    // its link may close at any moment. Neither tells, so the state is asked every time.
    if (servidor_ || atual_.load() || !pendentes_.empty()) return std::nullopt;
    porta = porta_;
  }
  return versao_.de({porta, erro(), falhas_.load(), enviados_.load()});
}

}  // namespace programa::bedrock
