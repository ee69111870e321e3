// The GET side: the dispatch chain, the phone's gate, pages and files, data and downloads.
#include <algorithm>
#include <atomic>
#include <filesystem>
#include <mutex>
#include <system_error>

#include "nucleo/arquivos.hpp"
#include "nucleo/json.hpp"
#include "nucleo/relogio.hpp"
#include "nucleo/texto.hpp"
#include "nucleo/hora.hpp"
#include "principal/comum/compartilhado.hpp"
#include "programa/dados/copia_seguranca.hpp"
#include "programa/dados/sons_meus.hpp"
#include "principal/diario/diario.hpp"
#include "principal/painel/celular_painel.hpp"
#include "principal/painel/ganchos_painel.hpp"
#include "principal/painel/handler_painel.hpp"
#include "principal/painel/partida_painel.hpp"
#include "principal/comum/trechos.hpp"
#include "principal/comum/texto_falha.hpp"

namespace principal {
namespace {

namespace fs = std::filesystem;

// Archives of the backup made and waiting for their readers at once: of other clients, and apart
// of the PC page's own, so that clients that ask and never read never hold the streamer's.
constexpr int COPIAS_ESPERANDO = 8;
constexpr int COPIAS_DA_PAGINA = 2;

const nucleo::EstiloJson JSON_COMPACTO_UTF8{-1, ",", ":", false, false, true};

// The published terms page, shown when the terms file is missing.
constexpr std::string_view TERMOS_SITE = "vantiro.com.br";
constexpr std::string_view TERMOS_VERSAO = "2026-11-24";
constexpr std::string_view TIPO_HTML = "text/html; charset=utf-8";

bool caracteres_ok(std::string_view s, std::string_view extra) {
  if (s.empty()) return false;
  for (char c : s)
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || extra.find(c) != std::string_view::npos))
      return false;
  return true;
}

// `base` made only of [a-z0-9] and `extra`, then "." and one of the extensions; the extension found.
std::string casa_nome(std::string_view nome, std::string_view extra, std::initializer_list<std::string_view> exts,
                      std::size_t max_base = 0) {
  std::size_t ponto = nome.rfind('.');
  if (ponto == std::string_view::npos) return {};
  std::string_view ext = nome.substr(ponto + 1);
  if (std::find(exts.begin(), exts.end(), ext) == exts.end()) return {};
  std::string_view base = nome.substr(0, ponto);
  // A dot inside the base is allowed only where `extra` holds it.
  if (!caracteres_ok(base, extra)) return {};
  if (max_base && base.size() > max_base) return {};
  return std::string(ext);
}

// A sound of the sound folder as the upload names it: 1 to 40 characters of a-z, 0-9, "_", "-" and
// lower-case letters with accents, then one of the sound extensions; the extension found.
std::string nome_de_som_servido(std::string_view nome) {
  const std::size_t ponto = nome.rfind('.');
  if (ponto == std::string_view::npos || !nucleo::base_de_nome_simples(nome.substr(0, ponto), 40)) return {};
  const std::string_view ext = nome.substr(ponto + 1);
  for (std::string_view e : {"mp3", "wav", "ogg", "m4a"})
    if (ext == e) return std::string(ext);
  return {};
}

std::string tipo_pagina(std::string_view ext) {
  if (ext == "html") return "text/html; charset=utf-8";
  if (ext == "js") return "text/javascript; charset=utf-8";
  return "text/css; charset=utf-8";
}

bool caminho_painel(std::string_view p) { return p == "/" || p == "/index.html" || p == "/painel.html"; }

// `arquivos_web`: the module UI files, "modulos." names first, each group by name; (css, js).
std::pair<std::vector<std::string>, std::vector<std::string>> arquivos_web(const fs::path& base) {
  std::vector<std::string> nomes;
  for (const auto& e : fs::directory_iterator(base / "modulos" / "web")) {
    std::string n = e.path().filename().string();
    if (!casa_nome(n, "_.-", {"js", "css"}).empty()) nomes.push_back(n);
  }
  std::sort(nomes.begin(), nomes.end(), [](const std::string& a, const std::string& b) {
    bool ma = a.starts_with("modulos."), mb = b.starts_with("modulos.");
    return ma != mb ? ma : a < b;
  });
  std::pair<std::vector<std::string>, std::vector<std::string>> r;
  for (auto& n : nomes) (termina_com(n, ".css") ? r.first : r.second).push_back(n);
  return r;
}

std::string substituir_todos(std::string s, std::string_view de, std::string_view por) {
  for (std::size_t i = 0; (i = s.find(de, i)) != std::string::npos; i += por.size()) s.replace(i, de.size(), por);
  return s;
}

// `_painel_injetar_modulos`.
std::string injetar_modulos(std::string pagina, const fs::path& base) {
  std::string css, js;
  try {
    auto [c, j] = arquivos_web(base);
    for (const auto& n : c) css += "<link rel=\"stylesheet\" href=\"/modulos/web/" + n + "\">";
    for (const auto& n : j) js += "<script src=\"/modulos/web/" + n + "\"></script>";
  } catch (...) {
    css.clear();
    js.clear();
  }
  pagina = substituir_todos(std::move(pagina), "<!--MODULOS-CSS-->", css);
  return substituir_todos(std::move(pagina), "<!--MODULOS-JS-->", js);
}

// `_mod_para_baixar`: the newest corrected TikFinity mod in "mod_corrigido", or empty.
std::string mod_para_baixar(const fs::path& base) {
  std::error_code ec;
  fs::path melhor;
  fs::file_time_type t{};
  for (const auto& e : fs::directory_iterator(base / "mod_corrigido", ec)) {
    std::string n = e.path().filename().string();
    if (n.size() < 5 || n.size() > 84 || !termina_com(n, ".jar")) continue;
    bool ok = std::all_of(n.begin(), n.end() - 4, [](char c) {
      return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
             c == '.' || c == '-';
    });
    std::error_code e2;
    auto mt = fs::last_write_time(e.path(), e2);
    if (ok && !e2 && (melhor.empty() || mt > t)) melhor = e.path(), t = mt;
  }
  return melhor.string();
}

// The last `n` lines of a text file that may grow to tens of MB (the diary), read from its end only:
// each ask costs about its reply, however large the file and however many ask at once. Lines
// longer than the bound allows leave fewer than `n` (those within the last FIM_MAXIMO bytes).
constexpr std::size_t LINHAS_DO_REGISTRO = 400;
std::vector<std::string> ultimas_linhas(const fs::path& p, std::size_t n) {
  constexpr std::uintmax_t FIM_MAXIMO = 1u << 20;
  std::error_code ec;
  if (!fs::is_regular_file(p, ec)) return {};
  std::vector<std::string> linhas;
  try {
    for (std::uintmax_t trecho = 64 * 1024;; trecho = std::min(trecho * 4, FIM_MAXIMO)) {
      const std::uintmax_t tamanho = fs::file_size(p, ec);
      if (ec) return {};
      const std::string bruto = nucleo::ler_fim(p, trecho);
      linhas = nucleo::splitlines(nucleo::utf8_substituir(bruto));
      const bool inteiro = bruto.size() >= tamanho;
      // Read from the middle, the first line may be cut.
      if (!inteiro && !linhas.empty()) linhas.erase(linhas.begin());
      if (linhas.size() >= n || inteiro || trecho >= FIM_MAXIMO) break;
    }
  } catch (...) {
    return {};
  }
  if (linhas.size() > n) linhas.erase(linhas.begin(), linhas.end() - static_cast<std::ptrdiff_t>(n));
  return linhas;
}

std::optional<std::string> ler_arquivo(const fs::path& p) {
  std::error_code ec;
  if (!fs::is_regular_file(p, ec)) return std::nullopt;
  try {
    return nucleo::ler_bytes(p);
  } catch (...) {
    return std::nullopt;
  }
}

}  // namespace

std::shared_ptr<const JsonPainel> PainelHandler::cfg_ou_vazio() const {
  std::shared_ptr<const JsonPainel> c = p_.cfg ? p_.cfg() : nullptr;
  if (!c) c = std::make_shared<const JsonPainel>(JsonPainel::object());
  return c;
}

// ---- the phone gate

std::string PainelHandler::_cookie() const { return cookie_tfp(pedido_.cabecalho_ou("Cookie")); }

bool PainelHandler::_lan_ok(const std::string& chave, bool consumir) {
  _cel_sid.clear();
  _cel_pendente = false;
  const std::string& ip = conexao_.ip;
  double agora = nucleo::relogio().monotonico();  // the blocks' clock
  std::shared_ptr<const JsonPainel> cfg = p_.cfg ? p_.cfg() : nullptr;
  // A paired phone is let in before the block: wrong keys from its address (another device on
  // the same network, or behind the same router) do not lock it out. It clears the count of
  // wrong keys, not a block already on: the keys stay refused for the 5 minutes.
  if (cfg && _cel_sessao_valida(*cfg, _cookie(), ip)) {
    std::lock_guard g(CEL.falhas_m);
    auto it = CEL.falhas.find(ip);
    if (it != CEL.falhas.end() && !(it->second.ate > agora)) CEL.falhas.erase(it);
    return true;
  }
  {
    std::lock_guard g(CEL.falhas_m);
    auto it = CEL.falhas.find(ip);
    if (it != CEL.falhas.end() && it->second.ate > agora) return false;
  }
  auto esquecer = [&] {
    std::lock_guard g(CEL.falhas_m);
    CEL.falhas.erase(ip);
  };
  if (!chave.empty() && !consumir && _cel_convite_confere(chave)) {
    _cel_pendente = true;
    return true;
  }
  if (!chave.empty() && consumir) {
    // Without a run state there is no settings table to keep the device in: no pairing, and the
    // key (not the phone's fault) is neither spent nor counted.
    if (!cfg && _cel_convite_confere(chave)) return false;
    if (cfg && _cel_usar_convite(chave)) {
      esquecer();
      std::string sid;
      p_.alterar_cfg([&](JsonPainel& c) { sid = _cel_nova_sessao(c, ip); });
      _cel_sid = sid;
      diario("PAINEL", "celular " + ip + ": aparelho conectado pelo QR code (o QR code usado já expirou; saiu outro)");
      return true;
    }
  }
  if (!chave.empty()) {
    bool bloqueou = false;
    {
      std::lock_guard g(CEL.falhas_m);
      auto& f = CEL.falhas[ip];
      if (++f.n >= CEL_CHAVES_ERRADAS) {
        f.ate = agora + CEL_BLOQUEIO_S;
        f.n = 0;
        bloqueou = true;
      }
    }
    if (bloqueou) diario("PAINEL", "celular " + ip + ": muitas chaves erradas, bloqueado por 5 minutos", true);
  }
  return false;
}

void PainelHandler::_pagina_entrar(std::string_view k) {
  std::string limpo;
  for (char c : k)
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-')
      limpo += c;
  limpo = limpo.substr(0, 80);
  std::string h =
      "<!doctype html><meta charset=\"utf-8\"><meta name=\"viewport\" "
      "content=\"width=device-width,initial-scale=1\"><title>Vantiro</title>"
      "<body style=\"background:#000;color:#eee;font:16px system-ui;padding:28px;max-width:520px;margin:auto\">"
      "<img src=\"/icone.png\" alt=\"\" width=\"56\" height=\"56\" "
      "style=\"border-radius:50%;display:block;margin-bottom:12px\">"
      "<h2>Vantiro</h2><p>Este celular vai ficar autorizado a ver e usar o painel do seu PC.</p>"
      "<p style=\"color:#aaa\">Toque no bot&atilde;o s&oacute; se foi voc&ecirc; que abriu este link pelo QR "
      "code do seu PC.</p><form method=\"post\" action=\"/entrar\"><input type=\"hidden\" name=\"k\" value=\"" +
      limpo +
      "\"><button type=\"submit\" style=\"width:100%;height:52px;border:0;border-radius:12px;background:#fff;"
      "color:#000;font:600 17px system-ui;margin-top:12px\">Entrar no Vantiro</button></form></body>";
  _send(200, h, TIPO_HTML);
}

void PainelHandler::_pagina_chave() {
  std::string h =
      "<!doctype html><meta charset=\"utf-8\"><meta name=\"viewport\" "
      "content=\"width=device-width,initial-scale=1\">"
      "<body style=\"background:#000;color:#eee;font:16px system-ui;padding:28px;max-width:520px;margin:auto\">"
      "<img src=\"/icone.png\" alt=\"\" width=\"56\" height=\"56\" "
      "style=\"border-radius:50%;display:block;margin-bottom:12px\">"
      "<h2>Link do painel inv&aacute;lido</h2>"
      "<p>Esse QR code j&aacute; foi usado ou expirou (cada um vale uma vez s&oacute;).</p>"
      "<p>No PC, abra o painel, clique em <b>Celular</b> e aponte a c&acirc;mera do celular para o QR code "
      "<b>que est&aacute; na tela agora</b>.</p></body>";
  _send(401, h, TIPO_HTML);
}

void PainelHandler::_entrar_celular() {
  std::string cl = pedido_.cabecalho_ou("Content-Length");
  long long n = 0;
  if (!nucleo::strip(cl).empty()) {
    std::string t = nucleo::strip(cl);
    if (t.size() > 18 || !std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; }))
      throw PedidoInvalido("Content-Length inválido: " + nucleo::cortar(cl, 40));
    n = std::stoll(t);
  }
  std::string corpo = ler_corpo(static_cast<std::size_t>(std::min<long long>(n, CORPO_ENTRAR)));
  std::string k = nucleo::cortar(valor_consulta(ler_consulta(nucleo::utf8_substituir(corpo)), "k"), 80);
  auto o = pedido_.cabecalho("Origin");
  if (o && !o->empty() && *o != "null") {
    std::string net;
    std::size_t b = o->find("//");
    if (b != std::string::npos) {
      std::size_t f = o->find_first_of("/?#", b + 2);
      net = o->substr(b + 2, f == std::string::npos ? std::string::npos : f - b - 2);
    }
    if (nucleo::minusculas(net) != nucleo::minusculas(pedido_.cabecalho_ou("Host"))) {
      _painel_recusa("Origin de outro site (celular /entrar)", pedido_.metodo, pedido_.alvo, pedido_.cabecalho("Host"),
                     o);
      return _send(403);
    }
  }
  if (!_lan_ok(k, true)) return _pagina_chave();
  iniciar_resposta(303);
  cabecalho("Location", "/");
  if (!_cel_sid.empty())
    cabecalho("Set-Cookie", "tfp=" + _cel_sid + "; Max-Age=2592000; Path=/; HttpOnly; SameSite=Strict");
  cabecalho("Content-Length", "0");
  cabecalho("Cache-Control", "no-store");
  end_headers();
  enviar_corpo({});
}

// ---- overlay and floating-chat files

void PainelHandler::_overlay(std::string_view nome) {
  fs::path pasta = p_.base_dir / "modulos" / "overlay";
  std::string arquivo, tipo;
  if (nome.starts_with("som/")) {
    // A sound's name may hold letters with accents, which reach here percent-escaped.
    const std::string som = nucleo::decodificar_form(nome.substr(4));
    std::string ext = nome_de_som_servido(som);
    if (ext.empty()) return _send(404);
    tipo = ext == "mp3" ? "audio/mpeg" : ext == "wav" ? "audio/wav" : ext == "ogg" ? "audio/ogg" : "audio/mp4";
    pasta = p_.dados_dir / "sons_meus";
    arquivo = som;
    // What the sound list would leave out is not served either (a link, an empty file, one over the
    // size limit).
    if (programa::som_nao_tocavel(pasta, arquivo)) return _send(404);
  } else if (nome.starts_with("logos/")) {
    std::string_view n = nome.substr(6);
    if (n != "tiktok.png" && n != "twitch.png" && n != "youtube.png" && n != "kick.png") return _send(404);
    pasta /= "logos";
    arquivo = std::string(n);
    tipo = "image/png";
  } else {
    std::string ext = casa_nome(nome, "_", {"html", "js", "css"});
    if (ext.empty()) return _send(404);
    // The viewer counter keeps the address streamers put in their browser sources; its files are
    // the counter's own (publico.*).
    arquivo = nome == "espectadores.html" ? std::string("publico.html") : std::string(nome);
    tipo = tipo_pagina(ext);
  }
  const fs::path caminho = pasta / fs::u8path(arquivo);
  std::error_code ec;
  if (!fs::is_regular_file(caminho, ec)) return _send(404);
  struct Volta {
    std::string& c;
    ~Volta() { c.clear(); }
  } volta{_csp_propria};
  _csp_propria = OVERLAY_CSP;
  _send_arquivo(caminho, tipo);
}

void PainelHandler::_pagina_flutuante(std::string_view p) {
  std::string_view nome = (p == "/flutuante" || p == "/flutuante/") ? std::string_view("index.html") : p.substr(11);
  std::string ext = casa_nome(nome, "_", {"html", "js", "css"});
  if (ext.empty()) return _send(404);
  auto b = ler_arquivo(p_.base_dir / "modulos" / "janelinha" / std::string(nome));
  if (!b) return _send(404);
  _send(200, *b, tipo_pagina(ext));
}

// ---- the chain

void PainelHandler::do_GET() {
  try {
    if (!_host_ok()) {
      _painel_recusa("Host diferente de 127.0.0.1/localhost", pedido_.metodo, pedido_.alvo, pedido_.cabecalho("Host"),
                     pedido_.cabecalho("Origin"));
      return _send(403);
    }
    std::size_t q = pedido_.alvo.find('?');
    std::string p = pedido_.alvo.substr(0, q);
    ConsultaPainel consulta = q == std::string::npos ? ConsultaPainel{} : ler_consulta(pedido_.alvo.substr(q + 1));
    if (p.starts_with("/overlay/")) return _lan() ? _send(404) : _overlay(std::string_view(p).substr(9));
    if (p == "/manifest.webmanifest") return _manifesto();
    if (p == "/icone.png") return _icone();
    if (_lan()) {
      std::string k = nucleo::cortar(valor_consulta(consulta, "k"), 80);
      if (!_lan_ok(k, false)) return caminho_painel(p) ? _pagina_chave() : _send(401);
      if (_cel_pendente) return caminho_painel(p) ? _pagina_entrar(k) : _send(401);
      if (!k.empty() && caminho_painel(p)) {
        iniciar_resposta(302);
        cabecalho("Location", "/");
        cabecalho("Content-Length", "0");
        end_headers();
        return enviar_corpo({});
      }
    }
    if (!rota_get(p, consulta)) _send(404);
  } catch (...) {
    _painel_falha("painel (servidor, GET)");
  }
}

void PainelHandler::get_arquivo(const fs::path& pasta, std::string_view nome, std::string_view tipo) {
  _send_arquivo(pasta / std::string(nome), tipo);
}

void PainelHandler::get_pagina_painel() {
  auto b = ler_arquivo(p_.base_dir / "painel.html");
  if (!b) return _send(404, "painel.html não está na pasta do programa.", "text/plain; charset=utf-8");
  // The page's own requests carry its key back (fetch sends same-origin cookies), and no other site's do.
  _send(200, injetar_modulos(std::move(*b), p_.base_dir), TIPO_HTML,
        {{"Set-Cookie", "vpc=" + chave_da_pagina() + "; Path=/; HttpOnly; SameSite=Strict"}});
}

void PainelHandler::get_celular(const std::string& p) {
  std::string nome = p.starts_with("/celular/") ? p.substr(9) : "index.html";
  std::string ext = casa_nome(nome, "_", {"html", "js", "css"});
  if (ext.empty()) return _send(404);
  get_arquivo(p_.base_dir / "modulos" / "celular", nome, tipo_pagina(ext));
}

void PainelHandler::get_download(std::string_view tipo, const std::string& nome, std::string_view bytes,
                                 const std::vector<std::pair<std::string, std::string>>& extras) {
  iniciar_resposta(200);
  cabecalho("Content-Type", tipo);
  cabecalho("Content-Disposition", "attachment; filename=\"" + nome + "\"");
  cabecalho("Content-Length", std::to_string(bytes.size()));
  cabecalho("Cache-Control", "no-store");
  for (const auto& [k, v] : extras) cabecalho(k, v);
  end_headers();
  enviar_corpo(bytes);
}

void PainelHandler::get_download_arquivo(std::string_view tipo, const std::string& nome, const fs::path& caminho,
                                         std::uintmax_t n, std::shared_ptr<const void> dono,
                                         const std::vector<std::pair<std::string, std::string>>& extras) {
  iniciar_resposta(200);
  cabecalho("Content-Type", tipo);
  cabecalho("Content-Disposition", "attachment; filename=\"" + nome + "\"");
  cabecalho("Content-Length", std::to_string(n));
  cabecalho("Cache-Control", "no-store");
  for (const auto& [k, v] : extras) cabecalho(k, v);
  end_headers();
  if (head_) return enviar_corpo({});
  std::string cabeca;
  cabeca.swap(saida_);
  if (fluxo_.escrever_arquivo(cabeca, caminho, n, std::move(dono))) {
    respondeu_ = true;
    return;
  }
  // The server's streams send from disk, and the file is held until then: it failed to open
  // (no descriptor left), and the reply says so instead of its head.
  _send(503, R"({"ok": false, "erro": "não consegui abrir o arquivo para enviar agora; tente de novo em instantes"})");
}

bool PainelHandler::rota_get(const std::string& p, const ConsultaPainel& q) {
  auto json_200 = [&](const JsonPainel& v, const nucleo::EstiloJson& e) { _send(200, nucleo::dumps(v, e)); };
  if (p == "/api/celular") {
    if (_lan()) return _send(403), true;
    std::shared_ptr<const JsonPainel> cfg = p_.cfg ? p_.cfg() : nullptr;
    json_200({{"ligado", CEL.srv.load() != nullptr},
              {"porta", CEL.porta.load()},
              {"links", cfg ? cel_links(*cfg) : JsonPainel::array()},
              {"erro", erro_celular()},
              {"aparelhos", cfg ? _cel_lista_aparelhos(*cfg) : JsonPainel::array()}},
             nucleo::ESTILO_MENSAGEM);
    return true;
  }
  if (_lan() && (caminho_painel(p) || p.starts_with("/celular/"))) return get_celular(p), true;
  if (caminho_painel(p)) return get_pagina_painel(), true;
  if (p == "/api/estado") {
    if (fluxo_.adiar_foto(head_)) respondeu_ = true;
    else _send_compartilhado(foto_pedida());
    return true;
  }
  if (p.starts_with("/modulos/web/")) {
    std::string nome = p.substr(13);
    std::string ext = casa_nome(nome, "_.-", {"js", "css"});
    if (ext.empty()) return _send(404), true;
    return get_arquivo(p_.base_dir / "modulos" / "web", nome, tipo_pagina(ext)), true;
  }
  if (p == "/flutuante" || p.starts_with("/flutuante/")) return (_lan() ? _send(404) : _pagina_flutuante(p)), true;
  if (p.starts_with("/api/modulos/")) {
    std::string resto = p.substr(13);
    std::size_t b = resto.find('/');
    std::string id = resto.substr(0, b), caminho = b == std::string::npos ? "" : resto.substr(b + 1);
    JsonPainel consulta = JsonPainel::object();
    for (const auto& [n, v] : q) consulta[n] = v;
    auto r = modulos_api(id, caminho, consulta);
    if (!r) return _send(404), true;
    return json_200(*r, JSON_UTF8), true;
  }
  if (p == "/api/copia/baixar") {
    if (_lan()) return _send(403), true;
    // One archive is made at a time (each reads the data folder through), and the archives made
    // wait on disk for their readers: a bounded number at once, so that clients that ask and never
    // read cannot fill the disk. The PC page has a turn and places of its own beside the others'.
    struct Vez {
      std::mutex uma_por_vez;
      std::atomic<int> esperando{0};
    };
    static Vez da_pagina, dos_outros;
    const bool pagina = _da_pagina();
    Vez& v = pagina ? da_pagina : dos_outros;
    std::unique_lock vez(v.uma_por_vez, std::try_to_lock);
    if (!vez.owns_lock())
      return _send(503, R"({"ok": false, "erro": "outra cópia de segurança está sendo montada agora; tente de novo em instantes"})"),
             true;
    std::atomic<int>& esperando = v.esperando;
    if (esperando.load() >= (pagina ? COPIAS_DA_PAGINA : COPIAS_ESPERANDO))
      return _send(503, R"({"ok": false, "erro": "há cópias de segurança demais esperando quem as baixe agora; tente de novo em instantes"})"),
             true;
    auto c = p_.copia_criar();
    // Counted while the file lives (the last holder, the connection that sends it, lets it go),
    // from before the next archive may be made.
    struct Esperando {
      std::shared_ptr<const void> arquivo;
      std::atomic<int>& n;
      Esperando(std::shared_ptr<const void> a, std::atomic<int>& conta) : arquivo(std::move(a)), n(conta) { ++n; }
      ~Esperando() {
        arquivo.reset();
        --n;
      }
    };
    std::shared_ptr<const void> arquivo =
        c.caminho.empty() ? nullptr : std::make_shared<const Esperando>(std::move(c.arquivo), esperando);
    vez.unlock();
    const auto& [zip, itens, fora, caminho, tamanho, _] = c;
    const std::uintmax_t bytes = caminho.empty() ? zip.size() : tamanho;
    std::string texto = "cópia de segurança baixada (" + std::to_string(itens.size()) + " arquivos, " +
                        std::to_string(bytes / 1024) + " KB)";
    if (!fora.empty()) {
      texto += "; " + std::to_string(fora.size()) +
               (fora.size() == 1 ? " som ficou" : " sons ficaram") +
               " de fora para a cópia caber no limite que a restauração aceita (" +
               std::to_string(programa::copia_seguranca::MAX_TOTAL / (1024 * 1024)) +
               " MB): guarde-os à parte: ";
      for (std::size_t i = 0; i < fora.size(); ++i) texto += (i ? ", " : "") + fora[i];
    }
    diario("COPIA", texto, false, std::nullopt, 4000, false);
    std::string nome =
        "vantiro-copia-" + nucleo::formatar_hora(instante(nucleo::relogio().parede()), "%Y-%m-%d") + ".zip";
    // The sounds left out are told where the streamer downloads the copy, not only in the diary:
    // the panel reads them from this header (JSON in ASCII, the first 20 names).
    std::vector<std::pair<std::string, std::string>> extras;
    if (!fora.empty()) {
      JsonPainel nomes = JsonPainel::array();
      for (std::size_t i = 0; i < fora.size() && i < 20; ++i) nomes.push_back(nucleo::utf8_substituir(fora[i]));
      extras.emplace_back("X-Copia-Sons-Fora",
                          nucleo::dumps(JsonPainel{{"n", fora.size()},
                                                   {"limite_mb", programa::copia_seguranca::MAX_TOTAL / (1024 * 1024)},
                                                   {"sons", std::move(nomes)}},
                                        nucleo::ESTILO_COMPACTO));
    }
    if (caminho.empty()) return get_download("application/zip", nome, zip, extras), true;
    return get_download_arquivo("application/zip", nome, caminho, tamanho, std::move(arquivo), extras), true;
  }
  if (p == "/api/termos") {
    std::string texto;
    try {
      texto = nucleo::ler_bytes(p_.base_dir / "TERMOS-DE-USO.txt");
      if (texto.compare(0, 3, "\xEF\xBB\xBF") == 0) texto.erase(0, 3);
      texto = substituir_todos(substituir_todos(nucleo::utf8_substituir(texto), "\r\n", "\n"), "\r", "\n");
    } catch (...) {
      texto = "Termos de uso: " + std::string(TERMOS_SITE) + "/legal/termos-de-uso-e-privacidade.html";
    }
    return json_200({{"texto", texto}, {"versao", TERMOS_VERSAO}}, JSON_UTF8), true;
  }
  if (p == "/api/card/imagem") {
    std::string tipo = valor_consulta(q, "tipo");
    if (tipo != "banner" && tipo != "foto") return _send(404), true;
    auto b = ler_arquivo(p_.dados_dir / (tipo == "banner" ? "meu_card_banner.jpg" : "meu_card_foto.jpg"));
    if (!b) return _send(404), true;
    return _send(200, *b, "image/jpeg"), true;
  }
  if (p == "/api/card" || p == "/api/comunidade") {
    auto cfg = cfg_ou_vazio();
    auto r = p == "/api/card" ? card_dados(*cfg) : comunidade_dados(*cfg);
    if (!r) return _send(404), true;
    return json_200(*r, JSON_UTF8), true;
  }
  if (p == "/api/overlay/livepix_voz") {
    if (_lan()) return _send(404), true;
    return json_200({{"url", livepix_voz_link()}}, nucleo::ESTILO_MENSAGEM), true;
  }
  if (p == "/api/lives") {
    JsonPainel todas = resumo_live_carregar((p_.dados_dir / "lives.json").string());
    JsonPainel lives = JsonPainel::array();
    if (todas.is_array())
      for (std::size_t i = 0; i < todas.size() && i < 10; ++i) lives.push_back(todas[i]);
    return json_200({{"lives", lives}}, JSON_UTF8), true;
  }
  if (p == "/api/acoes/editor") {
    std::string ed = valor_consulta(q, "ed");
    RespostaOpcional r;
    try {
      r = acoes_editor_listar(ed == "java" || ed == "bedrock" ? ed : std::string());
    } catch (const std::exception& e) {
      // A file the editor cannot read (not UTF-8, say) is told to the page, which shows it.
      const std::string completo = nucleo::utf8_substituir(e.what());
      const std::string erro = nucleo::cortar_no_meio(nucleo::utf8_substituir(motivo_da_falha(std::current_exception())), 200);
      if (completo != erro) diario("PAINEL", "o editor de ações não leu o arquivo: " + completo, false);
      return json_200({{"ok", false}, {"erro", erro.empty() ? std::string("demorou demais para responder") : erro}},
                      JSON_UTF8),
             true;
    }
    if (!r) return _send(404), true;
    return json_200({{"acoes", *r}}, JSON_UTF8), true;
  }
  if (p == "/api/acoes/catalogo") {
    auto r = catalogo_acoes();
    if (!r) return _send(404), true;
    return json_200(*r, JSON_COMPACTO_UTF8), true;
  }
  if (p == "/api/presentes") return json_200(p_.catalogo_snapshot(), JSON_COMPACTO_UTF8), true;
  if (p == "/api/blocos") {
    std::string texto = nucleo::cortar(valor_consulta(q, "q"), 60);
    bool tem_estado = p_.cfg && p_.cfg();
    JsonPainel blocos = tem_estado ? p_.blocos_buscar(texto) : JsonPainel::array();
    return json_200({{"q", texto}, {"blocos", blocos}}, JSON_UTF8), true;
  }
  if (p == "/api/registro") {
    std::string texto;
    const auto linhas = ultimas_linhas(p_.log_path, LINHAS_DO_REGISTRO);
    for (std::size_t i = 0; i < linhas.size(); ++i) texto += (i ? "\n" : "") + linhas[i];
    return _send(200, texto, "text/plain; charset=utf-8"), true;
  }
  if (p == "/api/mod/baixar") {
    if (_lan()) return _send(403), true;
    std::string arq = valor_consulta(q, "qual") == "vantiro" ? jar_vantiro_programa(p_.base_dir.string())
                                                              : mod_para_baixar(p_.base_dir);
    if (arq.empty()) return _send(404), true;
    auto b = ler_arquivo(arq);
    if (!b) return _send(404), true;
    return get_download("application/java-archive", fs::path(arq).filename().string(), *b), true;
  }
  if (p == "/favicon.ico") return _send(204), true;
  return false;
}

}  // namespace principal
