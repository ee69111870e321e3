#include "modulos/protecao/protecao.hpp"

#include <algorithm>
#include <cmath>
#include <fstream>

#include "modulos/protecao/reescrever.hpp"
#include "nucleo/arquivos.hpp"
#include "nucleo/cripto.hpp"
#include "nucleo/pool.hpp"
#include "nucleo/regex.hpp"
#include "nucleo/relogio.hpp"
#include "nucleo/texto.hpp"
#include "programa/minecraft/nome_jogador.hpp"
#include "programa/modos/drops/drops_logica.hpp"

namespace modulos::protecao {

namespace dl = programa::drops_logica;

Info INFO() {
  return {"protecao", "Proteção do End e da bedrock", "1.00",
          "A bedrock e o portal do End nunca são trocados por nenhum pedido ou ação.", true};
}

Definicao definicao() {
  return {"protecao", INFO, [](Contexto& ctx) -> std::unique_ptr<modulos::Modulo> {
            return std::make_unique<Modulo>(ctx);
          }};
}

namespace {

std::string nome_do_mundo(const fs::path& p) {
  std::string s = nucleo::texto_do_caminho(p);
  for (char& c : s)
    if (c == '\\') c = '/';
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  const auto i = s.rfind('/');
  return i == std::string::npos ? s : s.substr(i + 1);
}

// The player as the probe targets it, in the one command form; "@p" when the name is missing or
// cannot be written safely (a name with characters dropped would be another player's).
std::string alvo_da_sonda(const json& cfg) {
  std::string r;
  if (auto it = cfg.find("jogador"); it != cfg.end() && it->is_string())
    r = programa::minecraft::nome_no_comando(it->get<std::string>());
  return r.empty() ? "@p" : r;
}

}  // namespace

Modulo::Modulo(Contexto& ctx, Tempos t) : ctx_(ctx), t_(t), recusas_(t.recusa, t.recusa_max) {
  ctx_.servicos.por<bool()>("protecao_ok", [this] { return ok(); });
  // Every game command passes here: the line is read where the channel keeps it, never copied.
  ctx_.servicos.por<std::string(const std::string&)>("protecao_reescrever",
                                                      [](const std::string& cmd) { return reescrever(cmd); });
  // Until the pack is confirmed in the open world the game channel protects with the game's own
  // commands: the promise on the card holds from the first command.
  ctx_.servicos.por<std::string(const std::string&)>("protecao_sem_pacote", [](const std::string& cmd) {
    return reescrever(cmd, Forma::sem_pacote);
  });
  ctx_.servicos.por<bool(const json&)>("protecao_relevo_ok", [this](const json& cfg) { return relevo_ok(cfg); });
  ctx_.escutar("mundo_criado", [this](const json& d) { _mundo_criado(d); });
}

bool Modulo::ok() const { return ok_.load(); }

bool Modulo::relevo_ok(const json& cfg) const {
  std::optional<std::vector<std::string>> r;
  {
    std::lock_guard g(m_);
    if (estado_.estado != "ok") return false;
    r = relevo_;
  }
  return r && *r == filtros_base(&cfg);
}

EstadoProtecao Modulo::copia() const {
  std::lock_guard g(m_);
  return estado_;
}

void Modulo::por_estado(EstadoProtecao e, std::optional<std::vector<std::string>> relevo) {
  std::lock_guard g(m_);
  if (relevo) relevo_ = std::move(relevo);
  estado_ = std::move(e);
  ok_.store(estado_.estado == "ok");
}

std::optional<json> Modulo::estado() {
  const auto e = copia();
  return json{{"estado", e.estado}, {"mundo", e.mundo}, {"msg", e.msg}};
}

std::optional<json> Modulo::api(const std::string& caminho, const Consulta&) {
  if (caminho != "estado") return std::nullopt;
  json r = *estado();
  r["ok"] = true;
  return r;
}

std::vector<CorpoTarefa> Modulo::tarefas() {
  std::vector<CorpoTarefa> r;
  r.push_back(_laco());
  return r;
}

nucleo::awaitable<std::optional<std::string>> Modulo::_mc(std::string cmd) {
  const auto* f = ctx_.servicos.achar<nucleo::awaitable<std::optional<std::string>>(std::string, int)>("mc_cmd");
  if (!f || !*f) co_return std::nullopt;
  co_return co_await (*f)(std::move(cmd), 0);
}

nucleo::awaitable<std::optional<std::string>> Modulo::_mc_quieto(std::string cmd) {
  const auto* f = ctx_.servicos.achar<nucleo::awaitable<std::string>(std::string)>("mc_exec");
  if (!f || !*f) co_return std::nullopt;
  try {
    co_return co_await (*f)(std::move(cmd));
  } catch (...) {
    falha_do_modulo();  // a cancellation goes on; any other failure is no answer
  }
  co_return std::nullopt;
}

std::string Modulo::linha_sonda(const std::string& codigo, bool relevo) const {
  return "execute at " + alvo_da_sonda(*ctx_.cfg()) + " if block ~ ~ ~ #qzv:sem_portal if block ~ ~ ~ #qzv:trocavel " +
         (relevo ? "if" : "unless") + " block ~ ~ ~ #qzv:relevo run say [QZV] prot " + codigo;
}

nucleo::awaitable<bool> Modulo::segue_recusando(const std::string& nome) {
  const std::string codigo = nucleo::hex(nucleo::bytes_aleatorios(3));
  const auto r = co_await _mc_quieto(linha_sonda(codigo, true));
  std::optional<std::string> agora;
  if (r) agora = sem_codigo(*r, codigo);
  if (recusas_.mesma(agora)) {
    if (const auto rec = recusas_.recusa()) por_estado({"erro", nome, cartao_recusa(*rec, DE_QUE)});
    co_return true;
  }
  if (recusas_.dizer_mudanca()) ctx_.log(linha_mudou("PROTEÇÃO", *agora, "ligar a proteção"));
  co_return false;
}

std::optional<ChaveAberta> Modulo::_chave() const {
  const auto* saves = ctx_.servicos.achar<std::optional<std::string>()>("mundo_saves");
  if (!saves || !*saves) return std::nullopt;
  const auto pasta = (*saves)();
  if (!pasta || pasta->empty()) return std::nullopt;
  const auto mundo = dl::mundo_mais_recente(fs::u8path(*pasta));
  if (!mundo) return std::nullopt;
  double quando = 0.0;
  std::error_code ec;
  const auto t = nucleo::hora_de_modificacao(*mundo / "session.lock", ec);
  if (!ec) {
    const auto s = std::chrono::duration_cast<std::chrono::duration<double>>(
        std::chrono::file_clock::to_sys(t).time_since_epoch());
    quando = std::round(s.count() * 10.0) / 10.0;
  }
  return ChaveAberta{*mundo, quando};
}

std::optional<std::string> Modulo::caminho_log() const {
  const auto* achar = ctx_.servicos.achar<std::pair<std::string, std::string>()>("mc_achar");
  if (!achar || !*achar) return std::nullopt;
  try {
    auto log = (*achar)().second;
    if (log.empty()) return std::nullopt;
    return log;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

nucleo::awaitable<Sonda> Modulo::_sonda() {
  const std::string codigo = nucleo::hex(nucleo::bytes_aleatorios(3));
  const std::string marca = "[QZV] prot " + codigo;
  const auto primeira = co_await _mc(linha_sonda(codigo, true));
  resposta_sonda_.reset();
  if (!primeira) co_return Sonda::nada;
  resposta_sonda_ = modulos::sem_codigo(*primeira, codigo);
  co_await _mc(linha_sonda(codigo, false));
  auto achar = [this] { return caminho_log(); };
  const auto log = co_await nucleo::in_pool(achar);
  if (!log) co_return Sonda::sem_log;
  for (int i = 0; i < t_.sonda_vezes; ++i) {
    co_await nucleo::dormir(t_.sonda);
    auto olhar = [p = fs::u8path(*log), marca] { return dl::log_tem(p, marca); };
    if (co_await nucleo::in_pool(olhar)) co_return Sonda::sim;
  }
  co_return Sonda::nao;
}

nucleo::awaitable<void> Modulo::_garantir() {
  auto calcular = [this] { return _chave(); };
  const auto chave = co_await nucleo::in_pool(calcular);
  if (!chave) co_return;
  if (chave_ok_ && *chave_ok_ == *chave && ok()) co_return;
  const std::string nome = nome_do_mundo(chave->mundo);
  // While the game refuses the probe, one quiet line tells whether its answer changed; the whole
  // guarantee (and its command lines) only runs again when it did.
  if (recusas_.ativa() && co_await segue_recusando(nome)) co_return;
  const auto filtros = filtros_base(ctx_.cfg().get());
  auto conferir = [m = chave->mundo, filtros] { return instalado_ok(m, filtros); };
  const bool em_dia = co_await nucleo::in_pool(conferir);
  if (!em_dia) {
    auto gravar = [b = ctx_.base, m = chave->mundo, filtros] { return instalar(b, m, filtros); };
    const auto [feito, texto] = co_await nucleo::in_pool(gravar);
    if (!feito) {
      // Copied: clang cannot capture a structured binding.
      const std::string msg = texto;
      por_estado({"erro", nome, msg});
      co_return;
    }
  }
  Sonda vivo = co_await _sonda();
  if (vivo == Sonda::nada) co_return;
  if (!(vivo == Sonda::sim && em_dia)) {
    co_await _mc("datapack enable \"file/" + std::string(NOME) + "\"");
    co_await _mc("reload");
    co_await nucleo::dormir(t_.recarga);
    vivo = co_await _sonda();
  }
  if (vivo == Sonda::sim) {
    chave_ok_ = chave;
    log_pos_.reset();
    recusas_.ok();
    por_estado({"ok", nome, std::string(MSG_OK)}, filtros);
    ctx_.log("PROTEÇÃO: bedrock e portal do End protegidos no mundo '" + nome + "'");
  } else if (const auto rec = resposta_sonda_ ? recusas_.recusou(*resposta_sonda_) : std::nullopt;
             recusas_.ativa()) {
    por_estado({"erro", nome, cartao_recusa(*recusas_.recusa(), DE_QUE)});
    if (rec) ctx_.log(linha_recusa("PROTEÇÃO", *resposta_sonda_, DE_QUE));
  } else {
    por_estado({"erro", nome, std::string(MSG_NAO_LIGOU)});
  }
}

bool Modulo::_vigiar_etiqueta() {
  static const nucleo::Regex FALTANDO(
      "(desconhecid|unknown|desconocid)[^\\n]{0,40}qzv:(trocavel|protegido|sem_portal|relevo)",
      nucleo::Regex::IGNORAR_CAIXA);
  const auto log = caminho_log();
  if (!log) return false;
  std::ifstream f(fs::u8path(*log), std::ios::binary);
  if (!f) return false;
  f.seekg(0, std::ios::end);
  const auto fim = f.tellg();
  if (fim < 0) return false;
  const auto tamanho = static_cast<std::uintmax_t>(fim);
  if (!log_pos_ || *log_pos_ > tamanho) {
    log_pos_ = tamanho;
    return false;
  }
  // Only what the game wrote since the last look, and never more than the probe ever reads.
  const std::uintmax_t LIMITE = 400000;
  std::uintmax_t de = *log_pos_;
  if (tamanho - de > LIMITE) de = tamanho - LIMITE;
  std::string novo(static_cast<std::size_t>(tamanho - de), '\0');
  f.seekg(static_cast<std::streamoff>(de));
  if (!f.read(novo.data(), static_cast<std::streamsize>(novo.size()))) return false;
  log_pos_ = tamanho;
  return FALTANDO.encontra(nucleo::utf8_substituir(novo));
}

bool Modulo::no_bedrock() const {
  const auto* f = ctx_.servicos.achar<bool()>("mc_bedrock");
  return f && *f && (*f)();
}

nucleo::awaitable<void> Modulo::_passo() {
  try {
    // The pack and its probe are the Java game's: on Bedrock every line of them would be refused
    // before reaching the game (the translator guards the blocks there). One line when the live
    // moves to Bedrock, none while it stays; back on Java the guarantee runs at once.
    if (no_bedrock()) {
      if (copia().msg != MSG_BEDROCK) {
        por_estado({"?", copia().mundo, std::string(MSG_BEDROCK)});
        chave_ok_.reset();
        log_pos_.reset();
        ctx_.diario("PROTECAO", "live no Bedrock: o pacote de proteção do Java fica parado", false);
      }
      co_return;
    }
    if (copia().msg == MSG_BEDROCK) {
      por_estado({"?", copia().mundo, ""});
      prox_ = 0.0;
    }
    const auto* mc_ok = ctx_.servicos.achar<bool()>("mc_ok");
    if (mc_ok && *mc_ok && !(*mc_ok)()) {
      // With the game gone, nothing the card said of it holds. A refusal's streak goes on (the
      // game that comes back as it was is not told again), but its quiet look comes at once on
      // the return, so the card tells the refusal again, or the guarantee runs if it is over.
      if (copia().estado != "?") {
        auto e = copia();
        por_estado({"?", e.mundo, ""});
        chave_ok_.reset();
      }
      if (recusas_.ativa()) prox_ = 0.0;
      co_return;
    }
    if (ok()) {
      auto vigiar = [this] { return _vigiar_etiqueta(); };
      if (co_await nucleo::in_pool(vigiar)) {
        auto e = copia();
        por_estado({"erro", e.mundo, std::string(MSG_NAO_CARREGOU)});
        chave_ok_.reset();
        prox_ = nucleo::relogio().monotonico() + t_.pausa;
        ctx_.log(
            "PROTEÇÃO: o Minecraft não reconheceu o pacote de proteção; desliguei a proteção para as "
            "ações funcionarem (tento de novo em 30 s)");
        co_return;
      }
    }
    if (nucleo::relogio().monotonico() >= prox_) {
      co_await _garantir();
      if (!ok()) prox_ = nucleo::relogio().monotonico() + (recusas_.ativa() ? recusas_.espera() : t_.pausa);
    }
  } catch (...) {
    // A cancellation or an exit request goes on; anything else is one diary line.
    ctx_.diario_falha("PROTECAO", "erro: ", falha_do_modulo());
  }
}

CorpoTarefa Modulo::_laco() {
  for (;;) {
    co_await nucleo::dormir(t_.laco);
    co_await _passo();
  }
}

void Modulo::_mundo_criado(const json& d) {
  auto it = d.find("pasta");
  const std::string pasta = it != d.end() && it->is_string() ? it->get<std::string>() : "";
  if (pasta.empty()) return;
  // On the loop, before the event returns: the new world holds the pack before the game opens it.
  const auto r = instalar(ctx_.base, fs::u8path(pasta), filtros_base(ctx_.cfg().get()));
  if (r.first) chave_ok_.reset();
}

}  // namespace modulos::protecao
