// Reader of the actions file: one pass over the trimmed lines; a file read again with the same bytes
// gives copies of the records it gave last time.
#include "principal/config/config.hpp"
#include "principal/acoes/acoes.hpp"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <set>
#include <unordered_map>

#include "principal/diario/diario.hpp"
#include "nucleo/arquivos.hpp"
#include "nucleo/json.hpp"
#include "nucleo/numeros.hpp"
#include "nucleo/texto.hpp"
#include "principal/comum/texto_de_valor.hpp"
#include "principal/comum/texto_falha.hpp"
#include "principal/blocos/normalizar.hpp"
#include "programa/modos/comandos/comandos_proibidos.hpp"

namespace principal {


namespace {

constexpr std::size_t ROTULO_MAX = 60;
const std::string OPCAO_AUTOMATICA = "op\xC3\xA7\xC3\xA3o ";  // "opção "
const std::string SEPARADOR_MODO(1, '\0');

bool digito(char32_t c) { return c >= '0' && c <= '9'; }

char32_t minuscula_ascii(char32_t c) { return (c >= 'A' && c <= 'Z') ? c + 32 : c; }

// Does `u` start with the ASCII word `palavra`, in any case? Returns the position after it.
std::optional<std::size_t> comeca_com(const std::u32string& u, std::string_view palavra) {
  if (u.size() < palavra.size()) return std::nullopt;
  for (std::size_t i = 0; i < palavra.size(); ++i)
    if (minuscula_ascii(u[i]) != static_cast<unsigned char>(palavra[i])) return std::nullopt;
  return palavra.size();
}

std::size_t pular_espacos(const std::u32string& u, std::size_t i) {
  while (i < u.size() && nucleo::eh_espaco(u[i])) ++i;
  return i;
}

std::size_t pular_digitos(const std::u32string& u, std::size_t i) {
  while (i < u.size() && digito(u[i])) ++i;
  return i;
}

// "digits" or "digits[.,]digits" from i; returns its end, or none when no digit starts there.
std::optional<std::size_t> numero_decimal(const std::u32string& u, std::size_t i) {
  std::size_t f = pular_digitos(u, i);
  if (f == i) return std::nullopt;
  if (f + 1 < u.size() && (u[f] == '.' || u[f] == ',') && digito(u[f + 1]))
    f = pular_digitos(u, f + 1);
  return f;
}

double ler_real(const std::u32string& u, std::size_t a, std::size_t b) {
  std::string t;
  for (std::size_t i = a; i < b; ++i) t += u[i] == ',' ? '.' : static_cast<char>(u[i]);
  return std::strtod(t.c_str(), nullptr);  // too many digits gives infinity, as a float would
}

// Whole number of ASCII digits; none when it does not fit (the line is then no directive).
std::optional<std::int64_t> ler_inteiro(const std::u32string& u, std::size_t a, std::size_t b) {
  std::string t;
  for (std::size_t i = a; i < b; ++i) t += static_cast<char>(u[i]);
  std::int64_t v = 0;
  auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  if (ec != std::errc() || p != t.data() + t.size()) return std::nullopt;
  return v;
}

// "<palavra>", white space, then the rest; the position where the rest begins.
std::optional<std::size_t> diretiva(const std::u32string& u, std::string_view palavra) {
  auto p = comeca_com(u, palavra);
  if (!p || *p >= u.size() || !nucleo::eh_espaco(u[*p])) return std::nullopt;
  return pular_espacos(u, *p);
}

std::optional<std::int64_t> diretiva_moedas(const std::u32string& u) {
  auto p = diretiva(u, "@moedas");
  if (!p) return std::nullopt;
  std::size_t f = pular_digitos(u, *p);
  if (f == *p || f != u.size()) return std::nullopt;
  return ler_inteiro(u, *p, f);
}

std::optional<std::string> diretiva_nome(const std::u32string& u) {
  auto p = diretiva(u, "@nome");
  if (!p || *p >= u.size()) return std::nullopt;
  return nucleo::cortar(nucleo::strip(nucleo::codificar(u.substr(*p))), ROTULO_MAX);
}

std::optional<std::string> diretiva_modo(const std::u32string& u) {
  auto p = diretiva(u, "@modo");
  if (!p || *p >= u.size()) return std::nullopt;
  std::string modo;
  for (std::size_t i = *p; i < u.size(); ++i) {
    char32_t c = minuscula_ascii(u[i]);
    if (c < 'a' || c > 'z') return std::nullopt;
    modo += static_cast<char>(c);
  }
  return modo;
}

std::optional<double> diretiva_segurar(const std::u32string& u) {
  auto p = diretiva(u, "@segurar_fila");
  if (!p) return std::nullopt;
  auto f = numero_decimal(u, *p);
  if (!f || *f != u.size()) return std::nullopt;
  return ler_real(u, *p, *f);
}

// "@opcao", white space, a weight, optional white space, the label. None when it does not fit.
std::optional<std::pair<double, std::string>> opcao_com_peso(const std::u32string& u) {
  auto p = diretiva(u, "@opcao");
  if (!p) return std::nullopt;
  auto f = numero_decimal(u, *p);
  if (!f) return std::nullopt;
  double peso = ler_real(u, *p, *f);
  return std::make_pair(peso, nucleo::strip(nucleo::codificar(u.substr(*f))));
}

// The coin-value header: "moedas", optional white space, optional ":", optional white space,
// digits, nothing else; any case.
std::optional<std::int64_t> cabecalho_de_moedas(const std::string& nome) {
  auto u = nucleo::decodificar(nome);
  auto p = comeca_com(u, "moedas");
  if (!p) return std::nullopt;
  std::size_t i = pular_espacos(u, *p);
  if (i < u.size() && u[i] == ':') i = pular_espacos(u, i + 1);
  std::size_t f = pular_digitos(u, i);
  if (f == i || f != u.size()) return std::nullopt;
  return ler_inteiro(u, i, f);
}

void registrar(MapaAcoes& mapa, const std::shared_ptr<Acao>& acao) {
  if (!acao) return;
  std::string sufixo = (acao->modo && !acao->modo->empty()) ? SEPARADOR_MODO + *acao->modo : "";
  for (const auto& nome : acao->_nomes) mapa.definir(principal::norm(nome) + sufixo, acao);
}

std::string remover_barras(const std::string& linha) {
  std::size_t i = linha.find_first_not_of('/');
  return i == std::string::npos ? std::string() : linha.substr(i);
}

}  // namespace

std::vector<std::string> nomes_do_cabecalho(std::string_view dentro) {
  std::vector<std::string> nomes;
  std::size_t a = 0;
  while (true) {
    std::size_t b = dentro.find('|', a);
    std::string peca = nucleo::strip(dentro.substr(a, b == std::string::npos ? std::string::npos : b - a));
    if (!peca.empty()) nomes.push_back(peca);
    if (b == std::string::npos) break;
    a = b + 1;
  }
  if (nomes.empty()) nomes.push_back(nucleo::strip(dentro));
  return nomes;
}

std::optional<std::string> dentro_do_cabecalho(std::string_view linha) {
  if (linha.size() < 3 || linha.front() != '[' || linha.back() != ']') return std::nullopt;
  return std::string(linha.substr(1, linha.size() - 2));
}

std::optional<std::int64_t> diretiva_moedas(std::string_view linha) { return diretiva_moedas(nucleo::decodificar(linha)); }
std::optional<double> diretiva_segurar(std::string_view linha) { return diretiva_segurar(nucleo::decodificar(linha)); }
bool diretiva_repetir(std::string_view linha) {
  std::string minus = nucleo::minusculas(linha);
  return minus == "@repetir" || minus == "@repetir sim";
}

std::string& _acoes_ed_forcar() {
  thread_local std::string forcar;
  return forcar;
}

void MapaAcoes::definir(const std::string& chave, std::shared_ptr<Acao> acao) {
  auto it = indice_.find(chave);
  if (it != indice_.end()) {
    entradas_[it->second].second = std::move(acao);
    return;
  }
  indice_.emplace(chave, entradas_.size());
  entradas_.emplace_back(chave, std::move(acao));
}

std::shared_ptr<Acao> MapaAcoes::achar(const std::string& chave) const {
  auto it = indice_.find(chave);
  return it == indice_.end() ? nullptr : entradas_[it->second].second;
}

MapaAcoes acoes_de_linhas(const std::vector<std::string>& linhas) {
  MapaAcoes mapa;
  std::shared_ptr<Acao> atual;
  Opcao* opcao = nullptr;
  for (const auto& bruta : linhas) {
    std::string linha = nucleo::strip(bruta);
    if (linha.empty() || linha[0] == '#') continue;
    if (auto dentro = dentro_do_cabecalho(linha)) {
      registrar(mapa, atual);
      auto nomes = nomes_do_cabecalho(*dentro);
      atual = std::make_shared<Acao>();
      atual->nome = nomes.front();
      atual->apelidos.assign(nomes.begin() + 1, nomes.end());
      atual->_nomes = nomes;
      opcao = nullptr;
      if (auto m = cabecalho_de_moedas(nomes.front())) {
        atual->moedas = *m;
        atual->so_moedas = true;
      }
      continue;
    }
    if (!atual) continue;
    // Every directive begins with "@": a command line goes in as it is, without the decoding and
    // case folding that the directives need (nearly all of a large file's lines).
    if (linha[0] != '@') {
      (opcao ? opcao->linhas : atual->linhas).push_back(remover_barras(linha));
      continue;
    }
    auto u = nucleo::decodificar(linha);
    std::string minus = nucleo::minusculas(linha);
    if (auto m = diretiva_moedas(u)) {
      atual->moedas = *m;
    } else if (auto r = diretiva_nome(u)) {
      atual->rotulo = *r;
    } else if (auto md = diretiva_modo(u)) {
      atual->modo = *md;
    } else if (auto s = diretiva_segurar(u)) {
      atual->segurar_fila = *s;
    } else if (diretiva_repetir(linha)) {
      atual->repetir = true;
    } else if (minus.rfind("@opcao", 0) == 0) {
      Opcao nova;
      if (auto pr = opcao_com_peso(u)) {
        nova.peso = std::max(pr->first, 0.0);
        nova.nome = pr->second;
      }
      if (nova.nome.empty()) nova.nome = OPCAO_AUTOMATICA + std::to_string(atual->opcoes.size() + 1);
      atual->opcoes.push_back(std::move(nova));
      opcao = &atual->opcoes.back();
    } else {
      (opcao ? opcao->linhas : atual->linhas).push_back(remover_barras(linha));
    }
  }
  registrar(mapa, atual);
  return mapa;
}

namespace {

// The warning about an unreadable file is written once per file version (path and content).
bool primeiro_aviso(const std::filesystem::path& arquivo, const std::string& conteudo) {
  static std::mutex trava;
  static std::set<std::pair<std::string, std::size_t>> avisados;
  std::lock_guard<std::mutex> guarda(trava);
  return avisados.emplace(arquivo.string(), std::hash<std::string>{}(conteudo)).second;
}

void avisar_ilegivel(const std::string& motivo) {
  log("Aviso: n\xC3\xA3o consegui ler acoes_presentes.txt (" + motivo + ")");
}

}  // namespace

namespace {

// The records of a map copied, each once, so that keys sharing a record still share its copy.
MapaAcoes copia_funda(const MapaAcoes& mapa) {
  MapaAcoes r;
  std::unordered_map<const Acao*, std::shared_ptr<Acao>> copias;
  for (const auto& [chave, acao] : mapa) {
    std::shared_ptr<Acao>& c = copias[acao.get()];
    if (!c) c = std::make_shared<Acao>(*acao);
    r.definir(chave, c);
  }
  return r;
}

// The last bytes read from each actions file and what they gave. Every read still reads the whole
// file; only when its bytes are exactly those of the last read are the records copied instead of
// parsed again (the parse of a large list was most of a gift's time before its first command).
struct LidosPorArquivo {
  std::mutex m;
  std::unordered_map<std::string, std::pair<std::string, std::shared_ptr<const MapaAcoes>>> lidos;
};

LidosPorArquivo& lidos_por_arquivo() {
  static LidosPorArquivo l;
  return l;
}

// Few files are read (the list of each edition); a run of other paths only empties the memo.
constexpr std::size_t ARQUIVOS_LEMBRADOS = 8;

MapaAcoes ler_conteudo(const std::filesystem::path& arquivo, const std::string& conteudo) {
  std::string_view texto = conteudo;
  if (texto.substr(0, 3) == "\xEF\xBB\xBF") texto.remove_prefix(3);
  if (nucleo::utf8_valido(texto)) return acoes_de_linhas(nucleo::splitlines(texto));
  avisar_se_nao_utf8(arquivo, conteudo);
  return acoes_de_linhas(nucleo::splitlines(nucleo::utf8_substituir(texto)));
}

}  // namespace

std::shared_ptr<const MapaAcoes> acoes_lidas(const std::filesystem::path& arquivo) {
  static const auto nenhuma = std::make_shared<const MapaAcoes>();
  std::error_code ec;
  if (!std::filesystem::exists(arquivo, ec) && !ec) return nenhuma;
  std::string conteudo;
  try {
    conteudo = nucleo::ler_bytes(arquivo, LIMITE_ACOES);
  } catch (const std::exception& e) {
    if (primeiro_aviso(arquivo, "\x01ilegivel")) {
      diario("ACOES", std::string("acoes_presentes.txt ilegível: ") + e.what());
      avisar_ilegivel(motivo_da_falha(std::current_exception()));
    }
    return nenhuma;
  }
  LidosPorArquivo& l = lidos_por_arquivo();
  const std::string chave = arquivo.string();
  {
    std::lock_guard g(l.m);
    if (auto it = l.lidos.find(chave); it != l.lidos.end() && it->second.first == conteudo) return it->second.second;
  }
  auto mapa = std::make_shared<const MapaAcoes>(ler_conteudo(arquivo, conteudo));
  std::lock_guard g(l.m);
  if (l.lidos.size() >= ARQUIVOS_LEMBRADOS && !l.lidos.count(chave)) l.lidos.clear();
  l.lidos[chave] = {std::move(conteudo), mapa};
  return mapa;
}

MapaAcoes load_actions(const std::filesystem::path& arquivo) { return copia_funda(*acoes_lidas(arquivo)); }

bool tem_acoes_de_modo(const MapaAcoes& acoes) {
  return std::any_of(acoes.begin(), acoes.end(),
                     [](const MapaAcoes::Entrada& e) { return e.first.find('\0') != std::string::npos; });
}

std::vector<std::string> avisos_linhas_recusadas(const MapaAcoes& mapa) {
  std::vector<std::string> r;
  std::vector<const Acao*> vistas;
  for (const auto& [chave, acao] : mapa) {
    if (!acao || std::find(vistas.begin(), vistas.end(), acao.get()) != vistas.end()) continue;
    vistas.push_back(acao.get());
    std::vector<const std::string*> linhas;
    for (const auto& l : acao->linhas) linhas.push_back(&l);
    for (const auto& o : acao->opcoes)
      for (const auto& l : o.linhas) linhas.push_back(&l);
    for (const std::string* l : linhas)
      if (auto recusa = programa::comandos_logica::recusa_da_linha(*l, false))
        r.push_back("AVISO: a ação '" + acao->nome + "' tem uma linha que nunca vai rodar: " +
                    programa::comandos_logica::texto_da_recusa(*l, *recusa));
  }
  return r;
}

void avisar_se_nao_utf8(const std::filesystem::path& arquivo, const std::string& conteudo) {
  std::string_view texto = conteudo;
  if (texto.substr(0, 3) == "\xEF\xBB\xBF") texto.remove_prefix(3);
  if (nucleo::utf8_valido(texto)) return;
  // A bad byte spoils only its own line: each bad sequence becomes U+FFFD, and the lines (as an
  // editor numbers them) that held one are named in the warning.
  std::string quais;
  std::size_t n_ruins = 0, numero = 0;
  // Split on the raw bytes: the text helpers would already have replaced the bad ones.
  for (std::size_t ini = 0; ini <= texto.size();) {
    std::size_t fim = texto.find('\n', ini);
    if (fim == std::string_view::npos) fim = texto.size();
    ++numero;
    if (!nucleo::utf8_valido(texto.substr(ini, fim - ini)) && ++n_ruins <= 5)
      quais += (quais.empty() ? "" : ", ") + std::to_string(numero);
    ini = fim + 1;
  }
  if (n_ruins > 5) quais += " e mais " + std::to_string(n_ruins - 5);
  if (primeiro_aviso(arquivo, conteudo))
    log("Aviso: acoes_presentes.txt tem texto que n\xC3\xA3o \xC3\xA9 UTF-8 " +
        std::string(n_ruins == 1 ? "na linha " : "nas linhas ") + quais +
        " (salve o arquivo como UTF-8); o resto do arquivo vale normalmente");
}

std::string nome_da_acao(const Acao& acao) {
  if (acao.rotulo && !acao.rotulo->empty()) return nucleo::strip(*acao.rotulo);
  return nucleo::strip(acao.nome);
}

MapaAcoes acoes_do_modo(const nlohmann::ordered_json& cfg, const MapaAcoes& acoes) {
  if (!tem_acoes_de_modo(acoes)) return acoes;
  std::string modo = modo_do_chat(cfg);
  MapaAcoes copia;
  for (const auto& [chave, acao] : acoes)
    if (chave.find('\0') == std::string::npos) copia.definir(chave, acao);
  for (const auto& [chave, acao] : acoes) {
    auto p = chave.find('\0');
    if (p == std::string::npos) continue;
    std::string parte_modo = chave.substr(p + 1);
    if (!parte_modo.empty() && parte_modo == modo) copia.definir(chave.substr(0, p), acao);
  }
  return copia;
}

std::string edicao_minecraft(const nlohmann::ordered_json& cfg) {
  auto it = cfg.is_object() ? cfg.find("minecraft_edicao") : cfg.end();
  if (!cfg.is_object() || it == cfg.end() || !nucleo::verdadeiro(*it)) return "java";
  std::string v = it->is_string() ? it->get<std::string>() : nucleo::str_python(*it);
  return nucleo::minusculas(v) == "bedrock" ? "bedrock" : "java";
}

std::filesystem::path acoes_arquivo(const nlohmann::ordered_json& cfg, const std::filesystem::path& java,
                                    const std::filesystem::path& bedrock) {
  const std::string& forcar = _acoes_ed_forcar();
  if (bedrock.empty() || (forcar.empty() ? edicao_minecraft(cfg) : forcar) != "bedrock") return java;
  std::error_code ec;
  if (!std::filesystem::exists(bedrock, ec)) {
    try {
      acoes_bedrock_criar(java, bedrock);
    } catch (const std::exception& e) {
      // A gift must still find its action: the Java list serves until the Bedrock one can be
      // made (the next lookup tries again). One diary line per distinct failure.
      static std::mutex trava;
      static std::string ultimo;
      std::string motivo = e.what();
      bool novo;
      {
        std::lock_guard<std::mutex> g(trava);
        novo = motivo != ultimo;
        ultimo = motivo;
      }
      if (novo) diario("ACOES", "n\xC3\xA3o consegui criar a lista do Bedrock: " + motivo, true);
    }
  }
  return std::filesystem::exists(bedrock, ec) ? bedrock : java;
}

}  // namespace principal
