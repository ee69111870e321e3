#include "programa/minecraft/minecraft_processo.hpp"

#include <system_error>

#include "nucleo/texto.hpp"

namespace programa::minecraft_processo {

namespace {

bool separador(char c) { return c == ' ' || c == '\t'; }

std::filesystem::path absoluta(const std::filesystem::path& p) {
  std::error_code ec;
  auto a = std::filesystem::weakly_canonical(p, ec);
  if (ec) a = std::filesystem::absolute(p, ec);
  return a.lexically_normal();
}

}  // namespace

Args dividir(std::string_view entrada) {
  const std::string linha = nucleo::strip(entrada);
  Args out;
  std::size_t i = 0;
  const std::size_t n = linha.size();
  for (;;) {
    while (i < n && separador(linha[i])) ++i;
    if (i >= n) return out;
    std::string arg;
    bool aspas = false;
    while (i < n) {
      char c = linha[i];
      if (c == '\\') {
        std::size_t k = 0;
        while (i < n && linha[i] == '\\') {
          ++k;
          ++i;
        }
        if (i < n && linha[i] == '"') {
          arg.append(k / 2, '\\');
          if (k % 2 == 1) {
            arg.push_back('"');
            ++i;
          }
        } else {
          arg.append(k, '\\');
        }
      } else if (c == '"') {
        if (aspas && i + 1 < n && linha[i + 1] == '"') {
          arg.push_back('"');
          i += 2;
        } else {
          aspas = !aspas;
          ++i;
        }
      } else if (separador(c) && !aspas) {
        break;
      } else {
        arg.push_back(c);
        ++i;
      }
    }
    out.push_back(std::move(arg));
  }
}

std::string juntar(const Args& args) {
  std::string out;
  for (const auto& a : args) {
    if (!out.empty()) out.push_back(' ');
    // Anything but plain visible ASCII is quoted: the splitter trims Unicode white space at the
    // line's ends, and quoting costs nothing.
    bool precisa = a.empty();
    for (unsigned char c : a) precisa = precisa || c <= 0x20 || c >= 0x7F || c == '"';
    if (!precisa) {
      out += a;
      continue;
    }
    out.push_back('"');
    std::size_t barras = 0;
    for (char c : a) {
      if (c == '\\') {
        ++barras;
      } else if (c == '"') {
        out.append(2 * barras + 1, '\\');
        barras = 0;
      } else {
        out.append(barras, '\\');
        barras = 0;
      }
      if (c != '\\') out.push_back(c);
    }
    // Backslashes before the closing quote are doubled so the quote stays a quote.
    out.append(2 * barras, '\\');
    out.push_back('"');
  }
  return out;
}

bool eh_cliente_minecraft(const Args& args) {
  std::string junto;
  bool tem_pasta = false;
  for (const auto& a : args) {
    if (!junto.empty()) junto.push_back(' ');
    junto += a;
    if (a == "--gameDir") tem_pasta = true;
  }
  if (!tem_pasta) return false;
  for (auto c : CLASSES_CLIENTE)
    if (junto.find(c) != std::string::npos) return true;
  return false;
}

std::optional<std::string> pasta_do_jogo(const Args& args) {
  for (std::size_t i = 0; i < args.size(); ++i)
    if (args[i] == "--gameDir") return i + 1 < args.size() ? std::optional(args[i + 1]) : std::nullopt;
  return std::nullopt;
}

bool nome_de_mundo_valido(std::string_view nome) {
  const std::size_t n = nucleo::tamanho(nome);
  if (n < 1 || n > 100) return false;
  for (char c : nome) {
    auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || std::string_view("\"\\/:*?<>|").find(c) != std::string_view::npos) return false;
  }
  return nucleo::strip(nome) == nome;
}

Args montar_comando_quickplay(const Args& args, std::string_view nome_mundo) {
  if (!nome_de_mundo_valido(nome_mundo)) throw std::invalid_argument("nome de mundo inválido");
  Args out;
  for (std::size_t i = 0; i < args.size(); ++i) {
    bool opcao = false;
    for (auto q : ARGS_QUICKPLAY) opcao = opcao || args[i] == q;
    if (opcao) {
      ++i;  // its value goes too (nothing when it was the last element)
      continue;
    }
    out.push_back(args[i]);
  }
  out.emplace_back("--quickPlaySingleplayer");
  out.emplace_back(nome_mundo);
  return out;
}

ResultadoPowershell _powershell(std::string_view, double) {
  // Only Windows has PowerShell with the process and window classes the scripts use.
  throw ErroPowershell("PowerShell não existe neste sistema");
}

std::vector<Cliente> listar_clientes() {
  std::vector<Cliente> out;
  try {
    auto procs = plataforma::processos_java();
    if (!procs) return out;
    for (auto& p : *procs)
      if (!p.args.empty() && eh_cliente_minecraft(p.args)) out.push_back({p.pid, std::move(p.args)});
  } catch (...) {
    out.clear();
  }
  return out;
}

std::optional<std::set<long>> pids_java() {
  try {
    auto procs = plataforma::processos_java();
    if (!procs) return std::nullopt;
    std::set<long> out;
    for (const auto& p : *procs) out.insert(p.pid);
    return out;
  } catch (...) {
    return std::nullopt;
  }
}

bool ainda_aberto(long pid) {
  if (auto pids = pids_java()) return pids->count(pid) > 0;
  for (const auto& c : listar_clientes())
    if (c.pid == pid) return true;
  return false;
}

bool pedir_para_fechar(long pid) {
  try {
    return plataforma::pedir_fechar_janela(pid);
  } catch (...) {
    return false;
  }
}

std::shared_ptr<plataforma::ProcessoLancado> lancar(const Args& args,
                                                    const std::optional<std::filesystem::path>& pasta) {
  return plataforma::lancar_destacado(args, pasta.value_or(std::filesystem::path()));
}

bool jogo_usa_pasta(const std::filesystem::path& raiz) {
  if (raiz.empty()) return false;
  const auto alvo = absoluta(raiz);
  for (const auto& c : listar_clientes()) {
    auto p = pasta_do_jogo(c.args);
    if (p && !p->empty() && absoluta(*p) == alvo) return true;
  }
  return false;
}

}  // namespace programa::minecraft_processo
