/*
 * Reads and builds ZIP archives through libzip, with failure texts and the exception type supplied
 * by the caller in a FalhasZip. Reading goes from abrir to entradas, whose records then tell ler
 * or ler_em_pedacos which entry to unpack and how many bytes it must yield. Building only
 * registers sources while entries are added; their bytes are read and compressed when fechar or
 * fechar_no_arquivo closes the archive. Whatever a source points at must therefore last until that
 * close, and nothing can be added after it.
 */
#include "programa/dados/zip_memoria.hpp"

#include <zip.h>

#include <algorithm>
#include <ctime>
#include <fstream>

#include "nucleo/arquivos.hpp"

namespace programa {

// Never returns: lancar normally throws the caller's own exception, and ErroZip covers an empty
// lancar or one that comes back. Callers rely on this and go on without a return after it.
void FalhasZip::falhar(const std::string& texto) const {
  if (lancar) lancar(texto);
  throw ErroZip(texto);
}

// Discarding closes the archive without writing anything, and also frees the source it was opened
// from.
void ZipLido::Fechar::operator()(zip* z) const { zip_discard(z); }

ZipLido::ZipLido(FalhasZip falhas) : falhas_(std::move(falhas)) {}
ZipLido::~ZipLido() = default;
ZipLido::ZipLido(ZipLido&&) noexcept = default;
ZipLido& ZipLido::operator=(ZipLido&&) noexcept = default;

// The bytes are not copied (the 0 leaves them with the caller), so `dados` must outlive every
// later entradas or ler on this object.
bool ZipLido::abrir(std::string_view dados) {
  zip_error_t e;
  zip_error_init(&e);
  zip_source_t* src = zip_source_buffer_create(dados.data(), dados.size(), 0, &e);
  zip_error_fini(&e);
  if (!src) return false;
  zip_error_init(&e);
  zip_t* z = zip_open_from_source(src, ZIP_RDONLY, &e);
  zip_error_fini(&e);
  if (!z) {
    // A failed open leaves the source with us; after a successful one the archive owns it, and
    // freeing it here would free it twice.
    zip_source_free(src);
    return false;
  }
  zip_.reset(z);
  return true;
}

std::vector<EntradaZip> ZipLido::entradas(bool com_pastas) const {
  std::vector<EntradaZip> out;
  const zip_int64_t n = zip_get_num_entries(zip_.get(), 0);
  for (zip_int64_t i = 0; i < n; ++i) {
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(zip_.get(), static_cast<zip_uint64_t>(i), 0, &st) != 0 || !st.name)
      falhas_.falhar(falhas_.danificado + ": entrada ilegível");
    std::string nome = st.name;
    // Folder entries end in "/". Skipping them makes positions in the result differ from positions
    // in the archive, which is why `indice` keeps the latter for ler.
    if (!com_pastas && !nome.empty() && nome.back() == '/') continue;
    EntradaZip e;
    e.nome = std::move(nome);
    e.indice = static_cast<std::uint64_t>(i);
    // A size the archive does not state counts as 0, so ler then accepts the entry only if it
    // really is empty.
    e.tamanho = (st.valid & ZIP_STAT_SIZE) ? static_cast<std::uint64_t>(st.size) : 0;
    const char* estrito = zip_get_name(zip_.get(), static_cast<zip_uint64_t>(i), ZIP_FL_ENC_STRICT);
    const char* bruto = zip_get_name(zip_.get(), static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW);
    if (!estrito || !bruto) falhas_.falhar(falhas_.danificado + ": entrada ilegível");
    e.nome_zip = estrito;
    e.nome_bruto = bruto;
    // Code page 437 turns every byte past ASCII into two or three: an unchanged name with such
    // bytes was taken as UTF-8.
    e.utf8 = e.nome_zip == e.nome_bruto;
    zip_uint8_t so = 0;
    zip_uint32_t atributos = 0;
    if (zip_file_get_external_attributes(zip_.get(), static_cast<zip_uint64_t>(i), 0, &so, &atributos) == 0)
      e.modo = atributos >> 16;
    if (st.valid & ZIP_STAT_CRC) e.crc = st.crc;
    out.push_back(std::move(e));
  }
  return out;
}

// Memory for the declared size is taken before any content is read, so a caller handling outside
// archives bounds e.tamanho first, as conferir_em does.
std::string ZipLido::ler(const EntradaZip& e) const {
  const std::string onde = falhas_.danificado + " (" + e.nome + "): ";
  zip_file_t* f = zip_fopen_index(zip_.get(), e.indice, 0);
  if (!f) falhas_.falhar(onde + zip_strerror(zip_.get()));
  // Closes the entry on the throwing paths below too.
  std::unique_ptr<zip_file_t, int (*)(zip_file_t*)> guarda(f, zip_fclose);
  std::string out(static_cast<std::size_t>(e.tamanho), '\0');
  zip_uint64_t feito = 0;
  while (feito < e.tamanho) {
    // One read may bring less than was asked, so the loop goes on from `feito` until the declared
    // size is reached.
    const zip_int64_t n = zip_fread(f, out.data() + feito, e.tamanho - feito);
    if (n < 0) falhas_.falhar(onde + zip_file_strerror(f));
    if (n == 0) falhas_.falhar(onde + "conteúdo menor que o declarado");
    feito += static_cast<zip_uint64_t>(n);
  }
  // The end of the entry is where its checksum is verified; anything past the declared size is
  // an archive that lies about it.
  char extra;
  const zip_int64_t n = zip_fread(f, &extra, 1);
  if (n < 0) falhas_.falhar(onde + zip_file_strerror(f));
  if (n > 0) falhas_.falhar(onde + "conteúdo maior que o declarado");
  return out;
}

// Same checks as ler with one 64 KB buffer: 150000 bytes arrive in pieces of at most 65536, the
// last ones smaller. A piece is valid only during the call to `receber`, and it is delivered
// before the checksum is known, so the receiver must not count the content as good until this
// method returns.
void ZipLido::ler_em_pedacos(const EntradaZip& e, const std::function<void(std::string_view)>& receber) const {
  const std::string onde = falhas_.danificado + " (" + e.nome + "): ";
  zip_file_t* f = zip_fopen_index(zip_.get(), e.indice, 0);
  if (!f) falhas_.falhar(onde + zip_strerror(zip_.get()));
  std::unique_ptr<zip_file_t, int (*)(zip_file_t*)> guarda(f, zip_fclose);
  std::string buf(65536, '\0');
  std::uint64_t feito = 0;
  while (feito < e.tamanho) {
    const std::uint64_t pedir = std::min<std::uint64_t>(buf.size(), e.tamanho - feito);
    const zip_int64_t n = zip_fread(f, buf.data(), pedir);
    if (n < 0) falhas_.falhar(onde + zip_file_strerror(f));
    if (n == 0) falhas_.falhar(onde + "conteúdo menor que o declarado");
    feito += static_cast<std::uint64_t>(n);
    receber(std::string_view(buf.data(), static_cast<std::size_t>(n)));
  }
  char extra;
  // Also reached by an entry of size 0, whose loop never runs.
  const zip_int64_t n = zip_fread(f, &extra, 1);
  if (n < 0) falhas_.falhar(onde + zip_file_strerror(f));
  if (n > 0) falhas_.falhar(onde + "conteúdo maior que o declarado");
}

namespace {

// The bytes of one file on disk for an entry, read when the archive is closed: opened only then,
// only as a real file, and exactly as long as it was when it was added.
struct FonteDoDisco {
  // The path and the size come first because adicionar_do_disco fills them by position.
  std::filesystem::path caminho;
  std::uint64_t tamanho = 0;
  std::time_t criada = std::time(nullptr);  // the entry's date, as an entry from memory has it
  std::ifstream f{};
  std::uint64_t lido = 0;
  zip_error_t erro{};

  // Keeps the code for libzip, which asks for it through ZIP_SOURCE_ERROR after seeing the -1.
  zip_int64_t falhar(int codigo) {
    zip_error_set(&erro, codigo, 0);
    return -1;
  }

  static zip_int64_t chamar(void* eu, void* dados, zip_uint64_t n, zip_source_cmd_t cmd) {
    auto* s = static_cast<FonteDoDisco*>(eu);
    switch (cmd) {
      case ZIP_SOURCE_OPEN:
        // Put in place of the file since it was added: the archive is not made through it.
        if (!nucleo::arquivo_real(s->caminho)) return s->falhar(ZIP_ER_OPEN);
        s->f = std::ifstream(s->caminho, std::ios::binary);
        // Each opening starts counting from the beginning again.
        s->lido = 0;
        return s->f ? 0 : s->falhar(ZIP_ER_OPEN);
      case ZIP_SOURCE_READ: {
        // `lido` never passes `tamanho`, so the subtraction cannot wrap.
        const std::uint64_t pedir = std::min<std::uint64_t>(n, s->tamanho - s->lido);
        if (pedir == 0) {
          // The declared end: a file that grew since would not be the file that was weighed.
          char extra;
          if (n > 0 && s->f.read(&extra, 1).gcount() > 0) return s->falhar(ZIP_ER_INCONS);
          return 0;
        }
        s->f.read(static_cast<char*>(dados), static_cast<std::streamsize>(pedir));
        const auto k = static_cast<std::uint64_t>(s->f.gcount());
        // With 100 bytes declared and 60 on disk, the first read returns 60 and the next finds
        // nothing and fails here.
        if (k == 0) return s->falhar(ZIP_ER_INCONS);  // shorter than it was
        s->lido += k;
        return static_cast<zip_int64_t>(k);
      }
      case ZIP_SOURCE_CLOSE:
        s->f.close();
        return 0;
      case ZIP_SOURCE_STAT: {
        if (n < sizeof(zip_stat_t)) return s->falhar(ZIP_ER_INVAL);
        auto* st = static_cast<zip_stat_t*>(dados);
        zip_stat_init(st);
        st->size = s->tamanho;
        st->mtime = s->criada;
        // Declares the bytes as uncompressed, so libzip applies the deflate chosen in
        // adicionar_fonte.
        st->comp_method = ZIP_CM_STORE;
        st->valid = ZIP_STAT_SIZE | ZIP_STAT_MTIME | ZIP_STAT_COMP_METHOD;
        return sizeof(zip_stat_t);
      }
      case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&s->erro, dados, n);
      case ZIP_SOURCE_FREE:
        zip_error_fini(&s->erro);
        // libzip's last call for this source: the object made in adicionar_do_disco ends here.
        delete s;
        return 0;
      case ZIP_SOURCE_SUPPORTS:
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                              ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
      default:
        return s->falhar(ZIP_ER_OPNOTSUPP);
    }
  }
};

}  // namespace

// Nothing is written to `destino` until fechar_no_arquivo, and ZIP_TRUNCATE ignores any archive
// already there.
ZipNovo::ZipNovo(FalhasZip falhas, const std::filesystem::path& destino) : falhas_(std::move(falhas)) {
  zip_error_t e;
  zip_error_init(&e);
#ifdef _WIN32
  zip_source_t* src = zip_source_win32w_create(destino.c_str(), 0, -1, &e);
#else
  zip_source_t* src = zip_source_file_create(destino.c_str(), 0, -1, &e);
#endif
  if (src) zip_ = zip_open_from_source(src, ZIP_CREATE | ZIP_TRUNCATE, &e);
  // Copied before zip_error_fini, which releases the text.
  const std::string motivo = zip_error_strerror(&e);
  zip_error_fini(&e);
  if (!zip_) {
    // The destructor does not run when a constructor throws, so the source is released here.
    if (src) zip_source_free(src);
    falhas_.falhar(falhas_.montar + ": " + motivo);
  }
}

void ZipNovo::adicionar_do_disco(const std::string& nome, const std::filesystem::path& caminho, std::uint64_t tamanho) {
  auto* fonte = new FonteDoDisco{caminho, tamanho};
  zip_error_init(&fonte->erro);
  // Once created, the source owns `fonte` and deletes it through ZIP_SOURCE_FREE; only when
  // creation fails is it deleted here, and adicionar_fonte then reports the null source.
  zip_source_t* s = zip_source_function(zip_, &FonteDoDisco::chamar, fonte);
  if (!s) {
    zip_error_fini(&fonte->erro);
    delete fonte;
  }
  adicionar_fonte(nome, s, 0);
}

void ZipNovo::fechar_no_arquivo() {
  // On failure zip_ stays open, so falhar can read its error and the destructor can discard it. On
  // success libzip has freed it, hence the null.
  if (zip_close(zip_) != 0) falhar();
  zip_ = nullptr;
}

ZipNovo::ZipNovo(FalhasZip falhas) : falhas_(std::move(falhas)) {
  zip_error_t e;
  zip_error_init(&e);
  src_ = zip_source_buffer_create(nullptr, 0, 0, &e);
  if (src_) zip_ = zip_open_from_source(src_, ZIP_TRUNCATE, &e);
  const std::string motivo = zip_error_strerror(&e);
  zip_error_fini(&e);
  if (!src_ || !zip_) {
    if (src_) zip_source_free(src_);
    src_ = nullptr;
    falhas_.falhar(falhas_.montar + ": " + motivo);
  }
  zip_source_keep(src_);  // the bytes are read from it after the archive is closed
}

ZipNovo::~ZipNovo() {
  // Still set only if the archive was never closed successfully: the pending entries are dropped.
  if (zip_) zip_discard(zip_);
  // Gives back the reference kept by the in-memory constructor.
  if (src_) zip_source_free(src_);
}

void ZipNovo::adicionar(const std::string& nome, std::string conteudo, std::uint32_t modo_unix) {
  // libzip keeps only the pointer, so the text must stay at this address until the archive is
  // closed.
  auto& guardado = conteudos_.emplace_back(std::move(conteudo));
  adicionar_fonte(nome, zip_source_buffer(zip_, guardado.data(), guardado.size(), 0), modo_unix);
}

void ZipNovo::adicionar_arquivo(const std::string& nome, const std::filesystem::path& caminho, std::uint32_t modo_unix) {
#ifdef _WIN32
  adicionar_fonte(nome, zip_source_win32w(zip_, caminho.c_str(), 0, -1), modo_unix);
#else
  // Length -1 takes the file up to its end, with no size fixed beforehand as in
  // adicionar_do_disco.
  adicionar_fonte(nome, zip_source_file(zip_, caminho.c_str(), 0, -1), modo_unix);
#endif
}

// Takes ownership of `s`: the archive holds it once zip_file_add succeeds, and it is freed here
// otherwise. Without an overwrite flag, a name already in the archive is a failure.
void ZipNovo::adicionar_fonte(const std::string& nome, zip_source* s, std::uint32_t modo_unix) {
  if (!s) falhar();
  const zip_int64_t i = zip_file_add(zip_, nome.c_str(), s, ZIP_FL_ENC_UTF_8);
  if (i < 0) {
    zip_source_free(s);
    falhar();
  }
  if (zip_set_file_compression(zip_, static_cast<zip_uint64_t>(i), ZIP_CM_DEFLATE, 0) != 0) falhar();
  // The reverse of the shift in entradas; mode 0 leaves the attributes at libzip's default.
  if (modo_unix != 0 &&
      zip_file_set_external_attributes(zip_, static_cast<zip_uint64_t>(i), 0, ZIP_OPSYS_UNIX, modo_unix << 16) != 0)
    falhar();
}

// For an archive begun in memory: closing writes the finished ZIP into src_, which is then opened
// and read back.
std::string ZipNovo::fechar() {
  if (zip_close(zip_) != 0) falhar();
  zip_ = nullptr;
  std::string out;
  if (zip_source_open(src_) != 0) falhas_.falhar(falhas_.ler_montado);
  char buf[65536];
  zip_int64_t n;
  while ((n = zip_source_read(src_, buf, sizeof buf)) > 0) out.append(buf, static_cast<std::size_t>(n));
  zip_source_close(src_);
  // The loop ends on 0 at the end of the data or on a negative value for a failure, which would
  // otherwise pass as a shorter archive.
  if (n < 0) falhas_.falhar(falhas_.ler_montado);
  return out;
}

// Needs zip_ still open, since the reason is read from it.
void ZipNovo::falhar() { falhas_.falhar(falhas_.montar + ": " + zip_strerror(zip_)); }

}  // namespace programa
