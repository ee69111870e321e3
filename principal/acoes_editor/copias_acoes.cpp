// Dated copies, whole-file writes and the one-step undo of the actions files.
#include "principal/acoes_editor/copias_acoes.hpp"

#include <algorithm>
#include <chrono>
#include <map>
#include <stdexcept>

#include "nucleo/arquivos.hpp"
#include "nucleo/hora.hpp"
#include "nucleo/relogio.hpp"
#include "principal/acoes_editor/edicao_acoes.hpp"
#include "principal/comum/pastas.hpp"
#include "principal/dados_live/listas_painel.hpp"
#include "principal/diario/diario.hpp"

namespace principal {

namespace fs = std::filesystem;

namespace {

const char* const NADA_PARA_DESFAZER = "não há mudança para desfazer";

std::map<std::string, std::optional<fs::path>>& registros() {
  static std::map<std::string, std::optional<fs::path>> r{{"copia", std::nullopt}};
  return r;
}

nucleo::Instante agora() {
  auto s = std::chrono::duration<double>(nucleo::relogio().parede());
  return nucleo::Instante(std::chrono::duration_cast<nucleo::Instante::duration>(s));
}

fs::path pasta_copias() { return DADOS_DIR / "backups_acoes"; }

}  // namespace

std::mutex& ACOES_LOCK() {
  static std::mutex m;
  return m;
}

std::optional<fs::path>& _acoes_desfazer_registro(const std::string& chave) { return registros()[chave]; }

void _acoes_desfazer_zerar() {
  registros().clear();
  registros()["copia"] = std::nullopt;
}

std::optional<fs::path> _acoes_backup(std::string_view guardar) {
  fs::path pasta = pasta_copias();
  // Copies are written and old ones removed there: never in a folder a link points to.
  nucleo::criar_pastas(DADOS_DIR, pasta);
  std::string base = acoes_arquivo().stem().string();
  // The milliseconds come from a second reading, right after the date and time.
  std::string quando = nucleo::formatar_hora(agora(), "%Y%m%d-%H%M%S");
  int ms = nucleo::milissegundos(agora());
  fs::path arquivo = acoes_arquivo();
  std::error_code ec;
  if (!fs::exists(arquivo, ec)) return std::nullopt;
  // Two copies in one millisecond (the start-up's LivePix step and merge) must not share a name:
  // the second would overwrite the first, the only copy of the file before the first change.
  // The next free millisecond keeps the name's form and its order.
  auto nome = [&](int m) {
    std::string t = std::to_string(m);
    return pasta / (std::string(guardar) + base + "-" + quando + "-" + std::string(3 - std::min<std::size_t>(3, t.size()), '0') +
                    t + ".txt");
  };
  while (ms < 999 && fs::exists(nome(ms), ec)) ++ms;
  fs::path copia = nome(ms);
  nucleo::copiar_com_datas(arquivo, copia);
  if (!guardar.empty()) return copia;
  std::vector<std::string> nomes;
  for (const auto& e : fs::directory_iterator(pasta, ec)) {
    std::string n = e.path().filename().string();
    if (n.size() >= base.size() + 5 && n.compare(0, base.size() + 1, base + "-") == 0 &&
        n.compare(n.size() - 4, 4, ".txt") == 0)
      nomes.push_back(std::move(n));
  }
  std::sort(nomes.begin(), nomes.end());
  for (std::size_t i = 0; i + COPIAS_POR_LISTA < nomes.size(); ++i) fs::remove(pasta / nomes[i], ec);
  return copia;
}

void _acoes_gravar(const std::vector<std::string>& linhas, const std::string& quebra, bool bom) {
  std::string texto = bom ? "\xEF\xBB\xBF" : "";
  std::string corpo;
  for (std::size_t i = 0; i < linhas.size(); ++i) {
    if (i) corpo += quebra;
    corpo += linhas[i];
  }
  if (corpo.size() < quebra.size() || corpo.compare(corpo.size() - quebra.size(), quebra.size(), quebra) != 0)
    corpo += quebra;
  texto += corpo;
  nucleo::OpcoesEscrita op;
  op.modo_texto = false;  // the file's own line ending, byte for byte
  nucleo::escrever_atomico(acoes_arquivo(), texto, op);
}

std::string _acoes_chave_desfazer() {
  std::string p = acoes_arquivo().string();
  const std::string fim = "_bedrock.txt";
  return p.size() >= fim.size() && p.compare(p.size() - fim.size(), fim.size(), fim) == 0 ? "copia_bedrock" : "copia";
}

bool acoes_desfazer() {
  fs::path copia;
  {
    std::lock_guard<std::mutex> trava(ACOES_LOCK());
    std::string chave = _acoes_chave_desfazer();
    std::optional<fs::path>& registro = _acoes_desfazer_registro(chave);
    std::error_code ec;
    if (!registro || !fs::is_regular_file(*registro, ec)) throw std::runtime_error(NADA_PARA_DESFAZER);
    copia = *registro;
    _acoes_backup();
    fs::path arquivo = acoes_arquivo();
    fs::path tmp = arquivo;
    tmp += ".tmp";
    {
      std::lock_guard<std::recursive_mutex> escrita(nucleo::trava_do_arquivo(arquivo));
      nucleo::copiar_com_datas(copia, tmp);
      fs::rename(tmp, arquivo);
    }
    registro.reset();
  }
  painel_acoes_esquecer();
  log("Ações: desfeita a última mudança (voltou a cópia de " +
      copia.filename().string() + ").");
  return true;
}

}  // namespace principal
