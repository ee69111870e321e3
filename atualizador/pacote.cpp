#include "atualizador/pacote.hpp"

#include <cstdio>
#include <memory>
#include <system_error>

#include "nucleo/arquivos.hpp"
#include "nucleo/json.hpp"
#include "nucleo/texto.hpp"
#include "programa/dados/zip_memoria.hpp"

namespace atualizador {

namespace {

constexpr std::uint32_t TIPO_ARQUIVO = 0xF000, TIPO_LINK = 0xA000;

bool perigoso(const std::string& convertido, const std::vector<std::string>& partes, std::uint32_t modo) {
  if (partes.empty()) return true;
  if (!convertido.empty() && convertido[0] == '/') return true;
  for (const auto& p : partes)
    if (p == "..") return true;
  if (convertido.size() >= 2 && convertido[1] == ':' &&
      ((convertido[0] >= 'A' && convertido[0] <= 'Z') || (convertido[0] >= 'a' && convertido[0] <= 'z')))
    return true;
  return (modo & TIPO_ARQUIVO) == TIPO_LINK;
}

// Inside the root, or the root itself, by whole path components.
bool dentro(const fs::path& raiz, const fs::path& alvo) {
  auto r = raiz.begin(), a = alvo.begin();
  for (; r != raiz.end(); ++r, ++a)
    if (a == alvo.end() || *r != *a) return false;
  return true;
}

struct ArquivoSaida {
  std::FILE* f = nullptr;
  ~ArquivoSaida() {
    if (f) std::fclose(f);
  }
};

void gravar_membro(const programa::ZipLido& zip, const programa::EntradaZip& e, const fs::path& alvo) {
  // A link left at the name is replaced, never written through.
  if (nucleo::eh_link(alvo)) fs::remove(alvo);
  ArquivoSaida saida;
#ifdef _WIN32
  saida.f = _wfopen(alvo.c_str(), L"wb");
#else
  saida.f = std::fopen(alvo.c_str(), "wb");
#endif
  if (!saida.f)
    throw nucleo::ErroArquivo("não consegui criar " + nucleo::texto_do_caminho(alvo),
                              std::error_code(errno, std::generic_category()), alvo);
  zip.ler_em_pedacos(e, [&](std::string_view pedaco) {
    if (std::fwrite(pedaco.data(), 1, pedaco.size(), saida.f) != pedaco.size())
      throw nucleo::ErroArquivo("não consegui gravar " + nucleo::texto_do_caminho(alvo),
                                std::error_code(errno, std::generic_category()), alvo);
  });
  const bool ok = std::fclose(saida.f) == 0;
  saida.f = nullptr;
  if (!ok)
    throw nucleo::ErroArquivo("não consegui gravar " + nucleo::texto_do_caminho(alvo),
                              std::error_code(errno, std::generic_category()), alvo);
#ifndef _WIN32
  // Only here the executables need their mark to run; nothing else of the mode is taken.
  if (e.modo & 0111) {
    std::error_code ec;
    fs::permissions(alvo, fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec,
                    fs::perm_options::add, ec);
  }
#endif
}

}  // namespace

fs::path extrair_seguro(std::string_view dados_zip, const fs::path& destino, std::string_view principal,
                        std::int64_t max_arquivos, std::int64_t max_descomprimido) {
  programa::ZipLido zip;
  if (dados_zip.empty() || !zip.abrir(dados_zip)) throw ErroAtualizacao("o arquivo baixado não é um ZIP válido");
  std::vector<programa::EntradaZip> arquivos;
  try {
    for (auto& e : zip.entradas(true))
      if (e.nome_bruto.empty() || e.nome_bruto.back() != '/') arquivos.push_back(std::move(e));
  } catch (const programa::ErroZip&) {
    throw ErroAtualizacao("o arquivo baixado não é um ZIP válido");
  }
  if (arquivos.empty() || static_cast<std::int64_t>(arquivos.size()) > max_arquivos)
    throw ErroAtualizacao("o ZIP da atualização está vazio ou tem arquivos demais");
  std::uint64_t total = 0;
  for (const auto& e : arquivos) total += e.tamanho;
  if (total > static_cast<std::uint64_t>(max_descomprimido))
    throw ErroAtualizacao("o ZIP da atualização é grande demais depois de aberto");

  fs::create_directories(destino);
  const fs::path raiz = fs::canonical(destino);
  for (const auto& e : arquivos) {
    std::string convertido = e.nome_zip;
    for (char& c : convertido)
      if (c == '\\') c = '/';
    std::vector<std::string> partes;
    for (auto& p : nucleo::split(convertido, "/"))
      if (!p.empty() && p != ".") partes.push_back(std::move(p));
    if (perigoso(convertido, partes, e.modo))
      throw ErroAtualizacao("o ZIP tem um caminho perigoso (" + nucleo::repr_texto(e.nome_zip) +
                            "); atualização recusada");
    fs::path alvo = destino;
    for (const auto& p : partes) alvo /= fs::u8path(p);
    if (!dentro(raiz, fs::weakly_canonical(alvo)) || fs::weakly_canonical(alvo) == raiz)
      throw ErroAtualizacao("o ZIP tenta escrever fora da pasta; atualização recusada");
    fs::create_directories(alvo.parent_path());
    gravar_membro(zip, e, alvo);
  }

  const fs::path nome_principal = fs::u8path(std::string(principal));
  std::error_code ec;
  if (fs::is_regular_file(destino / nome_principal, ec)) return destino;
  std::vector<fs::path> pastas;
  for (fs::directory_iterator it(destino, ec), fim; !ec && it != fim; it.increment(ec))
    if (it->is_directory(ec) && !it->is_symlink(ec)) pastas.push_back(it->path().filename());
  if (pastas.size() == 1 && fs::is_regular_file(destino / pastas[0] / nome_principal, ec)) return destino / pastas[0];
  throw ErroAtualizacao("o ZIP não tem o " + std::string(principal) + ": não é o programa");
}

}  // namespace atualizador
