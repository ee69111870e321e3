#include "atualizador/atualizador.hpp"
#include "atualizador/transporte.hpp"
#include "nucleo/cripto.hpp"
#include "programa/atualizacao/presenca.hpp"

namespace atualizador {

ResultadoInstalacao baixar_e_aplicar(const json& cfg, const fs::path& base, const std::string& versao_atual,
                                     const json& man, std::string_view publica, bool exigir) {
  const json vazio;
  auto campo = [&](const char* k) -> const json& {
    return man.is_object() && man.contains(k) ? man[k] : vazio;
  };
  const json& versao = campo("versao");
  const std::string para = versao.is_string() ? versao.get<std::string>() : texto_de(versao);
  std::string dados;
  try {
    if (!man.is_object() || !man.contains("versao")) throw std::invalid_argument("o manifesto não diz a versão");
    if (!versao_maior(versao, versao_atual)) throw ErroAtualizacao("essa versão não é mais nova que a atual");
    if (const std::string falta = programa::presenca::sem_lacre(publica, man); !falta.empty())
      throw ErroAtualizacao(falta + "; atualização recusada", "assinatura");
    const json& bytes = campo("bytes");
    const bool do_servico = campo("servidor").is_boolean() && campo("servidor").get<bool>();
    dados = baixar_bytes(texto_de(campo("zip")), cfg, MAX_ZIP_EXE, TEMPO_DOWNLOAD_EXE_S, !do_servico);
    const auto esperado = programa::presenca::inteiro_lido(bytes);
    if (!esperado || static_cast<std::int64_t>(dados.size()) != *esperado)
      throw ErroAtualizacao("o ZIP baixado tem tamanho diferente do manifesto; atualização recusada", "sha256");
    if (!campo("sha256").is_string() || nucleo::hex(nucleo::sha256(dados)) != campo("sha256").get<std::string>())
      throw ErroAtualizacao("o ZIP baixado não confere com o SHA-256 do manifesto; atualização recusada", "sha256");
  } catch (const ErroAtualizacao& e) {
    return falha_instalacao(versao_atual, para, e.what(), e.codigo, e.detalhe);
  } catch (const std::exception& e) {
    return falha_instalacao(versao_atual, para, "erro inesperado na atualização (" + tipo_e_texto(e) + ")", "outro");
  }
  return instalar_exe(dados, base, versao_atual, para, publica, exigir);
}

ResultadoInstalacao aplicar_arquivo(const fs::path& base, const std::string& versao_atual, std::string_view dados,
                                    std::string_view publica, bool exigir) {
  if (dados.empty() || static_cast<std::int64_t>(dados.size()) > MAX_ZIP_EXE)
    return falha_instalacao(versao_atual, "", "o arquivo de atualização está vazio ou é grande demais",
                                        "outro");
  return instalar_exe(dados, base, versao_atual, std::nullopt, publica, exigir);
}

ResultadoInstalacao desfazer(const fs::path& base, const std::string& versao_atual, std::string_view publica) {
  return desfazer_exe(base, versao_atual, publica);
}

std::optional<json> ultima_atualizacao(const fs::path& base) {
  try {
    json j = ler_json_sem_bom(_pasta_backups(base) / "ultima.json");
    if (!j.is_object()) return std::nullopt;
    return j;
  } catch (...) {
    return std::nullopt;
  }
}

}  // namespace atualizador
