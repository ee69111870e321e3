// The cleaning every report text passes before it is queued or sent.
#include <algorithm>
#include <array>
#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <string_view>
#include <unordered_set>

#include "nucleo/regex.hpp"
#include "nucleo/texto.hpp"
#include "programa/relatorios/relatos.hpp"
#include "programa/relatorios/valores.hpp"

namespace programa::relatos {

namespace {

using ListaNomes = std::vector<std::string>;

std::atomic<std::shared_ptr<const ListaNomes>>& lista_de_nomes() {
  static std::atomic<std::shared_ptr<const ListaNomes>> l{std::make_shared<const ListaNomes>()};
  return l;
}

constexpr std::size_t MAX_NOMES = 12;
constexpr std::size_t MAX_ESPECTADORES = 300;

// The viewers met, oldest first; a set beside it makes the chat intake's repeated names cheap.
struct Espectadores {
  std::mutex m;
  std::deque<std::string> ordem;
  std::unordered_set<std::string> vistos;
};
Espectadores& espectadores() {
  static Espectadores e;
  return e;
}

struct PadroesLimpeza {
  nucleo::Regex usuario{R"re((?i)([a-z]:[\\/]+users[\\/]+)[^\\/\s\"'<>]+)re"};
  nucleo::Regex home{R"re((?i)(/(?:home|users)/)[^/\s\"'<>]+)re"};
  nucleo::Regex email{R"re([\w.+-]+@[\w-]+(?:\.[\w-]+)+)re"};
  // An e-mail spelled out to dodge the "@": "fulano(at)gmail.com", "fulano [arroba] gmail [ponto] com".
  nucleo::Regex email_escrito{
      R"re((?i)[\w.+-]+\s*(?:[(\[{]\s*(?:at|arroba)\s*[)\]}]|\sarroba\s)\s*[\w-]+(?:\s*(?:\.|[(\[{]\s*(?:dot|ponto)\s*[)\]}]|\sponto\s)\s*[\w-]+)+)re"};
  nucleo::Regex url{R"re((https?://[^\s\"'<>?#]+)[?#][^\s\"'<>]*)re"};
  // A keyword counts when no letter or digit stands before it: "client_secret=" and
  // "access_token:" are caught, "mytoken" is not.
  nucleo::Regex segredo{
      R"re((?i)(?<![^\W_])(?:bearer|token|secret|segredo|senha|password|passwd|api[_-]?key|authorization|sessao|sess[ãa]o)\b\s*[:=]?\s*[\"']?[^\s\"',}]{4,})re"};
  nucleo::Regex codpc{R"re(\b[0-9A-Fa-f]{4}(?:-[0-9A-Fa-f]{4}){3}\b)re"};
  nucleo::Regex longo{R"re(\b[A-Za-z0-9_\-]{32,}\b)re"};
  nucleo::Regex ip{R"re(\b\d{1,3}(?:\.\d{1,3}){3}\b)re"};
  // A mob the program named after a viewer, as a game crash report shows it.
  nucleo::Regex mob{R"re((?m)(Entity Name:[ \t]*)[^\r\n]+)re"};
  // A CPF: 11 digits, punctuated (123.456.789-09) or not, not glued to a word or a dotted number.
  nucleo::Regex cpf{R"re((?<![\w.])\d{3}\.?\d{3}\.?\d{3}-?\d{2}(?![\w]))re"};
  // An RG as it is punctuated: 12.345.678-9 (or X).
  nucleo::Regex rg{R"re((?<![\d.])\d{1,2}\.\d{3}\.\d{3}-[\dXx](?![\w]))re"};
  // 10 or 11 digits however grouped by single blanks, dots, hyphens or slashes, glued to a word or
  // not: a CPF ("cpf12345678909", "123 456 789 09", "123456789/09") or a phone ("11 9 1234 5678").
  // A time after it ("2026-12-27 10:54") is a date.
  nucleo::Regex digitos{R"re((?<!\d)(?<!\d[ .\-/])\d(?:[ .\-/]?\d){9,10}(?![ .\-/]?\d)(?!:))re"};
  // A card: 13 to 19 digits, single blanks or hyphens between them allowed.
  nucleo::Regex cartao{R"re((?<![\d])(?:\d[ \-]?){12,18}\d(?![\d]))re"};
  // A phone: an optional country code, two area digits (in parentheses or not), 8 or 9 digits.
  nucleo::Regex fone{R"re((?<![\w+])(?:\+\d{1,3}[ .\-]?)?(?:\(\d{2}\)|\d{2})[ .\-]?9?\d{4}[ .\-]?\d{4}(?![\w]))re"};
  nucleo::Regex aspas{R"re("[^"\n]{1,300}"|'[^'\n]{1,300}')re"};
  nucleo::Regex ident{R"re(^[\w.\-/:\[\]]{1,60}$)re"};
  nucleo::Regex tem_sinal{
      R"re((?i)[/\\:\[\]]|\.(?:json|txt|py|js|css|html|jar|log|mcpack|png|jpg|jpeg|mp3|wav|ogg|m4a|dat|seguro|exe|zip)$)re"};
};

const PadroesLimpeza& padroes_limpeza() {
  static const PadroesLimpeza p;
  return p;
}

constexpr std::array<std::string_view, 34> PALAVRAS_DO_PROGRAMA = {
    "acao",     "acoes",     "bedrock",     "card",   "cfg",      "chat",    "chunks",   "comandos", "conta",
    "drops",    "java",      "kick",        "kit",    "livepix",  "mensagens", "minecraft", "mobs",   "modo",
    "mundo",    "overlay",   "overlays",    "plataformas", "presente", "presentes", "regras", "seguir", "som",
    "sons",     "streamerbot", "sub",       "tikfinity", "tiktok", "twitch",  "youtube"};

bool palavra_do_programa(std::string_view minusculo) {
  return std::find(PALAVRAS_DO_PROGRAMA.begin(), PALAVRAS_DO_PROGRAMA.end(), minusculo) != PALAVRAS_DO_PROGRAMA.end();
}

const std::string RETICENCIAS = "'\xE2\x80\xA6'";

std::string troca(const nucleo::Casamento& m) {
  const std::string peca = m.grupo(0);
  const std::string dentro = peca.substr(1, peca.size() - 2);
  const PadroesLimpeza& p = padroes_limpeza();
  if (p.ident.encontra(dentro) && (p.tem_sinal.encontra(dentro) || palavra_do_programa(nucleo::minusculas(dentro))))
    return peca;
  return RETICENCIAS;
}

}  // namespace

void definir_nomes(const Json& nomes) {
  try {
    ListaNomes v;
    if (!relatorios::vazio(nomes)) {
      if (!nomes.is_array()) return;
      for (const auto& n : nomes) {
        std::string s = nucleo::strip(relatorios::texto_de(n));
        if (nucleo::tamanho(s) < 3) continue;
        if (std::find(v.begin(), v.end(), s) == v.end()) v.push_back(std::move(s));
      }
    }
    std::stable_sort(v.begin(), v.end(),
                     [](const std::string& a, const std::string& b) { return nucleo::tamanho(a) > nucleo::tamanho(b); });
    if (v.size() > MAX_NOMES) v.resize(MAX_NOMES);
    lista_de_nomes().store(std::make_shared<const ListaNomes>(std::move(v)));
  } catch (...) {
    // The list keeps what it had.
  }
}

std::vector<std::string> nomes_da_pessoa() { return *lista_de_nomes().load(); }

void anotar_espectador(std::string_view nome) {
  try {
    std::string s = nucleo::strip(nome);
    if (nucleo::tamanho(s) < 3) return;
    Espectadores& e = espectadores();
    std::lock_guard g(e.m);
    if (e.vistos.count(s)) return;
    if (e.ordem.size() >= MAX_ESPECTADORES) {
      e.vistos.erase(e.ordem.front());
      e.ordem.pop_front();
    }
    e.vistos.insert(s);
    e.ordem.push_back(std::move(s));
  } catch (...) {
    // A name not kept is only a name not cleaned.
  }
}

void esquecer_espectadores() {
  Espectadores& e = espectadores();
  std::lock_guard g(e.m);
  e.ordem.clear();
  e.vistos.clear();
}

std::vector<std::string> espectadores_anotados() {
  std::vector<std::string> v;
  {
    Espectadores& e = espectadores();
    std::lock_guard g(e.m);
    v.assign(e.ordem.begin(), e.ordem.end());
  }
  // Longest first, so a name inside a longer one never leaves the rest of it behind.
  std::stable_sort(v.begin(), v.end(),
                   [](const std::string& a, const std::string& b) { return nucleo::tamanho(a) > nucleo::tamanho(b); });
  return v;
}

std::string limpar_texto(std::string_view t) {
  if (t.empty()) return std::string();
  const auto nomes = lista_de_nomes().load();
  const PadroesLimpeza& p = padroes_limpeza();
  try {
    std::string r(t);
    for (const auto& n : *nomes) r = nucleo::trocar_sem_caixa(r, n, "<jogador>");
    for (const auto& n : espectadores_anotados()) r = nucleo::trocar_sem_caixa(r, n, "<espectador>");
    r = p.mob.sub(r, "\\1<espectador>");
    r = p.usuario.sub(r, "\\1<usuario>");
    r = p.home.sub(r, "\\1<usuario>");
    r = p.email.sub(r, "<email>");
    r = p.email_escrito.sub(r, "<email>");
    r = p.url.sub(r, "\\1");
    r = p.segredo.sub(r, "<segredo>");
    r = p.codpc.sub(r, "<pc>");
    r = p.longo.sub(r, "<chave>");
    r = p.ip.sub(r, "<ip>");
    r = p.cpf.sub(r, "<n\xC3\xBAmero>");
    r = p.cartao.sub(r, "<n\xC3\xBAmero>");
    r = p.rg.sub(r, "<n\xC3\xBAmero>");
    r = p.digitos.sub(r, "<n\xC3\xBAmero>");
    r = p.fone.sub(r, "<n\xC3\xBAmero>");
    return r;
  } catch (...) {
    // A text the patterns cannot go through (past the engine's limits) leaves nothing of itself.
    return RETICENCIAS;
  }
}

std::string _sem_aspas(std::string_view t) {
  if (t.empty()) return std::string();
  try {
    return padroes_limpeza().aspas.sub(t, troca);
  } catch (...) {
    return RETICENCIAS;
  }
}

std::string limpar(std::string_view t) { return limpar_texto(_sem_aspas(t)); }

}  // namespace programa::relatos
