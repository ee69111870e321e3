#include "apoio/confianca_windows.hpp"

#ifdef _WIN32
#include <winsock2.h>
#include <windows.h>
#include <wincrypt.h>
#include <shlobj.h>

#include <curl/curl.h>
#include <openssl/crypto.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <cctype>
#include <cstdio>
#include <fstream>
#include <memory>
#include <stdexcept>

#include "apoio/processo.hpp"
#include "apoio/wine.hpp"

namespace apoio {

namespace fs = std::filesystem;

namespace {

using X509Dono = std::unique_ptr<X509, decltype(&X509_free)>;

X509Dono ler_certificado(const fs::path& pem) {
  const std::string texto = ler_arquivo(pem);
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(texto.data(), static_cast<int>(texto.size())), BIO_free);
  X509Dono x(bio ? PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr) : nullptr, X509_free);
  if (!x) throw std::runtime_error("não consegui ler o certificado " + pem.string());
  return x;
}

std::string der_do_pem(const fs::path& pem) {
  const X509Dono x = ler_certificado(pem);
  unsigned char* der = nullptr;
  const int n = i2d_X509(x.get(), &der);
  if (n <= 0) throw std::runtime_error("não consegui codificar o certificado " + pem.string());
  std::string r(reinterpret_cast<char*>(der), static_cast<std::size_t>(n));
  OPENSSL_free(der);
  return r;
}

// The file name OpenSSL looks for in a folder of roots: the subject's hash, ".0".
std::string nome_na_pasta_de_raizes(const fs::path& pem) {
  char nome[32];
  std::snprintf(nome, sizeof nome, "%08lx.0", X509_subject_name_hash(ler_certificado(pem).get()));
  return nome;
}

HCERTSTORE raizes_do_usuario() {
  return ::CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER, L"ROOT");
}

// "OPENSSLDIR: \"C:/...\"" -> "C:/..."
std::string valor_entre_aspas(const char* t) {
  const std::string s = t ? t : "";
  const auto a = s.find('"'), b = s.rfind('"');
  return a == std::string::npos || b <= a ? std::string() : s.substr(a + 1, b - a - 1);
}

std::string caminho_comparavel(std::string s) {
  for (char& c : s) c = c == '/' ? '\\' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  while (!s.empty() && s.back() == '\\') s.pop_back();
  return s;
}

// A full Windows path ("C:\..." or "C:/..."): a path this system resolves the same from any folder.
bool caminho_do_windows(const std::string& s) {
  return s.size() > 3 && std::isalpha(static_cast<unsigned char>(s[0])) && s[1] == ':' && (s[2] == '/' || s[2] == '\\');
}

std::string pasta_dos_programas() {
  PWSTR p = nullptr;
  std::string r;
  if (SUCCEEDED(::SHGetKnownFolderPath(FOLDERID_ProgramFiles, 0, nullptr, &p)) && p) r = fs::path(p).string();
  ::CoTaskMemFree(p);
  return r;
}

struct CaDoCurl {
  std::string arquivo, pasta;
};
CaDoCurl ca_do_curl() {
  const curl_version_info_data* v = curl_version_info(CURLVERSION_NOW);
  CaDoCurl c;
  if (v && v->age >= CURLVERSION_SEVENTH) {
    if (v->cainfo) c.arquivo = v->cainfo;
    if (v->capath) c.pasta = v->capath;
  }
  return c;
}

}  // namespace

bool pode_por_raiz_no_sistema(std::string& motivo) {
  if (sob_wine()) return true;
  motivo = "no Windows, pôr uma autoridade no repositório ROOT do usuário pede a confirmação da pessoa";
  return false;
}

RaizDoSistema::RaizDoSistema(const fs::path& ca_pem) : der_(der_do_pem(ca_pem)) {
  HCERTSTORE loja = raizes_do_usuario();
  if (!loja) throw std::runtime_error("o repositório ROOT do usuário não abriu");
  const BOOL ok = ::CertAddEncodedCertificateToStore(loja, X509_ASN_ENCODING,
                                                     reinterpret_cast<const BYTE*>(der_.data()),
                                                     static_cast<DWORD>(der_.size()), CERT_STORE_ADD_REPLACE_EXISTING, nullptr);
  const DWORD erro = ::GetLastError();
  ::CertCloseStore(loja, 0);
  if (!ok) throw std::runtime_error("o repositório ROOT recusou a autoridade do teste (erro " + std::to_string(erro) + ")");
}

RaizDoSistema::~RaizDoSistema() {
  HCERTSTORE loja = raizes_do_usuario();
  if (!loja) return;
  PCCERT_CONTEXT nosso = ::CertCreateCertificateContext(X509_ASN_ENCODING, reinterpret_cast<const BYTE*>(der_.data()),
                                                        static_cast<DWORD>(der_.size()));
  if (nosso) {
    PCCERT_CONTEXT achado = ::CertFindCertificateInStore(loja, X509_ASN_ENCODING, 0, CERT_FIND_EXISTING, nosso, nullptr);
    if (achado) ::CertDeleteCertificateFromStore(achado);  // frees the found context
    ::CertFreeCertificateContext(nosso);
  }
  ::CertCloseStore(loja, 0);
}

std::vector<std::string> lugares_do_openssl_e_do_curl() {
  std::vector<std::string> r;
  for (const char* t : {OpenSSL_version(OPENSSL_DIR), OpenSSL_version(OPENSSL_ENGINES_DIR),
                        OpenSSL_version(OPENSSL_MODULES_DIR)})
    if (auto s = valor_entre_aspas(t); !s.empty()) r.push_back(s);
  const CaDoCurl c = ca_do_curl();
  for (const auto& s : {c.arquivo, c.pasta})
    if (!s.empty()) r.push_back(s);
  return r;
}

std::vector<std::string> lugares_fora_dos_programas() {
  const std::string programas = caminho_comparavel(pasta_dos_programas());
  std::vector<std::string> r;
  for (const auto& s : lugares_do_openssl_e_do_curl()) {
    const std::string n = caminho_comparavel(s);
    if (programas.empty() || !caminho_do_windows(s) || n.rfind(programas + "\\", 0) != 0) r.push_back(s);
  }
  return r;
}

std::string cnf_que_carrega(const fs::path& dll) {
  // OpenSSL reads a backslash in a value as an escape: the path goes with forward slashes.
  return "openssl_conf = inicio\n[inicio]\nproviders = provedores\n[provedores]\ngravador = gravador_secao\n"
         "[gravador_secao]\nmodule = " + dll.generic_string() + "\nactivate = 1\n";
}

fs::path gravador_em(const fs::path& destino) {
  fs::create_directories(destino.parent_path());
  copiar_por_cima(VANTIRO_GRAVADOR_DLL, destino);
  return fs::path(destino.wstring() + L".carregada");
}

std::string quem_carregou(const fs::path& marca) {
  const std::string bytes = ler_arquivo(marca);
  return fs::path(std::wstring(reinterpret_cast<const wchar_t*>(bytes.data()), bytes.size() / sizeof(wchar_t))).string();
}

PlantioDeConfianca::PlantioDeConfianca(const fs::path& pasta, const fs::path& ca, const std::string& cnf)
    : pasta_(pasta / "plantio") {
  const std::string pem = ler_arquivo(ca);
  fs::create_directories(pasta_ / "certs");
  std::ofstream(pasta_ / "openssl.cnf", std::ios::binary) << cnf;
  std::ofstream(pasta_ / "cert.pem", std::ios::binary) << pem;
  std::ofstream(pasta_ / "certs" / nome_na_pasta_de_raizes(ca), std::ios::binary) << pem;
  variaveis_ = {{"OPENSSL_CONF", (pasta_ / "openssl.cnf").string()},
                {"SSL_CERT_FILE", (pasta_ / "cert.pem").string()},
                {"SSL_CERT_DIR", (pasta_ / "certs").string()}};
}

void PlantioDeConfianca::neste_processo() const {
  for (const auto& [k, v] : variaveis_) {
    ::_putenv((k + "=" + v).c_str());
    ::SetEnvironmentVariableA(k.c_str(), v.c_str());
  }
}

}  // namespace apoio
#endif
