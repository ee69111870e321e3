#include <chrono>
#include <system_error>
#include <thread>

#include "atualizador/atualizador.hpp"
#include "atualizador/autoteste_exe.hpp"
#include "atualizador/guardada.hpp"
#include "atualizador/pacote.hpp"
#include "atualizador/troca.hpp"
#include "nucleo/arquivos.hpp"
#include "nucleo/cripto.hpp"
#include "nucleo/hora.hpp"
#include "nucleo/texto.hpp"
#include "plataforma/trava_arquivo.hpp"
#include "programa/atualizacao/integridade.hpp"

namespace atualizador {

namespace instalar_interno {

// One rename inside the work folder, tried again for a while when something (an antivirus, the
// indexer) holds a file of it open.
void renomear_com_espera(const fs::path& de, const fs::path& para) {
  std::error_code ec;
  for (int tentativa = 0;; ++tentativa) {
    fs::rename(de, para, ec);
    if (!ec) return;
#ifdef _WIN32
    const bool preso = ec == std::errc::permission_denied || ec == std::errc::device_or_resource_busy;
#else
    const bool preso = ec == std::errc::device_or_resource_busy;
#endif
    if (!preso || tentativa >= 20) throw fs::filesystem_error("não consegui mudar a pasta de lugar", de, para, ec);
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
  }
}

// "a assinatura ... não confere ...; atualização recusada" with the first two problems.
std::string recusa_da_assinatura(const std::vector<std::string>& problemas) {
  std::string msg =
      "a assinatura do pacote de atualização não confere (não foi feito pelo dono do programa ou está "
      "incompleto); atualização recusada";
  if (!problemas.empty()) {
    std::string junto = problemas[0];
    if (problemas.size() > 1) junto += "; " + problemas[1];
    msg += ": " + nucleo::cortar(junto, 160);
  }
  return msg;
}

// The signed list judged from the archive's directory, before a byte of the package is written:
// a package without it, signed by another key or naming other files never reaches the disk. The
// hashes it proves (the list's own bytes among them) are what each member must hash to before
// the unpacking writes it.
HashesEsperados conferir_lista_no_pacote(const DiretorioDoPacote& d, std::string_view publica) {
  namespace integ = programa::integridade;
  std::vector<std::string> nomes;
  for (const auto& a : d.arquivos)
    if (a != integ::INTEGRIDADE_EXE_ARQ) nomes.push_back(a);
  const auto lista = d.ler(integ::INTEGRIDADE_EXE_ARQ, integ::MAX_LISTA);
  HashesEsperados h;
  const auto v = lista ? integ::verificar_lista_exe(*lista, publica, nomes, &h)
                       : integ::VerificacaoExe{false, "", {"sem lista de arquivos (não está no pacote)"}};
  if (!v.ok) throw ErroAtualizacao(recusa_da_assinatura(v.problemas), "assinatura");
  h[std::string(integ::INTEGRIDADE_EXE_ARQ)] = nucleo::hex(nucleo::sha256(*lista));
  return h;
}

bool tem_py(const fs::path& raiz) {
  std::error_code ec;
  for (fs::recursive_directory_iterator it(raiz, ec), fim; !ec && it != fim; it.increment(ec)) {
    const std::string nome = nucleo::minusculas(nucleo::texto_do_caminho(it->path().filename()));
    if (nome.size() >= 3 && nome.compare(nome.size() - 3, 3, ".py") == 0 && !it->is_directory(ec)) return true;
  }
  return false;
}

}  // namespace instalar_interno

ResultadoInstalacao instalar_exe(std::string_view dados, const fs::path& base, const std::string& versao_atual,
                                 const std::optional<std::string>& versao_esperada, std::string_view publica,
                                 bool exigir) {
  using namespace instalar_interno;
  (void)exigir;  // always true: the signed list is checked on every install
  std::string para = versao_esperada.value_or("");
  fs::path at;
  plataforma::TravaArquivo trava;
  try {
    at = pasta_atualizacao();
    fs::create_directories(at);
    // The swapper holds this lock for its whole run: its folders are not ours to clear then.
    trava = plataforma::tentar_travar(at / ".trava");
  } catch (const std::exception& e) {
    return falha_instalacao(versao_atual, para, "erro inesperado na atualização (" + tipo_e_texto(e) + ")", "outro");
  }
  if (trava.estado == plataforma::EstadoTrava::ocupada)
    return falha_instalacao(versao_atual, para,
                 "uma troca de versão ainda está em andamento (o trocador está rodando); tente de novo daqui a pouco",
                 "troca");
  const fs::path baixado = at / "_baixado", nova = at / "nova";
  ResultadoInstalacao r;
  try {
    _rmtree(baixado);
    _rmtree(nova);
    // Without the key nothing could be accepted: refused before a byte of the package is written.
    if (publica.size() != 32)
      throw ErroAtualizacao("este programa não tem a chave para conferir a assinatura; atualização recusada",
                            "assinatura");
    fs::path raiz;
    try {
      raiz = extrair_seguro(dados, baixado, EXE_PRINCIPAL, MAX_ARQUIVOS_EXE, MAX_DESCOMPRIMIDO_EXE,
                            [&](const DiretorioDoPacote& d) { return conferir_lista_no_pacote(d, publica); });
    } catch (const MembroDiferente& m) {
      throw ErroAtualizacao(recusa_da_assinatura({"alterado: " + nucleo::cortar(m.nome, 120)}), "assinatura");
    }
    const auto v = programa::integridade::verificar_integridade_exe(raiz, publica);
    if (!v.ok) throw ErroAtualizacao(recusa_da_assinatura(v.problemas), "assinatura");
    const std::string assinada = v.versao;
    if (!para.empty() && assinada != para)
      throw ErroAtualizacao("a versão assinada no pacote é diferente da versão anunciada; atualização recusada",
                            "assinatura");
    // An older signed package is refused before anything of it runs (its self-test included).
    if (para.empty()) para = assinada;
    if (!assinada.empty() && !versao_maior(assinada, versao_atual))
      throw ErroAtualizacao("essa versão (" + assinada + ") não é mais nova que a atual (" + versao_atual + ")");
    std::error_code ec;
    if (!fs::is_regular_file(raiz / fs::u8path(std::string(PASTA_TROCADOR)) / fs::u8path(std::string(EXE_TROCADOR)),
                             ec))
      throw ErroAtualizacao("o pacote não tem o trocador (" + std::string(PASTA_TROCADOR) + "/" +
                            std::string(EXE_TROCADOR) + "); atualização recusada");
    if (tem_py(raiz)) throw ErroAtualizacao("o pacote tem código aberto (.py): não é um pacote do .exe; atualização recusada");

    renomear_com_espera(raiz, nova);
    _rmtree(baixado);

    const std::string relatada = autoteste_exe(nova);
    const std::string assentada = !para.empty() ? para : !assinada.empty() ? assinada : relatada;
    para = assentada;
    if (relatada != assentada)
      throw ErroAtualizacao("o programa do pacote diz ser a versão " + relatada + ", e não a " + assentada +
                                "; atualização recusada",
                            "autoteste");
    if (!versao_maior(assentada, versao_atual))
      throw ErroAtualizacao("essa versão (" + assentada + ") não é mais nova que a atual (" + versao_atual + ")");

    const auto cmd = _servico_troca(fs::absolute(base), nova, at / "anterior", at, assentada);
    const std::int64_t arquivos = contar_arquivos(nova);
    const std::string quando = nucleo::formatar_hora(std::chrono::system_clock::now(), "%Y-%m-%d %H:%M:%S");
    const fs::path historico = _pasta_backups(base);
    fs::create_directories(historico);
    json rec = json::object();
    rec["de"] = versao_atual;
    rec["para"] = assentada;
    rec["quando"] = quando;
    rec["modo"] = "exe";
    rec["anterior"] = nucleo::texto_do_caminho(at / "anterior");
    rec["desfeita"] = false;
    // The folder the swapper will move aside, as it is now: what the undo trusts when it carries
    // no signed list of its own.
    gravar_guardada(historico, base, rec);
    gravar_arquivo(historico / "ultima.json", json_registro(rec));

    r.ok = true;
    r.de = versao_atual;
    r.para = assentada;
    r.arquivos = arquivos;
    r.backup = nucleo::texto_do_caminho(at / "anterior");
    r.trocar = cmd;
  } catch (const ErroAtualizacao& e) {
    _rmtree(nova);
    r = falha_instalacao(versao_atual, para, e.what(), e.codigo, e.detalhe);
  } catch (const std::exception& e) {
    try {
      _rmtree(nova);
    } catch (...) {
    }
    r = falha_instalacao(versao_atual, para, "erro inesperado na atualização (" + tipo_e_texto(e) + ")", "outro");
  }
  try {
    _rmtree(baixado);
  } catch (...) {
  }
  return r;
}

}  // namespace atualizador
