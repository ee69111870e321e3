// The Streamer.bot module's panel requests: connection settings and password, the message editor
// (save, examples, delete, duplicate, switch, send now), the tests and the action's import text.
#include "modulos/streamerbot/streamerbot.hpp"
#include "nucleo/configuracao.hpp"
#include "nucleo/json.hpp"
#include "nucleo/numeros.hpp"
#include "nucleo/texto.hpp"
#include "programa/streamerbot/streamerbot_acao.hpp"

namespace modulos::streamerbot {

namespace {

const char* const SUMIU = "Essa mensagem não existe mais.";

// A refusal is an ordinary reply with ok false and the text for the panel; nothing is thrown to
// the caller for it.
json erro(const std::string& e) { return json{{"ok", false}, {"erro", e}}; }
json ok() { return json{{"ok", true}}; }

std::string limite_msgs() { return "O limite é " + std::to_string(msgs::MAX_MENSAGENS) + " mensagens."; }

// A missing or falsy id comes back as empty text, and a numeric id becomes text (12 gives "12"),
// because _achar compares ids as strings.
std::string id_de(const json& c) {
  auto it = c.find("id");
  if (it == c.end() || !nucleo::verdadeiro(*it)) return "";
  return nucleo::str_python(*it);
}

// An absent key reads as false, so a "ligar" request that carries no "ligado" field switches the
// message off.
bool verdade_de(const json& c, const char* k) {
  auto it = c.find(k);
  return it != c.end() && nucleo::verdadeiro(*it);
}

}  // namespace

std::optional<json> Modulo::api_post(const std::string& caminho_pedido, const json& corpo_bruto) {
  // Any body that is not an object becomes an empty one, so the find calls in the handlers can
  // rely on an object.
  const json c = corpo_bruto.is_object() ? corpo_bruto : json::object();
  try {
    if (caminho_pedido == "config") return _api_config(c);
    if (caminho_pedido == "salvar") return _api_salvar(c);
    if (caminho_pedido == "exemplos") return _api_exemplos();
    if (caminho_pedido == "importacao") {
      // The name is read once, so the import text and the "acao" field of the reply cannot
      // disagree if the settings change in between.
      const std::string a = acao();
      return json{{"ok", true},
                  {"texto", programa::streamerbot_acao::montar_importacao(a)},
                  {"codigo", std::string(programa::streamerbot_acao::CODIGO_CS)},
                  {"acao", a}};
    }
    if (caminho_pedido == "testar") {
      // The work goes to a spawned task, so ok here means the test was started, not that it
      // passed.
      ctx.spawn(_testar(verdade_de(c, "silencioso"), verdade_de(c, "procurar")));
      return ok();
    }
    if (caminho_pedido == "testar_envio") {
      auto it = c.find("plataforma");
      const std::string plat =
          nucleo::minusculas(it != c.end() && nucleo::verdadeiro(*it) ? nucleo::str_python(*it) : "");
      // The name is checked before the insert below, so only known platforms enter
      // _testando_envio.
      if (!msgs::limite_plataforma(plat)) return erro("Plataforma desconhecida.");
      // A platform already under test gets a plain ok and no second task, so repeated clicks do
      // not send twice.
      if (_testando_envio.count(plat)) return ok();
      _testando_envio.insert(plat);
      ctx.spawn(_teste_envio(plat));
      return ok();
    }
    if (caminho_pedido == "excluir" || caminho_pedido == "duplicar" || caminho_pedido == "ligar" ||
        caminho_pedido == "enviar") {
      const std::string id = id_de(c);
      // m points into the array inside dados, so any insert or erase on that list invalidates it.
      // The four requests below use it only before they change the list.
      json* m = _achar(id);
      if (!m) return erro(SUMIU);
      if (caminho_pedido == "excluir") {
        auto& lista = dados["mensagens"];
        // The element is found by address because m carries no index. After the erase m is no
        // longer valid, which is why the agenda is told by the copied id.
        for (std::size_t i = 0; i < lista.size(); ++i)
          if (&lista[i] == m) {
            lista.erase(i);
            break;
          }
        agenda.esquecer(id);
        _salvar();
        return ok();
      }
      if (caminho_pedido == "duplicar") {
        auto& lista = dados["mensagens"];
        if (static_cast<int>(lista.size()) >= msgs::MAX_MENSAGENS) return erro(limite_msgs());
        // A full copy, so the edits below leave the original message untouched.
        json copia = *m;
        // The copy gives up the original's id here, and id_unico settles its own against the list
        // before it goes in.
        copia["id"] = "";
        // The suffix is added before the cut to 40, so a name already near that length loses part
        // or all of it.
        copia["nome"] = nucleo::cortar(m->value("nome", "") + " (cópia)", 40);
        // The copy starts switched off and at its first line, so duplicating never begins sending
        // by itself.
        copia["ligado"] = false;
        copia["proxima_linha"] = 0;
        json nova = msgs::normalizar(copia);
        msgs::id_unico(nova, lista);
        // Finds the original's index by address, so the copy lands right after it: an original at
        // index 2 puts the copy at 3.
        std::size_t pos = 0;
        while (pos < lista.size() && &lista[pos] != m) ++pos;
        lista.insert(lista.begin() + static_cast<std::ptrdiff_t>(pos + 1), nova);
        agenda.reiniciar(nova);
        _salvar();
        return json{{"ok", true}, {"id", nova["id"]}};
      }
      if (caminho_pedido == "ligar") {
        (*m)["ligado"] = verdade_de(c, "ligado");
        _salvar();
        return ok();
      }
      // The send is marked before the task is spawned. The task receives the id rather than m,
      // since the list may change before it runs.
      agenda.marcar_envio(*m);
      ctx.spawn(_disparar(id, "manual"));
      return ok();
    }
    return erro("pedido desconhecido");
  } catch (const nucleo::MudancaRecusada& e) {
    return erro(e.what());  // settings closed after a restore: the reason, and no fault of the module
  } catch (...) {
    const FalhaModulo f = falha_do_modulo();
    // The log gets the whole failure with the request's name, while the panel gets only the
    // reason, shortened to 200.
    ctx.diario_falha("STREAMERBOT", "erro em '" + caminho_pedido + "': ", f);
    return erro(nucleo::cortar_no_meio(f.motivo, 200));
  }
}

json Modulo::_api_config(const json& c) {
  // Accepted values gather here and are written in one go near the end. A refused field returns
  // early, before the password or the settings are touched, so a request with one bad field
  // changes nothing.
  json mudancas = json::object();
  if (auto it = c.find("ligado"); it != c.end()) mudancas["ligado"] = nucleo::verdadeiro(*it);
  if (auto it = c.find("host"); it != c.end()) {
    const std::string h = nucleo::minusculas(nucleo::strip(it->is_null() ? "" : nucleo::str_python(*it)));
    bool local = false;
    for (auto l : sb::LOCAIS) local = local || h == l;
    if (!local)
      return erro("Por segurança, o programa só conversa com o Streamer.bot que está neste mesmo PC (127.0.0.1).");
    mudancas["host"] = h;
  }
  if (auto it = c.find("usar_bot"); it != c.end()) mudancas["usar_bot"] = nucleo::verdadeiro(*it);
  if (auto it = c.find("tikfinity"); it != c.end()) {
    // A falsy value is stored as empty text, which takes back an earlier answer.
    const std::string t = nucleo::verdadeiro(*it) ? nucleo::str_python(*it) : "";
    if (t != "" && t != "ok" && t != "nao") return erro("Resposta desconhecida.");
    mudancas["tikfinity"] = t;
  }
  if (auto it = c.find("porta"); it != c.end()) {
    // Zero stands for "not a usable port": a boolean, a null or unreadable text leaves it there
    // and the range check refuses it. 65535 passes, 65536 does not.
    std::int64_t n = 0;
    if (it->is_number() && !it->is_boolean()) n = nucleo::para_inteiro(*it).value_or(0);
    else if (it->is_string()) n = nucleo::ler_inteiro(it->get_ref<const std::string&>()).value_or(0);
    if (n < 1 || n > 65535)
      return erro("A porta precisa ser um número de 1 a 65535 (a do Streamer.bot costuma ser 8080).");
    mudancas["porta"] = n;
  }
  if (auto it = c.find("acao"); it != c.end()) {
    const std::string a = nucleo::cortar(it->is_null() ? "" : msgs::limpar_linha_de(*it), 80);
    if (a.empty()) return erro("Dê um nome para a ação do Streamer.bot.");
    mudancas["acao"] = a;
  }
  bool mexeu_senha = false;
  // Erasing wins when a request carries both this flag and a new password.
  if (verdade_de(c, "apagar_senha")) {
    json cofre = rede.cofre_ler();
    // The vault is read, changed in one key and written back whole, so its other entries survive;
    // contents that are not an object are replaced by an empty one.
    if (!cofre.is_object()) cofre = json::object();
    cofre.erase(CHAVE_SENHA);
    rede.cofre_gravar(cofre);
    // A blank password field falls through both branches and keeps the stored password; only the
    // flag above removes it.
    mexeu_senha = true;
  } else if (auto it = c.find("senha"); it != c.end() && it->is_string() && !nucleo::strip(it->get<std::string>()).empty()) {
    json cofre = rede.cofre_ler();
    if (!cofre.is_object()) cofre = json::object();
    cofre[CHAVE_SENHA] = nucleo::cortar(nucleo::strip(it->get<std::string>()), 200);
    rede.cofre_gravar(cofre);
    mexeu_senha = true;
  }
  // This comes before the early return because a change of password alone leaves mudancas empty.
  if (!mudancas.empty() || mexeu_senha) _pular_direto_ate.clear();
  if (mudancas.empty()) return ok();
  // Read before saving, so the log speaks only of a real switch: sending true while already on
  // logs nothing.
  const bool estava = ligado();
  _guardar_cfg(mudancas);
  if (auto it = mudancas.find("ligado"); it != mudancas.end()) {
    if (*it == true && !estava) ctx.log("Streamer.bot: mensagens automáticas LIGADAS.");
    if (*it == false && estava) ctx.log("Streamer.bot: mensagens automáticas DESLIGADAS.");
  }
  // Must follow the save, since _marcar_configurado reads the tikfinity answer back from the
  // settings.
  if (mudancas.contains("tikfinity")) _marcar_configurado();
  return ok();
}

json Modulo::_api_salvar(const json& c) {
  auto it = c.find("msg");
  const json msg = it == c.end() ? json() : *it;
  // An id that matches no stored message gives null here, and the request then creates a new
  // message instead of failing.
  json* velho = msg.is_object() ? _achar(id_de(msg)) : nullptr;
  auto& lista = dados["mensagens"];
  // The limit binds new messages only; an existing one can still be edited when the list is full.
  if (!velho && static_cast<int>(lista.size()) >= msgs::MAX_MENSAGENS) return erro(limite_msgs());
  json novo;
  try {
    // An edit keeps the stored id. Validation throws before the list is touched, so a refused
    // message leaves the old one as it was.
    novo = velho ? msgs::normalizar(msg, velho->value("id", "")) : msgs::normalizar(msg);
  } catch (const msgs::ErroValidacao& e) {
    return erro(e.what());
  }
  if (!velho) {
    msgs::id_unico(novo, lista);
    lista.push_back(novo);
    agenda.reiniciar(novo);
  } else {
    // Compared before *velho is overwritten, because the old times are gone afterwards.
    const bool tempo_mudou = novo["intervalo_min"] != (*velho)["intervalo_min"] ||
                             novo["primeiro_min"] != (*velho)["primeiro_min"];
    // The position only has meaning in "ordem" mode with the same lines; otherwise the message
    // starts again from its first line.
    if (novo["modo"] != "ordem" || novo["linhas"] != (*velho)["linhas"]) {
      novo["proxima_linha"] = 0;
    } else {
      const auto n = static_cast<std::int64_t>(novo["linhas"].size());
      // Brings the stored position into 0 to n-1 even if it was negative or too large: with 3
      // lines, 7 gives 1 and -1 gives 2. No lines gives 0 and avoids a division by zero.
      novo["proxima_linha"] = n > 0 ? ((nucleo::inteiro_ou((*velho)["proxima_linha"], 0) % n) + n) % n : 0;
    }
    *velho = novo;
    // Editing only the text or the name does not restart the timing.
    if (tempo_mudou) agenda.reiniciar(novo);
  }
  agenda.de(novo).retomar.clear();
  _salvar();
  return json{{"ok", true}, {"id", novo["id"]}};
}

json Modulo::_api_exemplos() {
  auto& lista = dados["mensagens"];
  // Examples go only into an empty list, so asking twice does not duplicate them; the second reply
  // reports 0 created.
  if (!lista.empty()) return json{{"ok", true}, {"criadas", 0}};
  int criadas = 0;
  for (auto e : EXEMPLOS()) {
    if (static_cast<int>(lista.size()) >= msgs::MAX_MENSAGENS) break;
    // Examples arrive switched off and aimed at tiktok alone, so nothing is sent until the user
    // turns one on.
    e["ligado"] = false;
    e["plataformas"] = json::array({"tiktok"});
    json m = msgs::normalizar(e);
    msgs::id_unico(m, lista);
    lista.push_back(m);
    agenda.reiniciar(m);
    ++criadas;
  }
  if (criadas > 0) _salvar();
  return json{{"ok", true}, {"criadas", criadas}};
}

}  // namespace modulos::streamerbot
