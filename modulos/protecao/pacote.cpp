#include "modulos/protecao/pacote.hpp"

#include <algorithm>
#include <cerrno>
#include <set>
#include <system_error>

#include <nlohmann/json.hpp>

#include "nucleo/arquivos.hpp"
#include "nucleo/cripto.hpp"
#include "nucleo/json.hpp"
#include "nucleo/regex.hpp"
#include "nucleo/texto.hpp"
#include "programa/modos/drops/drops_logica.hpp"

namespace modulos::protecao {

namespace {

namespace dl = programa::drops_logica;

bool eh_id(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
  });
}

// A shipped JSON file: UTF-8 without a byte-order mark, bounded. Throws on any fault.
json ler_enviado(const fs::path& p) {
  const std::string bytes = nucleo::ler_bytes(p);
  if (bytes.rfind("\xEF\xBB\xBF", 0) == 0) throw std::runtime_error("BOM");
  if (!nucleo::utf8_valido(bytes)) throw std::runtime_error("não é UTF-8");
  return nucleo::ler_json_limitado(bytes);
}

std::string uma_linha(const json& j, bool ascii) {
  nucleo::EstiloJson e;
  e.ascii = ascii;
  return nucleo::dumps(j, e);
}

std::string texto_tag(const std::vector<std::string>& ids) {
  json valores = json::array();
  for (const auto& id : ids) valores.push_back(json{{"id", id}, {"required", false}});
  return uma_linha(json{{"replace", false}, {"values", std::move(valores)}}, true);
}

std::vector<std::string> com_prefixo(const std::vector<std::string>& ids) {
  std::vector<std::string> r;
  r.reserve(ids.size());
  for (const auto& id : ids) r.push_back("minecraft:" + id);
  return r;
}

std::string descricao(const std::vector<std::string>& filtros) {
  return "Vantiro: protege bedrock e portal do End (v" + std::to_string(VERSAO) + ") [r:" +
         marca_filtros(filtros) + "]";
}

// The folder `pasta`, made when missing; a link or anything but a folder there is refused, so
// the pack never writes through a link out of the world (the files' shared rule).
void pasta_real(const fs::path& pasta) { nucleo::criar_pastas(pasta.parent_path(), pasta); }

}  // namespace

std::vector<std::string> todos_os_blocos(const fs::path& pasta_programa) {
  std::set<std::string> ids;
  static const std::string PREFIXO = "block.minecraft.";
  // The keys "block.minecraft.<id>" of a block-name list; false when the file is there but cannot
  // be read as one.
  auto ler_nomes = [&](const fs::path& p) {
    try {
      const json j = ler_enviado(p);
      if (!j.is_object()) return false;
      for (const auto& [k, _] : j.items())
        if (k.rfind(PREFIXO, 0) == 0) ids.insert(k.substr(k.rfind('.') + 1));
      return true;
    } catch (const std::exception&) {
      return false;
    }
  };
  auto existe = [](const fs::path& p) {
    std::error_code ec;
    return fs::exists(p, ec);
  };
  // A broken Portuguese list ends the reading of the Portuguese lists; what it gave before stays.
  for (const char* nome : {"blocos_pt_br_1.20.1.json", "blocos_pt_br_26.3.json"}) {
    const fs::path p = pasta_programa / nome;
    if (existe(p) && !ler_nomes(p)) break;
  }
  // The English lists of both game versions ship with the program; each is read on its own.
  for (const char* nome : {"blocos_en_us_1.20.1.json", "blocos_en_us_26.3.json"})
    if (const fs::path p = pasta_programa / nome; existe(p)) ler_nomes(p);
  // The mined-block list and the whole 1.20.1 block registry (bedrock, barrier, light, command
  // blocks and the other blocks no name list or mined counter holds).
  for (const char* nome : {"blocos_mc.json", "blocos_1.20.1.json"}) {
    try {
      const json j = ler_enviado(pasta_programa / "programa" / nome);
      if (j.is_array())
        for (const auto& e : j)
          if (e.is_string()) ids.insert(e.get<std::string>());
    } catch (const std::exception&) {
    }
  }
  for (const char* s : {"air", "cave_air", "void_air", "water", "lava", "bubble_column", "fire", "soul_fire"})
    ids.insert(s);
  std::vector<std::string> r;
  for (const auto& id : ids)
    if (eh_id(id)) r.push_back(id);
  return r;  // std::set already orders by byte
}

std::vector<std::string> filtros_base(const json* cfg) {
  static const nucleo::Regex VALIDO("#?[a-z0-9_.\\-]+:[a-z0-9_./\\-]+");
  std::vector<std::string> r;
  if (!cfg || !cfg->is_object()) return r;
  for (const char* chave : {"filtros_relevo", "filtros_relevo_extra"}) {
    auto it = cfg->find(chave);
    if (it == cfg->end() || !it->is_array()) continue;
    for (const auto& e : *it) {
      std::string t = nucleo::minusculas(nucleo::strip(e.is_string() ? e.get<std::string>() : nucleo::str_python(e)));
      if (!t.empty() && t.find(':') == std::string::npos)
        t = t[0] == '#' ? "#minecraft:" + t.substr(1) : "minecraft:" + t;
      if (!VALIDO.fullmatch(t)) continue;
      if (std::find(r.begin(), r.end(), t) != r.end()) continue;
      std::string nu = t;
      for (std::size_t p; (p = nu.find("minecraft:")) != std::string::npos;) nu.erase(p, 10);
      if (na_lista(PROTEGIDOS, nu)) continue;
      r.push_back(std::move(t));
    }
  }
  return r;
}

std::string marca_filtros(const std::vector<std::string>& filtros) {
  std::string junto;
  for (std::size_t i = 0; i < filtros.size(); ++i) {
    if (i) junto += '\n';
    junto += filtros[i];
  }
  return nucleo::hex(nucleo::sha1(junto)).substr(0, 10);
}

Arquivos arquivos_pacote(const fs::path& pasta_programa, const std::vector<std::string>& filtros) {
  const auto blocos = todos_os_blocos(pasta_programa);
  std::vector<std::string> trocavel, sem_portal, protegido;
  for (const auto& b : blocos) {
    if (!na_lista(PROTEGIDOS, b)) trocavel.push_back(b);
    if (!na_lista(PORTAL, b)) sem_portal.push_back(b);
  }
  for (auto p : PROTEGIDOS) protegido.emplace_back(p);

  json pack = dl::FORMATO_PACOTE();
  pack["description"] = descricao(filtros);
  const std::pair<const char*, std::string> tags[] = {
      {"trocavel", texto_tag(com_prefixo(trocavel))},
      {"protegido", texto_tag(com_prefixo(protegido))},
      {"sem_portal", texto_tag(com_prefixo(sem_portal))},
      {"relevo", texto_tag(filtros)},
  };
  Arquivos r;
  r.emplace_back("pack.mcmeta", uma_linha(json{{"pack", std::move(pack)}}, false));
  for (const char* pasta : {"blocks", "block"})
    for (const auto& [nome, texto] : tags)
      r.emplace_back(std::string("data/qzv/tags/") + pasta + "/" + nome + ".json", texto);
  return r;
}

bool instalado_ok(const fs::path& mundo, const std::vector<std::string>& filtros) {
  std::string t;
  try {
    t = nucleo::ler_bytes(mundo / "datapacks" / fs::u8path(NOME) / "pack.mcmeta");
  } catch (const std::exception&) {
    return false;
  }
  // A header that is not UTF-8 was not written by us: writing the pack again repairs it.
  if (!nucleo::utf8_valido(t)) return false;
  return t.find("(v" + std::to_string(VERSAO) + ")") != std::string::npos &&
         t.find("[r:" + marca_filtros(filtros) + "]") != std::string::npos;
}

std::pair<bool, std::string> instalar(const fs::path& pasta_programa, const fs::path& mundo,
                                      const std::vector<std::string>& filtros) {
  if (!dl::eh_mundo(mundo)) return {false, std::string(SEM_MUNDO)};
  const fs::path pacote = mundo / "datapacks" / fs::u8path(NOME);
  const auto posse = dl::trancar_mundo(mundo);
  try {
    const Arquivos arquivos = arquivos_pacote(pasta_programa, filtros);
    pasta_real(mundo / "datapacks");
    pasta_real(pacote);
    // An old header of this version would vouch for tag files this write may not finish.
    std::error_code ec;
    if (fs::is_regular_file(fs::symlink_status(pacote / "pack.mcmeta", ec))) fs::remove(pacote / "pack.mcmeta");
    nucleo::OpcoesEscrita op;
    op.modo_texto = false;
    const std::string* cabecalho = nullptr;
    for (const auto& [rel, texto] : arquivos) {
      if (rel == "pack.mcmeta") {
        cabecalho = &texto;
        continue;
      }
      fs::path destino = pacote;
      const auto partes = nucleo::split(rel, "/");
      for (std::size_t i = 0; i + 1 < partes.size(); ++i) {
        destino /= fs::u8path(partes[i]);
        pasta_real(destino);
      }
      nucleo::escrever_atomico(destino / fs::u8path(partes.back()), texto, op);
    }
    if (cabecalho) nucleo::escrever_atomico(pacote / "pack.mcmeta", *cabecalho, op);
  } catch (const fs::filesystem_error& e) {
    return {false, dl::falha_gravacao(e)};
  } catch (const nucleo::ErroArquivo& e) {
    return {false, dl::falha_gravacao(e)};
  }
  return {true, nucleo::texto_do_caminho(pacote)};
}

}  // namespace modulos::protecao
