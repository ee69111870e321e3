#include "programa/minecraft/mod_arquivos.hpp"

#include <zip.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <optional>
#include <system_error>

#include "nucleo/arquivos.hpp"
#include "nucleo/cripto.hpp"
#include "nucleo/json.hpp"
#include "nucleo/numeros.hpp"
#include "nucleo/texto.hpp"
#include "nucleo/threads.hpp"
#include "programa/minecraft/minecraft_processo.hpp"
#include "plataforma/motivo.hpp"

namespace programa::mod_arquivos {

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;

namespace {

constexpr std::size_t BLOCO = 1u << 20;
// A real class file is a few KiB; a bigger entry is not the mod's command class.
constexpr zip_uint64_t MAX_CLASSE = 16u << 20;
constexpr std::string_view MARCA = "lambda$tfpatch";
constexpr std::string_view ANTERIOR_NOVO = "vantiro-mod-anterior.novo";

std::string texto_de(const fs::path& p) {
  const auto u = p.u8string();
  return std::string(reinterpret_cast<const char*>(u.data()), u.size());
}

// Content and modification time, inside the game folder `raiz`: a link at `para` is replaced and
// a link among the folders on the way refused (ErroLink), so nothing lands outside it.
void copiar_arquivo(const fs::path& de, const fs::path& para, const fs::path& raiz) {
  nucleo::copiar_com_datas(de, para, raiz);
}
std::string nome_de(const fs::path& p) { return texto_de(p.filename()); }

// A refusal of the file system to touch a file (on Windows: the running game holds its jar).
bool eh_recusa(const std::error_code& ec) {
  return ec == std::errc::permission_denied || ec == std::errc::operation_not_permitted ||
         ec == std::errc::device_or_resource_busy || ec == std::errc::text_file_busy;
}

// What a refusal of the file system (the failure being handled) means for the streamer: a file in
// use, or any refusal while the game is open, is the game's; otherwise the folder itself does not
// let the program write (read only, no permission), named with the path. Nothing for any other
// failure.
std::optional<std::string> texto_da_recusa(const Caminho& raiz, const Opcoes& o) {
  std::error_code ec;
  Caminho onde;
  try {
    throw;
  } catch (const fs::filesystem_error& e) {
    ec = e.code();
    onde = e.path1();
  } catch (const nucleo::ErroArquivo& e) {
    ec = e.codigo;
    onde = e.caminho;
  } catch (const std::system_error& e) {
    ec = e.code();
  } catch (...) {
    return std::nullopt;
  }
  if (!eh_recusa(ec)) return std::nullopt;
  const bool em_uso = ec == std::errc::device_or_resource_busy || ec == std::errc::text_file_busy;
  bool aberto = false;
  try {
    aberto = o.jogo_aberto && o.jogo_aberto(raiz);
  } catch (...) {
  }
  if (em_uso || aberto) return std::string(TEXTO_FECHE);
  return std::string(TEXTO_SEM_PERMISSAO) + (onde.empty() ? std::string() : " (" + texto_de(onde) + ")") +
         ". Veja se a pasta do jogo não está só para leitura e tente de novo. (Nada foi mudado.)";
}

// The changes of the install and undo, each announced first (tests make one fail). Every one
// stays inside the game folder: no folder on the way may be a link.
struct Mudancas {
  const Opcoes& o;
  const fs::path& raiz;
  void aviso(std::string_view op, const fs::path& p) const {
    if (o.antes_de_mudar) o.antes_de_mudar(op, p);
  }
  void copiar(const fs::path& de, const fs::path& para) const {
    aviso("copiar", para);
    copiar_arquivo(de, para, raiz);
  }
  void remover(const fs::path& p) const {
    aviso("remover", p);
    nucleo::exigir_sem_link(raiz, p.parent_path());
    fs::remove(p);  // a link is removed itself, never what it points to
  }
  void renomear(const fs::path& de, const fs::path& para) const {
    aviso("renomear", para);
    nucleo::exigir_sem_link(raiz, de.parent_path());
    nucleo::exigir_sem_link(raiz, para.parent_path());
    fs::rename(de, para);
  }
  void criar(const fs::path& p) const {
    aviso("criar", p);
    nucleo::criar_pastas(raiz, p);
  }
};

bool arquivo_regular(const fs::path& p) {
  std::error_code ec;
  return fs::is_regular_file(p, ec);
}

bool termina_com(std::string_view s, std::string_view fim) {
  return s.size() >= fim.size() && s.substr(s.size() - fim.size()) == fim;
}

// Names of a folder's entries in listing order; nothing when it cannot be listed.
std::vector<std::string> listar(const fs::path& pasta) {
  std::vector<std::string> out;
  std::error_code ec;
  fs::directory_iterator it(pasta, ec), fim;
  for (; !ec && it != fim; it.increment(ec)) out.push_back(nome_de(it->path()));
  if (ec) out.clear();
  return out;
}

// The version text of an own-mod jar's name, or none: "vantiro-" + digits joined by single dots +
// ".jar", the whole name, case-sensitive.
std::optional<std::string> versao_do_jar(std::string_view nome) {
  if (nome.rfind("vantiro-", 0) != 0 || !termina_com(nome, ".jar")) return std::nullopt;
  std::string_view v = nome.substr(8, nome.size() - 12);
  if (v.empty()) return std::nullopt;
  bool digito_antes = false;
  for (char c : v) {
    if (c >= '0' && c <= '9') {
      digito_antes = true;
    } else if (c == '.' && digito_antes) {
      digito_antes = false;
    } else {
      return std::nullopt;
    }
  }
  if (!digito_antes) return std::nullopt;
  return std::string(v);
}

}  // namespace

bool jogo_aberto_padrao(const Caminho& raiz) { return minecraft_processo::jogo_usa_pasta(raiz); }

// ---- TikFinity's mod

std::string sha256(const Caminho& arq) {
  std::ifstream f(arq, std::ios::binary);
  if (!f) throw fs::filesystem_error("não consegui abrir o arquivo", arq, std::make_error_code(std::errc::no_such_file_or_directory));
  nucleo::Sha256Incremental h;
  std::string buf(BLOCO, '\0');
  while (f) {
    f.read(buf.data(), static_cast<std::streamsize>(buf.size()));
    h.atualizar(std::string_view(buf.data(), static_cast<std::size_t>(f.gcount())));
  }
  if (f.bad()) throw fs::filesystem_error("não consegui ler o arquivo", arq, std::make_error_code(std::errc::io_error));
  return nucleo::hex(h.final());
}

std::string classificar(const Caminho& jar) {
  try {
    int erro = 0;
    zip_t* z = zip_open(nucleo::texto_do_caminho(jar).c_str(), ZIP_RDONLY, &erro);
    if (!z) return "desconhecido";
    std::unique_ptr<zip_t, void (*)(zip_t*)> guarda(z, [](zip_t* p) { zip_discard(p); });
    const zip_int64_t n = zip_get_num_entries(z, 0);
    for (zip_int64_t i = 0; i < n; ++i) {
      const char* nome = zip_get_name(z, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW);
      if (!nome || !termina_com(nome, "CommandExecutor.class")) continue;
      zip_stat_t st;
      zip_stat_init(&st);
      if (zip_stat_index(z, static_cast<zip_uint64_t>(i), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE) ||
          st.size > MAX_CLASSE)
        return "desconhecido";
      zip_file_t* f = zip_fopen_index(z, static_cast<zip_uint64_t>(i), 0);
      if (!f) return "desconhecido";
      std::unique_ptr<zip_file_t, int (*)(zip_file_t*)> gf(f, zip_fclose);
      std::string conteudo(static_cast<std::size_t>(st.size), '\0');
      zip_int64_t lidos = zip_fread(f, conteudo.data(), st.size);
      if (lidos < 0 || static_cast<zip_uint64_t>(lidos) != st.size) return "desconhecido";
      return conteudo.find(MARCA) != std::string::npos ? "corrigido" : "original";
    }
    return "desconhecido";
  } catch (...) {
    return "desconhecido";
  }
}

std::vector<Caminho> jars_do_mod(const Caminho& raiz) {
  std::vector<Caminho> out;
  try {
    if (raiz.empty()) return out;
    for (const auto& nome : listar(raiz / "mods")) {
      if (nome.empty() || nome[0] == '.') continue;
      std::string baixo = nucleo::minusculas(nome);
      if (termina_com(baixo, ".jar") && baixo.find("tikfinity") != std::string::npos)
        out.push_back(raiz / "mods" / fs::u8path(nome));
    }
  } catch (...) {
    out.clear();
  }
  return out;
}

Caminho caminho_novo(const Caminho& base) { return base / PASTA_NOVO / ARQUIVO_NOVO; }

json estado(const Caminho& raiz, const Caminho& base) {
  const Caminho novo = caminho_novo(base);
  const bool tem_jar = arquivo_regular(novo);
  json r = {{"estado", "ausente"}, {"arquivo", ""}, {"tem_jar", tem_jar}, {"tem_backup", false}};
  if (raiz.empty()) return r;
  auto jars = jars_do_mod(raiz);
  if (jars.empty()) return r;
  const Caminho& jar = jars.front();
  r["arquivo"] = nome_de(jar);
  r["estado"] = classificar(jar);
  try {
    if (r["estado"] == "corrigido" && tem_jar && classificar(novo) == "corrigido" && sha256(jar) != sha256(novo))
      r["estado"] = "novo";
  } catch (...) {
  }
  const std::string nome = nome_de(jar);
  r["tem_backup"] = arquivo_regular(raiz / fs::u8path(nome + ".anterior-backup")) ||
                    arquivo_regular(raiz / fs::u8path(nome + ".original-backup"));
  return r;
}

Resultado instalar(const Caminho& raiz, const Caminho& base, const Opcoes& o) {
  const Caminho novo = caminho_novo(base);
  // The paths in this system's own form; the corrected mod is not part of every copy of the program.
  if (!arquivo_regular(novo))
    return {false, "não achei " + texto_de(Caminho(PASTA_NOVO) / ARQUIVO_NOVO) +
                       " na pasta do programa: esta versão do programa não traz o mod do TikFinity corrigido, "
                       "então não há o que instalar"};
  if (raiz.empty())
    return {false, "não achei a pasta do Minecraft (" + texto_de(Caminho("logs") / "latest.log") +
                       "). Abra o jogo uma vez e tente de novo."};
  auto jars = jars_do_mod(raiz);
  if (jars.empty()) return {false, "não achei o mod do TikFinity em " + texto_de(raiz / "mods")};
  const Caminho jar = jars.front();
  const Caminho temp = raiz / "tikfinity-corrigido.tmp";
  Mudancas m{o, raiz};
  try {
    if (o.jogo_aberto && o.jogo_aberto(raiz)) return {false, std::string(TEXTO_FECHE)};
    if (classificar(novo) != "corrigido")
      return {false, "o arquivo " + texto_de(Caminho(PASTA_NOVO) / ARQUIVO_NOVO) + " não é a versão corrigida; não vou instalar"};
    const std::string classe = classificar(jar);
    if (sha256(jar) == sha256(novo))
      return {true, "o mod do TikFinity já está com a correção mais nova. Nada a fazer."};
    std::string sufixo;
    if (classe == "original") {
      if (o.original_sha256.empty() || sha256(jar) != o.original_sha256)
        return {false, "o seu mod do TikFinity não é o tikfinity-1.1 que esta correção conhece (" + nome_de(jar) +
                           "). Não vou trocar um mod diferente."};
      sufixo = ".original-backup";
    } else if (classe == "corrigido") {
      sufixo = ".anterior-backup";
    } else {
      return {false, "o mod " + nome_de(jar) + " não é reconhecido; não vou trocar"};
    }
    const Caminho copia = raiz / fs::u8path(nome_de(jar) + sufixo);
    std::error_code ec;
    if (sufixo == ".anterior-backup" || !fs::exists(fs::symlink_status(copia, ec))) m.copiar(jar, copia);
    m.copiar(novo, temp);
    m.renomear(temp, jar);
    return {true, "Pronto! Mod corrigido instalado. A cópia do que estava ficou em " + texto_de(copia) +
                      ". Abra o Minecraft."};
  } catch (...) {
    const auto recusa = texto_da_recusa(raiz, o);
    const std::string detalhe = plataforma::motivo_atual();
    _limpar(temp);
    if (recusa) return {false, *recusa};
    return {false, "não consegui trocar o arquivo (" + detalhe + "). Nada foi mudado."};
  }
}

Resultado desfazer(const Caminho& raiz, const Opcoes& o) {
  if (raiz.empty()) return {false, "não achei a pasta do Minecraft."};
  auto jars = jars_do_mod(raiz);
  if (jars.empty()) return {false, "não achei o mod do TikFinity para voltar."};
  const Caminho jar = jars.front();
  std::string escolhido;
  for (std::string sufixo : {".anterior-backup", ".original-backup"}) {
    if (arquivo_regular(raiz / fs::u8path(nome_de(jar) + sufixo))) {
      escolhido = sufixo;
      break;
    }
  }
  if (escolhido.empty()) return {false, "não há cópia guardada do mod para voltar."};
  const Caminho temp = raiz / "tikfinity-voltar.tmp";
  Mudancas m{o, raiz};
  try {
    if (o.jogo_aberto && o.jogo_aberto(raiz)) return {false, std::string(TEXTO_FECHE)};
    m.copiar(raiz / fs::u8path(nome_de(jar) + escolhido), temp);
    m.renomear(temp, jar);
  } catch (...) {
    const auto recusa = texto_da_recusa(raiz, o);
    const std::string detalhe = plataforma::motivo_atual();
    // A staging copy left behind helps nobody.
    _limpar(temp);
    if (recusa) return {false, *recusa};
    return {false, "não consegui voltar o mod (" + detalhe + "). Nada foi mudado."};
  }
  return {true, "Voltei o mod que estava antes (" + escolhido.substr(1) + "). Abra o Minecraft."};
}

// ---- the own companion mod

std::vector<long long> _versao_tupla(std::string_view v) {
  std::vector<long long> out;
  for (const auto& parte : nucleo::split(v, ".")) {
    if (parte.empty() || parte.size() > 18 ||
        !std::all_of(parte.begin(), parte.end(), [](char c) { return c >= '0' && c <= '9'; }))
      return {0};
    out.push_back(std::stoll(parte));
  }
  return out;
}

Caminho jar_vantiro_programa(const Caminho& base) {
  try {
    std::vector<std::pair<std::vector<long long>, std::string>> jars;
    for (const auto& nome : listar(base / PASTA_VANTIRO))
      if (auto v = versao_do_jar(nome)) jars.emplace_back(_versao_tupla(*v), nome);
    if (jars.empty()) return {};
    std::stable_sort(jars.begin(), jars.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return base / PASTA_VANTIRO / fs::u8path(jars.back().second);
  } catch (...) {
    return {};
  }
}

std::vector<Caminho> jars_vantiro(const Caminho& raiz) {
  std::vector<std::string> nomes;
  for (const auto& nome : listar(raiz / "mods"))
    if (versao_do_jar(nome)) nomes.push_back(nome);
  std::vector<Caminho> out;
  for (const auto& n : nomes) out.push_back(raiz / "mods" / fs::u8path(n));
  std::sort(out.begin(), out.end(), [](const Caminho& a, const Caminho& b) { return texto_de(a) < texto_de(b); });
  return out;
}

std::string versao_do_jogo(const Caminho& raiz) {
  try {
    if (raiz.empty()) return "";
    // The launcher lists every installed add-on there: a large modpack's file passes 8 MiB.
    const nucleo::LimitesJson limites{32u << 20, 64, 10000};
    json j = nucleo::ler_json_limitado(nucleo::ler_texto(raiz / "minecraftinstance.json", limites.bytes), limites);
    if (!j.is_object() || !j.contains("gameVersion")) return "";
    const json& v = j["gameVersion"];
    if (!nucleo::verdadeiro(v)) return "";
    return v.is_string() ? v.get<std::string>() : nucleo::str_python(v);
  } catch (...) {
    return "";
  }
}

bool tem_fabric_api(const Caminho& raiz) {
  for (const auto& nome : listar(raiz / "mods")) {
    std::string baixo = nucleo::minusculas(nome);
    if (baixo.rfind("fabric-api", 0) == 0 && termina_com(baixo, ".jar")) return true;
  }
  return false;
}

std::optional<bool> jogo_compativel_vantiro(std::string_view versao) {
  if (versao.empty()) return std::nullopt;
  return versao == "26.3" || versao.rfind("26.3.", 0) == 0;
}

json estado_vantiro(const Caminho& raiz, const Caminho& base) {
  const Caminho carregado = jar_vantiro_programa(base);
  json r = {{"instalado", false},  {"arquivo", ""},     {"tem_jar", !carregado.empty()},
            {"atualizar", false},  {"versao_mc", ""},   {"compativel", nullptr},
            {"fabric_api", false}, {"tem_backup", false}};
  if (raiz.empty()) return r;
  const std::string versao = versao_do_jogo(raiz);
  r["versao_mc"] = versao;
  if (auto c = jogo_compativel_vantiro(versao)) r["compativel"] = *c;
  r["fabric_api"] = tem_fabric_api(raiz);
  const Caminho guardada = raiz / PASTA_ANTERIOR;
  std::error_code ec;
  if (fs::is_directory(guardada, ec)) r["tem_backup"] = fs::directory_iterator(guardada) != fs::directory_iterator();
  auto jars = jars_vantiro(raiz);
  if (!jars.empty()) {
    r["instalado"] = true;
    r["arquivo"] = nome_de(jars.back());
    if (!carregado.empty()) {
      try {
        r["atualizar"] = sha256(jars.back()) != sha256(carregado);
      } catch (...) {
        r["atualizar"] = false;
      }
    }
  }
  return r;
}

void _limpar(const Caminho& arq) {
  std::error_code ec;
  fs::remove(arq, ec);
}

Resultado instalar_vantiro(const Caminho& raiz, const Caminho& base, const Opcoes& o) {
  const Caminho carregado = jar_vantiro_programa(base);
  if (carregado.empty())
    return {false, "não achei o mod Vantiro na pasta \"mod_vantiro\" do programa. O programa está completo?"};
  if (raiz.empty())
    return {false, "não achei a pasta do Minecraft (" + texto_de(Caminho("logs") / "latest.log") +
                       "). Abra o jogo uma vez e tente de novo."};
  const std::string versao = versao_do_jogo(raiz);
  if (jogo_compativel_vantiro(versao) == false)
    return {false, "esta pasta do Minecraft é a versão " + versao +
                       ". O mod Vantiro é para o Minecraft 26.3: crie uma instalação 26.3 com Fabric e tente "
                       "de novo. (Nada foi mudado.)"};
  const Caminho mods = raiz / "mods";
  const Caminho destino = mods / carregado.filename();
  const Caminho temp = raiz / "vantiro-mod.tmp";
  const Caminho guardada = raiz / PASTA_ANTERIOR;
  const Caminho nova_guardada = raiz / ANTERIOR_NOVO;
  // (jar taken out of mods, its copy in the new kept set)
  std::vector<std::pair<Caminho, Caminho>> guardados;
  Mudancas m{o, raiz};
  // Puts back what this call took out of mods and drops the new kept set; the old one stays.
  auto devolver = [&] {
    std::error_code ec;
    for (const auto& [antigo, copia] : guardados) {
      if (fs::exists(fs::symlink_status(antigo, ec))) continue;
      try {
        copiar_arquivo(copia, antigo, raiz);
      } catch (...) {
      }
    }
    fs::remove_all(nova_guardada, ec);
  };
  try {
    if (o.jogo_aberto && o.jogo_aberto(raiz)) return {false, std::string(TEXTO_FECHE)};
    std::error_code ec;
    if (!fs::is_directory(mods, ec)) m.criar(mods);
    auto antigos = jars_vantiro(raiz);
    for (const auto& a : antigos) {
      if (a.filename() == carregado.filename() && sha256(a) == sha256(carregado)) {
        std::string t = "o mod Vantiro já está instalado e em dia.";
        if (!tem_fabric_api(raiz)) t += " Falta o Fabric API na pasta mods: instale pelo CurseForge.";
        return {true, t};
      }
    }
    m.copiar(carregado, temp);
    if (!antigos.empty()) {
      fs::remove_all(nova_guardada, ec);
      m.criar(nova_guardada);
      for (const auto& a : antigos) {
        Caminho copia = nova_guardada / a.filename();
        m.copiar(a, copia);
        guardados.emplace_back(a, copia);
      }
      for (const auto& a : antigos) m.remover(a);
    }
    m.renomear(temp, destino);
  } catch (...) {
    const auto recusa = texto_da_recusa(raiz, o);
    const std::string detalhe = plataforma::motivo_atual();
    _limpar(temp);
    devolver();
    if (recusa) return {false, *recusa};
    return {false, "não consegui instalar o mod Vantiro (" + detalhe + ")."};
  }
  // The new jar is in place: now its kept set replaces the previous one.
  if (!guardados.empty()) {
    try {
      std::error_code ec;
      fs::remove_all(guardada, ec);
      fs::rename(nova_guardada, guardada);
    } catch (...) {
      // The install is done; an unswapped kept set only leaves the previous undo in place.
    }
  }
  std::string t = "Pronto! Mod Vantiro instalado (" + nome_de(carregado) + "). Abra o Minecraft.";
  if (!jars_do_mod(raiz).empty())
    t += " O mod do TikFinity também está na pasta mods: tire ele (os dois usam a mesma porta).";
  if (!tem_fabric_api(raiz)) t += " ATENÇÃO: falta o Fabric API na pasta mods (instale pelo CurseForge, versão 26.3).";
  return {true, t};
}

Resultado desfazer_vantiro(const Caminho& raiz, const Opcoes& o) {
  if (raiz.empty()) return {false, "não achei a pasta do Minecraft."};
  std::vector<Caminho> guardados;
  // Only a real kept folder: a link there would bring jars from elsewhere into mods.
  if (nucleo::pasta_real(raiz / PASTA_ANTERIOR))
    for (const auto& nome : listar(raiz / PASTA_ANTERIOR))
      if (termina_com(nome, ".jar")) guardados.push_back(raiz / PASTA_ANTERIOR / fs::u8path(nome));
  if (guardados.empty()) return {false, "não há mod Vantiro anterior guardado para voltar."};
  const Caminho mods = raiz / "mods";
  Mudancas m{o, raiz};
  auto temp_de = [&](const Caminho& g) { return mods / fs::u8path(nome_de(g) + ".tmp"); };
  try {
    if (o.jogo_aberto && o.jogo_aberto(raiz)) return {false, std::string(TEXTO_FECHE)};
    auto atuais = jars_vantiro(raiz);
    std::error_code ec;
    if (!fs::is_directory(mods, ec))
      throw fs::filesystem_error("a pasta mods não existe", mods, std::make_error_code(std::errc::no_such_file_or_directory));
    for (const auto& g : guardados) m.copiar(g, temp_de(g));
    for (const auto& a : atuais) m.remover(a);
    for (const auto& g : guardados) m.renomear(temp_de(g), mods / g.filename());
  } catch (...) {
    const auto recusa = texto_da_recusa(raiz, o);
    const std::string detalhe = plataforma::motivo_atual();
    for (const auto& g : guardados) _limpar(temp_de(g));
    if (recusa) return {false, *recusa};
    return {false, "não consegui voltar o mod (" + detalhe + ")."};
  }
  return {true, "Voltei o mod Vantiro anterior. Abra o Minecraft."};
}

}  // namespace programa::mod_arquivos
