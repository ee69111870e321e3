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
// before the tool says it is done. What goes into a package is judged first, before anything of
// it is signed or packed: no file is the key file or holds the secret, the Windows package has
// only names the Windows program takes, and the sizes fit what the program accepts.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "atualizador/pacote.hpp"
#include "atualizador/troca.hpp"
#include "nucleo/arquivos.hpp"
#include "nucleo/cripto.hpp"
#include "nucleo/json.hpp"
#include "nucleo/texto.hpp"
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

// The maker's key as the checks need it: the secret, and the key file's identity on disk.
struct Chave {
  std::string segredo;
  dev_t dispositivo = 0;
  ino_t inode = 0;
};

Chave ler_chave(const fs::path& arquivo) {
  recusar_no_repositorio(arquivo);
  if (!nucleo::arquivo_real(arquivo)) throw Falha("a chave do fabricante " + arquivo.string() + " não é um arquivo");
  Chave c;
  struct stat st {};
  if (::stat(arquivo.c_str(), &st) != 0) throw Falha("não consegui ler a chave do fabricante em " + arquivo.string());
  c.dispositivo = st.st_dev;
  c.inode = st.st_ino;
  try {
    c.segredo = programa::atualizacao::chave_de_hex(nucleo::ler_bytes(arquivo, 4096));
  } catch (const std::exception&) {
    // The reason could quote the file: only the path is said.
    throw Falha("a chave do fabricante em " + arquivo.string() + " não tem 64 dígitos hexadecimais");
  }
  if (c.segredo.size() != 32) throw Falha("a chave do fabricante em " + arquivo.string() + " não tem 64 dígitos hexadecimais");
  return c;
}

bool dentro_de(const fs::path& pasta, const fs::path& caminho) {
  const fs::path p = fs::weakly_canonical(fs::absolute(pasta)), c = fs::weakly_canonical(fs::absolute(caminho));
  auto a = p.begin(), b = c.begin();
  for (; a != p.end() && !a->empty(); ++a, ++b)
    if (b == c.end() || *a != *b) return false;
  return true;
}

// ---- What a package may hold, judged before it is signed or packed

std::string em_mb(std::uint64_t bytes) { return std::to_string((bytes + 1048575) / 1048576) + " MB"; }

// The program folder the maker gave, before it is copied: no file there is the key file itself
// (a copy made by a hard link is the same file), and the count and total size fit the program's
// limits, so nothing big is copied or read for a package that could never be installed.
void conferir_pasta_de_origem(const fs::path& raiz, const Chave& chave, const std::string& so) {
  std::uint64_t total = 0;
  std::int64_t n = 1;  // the signed list the package gets
  std::error_code ec;
  for (fs::recursive_directory_iterator it(raiz, fs::directory_options::none, ec), fim; !ec && it != fim;
       it.increment(ec)) {
    const auto st_link = it->symlink_status(ec);
    if (ec || !fs::is_regular_file(st_link)) continue;  // links are left out of the copy
    struct stat st {};
    if (::lstat(it->path().c_str(), &st) != 0) continue;
    const std::string rel = fs::relative(it->path(), raiz).generic_string();
    if (st.st_dev == chave.dispositivo && st.st_ino == chave.inode)
      throw Falha("o arquivo " + rel + " da pasta do programa para " + so +
                  " é a chave do fabricante; tire-o dali (nada foi assinado)");
    total += static_cast<std::uint64_t>(st.st_size);
    ++n;
  }
  if (ec) throw Falha("não consegui ler a pasta do programa para " + so + " (" + ec.message() + ")");
  if (n > atualizador::MAX_ARQUIVOS_EXE)
    throw Falha("a pasta do programa para " + so + " tem " + std::to_string(n) + " arquivos; o programa aceita até " +
                std::to_string(atualizador::MAX_ARQUIVOS_EXE));
  if (total > static_cast<std::uint64_t>(atualizador::MAX_DESCOMPRIMIDO_EXE))
    throw Falha("a pasta do programa para " + so + " tem " + em_mb(total) + "; o programa aceita até " +
                em_mb(atualizador::MAX_DESCOMPRIMIDO_EXE) + " aberto");
}

// The secret looked for across the pieces of one stream, in each form a text or a file may hold
// it: its 32 bytes; its 64 hex digits in any letter case, also split by blanks, line ends, colons,
// commas, "0x" or "\x", in UTF-16 (every other byte a zero); its base64 (or base64url) at each of
// the three byte alignments, so also as a base64 body that holds it among other bytes (PEM
// PKCS#8, an OpenSSH or JWK key) across line ends; and the base64 of its hex text. Each form is
// matched in a view of the stream that keeps only the characters of that form, whatever the
// boundary of two pieces splits.
class Procura {
 public:
  Procura(const std::string& cru, const std::string& hex) : cru_(cru), hex_(hex) {
    for (const std::string& texto : {cru, hex, nucleo::maiusculas(hex)})
      for (std::size_t j = 0; j < 3; ++j) {
        // `j` bytes of something else before the text in its group of three: the groups made of
        // the text's bytes alone give the same characters whatever those were.
        const std::size_t de = (3 - j) % 3, n = (texto.size() - de) / 3 * 3;
        if (n >= 30) base64_.push_back(nucleo::base64_codificar(texto.substr(de, n)));
      }
    for (const auto& b : base64_) maior_b64_ = std::max(maior_b64_, b.size());
  }
  bool achou(std::string_view pedaco) {
    cru_janela_ += pedaco;
    if (cru_janela_.find(cru_) != std::string::npos) return true;
    cortar(cru_janela_, cru_.size());
    for (char c : pedaco) {
      const unsigned char u = static_cast<unsigned char>(c);
      // Hex digits, a "0x" in front of them dropped. The "x" still belongs to the other views: a
      // base64 text may hold "0x" too.
      const bool prefixo = zero_pendente_ && (c == 'x' || c == 'X');
      if (zero_pendente_ && !prefixo) hex_janela_ += '0';
      zero_pendente_ = !prefixo && c == '0';
      if (!prefixo && !zero_pendente_ && std::isxdigit(u)) hex_janela_ += static_cast<char>(std::tolower(u));
      // Every digit, for a key whose last "0" an "x" follows.
      if (std::isxdigit(u)) digitos_janela_ += static_cast<char>(std::tolower(u));
      // The base64 alphabets, the URL one read as the other.
      if (std::isalnum(u) || c == '+' || c == '/') b64_janela_ += c;
      else if (c == '-') b64_janela_ += '+';
      else if (c == '_') b64_janela_ += '/';
    }
    // A "0" held back (an "x" may follow) may be the last digit the key needs.
    if (zero_pendente_) hex_janela_ += '0';
    const bool no_hex = hex_janela_.find(hex_) != std::string::npos;
    if (zero_pendente_) hex_janela_.pop_back();
    if (no_hex || digitos_janela_.find(hex_) != std::string::npos) return true;
    for (const auto& b : base64_)
      if (b64_janela_.find(b) != std::string::npos) return true;
    cortar(hex_janela_, hex_.size());
    cortar(digitos_janela_, hex_.size());
    cortar(b64_janela_, maior_b64_);
    return false;
  }

 private:
  // What a match still to come may need of what was read: the last `n` - 1 characters.
  static void cortar(std::string& janela, std::size_t n) {
    if (janela.size() >= n) janela.erase(0, janela.size() - (n - 1));
  }
  const std::string& cru_;
  const std::string& hex_;
  std::vector<std::string> base64_;
  std::size_t maior_b64_ = 0;
  std::string cru_janela_, hex_janela_, digitos_janela_, b64_janela_;
  bool zero_pendente_ = false;
};

// A file the tool cannot open to look inside (a damaged or locked archive, one too deep or too big
// once opened): it could hide the key, so it is not packed.
struct NaoAbre {
  std::string motivo;
};

bool comprimido(std::string_view inicio) {
  return inicio.starts_with("PK\x03\x04") || inicio.starts_with("PK\x05\x06") || inicio.starts_with("\x1f\x8b");
}

// The first bytes a file needs to tell its kind by.
constexpr std::size_t INICIO = 10;

// A compressed or archive format the tool does not open: what it holds cannot be looked at, so it
// could hide the key. The name of the format, or nothing.
std::string_view formato_fechado(std::string_view inicio) {
  using namespace std::string_view_literals;
  if (inicio.size() >= 10 && inicio.starts_with("BZh") && inicio[3] >= '1' && inicio[3] <= '9' &&
      (inicio.substr(4, 6) == "1AY&SY"sv || inicio.substr(4, 6) == "\x17\x72\x45\x38\x50\x90"sv))
    return "bzip2";
  if (inicio.starts_with("\x28\xb5\x2f\xfd"sv)) return "zstd";
  if (inicio.starts_with("\xfd" "7zXZ\x00"sv)) return "xz";
  if (inicio.starts_with("7z\xbc\xaf\x27\x1c"sv)) return "7z";
  if (inicio.starts_with("Rar!\x1a\x07"sv)) return "rar";
  if (inicio.starts_with("\x04\x22\x4d\x18"sv)) return "lz4";
  if (inicio.starts_with("LZIP"sv)) return "lzip";
  if (inicio.starts_with("\x1f\x9d"sv) || inicio.starts_with("\x1f\xa0"sv)) return "compress";
  if (inicio.starts_with("MSCF\x00\x00\x00\x00"sv)) return "cab";
  return {};
}

void recusar_fechado(std::string_view inicio) {
  if (const auto f = formato_fechado(inicio); !f.empty())
    throw NaoAbre{"compactado em " + std::string(f) + ", que esta conferência não abre"};
}

// One file read in pieces: whether it holds the secret (its 32 bytes, or its 64 hex digits in any
// letter case; in a ZIP or gzip file also what it holds once opened, archives inside it included),
// and how many bytes it takes once deflated as the package stores it.
class Leitura {
 public:
  explicit Leitura(const std::string& segredo) : cru_(segredo), hex_(nucleo::hex(segredo)) {
    if (deflateInit2(&z_, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
      throw Falha("não consegui preparar a compressão");
  }
  ~Leitura() { deflateEnd(&z_); }
  Leitura(const Leitura&) = delete;
  Leitura& operator=(const Leitura&) = delete;

  // The deflated size of the file; `segredo` true when it holds the secret (reading stops there).
  // Throws NaoAbre for an archive it cannot look into.
  std::uint64_t ler(const fs::path& arquivo, bool& segredo) {
    deflateReset(&z_);
    Procura procura(cru_, hex_);
    std::uint64_t saida = 0;
    std::string inicio;
    segredo = false;
    struct Achou {};
    try {
      nucleo::ler_em_pedacos(arquivo, 1u << 20, [&](std::string_view pedaco) {
        if (inicio.size() < INICIO) inicio.append(pedaco.substr(0, INICIO - inicio.size()));
        if (procura.achou(pedaco)) throw Achou{};
        saida += comprimir(pedaco, Z_NO_FLUSH);
      });
    } catch (const Achou&) {
      segredo = true;
      return saida;
    }
    saida += comprimir({}, Z_FINISH);
    recusar_fechado(inicio);
    if (comprimido(inicio)) {
      // Opened whole, within what the program takes once its package is opened.
      std::uint64_t orcamento = static_cast<std::uint64_t>(atualizador::MAX_DESCOMPRIMIDO_EXE);
      segredo = dentro_guarda(nucleo::ler_bytes(arquivo, atualizador::MAX_DESCOMPRIMIDO_EXE), 1, orcamento);
    }
    return saida;
  }

 private:
  static constexpr int MAX_NIVEIS = 4;

  // Whether the archive `dados` holds the secret once opened, at `nivel` archives deep; what it
  // opens to counts against `orcamento`.
  bool dentro_guarda(const std::string& dados, int nivel, std::uint64_t& orcamento) {
    if (nivel > MAX_NIVEIS) throw NaoAbre{"compactado dentro de compactados demais"};
    if (dados.starts_with("\x1f\x8b")) return gzip_guarda(dados, nivel, orcamento);
    programa::ZipLido zip;
    if (!zip.abrir(dados)) throw NaoAbre{"começa como um ZIP mas não abre"};
    try {
      for (const auto& e : zip.entradas()) {
        if (e.tamanho > orcamento) throw NaoAbre{"aberto passa de " + em_mb(atualizador::MAX_DESCOMPRIMIDO_EXE)};
        orcamento -= e.tamanho;
        Procura procura(cru_, hex_);
        bool achou = false;
        std::string membro;  // kept only when it is an archive itself
        zip.ler_em_pedacos(e, [&](std::string_view pedaco) {
          if (achou) return;
          achou = procura.achou(pedaco);
          if (membro.size() < INICIO || comprimido(membro)) membro.append(pedaco);
        });
        recusar_fechado(membro);
        if (achou || (comprimido(membro) && dentro_guarda(membro, nivel + 1, orcamento))) return true;
      }
    } catch (const programa::ErroZip& e) {
      throw NaoAbre{std::string("um arquivo dentro dele não abre (") + e.what() + ")"};
    }
    return false;
  }

  bool gzip_guarda(const std::string& dados, int nivel, std::uint64_t& orcamento) {
    z_stream in{};
    if (inflateInit2(&in, 16 + MAX_WBITS) != Z_OK) throw Falha("não consegui preparar a descompressão");
    struct Fim {
      z_stream& z;
      ~Fim() { inflateEnd(&z); }
    } fim{in};
    in.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(dados.data()));
    in.avail_in = static_cast<uInt>(dados.size());
    Procura procura(cru_, hex_);
    std::string aberto;  // kept only when it is an archive itself
    while (true) {
      in.next_out = buf_;
      in.avail_out = sizeof buf_;
      const int r = inflate(&in, Z_NO_FLUSH);
      if (r != Z_OK && r != Z_STREAM_END) throw NaoAbre{"começa como um gzip mas não abre"};
      const std::string_view pedaco(reinterpret_cast<const char*>(buf_), sizeof buf_ - in.avail_out);
      if (pedaco.size() > orcamento) throw NaoAbre{"aberto passa de " + em_mb(atualizador::MAX_DESCOMPRIMIDO_EXE)};
      orcamento -= pedaco.size();
      if (procura.achou(pedaco)) return true;
      if (aberto.size() < INICIO || comprimido(aberto)) aberto.append(pedaco);
      if (r != Z_STREAM_END) continue;
      // gzip opens members written one after another as one text.
      if (in.avail_in < 2 || in.next_in[0] != 0x1f || in.next_in[1] != 0x8b) break;
      inflateReset(&in);
    }
    recusar_fechado(aberto);
    return comprimido(aberto) && dentro_guarda(aberto, nivel + 1, orcamento);
  }

  std::uint64_t comprimir(std::string_view dados, int fim) {
    z_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(dados.data()));
    z_.avail_in = static_cast<uInt>(dados.size());
    std::uint64_t n = 0;
    int r;
    do {
      z_.next_out = buf_;
      z_.avail_out = sizeof buf_;
      r = deflate(&z_, fim);
      n += sizeof buf_ - z_.avail_out;
    } while (z_.avail_out == 0 || (fim == Z_FINISH && r != Z_STREAM_END));
    return n;
  }
  z_stream z_{};
  Bytef buf_[1u << 16];
  std::string cru_, hex_;
};

// The files that go into a package, one by one: none holds the secret, and the ZIP they make fits
// the size the program downloads. Nothing is packed before this passes.
void conferir_conteudo(const fs::path& raiz, const std::vector<std::string>& nomes, const Chave& chave,
                       const std::string& so) {
  if (static_cast<std::int64_t>(nomes.size()) + 1 > atualizador::MAX_ARQUIVOS_EXE)
    throw Falha("o pacote para " + so + " teria " + std::to_string(nomes.size() + 1) +
                " arquivos; o programa aceita até " + std::to_string(atualizador::MAX_ARQUIVOS_EXE));
  Leitura leitura(chave.segredo);
  std::uint64_t previsto = 22;  // the archive's closing record
  for (const auto& rel : nomes) {
    bool segredo = false;
    std::uint64_t n = 0;
    try {
      n = leitura.ler(raiz / fs::u8path(rel), segredo);
    } catch (const NaoAbre& e) {
      throw Falha("o arquivo " + rel + " do pacote para " + so + " não abre para a conferência da chave do fabricante (" +
                  e.motivo + "); tire-o da pasta (nada foi assinado)");
    }
    if (segredo)
      throw Falha("o arquivo " + rel + " do pacote para " + so +
                  " guarda a chave privada do fabricante; tire-o da pasta (nada foi assinado)");
    // Each entry's two headers, its name twice and its extra fields.
    previsto += n + 128 + 2 * rel.size();
    if (previsto > static_cast<std::uint64_t>(programa::presenca::MAX_BYTES_ZIP))
      throw Falha("o pacote para " + so + " passaria de " + em_mb(programa::presenca::MAX_BYTES_ZIP) +
                  " comprimido, o que o programa aceita (" + rel + " já não cabe); nada foi assinado");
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

// The files are read from disk as the archive closes, never held whole.
std::string zip_do_programa(const fs::path& raiz) {
  programa::ZipNovo z;
  std::vector<std::string> nomes = integ::_todos_os_arquivos(raiz);
  nomes.emplace_back(integ::INTEGRIDADE_EXE_ARQ);
  for (const auto& rel : nomes) {
    const fs::path p = raiz / fs::u8path(rel);
    const bool exec = (fs::status(p).permissions() & fs::perms::owner_exec) != fs::perms::none;
    z.adicionar_arquivo("Vantiro/" + rel, p, exec ? 0100755u : 0100644u);
  }
  return z.fechar();
}

struct Sistema {
  std::string nome;       // windows, linux
  std::string principal;  // the main executable's name
  std::string exe_trocador;
  bool windows = false;  // judged by the Windows program's name rules
};

// Everything a package of this folder would hold, judged before anything is signed or packed.
void conferir_pacote(const Sistema& so, const fs::path& raiz, const Chave& chave) {
  std::error_code ec;
  if (!fs::is_regular_file(raiz / so.principal, ec) ||
      !fs::is_regular_file(raiz / "trocador" / so.exe_trocador, ec))
    throw Falha("a pasta do programa para " + so.nome + " não tem o " + so.principal + " e o trocador/" +
                so.exe_trocador);
  const std::vector<std::string> nomes = integ::_todos_os_arquivos(raiz);
  if (so.windows) {
    std::vector<std::string> todos = nomes;
    todos.emplace_back(integ::INTEGRIDADE_EXE_ARQ);
    if (const std::string recusa = atualizador::recusa_do_windows(todos); !recusa.empty())
      throw Falha("o pacote para windows não serve para o programa do Windows: " + recusa + " (nada foi assinado)");
  }
  conferir_conteudo(raiz, nomes, chave, so.nome);
}

// Signs and packs the folder into `prontos`, checked as the program will check it; the line that
// tells the maker where it went.
std::string montar_pacote(const Sistema& so, const fs::path& raiz, const Chave& chave, const std::string& versao,
                          const fs::path& prontos, const fs::path& saida, const fs::path& trabalho) {
  const std::string& segredo = chave.segredo;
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
  atualizador::_rmtree(conferir);

  const std::string nome = "Vantiro-" + versao + "-" + so.nome;
  json man = json::object();
  man["versao"] = versao;
  man["data"] = notas["data"];
  man["titulo"] = notas["titulo"];
  man["novidades"] = notas["novidades"];
  man["zip"] = "/v1/zip/" + versao;
  man["sha256"] = sha;
  man["bytes"] = zip.size();
  nucleo::escrever_atomico(prontos / (nome + ".zip"), zip, {.modo_texto = false});
  nucleo::escrever_atomico(prontos / (nome + ".json"),
                           nucleo::dumps(json{{"manifesto", man}, {"assinatura", selo}}, nucleo::ESTILO_ARQUIVO),
                           {.modo_texto = false});
  return so.nome + ": " + (saida / (nome + ".zip")).string() + " (" + std::to_string(zip.size()) + " bytes, sha256 " +
         sha + ")";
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
  const Chave k = ler_chave(*chave);
  const std::string versao(nucleo::VERSAO_PROGRAMA);
  const fs::path destino = fs::absolute(*saida);
  std::error_code ec;
  // The work folder would be copied into itself, again and again, until the path is too long.
  if (linux_ && dentro_de(*linux_, destino))
    throw Falha("a pasta de saída " + destino.string() + " fica dentro da pasta do programa " +
                fs::absolute(*linux_).string() + "; escolha uma fora dela");
  if (linux_) {
    if (!nucleo::pasta_real(*linux_)) throw Falha("a pasta do programa para linux " + *linux_ + " não é uma pasta");
    conferir_pasta_de_origem(*linux_, k, "linux");
  }
  if (fs::exists(fs::symlink_status(destino, ec)) && !(fs::is_directory(fs::symlink_status(destino, ec)) && fs::is_empty(destino, ec)))
    throw Falha("a pasta de saída " + destino.string() + " já existe e não está vazia");
  fs::create_directories(destino);
  const fs::path trabalho = destino / ".trabalho", prontos = trabalho / "prontos";
  fs::remove_all(trabalho);
  fs::create_directories(prontos);
  const Sistema win{"windows", "Vantiro.exe", "trocador.exe", true}, lin{"linux", "vantiro", "trocador", false};
  std::vector<std::string> linhas;
  try {
    // The packages are made from copies: what the maker built stays as it was. Both are judged
    // before either is signed, and both reach the output folder only when both are made.
    std::optional<fs::path> raiz_win, raiz_lin;
    if (windows) {
      raiz_win = atualizador::extrair_seguro(nucleo::ler_bytes(*windows, atualizador::MAX_ZIP_EXE),
                                             trabalho / "windows", "Vantiro.exe", atualizador::MAX_ARQUIVOS_EXE,
                                             atualizador::MAX_DESCOMPRIMIDO_EXE);
      conferir_pacote(win, *raiz_win, k);
    }
    if (linux_) {
      raiz_lin = trabalho / "linux";
      atualizador::copiar_pasta(*linux_, *raiz_lin);
      conferir_pacote(lin, *raiz_lin, k);
    }
    if (raiz_win) linhas.push_back(montar_pacote(win, *raiz_win, k, versao, prontos, destino, trabalho));
    if (raiz_lin) linhas.push_back(montar_pacote(lin, *raiz_lin, k, versao, prontos, destino, trabalho));
    for (const auto& e : fs::directory_iterator(prontos)) fs::rename(e.path(), destino / e.path().filename());
  } catch (...) {
    fs::remove_all(trabalho, ec);
    throw;
  }
  fs::remove_all(trabalho, ec);
  for (const auto& l : linhas) std::cout << l << "\n";
  std::cout << "versão " << versao << " assinada; chave pública " << publica_em_hex(k.segredo) << "\n";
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
