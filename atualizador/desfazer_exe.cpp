#include "atualizador/atualizador.hpp"
#include "atualizador/guardada.hpp"
#include "atualizador/troca.hpp"
#include "nucleo/arquivos.hpp"
#include "nucleo/cripto.hpp"
#include "nucleo/numeros.hpp"
#include "plataforma/trava_arquivo.hpp"

#include <mutex>

namespace atualizador {

namespace desfazer_interno {

ResultadoInstalacao recusa(const std::string& erro) {
  ResultadoInstalacao r;
  r.ok = false;
  r.erro = erro;
  return r;
}

// What an undo finds before it writes anything: the last-update record and the kept folder, or
// why it cannot go on.
struct Pedido {
  fs::path historico, at;
  json rec;
  std::string de, para;  // the version undone and the one put back
  std::string erro;
};

Pedido conferir_pedido(const fs::path& base, const std::string& versao_atual, std::string_view publica) {
  Pedido p;
  try {
    p.historico = _pasta_backups(base);
    p.rec = ler_json_sem_bom(p.historico / "ultima.json");
  } catch (const std::exception&) {
    p.erro = "não há atualização anterior para desfazer";
    return p;
  }
  if (!p.rec.is_object()) {
    p.erro = "não há atualização anterior para desfazer";
    return p;
  }
  p.de = texto_de(p.rec.value("para", json()));
  p.para = texto_de(p.rec.value("de", json()));
  // Marked undone while its version still runs: the swap it handed over never happened.
  if (p.rec.contains("desfeita") && nucleo::verdadeiro(p.rec["desfeita"]) && p.de != versao_atual) {
    p.erro = "a última atualização já foi desfeita";
    return p;
  }
  // A hand-over that never ran (the swapper killed at its start, or unable to start) leaves a
  // record of a version that does not run: undoing it would bring back the one before the previous.
  if (p.de != versao_atual) {
    p.erro = "a última atualização registrada (para a versão " + p.de + ") não é a versão que está rodando (" +
             versao_atual + "); não dá para desfazer";
    return p;
  }
  try {
    p.at = pasta_atualizacao();
    std::error_code ec;
    if (!fs::is_regular_file(p.at / "anterior" / fs::u8path(std::string(EXE_PRINCIPAL)), ec)) {
      p.erro = "a versão anterior não está mais guardada; não dá para desfazer";
      return p;
    }
  } catch (const std::exception& e) {
    p.erro = "não consegui desfazer (" + tipo_e_texto(e) + ")";
    return p;
  }
  p.erro = recusa_da_anterior(p.historico, p.at / "anterior", p.rec, publica);
  return p;
}

}  // namespace desfazer_interno

namespace desfazer_interno {

// What the offer's answer depends on, cheap to take: the two records and every entry of the kept
// folder with its size and time. The panel asks at every state read; the whole check (hashing
// every kept file) runs again only when this changes. The undo itself always checks in full.
std::string marca_do_pedido(const fs::path& base, const std::string& versao_atual, std::string_view publica) {
  std::string m = versao_atual + '\n' + nucleo::hex(publica) + '\n';
  auto anotar = [&](const fs::path& p, const fs::file_status& st) {
    std::error_code ec;
    m += nucleo::texto_do_caminho(p);
    m += ' ' + std::to_string(static_cast<int>(st.type()));
    if (fs::is_regular_file(st)) {
      m += ' ' + std::to_string(fs::file_size(p, ec));
      m += ' ' + std::to_string(fs::last_write_time(p, ec).time_since_epoch().count());
    }
    m += '\n';
  };
  try {
    const fs::path historico = _pasta_backups(base);
    std::error_code ec;
    for (const char* n : {"ultima.json", "guardada.json"}) anotar(historico / n, fs::symlink_status(historico / n, ec));
    const fs::path anterior = pasta_atualizacao() / "anterior";
    const fs::file_status st = fs::symlink_status(anterior, ec);
    anotar(anterior, st);
    // No kept folder (every install before its first update) is a state like any other: the
    // answer is kept for it too.
    if (st.type() == fs::file_type::not_found) return m;
    std::size_t n = 0;
    for (fs::recursive_directory_iterator it(anterior, ec), fim; !ec && it != fim; it.increment(ec)) {
      if (++n > static_cast<std::size_t>(MAX_ARQUIVOS_EXE)) return {};  // too big to remember cheaply: checked in full
      anotar(it->path(), it->symlink_status(ec));
    }
    if (ec) return {};
  } catch (const std::exception&) {
    return {};
  }
  return m;
}

}  // namespace desfazer_interno

std::string recusa_de_desfazer(const fs::path& base, const std::string& versao_atual, std::string_view publica) {
  static std::mutex trava;
  static std::string ultima_marca, ultima_recusa;
  const std::string marca = desfazer_interno::marca_do_pedido(base, versao_atual, publica);
  {
    std::lock_guard<std::mutex> l(trava);
    if (!marca.empty() && marca == ultima_marca) return ultima_recusa;
  }
  std::string recusa = desfazer_interno::conferir_pedido(base, versao_atual, publica).erro;
  std::lock_guard<std::mutex> l(trava);
  ultima_marca = marca;
  ultima_recusa = recusa;
  return recusa;
}

ResultadoInstalacao desfazer_exe(const fs::path& base, const std::string& versao_atual, std::string_view publica) {
  using desfazer_interno::recusa;
  auto p = desfazer_interno::conferir_pedido(base, versao_atual, publica);
  if (!p.erro.empty()) return recusa(p.erro);
  plataforma::TravaArquivo trava;
  try {
    trava = plataforma::tentar_travar(p.at / ".trava");
  } catch (const std::exception& e) {
    return recusa("não consegui desfazer (" + tipo_e_texto(e) + ")");
  }
  if (trava.estado == plataforma::EstadoTrava::ocupada)
    return recusa("uma troca de versão ainda está em andamento (o trocador está rodando); tente de novo daqui a pouco");
  ResultadoInstalacao r;
  try {
    // Handed over like an update: the version put back must give its sign of life, else the swapper
    // puts the running one back.
    r.trocar = _servico_troca(fs::absolute(base), p.at / "anterior", p.at / "desfeita", p.at, p.para);
    p.rec["desfeita"] = true;
    gravar_arquivo(p.historico / "ultima.json", json_registro(p.rec));
  } catch (const ErroAtualizacao& e) {
    return recusa(e.what());
  } catch (const std::exception& e) {
    return recusa("não consegui desfazer (" + tipo_e_texto(e) + ")");
  }
  r.ok = true;
  r.de = p.de;
  r.para = p.para;
  r.arquivos = contar_arquivos(p.at / "anterior");
  return r;
}

}  // namespace atualizador
