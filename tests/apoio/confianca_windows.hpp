// Windows' trust, for the tests of what the program's TLS clients trust there (Windows only).
//
// - RaizDoSistema: a certificate authority the system trusts for one test: put in the current
//   user's "ROOT" store (under Wine, the prefix's registry) and taken out at the end.
// - PlantioDeConfianca: an authority and an OpenSSL settings file put where the variables a
//   Windows OpenSSL honours name them (OPENSSL_CONF, SSL_CERT_FILE, SSL_CERT_DIR): the same
//   reading as OpenSSL's own folder, whose default they replace. That folder is one for the whole
//   system (the whole Wine prefix, where other tests run at the same time): the tests check instead
//   that it, and every place the libraries name, is where only administrators write.
#pragma once
#ifdef _WIN32
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace apoio {

// On Windows a root put in the user's store asks the person first (a dialog no test answers):
// only under Wine the tests put one there. False, with the reason, where they cannot.
bool pode_por_raiz_no_sistema(std::string& motivo);

class RaizDoSistema {
 public:
  explicit RaizDoSistema(const std::filesystem::path& ca_pem);  // throws when the store refuses
  ~RaizDoSistema();
  RaizDoSistema(const RaizDoSistema&) = delete;
  RaizDoSistema& operator=(const RaizDoSistema&) = delete;

 private:
  std::string der_;
};

// The folders and files OpenSSL and libcurl of this build name for their settings, roots,
// engines and modules, as the libraries say them ("OPENSSLDIR: C:/...").
std::vector<std::string> lugares_do_openssl_e_do_curl();
// Those not inside the system's Program Files folder (where only administrators write): on
// Windows a path of the machine that built the program ("/home/...") is a folder of the current
// drive, which any user may create.
std::vector<std::string> lugares_fora_dos_programas();

// An OpenSSL settings file that loads `dll` as a module when it is read.
std::string cnf_que_carrega(const std::filesystem::path& dll);
// A copy of the tests' recording library at `destino`; the mark it leaves when a process loads it.
std::filesystem::path gravador_em(const std::filesystem::path& destino);
// The program that loaded it, as the mark says.
std::string quem_carregou(const std::filesystem::path& marca);

class PlantioDeConfianca {
 public:
  // In `pasta` (the test's own folder); `ca`: a PEM certificate; `cnf`: a settings file's text.
  PlantioDeConfianca(const std::filesystem::path& pasta, const std::filesystem::path& ca, const std::string& cnf);

  // For the environment of a program started now.
  const std::map<std::string, std::string>& variaveis() const { return variaveis_; }
  // The same variables in this process.
  void neste_processo() const;

 private:
  std::filesystem::path pasta_;
  std::map<std::string, std::string> variaveis_;
};

}  // namespace apoio
#endif
