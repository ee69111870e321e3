// The maker's release tool, on the program's own code: from the Windows ZIP and the Linux program
// folder of this version it writes, for each, the package with its signed file list inside and
// the sealed manifest the update service answers with. The maker's private key is read from a
// file outside the repository; it is never printed, logged or copied.
//
//   vantiro_lancar gerar-chave ~/.vantiro/chave-fabricante.txt
//   vantiro_lancar --chave ~/.vantiro/chave-fabricante.txt --windows build-win/Vantiro-1.50.2-windows.zip
//                  --linux build-programa/Vantiro --saida /tmp/lancamento-1.50.2      (one line)
//
// Each package: Vantiro-<versão>-<sistema>.zip; its manifest: Vantiro-<versão>-<sistema>.json,
// {"manifesto": {versao, data, titulo, novidades, zip, sha256, bytes}, "assinatura": ...}.
// Both are checked as the program will check them (the list under the public key, the seal)
// before the tool says it is done.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "atualizador/pacote.hpp"
#include "atualizador/troca.hpp"
#include "nucleo/arquivos.hpp"
#include "nucleo/cripto.hpp"
#include "nucleo/json.hpp"
#include "nucleo/versao.hpp"
#include "programa/atualizacao/chave.hpp"
#include "programa/atualizacao/ed25519.hpp"
#include "programa/atualizacao/integridade.hpp"
#include "programa/atualizacao/presenca.hpp"
#include "programa/dados/zip_memoria.hpp"

namespace lancar {

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;
namespace integ = programa::integridade;

struct Falha : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Inside the repository a key could be committed by mistake: it never lives there.
void recusar_no_repositorio(const fs::path& arquivo) {
  const fs::path repo = fs::weakly_canonical(VANTIRO_FONTES_LANCAR);
  const fs::path alvo = fs::weakly_canonical(fs::absolute(arquivo));
  auto r = repo.begin();
  auto a = alvo.begin();
  for (; r != repo.end() && a != alvo.end() && *r == *a; ++r, ++a) {
  }
  if (r == repo.end())
    throw Falha("a chave do fabricante não pode ficar dentro do repositório (" + repo.string() +
                "); guarde-a fora dele, por exemplo em ~/.vantiro/");
}

std::string publica_em_hex(const std::string& segredo) { return nucleo::hex(programa::ed25519::chave_publica(segredo)); }

int gerar_chave(const fs::path& arquivo) {
  recusar_no_repositorio(arquivo);
  std::error_code ec;
  if (fs::exists(fs::symlink_status(arquivo, ec))) throw Falha("já existe " + arquivo.string() + "; nada foi mudado");
  if (!arquivo.parent_path().empty()) fs::create_directories(arquivo.parent_path());
  const std::string segredo = nucleo::bytes_aleatorios(32);
  const std::string texto = nucleo::hex(segredo) + "\n";
  // Only the owner may read it; O_EXCL never writes over (or through) what is there.
  const int fd = ::open(arquivo.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) throw Falha("não consegui criar " + arquivo.string());
  const bool ok = ::write(fd, texto.data(), texto.size()) == static_cast<ssize_t>(texto.size()) && ::fsync(fd) == 0;
  ::close(fd);
  if (!ok) throw Falha("não consegui gravar " + arquivo.string());
  std::cout << "chave do fabricante criada em " << arquivo.string() << " (só o dono lê)\n"
            << "chave pública (VANTIRO_CHAVE_ATUALIZACAO): " << publica_em_hex(segredo) << "\n";
  return 0;
}

std::string ler_segredo(const fs::path& arquivo) {
  recusar_no_repositorio(arquivo);
  if (!nucleo::arquivo_real(arquivo)) throw Falha("a chave do fabricante " + arquivo.string() + " não é um arquivo");
  std::string texto;
  try {
    texto = nucleo::ler_bytes(arquivo, 4096);
    return programa::atualizacao::chave_de_hex(texto);
  } catch (const std::exception&) {
    // The reason could quote the file: only the path is said.
    throw Falha("a chave do fabricante em " + arquivo.string() + " não tem 64 dígitos hexadecimais");
  }
}

// What the folder's release notes say of this version, for the manifest.
json notas_da_versao(const fs::path& raiz, const std::string& versao) {
  json r = {{"data", ""}, {"titulo", ""}, {"novidades", json::array()}};
  try {
    const json lista = nucleo::ler_json(nucleo::ler_bytes(raiz / "novidades.json", 1u << 20));
    for (const auto& e : lista) {
      if (!e.is_object() || e.value("versao", json()) != versao) continue;
      r["data"] = e.value("data", json(""));
      r["titulo"] = e.value("titulo", json(""));
      if (auto it = e.find("itens"); it != e.end() && it->is_array()) r["novidades"] = *it;
      return r;
    }
  } catch (const std::exception&) {
  }
  throw Falha("o novidades.json de " + raiz.string() + " não tem a versão " + versao);
}

std::string zip_do_programa(const fs::path& raiz) {
  programa::ZipNovo z;
  std::vector<std::string> nomes = integ::_todos_os_arquivos(raiz);
  nomes.emplace_back(integ::INTEGRIDADE_EXE_ARQ);
  for (const auto& rel : nomes) {
    const fs::path p = raiz / fs::u8path(rel);
    const bool exec = (fs::status(p).permissions() & fs::perms::owner_exec) != fs::perms::none;
    z.adicionar("Vantiro/" + rel, nucleo::ler_bytes(p, 1u << 30), exec ? 0100755u : 0100644u);
  }
  return z.fechar();
}

struct Sistema {
  std::string nome;       // windows, linux
  std::string principal;  // the main executable's name
  std::string exe_trocador;
};

void fazer_pacote(const Sistema& so, const fs::path& raiz, const std::string& segredo, const std::string& versao,
                  const fs::path& saida, const fs::path& trabalho) {
  std::error_code ec;
  if (!fs::is_regular_file(raiz / so.principal, ec) ||
      !fs::is_regular_file(raiz / "trocador" / so.exe_trocador, ec))
    throw Falha("a pasta do programa para " + so.nome + " não tem o " + so.principal + " e o trocador/" +
                so.exe_trocador);
  const json notas = notas_da_versao(raiz, versao);
  integ::gravar_integridade_exe(raiz, segredo, versao);
  const std::string zip = zip_do_programa(raiz);
  if (static_cast<std::int64_t>(zip.size()) > programa::presenca::MAX_BYTES_ZIP)
    throw Falha("o pacote para " + so.nome + " passa do tamanho que o programa aceita");
  const std::string sha = nucleo::hex(nucleo::sha256(zip));
  const std::string selo = programa::presenca::assinar_manifesto(segredo, versao, sha, json(zip.size()));

  // Checked as the program will: unpacked safely, the list under the public key, the seal.
  const std::string publica = programa::ed25519::chave_publica(segredo);
  const fs::path conferir = trabalho / ("conferir-" + so.nome);
  const fs::path aberto = atualizador::extrair_seguro(zip, conferir, so.principal, atualizador::MAX_ARQUIVOS_EXE,
                                                      atualizador::MAX_DESCOMPRIMIDO_EXE);
  const auto v = integ::verificar_integridade_exe(aberto, publica);
  if (!v.ok || v.versao != versao) throw Falha("a lista assinada do pacote para " + so.nome + " não confere");
  if (!programa::presenca::conferir_manifesto(publica, versao, sha, json(zip.size()), selo))
    throw Falha("o lacre do manifesto para " + so.nome + " não confere");

  const std::string nome = "Vantiro-" + versao + "-" + so.nome;
  json man = json::object();
  man["versao"] = versao;
  man["data"] = notas["data"];
  man["titulo"] = notas["titulo"];
  man["novidades"] = notas["novidades"];
  man["zip"] = "/v1/zip/" + versao;
  man["sha256"] = sha;
  man["bytes"] = zip.size();
  nucleo::escrever_atomico(saida / (nome + ".zip"), zip, {.modo_texto = false});
  nucleo::escrever_atomico(saida / (nome + ".json"),
                           nucleo::dumps(json{{"manifesto", man}, {"assinatura", selo}}, nucleo::ESTILO_ARQUIVO),
                           {.modo_texto = false});
  std::cout << so.nome << ": " << (saida / (nome + ".zip")).string() << " (" << zip.size() << " bytes, sha256 " << sha
            << ")\n";
}

int lancar(const std::map<std::string, std::string>& o) {
  auto valor = [&](const char* k) -> std::optional<std::string> {
    auto it = o.find(k);
    if (it == o.end() || it->second.empty()) return std::nullopt;
    return it->second;
  };
  const auto chave = valor("--chave"), saida = valor("--saida"), windows = valor("--windows"), linux_ = valor("--linux");
  if (!chave || !saida || (!windows && !linux_))
    throw Falha("use: vantiro_lancar --chave ARQUIVO --saida PASTA [--windows ZIP] [--linux PASTA]");
  const std::string segredo = ler_segredo(*chave);
  const std::string versao(nucleo::VERSAO_PROGRAMA);
  const fs::path destino = fs::absolute(*saida);
  std::error_code ec;
  if (fs::exists(fs::symlink_status(destino, ec)) && !(fs::is_directory(fs::symlink_status(destino, ec)) && fs::is_empty(destino, ec)))
    throw Falha("a pasta de saída " + destino.string() + " já existe e não está vazia");
  fs::create_directories(destino);
  const fs::path trabalho = destino / ".trabalho";
  fs::remove_all(trabalho);
  fs::create_directories(trabalho);
  try {
    // The packages are made from copies: what the maker built stays as it was.
    if (windows) {
      const fs::path raiz = atualizador::extrair_seguro(nucleo::ler_bytes(*windows, atualizador::MAX_ZIP_EXE),
                                                        trabalho / "windows", "Vantiro.exe",
                                                        atualizador::MAX_ARQUIVOS_EXE,
                                                        atualizador::MAX_DESCOMPRIMIDO_EXE);
      fazer_pacote({"windows", "Vantiro.exe", "trocador.exe"}, raiz, segredo, versao, destino, trabalho);
    }
    if (linux_) {
      atualizador::copiar_pasta(*linux_, trabalho / "linux");
      fazer_pacote({"linux", "vantiro", "trocador"}, trabalho / "linux", segredo, versao, destino, trabalho);
    }
  } catch (...) {
    fs::remove_all(trabalho, ec);
    throw;
  }
  fs::remove_all(trabalho, ec);
  std::cout << "versão " << versao << " assinada; chave pública " << publica_em_hex(segredo) << "\n";
  return 0;
}

}  // namespace lancar

int main(int argc, char** argv) {
  try {
    std::vector<std::string> a(argv + 1, argv + argc);
    if (a.size() == 2 && a[0] == "gerar-chave") return lancar::gerar_chave(a[1]);
    std::map<std::string, std::string> o;
    for (std::size_t i = 0; i + 1 < a.size(); i += 2) o[a[i]] = a[i + 1];
    if (a.size() % 2 != 0) throw lancar::Falha("falta o valor de " + a.back());
    return lancar::lancar(o);
  } catch (const std::exception& e) {
    std::cerr << "vantiro_lancar: " << e.what() << "\n";
    return 1;
  }
}
