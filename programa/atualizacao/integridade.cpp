#include "programa/atualizacao/integridade.hpp"

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <set>
#include <utility>

#include <nlohmann/json.hpp>

#include "nucleo/arquivos.hpp"
#include "nucleo/cripto.hpp"
#include "nucleo/json.hpp"
#include "nucleo/texto.hpp"
#include "programa/atualizacao/ed25519.hpp"

namespace programa::integridade {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view EXT_CODIGO[] = {".py", ".js", ".css", ".html"};
constexpr std::string_view EXT_PERIGOSAS[] = {".pyc", ".pyo", ".pyd", ".pth", ".so", ".dll", ".dylib"};
constexpr std::string_view PASTAS_DO_SCRIPT[] = {"", "programa", "modulos", "modulos/web", "modulos/overlay",
                                                 "modulos/janelinha"};
constexpr std::string_view ASSINATURA_INVALIDA = "lista de arquivos com assinatura inválida";
constexpr std::size_t CORTE_CAMINHO = 60;
const nucleo::LimitesJson LIMITES_LISTA{MAX_LISTA, 16, 200'000};
// The file form: keys sorted, one member a line without indentation, pure ASCII.
const nucleo::EstiloJson ESTILO_LISTA{0, ",", ": ", true, true, true};
const nucleo::EstiloJson ESTILO_ASSINADO{-1, ",", ":", true, true, true};

// What ends a check at once with the single problem "sem lista de arquivos (<motivo>)".
struct SemLista {
  std::string motivo;
};

bool extensao_coberta(std::string_view nome) {
  std::string n(nome);
  for (char& c : n)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  auto termina = [&](std::string_view e) { return n.size() >= e.size() && n.compare(n.size() - e.size(), e.size(), e) == 0; };
  return std::any_of(std::begin(EXT_CODIGO), std::end(EXT_CODIGO), termina) ||
         std::any_of(std::begin(EXT_PERIGOSAS), std::end(EXT_PERIGOSAS), termina);
}

std::string nome_de(const fs::path& p) { return nucleo::texto_do_caminho(p.filename()); }

// The path of a listed entry: its "/" pieces joined to the folder.
fs::path caminho_listado(const fs::path& pasta, std::string_view relativo) {
  fs::path p = pasta;
  for (const auto& peca : nucleo::split(relativo, "/")) p /= fs::u8path(peca);
  return p;
}

bool caminho_estranho(std::string_view rel, bool exe) {
  if (rel.starts_with("/")) return true;
  if (exe && rel.find(':') != std::string_view::npos) return true;
  const auto pecas = nucleo::split(rel, "/");
  return std::find(pecas.begin(), pecas.end(), "..") != pecas.end();
}

// `com_lista`: the signed list at the top is named too (an identity covers every file).
void andar(const fs::path& pasta, const std::string& prefixo, std::vector<std::string>& saida, bool com_lista = false) {
  std::error_code ec;
  fs::directory_iterator it(pasta, ec);
  if (ec) return;
  std::vector<std::pair<std::string, fs::path>> arquivos, pastas;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) return;
    std::error_code e2;
    const bool e_pasta = it->is_directory(e2);
    if (e_pasta) {
      // A link to a folder is neither entered nor listed.
      if (!it->is_symlink(e2)) pastas.emplace_back(nome_de(it->path()), it->path());
    } else {
      arquivos.emplace_back(nome_de(it->path()), it->path());
    }
  }
  std::sort(arquivos.begin(), arquivos.end());
  std::sort(pastas.begin(), pastas.end());
  for (const auto& [nome, p] : arquivos) {
    if (prefixo.empty() && nome == INTEGRIDADE_EXE_ARQ && !com_lista) continue;
    saida.push_back(prefixo + nome);
  }
  for (const auto& [nome, p] : pastas) andar(p, prefixo + nome + "/", saida, com_lista);
}

std::string corpo_com(std::string_view prefixo, const json& versao, const json& arquivos) {
  const json doc = {{"a", arquivos}, {"v", nucleo::str_python(versao)}};
  return std::string(prefixo) + nucleo::dumps(doc, ESTILO_ASSINADO);
}

std::size_t gravar_com(const fs::path& pasta, std::string_view segredo, const std::string& versao, bool exe) {
  const auto arquivos = exe ? _todos_os_arquivos(pasta) : _arquivos_do_programa(pasta);
  json mapa = json::object();
  for (const auto& rel : arquivos) mapa[rel] = _sha256_arquivo(caminho_listado(pasta, rel));
  const std::string corpo = exe ? _corpo_integridade_exe(versao, mapa) : _corpo_integridade(versao, mapa);
  const std::string assinatura = nucleo::hex(ed25519::assinar(segredo, corpo));
  std::string texto = nucleo::dumps(json{{"v", versao}, {"a", mapa}, {"s", assinatura}}, ESTILO_LISTA);
#ifdef _WIN32
  std::string crlf;
  for (char c : texto) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  texto = std::move(crlf);
#endif
  const fs::path destino = pasta / fs::u8path(exe ? INTEGRIDADE_EXE_ARQ : INTEGRIDADE_ARQ);
  std::ofstream f(destino, std::ios::binary | std::ios::trunc);
  if (!f || !f.write(texto.data(), static_cast<std::streamsize>(texto.size())) || !f.flush())
    throw nucleo::ErroArquivo("não consegui gravar '" + nucleo::texto_do_caminho(destino) + "'");
  return mapa.size();
}

// A list's text parsed as it stands (no byte-order mark allowed).
json lista_do_texto(std::string_view bytes) {
  if (bytes.size() > MAX_LISTA) throw SemLista{"lista grande demais"};
  if (!nucleo::utf8_valido(bytes)) throw SemLista{"não é UTF-8"};
  if (bytes.starts_with("\xEF\xBB\xBF")) throw SemLista{"não é JSON"};
  try {
    return nucleo::ler_json_limitado(bytes, LIMITES_LISTA);
  } catch (const nucleo::ErroJsonLimite&) {
    throw SemLista{"lista grande demais"};
  } catch (const nucleo::ErroJson&) {
    throw SemLista{"não é JSON"};
  }
}

// The list file, read and parsed as it stands.
json ler_lista(const fs::path& arquivo) {
  std::error_code ec;
  if (!fs::exists(arquivo, ec)) throw SemLista{ec && ec.value() != ENOENT ? "não consegui abrir" : "arquivo não existe"};
  std::string bytes;
  try {
    bytes = nucleo::ler_bytes(arquivo, MAX_LISTA);
  } catch (const nucleo::ErroArquivo& e) {
    const auto tamanho = fs::file_size(arquivo, ec);
    throw SemLista{!e.codigo && !ec && tamanho > MAX_LISTA ? "lista grande demais" : "não consegui abrir"};
  }
  return lista_do_texto(bytes);
}

const json& membro_da_lista(const json& doc, const char* nome) {
  if (!doc.is_object()) throw SemLista{"formato errado"};
  auto it = doc.find(nome);
  if (it == doc.end()) throw SemLista{"falta um membro"};
  return *it;
}

std::string assinatura_da_lista(const json& doc) {
  const json& s = membro_da_lista(doc, "s");
  if (!s.is_string()) throw SemLista{"formato errado"};
  try {
    return nucleo::de_hex(s.get_ref<const std::string&>());
  } catch (const nucleo::ErroCripto&) {
    throw SemLista{"assinatura não é hexadecimal"};
  }
}

// The entries compared with the folder, then the folder's files the list does not name.
std::vector<std::string> diferencas(const fs::path& pasta, const json& mapa, const std::vector<std::string>& cobertos,
                                    bool exe) {
  std::vector<std::string> problemas;
  for (auto it = mapa.begin(); it != mapa.end(); ++it) {
    const std::string& rel = it.key();
    if (caminho_estranho(rel, exe)) {
      problemas.push_back("caminho estranho: " + nucleo::cortar(rel, CORTE_CAMINHO));
      continue;
    }
    try {
      // A name with a NUL in it cannot reach the system whole: it names no file.
      if (rel.find('\0') != std::string::npos) throw nucleo::ErroArquivo("nome recusado");
      const std::string h = _sha256_arquivo(caminho_listado(pasta, rel));
      if (!it.value().is_string() || it.value().get_ref<const std::string&>() != h) problemas.push_back("alterado: " + rel);
    } catch (const nucleo::ErroArquivo&) {
      problemas.push_back("faltando: " + rel);
    }
  }
  for (const auto& p : cobertos)
    if (!mapa.contains(p)) problemas.push_back("arquivo a mais: " + p);
  return problemas;
}

std::vector<std::string> primeiros(std::vector<std::string> v) {
  if (v.size() > MAX_PROBLEMAS) v.resize(MAX_PROBLEMAS);
  return v;
}

}  // namespace

std::vector<std::string> _arquivos_do_programa(const fs::path& pasta) {
  std::vector<std::string> r;
  for (std::string_view nome_pasta : PASTAS_DO_SCRIPT) {
    const fs::path dir = nome_pasta.empty() ? pasta : caminho_listado(pasta, nome_pasta);
    std::error_code ec;
    fs::directory_iterator it(dir, ec);
    if (ec) continue;
    std::vector<std::string> nomes;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
      if (ec) break;
      std::error_code e2;
      const std::string nome = nome_de(it->path());
      if (it->is_regular_file(e2) && extensao_coberta(nome)) nomes.push_back(nome);
    }
    std::sort(nomes.begin(), nomes.end());
    for (const auto& n : nomes) r.push_back(nome_pasta.empty() ? n : std::string(nome_pasta) + "/" + n);
  }
  return r;
}

std::vector<std::string> _todos_os_arquivos(const fs::path& pasta) {
  std::vector<std::string> r;
  andar(pasta, "", r);
  return r;
}

std::string _sha256_arquivo(const fs::path& caminho) {
  nucleo::Sha256Incremental h;
  nucleo::ler_em_pedacos(caminho, PEDACO_LEITURA, [&](std::string_view pedaco) { h.atualizar(pedaco); });
  return nucleo::hex(h.final());
}

std::string _corpo_integridade(const json& versao, const json& arquivos) {
  return corpo_com(_PREFIXO_INT, versao, arquivos);
}

std::string _corpo_integridade_exe(const json& versao, const json& arquivos) {
  return corpo_com(_PREFIXO_EXE, versao, arquivos);
}

std::size_t gravar_integridade(const fs::path& pasta, std::string_view segredo, const std::string& versao) {
  return gravar_com(pasta, segredo, versao, false);
}

std::size_t gravar_integridade_exe(const fs::path& pasta, std::string_view segredo, const std::string& versao) {
  return gravar_com(pasta, segredo, versao, true);
}

Verificacao verificar_integridade(const fs::path& pasta, std::string_view publica) {
  try {
    const json doc = ler_lista(pasta / fs::u8path(INTEGRIDADE_ARQ));
    const json& mapa = membro_da_lista(doc, "a");
    const std::string assinatura = assinatura_da_lista(doc);
    if (!mapa.is_object()) return {false, {std::string(ASSINATURA_INVALIDA)}};
    const json& versao = membro_da_lista(doc, "v");
    if (!ed25519::conferir(publica, _corpo_integridade(versao, mapa), assinatura))
      return {false, {std::string(ASSINATURA_INVALIDA)}};
    auto problemas = diferencas(pasta, mapa, _arquivos_do_programa(pasta), false);
    if (problemas.empty()) return {true, {}};
    return {false, primeiros(std::move(problemas))};
  } catch (const SemLista& s) {
    return {false, {"sem lista de arquivos (" + s.motivo + ")"}};
  } catch (...) {
    return {false, {"sem lista de arquivos (erro inesperado)"}};
  }
}

namespace {

// An executable build's list with its signature checked: its map and version.
std::pair<json, std::string> lista_exe_conferida(const json& doc, std::string_view publica) {
  const json& mapa = membro_da_lista(doc, "a");
  const std::string assinatura = assinatura_da_lista(doc);
  std::string versao = nucleo::str_python(membro_da_lista(doc, "v"));
  if (!mapa.is_object() || !ed25519::conferir(publica, _corpo_integridade_exe(versao, mapa), assinatura))
    throw SemLista{};
  return {mapa, std::move(versao)};
}

VerificacaoExe verificacao_de(std::vector<std::string> problemas, std::string versao) {
  if (problemas.empty()) return {true, std::move(versao), {}};
  return {false, "", primeiros(std::move(problemas))};
}

// The check `corpo` makes of the signed list that `ler` reads, with every way the list itself
// fails answered as its one problem. Never throws.
template <class Ler, class Corpo>
VerificacaoExe com_lista_exe(Ler ler, std::string_view publica, Corpo corpo) {
  try {
    auto [mapa, versao] = lista_exe_conferida(ler(), publica);
    return corpo(mapa, std::move(versao));
  } catch (const SemLista& s) {
    if (s.motivo.empty()) return {false, "", {std::string(ASSINATURA_INVALIDA)}};
    return {false, "", {"sem lista de arquivos (" + s.motivo + ")"}};
  } catch (...) {
    return {false, "", {"sem lista de arquivos (erro inesperado)"}};
  }
}

// The order a folder's walk names its files in: at each level the files before the folders, each
// group by name.
bool antes_na_pasta(const std::string& a, const std::string& b) {
  const auto pa = nucleo::split(a, "/"), pb = nucleo::split(b, "/");
  for (std::size_t i = 0; i < pa.size() && i < pb.size(); ++i) {
    if (pa[i] == pb[i]) continue;
    const bool arquivo_a = i + 1 == pa.size(), arquivo_b = i + 1 == pb.size();
    if (arquivo_a != arquivo_b) return arquivo_a;
    return pa[i] < pb[i];
  }
  return pa.size() < pb.size();
}

// The identity's entries below `subpasta`, named from inside it.
json parte_de(const json& mapa, std::string_view subpasta) {
  const std::string prefixo = std::string(subpasta) + "/";
  json parte = json::object();
  for (auto it = mapa.begin(); it != mapa.end(); ++it)
    if (it.key().size() > prefixo.size() && it.key().starts_with(prefixo))
      parte[it.key().substr(prefixo.size())] = it.value();
  return parte;
}

auto lista_da_pasta(const fs::path& pasta) {
  return [pasta] { return ler_lista(pasta / fs::u8path(INTEGRIDADE_EXE_ARQ)); };
}

}  // namespace

VerificacaoExe verificar_integridade_exe(const fs::path& pasta, std::string_view publica) {
  return com_lista_exe(lista_da_pasta(pasta), publica, [&](const json& mapa, std::string versao) {
    return verificacao_de(diferencas(pasta, mapa, _todos_os_arquivos(pasta), true), std::move(versao));
  });
}

VerificacaoExe verificar_copia_exe(const fs::path& pasta, std::string_view subpasta, const fs::path& copia,
                                  std::string_view publica) {
  return com_lista_exe(lista_da_pasta(pasta), publica, [&](const json& mapa, std::string versao) -> VerificacaoExe {
    const json parte = parte_de(mapa, subpasta);
    if (parte.empty()) return {false, "", {"faltando: " + std::string(subpasta) + "/"}};
    return verificacao_de(diferencas(copia, parte, _todos_os_arquivos(copia), true), std::move(versao));
  });
}

VerificacaoExe verificar_lista_exe(std::string_view bytes, std::string_view publica,
                                   const std::vector<std::string>& nomes, std::map<std::string, std::string>* hashes) {
  return com_lista_exe([bytes] { return lista_do_texto(bytes); }, publica,
                       [&](const json& mapa, std::string versao) {
                         const std::set<std::string> no_pacote(nomes.begin(), nomes.end());
                         std::vector<std::string> problemas;
                         for (auto it = mapa.begin(); it != mapa.end(); ++it) {
                           if (caminho_estranho(it.key(), true))
                             problemas.push_back("caminho estranho: " + nucleo::cortar(it.key(), CORTE_CAMINHO));
                           else if (!no_pacote.count(it.key()))
                             problemas.push_back("faltando: " + it.key());
                         }
                         std::vector<std::string> a_mais;
                         for (const auto& n : no_pacote)
                           if (!mapa.contains(n)) a_mais.push_back(n);
                         std::sort(a_mais.begin(), a_mais.end(), antes_na_pasta);
                         for (const auto& n : a_mais) problemas.push_back("arquivo a mais: " + n);
                         auto v = verificacao_de(std::move(problemas), std::move(versao));
                         if (v.ok && hashes)
                           for (auto it = mapa.begin(); it != mapa.end(); ++it)
                             (*hashes)[it.key()] = it->is_string() ? it->get<std::string>() : std::string();
                         return v;
                       });
}

json identidade_da_pasta(const fs::path& pasta) {
  std::vector<std::string> arquivos;
  andar(pasta, "", arquivos, true);
  json mapa = json::object();
  for (const auto& rel : arquivos) mapa[rel] = _sha256_arquivo(caminho_listado(pasta, rel));
  return mapa;
}

std::vector<std::string> diferencas_da_identidade(const fs::path& pasta, const json& identidade) {
  try {
    if (!identidade.is_object() || identidade.empty()) return {"sem lista de arquivos (identidade vazia)"};
    std::vector<std::string> todos;
    andar(pasta, "", todos, true);
    return primeiros(diferencas(pasta, identidade, todos, true));
  } catch (...) {
    return {"sem lista de arquivos (erro inesperado)"};
  }
}

std::vector<std::string> diferencas_da_copia(const json& identidade, std::string_view subpasta, const fs::path& copia) {
  try {
    const json parte = identidade.is_object() ? parte_de(identidade, subpasta) : json::object();
    if (parte.empty()) return {"faltando: " + std::string(subpasta) + "/"};
    return primeiros(diferencas(copia, parte, _todos_os_arquivos(copia), true));
  } catch (...) {
    return {"sem lista de arquivos (erro inesperado)"};
  }
}

}  // namespace programa::integridade
