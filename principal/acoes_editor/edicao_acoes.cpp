// The actions list in use and the first Bedrock list.
#include "principal/acoes_editor/edicao_acoes.hpp"

#include <mutex>

#include "nucleo/arquivos.hpp"
#include "nucleo/regex.hpp"
#include "nucleo/texto.hpp"
#include "principal/acoes_editor/ganchos_acoes_editor.hpp"
#include "principal/acoes_editor/migracao_acoes.hpp"
#include "principal/comum/pastas.hpp"
#include "principal/config/config.hpp"
#include "principal/diario/diario.hpp"

namespace principal {

namespace fs = std::filesystem;

namespace {

const std::string CABECALHO_BEDROCK =
    "# AÇÕES DO MINECRAFT BEDROCK (lista própria; a do Java continua no acoes_presentes.txt)\n"
    "# Começou como cópia das ações do Java. Linhas marcadas '(não funciona no Bedrock)' ficaram só de lembrança.\n"
    "\n";
const std::string JOGADOR_TESTE = "Jogador_1";
const std::string ESPECTADOR_TESTE = "Fulano";
const std::string PREFIXO_CHUNK = "execute at @e[type=minecraft:marker,tag=tfchunk,limit=1] run ";

std::string trocar_tudo(std::string s, std::string_view de, std::string_view para) {
  for (std::size_t p = s.find(de); p != std::string::npos; p = s.find(de, p + para.size())) s.replace(p, de.size(), para);
  return s;
}

// The command that the translator tries for one command line of the list.
std::string comando_de_teste(const std::string& aparada) {
  std::string c = aparada;
  if (!c.empty() && c[0] == '!') c = nucleo::strip(std::string_view(c).substr(1));
  if (nucleo::minusculas(nucleo::cortar(c, 6)) == "chunk ")
    c = PREFIXO_CHUNK + nucleo::fatia(c, 6, static_cast<long long>(nucleo::tamanho(c)));
  c = trocar_tudo(std::move(c), "{jogador}", JOGADOR_TESTE);
  c = trocar_tudo(std::move(c), "{nickname}", ESPECTADOR_TESTE);
  c = trocar_tudo(std::move(c), "{player}", JOGADOR_TESTE);
  static const nucleo::Regex MARCADOR("\\{[a-z_]+\\}");
  return MARCADOR.sub(c, "1");
}

std::string linha_bedrock(const std::string& linha) {
  std::string t = nucleo::strip(linha);
  if (t.empty() || t[0] == '#' || t[0] == '[' || t[0] == '@') return linha;
  std::vector<PassoBedrock> passos;
  try {
    passos = traduzir(comando_de_teste(t), JOGADOR_TESTE);
  } catch (...) {
    return linha;
  }
  if (!passos.empty() && passos.front().tipo == "nao")
    return "# (não funciona no Bedrock: " + passos.front().motivo + ") " + linha;
  return linha;
}

std::mutex& trava_bedrock() {
  static std::mutex m;
  return m;
}

}  // namespace

void acoes_bedrock_criar_lista(const fs::path& java, const fs::path& bedrock) {
  std::lock_guard<std::mutex> trava(trava_bedrock());
  std::error_code ec;
  if (fs::exists(bedrock, ec)) return;  // another first use made it meanwhile
  std::string texto;
  if (!fs::exists(java, ec)) {
    texto = acoes_modelo_novo();
  } else {
    std::string bytes = nucleo::ler_bytes(java, LIMITE_ACOES);
    std::string_view v = bytes;
    if (v.substr(0, 3) == "\xEF\xBB\xBF") v.remove_prefix(3);
    if (!nucleo::utf8_valido(v))
      throw nucleo::ErroArquivo(nucleo::texto_do_caminho(java) + ": o arquivo não é UTF-8");
    texto = std::string(v);
  }
  std::string saida = CABECALHO_BEDROCK;
  for (const auto& l : nucleo::splitlines(texto)) saida += linha_bedrock(l) + "\n";
  nucleo::OpcoesEscrita op;
  op.modo_texto = false;
  nucleo::escrever_atomico(bedrock, saida, op);
  log("Ações do Minecraft Bedrock: criei a lista própria (cópia das ações do Java que funcionam no Bedrock).");
}

fs::path acoes_arquivo(std::string_view ed) {
  std::string edicao(ed);
  if (edicao.empty()) edicao = _acoes_ed_forcar();
  if (edicao.empty()) edicao = edicao_minecraft(*CFG().ler());
  if (edicao != "bedrock") return ACOES_PATH;
  std::error_code ec;
  if (!fs::exists(ACOES_BEDROCK_PATH, ec)) acoes_bedrock_criar_lista(ACOES_PATH, ACOES_BEDROCK_PATH);
  return ACOES_BEDROCK_PATH;
}

}  // namespace principal
