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

std::string recusa_da_anterior(const fs::path& historico, const fs::path& anterior, const json& ultima,
                               std::string_view publica) {
  try {
    const std::string de = texto_de(ultima.value("de", json()));
    // The install's record of the folder it moved aside decides alone: a signed list planted in a
    // changed folder proves nothing about it.
    if (const auto identidade = identidade_guardada(historico, ultima)) {
      const auto problemas = integ::diferencas_da_identidade(anterior, *identidade);
      if (problemas.empty()) return {};
      return "a versão guardada não é a " + de + " que saiu do lugar na última atualização (" +
             nucleo::cortar(problemas.front(), 120) + "); não dá para desfazer";
    }
    // Without the record, only the maker's signature over every file of the folder answers for it.
    std::error_code ec;
    if (!fs::exists(anterior / fs::u8path(std::string(integ::INTEGRIDADE_EXE_ARQ)), ec))
      return "a versão guardada (sem lista assinada) não é a " + de +
             " de antes da última atualização; não dá para desfazer";
    const auto v = integ::verificar_integridade_exe(anterior, publica);
    if (!v.ok)
      return "a versão guardada não confere com a sua lista assinada (" +
             nucleo::cortar(v.problemas.empty() ? std::string("assinatura") : v.problemas.front(), 120) +
             "); não dá para desfazer";
    if (v.versao != de)
      return "a versão guardada (" + v.versao + ") não é a " + de +
             " de antes da última atualização; não dá para desfazer";
    return {};
  } catch (const std::exception& e) {
    return "não consegui desfazer (" + tipo_e_texto(e) + ")";
  }
}

}  // namespace atualizador
