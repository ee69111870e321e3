// ZIP archives read from and built in memory (libzip), for the pieces that hand archives around
// as bytes: the settings backup, the Bedrock pack.
//
//   programa::ZipLido z;
//   if (!z.abrir(bytes)) ...;                         // not a ZIP archive
//   for (auto& e : z.entradas()) use(e.nome, z.ler(e));
//   programa::ZipNovo novo;                            // every entry deflate-compressed
//   novo.adicionar("manifest.json", texto);
//   std::string arquivo = novo.fechar();
//   programa::ZipNovo em_disco(falhas, destino);      // written to a file, never held whole
//   em_disco.adicionar_do_disco("sons/x.mp3", caminho, tamanho);
//   em_disco.fechar_no_arquivo();
//
// Failures are thrown through `FalhasZip::lancar` with the caller's own texts, so each piece keeps
// its own error type and messages.
#pragma once
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

struct zip;
struct zip_source;

namespace programa {

struct ErroZip : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct FalhasZip {
  // "<danificado>: entrada ilegível", "<danificado> (<entrada>): <motivo>"
  std::string danificado = "o arquivo ZIP está danificado";
  // "<montar>: <motivo>"
  std::string montar = "não consegui montar o arquivo ZIP";
  std::string ler_montado = "não consegui ler o arquivo ZIP montado";
  // Throws the caller's error with the text (default: ErroZip).
  std::function<void(const std::string&)> lancar;
  [[noreturn]] void falhar(const std::string& texto) const;
};

struct EntradaZip {
  std::string nome;
  std::uint64_t indice = 0;
  std::uint64_t tamanho = 0;  // uncompressed, as the archive's directory declares it
  // The name as the ZIP format prescribes it: UTF-8 when the entry says so (flag bit 11), code
  // page 437 otherwise; and the stored bytes themselves.
  std::string nome_zip, nome_bruto;
  bool utf8 = false;
  std::uint32_t modo = 0;  // upper half of the external attributes: a Unix file mode
  std::uint32_t crc = 0;
};

class ZipLido {
 public:
  explicit ZipLido(FalhasZip falhas = {});
  ~ZipLido();
  ZipLido(ZipLido&&) noexcept;
  ZipLido& operator=(ZipLido&&) noexcept;
  // False when the bytes are not a ZIP archive. The bytes must outlive this reader.
  bool abrir(std::string_view dados);
  // The entries in archive order; folder entries (names ending in "/") only when asked.
  std::vector<EntradaZip> entradas(bool com_pastas = false) const;
  // The whole content, never more than the declared size, with its checksum verified.
  std::string ler(const EntradaZip& e) const;
  // The same content handed over in pieces of at most 64 KiB, counted against the declared size
  // (never more is delivered; a member that holds less or more fails).
  void ler_em_pedacos(const EntradaZip& e, const std::function<void(std::string_view)>& receber) const;

 private:
  FalhasZip falhas_;
  struct Fechar {
    void operator()(zip* z) const;
  };
  std::unique_ptr<zip, Fechar> zip_;
};

class ZipNovo {
 public:
  explicit ZipNovo(FalhasZip falhas = {});
  // An archive written to the file `destino` when it is closed (libzip writes a temporary beside
  // it and renames it into place), so that the archive is never held in memory.
  ZipNovo(FalhasZip falhas, const std::filesystem::path& destino);
  ~ZipNovo();
  ZipNovo(const ZipNovo&) = delete;
  ZipNovo& operator=(const ZipNovo&) = delete;
  // A deflate-compressed entry (default level) dated now; with `modo_unix` (a file mode such as
  // 0100755) the entry carries it, so the executables keep the mark that lets them run.
  void adicionar(const std::string& nome, std::string conteudo, std::uint32_t modo_unix = 0);
  // The same for a file on disk, read only when the archive is closed and never held whole.
  void adicionar_arquivo(const std::string& nome, const std::filesystem::path& caminho, std::uint32_t modo_unix = 0);
  // A deflate-compressed entry dated now with exactly the `tamanho` bytes of the file `caminho`,
  // read in pieces when the archive is closed: a file that is then no longer a real file (a link
  // put in its place) or holds more or fewer bytes fails the archive.
  void adicionar_do_disco(const std::string& nome, const std::filesystem::path& caminho, std::uint64_t tamanho);
  // Closes the archive and answers its bytes (an archive in memory).
  std::string fechar();
  // Closes an archive written to its file.
  void fechar_no_arquivo();

 private:
  [[noreturn]] void falhar();
  void adicionar_fonte(const std::string& nome, zip_source* fonte, std::uint32_t modo_unix);
  FalhasZip falhas_;
  zip_source* src_ = nullptr;
  zip* zip_ = nullptr;
  std::deque<std::string> conteudos_;  // libzip reads them when the archive is closed
};

}  // namespace programa
