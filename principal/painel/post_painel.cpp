// The POST side: one intake (guards, body limit, JSON body) and one ordered route table.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "nucleo/configuracao.hpp"
#include "nucleo/cripto.hpp"
#include "nucleo/json.hpp"
#include "nucleo/laco.hpp"
#include "nucleo/numeros.hpp"
#include "nucleo/relogio.hpp"
#include "nucleo/texto.hpp"
#include "principal/comum/compartilhado.hpp"
#include "principal/comum/pastas.hpp"
#include "principal/comum/texto_falha.hpp"
#include "principal/comum/tipo_excecao.hpp"
#include "principal/config/config.hpp"
#include "principal/console/palavras_celular.hpp"
#include "principal/diario/diario.hpp"
#include "plataforma/motivo.hpp"
#include "principal/painel/ganchos_painel.hpp"
#include "principal/painel/handler_painel.hpp"
#include "principal/comum/texto_de_valor.hpp"
#include "plataforma/autoridade.hpp"
#include "programa/dados/copia_seguranca.hpp"
#include "programa/modos/comandos/comandos_proibidos.hpp"

namespace principal {
namespace {

constexpr std::string_view INDISPONIVEL = R"({"ok": false, "erro": "indisponivel"})";
constexpr std::string_view SEM_ESTADO = R"({"ok": false})";
constexpr std::string_view OK = R"({"ok":true})";
// Why the first line of the body's `linhas` that may not run from this panel is refused (any entry
// taken as text; each line of it as the reader splits and trims it, and the whole entry as the
// editor keeps it, its line breaks and control characters turned into blanks; comments never run).
std::optional<std::string> recusa_nas_linhas(const JsonPainel& corpo, bool celular) {
  if (!corpo.is_object()) return std::nullopt;
  auto it = corpo.find("linhas");
  if (it == corpo.end() || !it->is_array()) return std::nullopt;
  const auto recusa = [celular](const std::string& linha) -> std::optional<std::string> {
    if (linha.empty() || linha.front() == '#') return std::nullopt;
    if (auto r = programa::comandos_logica::recusa_da_linha(linha, celular))
      return programa::comandos_logica::texto_da_recusa(linha, *r);
    return std::nullopt;
  };
  for (const auto& l : *it) {
    const std::vector<std::string> partes = nucleo::splitlines(texto_python(l));
    std::string guardada;
    for (const std::string& bruta : partes) {
      if (auto r = recusa(nucleo::strip(bruta))) return r;
      guardada += (guardada.empty() ? "" : " ") + bruta;
    }
    if (auto r = recusa(nucleo::strip(nucleo::controles_em_espaco(guardada)))) return r;
  }
  return std::nullopt;
}

constexpr std::string_view DEMOROU_MUDANCA = "demorou demais para responder (a mudança ainda pode ser feita)";

}  // namespace

std::size_t memoria_maxima(std::size_t limite) {
  return std::min<std::size_t>(16'000'000 + 5 * limite, 256u << 20);
}

std::size_t limite_corpo(std::string_view rota) {
  if (rota.starts_with("/api/copia/")) return 64'000'000;
  if (rota == "/api/modulos/atualizacao/arquivo") return 48'000'000;
  if (rota == "/api/modulos/sons/enviar") return 8'000'000;
  static constexpr std::string_view GRANDES[] = {
      "/api/acoes/salvar",   "/api/acoes/remover", "/api/livepix",   "/api/acoes/testar",
      "/api/acoes/assistente", "/api/card/imagem", "/api/card/link", "/api/modulos/acoes_plat/salvar"};
  for (auto g : GRANDES)
    if (rota == g) return 16'000'000;
  return 20'000;
}

bool rota_demorada(std::string_view metodo, std::string_view rota) {
  if (metodo != "POST") return rota == "/api/copia/baixar" || rota == "/api/mod/baixar";
  if (rota.starts_with("/api/modulos/") || rota.starts_with("/api/copia/")) return true;
  static constexpr std::string_view DEMORADAS[] = {"/api/comando", "/api/acoes/testar", "/api/acoes/assistente",
                                                   "/api/mod/instalar", "/api/programas/procurar"};
  for (auto d : DEMORADAS)
    if (rota == d) return true;
  return false;
}

namespace {

// An address typed in the panel's connection card: one of the schemes, a host after it, no blank
// or control character, at most 200 characters.
bool endereco_de_conexao(std::string_view s, std::initializer_list<std::string_view> esquemas) {
  if (s.size() > 200) return false;
  for (unsigned char c : s)
    if (c <= ' ' || c == 0x7f || c == '"' || c == '<' || c == '>' || c == '\\') return false;
  for (auto e : esquemas)
    if (s.starts_with(e) && s.size() > e.size()) return plataforma::ler_autoridade(s.substr(e.size())).has_value();
  return false;
}

// A body field as text: missing, null, false, zero and empty count as empty.
std::string texto_campo(const JsonPainel& corpo, const char* nome) {
  if (!corpo.is_object()) throw PedidoInvalido("o corpo do pedido não é um objeto JSON");
  auto it = corpo.find(nome);
  if (it == corpo.end() || !nucleo::verdadeiro(*it)) return {};
  return it->is_string() ? it->get<std::string>() : nucleo::str_python(*it);
}

// Host and port of an origin as written in it (between "//" and the next "/", "?" or "#").
std::string autoridade(std::string_view o) {
  std::size_t b = o.find("//");
  if (b == std::string_view::npos) return {};
  std::size_t f = o.find_first_of("/?#", b + 2);
  return nucleo::minusculas(o.substr(b + 2, f == std::string_view::npos ? std::string_view::npos : f - b - 2));
}

// The host name of an origin: no user part, port or brackets, lower case.
std::string nome_host(std::string_view o) {
  std::string a = autoridade(o);
  std::size_t arroba = a.rfind('@');
  if (arroba != std::string::npos) a = a.substr(arroba + 1);
  if (!a.empty() && a[0] == '[') return a.substr(1, a.find(']') == std::string::npos ? std::string::npos : a.find(']') - 1);
  return a.substr(0, a.find(':'));
}

// Standard base64 with every character outside the alphabet skipped, decoded over the text
// itself; throws on a bad length or fill.
void base64_tolerante_no_lugar(std::string& t) {
  std::size_t j = 0;
  for (char c : t)
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/' ||
        c == '=')
      t[j++] = c;
  t.resize(j);
  nucleo::base64_decodificar_no_lugar(t);
  t.shrink_to_fit();
}

constexpr std::string_view CORPO_EM_PEDACOS =
    "o painel não lê um corpo enviado em pedaços (Transfer-Encoding); envie com Content-Length";
constexpr std::string_view OCUPADO_CHEIO = "o painel está recebendo envios demais agora; tente de novo em instantes";

// The text of the top-level field `nome` of a JSON object, read without building the document
// (other values are checked and dropped); none when the field is missing or is not a text. The
// nesting is bounded as for every body. Throws on a body that is not a JSON object.
std::optional<std::string> texto_do_campo_json(std::string_view bytes, std::string_view nome, std::size_t limite) {
  struct Leitor : nlohmann::json_sax<JsonPainel> {
    std::string_view alvo;
    int fundo = 0, max_fundo = nucleo::LimitesJson{}.profundidade;
    bool no_alvo = false, raiz_objeto = false;
    std::optional<std::string> achado;
    bool abrir(bool objeto) {
      if (fundo == 0) raiz_objeto = objeto;
      no_alvo = false;
      return ++fundo <= max_fundo;
    }
    bool valor() {
      no_alvo = false;
      return fundo > 0;
    }
    bool null() override { return valor(); }
    bool boolean(bool) override { return valor(); }
    bool number_integer(number_integer_t) override { return valor(); }
    bool number_unsigned(number_unsigned_t) override { return valor(); }
    bool number_float(number_float_t, const string_t&) override { return valor(); }
    bool string(string_t& v) override {
      if (no_alvo && fundo == 1) achado = std::move(v);
      return valor();
    }
    bool binary(binary_t&) override { return valor(); }
    bool start_object(std::size_t) override { return abrir(true); }
    bool key(string_t& k) override {
      no_alvo = fundo == 1 && k == alvo;
      return true;
    }
    bool end_object() override {
      --fundo;
      return true;
    }
    bool start_array(std::size_t) override { return abrir(false); }
    bool end_array() override {
      --fundo;
      return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) override {
      throw std::invalid_argument(e.what());
    }
  } leitor;
  if (bytes.size() > limite) throw std::invalid_argument("corpo grande demais");
  leitor.alvo = nome;
  if (!JsonPainel::sax_parse(bytes, &leitor) || !leitor.raiz_objeto)
    throw std::invalid_argument("o corpo não é um objeto JSON");
  return std::move(leitor.achado);
}

// The archive of a backup travels as the one long text of its body: the texts around it are held
// short, the rest of the body is read as JSON without it (texto_do_campo_json), and the text is
// decoded where it lies, over the body itself. None when the field is missing or not a text. With
// `resto`, the rest of the body is left there as a document (the field's place in it empty).
std::optional<std::string> texto_longo_no_lugar(std::string& corpo, std::string_view nome, std::size_t limite,
                                                JsonPainel* resto_doc = nullptr) {
  constexpr std::size_t OUTROS_TEXTOS = 64 * 1024;
  // The body's texts and numbers checked whole, its values counted as every body's are; what is
  // read as a document is weighed as well (the long text itself is never part of one).
  nucleo::LimitesJson lim;
  lim.bytes = limite;
  lim.valores = corpo.size() / 8 + 1000;
  nucleo::LimitesJson doc = lim;
  doc.memoria = memoria_maxima(limite);
  if (std::string e = nucleo::conferir_limites_json(corpo, lim); !e.empty()) throw nucleo::ErroJsonLimite(e);
  // Where the top-level member `nome`'s text stands (between its quotes), when it is one.
  std::size_t ini = std::string::npos, fim = 0;
  int fundo = 0;
  bool chave_vem = false, depois_da_chave = false, era_o_nome = false;
  for (std::size_t i = 0; i < corpo.size(); ++i) {
    const char c = corpo[i];
    if (c == '"') {
      std::size_t j = i + 1;
      while (j < corpo.size() && corpo[j] != '"') j += corpo[j] == '\\' ? 2 : 1;
      const std::string_view t = std::string_view(corpo).substr(i + 1, std::min(j, corpo.size()) - i - 1);
      if (fundo == 1 && chave_vem) {
        era_o_nome = t == nome;
      } else if (fundo == 1 && depois_da_chave && era_o_nome && ini == std::string::npos) {
        ini = i + 1;
        fim = i + 1 + t.size();
      } else if (t.size() > OUTROS_TEXTOS) {
        throw nucleo::ErroJsonLimite("texto longo demais fora do campo " + std::string(nome));
      }
      chave_vem = depois_da_chave = false;
      i = j;
      continue;
    }
    if (c == '{' || c == '[') ++fundo, chave_vem = c == '{' && fundo == 1, depois_da_chave = false;
    else if (c == '}' || c == ']') --fundo, depois_da_chave = false;
    else if (c == ',') chave_vem = fundo == 1, depois_da_chave = false;
    else if (c == ':') depois_da_chave = fundo == 1;
  }
  if (ini == std::string::npos) {
    if (resto_doc) *resto_doc = nucleo::ler_json_limitado(corpo, doc);
    return resto_doc ? std::nullopt : texto_do_campo_json(corpo, nome, limite);
  }
  const std::string_view bruto = std::string_view(corpo).substr(ini, fim - ini);
  if (std::string e = nucleo::falha_de_texto_json(bruto); !e.empty()) throw nucleo::ErroJsonLimite(e);
  std::string resto = corpo.substr(0, ini) + corpo.substr(fim);
  if (!texto_do_campo_json(resto, nome, limite)) return std::nullopt;
  if (resto_doc) *resto_doc = nucleo::ler_json_limitado(resto, doc);
  // Decoded over the body: an escape never grows, so what is written stays behind what is read.
  std::size_t w = 0;
  for (std::size_t r = ini; r < fim;) {
    if (corpo[r] != '\\') {
      corpo[w++] = corpo[r++];
      continue;
    }
    const char e = corpo[r + 1];
    if (e != 'u') {
      static constexpr std::string_view DE = "\"\\/bfnrt", PARA = "\"\\/\b\f\n\r\t";
      corpo[w++] = PARA[DE.find(e)];
      r += 2;
      continue;
    }
    unsigned v = static_cast<unsigned>(std::stoul(corpo.substr(r + 2, 4), nullptr, 16));
    r += 6;
    if (v >= 0xD800 && v <= 0xDBFF) {
      const unsigned b = static_cast<unsigned>(std::stoul(corpo.substr(r + 2, 4), nullptr, 16));
      v = 0x10000 + ((v - 0xD800) << 10) + (b - 0xDC00);
      r += 6;
    }
    if (v < 0x80) corpo[w++] = static_cast<char>(v);
    else if (v < 0x800) corpo[w++] = static_cast<char>(0xC0 | (v >> 6)), corpo[w++] = static_cast<char>(0x80 | (v & 0x3F));
    else if (v < 0x10000)
      corpo[w++] = static_cast<char>(0xE0 | (v >> 12)), corpo[w++] = static_cast<char>(0x80 | ((v >> 6) & 0x3F)),
      corpo[w++] = static_cast<char>(0x80 | (v & 0x3F));
    else
      corpo[w++] = static_cast<char>(0xF0 | (v >> 18)), corpo[w++] = static_cast<char>(0x80 | ((v >> 12) & 0x3F)),
      corpo[w++] = static_cast<char>(0x80 | ((v >> 6) & 0x3F)), corpo[w++] = static_cast<char>(0x80 | (v & 0x3F));
  }
  corpo.resize(w);
  return std::move(corpo);
}

// "java" or "bedrock" from the target's ?ed=, else empty.
std::string ed_da_rota(const std::string& alvo) {
  std::size_t q = alvo.find('?');
  if (q == std::string::npos) return {};
  std::string ed = valor_consulta(ler_consulta(alvo.substr(q + 1)), "ed");
  return ed == "java" || ed == "bedrock" ? ed : std::string();
}

// For the card: the user's words; the library's own text, when it differs, goes to the diary.
std::string erro_curto(std::exception_ptr e) {
  const std::string motivo = motivo_da_falha(e), completo = texto_da_falha(e);
  if (completo != motivo) diario("PAINEL", "pedido do painel falhou: " + completo, false);
  return nucleo::cortar_no_meio(motivo, 200);
}

}  // namespace

std::string PainelHandler::ler_corpo(std::size_t n) {
  fluxo_.corpo_esperado(n);
  if (pedido_.sobra.empty())
    if (auto inteiro = fluxo_.tomar_corpo(n)) return std::move(*inteiro);
  std::string b;
  b.reserve(n);  // one buffer of the declared size: a large body is never copied as it grows
  b.append(pedido_.sobra, 0, n);
  pedido_.sobra.erase(0, b.size());
  char buf[16384];
  while (b.size() < n) {
    std::size_t r = fluxo_.ler(buf, std::min(sizeof buf, n - b.size()));
    if (r == 0) break;
    b.append(buf, r);
  }
  return b;
}

void PainelHandler::json_200(const JsonPainel& v, bool ascii) {
  _send(200, nucleo::dumps(v, ascii ? nucleo::ESTILO_MENSAGEM : JSON_UTF8));
}

void PainelHandler::so_pc() { json_200({{"ok", false}, {"erro", "so_pc"}}, true); }
void PainelHandler::indisponivel() { _send(200, INDISPONIVEL); }

RecusaCabeca PainelHandler::recusa_da_cabeca() {
  const std::string rota = pedido_.alvo.substr(0, pedido_.alvo.find('?'));
  if (_lan() && rota == "/entrar" && _host_ok()) return RecusaCabeca::entrar;
  if (!_host_ok() || pedido_.cabecalho_ou("X-Painel") != "1") return RecusaCabeca::host;
  const std::string origem = pedido_.cabecalho_ou("Origin");
  if (_lan()) {
    if (!_lan_ok()) return RecusaCabeca::nao_pareado;
    if (!origem.empty() && autoridade(origem) != nucleo::minusculas(pedido_.cabecalho_ou("Host")))
      return RecusaCabeca::origem_celular;
  } else if (!origem.empty()) {
    const std::string h = nome_host(origem);
    if (h != "127.0.0.1" && h != "localhost") return RecusaCabeca::origem;
  }
  return RecusaCabeca::nenhuma;
}

void PainelHandler::do_POST() {
  try {
    std::string rota = pedido_.alvo.substr(0, pedido_.alvo.find('?'));
    const auto recusar = [&](std::string_view motivo) {
      _painel_recusa(motivo, pedido_.metodo, pedido_.alvo, pedido_.cabecalho("Host"), pedido_.cabecalho("Origin"));
      _send(403);
    };
    switch (recusa_da_cabeca()) {
      case RecusaCabeca::entrar: return _entrar_celular();
      case RecusaCabeca::host: return recusar("Host errado ou sem o cabeçalho X-Painel");
      case RecusaCabeca::nao_pareado: return _send(401);
      case RecusaCabeca::origem_celular: return recusar("Origin de outro site (celular)");
      case RecusaCabeca::origem: return recusar("Origin de outro site");
      case RecusaCabeca::nenhuma: break;
    }
    // A body the intake cannot take is the client's fault: a 400 that says why, not a failure.
    auto recusar_corpo = [&](const std::string& motivo) {
      _painel_recusa(motivo, pedido_.metodo, pedido_.alvo, pedido_.cabecalho("Host"), pedido_.cabecalho("Origin"));
      _send(400, nucleo::dumps(JsonPainel{{"ok", false}, {"erro", motivo}}, JSON_UTF8));
    };
    // A body sent in pieces has no length to be bounded by before it is read: the client is told
    // to send its length (curl and the browsers do for a file).
    if (pedido_.cabecalho("Transfer-Encoding")) {
      _painel_recusa("corpo em pedaços", pedido_.metodo, pedido_.alvo, pedido_.cabecalho("Host"), pedido_.cabecalho("Origin"));
      return _send(411, nucleo::dumps(JsonPainel{{"ok", false}, {"erro", CORPO_EM_PEDACOS}}, JSON_UTF8));
    }
    std::string cl = nucleo::strip(pedido_.cabecalho_ou("Content-Length"));
    std::size_t declarado = 0;
    if (!cl.empty()) {
      if (cl.size() > 18 || !std::all_of(cl.begin(), cl.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return recusar_corpo("o tamanho do pedido (Content-Length) é inválido");
      declarado = static_cast<std::size_t>(std::stoll(cl));
    }
    std::size_t limite = limite_corpo(rota);
    if (declarado > limite)
      return recusar_corpo("o pedido é grande demais (máximo de " + std::to_string(limite) + " bytes)");
    // The server left the body unread: the bodies in flight already fill their budget.
    if (conexao_.recusa != RecusaCorpo::nenhuma)
      return _send(503, nucleo::dumps(JsonPainel{{"ok", false}, {"erro", OCUPADO_CHEIO}}, JSON_UTF8));
    std::string bytes = ler_corpo(declarado);
    if (rota == "/api/copia/conferir" || rota == "/api/copia/restaurar") {
      // The archive travels as one long text field: taken out of the body without a document
      // around it, the body freed, then decoded where it lies.
      std::optional<std::string> dados;
      try {
        dados = texto_longo_no_lugar(bytes, "dados", limite);
      } catch (const nucleo::ErroJsonLimite& e) {
        return recusar_corpo(std::string("o painel não lê esse pedido: ") + e.what());
      } catch (const std::exception&) {
        return recusar_corpo("o corpo do pedido não é um JSON válido");
      }
      std::string().swap(bytes);
      return post_copia(rota, dados ? std::move(*dados) : std::string());
    }
    JsonPainel corpo = JsonPainel::object();
    if (rota == "/api/modulos/atualizacao/arquivo" && bytes.size() > CORPO_PEQUENO) {
      // The update file travels as the body's one long text too: taken out in place, the rest read
      // around it, so the document costs no copy of it.
      try {
        std::optional<std::string> dados = texto_longo_no_lugar(bytes, "dados", limite, &corpo);
        if (!corpo.is_object()) return recusar_corpo("o corpo do pedido não é um objeto JSON");
        if (dados) corpo["dados"] = std::move(*dados);
      } catch (const nucleo::ErroJsonLimite& e) {
        return recusar_corpo(std::string("o painel não lê esse pedido: ") + e.what());
      } catch (const std::exception&) {
        return recusar_corpo("o corpo do pedido não é um JSON válido");
      }
      std::string().swap(bytes);
    }
    if (!bytes.empty()) {
      nucleo::LimitesJson lim;
      lim.bytes = limite;
      // A value costs the document tens of bytes whatever it holds, and what the parsed document
      // will take is known before it is built: a body of many short values is refused then.
      lim.valores = bytes.size() / 8 + 1000;
      lim.memoria = memoria_maxima(limite);
      try {
        corpo = nucleo::ler_json_limitado(bytes, lim);
      } catch (const nucleo::ErroJsonLimite& e) {
        return recusar_corpo(std::string("o painel não lê esse pedido: ") + e.what());
      } catch (const std::exception&) {
        return recusar_corpo("o corpo do pedido não é um JSON válido");
      }
      std::string().swap(bytes);  // the document is all the route needs
    }
    rotear_post(rota, corpo);
  } catch (const nucleo::MudancaRecusada& e) {
    // Settings closed after a restore: the streamer is told why, and it is no fault of the panel.
    if (!respondeu_) json_200({{"ok", false}, {"erro", e.what()}}, false);
  } catch (const PedidoInvalido& e) {
    if (!respondeu_) _send(400, nucleo::dumps(JsonPainel{{"ok", false}, {"erro", e.what()}}, JSON_UTF8));
  } catch (const AjusteNaoSalvo& e) {
    // The PC's disk, not a fault of the panel: the card says the change stands until the program closes.
    diario("AVISO", std::string(e.what()) + " (" + nucleo::cortar(pedido_.alvo, 40) + ")", true);
    if (!respondeu_) json_200({{"ok", false}, {"erro", e.what()}}, false);
  } catch (...) {
    _painel_falha("painel (servidor, POST " + nucleo::cortar(pedido_.alvo, 40) + ")");
    if (!respondeu_) {
      try {
        _send(500, R"({"ok":false})");
      } catch (...) {
      }
    }
  }
}

void PainelHandler::rotear_post(const std::string& rota, JsonPainel& corpo) {
  if (rota == "/api/comando") return post_comando(corpo);
  if (rota.starts_with("/api/modulos/")) return post_modulos(rota, corpo);
  if (rota == "/api/log") return post_log(corpo);
  if (rota == "/api/acoes/desfazer" || rota == "/api/acoes/testar" || rota == "/api/acoes/assistente" ||
      rota == "/api/acoes/salvar" || rota == "/api/acoes/remover")
    return post_acoes(rota, corpo);
  if (rota == "/api/card/imagem" || rota == "/api/card/link" || rota == "/api/card") return post_card(rota, corpo);
  if (rota == "/api/uso") return post_uso(corpo);
  if (rota == "/api/conexao") return post_conexao(corpo);
  if (rota == "/api/livepix") return post_livepix(corpo);
  if (rota == "/api/atalhos") return post_atalhos(corpo);
  if (rota == "/api/demo") return post_demo(corpo);
  if (rota == "/api/presentes/atualizar") {
    if (_lan()) return _send(200, R"({"ok":false})");
    p_.catalogo_atualizar();
    return _send(200, OK);
  }
  if (rota == "/api/mod/instalar") return post_mod_instalar();
  if (rota == "/api/janela/fixar" || rota == "/api/janela/transparencia" || rota == "/api/janela/chat" ||
      rota == "/api/abrir-externo")
    return post_janela(rota, corpo);
  if (rota == "/api/programas/visto" || rota == "/api/programas/procurar") return post_programas(rota);
  if (rota == "/api/erros/limpar") {
    {
      std::lock_guard g(PN.PN_LOCK);
      PN.erros = JsonPainel::array();
      ++PN.listas_mudaram;
    }
    return _send(200, OK);
  }
  _send(404);
}

void PainelHandler::post_comando(const JsonPainel& corpo) {
  std::string texto = nucleo::cortar(nucleo::strip(texto_campo(corpo, "texto")), 300);
  if (texto.empty()) return _send(400, R"({"ok":false,"erro":"vazio"})");
  if (_lan()) {
    auto palavras = nucleo::split(nucleo::minusculas(texto));
    std::string w0 = palavras.empty() ? "" : palavras[0];
    auto em = [](const auto& lista, std::string_view w) { return std::find(lista.begin(), lista.end(), w) != lista.end(); };
    bool recusa = em(CEL_BLOQ_LAN, w0) || em(modulos_comandos_so_pc(), w0) ||
                  (w0 == "livepix" && palavras.size() > 1 && em(LIVEPIX_PALAVRAS_AJUSTE, palavras[1]));
    if (recusa) return json_200({{"ok", false}, {"erro", "isso só pelo PC (segurança)"}}, true);
  }
  ResultadoComando r = painel_executar(texto, true);
  JsonPainel linhas = JsonPainel::array();
  for (const auto& l : r.linhas) linhas.push_back(l);
  json_200({{"ok", r.ok}, {"erro", r.erro}, {"linhas", std::move(linhas)}, {"rodando", r.rodando}}, true);
}

void PainelHandler::post_modulos(const std::string& rota, JsonPainel& corpo) {
  if (_lan() && rota != "/api/modulos/chat/enviar")
    return json_200({{"ok", false}, {"erro", "isso só pelo PC (segurança)"}}, true);
  std::string resto = rota.substr(13);
  std::size_t b = resto.find('/');
  std::string id = resto.substr(0, b), caminho = b == std::string::npos ? "" : resto.substr(b + 1);
  auto [ok, dado] = p_.modulo_post(id, caminho, std::move(corpo));
  if (ok) return json_200(dado, false);
  json_200({{"ok", false}, {"erro", dado}}, false);
}

void PainelHandler::post_log(const JsonPainel& corpo) {
  std::string tipo = texto_campo(corpo, "tipo");
  std::string msg = nucleo::cortar(texto_campo(corpo, "msg"), 400);
  std::string onde = nucleo::cortar(texto_campo(corpo, "onde"), 200);
  std::string pilha = nucleo::cortar(texto_campo(corpo, "pilha"), 4000);
  std::string pagina = texto_campo(corpo, "pagina");
  std::string cauda;
  if (!pagina.empty()) cauda += "\npágina aberta: " + nucleo::cortar(pagina, 60);
  if (corpo.contains("cliques") && corpo["cliques"].is_array()) {
    const auto& c = corpo["cliques"];
    std::string l;
    for (std::size_t i = c.size() > 20 ? c.size() - 20 : 0; i < c.size(); ++i)
      l += (l.empty() ? "" : " > ") + nucleo::cortar(texto_python(c[i]), 40);
    cauda += "\núltimos cliques: " + l;
  }
  std::string tela = nucleo::cortar(texto_campo(corpo, "tela"), 40);
  if (!tela.empty()) cauda += "\ntela: " + tela;
  if (!pilha.empty()) cauda += "\npilha:\n" + pilha;
  auto gastar = [] {
    long long n = PN.n_js.load();
    while (n < 60)
      if (PN.n_js.compare_exchange_weak(n, n + 1)) return true;
    return false;
  };
  std::string onde_br = onde.empty() ? "" : "  [" + onde + "]";
  if (tipo == "js") {
    if (gastar()) diario("PAINEL-JS", "erro na página do painel (navegador): " + msg + onde_br + cauda, true, std::nullopt, 8000);
  } else if (tipo == "api") {
    if (gastar())
      diario("PAINEL-API", "o painel não conseguiu falar com o programa: " + msg + onde_br + cauda, true, std::nullopt, 8000);
  } else if (tipo == "overlay") {
    if (gastar())
      diario("OVERLAY-JS", "erro numa tela do OBS/janela (" + (onde.empty() ? std::string("?") : onde) + "): " + msg + cauda,
             true, std::nullopt, 8000);
  } else if (tipo == "acao") {
    if (GANCHOS.caixa_marcar)
      GANCHOS.caixa_marcar("acao", {{"pagina", nucleo::cortar(pagina, 40)},
                                    {"botao", nucleo::cortar(texto_campo(corpo, "botao"), 40)}});
  } else if (tipo == "relato") {
    std::string codigo = relato_pessoa.ligado() ? relato_pessoa(texto_campo(corpo, "texto")) : std::string();
    if (!codigo.empty()) USO.rel_t = 0.0;
    bool desligado = !relato_pessoa.ligado() || !relatos_ligado();
    // Whether it can ever leave this PC, and the file that keeps it here: the page says which.
    const JsonPainel destino = relatos_destino();
    return json_200({{"ok", !codigo.empty()},
                     {"codigo", codigo},
                     {"desligado", desligado},
                     {"central", destino.value("central", false)},
                     {"arquivo", destino.value("arquivo", std::string())}},
                    true);
  } else if (tipo == "contato") {
    double seg = 0;
    auto it = corpo.find("seg");
    if (it != corpo.end() && nucleo::verdadeiro(*it)) {
      if (it->is_number()) seg = it->get<double>();
      else if (auto v = it->is_string() ? nucleo::ler_real(it->get<std::string>()) : std::nullopt) seg = *v;
      else throw PedidoInvalido("seg não é um número");
    }
    bool recem = nucleo::relogio().monotonico() - LIVE_T0 < 30;
    std::string linha = "a página do painel ficou " + std::to_string(static_cast<long long>(std::nearbyint(seg))) +
                        " s sem conseguir falar com o programa e voltou";
    if (recem) linha += " (o programa tinha acabado de reiniciar)";
    diario("PAINEL", linha, seg >= 60 && !recem);
  }
  _send(200, OK);
}

void PainelHandler::post_acoes(const std::string& rota, const JsonPainel& corpo) {
  try {
    // Lines to be run or kept in the actions file: none may let a viewer's text choose the command,
    // and a phone's, its sender's own text, may carry no command the chat could never reach.
    if (rota == "/api/acoes/testar" || rota == "/api/acoes/salvar")
      if (auto motivo = recusa_nas_linhas(corpo, _lan())) return json_200({{"ok", false}, {"erro", *motivo}}, true);
    if (rota == "/api/acoes/assistente") {
      std::string texto = nucleo::cortar(texto_campo(corpo, "texto"), 2000);
      bool avisar = !corpo.contains("avisar") || nucleo::verdadeiro(corpo["avisar"]);
      if (!assistente_montar.ligado()) return indisponivel();
      auto r = assistente_montar(texto, avisar);
      if (!r) return indisponivel();
      JsonPainel v{{"ok", true}};
      for (auto& [k, x] : r->items()) v[k] = x;
      return json_200(v, false);
    }
    if (rota == "/api/acoes/testar") {
      if (!PN.loop.load()) throw std::runtime_error("programa ainda iniciando");
      std::vector<std::string> linhas;
      if (corpo.contains("linhas") && nucleo::verdadeiro(corpo["linhas"])) {
        if (!corpo["linhas"].is_array()) throw PedidoInvalido("linhas não é uma lista");
        for (const auto& l : corpo["linhas"]) linhas.push_back(texto_python(l));
      }
      std::string nome = texto_campo(corpo, "nome");
      if (nome.empty()) nome = "Teste";
      auto r = p_.testar_acao(std::move(linhas), nome, 25.0);
      JsonPainel v{{"ok", true}};
      if (!r) v["estado"] = "rodando";
      else
        for (auto& [k, x] : r->items()) v[k] = x;
      return json_200(v, false);
    }
    if (!acoes_editor_mudar.ligado()) return indisponivel();
    if (!PN.loop.load()) throw std::runtime_error("programa ainda iniciando");
    std::string op = rota.substr(rota.rfind('/') + 1);
    JsonPainel dado = corpo;
    if (op == "remover") {
      JsonPainel cab = corpo.contains("cab_original") ? corpo["cab_original"] : JsonPainel();
      dado = {{"cab_original", nucleo::verdadeiro(cab) ? texto_python(cab) : std::string()},
              {"ordem", corpo.contains("ordem") ? corpo["ordem"] : JsonPainel()}};
    } else if (op == "desfazer") {
      dado = JsonPainel::object();
    }
    std::string ed = ed_da_rota(pedido_.alvo);
    try {
      nucleo::no_loop([op, ed, dado] { return acoes_editor_mudar(op, ed, dado); }, 8.0);
    } catch (const nucleo::TempoEsgotado&) {
      return json_200({{"ok", false}, {"erro", DEMOROU_MUDANCA}}, false);
    }
    _send(200, OK);
  } catch (...) {
    if (respondeu_) throw;
    json_200({{"ok", false}, {"erro", erro_curto(std::current_exception())}}, false);
  }
}

void PainelHandler::post_card(const std::string& rota, const JsonPainel& corpo) {
  if (rota == "/api/card/imagem") {
    auto r = card_imagem_salvar(corpo);
    return r ? json_200(*r, true) : indisponivel();
  }
  if (rota == "/api/card/link" && _lan()) return so_pc();
  std::shared_ptr<const JsonPainel> cfg = p_.cfg ? p_.cfg() : nullptr;
  if (!cfg) return _send(200, SEM_ESTADO);
  auto r = rota == "/api/card" ? card_salvar(*cfg, corpo) : card_link(*cfg, corpo);
  r ? json_200(*r, false) : indisponivel();
}

void PainelHandler::post_uso(const JsonPainel& corpo) {
  if (!p_.cfg || !p_.cfg()) return _send(200, SEM_ESTADO);
  bool limpar = false;
  JsonPainel depois;
  p_.alterar_cfg([&](JsonPainel& c) {
    if (corpo.is_object()) {
      if (corpo.contains("ligado")) c["uso_ligado"] = nucleo::verdadeiro(corpo["ligado"]);
      if (corpo.contains("chat")) c["uso_chat"] = nucleo::verdadeiro(corpo["chat"]);
      if (corpo.contains("relatorios")) {
        c["relatorios_erro"] = nucleo::verdadeiro(corpo["relatorios"]);
        limpar = !c["relatorios_erro"].get<bool>();
      }
    }
    depois = c;
  });
  if (limpar && relatos_limpar.ligado()) relatos_limpar();
  auto v = [&](const char* k, bool padrao) { return depois.contains(k) ? nucleo::verdadeiro(depois[k]) : padrao; };
  json_200({{"ok", true}, {"ligado", v("uso_ligado", true)}, {"chat", v("uso_chat", false)},
            {"relatorios", v("relatorios_erro", true)}},
           true);
}

// The TikFinity and game addresses and the game API's key, typed in the connection card. A value
// that is not an address is refused whole, and nothing changes; the key is never sent back.
void PainelHandler::post_conexao(const JsonPainel& corpo) {
  if (_lan()) return so_pc();
  if (!p_.cfg || !p_.cfg()) return _send(200, SEM_ESTADO);
  const std::string tf = nucleo::strip(texto_campo(corpo, "tikfinity_ws"));
  const std::string mc = nucleo::strip(texto_campo(corpo, "minecraft_api"));
  const std::string chave = nucleo::strip(texto_campo(corpo, "minecraft_api_key"));
  const bool apagar = corpo.contains("apagar_chave") && nucleo::verdadeiro(corpo["apagar_chave"]);
  if (!tf.empty() && !endereco_de_conexao(tf, {"ws://", "wss://"}))
    return json_200({{"ok", false}, {"erro", "O endereço do TikFinity é ws://, o nome do PC e a porta de 1 a 65535 (por exemplo ws://127.0.0.1:21213/)."}}, false);
  if (!mc.empty() && !endereco_de_conexao(mc, {"http://", "https://"}))
    return json_200({{"ok", false}, {"erro", "O endereço do jogo é http://, o nome do PC e a porta de 1 a 65535 (por exemplo http://127.0.0.1:4567)."}}, false);
  if (chave.size() > 200 || std::any_of(chave.begin(), chave.end(), [](unsigned char c) { return c < ' ' || c == 0x7f; }))
    return json_200({{"ok", false}, {"erro", "Essa chave tem caracteres que não valem."}}, false);
  bool mudou = !tf.empty() || !mc.empty() || !chave.empty() || apagar;
  JsonPainel depois = *p_.cfg();
  if (mudou) {
    p_.alterar_cfg([&](JsonPainel& c) {
      if (!tf.empty()) c["tikfinity_ws"] = tf;
      if (!mc.empty()) c["minecraft_api"] = mc;
      if (!chave.empty()) c["minecraft_api_key"] = chave;
      else if (apagar) c["minecraft_api_key"] = "";
      depois = c;
    });
    registrar_segredos_da_config(depois);
  }
  auto texto = [&](const char* k) { return depois.contains(k) && depois[k].is_string() ? depois[k].get<std::string>() : std::string(); };
  json_200({{"ok", true},
            {"tikfinity_ws", texto("tikfinity_ws")},
            {"minecraft_api", texto("minecraft_api")},
            {"tem_chave", !texto("minecraft_api_key").empty()},
            {"mudou", mudou}},
           false);
}

void PainelHandler::post_demo(const JsonPainel& corpo) {
  if (_lan()) return so_pc();
  if (corpo.is_object() && corpo.contains("parar") && nucleo::verdadeiro(corpo["parar"])) {
    if (!demo_parar.ligado()) return indisponivel();
    demo_parar();
    return _send(200, OK);
  }
  if (LIVE.ativo.load()) return json_200({{"ok", false}, {"erro", "ao_vivo"}}, true);
  if (!demo_iniciar.ligado()) return indisponivel();
  if (!demo_iniciar()) return json_200({{"ok", false}, {"erro", "A demonstração já está rodando."}}, false);
  _send(200, OK);
}

void PainelHandler::post_livepix(const JsonPainel& corpo) {
  if (_lan()) return json_200({{"ok", false}, {"erro", "O LivePix só pode ser mudado pelo PC (segurança)."}}, false);
  if (!livepix_salvar.ligado()) return indisponivel();
  try {
    if (!PN.loop.load()) throw std::runtime_error("programa ainda iniciando");
    RespostaOpcional r;
    try {
      r = nucleo::no_loop([corpo] { return livepix_salvar(corpo); }, 8.0);
    } catch (const nucleo::TempoEsgotado&) {
      return json_200({{"ok", false}, {"erro", DEMOROU_MUDANCA}}, false);
    }
    if (r && r->is_object() && r->contains("ok") && (*r)["ok"] == false) return json_200(*r, false);
    _send(200, OK);
  } catch (...) {
    if (respondeu_) throw;
    json_200({{"ok", false}, {"erro", erro_curto(std::current_exception())}}, false);
  }
}

void PainelHandler::post_copia(const std::string& rota, std::string dados) {
  if (_lan()) return so_pc();
  try {
    base64_tolerante_no_lugar(dados);
  } catch (const nucleo::ErroCripto&) {
    return json_200({{"ok", false}, {"erro", "nao_e_copia"}}, false);
  }
  bool restaurar = rota == "/api/copia/restaurar";
  bool ok = false;
  JsonPainel info;
  try {
    std::tie(ok, info) = restaurar ? p_.copia_restaurar(dados) : p_.copia_conferir(dados);
  } catch (const programa::copia_seguranca::ErroCopia& e) {
    // An entry whose contents are not what the archive declares (damaged, or lying about its
    // size): refused with why, and nothing was written.
    return json_200({{"ok", false}, {"erro", e.what()}}, false);
  }
  if (restaurar && ok) {
    std::size_t n = info.contains("itens") && info["itens"].is_array() ? info["itens"].size() : 0;
    std::string onde = info.contains("guardado_em") ? texto_python(info["guardado_em"]) : std::string();
    diario("COPIA", "cópia restaurada (" + std::to_string(n) + " arquivos); o que existia ficou em " + onde, false,
           std::nullopt, 4000, false);
    painel_reiniciar("cópia de segurança restaurada", 2.0, false);
  }
  JsonPainel v{{"ok", ok}};
  if (info.is_object())
    for (auto& [k, x] : info.items()) v[k] = x;
  json_200(v, false);
}

void PainelHandler::post_atalhos(const JsonPainel& corpo) {
  if (_lan()) return so_pc();
  if (!painel_atalhos_salvar.ligado()) return indisponivel();
  try {
    if (!PN.loop.load()) throw std::runtime_error("programa ainda iniciando");
    JsonPainel lista = corpo.is_object() && corpo.contains("lista") && nucleo::verdadeiro(corpo["lista"])
                           ? corpo["lista"]
                           : JsonPainel::array();
    RespostaOpcional r;
    try {
      r = nucleo::no_loop([lista] { return painel_atalhos_salvar(lista); }, 8.0);
    } catch (const nucleo::TempoEsgotado&) {
      return json_200({{"ok", false}, {"erro", DEMOROU_MUDANCA}}, false);
    }
    json_200({{"ok", true}, {"lista", r ? *r : JsonPainel::array()}}, false);
  } catch (...) {
    if (respondeu_) throw;
    json_200({{"ok", false}, {"erro", erro_curto(std::current_exception())}}, false);
  }
}

void PainelHandler::post_mod_instalar() {
  if (_lan()) return so_pc();
  if (!painel_instalar_mod.ligado()) return indisponivel();
  bool ok = false;
  std::string texto;
  try {
    auto r = painel_instalar_mod(*cfg_ou_vazio());
    if (!r) throw std::runtime_error("o instalador não respondeu");
    ok = r->first;
    texto = r->second;
  } catch (const std::exception& e) {
    ok = false;
    texto = nucleo::cortar_no_meio(plataforma::motivo_atual(), 200);
    diario("PAINEL", "a instalação do mod falhou: " + nome_do_tipo(e) + ": " + e.what(), false);
  }
  texto = nucleo::cortar(texto, 400);
  // A failure's words are its reason too: the page's banner and the card show this outcome, not a
  // generic "não deu certo" first.
  if (!ok) return json_200({{"ok", false}, {"erro", texto}, {"texto", texto}}, false);
  json_200({{"ok", true}, {"texto", std::move(texto)}}, false);
}

void PainelHandler::post_janela(const std::string& rota, const JsonPainel& corpo) {
  if (_lan()) return so_pc();
  auto campo = [&](const char* k) { return corpo.is_object() && corpo.contains(k) ? corpo[k] : JsonPainel(); };
  RespostaOpcional r;
  if (rota == "/api/janela/fixar") {
    std::string alvo = nucleo::verdadeiro(campo("alvo")) ? texto_python(campo("alvo")) : "painel";
    r = janela_fixar_post(nucleo::verdadeiro(campo("on")), alvo);
  } else if (rota == "/api/janela/transparencia") {
    r = janela_transparencia_post(campo("valor"));
  } else if (rota == "/api/janela/chat") {
    r = janela_chat_abrir();
  } else {
    r = abrir_externo(campo("url"));
  }
  r ? json_200(*r, true) : indisponivel();
}

void PainelHandler::post_programas(const std::string& rota) {
  if (_lan()) return so_pc();
  if (rota == "/api/programas/procurar")
    return json_200({{"ok", true}, {"comecou", programas_procurar(3.0, true)}}, true);
  auto cfg = p_.cfg ? p_.cfg() : nullptr;
  if (cfg && !(cfg->contains("programas_vistos") && (*cfg)["programas_vistos"] == true)) {
    try {
      p_.alterar_cfg([](JsonPainel& c) { c["programas_vistos"] = true; });
    } catch (...) {
      diario_excecao("salvar programas_vistos");
    }
  }
  _send(200, OK);
}

}  // namespace principal
