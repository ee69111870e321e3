#include "modulos/arquivo_modulo.hpp"

#include <algorithm>
#include <system_error>
#include <vector>

#include "nucleo/arquivos.hpp"
#include "nucleo/json.hpp"
#include "nucleo/numeros.hpp"
#include "nucleo/texto.hpp"

namespace modulos {

namespace fs = std::filesystem;

namespace {

// Settings files are a few levels deep; anything deeper is not one of ours.
constexpr int PROFUNDIDADE_ARQUIVO_MODULO = 32;

bool termina_com(std::string_view s, std::string_view fim) {
  return s.size() >= fim.size() && s.substr(s.size() - fim.size()) == fim;
}

}  // namespace

LeituraArquivo ler_arquivo_modulo(const fs::path& caminho, std::size_t max_bytes) {
  LeituraArquivo r;
  std::error_code ec;
  const fs::file_status st = fs::status(caminho, ec);
  if (!fs::exists(st)) {
    // A missing file is the usual first start; a folder that cannot be looked into is a failure.
    if (ec && ec != std::errc::no_such_file_or_directory) {
      r.como = LeituraArquivo::Como::falhou;
      r.falha = "sem acesso";
    }
    return r;
  }
  r.como = LeituraArquivo::Como::falhou;
  if (!fs::is_regular_file(st)) {
    r.falha = "não é um arquivo";
    return r;
  }
  const auto tamanho = fs::file_size(caminho, ec);
  if (!ec && tamanho > max_bytes) {
    r.falha = "grande demais";
    return r;
  }
  std::string bytes;
  try {
    bytes = nucleo::ler_bytes(caminho, max_bytes);
  } catch (const std::exception&) {
    r.falha = "erro de leitura";
    return r;
  }
  std::string_view texto = bytes;
  if (texto.substr(0, 3) == "\xEF\xBB\xBF") texto.remove_prefix(3);
  if (!nucleo::utf8_valido(texto)) {
    r.falha = "não está em UTF-8";
    return r;
  }
  nucleo::LimitesJson lim;
  lim.bytes = max_bytes;
  lim.profundidade = PROFUNDIDADE_ARQUIVO_MODULO;
  try {
    r.valor = nucleo::ler_json_limitado(texto, lim);
  } catch (const nucleo::ErroJsonLimite&) {
    r.falha = "grande ou fundo demais";
    return r;
  } catch (const std::exception&) {
    r.falha = "JSON inválido";
    return r;
  }
  r.como = LeituraArquivo::Como::lido;
  return r;
}

void gravar_arquivo_modulo(const fs::path& caminho, std::string_view conteudo, bool texto, const fs::path& raiz) {
  nucleo::OpcoesEscrita op;
  op.modo_texto = texto;
  op.raiz = raiz;
  nucleo::escrever_atomico(caminho, conteudo, op);
}

void copia_datada(const fs::path& arquivo, const fs::path& pasta, const std::string& nome,
                  std::string_view prefixo, std::string_view sufixo, std::size_t manter, const fs::path& raiz) {
  try {
    nucleo::criar_pastas(raiz, pasta);
    nucleo::copiar_com_datas(arquivo, pasta / nome, raiz);
  } catch (const std::exception&) {
    return;  // no copy this time; the save goes on
  }
  try {
    std::error_code ec;
    std::vector<fs::path> copias;
    for (fs::directory_iterator it(pasta, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
      const std::string n = nucleo::texto_do_caminho(it->path().filename());
      if (n.rfind(prefixo, 0) == 0 && termina_com(n, sufixo) && n.size() >= prefixo.size() + sufixo.size())
        copias.push_back(it->path());
    }
    std::sort(copias.begin(), copias.end());
    for (std::size_t i = 0; i + manter < copias.size(); ++i) nucleo::remover_entrada(copias[i]);
  } catch (...) {
  }
}

std::string texto_de_campo(const nlohmann::ordered_json& corpo, const char* nome) {
  if (!corpo.is_object()) return {};
  auto it = corpo.find(nome);
  if (it == corpo.end() || !nucleo::verdadeiro(*it)) return {};
  if (it->is_string()) return it->get<std::string>();
  return nucleo::str_python(*it);
}

const nlohmann::ordered_json& corpo_vazio() {
  static const nlohmann::ordered_json vazio = nlohmann::ordered_json::object();
  return vazio;
}

}  // namespace modulos
