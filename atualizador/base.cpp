#include "atualizador/base.hpp"

#include <system_error>

#include "nucleo/arquivos.hpp"
#include "nucleo/json.hpp"
#include "nucleo/regex.hpp"
#include "nucleo/texto.hpp"
#include "nucleo/threads.hpp"
#include "programa/dados/caminhos.hpp"

namespace atualizador {

namespace {

const nucleo::Regex& versao_re() {
  static const nucleo::Regex re(R"(^\s*(\d{1,4})\.(\d{1,3})(?:\.(\d{1,4}))?\s*$)");
  return re;
}

int valor_dos_digitos(std::string_view grupo) {
  int n = 0;
  for (char32_t cp : nucleo::decodificar(grupo)) n = n * 10 + nucleo::valor_decimal(cp);
  return n;
}

// What a version value reads as: an absent, false, zero or empty value is the empty text; a
// number its shortest decimal form.
std::string texto_da_versao(const json& v) {
  if (v.is_null() || (v.is_boolean() && !v.get<bool>())) return {};
  if (v.is_number() && v == 0) return {};
  if (v.is_string()) return v.get<std::string>();
  return nucleo::str_python(v);
}

void destravar(const fs::path& p, bool pasta) {
  std::error_code ec;
  const auto dono = fs::perms::owner_read | fs::perms::owner_write | (pasta ? fs::perms::owner_exec : fs::perms::none);
  fs::permissions(p, dono, fs::perm_options::add | fs::perm_options::nofollow, ec);
}

bool remover_um(const fs::path& p, bool pasta) {
  std::error_code ec;
  if (fs::remove(p, ec) || !ec) return true;
  if (ec == std::errc::no_such_file_or_directory) return true;
  destravar(p, pasta);
  // On Linux the folder holding the entry decides whether it may go.
  destravar(p.parent_path(), true);
  ec.clear();
  fs::remove(p, ec);
  return !ec;
}

void remover_arvore(const fs::path& pasta) {
  std::error_code ec;
  fs::directory_iterator it(pasta, ec);
  if (ec) {
    destravar(pasta, true);
    ec.clear();
    it = fs::directory_iterator(pasta, ec);
  }
  if (!ec) {
    std::vector<fs::path> entradas;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
      if (ec) break;
      entradas.push_back(it->path());
    }
    for (const auto& e : entradas) {
      std::error_code ec2;
      const auto st = fs::symlink_status(e, ec2);
      if (ec2) continue;  // vanished meanwhile
      if (fs::is_directory(st)) {
        remover_arvore(e);
      } else {
        remover_um(e, false);
      }
    }
  }
  remover_um(pasta, true);
}

}  // namespace

std::array<int, 3> versao_tupla(const json& v) {
  const std::string t = texto_da_versao(v);
  auto m = versao_re().search(t);
  if (!m) throw std::invalid_argument("versão inválida: " + nucleo::repr_python(v) + " (use o formato 1.00)");
  return {valor_dos_digitos(m->grupo(1)), valor_dos_digitos(m->grupo(2)),
          m->participou(3) ? valor_dos_digitos(m->grupo(3)) : 0};
}

bool versao_maior(const json& nova, const json& atual) {
  const auto a = versao_tupla(nova);
  const auto b = versao_tupla(atual);
  return a > b;
}

std::string _txt(const json& v, std::size_t n) {
  std::string t;
  if (v.is_null()) return {};
  t = v.is_string() ? v.get<std::string>() : nucleo::str_python(v);
  for (char& c : t) {
    const auto u = static_cast<unsigned char>(c);
    if ((u <= 0x08) || (u >= 0x0B && u <= 0x1F) || u == 0x7F) c = ' ';
  }
  return nucleo::cortar(nucleo::strip(t), n);
}

bool modo_exe() {
  try {
    return programa::compilado();
  } catch (...) {
    return false;
  }
}

fs::path pasta_atualizacao() { return programa::pasta_dados() / "_atualizacao"; }

fs::path _pasta_backups(const fs::path& base) {
  if (modo_exe()) return pasta_atualizacao() / "historico";
  return base / "backups_atualizacao";
}

void _rmtree(const fs::path& p) {
  std::error_code ec;
  const auto st = fs::symlink_status(p, ec);
  if (ec || !fs::is_directory(st)) return;
  remover_arvore(p);
}

ResultadoInstalacao falha_instalacao(const std::string& de, const std::string& para, const std::string& erro,
                                     const std::string& codigo, const std::string& detalhe) {
  ResultadoInstalacao r;
  r.ok = false;
  r.de = de;
  r.para = para;
  r.erro = erro;
  r.detalhe = detalhe;
  r.codigo = codigo;
  return r;
}

std::string tipo_e_texto(const std::exception& e) { return nucleo::nome_do_tipo(e) + ": " + e.what(); }

std::string texto_de(const json& v) {
  if (v.is_null()) return {};
  if (v.is_string()) return v.get<std::string>();
  return nucleo::str_python(v);
}

std::int64_t contar_arquivos(const fs::path& p) {
  std::int64_t n = 0;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(p, ec), fim; !ec && it != fim; it.increment(ec)) {
    std::error_code e2;
    if (!it->is_directory(e2) || it->is_symlink(e2)) ++n;
  }
  return n;
}

std::string json_registro(const json& v) { return nucleo::dumps(v, {1, ",", ": ", false, false, true}); }

void gravar_arquivo(const fs::path& caminho, std::string_view conteudo) {
  nucleo::escrever_atomico(caminho, conteudo, {.modo_texto = false});
}

json ler_json_sem_bom(const fs::path& caminho, std::uintmax_t limite) {
  const std::string bytes = nucleo::ler_bytes(caminho, limite);
  if (bytes.rfind("\xEF\xBB\xBF", 0) == 0) throw nucleo::ErroJson("o arquivo começa com a marca de ordem de bytes");
  if (!nucleo::utf8_valido(bytes)) throw nucleo::ErroJson("o arquivo não é UTF-8");
  return nucleo::ler_json_limitado(bytes);
}

}  // namespace atualizador
