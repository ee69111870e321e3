// Diary entries and console lines.
#include "principal/diario/diario.hpp"
#include "principal/diario/console_saida.hpp"

#include <system_error>
#include <cxxabi.h>

#include "nucleo/hora.hpp"
#include "nucleo/json.hpp"
#include "nucleo/laco.hpp"
#include "nucleo/saida.hpp"
#include "nucleo/regex.hpp"
#include "nucleo/texto.hpp"
#include "nucleo/de_fora.hpp"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <mutex>
#include <typeinfo>
#include <vector>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

#include "plataforma/pilha.hpp"
#include "principal/comum/captura_console.hpp"
#include "principal/comum/compartilhado.hpp"
#include "principal/diario/diario_arquivo.hpp"
#include "principal/comum/relato_falha.hpp"
#include "principal/comum/texto_falha.hpp"
#include "principal/diario/eventos.hpp"
#include "principal/diario/sala_texto.hpp"
#include "principal/comum/pastas.hpp"
#include "principal/comum/segundos.hpp"
#include "nucleo/texto.hpp"
#include "nucleo/hora.hpp"

namespace principal {

namespace pv = segundos;

namespace {

// Tags that reach the timeline without the problem mark.
constexpr std::string_view TL_TAGS[] = {"MORTE", "JOGO", "FIM", "REINICIO", "CAES", "MOD", "LIVEPIX"};
// Tags that leave a black-box record without the problem mark.
constexpr std::string_view CAIXA_TAGS[] = {"INICIO", "FIM", "MC-ABRIU", "MC-CONEXAO", "RESET",
                                           "ANTERIOR"};

template <std::size_t N>
bool contem(const std::string_view (&lista)[N], std::string_view v) {
  return std::find(std::begin(lista), std::end(lista), v) != std::end(lista);
}

const nucleo::Regex& SEGREDO_RE() {
  static const nucleo::Regex p(
      R"((?i)((?:livepix\s+(?:segredo|secret)\s+)|(?:client[_ ]?secret["']?\s*[:=]\s*["']?))([^\s"',}]+))");
  return p;
}

const nucleo::Regex& FALHA_RE() {
  static const nucleo::Regex p(
      "(?i)(erro|aviso|falh|indispon|n[aã]o respondeu|sem resposta|traceback|exce[cç][aã]o|sem tradu)");
  return p;
}

const nucleo::Regex& RE_CONEXAO_CAIU() {
  static const nucleo::Regex p(
      R"((?i)(TikFinity|Streamer\.?bot|LivePix)\S* (indispon|caiu|desconect|n[ãa]o conect|perdi))");
  return p;
}

const nucleo::Regex& DIGITOS() {
  static const nucleo::Regex p(R"(\d+)");
  return p;
}

// Registered secret values, longest first so that a value containing another is masked whole.
struct Segredos {
  std::mutex m;
  std::vector<std::pair<std::string, std::string>> por_nome;
  std::atomic<std::shared_ptr<const std::vector<std::string>>> valores{
      std::make_shared<const std::vector<std::string>>()};
};

Segredos& segredos() {
  static Segredos s;
  return s;
}

std::string com_margem(std::string_view texto) {
  std::string r;
  r.reserve(texto.size() + 16);
  for (std::size_t i = 0;;) {
    const std::size_t quebra = texto.find('\n', i);
    if (quebra == std::string_view::npos) {
      r.append(texto.substr(i));
      return r;
    }
    r.append(texto.substr(i, quebra + 1 - i));
    r += "      ";
    i = quebra + 1;
  }
}

// Runs of white space become one blank, none at either end.
std::string juntar_espacos(std::string_view s) {
  std::string r;
  for (const auto& p : nucleo::split(s)) {
    if (!r.empty()) r += ' ';
    r += p;
  }
  return r;
}

// `palavras`: the entry's own words, without a viewer's text (a nick shaped like "TikFinity caiu"
// marks no connection as fallen).
void caixa_hook(std::string_view tag, std::string_view msg, std::string_view palavras, bool flag) {
  try {
    if (tag == "MC-AMBIENTE") MC_AMB.push(nucleo::cortar(msg, 300));
    const auto& marcar = GANCHOS.caixa_marcar;
    if (flag || contem(CAIXA_TAGS, tag))
      marcar(flag ? "aviso" : "evento", nlohmann::ordered_json{{"tag", std::string(tag)}});
    if (tag != "AVISO") return;
    auto m = RE_CONEXAO_CAIU().search(palavras);
    if (!m || !GANCHOS.resumo_ativo()) return;
    const std::string nome = m->grupo(1);
    marcar("conexao", nlohmann::ordered_json{{"qual", nucleo::minusculas(nome)}, {"estado", "caiu"}});
    std::string primeira(msg.substr(0, msg.find('\n')));
    primeira = DIGITOS().sub(primeira, "#");
    GANCHOS.relatos_registrar("CONEXAO", nome + " caiu durante a live: " + nucleo::cortar(primeira, 200));
  } catch (...) {
  }
}

void relatos_hook(std::string_view tag, std::string_view msg) {
  try {
    GANCHOS.relatos_registrar(tag, msg);
  } catch (...) {
  }
}

std::string nome_do_tipo_capturado(const std::type_info* t) {
  if (!t) return "erro desconhecido";
  int st = 0;
  char* d = abi::__cxa_demangle(t->name(), nullptr, nullptr, &st);
  std::string r = (st == 0 && d) ? d : t->name();
  std::free(d);
  return r;
}

}  // namespace

bool& tl_off() {
  thread_local bool off = false;
  return off;
}

std::string compor_entrada(double t, bool flag, std::optional<long long> ev, std::string_view tag,
                           std::string_view texto_mascarado, std::size_t limite) {
  std::string r;
  compor_entrada_em(r, t, flag, ev, tag, texto_mascarado, limite);
  return r;
}

void compor_entrada_em(std::string& r, double t, bool flag, std::optional<long long> ev, std::string_view tag,
                       std::string_view texto_mascarado, std::size_t limite) {
  r.clear();
  r.reserve(48 + tag.size() + texto_mascarado.size());
  nucleo::anexar_hora_com_ms(r, instante(t));
  r += ' ';
  r += flag ? "!!" : "  ";
  r += ' ';
  if (ev) {
    r += '#';
    r += std::to_string(*ev);
    r += ' ';
  }
  nucleo::anexar_ljust(r, tag, 11);
  r += ' ';
  // A single line (nearly every entry) needs no margin, nor a copy of its own.
  if (texto_mascarado.find('\n') == std::string_view::npos)
    nucleo::anexar_cortado(r, texto_mascarado, limite);
  else
    nucleo::anexar_cortado(r, com_margem(texto_mascarado), limite);
  r += '\n';
}

std::string compor_timeline(double t, bool flag, std::string_view tag,
                            std::string_view texto_mascarado) {
  std::string r;
  nucleo::anexar_hora(r, instante(t));
  r += ' ';
  r += flag ? "!!" : "  ";
  r += ' ';
  r += nucleo::ljust(tag, 9);
  r += ' ';
  r += nucleo::cortar(juntar_espacos(texto_mascarado), 170);
  return r;
}

void registrar_segredo(std::string_view nome, std::string_view valor) {
  auto& s = segredos();
  std::lock_guard g(s.m);
  auto it = std::find_if(s.por_nome.begin(), s.por_nome.end(),
                         [&](const auto& p) { return p.first == nome; });
  if (it != s.por_nome.end()) s.por_nome.erase(it);
  if (valor.size() >= 4) s.por_nome.emplace_back(std::string(nome), std::string(valor));
  std::vector<std::string> v;
  for (const auto& p : s.por_nome) v.push_back(p.second);
  std::sort(v.begin(), v.end(), [](const auto& a, const auto& b) { return a.size() > b.size(); });
  s.valores.store(std::make_shared<const std::vector<std::string>>(std::move(v)));
}

namespace {
// Masks the secrets of `r` where it stands (every diary entry passes here).
// A word that may name a secret, searched without a lower-cased copy of the entry.
// Both words hold an "r" as their third letter ("ecret", "egredo"), so only the places of an "r"
// or "R" are looked at, found sixteen bytes at a time: one pass over the entry instead of four.
bool fala_de_segredo(std::string_view r) {
  auto em = [r](std::size_t p) {
    if (p < 2) return false;
    // The letter before the "r" first: a "c" or a "g" is rare, and most places end here.
    const char antes = static_cast<char>(r[p - 1] | 0x20);
    if (antes != 'c' && antes != 'g') return false;
    // Both have an "e" after the "r": "minecraft", in nearly every entry, ends here.
    if (p + 1 >= r.size() || (r[p + 1] | 0x20) != 'e') return false;
    const std::string_view daqui = r.substr(p - 2);
    return nucleo::igual_ascii_sem_caixa(daqui.substr(0, 5), "ecret") ||
           nucleo::igual_ascii_sem_caixa(daqui.substr(0, 6), "egredo");
  };
  std::size_t i = 0;
#if defined(__SSE2__) || defined(_M_X64)
  const __m128i caixa = _mm_set1_epi8(0x20), erre = _mm_set1_epi8('r');
  for (; i + 16 <= r.size(); i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r.data() + i));
    // Only "r" and "R" give "r" with the case bit set.
    unsigned m = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_or_si128(v, caixa), erre)));
    for (; m != 0; m &= m - 1)
      if (em(i + static_cast<std::size_t>(std::countr_zero(m)))) return true;
  }
#endif
  for (; i < r.size(); ++i)
    if ((r[i] | 0x20) == 'r' && em(i)) return true;
  return false;
}

// Whether ocultar_em would change the text.
bool ha_o_que_ocultar(std::string_view r) {
  if (fala_de_segredo(r)) return true;
  auto valores = segredos().valores.load();
  for (const auto& v : *valores)
    if (r.find(v) != std::string_view::npos) return true;
  return false;
}

void ocultar_em(std::string& r) {
  if (fala_de_segredo(r)) {
    r = SEGREDO_RE().sub(r, [](const nucleo::Casamento& c) { return c.grupo(1) + "***"; });
  }
  auto valores = segredos().valores.load();
  for (const auto& v : *valores) {
    std::size_t pos = 0;
    while ((pos = r.find(v, pos)) != std::string::npos) {
      r.replace(pos, v.size(), "***");
      pos += 3;
    }
  }
}
}  // namespace

std::string _ocultar(std::string_view t) {
  std::string r(t);
  ocultar_em(r);
  return r;
}

namespace {
// The text cleaned for a line (its breaks kept or not) and masked; a line with outside text piece by
// piece, so a viewer's unended escape string or a nick shaped like a secret's label cannot reach past
// its marks into the program's words.
std::string limpa_e_oculta(std::string_view msg, bool manter_quebras) {
  auto uma = [manter_quebras](std::string_view p) {
    std::string t = nucleo::texto_de_linha(p, manter_quebras);
    ocultar_em(t);
    return t;
  };
  return nucleo::tem_de_fora(msg) ? nucleo::por_trecho(msg, uma) : uma(msg);
}
}  // namespace

std::optional<std::pair<std::string, bool>> _classificar_log(std::string_view s) {
  auto tem = [&](std::string_view x) { return s.find(x) != std::string_view::npos; };
  auto comeca = [&](std::string_view x) { return s.substr(0, x.size()) == x; };
  auto ign = [](const char* contador, bool problema) {
    EST.mais_um(contador);
    return std::make_optional(std::make_pair(std::string("CHAT-IGN"), problema));
  };
  if (comeca("[mc]") || comeca("[debug]")) return std::nullopt;
  // A change that only lives in memory is lost when the program closes, whatever the system's
  // words for the failure.
  if (comeca("Não consegui salvar o config.json")) return std::make_pair(std::string("AVISO"), true);
  if (tem("-> nao e um bloco")) return ign("chat_nao_bloco", false);
  if (tem("não segue você")) return ign("chat_nao_segue", false);
  if (tem("espere") && tem("ignorado")) return ign("chat_espera", false);
  if (tem("já tem pedido")) return ign("chat_ja_tem", false);
  if (tem("foi pedido há pouco")) return ign("chat_repetido", false);
  if (tem("fila cheia")) return ign("chat_cheia", true);
  if (tem("bloco proibido")) return ign("chat_proibido", false);
  if (tem("comentario de") && tem("ignorado")) return ign("chat_outro", false);
  if (comeca("FILA +1")) {
    EST.mais_um("chat_aceito");
    return std::make_pair(std::string("FILA"), false);
  }
  if (comeca("EXECUTANDO")) return std::make_pair(std::string("FILA"), false);
  if (tem("expirou")) {
    EST.mais_um("expirados");
    return std::make_pair(std::string("EXPIROU"), true);
  }
  if (tem("sem erro")) return std::make_pair(std::string("INFO"), false);
  // The block dictionary's summary and its missing-language note are start-up information: the
  // console keeps them, the problem board is for what the streamer must act on.
  if (comeca("Dicionário: ") || comeca("Aviso: sem nomes de blocos em "))
    return std::make_pair(std::string("INFO"), false);
  // A viewer who follows again only has the top's notice shown again, and a misspelt block that was
  // understood is served: neither "aviso" nor "erro" there is a problem.
  if (comeca("SEGUIU DE NOVO: ")) return std::make_pair(std::string("INFO"), false);
  // The companion mod found at the start brings the game's notices ("avisos"): good news, and the
  // panel's start must not answer it as the start's failure.
  if (comeca("Mod Vantiro ") && s.ends_with(" conectado: troca da chunk dentro do jogo e avisos em tempo real."))
    return std::make_pair(std::string("INFO"), false);
  if (tem("' entendido como '") && s.ends_with("' (erro de digitação)")) return std::make_pair(std::string("INFO"), false);
  // The game or its mod refused the program's own commands (a world without cheats, a player
  // without permission): the streamer has to act, whatever words the game used.
  if (tem("recusou os comandos")) return std::make_pair(std::string("AVISO"), true);
  if (FALHA_RE().encontra(s)) return std::make_pair(std::string("AVISO"), true);
  return std::make_pair(std::string("INFO"), false);
}

namespace {
// The loop run whose turn holds this thread's writes.
thread_local std::uint64_t execucao_que_adia = 0;

// A loop that stopped before its turn ended never runs the flush it was handed: what it held goes
// now, and this thread writes at once again, outside a loop or in the next one.
void soltar_se_a_volta_acabou() {
  if (_reg_adiando() && execucao_que_adia != nucleo::Laco::execucao_deste_thread()) descarregar_escritas();
}
}  // namespace

void diario(std::string_view tag, std::string_view msg, bool flag, std::optional<bool> contar,
            std::size_t limite, bool problema) {
  diario_de(evento_atual(), pv::agora(), tag, msg, flag, contar, limite, problema);
}

void diario_de(const EventoPtr& ev, double t, std::string_view tag, std::string_view msg, bool flag,
               std::optional<bool> contar, std::size_t limite, bool problema) {
  soltar_se_a_volta_acabou();
  bool conta = contar.value_or(flag);
  // Outside text is written without its marks; only the program's words are read for meaning.
  std::string sem_marcas, do_programa;
  const bool tem_fora = nucleo::tem_de_fora(msg);
  if (tem_fora) {
    const std::string limpo = limpa_e_oculta(msg, true);
    do_programa = nucleo::palavras_do_programa(limpo);
    sem_marcas = nucleo::sem_marcas_de_fora(limpo);
    msg = sem_marcas;
  }
  // Viewers' text reaches entries: no escape sequence or stray control character gets into the
  // file or the terminal (the line breaks of a traceback stay, indented below the entry).
  // Nearly every entry (each game command's line among them) has nothing to clean or hide: it is
  // read in place, without a copy.
  std::string copia;
  std::string_view mascarado = msg;
  if (!tem_fora && (!nucleo::ja_de_linha(msg, true) || ha_o_que_ocultar(msg))) {
    copia = nucleo::texto_de_linha(msg, true);
    ocultar_em(copia);
    mascarado = copia;
  }
  std::optional<long long> num;
  if (ev) num = ev->id;
  // Composed in this thread's room, which the next entry reuses; the ring copies it into a slot
  // of its own, so an entry costs no allocation once both have grown.
  thread_local SalaTexto sala;
  UsoDaSala uso(sala);
  std::string& linha = uso.texto();
  compor_entrada_em(linha, t, flag, num, tag, mascarado, limite);
  if (flag || contem(TL_TAGS, tag)) TIMELINE.push(compor_timeline(t, flag, tag, mascarado));
  // The problems file takes the entry too.
  const bool para_problemas = flag && problema;
  _reg_write(linha, flag);
  caixa_hook(tag, mascarado, do_programa.empty() ? mascarado : std::string_view(do_programa), flag);
  if (flag) {
    CapturaConsole::problema(mascarado);
    try {
      USO.contar_problema(tag);
    } catch (...) {
    }
    try {
      GANCHOS.painel_erro(tag, mascarado, ev.get());
    } catch (...) {
    }
    relatos_hook(tag, mascarado);
  }
  if (para_problemas) _problema(linha);
  if (conta) {
    EST.mais_um("falhas");
    if (FALHAS.tamanho() < ListaFalhas::MAXIMO) {
      Falha f;
      f.ev = ev ? ev->id : 0;
      f.tag = std::string(tag);
      f.quem = ev ? ev->kind + " " + ev->who : "geral";
      f.texto = nucleo::cortar(juntar_espacos(mascarado), 140);
      FALHAS.anotar(std::move(f));
    }
    if (ev) ev->anotar_falha(std::string(tag) + ": " + nucleo::cortar(mascarado, 80));
  }
}

namespace {
// The failure being handled: its type and, for a standard exception, its message.
std::pair<std::string, std::optional<std::string>> falha_atual() {
  auto e = std::current_exception();
  if (!e) return {"", std::nullopt};
  std::string tipo = nome_do_tipo_capturado(abi::__cxa_current_exception_type());
  try {
    std::rethrow_exception(e);
  } catch (const std::exception& x) {
    return {tipo, std::string(x.what())};
  } catch (...) {
    return {tipo, std::nullopt};
  }
}

// The kind of the failure being handled as the error reports group it: the kinds that point at
// the computer (memory, access, the network) by their usual names, any other as "Exception", so
// that its signature rests on the tag and the frames and never on a message or a build's names.
std::string tipo_para_relato() {
  auto e = std::current_exception();
  if (!e) return "Exception";
  try {
    std::rethrow_exception(e);
  } catch (const std::bad_alloc&) {
    return "MemoryError";
  } catch (const std::system_error& x) {
    const auto c = x.code().default_error_condition();
    if (c == std::errc::permission_denied || c == std::errc::operation_not_permitted) return "PermissionError";
    if (c == std::errc::connection_reset) return "ConnectionResetError";
    if (c == std::errc::timed_out) return "TimeoutError";
  } catch (...) {
  }
  return "Exception";
}

// One frame of the chain as the reports read frames: `File "<module>", line 0, in <function>`,
// the function's name without its parameters or blanks; a frame without a name is left out.
std::optional<std::string> quadro_do_relato(const std::string& q) {
  const std::size_t abre = q.rfind(" (");
  if (abre == std::string::npos || q.back() != ')') return std::nullopt;
  std::string funcao = q.substr(0, abre);
  if (auto p = funcao.find('('); p != std::string::npos && p > 0) funcao.resize(p);
  std::erase_if(funcao, [](char c) { return c == ' ' || c == '"'; });
  std::string modulo = q.substr(abre + 2, q.size() - abre - 3);
  if (auto mais = modulo.rfind('+'); mais != std::string::npos) modulo.resize(mais);
  std::erase(modulo, '"');
  if (funcao.empty() || modulo.empty()) return std::nullopt;
  return "  File \"" + nucleo::cortar(modulo, 100) + "\", line 0, in " + nucleo::cortar(funcao, 200);
}
}  // namespace

std::string relato_da_falha(std::size_t pular) {
  // The handler's chain, outermost first: where the failure was thrown is gone once it is caught.
  std::string texto = "Traceback (most recent call last):\n";
  try {
    std::vector<std::string> quadros;
    for (const auto& q : plataforma::pilha_de_chamadas(pular + 1))
      if (auto l = quadro_do_relato(q)) quadros.push_back(nucleo::cortar(*l, 300));
    // An entry holds 4000 characters: a deep chain gives up its outermost calls, never the calls
    // nearest the failure nor the failure's own line (each line also gets the entry's margin).
    constexpr std::size_t QUADROS_MAX = 2800;
    std::size_t primeiro = quadros.size(), soma = 0;
    while (primeiro > 0 && soma + quadros[primeiro - 1].size() + 7 <= QUADROS_MAX) soma += quadros[--primeiro].size() + 7;
    if (primeiro > 0) texto += "  ... (" + std::to_string(primeiro) + " chamadas mais de fora omitidas)\n";
    for (std::size_t i = primeiro; i < quadros.size(); ++i) texto += quadros[i] + "\n";
  } catch (...) {
  }
  auto [tipo, msg] = falha_atual();
  if (tipo.empty()) return texto + "(nenhuma falha em tratamento)";
  // The program's own type name stays in the text, after the kind the reports know.
  return texto + tipo_para_relato() + ": " + tipo + (msg ? ": " + nucleo::cortar(*msg, 600) : std::string());
}

std::string representacao_da_falha() {
  auto [tipo, msg] = falha_atual();
  if (tipo.empty()) return "None";
  return tipo + "(" + (msg ? nucleo::repr_texto(*msg) : std::string()) + ")";
}

void diario_excecao(std::string_view onde) {
  diario("EXCECAO", "erro de programa em " + std::string(onde) + ":\n" + relato_da_falha(1), true);
}

void diario_falha(std::string_view tag, const std::string& texto, const std::string& motivo) {
  diario_da_falha([](std::string_view t, std::string_view m, bool flag) { diario(t, m, flag); }, tag, texto, motivo);
}

void log_file(std::string_view entrada) {
  try {
    // One line, as on the console: a viewer's line break in a comment or a name cannot start a
    // line of the diary (the margin of an entry's own continuation lines is for the program's).
    std::string uma;
    std::string_view texto = entrada;
    if (nucleo::tem_de_fora(entrada)) {
      uma = nucleo::por_trecho(entrada, [](std::string_view p) { return nucleo::texto_de_linha(p); });
      texto = uma;
    } else if (!nucleo::ja_de_linha(entrada)) {
      uma = nucleo::texto_de_linha(entrada);
      texto = uma;
    }
    // The tag and the mark come from the program's words: a viewer's text in the line decides nothing.
    std::string do_programa;
    std::string_view palavras = texto;
    if (nucleo::tem_de_fora(texto)) {
      do_programa = nucleo::palavras_do_programa(texto);
      palavras = do_programa;
    }
    auto r = _classificar_log(palavras);
    if (r) {
      bool flag = r->second;
      if (flag && palavras.find("TikFinity indispon") != std::string_view::npos) {
        try {
          flag = GANCHOS.resumo_ativo();
        } catch (...) {
        }
      }
      diario(r->first, texto, flag);
    } else if (DEBUG) {
      diario("DEBUG", texto);
    }
  } catch (...) {
  }
}

namespace {
std::atomic<bool> console_em_stderr{false};

// Console lines held back by adiar_escritas, in order.
struct ConsoleAdiado {
  std::mutex m;
  std::string texto;
};
ConsoleAdiado& console_adiado() {
  static ConsoleAdiado c;
  return c;
}

void escrever_console(std::string_view linhas) {
  tl_off() = true;
  struct Limpa {
    ~Limpa() { tl_off() = false; }
  } limpa;
  std::FILE* saida = console_em_stderr ? stderr : stdout;
  std::fwrite(linhas.data(), 1, linhas.size(), saida);
  std::fflush(saida);
}
}  // namespace

void console_no_erro_padrao(bool sim) { console_em_stderr = sim; }

namespace {
// The calling thread's loop when its writes are not held yet; from now on they are.
nucleo::Laco* comecar_a_adiar() {
  nucleo::Laco* laco = nucleo::Laco::deste_thread();
  soltar_se_a_volta_acabou();
  if (_reg_adiando() || !laco) return nullptr;
  execucao_que_adia = nucleo::Laco::execucao_deste_thread();
  // An exit that ends the process at once writes them first.
  static const bool na_saida = [] {
    nucleo::ao_descarregar(descarregar_escritas);
    return true;
  }();
  (void)na_saida;
  _reg_adiar(true);
  return laco;
}
}  // namespace

void adiar_escritas() {
  if (comecar_a_adiar()) nucleo::depois_da_volta(descarregar_escritas);
}

void adiar_escritas_nesta_volta() {
  if (nucleo::Laco* laco = comecar_a_adiar()) laco->postar(descarregar_escritas);
}

void descarregar_escritas() {
  _reg_adiar(false);
  // Swapped with a buffer of this thread's: both keep their room.
  thread_local std::string linhas;
  linhas.clear();
  {
    auto& c = console_adiado();
    std::lock_guard g(c.m);
    linhas.swap(c.texto);
  }
  if (!linhas.empty()) escrever_console(linhas);
  _reg_descarregar();
}

void log(std::string_view msg) { log(msg, msg); }

void log(std::string_view msg, std::string_view no_diario) {
  soltar_se_a_volta_acabou();
  // One console line: a viewer's line break cannot forge another, nor an escape clear the screen.
  // Outside text is shown without its marks; the diary's copy keeps them for its classifier.
  std::string marcado = limpa_e_oculta(msg, false);
  const bool tem_fora = nucleo::tem_de_fora(marcado);
  std::string texto = tem_fora ? nucleo::sem_marcas_de_fora(marcado) : std::move(marcado);
  double t = pv::agora();
  PN.console.push({t, texto});
  CapturaConsole::linha(texto);
  std::string linha;
  linha.reserve(texto.size() + 12);
  linha += '[';
  nucleo::anexar_hora(linha, instante(t));
  linha += "] ";
  linha += texto;
  linha += '\n';
  if (_reg_adiando()) {
    auto& c = console_adiado();
    std::lock_guard g(c.m);
    c.texto += linha;
  } else {
    escrever_console(linha);
  }
  if (no_diario.data() == msg.data() && no_diario.size() == msg.size()) {
    log_file(tem_fora ? marcado : texto);
  } else {
    log_file(limpa_e_oculta(no_diario, false));
  }
}

}  // namespace principal
