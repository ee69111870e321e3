#include "programa/minecraft/perfil_minecraft.hpp"

#include <zip.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <system_error>

#include "nucleo/arquivos.hpp"
#include "nucleo/cripto.hpp"
#include "nucleo/json.hpp"
#include "nucleo/regex.hpp"
#include "nucleo/texto.hpp"
#include "nucleo/threads.hpp"
#include "plataforma/ambiente.hpp"
#include "plataforma/http_cliente.hpp"
#include "plataforma/pastas.hpp"
#include "plataforma/motivo.hpp"

namespace programa::perfil_minecraft {

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;

namespace {

constexpr double TEMPO_PADRAO = 30.0;
constexpr double TEMPO_JAR = 60.0;

// A failure of the archive library while the archive is written.
struct ErroZip : std::runtime_error {
  using std::runtime_error::runtime_error;
};

const nucleo::Regex& RE_NOME() {
  static const nucleo::Regex re(R"([A-Za-z0-9_.+\-]{1,120}\.jar)");
  return re;
}

bool comeca_pk(std::string_view b) { return b.size() >= 2 && b[0] == 'P' && b[1] == 'K'; }

// The jar is what Modrinth says it is, byte for byte.
bool confere(std::string_view bytes, const ArquivoFabric& a) {
  return !a.sha512.empty() && nucleo::hex(nucleo::sha512(bytes)) == nucleo::minusculas(a.sha512);
}

std::string consulta() {
  return std::string(_HOSTS_OK[1]) + "v2/project/fabric-api/version?loaders=%5B%22fabric%22%5D&game_versions=%5B%22" +
         std::string(VERSAO_MC) + "%22%5D";
}

void zip_falhar(zip_t* z, const std::string& o_que) {
  throw ErroZip(o_que + ": " + (z ? zip_strerror(z) : "sem arquivo"));
}

}  // namespace

std::string _get(const std::string& url, std::optional<double> tempo) {
  bool permitido = false;
  for (auto prefixo : _HOSTS_OK) permitido = permitido || url.rfind(prefixo, 0) == 0;
  if (!permitido) throw std::invalid_argument("endereço não permitido");
  plataforma::PedidoHttp p;
  p.url = url;
  p.cabecalhos.emplace_back("User-Agent", std::string(_UA));
  const auto t = std::chrono::milliseconds(static_cast<long long>(tempo.value_or(TEMPO_PADRAO) * 1000));
  p.tempo_conexao = p.tempo_sem_dados = t;
  p.limite_corpo = MAX_DOWNLOAD;
  p.seguir_redirecionamentos = false;
  auto r = plataforma::http_executar(p);
  if (!r.sucesso()) throw plataforma::ErroHttp(plataforma::ErroHttp::Tipo::outro, "HTTP " + std::to_string(r.status));
  return std::move(r.corpo);
}

ArquivoFabric versao_fabric_api(const Baixar& baixar) {
  std::string corpo = baixar(consulta(), std::nullopt);
  if (!nucleo::utf8_valido(corpo)) throw std::runtime_error("a resposta do Modrinth não é UTF-8");
  json versoes = nucleo::ler_json_limitado(corpo);
  if (!versoes.is_array()) throw std::runtime_error("a resposta do Modrinth não é uma lista");
  for (const auto& v : versoes) {
    if (!v.is_object()) throw std::runtime_error("uma versão do Modrinth não é um objeto");
    auto tipo = v.find("version_type");
    if (tipo == v.end() || *tipo != "release") continue;
    json arquivos = v.contains("files") && !v["files"].is_null() ? v["files"] : json::array();
    if (!arquivos.is_array()) throw std::runtime_error("'files' não é uma lista");
    if (arquivos.empty()) continue;
    const json* escolhido = &arquivos[0];
    for (const auto& a : arquivos)
      if (a.is_object() && a.value("primary", false) == true) {
        escolhido = &a;
        break;
      }
    if (!escolhido->is_object() || escolhido->empty()) continue;
    std::string nome;
    if (escolhido->contains("filename")) {
      if (!(*escolhido)["filename"].is_string()) throw std::runtime_error("'filename' não é um texto");
      nome = (*escolhido)["filename"].get<std::string>();
    }
    if (!RE_NOME().fullmatch(nome)) continue;
    if (!escolhido->contains("url") || !(*escolhido)["url"].is_string())
      throw std::runtime_error("o arquivo do Fabric API não tem 'url'");
    ArquivoFabric a{nome, (*escolhido)["url"].get<std::string>(), ""};
    if (auto h = escolhido->find("hashes"); h != escolhido->end() && h->is_object() && h->contains("sha512") &&
                                            (*h)["sha512"].is_string())
      a.sha512 = (*h)["sha512"].get<std::string>();
    if (a.sha512.empty()) throw std::runtime_error("o Modrinth não informou o sha512 do Fabric API");
    return a;
  }
  throw std::runtime_error("não achei o Fabric API para o Minecraft " + std::string(VERSAO_MC));
}

std::pair<bool, std::string> garantir_fabric_api(const fs::path& pasta_mods, const Baixar& baixar) {
  try {
    for (fs::directory_iterator it(pasta_mods), fim; it != fim; ++it) {
      std::string nome = nucleo::minusculas(it->path().filename().string());
      if (nome.rfind("fabric-api", 0) == 0 && nome.size() >= 4 && nome.substr(nome.size() - 4) == ".jar")
        return {true, "o Fabric API já estava na pasta mods."};
    }
    ArquivoFabric a = versao_fabric_api(baixar);
    std::string bytes = baixar(a.url, TEMPO_JAR);
    if (!comeca_pk(bytes) || !confere(bytes, a)) return {false, "o Fabric API baixado veio estragado."};
    // Staged beside it and renamed in; never through a link, never out of the game folder.
    nucleo::OpcoesEscrita o;
    o.modo_texto = false;
    o.raiz = pasta_mods.parent_path();
    nucleo::escrever_atomico(pasta_mods / a.nome, bytes, o);
    return {true, "Fabric API baixado (" + a.nome + ")."};
  } catch (...) {
    return {false, "não consegui baixar o Fabric API (" + plataforma::motivo_atual() + "). Baixe pelo seu launcher."};
  }
}

json manifesto(std::string_view nome) {
  return json{{"minecraft",
               {{"version", VERSAO_MC},
                {"modLoaders", json::array({{{"id", "fabric-" + std::string(FABRIC_LOADER)}, {"primary", true}}})}}},
              {"manifestType", "minecraftModpack"},
              {"manifestVersion", 1},
              {"name", nome},
              {"version", "1.0"},
              {"author", "Vantiro"},
              {"files", json::array()},
              {"overrides", "overrides"}};
}

std::pair<bool, std::string> montar_perfil_curseforge(const std::optional<fs::path>& jar_vantiro,
                                                      const fs::path& destino_zip, const Baixar& baixar) {
  std::error_code ec;
  if (!jar_vantiro || jar_vantiro->empty() || !fs::is_regular_file(*jar_vantiro, ec))
    return {false, "não achei o mod Vantiro na pasta \"mod_vantiro\" do programa."};
  std::string fabric;
  ArquivoFabric a;
  try {
    a = versao_fabric_api(baixar);
    fabric = baixar(a.url, TEMPO_JAR);
  } catch (...) {
    return {false, "não consegui baixar o Fabric API (internet?): " + plataforma::motivo_atual()};
  }
  if (!comeca_pk(fabric) || !confere(fabric, a)) return {false, "o Fabric API baixado veio estragado; tente de novo."};

  const fs::path temp = fs::path(destino_zip.string() + ".tmp");
  nucleo::EstiloJson estilo;
  estilo.indentacao = 1;
  estilo.sep_item = ",";
  const std::string manifesto_txt = nucleo::dumps(manifesto(), estilo);
  const std::string lista = "<ul><li>Fabric API</li><li>Vantiro</li></ul>";
  try {
    fs::create_directories(fs::absolute(destino_zip).parent_path());
    std::ifstream jf(*jar_vantiro, std::ios::binary);
    if (!jf) throw fs::filesystem_error("não consegui ler o mod", *jar_vantiro, std::make_error_code(std::errc::io_error));
    const std::string jar((std::istreambuf_iterator<char>(jf)), {});
    int erro = 0;
    // libzip takes UTF-8 names on every system.
    zip_t* z = zip_open(nucleo::texto_do_caminho(temp).c_str(), ZIP_CREATE | ZIP_TRUNCATE, &erro);
    if (!z) {
      zip_error_t e;
      zip_error_init_with_code(&e, erro);
      std::string msg = zip_error_strerror(&e);
      zip_error_fini(&e);
      throw ErroZip("não consegui criar o arquivo: " + msg);
    }
    std::unique_ptr<zip_t, void (*)(zip_t*)> guarda(z, [](zip_t* p) { zip_discard(p); });
    const std::pair<std::string, const std::string*> entradas[] = {
        {"manifest.json", &manifesto_txt},
        {"modlist.html", &lista},
        {"overrides/mods/" + jar_vantiro->filename().string(), &jar},
        {"overrides/mods/" + a.nome, &fabric},
    };
    for (const auto& [nome, dados] : entradas) {
      zip_source_t* s = zip_source_buffer(z, dados->data(), dados->size(), 0);
      if (!s) zip_falhar(z, "entrada " + nome);
      zip_int64_t i = zip_file_add(z, nome.c_str(), s, ZIP_FL_ENC_UTF_8);
      if (i < 0) {
        zip_source_free(s);
        zip_falhar(z, "entrada " + nome);
      }
      zip_set_file_compression(z, static_cast<zip_uint64_t>(i), ZIP_CM_DEFLATE, 9);
    }
    if (zip_close(z) != 0) zip_falhar(z, "não consegui fechar o arquivo");
    guarda.release();
    fs::rename(temp, destino_zip);
  } catch (const fs::filesystem_error&) {
    fs::remove(temp, ec);
    return {false, "não consegui gravar o arquivo (" + plataforma::motivo_atual() + ")"};
  } catch (const ErroZip&) {
    fs::remove(temp, ec);
    return {false, "não consegui gravar o arquivo (" + plataforma::motivo_atual() + ")"};
  }
  return {true, destino_zip.string()};
}

std::optional<fs::path> _downloads_xdg(std::string_view texto, const fs::path& casa) {
  constexpr std::string_view CHAVE = "XDG_DOWNLOAD_DIR";
  auto sem_brancos = [](std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    return s;
  };
  std::optional<fs::path> achado;
  while (!texto.empty()) {
    const std::size_t fim = texto.find('\n');
    std::string_view l = sem_brancos(texto.substr(0, fim));
    texto = fim == std::string_view::npos ? std::string_view() : texto.substr(fim + 1);
    if (!l.starts_with(CHAVE)) continue;
    l = sem_brancos(l.substr(CHAVE.size()));
    if (!l.starts_with('=')) continue;
    l = sem_brancos(l.substr(1));
    if (!l.starts_with('"')) continue;
    l.remove_prefix(1);
    const bool na_casa = l.starts_with("$HOME");
    if (na_casa) {
      l.remove_prefix(5);
      if (!l.starts_with('/') && !l.starts_with('"') && !l.empty()) continue;  // another variable
      while (l.starts_with('/')) l.remove_prefix(1);
    } else if (!l.starts_with('/')) {
      continue;  // a relative name is not one of the file's forms
    }
    std::string valor;
    for (std::size_t i = 0; i < l.size() && l[i] != '"'; ++i) {
      if (l[i] == '\\' && i + 1 < l.size()) ++i;
      valor += l[i];
    }
    while (valor.size() > 1 && valor.back() == '/') valor.pop_back();
    achado = !na_casa ? fs::path(valor) : valor.empty() ? casa : casa / valor;
  }
  return achado;
}

fs::path pasta_downloads() {
  const fs::path casa = plataforma::pasta_pessoal();
  std::error_code ec;
  fs::path config = casa / ".config";
  // Read through the platform layer: on Windows the C library gives the value in the ANSI code
  // page, which turns an accented folder name into another one.
  if (const auto x = plataforma::ler_variavel("XDG_CONFIG_HOME"); x && fs::u8path(*x).is_absolute())
    config = fs::u8path(*x);
  std::string dirs;
  try {
    dirs = nucleo::ler_texto_tolerante(config / "user-dirs.dirs");
  } catch (const std::exception&) {
    // Most desktops without xdg-user-dirs have no such file: the usual folder then.
  }
  if (auto d = _downloads_xdg(dirs, casa); d && fs::is_directory(*d, ec)) return *d;
  if (fs::is_directory(casa / "Downloads", ec)) return casa / "Downloads";
  return casa;
}

}  // namespace programa::perfil_minecraft
