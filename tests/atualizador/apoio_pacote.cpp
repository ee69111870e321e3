#include "apoio_pacote.hpp"

#include <cstdlib>
#include <stdexcept>

#include <zip.h>

#include <fstream>
#include <stdexcept>

#include "apoio/processo.hpp"
#include "nucleo/arquivos.hpp"
#include "nucleo/cripto.hpp"
#include "programa/atualizacao/ed25519.hpp"
#include "programa/atualizacao/integridade.hpp"
#include "programa/atualizacao/presenca.hpp"

namespace apoio_pacote {

Chaves chaves_novas() {
  Chaves c;
  c.segredo = nucleo::bytes_aleatorios(32);
  c.publica = programa::ed25519::chave_publica(c.segredo);
  return c;
}

std::string montar_zip(const std::vector<Entrada>& entradas) {
  zip_error_t e;
  zip_error_init(&e);
  zip_source_t* src = zip_source_buffer_create(nullptr, 0, 0, &e);
  zip_t* z = zip_open_from_source(src, ZIP_TRUNCATE, &e);
  zip_error_fini(&e);
  if (!z) throw std::runtime_error("zip");
  zip_source_keep(src);
  for (const auto& en : entradas) {
    zip_source_t* s = zip_source_buffer(z, en.dados.data(), en.dados.size(), 0);
    const zip_int64_t i = zip_file_add(z, en.nome.c_str(), s, ZIP_FL_ENC_RAW | ZIP_FL_OVERWRITE);
    if (i < 0) throw std::runtime_error(zip_strerror(z));
    zip_file_set_external_attributes(z, static_cast<zip_uint64_t>(i), 0, ZIP_OPSYS_UNIX, en.modo << 16);
  }
  if (zip_close(z) != 0) throw std::runtime_error("zip_close");
  std::string out;
  zip_source_open(src);
  char buf[65536];
  zip_int64_t n;
  while ((n = zip_source_read(src, buf, sizeof buf)) > 0) out.append(buf, static_cast<std::size_t>(n));
  zip_source_close(src);
  zip_source_free(src);
  return out;
}

std::string estragar_membro(std::string zip, const std::string& nome) {
  const std::string assinatura("PK\x03\x04", 4);
  auto u16 = [&](std::size_t o) {
    return std::size_t(static_cast<unsigned char>(zip.at(o))) | std::size_t(static_cast<unsigned char>(zip.at(o + 1))) << 8;
  };
  for (std::size_t i = zip.find(assinatura); i != std::string::npos; i = zip.find(assinatura, i + 4)) {
    const std::size_t n = u16(i + 26), extra = u16(i + 28);
    if (zip.compare(i + 30, n, nome) != 0) continue;
    const std::size_t dados = i + 30 + n + extra;
    for (std::size_t j = 0; j < 16; ++j) zip.at(dados + 4 + j) = static_cast<char>(zip.at(dados + 4 + j) ^ 0x5a);
    return zip;
  }
  throw std::runtime_error("membro não achado: " + nome);
}

void montar_programa(const fs::path& pasta, const Programa& p, const std::string& segredo) {
#ifdef _WIN32
  const std::string exe = "Vantiro.exe", troc = "trocador.exe";
#else
  const std::string exe = "vantiro", troc = "trocador";
#endif
  fs::create_directories(pasta);
  apoio::copiar_por_cima(PROGRAMA_FALSO, pasta / exe);
  if (p.trocador) {
    fs::create_directories(pasta / "trocador");
    apoio::copiar_por_cima(TROCADOR_RAPIDO, pasta / "trocador" / troc);
  }
  std::ofstream(pasta / "versao.txt") << p.versao << "\n";
  std::ofstream(pasta / "autoteste.txt") << p.autoteste << "\n";
  for (const auto& e : p.extras) {
    fs::create_directories((pasta / e.nome).parent_path());
    std::ofstream(pasta / e.nome, std::ios::binary) << e.dados;
  }
  if (p.assinar) programa::integridade::gravar_integridade_exe(pasta, segredo, p.versao);
}

std::string zip_da_pasta(const fs::path& pasta, const std::string& topo) {
  std::vector<Entrada> entradas;
  for (const auto& e : fs::recursive_directory_iterator(pasta)) {
    if (!e.is_regular_file()) continue;
    std::string rel = fs::relative(e.path(), pasta).generic_string();
    const bool exec = (e.status().permissions() & fs::perms::owner_exec) != fs::perms::none;
    entradas.push_back({topo.empty() ? rel : topo + "/" + rel, nucleo::ler_bytes(e.path(), 1u << 30),
                        exec ? 0100755u : 0100644u});
  }
  return montar_zip(entradas);
}

json manifesto(const std::string& zip, const std::string& versao, const std::string& url, const std::string& segredo,
               bool servidor) {
  const std::string sha = nucleo::hex(nucleo::sha256(zip));
  json m = json::object();
  m["versao"] = versao;
  m["zip"] = url;
  m["sha256"] = sha;
  m["bytes"] = zip.size();
  m["assinatura"] = programa::presenca::assinar_manifesto(segredo, versao, sha, json(zip.size()));
  if (servidor) m["servidor"] = true;
  return m;
}

Certificado certificado_localhost(const fs::path& pasta) {
  Certificado c{pasta / "cert.pem", pasta / "chave.pem"};
  const std::string cmd = "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=localhost "
                          "-addext subjectAltName=DNS:localhost -keyout '" + c.chave.string() + "' -out '" +
                          c.cert.string() + "' >/dev/null 2>&1";
  if (std::system(cmd.c_str()) != 0) throw std::runtime_error("openssl req falhou");
  return c;
}

}  // namespace apoio_pacote
