#include "atualizador/pacote.hpp"

#include <cstdio>
#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <system_error>

#include "nucleo/arquivos.hpp"
#include "nucleo/cripto.hpp"
#include "nucleo/json.hpp"
#include "nucleo/texto.hpp"
#include "programa/dados/zip_memoria.hpp"

namespace atualizador {

namespace {

constexpr std::uint32_t TIPO_ARQUIVO = 0xF000, TIPO_LINK = 0xA000;

bool perigoso(const std::string& convertido, const std::vector<std::string>& partes, std::uint32_t modo) {
  if (partes.empty()) return true;
#ifdef _WIN32
  for (const auto& p : partes)
    if (parte_fora_do_windows(p)) return true;
#endif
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

std::string hash_do_membro(const programa::ZipLido& zip, const programa::EntradaZip& e) {
  nucleo::Sha256Incremental h;
  zip.ler_em_pedacos(e, [&](std::string_view pedaco) { h.atualizar(pedaco); });
  return nucleo::hex(h.final());
}

void gravar_membro(const programa::ZipLido& zip, const programa::EntradaZip& e, const fs::path& alvo,
                   const std::string* esperado, const std::string& nome) {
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
  auto escrever = [&](std::string_view pedaco) {
    if (std::fwrite(pedaco.data(), 1, pedaco.size(), saida.f) != pedaco.size())
      throw nucleo::ErroArquivo("não consegui gravar " + nucleo::texto_do_caminho(alvo),
                                std::error_code(errno, std::generic_category()), alvo);
  };
  bool mesmo = true;
  if (esperado) {
    // Hashed again as it is written: the bytes written are the ones that were proven.
    nucleo::Sha256Incremental h;
    zip.ler_em_pedacos(e, [&](std::string_view pedaco) {
      h.atualizar(pedaco);
      escrever(pedaco);
    });
    mesmo = nucleo::hex(h.final()) == *esperado;
  } else {
    zip.ler_em_pedacos(e, escrever);
  }
  const bool ok = std::fclose(saida.f) == 0;
  saida.f = nullptr;
  if (!mesmo) {
    std::error_code ec;
    fs::remove(alvo, ec);
    throw MembroDiferente{nome};
  }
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

// A name as the program folder's file system compares it.
std::string nome_comparado(std::string_view n) {
#ifdef _WIN32
  return nucleo::minusculas(n);
#else
  return std::string(n);
#endif
}

// The program root inside the archive, by the members' names: the top when the main file lies
// there, else the one top folder when every member is inside it and the main file directly in it.
std::vector<std::string> raiz_pelos_nomes(const std::vector<std::vector<std::string>>& caminhos,
                                          std::string_view principal) {
  const std::string alvo = nome_comparado(principal);
  std::set<std::string> pastas;
  bool no_topo = false, na_pasta = false;
  for (const auto& c : caminhos) {
    if (c.size() == 1 && nome_comparado(c[0]) == alvo) no_topo = true;
    if (c.size() >= 2) pastas.insert(nome_comparado(c[0]));
    if (c.size() == 2 && nome_comparado(c[1]) == alvo) na_pasta = true;
  }
  if (no_topo) return {};
  if (pastas.size() == 1 && na_pasta) {
    for (const auto& c : caminhos)
      if (c.size() >= 2) return {c[0]};
  }
  throw ErroAtualizacao("o ZIP não tem o " + std::string(principal) + ": não é o programa");
}

struct LidoDemais {};

std::string juntar_partes(std::vector<std::string>::const_iterator de, std::vector<std::string>::const_iterator ate) {
  std::string r;
  for (auto it = de; it != ate; ++it) r += (r.empty() ? "" : "/") + *it;
  return r;
}

// A file at the program root, at most `limite` + 1 of its bytes.
std::optional<std::string> ler_da_raiz(const programa::ZipLido& zip, const std::vector<programa::EntradaZip>& arquivos,
                                       const std::vector<std::vector<std::string>>& caminhos,
                                       const std::vector<std::string>& topo, std::string_view nome, std::size_t limite) {
  for (std::size_t i = 0; i < arquivos.size(); ++i) {
    const auto& c = caminhos[i];
    if (c.size() != topo.size() + 1 || !std::equal(topo.begin(), topo.end(), c.begin()) || c.back() != nome) continue;
    std::string r;
    try {
      zip.ler_em_pedacos(arquivos[i], [&](std::string_view pedaco) {
        r.append(pedaco.substr(0, limite + 1 - r.size()));
        if (r.size() > limite) throw LidoDemais{};
      });
    } catch (const LidoDemais&) {
    }
    return r;
  }
  return std::nullopt;
}

}  // namespace

bool parte_fora_do_windows(std::string_view parte) {
  if (parte.empty()) return false;
  for (unsigned char c : parte)
    if (c < 32 || std::string_view("<>:\"|?*").find(static_cast<char>(c)) != std::string_view::npos) return true;
  if (parte.back() == '.' || parte.back() == ' ') return true;
  std::string raiz(parte.substr(0, parte.find('.')));
  while (!raiz.empty() && raiz.back() == ' ') raiz.pop_back();
  return nucleo::nome_de_dispositivo_windows(raiz);
}

std::string recusa_do_windows(const std::vector<std::string>& caminhos) {
  // Every folder on the way to a file, and the file itself, as Windows compares names: two
  // spellings of one folder (`Modulos/` beside `modulos/`) are one folder there, and a name both
  // a file and a folder cannot be.
  struct Nome {
    std::string escrito;
    bool pasta;
  };
  std::map<std::string, Nome> por_caixa;
  for (const auto& c : caminhos) {
    const auto partes = nucleo::split(c, "/");
    for (const auto& p : partes)
      if (parte_fora_do_windows(p)) return "o Windows não guarda o nome " + nucleo::repr_texto(c) + " como ele veio";
    std::string caminho;
    for (std::size_t i = 0; i < partes.size(); ++i) {
      caminho += (i ? "/" : "") + partes[i];
      const bool pasta = i + 1 < partes.size();
      const auto [it, novo] = por_caixa.emplace(nucleo::minusculas(caminho), Nome{caminho, pasta});
      if (novo || (it->second.escrito == caminho && it->second.pasta == pasta)) continue;
      if (it->second.pasta != pasta)
        return "o nome " + nucleo::repr_texto(pasta ? caminho : it->second.escrito) +
               " é pasta e arquivo ao mesmo tempo no Windows (" + nucleo::repr_texto(it->second.escrito) + " e " +
               nucleo::repr_texto(caminho) + ")";
      if (pasta)
        return "as pastas " + nucleo::repr_texto(it->second.escrito) + " e " + nucleo::repr_texto(caminho) +
               " são a mesma pasta no Windows (só mudam maiúsculas e minúsculas)";
      return "os nomes " + nucleo::repr_texto(it->second.escrito) + " e " + nucleo::repr_texto(c) +
             " são o mesmo arquivo no Windows (só mudam maiúsculas e minúsculas)";
    }
  }
  return {};
}

fs::path extrair_seguro(std::string_view dados_zip, const fs::path& destino, std::string_view principal,
                        std::int64_t max_arquivos, std::int64_t max_descomprimido,
                        const std::function<HashesEsperados(const DiretorioDoPacote&)>& antes_de_escrever) {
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

  // Every name is judged, and the program root found, from the archive's directory: a package that
  // is refused writes nothing.
  std::vector<std::vector<std::string>> caminhos;
  caminhos.reserve(arquivos.size());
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
    caminhos.push_back(std::move(partes));
  }
  const std::vector<std::string> topo = raiz_pelos_nomes(caminhos, principal);
#ifdef _WIN32
  {
    // Two names Windows takes for one file: the second would write over the first.
    std::vector<std::string> juntos;
    for (const auto& partes : caminhos) juntos.push_back(juntar_partes(partes.begin(), partes.end()));
    if (const std::string recusa = recusa_do_windows(juntos); !recusa.empty())
      throw ErroAtualizacao("o ZIP não serve para o Windows (" + recusa + "); atualização recusada");
  }
#endif
  // Each member's name below the program root; empty for one outside it.
  std::vector<std::string> na_raiz(arquivos.size());
  for (std::size_t i = 0; i < caminhos.size(); ++i) {
    const auto& c = caminhos[i];
    if (c.size() > topo.size() && std::equal(topo.begin(), topo.end(), c.begin()))
      na_raiz[i] = juntar_partes(c.begin() + static_cast<std::ptrdiff_t>(topo.size()), c.end());
  }
  std::optional<HashesEsperados> hashes;
  if (antes_de_escrever) {
    DiretorioDoPacote d;
    for (const auto& n : na_raiz)
      if (!n.empty()) d.arquivos.push_back(n);
    d.ler = [&](std::string_view nome, std::size_t limite) { return ler_da_raiz(zip, arquivos, caminhos, topo, nome, limite); };
    hashes = antes_de_escrever(d);
  }
  const fs::path onde = destino.parent_path().empty() ? fs::path(".") : destino.parent_path();
  fs::create_directories(onde);
  std::error_code ec_espaco;
  const auto espaco = fs::space(onde, ec_espaco);
  if (!ec_espaco && espaco.available < total)
    throw ErroAtualizacao("não há espaço livre no disco para abrir a atualização (precisa de " +
                          std::to_string(total / 1'048'576 + 1) + " MB)");

  // Every member hashed as it is read, before any byte of the package reaches the disk: the first
  // that differs from the proven list stops the unpacking with nothing written.
  if (hashes) {
    for (std::size_t i = 0; i < arquivos.size(); ++i) {
      if (na_raiz[i].empty()) continue;
      const auto it = hashes->find(na_raiz[i]);
      if (it == hashes->end() || hash_do_membro(zip, arquivos[i]) != it->second) throw MembroDiferente{na_raiz[i]};
    }
  }

  fs::create_directories(destino);
  const fs::path raiz = fs::canonical(destino);
  for (std::size_t i = 0; i < arquivos.size(); ++i) {
    const std::string* esperado = nullptr;
    if (hashes) {
      if (na_raiz[i].empty()) continue;
      const auto it = hashes->find(na_raiz[i]);
      if (it == hashes->end()) throw MembroDiferente{na_raiz[i]};
      esperado = &it->second;
    }
    fs::path alvo = destino;
    for (const auto& p : caminhos[i]) alvo /= fs::u8path(p);
    if (!dentro(raiz, fs::weakly_canonical(alvo)) || fs::weakly_canonical(alvo) == raiz)
      throw ErroAtualizacao("o ZIP tenta escrever fora da pasta; atualização recusada");
    fs::create_directories(alvo.parent_path());
    gravar_membro(zip, arquivos[i], alvo, esperado, na_raiz[i]);
  }
  fs::path r = destino;
  for (const auto& p : topo) r /= fs::u8path(p);
  std::error_code ec;
  if (!fs::is_regular_file(r / fs::u8path(std::string(principal)), ec))
    throw ErroAtualizacao("o ZIP não tem o " + std::string(principal) + ": não é o programa");
  return r;
}

}  // namespace atualizador
