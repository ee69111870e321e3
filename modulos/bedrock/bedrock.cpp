// The Bedrock module: creation (pairing code, hooks, the port), notices and approvals handed to
// the loop, and the card the panel shows.
#include "modulos/bedrock/bedrock.hpp"

#include <algorithm>
#include <limits>

#include "nucleo/falha.hpp"
#include "nucleo/json.hpp"
#include "nucleo/laco.hpp"
#include "nucleo/numeros.hpp"
#include "nucleo/texto.hpp"
#include "plataforma/abrir.hpp"
#include "plataforma/pastas.hpp"
#include "programa/bedrock/ponte/bedrock_addon.hpp"
#include "programa/bedrock/ponte/ponte_protocolo.hpp"
#include "programa/minecraft/recusa_jogo.hpp"

namespace modulos::bedrock {

namespace {

// A setting as text: empty when unset.
std::string texto(const json& cfg, const char* chave) {
  auto it = cfg.find(chave);
  if (it == cfg.end() || !nucleo::verdadeiro(*it)) return "";
  return it->is_string() ? it->get<std::string>() : nucleo::str_python(*it);
}

// `bedrock_porta` as a whole number; unset, unreadable or not a port number: the default port.
int porta_do_config(const json& cfg) {
  auto it = cfg.find("bedrock_porta");
  if (it == cfg.end() || !nucleo::verdadeiro(*it)) return programa::bedrock::PORTA_PADRAO;
  auto n = nucleo::para_inteiro(*it);
  // A number past 65535 would be cut to another port by the system.
  if (!n || *n < 1 || *n > 65535) return programa::bedrock::PORTA_PADRAO;
  return static_cast<int>(*n);
}

std::vector<std::string> ordenados(std::vector<std::string> v) {
  std::sort(v.begin(), v.end());
  return v;
}

}  // namespace

Info INFO() {
  return {"bedrock", "Minecraft Bedrock", "0.2",
          "Liga o Minecraft Bedrock (PC ou celular) ao Vantiro. Em desenvolvimento.", false};
}

Dependencias dependencias_do_programa() {
  Dependencias d;
  d.ponte = programa::bedrock::ponte();
  d.addon = [] { return programa::bedrock_addon::ler(); };
  d.salvar_addon = [](const std::filesystem::path& p) { return programa::bedrock_addon::salvar(p); };
  d.abrir = [](const std::string& alvo) { return plataforma::abrir_no_sistema(alvo); };
  d.pasta_pessoal = [] { return plataforma::pasta_pessoal(); };
  d.postar = [](std::function<void()> f) { nucleo::postar_no_loop(std::move(f)); };
  return d;
}

Definicao definicao() {
  return {"bedrock", INFO, [](Contexto& ctx) -> std::unique_ptr<modulos::Modulo> {
            return std::make_unique<Modulo>(ctx, dependencias_do_programa());
          }};
}

Modulo::Modulo(Contexto& ctx, Dependencias deps) : ctx_(ctx), deps_(std::move(deps)), p_(deps_.ponte) {
  comandos = {"bedrock"};
  so_pc = {"bedrock"};
  ajuda = {"  bedrock                         mostra a linha do /connect e se o Minecraft Bedrock está conectado"};

  Foto cfg = ctx_.cfg();
  std::string codigo = texto(*cfg, "bedrock_codigo");
  if (!programa::bedrock::codigo_valido(codigo)) {
    codigo = programa::bedrock::novo_codigo();
    try {
      ctx_.gravar_config([&](json& c) { c["bedrock_codigo"] = codigo; });
    } catch (...) {
      (void)falha_do_modulo();  // kept in memory; saved with the next change
    }
  }

  // Hooks first, so the bridge's start-up lines reach the diary.
  Contexto* c = &ctx_;
  p_->definir_registro([c](const std::string& linha) { c->diario("BEDROCK", linha, false); });
  p_->definir_ao_aviso([this](const json& d) { _aviso(d); });
  p_->definir_ao_mudar([this] { _mudou(); });

  // On a Java set-up the port stays closed until the streamer picks Bedrock.
  codigo_ = codigo;
  if (edicao() == "bedrock") abrir_porta();
  std::lock_guard g(m_);
  salvos_ = ordenados(p_->aprovados());
}

bool Modulo::abrir_porta() {
  Foto cfg = ctx_.cfg();
  auto ligado = cfg->find("bedrock_ligado");
  if (ligado != cfg->end() && !nucleo::verdadeiro(*ligado)) return false;
  std::vector<std::string> aprovados;
  if (auto a = cfg->find("bedrock_aparelhos"); a != cfg->end() && a->is_array())
    for (const auto& ip : *a) aprovados.push_back(ip.is_string() ? ip.get<std::string>() : nucleo::str_python(ip));
  std::string codigo;
  {
    std::lock_guard g(m_);
    codigo = codigo_;
  }
  if (p_->iniciar(porta_do_config(*cfg), codigo, aprovados)) return true;
  ctx_.diario("BEDROCK", "não consegui abrir a porta do Bedrock: " + p_->erro(), true);
  return false;
}

Modulo::~Modulo() {
  p_->definir_registro(nullptr);
  p_->definir_ao_aviso(nullptr);
  p_->definir_ao_mudar(nullptr);
}

bool Modulo::postar(std::function<void()> f) const {
  try {
    deps_.postar(std::move(f));
    return true;
  } catch (...) {
    (void)falha_do_modulo();  // the loop is gone: dropped
    return false;
  }
}

std::vector<CorpoTarefa> Modulo::tarefas() {
  std::vector<CorpoTarefa> r;
  r.push_back(_guardar_loop());
  return r;
}

CorpoTarefa Modulo::_guardar_loop() {
  loop_.store(true);
  for (;;) co_await nucleo::dormir(3600);
}

void Modulo::_aviso(const json& d) {
  if (!loop_.load()) return;
  const auto* servico = ctx_.servicos.achar<void(const json&)>("bedrock_aviso");
  if (!servico || !*servico) return;
  postar([f = *servico, d] { f(d); });
}

void Modulo::_mudou() {
  // A link whose add-on check found none: told on the console once, when it is known, since the
  // start may already have promised the swap inside the game.
  if (const auto pk = p_->pacote_do_jogo(); pk && pk->versao && pk->versao->empty()) {
    if (avisou_sem_pacote_.exchange(pk->ligacao) != pk->ligacao) ctx_.log(programa::minecraft::AVISO_SEM_PACOTE_BEDROCK);
  } else if (std::uint64_t n = pk ? pk->ligacao : 0; pk && pk->versao && avisou_sem_pacote_.compare_exchange_strong(n, 0)) {
    ctx_.log("Bedrock: o pacote Vantiro respondeu (versão " + *pk->versao +
             "): a troca da chunk e o resto do que ele faz voltam a acontecer.");
  }
  const std::uint64_t leitura = ++leituras_;
  std::vector<std::string> atual = ordenados(p_->aprovados());
  std::lock_guard g(m_);
  if (leitura < ultima_leitura_) return;  // a newer reading was already handled
  // Before the loop is known nothing is recorded, so the next call still saves the change.
  if (!loop_.load()) return;
  ultima_leitura_ = leitura;
  if (salvos_ && *salvos_ == atual) return;
  salvos_ = atual;
  // Posted under the lock: the saves reach the loop in the order of the readings.
  const Contexto* c = &ctx_;
  postar([c, atual] {
    try {
      c->gravar_config([&](json& cfg) { cfg["bedrock_aparelhos"] = atual; });
    } catch (...) {
      (void)falha_do_modulo();  // not retried; the next change saves again
    }
  });
}

Teste Modulo::teste() const { return comp_->ler(); }

std::optional<std::vector<std::string>> Modulo::salvos() const {
  std::lock_guard g(m_);
  return salvos_;
}

std::string Modulo::edicao() const {
  return nucleo::minusculas(texto(*ctx_.cfg(), "minecraft_edicao")) == "bedrock" ? "bedrock" : "java";
}

std::optional<json> Modulo::estado() {
  json r = p_->estado();
  const bool ligado = r.value("ligado", false);
  r["linha_celular"] = ligado ? p_->linha_connect(true) : "";
  r["linha_pc"] = ligado ? p_->linha_connect(false) : "";
  const Teste t = teste();
  std::string ed = edicao();
  // What this state shows goes through the version too, so a change between the version and this
  // build that is undone before the next version still moves it.
  if (const auto v = p_->versao_estado()) versao_.de({*v, t.quando, t.ok, ed});
  r["teste"] = {{"quando", t.quando}, {"ok", t.ok ? json(*t.ok) : json(nullptr)}};
  r["edicao"] = std::move(ed);
  return r;
}

std::optional<std::uint64_t> Modulo::versao_estado() {
  const auto ponte = p_->versao_estado();
  if (!ponte) return std::nullopt;
  const Teste t = teste();
  return versao_.de({*ponte, t.quando, t.ok, edicao()});
}

bool Modulo::comando(const std::string&, const std::vector<std::string>&) {
  const json e = *estado();
  auto txt = [&](const char* k) { return e.value(k, std::string()); };
  if (!e.value("ligado", false) && txt("edicao") != "bedrock") {
    ctx_.log("Bedrock: desligado (o Minecraft em uso é o Java; escolha o Bedrock no cartão Minecraft da aba Conexão do painel).");
  } else if (!e.value("ligado", false)) {
    const std::string erro = txt("erro");
    ctx_.log("Bedrock: porta fechada (" + (erro.empty() ? std::string("desligado no config: bedrock_ligado") : erro) + ").");
  } else if (!e.value("conectado", false)) {
    ctx_.log("Bedrock: no chat do jogo digite  " + txt("linha_celular") + "   (no próprio PC: " + txt("linha_pc") + ")");
  } else {
    const std::string addon = txt("addon");
    const long long calado = e.value("sem_resposta_s", 0LL);
    ctx_.log("Bedrock conectado (" + (txt("origem") == "pc" ? std::string("este PC") : "celular " + txt("ip")) +
             "). Pacote Vantiro: " + (addon.empty() ? std::string("não respondeu") : addon) + "." +
             (calado > 0 ? " O jogo não responde há " + std::to_string(calado) + " s (travou?)." : ""));
  }
  return true;
}

}  // namespace modulos::bedrock
