#include "programa/dados/copia_seguranca.hpp"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cmath>
#include <ctime>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <set>
#include <system_error>

#include "nucleo/arquivos.hpp"
#include "nucleo/hora.hpp"
#include "nucleo/json.hpp"
#include "nucleo/numeros.hpp"
#include "nucleo/relogio.hpp"
#include "nucleo/texto.hpp"
#include "programa/dados/zip_memoria.hpp"

namespace programa::copia_seguranca {

namespace fs = std::filesystem;
using nlohmann::ordered_json;

namespace {

constexpr std::size_t MAX_NOME_ERRO = 80;
constexpr std::size_t MAX_NOME_SOM = 120;
// Room kept for the manifest within MAX_TOTAL (its list of names, a few KB at most).
constexpr std::uint64_t RESERVA_MANIFESTO = 1u << 20;
constexpr std::string_view EXTENSOES_SOM[] = {"mp3", "wav", "ogg", "m4a"};
constexpr std::string_view BOM = "\xEF\xBB\xBF";
// A non-text value of a manifest shown as text.
const nucleo::EstiloJson ESTILO_UMA_LINHA{-1, ", ", ": ", false, false, true};

std::atomic<bool> restaurado{false};

using Resultado = std::pair<bool, ordered_json>;

Resultado erro(const char* codigo, std::optional<std::string> nome = std::nullopt) {
  ordered_json e = {{"erro", codigo}};
  if (nome) e["nome"] = *nome;
  return {false, e};
}

// A sound file name: 1 to 120 characters (ASCII letters and digits, blank, "_", "(", ")", ".",
// "-", or U+00C0 to U+00FF), then "." and mp3, wav, ogg or m4a in any letter case.
bool nome_de_som(std::string_view nome) {
  const auto ponto = nome.rfind('.');
  if (ponto == std::string_view::npos) return false;
  std::string ext(nome.substr(ponto + 1));
  for (auto& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (std::find(std::begin(EXTENSOES_SOM), std::end(EXTENSOES_SOM), ext) == std::end(EXTENSOES_SOM))
    return false;
  const auto prefixo = nome.substr(0, ponto);
  if (!nucleo::utf8_valido(prefixo)) return false;
  const std::u32string cps = nucleo::decodificar(prefixo);
  if (cps.empty() || cps.size() > MAX_NOME_SOM) return false;
  return std::all_of(cps.begin(), cps.end(), [](char32_t c) {
    return (c < 0x80 && (std::isalnum(static_cast<int>(c)) || c == ' ' || c == '_' || c == '(' ||
                         c == ')' || c == '.' || c == '-')) ||
           (c >= 0xC0 && c <= 0xFF);
  });
}

// A settings file a person may have edited: a byte-order mark is accepted. An archive comes from
// outside, so its JSON is bounded before it becomes values.
std::optional<ordered_json> objeto_json(std::string_view texto) {
  try {
    auto j = nucleo::ler_json_limitado(texto, {MAX_ARQUIVO});
    if (j.is_object()) return j;
  } catch (const nucleo::ErroJson&) {
  }
  return std::nullopt;
}

std::string hora_local(double segundos, const char* formato) {
  using namespace std::chrono;
  const auto t = system_clock::time_point(duration_cast<system_clock::duration>(duration<double>(segundos)));
  return nucleo::formatar_hora(t, formato);
}

double agora_em_segundos() { return nucleo::relogio().parede(); }

// Only real files and folders of the data folder are taken, copied or written into: a link would
// carry outside contents into the archive, or a restore out of the folder.
bool e_arquivo(const fs::path& p) { return nucleo::arquivo_real(p); }

bool e_pasta(const fs::path& p) { return nucleo::pasta_real(p); }

// --- Archives in memory -----------------------------------------------------------------------

// The archive helpers with this piece's own texts and error.
FalhasZip falhas_copia() {
  FalhasZip f;
  f.danificado = "a cópia está danificada";
  f.montar = "não consegui montar a cópia";
  f.ler_montado = "não consegui ler a cópia montada";
  f.lancar = [](const std::string& texto) { throw ErroCopia(texto); };
  return f;
}

// A manifest's format number read the lenient way: false values count as 0, reals are
// truncated, true is 1, a text must be a decimal whole number; anything else is an error.
long long numero_formato(const ordered_json& f) {
  if (!nucleo::verdadeiro(f)) return 0;
  const auto n = nucleo::para_inteiro(f);
  if (!n) throw ErroCopia("formato da cópia inválido");
  return *n;
}

std::string texto_ou_vazio(const ordered_json& manifesto, const char* chave) {
  const auto it = manifesto.find(chave);
  if (it == manifesto.end() || !nucleo::verdadeiro(*it)) return "";
  return it->is_string() ? it->get<std::string>() : nucleo::dumps(*it, ESTILO_UMA_LINHA);
}

struct Conferido {
  Resultado resultado;
  ZipLido zip{falhas_copia()};
  std::vector<EntradaZip> itens;
};

// Checks in a fixed order; the first failure decides. No entry other than the manifest and
// config.json is decompressed.
void conferir_em(std::string_view dados, Conferido& c) {
  if (!c.zip.abrir(dados)) {
    c.resultado = erro("nao_e_copia");
    return;
  }
  const auto entradas = c.zip.entradas();
  const EntradaZip* manifesto = nullptr;
  const EntradaZip* config = nullptr;
  for (const auto& e : entradas) {
    if (e.nome == MANIFESTO) manifesto = &e;
    if (e.nome == "config.json") config = &e;
  }
  if (!manifesto) {
    c.resultado = erro("nao_e_copia");
    return;
  }
  std::uint64_t total = 0;
  std::set<std::string> vistos;
  for (const auto& e : entradas) {
    // A name twice would restore one entry and check another: refused like a strange name.
    if (!_nome_ok(e.nome) || !vistos.insert(e.nome).second) {
      c.resultado = erro("arquivo_estranho", nucleo::cortar(e.nome, MAX_NOME_ERRO));
      return;
    }
    if (e.tamanho > MAX_ARQUIVO) {
      c.resultado = erro("grande_demais", nucleo::cortar(e.nome, MAX_NOME_ERRO));
      return;
    }
    total += e.tamanho;
  }
  if (total > MAX_TOTAL) {
    c.resultado = erro("grande_demais");
    return;
  }
  ordered_json m;
  {
    const std::string texto = c.zip.ler(*manifesto);
    // The manifest is ours: plain UTF-8 JSON, no byte-order mark.
    if (texto.substr(0, BOM.size()) == BOM || !nucleo::utf8_valido(texto)) {
      c.resultado = erro("nao_e_copia");
      return;
    }
    try {
      m = nucleo::ler_json_limitado(texto);
    } catch (const nucleo::ErroJson&) {
      c.resultado = erro("nao_e_copia");
      return;
    }
  }
  if (!m.is_object()) {
    c.resultado = erro("formato_novo");
    return;
  }
  const auto f = m.find("formato");
  if (numero_formato(f == m.end() ? ordered_json() : *f) > VERSAO_FORMATO) {
    c.resultado = erro("formato_novo");
    return;
  }
  if (config) {
    const std::string texto = c.zip.ler(*config);
    if (!nucleo::utf8_valido(texto) || !objeto_json(texto)) {
      c.resultado = erro("config_ruim");
      return;
    }
  }
  ordered_json itens = ordered_json::array();
  for (const auto& e : entradas)
    if (e.nome != MANIFESTO) {
      itens.push_back(e.nome);
      c.itens.push_back(e);
    }
  c.resultado = {true, ordered_json{{"programa", texto_ou_vazio(m, "programa")},
                                    {"data", texto_ou_vazio(m, "data")},
                                    {"itens", std::move(itens)}}};
}

// --- Restore ----------------------------------------------------------------------------------

// Links inside are passed over (the iterator never enters a linked folder, and a linked file is
// not copied), so the safety copy holds only what the folder really holds.
void copiar_arvore(const fs::path& base, const fs::path& de, const fs::path& para) {
  nucleo::criar_pastas(base, para);
  for (const auto& e : fs::recursive_directory_iterator(de)) {
    const fs::path destino = para / fs::relative(e.path(), de);
    if (nucleo::pasta_real(e.path())) nucleo::criar_pastas(base, destino);
    else if (nucleo::arquivo_real(e.path())) nucleo::copiar_com_datas(e.path(), destino, base);
  }
}

// A folder of its own for each restore, even two within the same second.
fs::path pasta_de_seguranca(const fs::path& base, double agora) {
  const fs::path raiz = base / "backups_copia";
  const std::string nome = "antes_de_restaurar_" + hora_local(agora, "%Y-%m-%d_%H-%M-%S");
  nucleo::exigir_sem_link(base, raiz);
  fs::path p = raiz / nome;
  std::error_code ec;
  for (int i = 2; fs::exists(fs::symlink_status(p, ec)); ++i) p = raiz / (nome + "_" + std::to_string(i));
  nucleo::criar_pastas(base, p);
  return p;
}

// The LivePix client secret an older version left inside the section "livepix" (the program moves it
// into the vault at start, but a vault that could not be written leaves it there): never in a
// backup, and on restore this computer's own stays.
constexpr const char* SECAO_LIVEPIX = "livepix";
constexpr const char* SEGREDO_LIVEPIX = "client_secret";

void tirar_segredo_livepix(ordered_json& cfg) {
  auto sec = cfg.find(SECAO_LIVEPIX);
  if (sec != cfg.end() && sec->is_object()) sec->erase(SEGREDO_LIVEPIX);
}

void manter_segredo_livepix(ordered_json& restaurada, const ordered_json& atual) {
  tirar_segredo_livepix(restaurada);
  auto sec = atual.find(SECAO_LIVEPIX);
  if (sec == atual.end() || !sec->is_object() || !sec->contains(SEGREDO_LIVEPIX)) return;
  auto destino = restaurada.find(SECAO_LIVEPIX);
  if (destino == restaurada.end() || !destino->is_object()) return;
  (*destino)[SEGREDO_LIVEPIX] = (*sec)[SEGREDO_LIVEPIX];
}

// The restored settings keep this computer's own values: a key the current file has takes its
// value; a key it lacks is removed. When the current file exists but cannot be read, nothing is
// known of this computer's values, so the archive's stand.
std::string config_restaurada(const fs::path& base, const std::string& conteudo) {
  auto lida = objeto_json(conteudo);
  if (!lida) throw ErroCopia("o config.json da cópia não é um objeto JSON");
  ordered_json restaurada = std::move(*lida);
  const fs::path atual_p = base / "config.json";
  std::optional<ordered_json> atual;
  bool ilegivel = false;
  std::error_code ec;
  if (fs::exists(atual_p, ec)) {
    try {
      atual = objeto_json(nucleo::ler_bytes(atual_p, MAX_ARQUIVO));
    } catch (const std::exception&) {
    }
    ilegivel = !atual;
  } else {
    atual = ordered_json::object();
  }
  if (!ilegivel) {
    for (auto chave : CONFIG_FICA) {
      const std::string k(chave);
      if (atual->contains(k)) restaurada[k] = (*atual)[k];
      else restaurada.erase(k);
    }
    manter_segredo_livepix(restaurada, *atual);
  } else {
    tirar_segredo_livepix(restaurada);
  }
  return nucleo::dumps(restaurada, nucleo::ESTILO_ARQUIVO);
}

// An entry's place in the data folder ("sons_meus/x.mp3" -> base/sons_meus/x.mp3).
fs::path alvo_na_pasta(const fs::path& base, std::string_view nome) {
  fs::path alvo = base;
  for (auto barra = nome.find('/'); barra != std::string_view::npos; barra = nome.find('/')) {
    alvo /= std::string(nome.substr(0, barra));
    nome.remove_prefix(barra + 1);
  }
  return alvo / std::string(nome);
}

}  // namespace

bool _nome_ok(std::string_view nome) {
  if (nome == MANIFESTO) return true;
  if (std::find(ARQUIVOS.begin(), ARQUIVOS.end(), nome) != ARQUIVOS.end()) return true;
  const auto barra = nome.find('/');
  if (barra == std::string_view::npos) return false;
  const auto pasta = nome.substr(0, barra);
  const auto resto = nome.substr(barra + 1);
  if (resto.find('/') != std::string_view::npos) return false;
  return std::find(PASTAS.begin(), PASTAS.end(), pasta) != PASTAS.end() && nome_de_som(resto);
}

std::optional<std::string> _config_sem_segredos(std::string_view texto) {
  auto j = objeto_json(texto);
  if (!j) return std::nullopt;
  for (auto chave : CONFIG_FICA) j->erase(std::string(chave));
  tirar_segredo_livepix(*j);
  return nucleo::dumps(*j, nucleo::ESTILO_ARQUIVO);
}

namespace {

// The entries of a backup into `zip`: each file is read from disk only as the archive is closed.
std::vector<std::string> montar(ZipNovo& zip, const fs::path& base, const std::string& versao_programa,
                                std::vector<std::string>* fora) {
  std::vector<std::string> nomes;
  // What the restore adds up (every entry, the manifest too) stays within its own total: a
  // backup it would refuse is never handed out, and the archive stays bounded.
  std::uint64_t total = RESERVA_MANIFESTO;
  for (auto nome_v : ARQUIVOS) {
    const std::string nome(nome_v);
    const fs::path p = base / nome;
    if (!e_arquivo(p)) continue;
    std::error_code ec;
    const auto tamanho = fs::file_size(p, ec);
    if (ec || tamanho > MAX_ARQUIVO) continue;
    if (nome == "config.json") {
      auto limpo = _config_sem_segredos(nucleo::utf8_substituir(nucleo::ler_bytes(p, MAX_ARQUIVO)));
      if (!limpo) continue;  // no settings at all rather than settings with secrets
      total += limpo->size();
      zip.adicionar(nome, std::move(*limpo));
    } else {
      total += tamanho;
      zip.adicionar_do_disco(nome, p, tamanho);
    }
    nomes.push_back(nome);
  }
  for (auto pasta_v : PASTAS) {
    const std::string pasta(pasta_v);
    if (!e_pasta(base / pasta)) continue;
    std::vector<std::string> sons;
    for (const auto& e : fs::directory_iterator(base / pasta)) sons.push_back(e.path().filename().string());
    std::sort(sons.begin(), sons.end());  // UTF-8 byte order is code point order
    for (const auto& som : sons) {
      const fs::path p = base / pasta / som;
      std::error_code ec;
      const auto tamanho = fs::file_size(p, ec);
      if (!nome_de_som(som) || !e_arquivo(p) || ec || tamanho > MAX_ARQUIVO) continue;
      if (total + tamanho > MAX_TOTAL) {
        if (fora) fora->push_back(pasta + "/" + som);
        continue;
      }
      total += tamanho;
      zip.adicionar_do_disco(pasta + "/" + som, p, tamanho);
      nomes.push_back(pasta + "/" + som);
    }
  }
  const ordered_json manifesto = {{"formato", VERSAO_FORMATO},
                                  {"programa", versao_programa},
                                  {"data", hora_local(agora_em_segundos(), "%d/%m/%Y %H:%M")},
                                  {"arquivos", nomes}};
  zip.adicionar(std::string(MANIFESTO), nucleo::dumps(manifesto, nucleo::ESTILO_ARQUIVO));
  return nomes;
}

}  // namespace

std::pair<std::string, std::vector<std::string>> criar(const fs::path& base,
                                                       const std::string& versao_programa,
                                                       std::vector<std::string>* fora) {
  ZipNovo zip(falhas_copia());
  auto nomes = montar(zip, base, versao_programa, fora);
  return {zip.fechar(), std::move(nomes)};
}

ArquivoDaCopia::~ArquivoDaCopia() {
  try {
    nucleo::remover_entrada(caminho_);
  } catch (...) {
    // What could not be removed now goes at the next start.
  }
}

CopiaEmArquivo criar_em_arquivo(const fs::path& base, const std::string& versao_programa,
                                std::vector<std::string>* fora) {
  const fs::path pasta = base / std::string(PASTA_TEMPORARIA);
  nucleo::criar_pastas(base, pasta);
  // A name no other archive of this run has; whatever stands there (a link) is replaced by the
  // archive's rename, never written through.
  static std::atomic<std::uint64_t> proxima{0};
  const std::string nome = "copia-" + std::to_string(static_cast<long long>(agora_em_segundos())) + "-" +
                           std::to_string(++proxima) + ".zip";
  CopiaEmArquivo r;
  r.arquivo = std::make_shared<const ArquivoDaCopia>(pasta / nome);
  {
    ZipNovo zip(falhas_copia(), r.arquivo->caminho());
    r.itens = montar(zip, base, versao_programa, fora);
    zip.fechar_no_arquivo();
  }
  if (!e_arquivo(r.arquivo->caminho())) throw ErroCopia("não consegui ler a cópia montada");
  std::error_code ec;
  r.tamanho = fs::file_size(r.arquivo->caminho(), ec);
  if (ec) throw ErroCopia("não consegui ler a cópia montada");
  return r;
}

void limpar_temporarios(const fs::path& base) {
  const fs::path pasta = base / std::string(PASTA_TEMPORARIA);
  if (!e_pasta(pasta)) return;
  std::error_code ec;
  for (fs::directory_iterator it(pasta, ec), fim; !ec && it != fim; it.increment(ec)) {
    try {
      if (!nucleo::pasta_real(it->path())) nucleo::remover_entrada(it->path());
    } catch (...) {
    }
  }
}

std::pair<bool, ordered_json> conferir(std::string_view dados) {
  Conferido c;
  conferir_em(dados, c);
  return c.resultado;
}

std::pair<bool, ordered_json> restaurar(const fs::path& base, std::string_view dados,
                                        std::optional<double> agora) {
  Conferido c;
  conferir_em(dados, c);
  if (!c.resultado.first) return c.resultado;

  // Every target is checked before anything is written: a linked sound folder found halfway
  // would leave the restore half done.
  for (const auto& e : c.itens) nucleo::exigir_sem_link(base, alvo_na_pasta(base, e.nome).parent_path());
  // The state before the restore is kept first; a failure here changes nothing in the folder.
  const fs::path guarda = pasta_de_seguranca(base, agora ? *agora : agora_em_segundos());
  for (auto nome : ARQUIVOS)
    if (e_arquivo(base / nome)) nucleo::copiar_com_datas(base / nome, guarda / nome, base);
  for (auto pasta : PASTAS)
    if (e_pasta(base / pasta)) copiar_arvore(base, base / pasta, guarda / pasta);

  // Names were checked against the allowed set above, so every target lies inside `base`.
  for (const auto& e : c.itens) {
    std::string conteudo = c.zip.ler(e);
    const bool config = e.nome == "config.json";
    // The settings' writers wait while config.json is read, merged and replaced, and find the
    // restore done when they get their turn: a save at the same moment cannot undo it.
    std::unique_lock<std::recursive_mutex> vez;
    if (config) {
      vez = std::unique_lock(nucleo::trava_do_arquivo(base / "config.json"));
      conteudo = config_restaurada(base, conteudo);
    }
    const fs::path alvo = alvo_na_pasta(base, e.nome);
    // A linked sound folder would take the restore out of the data folder: refused.
    nucleo::criar_pastas(base, alvo.parent_path());
    // Replaced in one rename, so the program reading it meets the old content or the new.
    nucleo::OpcoesEscrita o;
    // The settings are merged and written anew, with the system's line ends as every save of
    // them; every other file goes back byte for byte.
    o.modo_texto = config;
    o.sufixo_temporario = ".restaurando";
    o.raiz = base;
    nucleo::escrever_atomico(alvo, conteudo, o);
    if (config) restaurado = true;
  }
  restaurado = true;
  c.resultado.second["guardado_em"] = guarda.string();
  return c.resultado;
}

bool restauracao_feita() { return restaurado; }

}  // namespace programa::copia_seguranca
