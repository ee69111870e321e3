#include "atualizador/atualizador.hpp"
#include "atualizador/troca.hpp"
#include "nucleo/arquivos.hpp"
#include "nucleo/numeros.hpp"
#include "plataforma/trava_arquivo.hpp"
#include "programa/atualizacao/integridade.hpp"

namespace atualizador {

namespace desfazer_interno {

ResultadoInstalacao recusa(const std::string& erro) {
  ResultadoInstalacao r;
  r.ok = false;
  r.erro = erro;
  return r;
}

// The version the signed list of a kept program folder names; empty when it has none that reads.
std::string versao_assinada_da_pasta(const fs::path& pasta) {
  try {
    const json lista = ler_json_sem_bom(pasta / fs::u8path(std::string(programa::integridade::INTEGRIDADE_EXE_ARQ)),
                                        16u << 20);
    if (!lista.is_object() || !lista.contains("v")) return {};
    return texto_de(lista["v"]);
  } catch (const std::exception&) {
    return {};
  }
}

}  // namespace desfazer_interno

ResultadoInstalacao desfazer_exe(const fs::path& base, const std::string& versao_atual) {
  using desfazer_interno::recusa;
  fs::path historico, at;
  json rec;
  try {
    historico = _pasta_backups(base);
    rec = ler_json_sem_bom(historico / "ultima.json");
  } catch (const std::exception&) {
    return recusa("não há atualização anterior para desfazer");
  }
  if (!rec.is_object()) return recusa("não há atualização anterior para desfazer");
  const std::string de = texto_de(rec.value("para", json())), para = texto_de(rec.value("de", json()));
  // Marked undone while its version still runs: the swap it handed over never happened.
  if (rec.contains("desfeita") && nucleo::verdadeiro(rec["desfeita"]) && de != versao_atual)
    return recusa("a última atualização já foi desfeita");
  // A hand-over that never ran (the swapper killed at its start, or unable to start) leaves a
  // record of a version that does not run: undoing it would bring back the one before the previous.
  if (de != versao_atual)
    return recusa("a última atualização registrada (para a versão " + de + ") não é a versão que está rodando (" +
                  versao_atual + "); não dá para desfazer");
  plataforma::TravaArquivo trava;
  try {
    at = pasta_atualizacao();
    std::error_code ec;
    if (!fs::is_regular_file(at / "anterior" / fs::u8path(std::string(EXE_PRINCIPAL)), ec))
      return recusa("a versão anterior não está mais guardada; não dá para desfazer");
    if (const std::string guardada = desfazer_interno::versao_assinada_da_pasta(at / "anterior"); guardada != para)
      return recusa("a versão guardada (" + (guardada.empty() ? std::string("sem lista assinada") : guardada) +
                    ") não é a " + para + " de antes da última atualização; não dá para desfazer");
    trava = plataforma::tentar_travar(at / ".trava");
  } catch (const std::exception& e) {
    return recusa("não consegui desfazer (" + tipo_e_texto(e) + ")");
  }
  if (trava.estado == plataforma::EstadoTrava::ocupada)
    return recusa("uma troca de versão ainda está em andamento (o trocador está rodando); tente de novo daqui a pouco");
  ResultadoInstalacao r;
  try {
    r.trocar = _servico_troca(fs::absolute(base), at / "anterior", at / "desfeita", at);
    rec["desfeita"] = true;
    gravar_arquivo(historico / "ultima.json", json_registro(rec));
  } catch (const ErroAtualizacao& e) {
    return recusa(e.what());
  } catch (const std::exception& e) {
    return recusa("não consegui desfazer (" + tipo_e_texto(e) + ")");
  }
  r.ok = true;
  r.de = de;
  r.para = para;
  r.arquivos = contar_arquivos(at / "anterior");
  return r;
}

}  // namespace atualizador
