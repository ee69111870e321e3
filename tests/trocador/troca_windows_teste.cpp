// The swapper's Windows side against the real system: folder moves with MoveFileExW, a work folder
// on another drive letter, a program folder past 260 characters, a removal that fails and the end
// of a program it started.
#ifdef _WIN32
#include <gtest/gtest.h>
#include <winsock2.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <cwctype>
#include <thread>

#include "apoio/processo.hpp"
#include "trocador/troca.hpp"

namespace fs = std::filesystem;

namespace {

const trocador::Tempos RAPIDOS{/*espera_total=*/2, /*pausa=*/0.05, /*espera_fechar=*/5,
                               /*espera_confirmacao=*/5, /*folga_apos_fechar=*/0, /*espera_fim_nova=*/5};

void escrever_em(const fs::path& p, const std::string& texto) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << texto;
}

std::string ler(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

void versao(const fs::path& pasta, const std::string& v) {
  escrever_em(pasta / "versao.txt", v);
  escrever_em(pasta / "dados" / "arquivo.bin", std::string(3000, 'v') + v);
}

// A folder on another drive letter than `perto`: on a drive the system already has (Wine's Z:,
// a second disk) when one takes a folder, else on a letter of its own (what `subst` makes).
// Removed, with the letter, at the end.
class PastaEmOutroDisco {
 public:
  explicit PastaEmOutroDisco(const fs::path& perto) {
    const wchar_t meu = static_cast<wchar_t>(std::towupper(perto.wstring().at(0)));
    const std::wstring nome = L"vantiro-troca-" + std::to_wstring(::GetCurrentProcessId());
    const DWORD discos = ::GetLogicalDrives();
    for (wchar_t l = L'C'; l <= L'Z' && pasta_.empty(); ++l) {
      if (l == meu || !(discos & (1u << (l - L'A')))) continue;
      const std::wstring raiz{l, L':', L'\\'};
      const UINT tipo = ::GetDriveTypeW(raiz.c_str());
      if (tipo != DRIVE_FIXED && tipo != DRIVE_REMOTE) continue;
      for (const std::wstring& p : {raiz + L"tmp\\" + nome, raiz + nome}) {
        std::error_code ec;
        if (fs::create_directory(p, ec)) {
          pasta_ = p;
          break;
        }
      }
    }
    if (!pasta_.empty()) return;
    fs::create_directories(perto / "outro-disco");
    for (wchar_t l = L'Y'; l >= L'M'; --l) {
      const std::wstring d{l, L':'};
      if (::GetDriveTypeW((d + L"\\").c_str()) != DRIVE_NO_ROOT_DIR) continue;
      if (!::DefineDosDeviceW(0, d.c_str(), (perto / "outro-disco").c_str())) continue;
      letra_ = d;
      // A letter Wine cannot reach files through (it keeps its drives elsewhere) is no use.
      if (::GetFileAttributesW((d + L"\\").c_str()) != INVALID_FILE_ATTRIBUTES) pasta_ = d + L"\\";
      return;
    }
  }
  ~PastaEmOutroDisco() {
    std::error_code ec;
    if (letra_.empty() && !pasta_.empty()) fs::remove_all(pasta_, ec);
    if (!letra_.empty()) ::DefineDosDeviceW(DDD_REMOVE_DEFINITION, letra_.c_str(), nullptr);
  }
  const fs::path& caminho() const { return pasta_; }

 private:
  fs::path pasta_;
  std::wstring letra_;
};

}  // namespace

// The update's usual Windows road: program and data folders on two drives, the program's path
// longer than MAX_PATH. The new version ends up in place, the old one in `anterior`, and nothing
// is left beside the program folder.
TEST(TrocadorWindows, TrocaEntreDoisDiscosNumCaminhoLongo) {
  apoio::PastaTemporaria t;
  fs::path fundo = t.caminho() / "programa";
  while (fundo.wstring().size() < 300) fundo /= std::wstring(40, L'p') + L"ção";
  const fs::path alvo = fundo / "Vantiro";
  std::error_code ec;
  fs::create_directories(alvo, ec);
  if (ec) GTEST_SKIP() << "este Windows não aceita caminhos de mais de 260 caracteres (LongPathsEnabled desligado)";
  PastaEmOutroDisco outro(t.caminho());
  ASSERT_FALSE(outro.caminho().empty()) << "nenhuma outra letra de unidade onde criar a pasta de dados";
  const fs::path trabalho = outro.caminho() / "dados" / "_atualizacao";
  versao(alvo, "1.50.2");
  versao(trabalho / "nova", "9.0.0");
  versao(trabalho / "anterior", "1.40.0");

  trocador::Servico s;
  s.alvo = alvo.string();
  s.nova = (trabalho / "nova").string();
  s.anterior = (trabalho / "anterior").string();
  const fs::path log = trabalho / "trocador.log";
  trocador::SistemaRepassa sistema(trocador::sistema_real());
  EXPECT_EQ(trocador::trocar(sistema, RAPIDOS, s, log.string()), 0) << ler(log);
  EXPECT_EQ(ler(alvo / "versao.txt"), "9.0.0");
  EXPECT_EQ(ler(alvo / "dados" / "arquivo.bin"), std::string(3000, 'v') + "9.0.0");
  EXPECT_EQ(ler(trabalho / "anterior" / "versao.txt"), "1.50.2");
  EXPECT_FALSE(fs::exists(trabalho / "nova"));
  EXPECT_FALSE(fs::exists(alvo.wstring() + L".copiando"));
  EXPECT_FALSE(fs::exists(alvo.wstring() + L".atual"));
  const std::string linhas = ler(log);
  EXPECT_NE(linhas.find("pasta copiada para o disco do programa"), std::string::npos) << linhas;
  EXPECT_NE(linhas.find("pasta nova posta no lugar"), std::string::npos) << linhas;
}

// A file another program holds without letting it be deleted: the rest of the tree goes, and the
// failure comes back with the system's code.
TEST(TrocadorWindows, RemocaoQueFalhaEDita) {
  apoio::PastaTemporaria t;
  const fs::path pasta = t.caminho() / "velha";
  escrever_em(pasta / "a.txt", "a");
  escrever_em(pasta / "sub" / "preso.txt", "b");
  escrever_em(pasta / "sub" / "c.txt", "c");
  HANDLE h = ::CreateFileW((pasta / "sub" / "preso.txt").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  const auto f = trocador::sistema_real().remover_arvore(pasta.string());
  ::CloseHandle(h);
  ASSERT_TRUE(f.has_value());
  EXPECT_EQ(f->codigo_windows, static_cast<unsigned long>(ERROR_SHARING_VIOLATION)) << f->mensagem;
  EXPECT_FALSE(fs::exists(pasta / "a.txt"));
  EXPECT_FALSE(fs::exists(pasta / "sub" / "c.txt"));
  EXPECT_TRUE(fs::exists(pasta / "sub" / "preso.txt"));
  EXPECT_FALSE(trocador::sistema_real().remover_arvore(pasta.string()).has_value());
  EXPECT_FALSE(fs::exists(pasta));
  EXPECT_FALSE(trocador::sistema_real().remover_arvore(pasta.string()).has_value()) << "o que não existe já saiu";
}

// A program the swapper started and ends: gone when the call returns, its handle closed.
TEST(TrocadorWindows, TerminarEsperaOFimEFechaAAlca) {
  auto& s = trocador::sistema_real();
  trocador::Falha f;
  auto p = s.abrir(apoio::CAMINHO_FILHO, &f);
  ASSERT_TRUE(p.has_value()) << f.mensagem;
  ASSERT_TRUE(s.processo_vivo(p->pid));
  s.terminar(*p);
  EXPECT_EQ(p->alca, 0u);
  EXPECT_FALSE(s.processo_vivo(p->pid));
  s.terminar(*p);  // a second call has nothing left to end or close
}
#endif
