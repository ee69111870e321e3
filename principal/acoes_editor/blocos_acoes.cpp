// Reading the actions file into lines and blocks, agreeing with the gift reader on headers and on
// the three directives it shares with the editor.
#include "principal/acoes_editor/blocos_acoes.hpp"

#include <filesystem>

#include "nucleo/arquivos.hpp"
#include "nucleo/texto.hpp"
#include "principal/acoes/acoes.hpp"
#include "principal/acoes_editor/edicao_acoes.hpp"

namespace principal {

LeituraAcoes ler_linhas_acoes(std::string_view bytes) {
  LeituraAcoes r;
  r.bom = bytes.substr(0, 3) == "\xEF\xBB\xBF";
  if (r.bom) bytes.remove_prefix(3);
  std::string texto = nucleo::utf8_substituir(bytes);
  if (texto.find("\r\n") != std::string::npos) r.quebra = "\r\n";
  std::size_t ini = 0;
  while (true) {
    std::size_t f = texto.find('\n', ini);
    std::size_t fim = f == std::string::npos ? texto.size() : f;
    std::size_t corte = fim;
    // "\r\n" counts as one line ending; a lone "\r" stays in its line.
    if (f != std::string::npos && corte > ini && texto[corte - 1] == '\r') --corte;
    r.linhas.push_back(texto.substr(ini, corte - ini));
    if (f == std::string::npos) break;
    ini = f + 1;
  }
  return r;
}

LeituraAcoes _acoes_ler_arquivo() {
  std::filesystem::path arquivo = acoes_arquivo();
  std::error_code ec;
  bool existe = std::filesystem::exists(arquivo, ec);
  if (!existe && !ec) return LeituraAcoes{{}, "\n", false};
  const std::string bytes = nucleo::ler_bytes(arquivo, LIMITE_ACOES);
  // What is read here may be written back with U+FFFD for the bad bytes: said before it is.
  avisar_se_nao_utf8(arquivo, bytes);
  return ler_linhas_acoes(bytes);
}

std::optional<std::string> _cab_re(std::string_view aparada) { return dentro_do_cabecalho(aparada); }

namespace {

bool vazia_ou_comentario(const std::string& linha) {
  std::string t = nucleo::strip(linha);
  return t.empty() || t[0] == '#';
}

bool comentario(const std::string& linha) {
  std::string t = nucleo::strip(linha);
  return !t.empty() && t[0] == '#';
}

}  // namespace

std::vector<BlocoAcao> acoes_blocos(const std::vector<std::string>& linhas) {
  std::vector<BlocoAcao> blocos;
  for (std::size_t i = 0; i < linhas.size(); ++i) {
    std::string t = nucleo::strip(linhas[i]);
    auto dentro = _cab_re(t);
    if (!dentro) continue;
    BlocoAcao b;
    b.ini = i;
    b.pre_ini = i;
    while (b.pre_ini > 0 && comentario(linhas[b.pre_ini - 1])) --b.pre_ini;
    b.cab = t;
    b.nomes = nomes_do_cabecalho(*dentro);
    blocos.push_back(std::move(b));
  }
  for (std::size_t k = 0; k < blocos.size(); ++k) {
    BlocoAcao& b = blocos[k];
    b.fim = k + 1 < blocos.size() ? blocos[k + 1].pre_ini : linhas.size();
    while (b.fim > b.ini + 1 && vazia_ou_comentario(linhas[b.fim - 1])) --b.fim;
    for (std::size_t i = b.ini + 1; i < b.fim; ++i) {
      std::string t = nucleo::strip(linhas[i]);
      if (t.empty()) continue;
      if (auto m = diretiva_moedas(t)) b.moedas = *m;
      else if (auto s = diretiva_segurar(t)) b.segurar = *s;
      else if (diretiva_repetir(t)) b.repetir = true;
      else b.linhas.push_back(std::move(t));
    }
    b.banner.assign(linhas.begin() + static_cast<std::ptrdiff_t>(b.pre_ini),
                    linhas.begin() + static_cast<std::ptrdiff_t>(b.ini));
  }
  return blocos;
}

}  // namespace principal
