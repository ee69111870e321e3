#include "atualizador/atualizador.hpp"
#include "atualizador/transporte.hpp"
#include "nucleo/json.hpp"
#include "nucleo/texto.hpp"
#include "programa/atualizacao/presenca.hpp"

namespace atualizador {

namespace manifesto_interno {

bool hex64(const std::string& s) {
  return s.size() == 64 && s.find_first_not_of("0123456789abcdef") == std::string::npos;
}

json novidades_cortadas(const json& v, std::size_t cada, std::size_t quantas) {
  json r = json::array();
  if (!v.is_array()) return r;
  for (const auto& item : v) {
    if (r.size() >= quantas) break;
    if (auto t = _txt(item, cada); !t.empty()) r.push_back(t);
  }
  return r;
}

}  // namespace manifesto_interno

json ler_manifesto(const std::string& url, const json& cfg) {
  return manifesto_do_texto(baixar_bytes(url, cfg, MAX_MANIFESTO, 25, true, std::nullopt, TOTAL_MANIFESTO_S), url, cfg);
}

json manifesto_do_texto(std::string_view bytes, const std::string& url, const json& cfg) {
  using namespace manifesto_interno;
  json m;
  try {
    if (!nucleo::utf8_valido(bytes)) throw std::runtime_error("o texto não é UTF-8");
    m = nucleo::ler_json_limitado(bytes);  // a leading byte-order mark is skipped
    if (!m.is_object()) throw std::runtime_error("não é um objeto");
  } catch (const std::exception& e) {
    throw ErroAtualizacao(std::string("o manifesto de atualização está quebrado (") + e.what() + ")");
  }
  auto campo = [&](const char* k) { return m.contains(k) ? m[k] : json(); };
  const std::string versao = _txt(campo("versao"), 20);
  try {
    versao_tupla(versao);
  } catch (const std::invalid_argument& e) {
    throw ErroAtualizacao(std::string("manifesto: ") + e.what());
  }
  const std::string zip = resolver_url(url, _txt(campo("zip"), 500));
  checar_url(zip, cfg);
  const std::string sha = nucleo::minusculas(_txt(campo("sha256"), 80));
  if (!hex64(sha)) throw ErroAtualizacao("manifesto sem SHA-256 válido (a atualização não é aceita sem ele)");
  const std::int64_t tamanho = programa::presenca::inteiro_lido(campo("bytes")).value_or(0);
  if (tamanho < 0 || tamanho > MAX_ZIP_EXE) throw ErroAtualizacao("manifesto com tamanho de ZIP inválido");
  json r = json::object();
  r["versao"] = versao;
  r["data"] = _txt(campo("data"), 20);
  r["zip"] = zip;
  r["sha256"] = sha;
  r["bytes"] = tamanho;
  r["novidades"] = novidades_cortadas(campo("novidades"), 220, 25);
  return r;
}

ResultadoVerificacao verificar(const json& cfg, const std::string& versao_atual) {
  ResultadoVerificacao r;
  const std::string url =
      cfg.is_object() && cfg.contains("atualizacao_url") ? nucleo::strip(texto_de(cfg["atualizacao_url"])) : "";
  if (url.empty()) {
    r.estado = "sem_servidor";
    return r;
  }
  json man;
  try {
    man = ler_manifesto(url, cfg);
    if (versao_maior(man["versao"], versao_atual)) {
      r.estado = "disponivel";
      r.nova = man["versao"].get<std::string>();
      for (const auto& n : man["novidades"]) r.novidades.push_back(n.get<std::string>());
    } else {
      r.estado = "em_dia";
    }
    r.manifesto = man;
  } catch (const ErroAtualizacao& e) {
    r = {"erro", "", {}, std::nullopt, e.what(), e.detalhe};
  } catch (const std::exception& e) {
    r = {"erro", "", {}, std::nullopt, tipo_e_texto(e), ""};
  }
  return r;
}

}  // namespace atualizador
