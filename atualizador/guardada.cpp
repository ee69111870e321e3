#include "atualizador/guardada.hpp"

#include <system_error>

#include "nucleo/arquivos.hpp"
#include "nucleo/json.hpp"
#include "nucleo/texto.hpp"
#include "programa/atualizacao/integridade.hpp"

namespace atualizador {

namespace {

namespace integ = programa::integridade;

// A record of thousands of files: its own cap, the signed lists' one.
constexpr std::uintmax_t MAX_GUARDADA = integ::MAX_LISTA;

bool mesma_atualizacao(const json& a, const json& b) {
  for (const char* k : {"de", "para", "quando"})
    if (!a.contains(k) || !b.contains(k) || a[k] != b[k]) return false;
  return true;
}

// The version the signed list of a kept folder names; empty when it has none that reads.
std::string versao_assinada_da_pasta(const fs::path& pasta) {
  try {
    const json lista = ler_json_sem_bom(pasta / fs::u8path(std::string(integ::INTEGRIDADE_EXE_ARQ)), integ::MAX_LISTA);
    if (!lista.is_object() || !lista.contains("v")) return {};
    return texto_de(lista["v"]);
  } catch (const std::exception&) {
    return {};
  }
}

}  // namespace

void gravar_guardada(const fs::path& historico, const fs::path& base, const json& ultima) {
  const fs::path arquivo = historico / fs::u8path(std::string(ARQ_GUARDADA));
  try {
    json r = json::object();
    for (const char* k : {"de", "para", "quando"}) r[k] = ultima.value(k, json(""));
    r["a"] = integ::identidade_da_pasta(base);
    gravar_arquivo(arquivo, json_registro(r));
  } catch (const std::exception&) {
    std::error_code ec;
    fs::remove(arquivo, ec);
  }
}

std::optional<json> identidade_guardada(const fs::path& historico, const json& ultima) {
  try {
    json r = ler_json_sem_bom(historico / fs::u8path(std::string(ARQ_GUARDADA)), MAX_GUARDADA);
    if (!r.is_object() || !ultima.is_object() || !mesma_atualizacao(r, ultima)) return std::nullopt;
    auto a = r.find("a");
    if (a == r.end() || !a->is_object() || a->empty()) return std::nullopt;
    return *a;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::string recusa_da_anterior(const fs::path& historico, const fs::path& anterior, const json& ultima) {
  try {
    const std::string de = texto_de(ultima.value("de", json()));
    std::string diferenca;
    if (const auto identidade = identidade_guardada(historico, ultima)) {
      const auto problemas = integ::diferencas_da_identidade(anterior, *identidade);
      if (problemas.empty()) return {};
      diferenca = problemas.front();
    }
    const std::string assinada = versao_assinada_da_pasta(anterior);
    if (!assinada.empty() && assinada == de) return {};
    if (!diferenca.empty())
      return "a versão guardada não é a " + de + " que saiu do lugar na última atualização (" +
             nucleo::cortar(diferenca, 120) + "); não dá para desfazer";
    return "a versão guardada (" + (assinada.empty() ? std::string("sem lista assinada") : assinada) + ") não é a " +
           de + " de antes da última atualização; não dá para desfazer";
  } catch (const std::exception& e) {
    return "não consegui desfazer (" + tipo_e_texto(e) + ")";
  }
}

}  // namespace atualizador
