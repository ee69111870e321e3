// The Streamer.bot module's base: its record, construction, settings accessors with their clamps,
// the password, the services it offers, the wizard's steps, the panel state and the console word.
#include "modulos/streamerbot/streamerbot.hpp"

#include <chrono>

#include "nucleo/hora.hpp"
#include "nucleo/json.hpp"
#include "nucleo/numeros.hpp"
#include "nucleo/relogio.hpp"
#include "nucleo/texto.hpp"
#include "programa/dados/cofre.hpp"

namespace modulos::streamerbot {

// An unknown platform gets 5.0, the same as youtube, rather than no gap at all.
double espaco_minimo(std::string_view plat) {
  if (plat == "tiktok") return 15.0;
  if (plat == "youtube") return 5.0;
  if (plat == "twitch" || plat == "kick") return 3.0;
  return 5.0;
}

// Each manual gap is shorter than the matching one above: 3.0 against 15.0 for tiktok, 1.5 against
// 3.0 for twitch.
double espaco_manual(std::string_view plat) {
  if (plat == "tiktok") return 3.0;
  return 1.5;
}

// These are partial messages: _api_exemplos adds the switch and the platforms, then passes each
// through normalizar and id_unico. Only the one with several lines sets a "modo".
json EXEMPLOS() {
  return json::array({
      {{"nome", "Lembrete de seguir"},
       {"intervalo_min", 10},
       {"linhas", {"Curtiu a live? Segue o canal e compartilha com um amigo!"}}},
      {{"nome", "Como pedir um bloco"},
       {"intervalo_min", 15},
       {"linhas", {"Comente o nome de um bloco em inglês (ex.: diamond_block) e o chão do chunk vira ele!"}}},
      {{"nome", "Dicas do chat"},
       {"intervalo_min", 20},
       {"modo", "ordem"},
       {"linhas",
        {"Presentes ativam ações especiais!", "Quer ver um bloco no chão? Comente o nome dele!",
         "Segue o canal para não perder as próximas lives!"}}},
      {{"nome", "Regras rápidas"},
       {"intervalo_min", 30},
       {"linhas", {"Respeito acima de tudo no chat. Aqui todo mundo joga junto!"}}},
  });
}

Info INFO() {
  return {"streamerbot", "Streamer.bot", "1.00",
          "Mensagens automáticas no chat da live, com tempo e linhas programados pelo painel (usa o Streamer.bot).",
          false};
}

Definicao definicao() {
  return {"streamerbot", INFO, [](Contexto& ctx) -> std::unique_ptr<modulos::Modulo> {
            auto m = std::make_unique<Modulo>(ctx);
            // The services below keep this raw pointer. Returning m moves the ownership, not the
            // object, so the pointer stays good for as long as the module lives.
            Modulo* p = m.get();
            // Registered only once the object stands: a failed construction offers no service.
            ctx.servicos.por<ServicoConexao>("streamerbot_conexao", [p] {
              // Host, port and password are read at each call, so a changed setting applies to the
              // next connection without registering again.
              return programa::chat_fontes::Conexao{p->host(), p->porta(), p->_senha()};
            });
            ctx.servicos.por<ServicoEnviar>("streamerbot_enviar",
                                            [p](std::vector<std::string> plats, std::string texto, bool bot) {
                                              return p->enviar_manual(std::move(plats), std::move(texto), bot);
                                            });
            return m;
          }};
}

// The module reaches Streamer.bot and the password vault through this table of functions, so a
// different Rede handed to the constructor replaces them without touching the module's logic.
Rede rede_real() {
  Rede r;
  r.acao = [](std::string host, int porta, std::string senha, std::string acao, json args) {
    return sb::executar_acao(host, porta, senha, acao, args);
  };
  r.chat = [](std::string host, int porta, std::string senha, std::string plat, std::string texto, bool bot) {
    return sb::enviar_chat(host, porta, senha, plat, texto, bot);
  };
  r.testar = [](std::string host, int porta, std::string senha, std::string acao) {
    return sb::testar(host, porta, senha, acao);
  };
  r.procurar = [](int preferida, std::string host) { return sb::procurar(std::optional<int>(preferida), host); };
  r.cofre_ler = [] { return programa::cofre_ler(); };
  r.cofre_gravar = [](const json& d) { programa::cofre_gravar(d); };
  return r;
}

namespace {

// The null in "acao_existe" means not known yet, which differs from false; the wizard compares
// with an explicit true or false, so null satisfies neither.
json teste_inicial() {
  return json{{"estado", "nunca"}, {"texto", ""}, {"quando", 0.0}, {"acoes", json::array()},
              {"acao_existe", nullptr}, {"servidor", ""}};
}

}  // namespace

Modulo::Modulo(Contexto& c, Rede r)
    : ctx(c),
      caminho((c.dados.empty() ? c.base : c.dados) / ARQUIVO),
      rng(std::random_device{}()),
      teste(teste_inicial()),
      rede(std::move(r)) {
  comandos = {"streamerbot"};
  so_pc = {"streamerbot"};
  ajuda = {AJUDA};
  // Loading yields the messages and a warning text. The warning is kept in aviso, so the panel
  // state goes on showing it after the log lines below have scrolled away.
  auto carregado = msgs::carregar(caminho);
  dados = std::move(carregado.first);
  aviso = std::move(carregado.second);
  if (!aviso.empty()) {
    ctx.diario("STREAMERBOT", aviso, true);
    ctx.log("Streamer.bot: " + aviso);
  }
  ctx.log("Streamer.bot: " + std::to_string(dados["mensagens"].size()) + " mensagem(ns) programada(s); " +
          (ligado() ? "LIGADO" : "desligado (ligue na aba Mensagens)"));
}

// --- settings ------------------------------------------------------------------------------------

json Modulo::_c() const {
  // The snapshot is held in f while the entry is copied out. Callers get their own copy, or an
  // empty object when the entry is missing or is not an object, so they can search it without
  // checks.
  Foto f = ctx.cfg();
  if (f && f->is_object()) {
    auto it = f->find("streamerbot");
    if (it != f->end() && it->is_object()) return *it;
  }
  return json::object();
}

namespace {
// Returns a reference into c, or to a shared null when the key is missing. The caller must keep c
// alive while using it, which is why the accessors below hold _c() in a local first.
const json& membro(const json& c, const char* k) {
  static const json nada;
  auto it = c.find(k);
  return it == c.end() ? nada : *it;
}
}  // namespace

// The temporary from _c() lives until the end of this full expression, so the reference from
// membro is still valid when it is tested.
bool Modulo::ligado() const { return nucleo::verdadeiro(membro(_c(), "ligado")); }

// The list of local addresses is applied on reading as well as in _api_config, so a settings file
// edited by hand with another address still yields 127.0.0.1.
std::string Modulo::host() const {
  const json c = _c();
  const json& v = membro(c, "host");
  if (!nucleo::verdadeiro(v)) return "127.0.0.1";
  const std::string h = nucleo::minusculas(nucleo::strip(nucleo::str_python(v)));
  for (auto l : sb::LOCAIS)
    if (h == l) return h;
  return "127.0.0.1";
}

// Accepts a number or a numeric text: "8081" gives 8081, while 70000, 0, true or unreadable text
// fall back to 8080. The cast to int is safe from overflow because the range is checked first.
int Modulo::porta() const {
  const json c = _c();
  const json& v = membro(c, "porta");
  if (!nucleo::verdadeiro(v)) return 8080;
  std::optional<std::int64_t> n;
  if (v.is_number() && !v.is_boolean()) n = nucleo::para_inteiro(v);
  else if (v.is_string()) n = nucleo::ler_inteiro(v.get_ref<const std::string&>());
  if (!n || *n < 1 || *n > 65535) return 8080;
  return static_cast<int>(*n);
}

std::string Modulo::acao() const {
  const json c = _c();
  const json& v = membro(c, "acao");
  // A null is treated as empty before cleaning, so it leads to the default name below.
  std::string a = v.is_null() ? std::string() : msgs::limpar_linha_de(v);
  if (a.empty()) a = ACAO_PADRAO;
  return nucleo::cortar(a, 80);
}

bool Modulo::usar_bot() const {
  const json c = _c();
  auto it = c.find("usar_bot");
  // Unlike the other switches, a missing key counts as true; only a stored falsy value turns it
  // off.
  return it == c.end() ? true : nucleo::verdadeiro(*it);
}

std::string Modulo::tikfinity() const {
  const json c = _c();
  const json& v = membro(c, "tikfinity");
  if (!nucleo::verdadeiro(v)) return "";
  const std::string t = nucleo::str_python(v);
  // Any stored text other than the two known answers reads as not answered.
  return t == "ok" || t == "nao" ? t : "";
}

bool Modulo::configurado() const { return nucleo::verdadeiro(membro(_c(), "configurado")); }

// A vault that cannot be read, or a missing entry, gives an empty password instead of an
// exception, so the panel state and the connection service keep working.
std::string Modulo::_senha() const {
  try {
    const json cofre = rede.cofre_ler();
    if (!cofre.is_object()) return "";
    auto it = cofre.find(CHAVE_SENHA);
    if (it == cofre.end() || !nucleo::verdadeiro(*it)) return "";
    return nucleo::str_python(*it);
  } catch (...) {
    return "";
  }
}

void Modulo::_guardar_cfg(const json& mudancas) {
  // A new object replaces the entry whole: reader threads see the old one or the new one.
  json novo = _c();
  // The changes are laid over the current entry, so keys that are not named keep their values:
  // {"porta": 8081} changes the port alone.
  for (auto it = mudancas.begin(); it != mudancas.end(); ++it) novo[it.key()] = it.value();
  ctx.gravar_config([&novo](json& c) { c["streamerbot"] = novo; });
}

bool Modulo::_iniciado() const {
  // With no such service, or one that throws, the program counts as started, so a missing answer
  // does not hold the messages in the "parado" state.
  const auto* f = ctx.servicos.achar<bool()>("iniciado");
  if (!f || !*f) return true;
  try {
    return (*f)();
  } catch (...) {
    return true;
  }
}

std::map<std::string, std::string> Modulo::_variaveis() const {
  // Zero means the start time is unknown, and the elapsed time is then given as zero. With a start
  // of 1000 and a clock of 4600, the value formatted is 3600 seconds.
  double t0 = 0.0;
  if (const auto* f = ctx.servicos.achar<double()>("inicio_t"); f && *f) {
    try {
      t0 = (*f)();
    } catch (...) {
      t0 = 0.0;
    }
  }
  std::string jogador;
  if (Foto f = ctx.cfg(); f && f->is_object()) {
    auto it = f->find("jogador");
    if (it != f->end() && nucleo::verdadeiro(*it)) jogador = nucleo::str_python(*it);
  }
  // One clock reading serves the hour, the date and the elapsed time, so they cannot fall on
  // different sides of a minute or of midnight.
  const double agora = nucleo::relogio().parede();
  const auto instante = std::chrono::system_clock::time_point(
      std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::duration<double>(agora)));
  return {{"jogador", jogador},
          {"hora", nucleo::formatar_hora(instante, "%H:%M")},
          {"data", nucleo::formatar_hora(instante, "%d/%m")},
          {"tempo_live", msgs::formatar_tempo(t0 > 0 ? agora - t0 : 0.0)}};
}

json* Modulo::_achar(const std::string& id) {
  // Gives a pointer to the first match inside dados, or null. It is valid only until the list is
  // next inserted into or erased from.
  for (auto& m : dados["mensagens"])
    if (m.is_object() && m.value("id", "") == id) return &m;
  return nullptr;
}

// Writes the whole record, not a single message; callers change dados first and then call this.
void Modulo::_salvar() { msgs::salvar(caminho, dados); }

// --- wizard --------------------------------------------------------------------------------------

bool Modulo::_usa_tiktok() const {
  // An explicit "nao" outranks the messages, even when one of them names tiktok.
  if (tikfinity() == "nao") return false;
  const json& lista = dados["mensagens"];
  // With no messages yet tiktok is assumed, so the wizard shows its steps from the beginning.
  // Later a single message naming it is enough, even one that is switched off.
  if (lista.empty()) return true;
  for (const auto& m : lista) {
    const json& p = membro(m, "plataformas");
    if (p.is_array())
      for (const auto& x : p)
        if (x == "tiktok") return true;
  }
  return false;
}

json Modulo::_passos() const {
  // Steps are worked out afresh from the latest test results and the tikfinity answer; none of
  // them is stored. A test that ended in "aviso" still counts as connected.
  const std::string est = teste.value("estado", "");
  const bool conectado = est == "ok" || est == "aviso";
  const bool tiktok = _usa_tiktok();
  bool testado_tiktok = false;
  // A successful test send on tiktok stands in for a confirmed action in the "acao" step below,
  // though the connection must still be good.
  if (auto it = envio_teste.find("tiktok"); it != envio_teste.end()) testado_tiktok = it->second.value("ok", false) == true;
  json passos = json::array({{{"k", "conectar"}, {"ok", conectado}}});
  // The action step is dropped only when tiktok is not used and the test found authentication
  // true. A good test in that case leaves "conectar" alone, while using tiktok gives all three
  // steps.
  if (tiktok || membro(teste, "autenticacao") != json(true))
    passos.push_back({{"k", "acao"}, {"ok", conectado && (membro(teste, "acao_existe") == json(true) || testado_tiktok)}});
  if (tiktok) passos.push_back({{"k", "tikfinity"}, {"ok", tikfinity() == "ok"}});
  return passos;
}

bool Modulo::_pronto() const {
  for (const auto& p : _passos())
    if (p["ok"] != true) return false;
  return true;
}

void Modulo::_marcar_configurado() {
  // Writes only on the first time every step is ok. Nothing here sets the mark back, so it
  // outlasts a later failed test.
  if (!_pronto() || configurado()) return;
  _guardar_cfg({{"configurado", true}});
}

bool Modulo::_so_acao() const {
  // Both must be known from a test: a missing or null value equals neither false nor true, so the
  // result is false before the first test.
  return membro(teste, "autenticacao") == json(false) && membro(teste, "acao_existe") == json(true);
}

// --- console and panel state ---------------------------------------------------------------------

bool Modulo::comando(const std::string&, const std::vector<std::string>& args) {
  // No argument means status, and an unknown word ends in the same status branch, so a typing
  // error changes no setting.
  const std::string sub = args.empty() ? "status" : nucleo::minusculas(args[0]);
  if (sub == "sim" || sub == "s" || sub == "on" || sub == "ligar") {
    _guardar_cfg({{"ligado", true}});
    ctx.log("Streamer.bot: mensagens automáticas LIGADAS.");
  } else if (sub == "nao" || sub == "não" || sub == "n" || sub == "off" || sub == "desligar") {
    _guardar_cfg({{"ligado", false}});
    ctx.log("Streamer.bot: mensagens automáticas DESLIGADAS.");
  } else if (sub == "testar" || sub == "teste") {
    ctx.spawn(_testar());
  } else {
    ctx.log("Streamer.bot: " + std::string(ligado() ? "LIGADO" : "desligado") + " | servidor " + host() + ":" +
            std::to_string(porta()) + " | ação '" + acao() + "' | " + std::to_string(dados["mensagens"].size()) +
            " mensagem(ns)");
    ctx.log("Programe as mensagens na aba Mensagens do painel.");
  }
  return true;
}

// No versao_estado: `agora` is the clock itself, so the state differs at every panel build.
std::optional<json> Modulo::estado() {
  const bool lig = ligado();
  const bool ativo = lig && _iniciado();
  const bool vivo = ctx.ao_vivo();
  const bool iniciado = _iniciado();
  json msgs_ = json::array();
  for (const auto& m : dados["mensagens"]) {
    auto& rt = agenda.de(m);
    std::string pausa;
    // The first reason that applies wins: module off, then program not started, then outside a
    // live for messages that need one.
    if (!lig) pausa = "modulo_off";
    else if (!iniciado) pausa = "parado";
    else if (m.value("so_ao_vivo", false) == true && !vivo) pausa = "fora_da_live";
    // A message that is itself switched off shows no pause reason, whatever was chosen above.
    if (m.value("ligado", false) != true) pausa.clear();
    // The runtime fields go on a copy, so they never reach dados or the saved file.
    json e = m;
    e["proxima_s"] = agenda.proxima_em(m);
    e["ultimo"] = nucleo::arredondar(rt.ultimo);
    e["falhas"] = rt.falhas;
    e["enviando"] = rt.enviando > 0;
    e["pausa"] = pausa;
    msgs_.push_back(std::move(e));
  }
  json passos = _passos();
  bool pronto = true;
  // Uses the steps already built, so the flag and the list shown beside it always agree.
  for (const auto& p : passos) pronto = pronto && p["ok"] == true;
  json env_teste = json::object();
  for (const auto& [k, v] : envio_teste) env_teste[k] = v;
  json ultimos = json::array();
  // Walks from the end of envios and stops at 12: with 30 entries the panel gets the 30th first
  // and the 19th last.
  for (auto it = envios.rbegin(); it != envios.rend() && ultimos.size() < 12; ++it) ultimos.push_back(*it);
  // The limits, platforms and variables are the program's own constants: made once.
  static const json limites = [] {
    json lim_plat = json::object();
    // Platforms and limits are paired by index, so both arrays must keep the same order and
    // length.
    for (std::size_t i = 0; i < msgs::PLATAFORMAS.size(); ++i)
      lim_plat[std::string(msgs::PLATAFORMAS[i])] = msgs::LIMITES[i];
    return json{{"linha", msgs::LIMITE_LINHA},
                {"linhas", msgs::MAX_LINHAS},
                {"min", msgs::INTERVALO_MIN},
                {"max", msgs::INTERVALO_MAX},
                {"mensagens", msgs::MAX_MENSAGENS},
                {"entre_min", msgs::ENTRE_LINHAS_MIN},
                {"entre_max", msgs::ENTRE_LINHAS_MAX},
                {"entre_padrao", msgs::ENTRE_LINHAS_PADRAO},
                {"plataformas", std::move(lim_plat)}};
  }();
  static const json plats = [] {
    json r = json::array();
    for (auto p : msgs::PLATAFORMAS) r.push_back(std::string(p));
    return r;
  }();
  static const json vars = [] {
    json r = json::array();
    for (auto v : msgs::VARIAVEIS) r.push_back(std::string(v));
    return r;
  }();
  // Member by member: a braced list would copy every value into the map, the messages too.
  json r = json::object();
  auto& o = r.get_ref<json::object_t&>();
  // Room for the 22 entries below. emplace_back appends without looking for an equal key, so each
  // name must appear once and a new entry should raise this number.
  o.reserve(22);
  o.emplace_back("ligado", lig);
  o.emplace_back("ativo", ativo);
  o.emplace_back("ao_vivo", vivo);
  o.emplace_back("iniciado", iniciado);
  o.emplace_back("host", host());
  o.emplace_back("porta", porta());
  o.emplace_back("acao", acao());
  // The panel learns only whether a password exists; the text itself is not put in the state.
  o.emplace_back("senha", !_senha().empty());
  o.emplace_back("usar_bot", usar_bot());
  o.emplace_back("tikfinity", tikfinity());
  o.emplace_back("passos", std::move(passos));
  o.emplace_back("pronto", pronto);
  o.emplace_back("configurado", configurado());
  o.emplace_back("envio_teste", std::move(env_teste));
  // Copied, not moved like the locals around it, because the module goes on using its own test
  // record.
  o.emplace_back("teste", teste);
  o.emplace_back("aviso", aviso);
  o.emplace_back("msgs", std::move(msgs_));
  o.emplace_back("envios", std::move(ultimos));
  o.emplace_back("agora", nucleo::arredondar(nucleo::relogio().parede()));
  o.emplace_back("limites", limites);
  o.emplace_back("plataformas", plats);
  o.emplace_back("variaveis", vars);
  return r;
}

}  // namespace modulos::streamerbot
