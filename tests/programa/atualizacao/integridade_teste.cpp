#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "apoio/processo.hpp"
#include "nucleo/cripto.hpp"
#include "nucleo/json.hpp"
#include "programa/atualizacao/ed25519.hpp"
#include "programa/atualizacao/integridade.hpp"
#include "programa/auxiliar.hpp"
#include "apoio/wine.hpp"

namespace {

namespace fs = std::filesystem;
namespace ig = programa::integridade;
using json = nlohmann::ordered_json;
using Textos = std::vector<std::string>;

const std::string SEGREDO_LISTA(32, '\x5a');
const std::string PUBLICA_LISTA = programa::ed25519::chave_publica(SEGREDO_LISTA);

struct PastaDaLista {
  apoio::PastaTemporaria tmp;
  fs::path p = tmp.caminho();

  void por_arquivo(const std::string& rel, const std::string& conteudo) { teste::escrever(p / rel, conteudo); }
  // A list with the given map, signed for `exe` (or, with `outra_tag`, for the other build).
  void lista(const json& mapa, const json& versao, bool exe, bool outra_tag = false) {
    const bool tag_exe = outra_tag ? !exe : exe;
    const std::string corpo = tag_exe ? ig::_corpo_integridade_exe(versao, mapa) : ig::_corpo_integridade(versao, mapa);
    const json doc = {{"a", mapa}, {"s", nucleo::hex(programa::ed25519::assinar(SEGREDO_LISTA, corpo))}, {"v", versao}};
    teste::escrever(p / (exe ? ig::INTEGRIDADE_EXE_ARQ : ig::INTEGRIDADE_ARQ), nucleo::dumps(doc));
  }
  fs::path arquivo(bool exe) const { return p / (exe ? ig::INTEGRIDADE_EXE_ARQ : ig::INTEGRIDADE_ARQ); }
  Textos problemas(bool exe) const {
    return exe ? ig::verificar_integridade_exe(p, PUBLICA_LISTA).problemas : ig::verificar_integridade(p, PUBLICA_LISTA).problemas;
  }
};

void programa_de_exemplo(PastaDaLista& d) {
  d.por_arquivo("Vantiro.exe", "binario");
  d.por_arquivo("a.js", "x");
  d.por_arquivo("leia-me.txt", "texto");
  d.por_arquivo("programa/b.py", "y");
  d.por_arquivo("programa/sub/fundo.py", "nao conta no script");
  d.por_arquivo("modulos/m.DLL", "dll");
  d.por_arquivo("modulos/web/p.html", "<p>");
  d.por_arquivo("modulos/celular/c.js", "celular");
  d.por_arquivo("lib/Extra.DLL", "e");
}

TEST(Integridade, SelecaoDasDuasListas) {
  if (apoio::sob_wine()) GTEST_SKIP() << apoio::WINE_SEM_LINKS;
  PastaDaLista d;
  programa_de_exemplo(d);
  EXPECT_EQ(ig::_arquivos_do_programa(d.p), (Textos{"a.js", "programa/b.py", "modulos/m.DLL", "modulos/web/p.html"}));
  d.por_arquivo(std::string(ig::INTEGRIDADE_EXE_ARQ), "{}");
  d.por_arquivo(std::string("lib/") + std::string(ig::INTEGRIDADE_EXE_ARQ), "comum");
  fs::create_directory_symlink(d.p / "programa", d.p / "atalho");
  EXPECT_EQ(ig::_todos_os_arquivos(d.p),
            (Textos{"Vantiro.exe", "a.js", "leia-me.txt", "lib/Extra.DLL", "lib/integridade-exe.json",
                    "modulos/m.DLL", "modulos/celular/c.js", "modulos/web/p.html", "programa/b.py",
                    "programa/sub/fundo.py"}));
}

TEST(Integridade, GravadaEConferidaNasDuasFormas) {
  PastaDaLista d;
  programa_de_exemplo(d);
  EXPECT_EQ(ig::gravar_integridade(d.p, SEGREDO_LISTA, "1.50.2"), 4u);
  // Nine files and integridade.json: to the executable build's list it is a file like any other.
  EXPECT_EQ(ig::gravar_integridade_exe(d.p, SEGREDO_LISTA, "1.50.2"), 10u);
  // Written again over a folder that holds them, the lists name the same files.
  EXPECT_EQ(ig::gravar_integridade(d.p, SEGREDO_LISTA, "1.50.2"), 4u);
  EXPECT_EQ(ig::gravar_integridade_exe(d.p, SEGREDO_LISTA, "1.50.2"), 10u);
  const auto s = ig::verificar_integridade(d.p, PUBLICA_LISTA);
  EXPECT_TRUE(s.ok);
  EXPECT_EQ(s.problemas, Textos{});
  const auto e = ig::verificar_integridade_exe(d.p, PUBLICA_LISTA);
  EXPECT_TRUE(e.ok);
  EXPECT_EQ(e.versao, "1.50.2");
  EXPECT_EQ(e.problemas, Textos{});
  // Another key: the signature does not hold.
  const std::string outra = programa::ed25519::chave_publica(std::string(32, '\x01'));
  EXPECT_EQ(ig::verificar_integridade(d.p, outra).problemas, Textos{"lista de arquivos com assinatura inválida"});
  EXPECT_EQ(ig::verificar_integridade_exe(d.p, outra).versao, "");
}

TEST(Integridade, TextoAssinadoComoOPython) {
  const json casos = json::parse(teste::ler(teste::fixture("atualizacao/casos.json")));
  for (const auto& c : casos["canonicos"]) {
    const std::string esperado = c["texto"].get<std::string>();
    EXPECT_EQ(ig::_corpo_integridade(c["versao"], c["mapa"]), esperado);
    EXPECT_EQ(ig::_corpo_integridade_exe(c["versao"], c["mapa"]),
              std::string(ig::_PREFIXO_EXE) + esperado.substr(ig::_PREFIXO_INT.size()));
  }
  EXPECT_EQ(ig::_PREFIXO_INT.size(), 9u);
  EXPECT_EQ(ig::_PREFIXO_EXE.size(), 9u);
  EXPECT_NE(ig::_PREFIXO_INT, ig::_PREFIXO_EXE);
}

TEST(Integridade, ArquivoNaFormaDoPython) {
  const json casos = json::parse(teste::ler(teste::fixture("atualizacao/casos.json")));
  auto com_selo = [](std::string modelo, const std::string& arquivo) {
    const std::string s = json::parse(arquivo)["s"].get<std::string>();
    modelo.replace(modelo.find("@@S@@"), 5, s);
    return modelo;
  };
  PastaDaLista d;
  d.por_arquivo("a.js", "x");
  d.por_arquivo("programa/b.py", "y");
  ig::gravar_integridade(d.p, SEGREDO_LISTA, "2.0");
  const std::string feito = apoio::ler_texto(d.arquivo(false));
  EXPECT_EQ(feito, com_selo(casos["lista"].get<std::string>(), feito));
  PastaDaLista vazia;
  EXPECT_EQ(ig::gravar_integridade(vazia.p, SEGREDO_LISTA, "2.0"), 0u);
  const std::string feita_vazia = apoio::ler_texto(vazia.arquivo(false));
  EXPECT_EQ(feita_vazia, com_selo(casos["lista_vazia"].get<std::string>(), feita_vazia));
  EXPECT_TRUE(ig::verificar_integridade(vazia.p, PUBLICA_LISTA).ok);
}

TEST(Integridade, ListaReescritaConfereAlteradaNao) {
  for (bool exe : {false, true}) {
    SCOPED_TRACE(exe ? "exe" : "script");
    PastaDaLista d;
    d.por_arquivo("ção.js", "x");
    d.por_arquivo("programa/b.py", "y");
    exe ? ig::gravar_integridade_exe(d.p, SEGREDO_LISTA, "3.1") : ig::gravar_integridade(d.p, SEGREDO_LISTA, "3.1");
    const json doc = json::parse(teste::ler(d.arquivo(exe)));
    // Re-indented, members reordered, non-ASCII written raw: still the same list.
    json outro = {{"v", doc["v"]}, {"s", doc["s"]}, {"a", doc["a"]}};
    teste::escrever(d.arquivo(exe), nucleo::dumps(outro, {.indentacao = 4, .ascii = false}));
    EXPECT_EQ(d.problemas(exe), Textos{});
    struct Mudanca {
      const char* nome;
      std::function<void(json&)> f;
    };
    for (const auto& m : std::vector<Mudanca>{
             {"versão", [](json& j) { j["v"] = "3.2"; }},
             {"hash", [&](json& j) { j["a"]["programa/b.py"] = std::string(64, '0'); }},
             {"entrada a menos", [](json& j) { j["a"].erase("programa/b.py"); }},
             {"selo trocado", [](json& j) {
                std::string s = j["s"];
                s[0] = s[0] == '0' ? '1' : '0';
                j["s"] = s;
              }}}) {
      SCOPED_TRACE(m.nome);
      json j = doc;
      m.f(j);
      teste::escrever(d.arquivo(exe), nucleo::dumps(j));
      EXPECT_EQ(d.problemas(exe), Textos{"lista de arquivos com assinatura inválida"});
    }
    // Signed for the other build: its tag differs.
    d.lista(doc["a"], "3.1", exe, true);
    EXPECT_EQ(d.problemas(exe), Textos{"lista de arquivos com assinatura inválida"});
  }
}

TEST(Integridade, ProblemasDaPasta) {
  struct Caso {
    const char* nome;
    std::function<void(PastaDaLista&)> mexer;  // after a good list was written
    Textos script, exe;
  };
  const std::vector<Caso> casos = {
      {"um byte mudado", [](PastaDaLista& d) { d.por_arquivo("programa/b.py", "z"); }, {"alterado: programa/b.py"},
       {"alterado: programa/b.py"}},
      {"apagado", [](PastaDaLista& d) { fs::remove(d.p / "a.js"); }, {"faltando: a.js"}, {"faltando: a.js"}},
      {"pasta no lugar do arquivo", [](PastaDaLista& d) {
         fs::remove(d.p / "a.js");
         fs::create_directory(d.p / "a.js");
       }, {"faltando: a.js"}, {"faltando: a.js"}},
      {"dll nova em modulos", [](PastaDaLista& d) { d.por_arquivo("modulos/x.dll", "1"); }, {"arquivo a mais: modulos/x.dll"},
       {"arquivo a mais: modulos/x.dll"}},
      {"PY maiúsculo", [](PastaDaLista& d) { d.por_arquivo("programa/x.PY", "1"); }, {"arquivo a mais: programa/x.PY"},
       {"arquivo a mais: programa/x.PY"}},
      {"texto no topo, celular, subpasta", [](PastaDaLista& d) {
         d.por_arquivo("novo.txt", "1");
         d.por_arquivo("modulos/celular/n.js", "1");
         d.por_arquivo("programa/fundo/n.py", "1");
       }, {}, {"arquivo a mais: novo.txt", "arquivo a mais: modulos/celular/n.js", "arquivo a mais: programa/fundo/n.py"}},
      {"fundo do exe", [](PastaDaLista& d) { d.por_arquivo("lib/a/b/c/Extra.DLL", "1"); }, {},
       {"arquivo a mais: lib/a/b/c/Extra.DLL"}},
  };
  for (const auto& c : casos)
    for (bool exe : {false, true}) {
      SCOPED_TRACE(std::string(c.nome) + (exe ? " exe" : " script"));
      PastaDaLista d;
      d.por_arquivo("a.js", "x");
      d.por_arquivo("programa/b.py", "y");
      exe ? ig::gravar_integridade_exe(d.p, SEGREDO_LISTA, "1.0") : ig::gravar_integridade(d.p, SEGREDO_LISTA, "1.0");
      c.mexer(d);
      const Textos esperado = exe ? c.exe : c.script;
      EXPECT_EQ(d.problemas(exe), esperado);
      if (exe) {
        const auto r = ig::verificar_integridade_exe(d.p, PUBLICA_LISTA);
        EXPECT_EQ(r.ok, esperado.empty());
        EXPECT_EQ(r.versao, esperado.empty() ? "1.0" : "");
      } else {
        EXPECT_EQ(ig::verificar_integridade(d.p, PUBLICA_LISTA).ok, esperado.empty());
      }
    }
}

TEST(Integridade, CaminhosEstranhosEListaLonga) {
  const std::string h = nucleo::hex(nucleo::sha256("x"));
  const std::string longo = std::string(97, 'p') + "/../x";
  for (bool exe : {false, true}) {
    SCOPED_TRACE(exe ? "exe" : "script");
    PastaDaLista d;
    d.por_arquivo("a.js", "x");
    json mapa = {{"../x", h}, {"/etc/x", h}, {"C:x", h}, {"a/../../x", h}, {longo, h}, {"a.js", h}};
    d.lista(mapa, "1.0", exe);
    Textos esperado = {"caminho estranho: ../x", "caminho estranho: /etc/x"};
    esperado.push_back(exe ? "caminho estranho: C:x" : "faltando: C:x");
    esperado.push_back("caminho estranho: a/../../x");
    esperado.push_back("caminho estranho: " + longo.substr(0, 60));
    EXPECT_EQ(d.problemas(exe), esperado);
  }
  // 25 differences: only the first 20 come back, and the check fails.
  PastaDaLista d;
  json mapa = json::object();
  for (int i = 0; i < 25; ++i) mapa["f" + std::to_string(100 + i) + ".js"] = h;
  d.lista(mapa, "1.0", true);
  const auto r = ig::verificar_integridade_exe(d.p, PUBLICA_LISTA);
  EXPECT_FALSE(r.ok);
  ASSERT_EQ(r.problemas.size(), 20u);
  EXPECT_EQ(r.problemas.front(), "faltando: f100.js");
  EXPECT_EQ(r.problemas.back(), "faltando: f119.js");
}

TEST(Integridade, SemListaLegivel) {
  struct Caso {
    const char* nome;
    std::string conteudo;  // empty: no list file
    std::string script, exe;
  };
  const std::string selo = std::string(128, 'a');
  const std::vector<Caso> casos = {
      {"sem arquivo", "", "sem lista de arquivos (arquivo não existe)", "sem lista de arquivos (arquivo não existe)"},
      {"com BOM", "\xEF\xBB\xBF{\"a\": {}, \"s\": \"" + selo + "\", \"v\": \"1.0\"}", "sem lista de arquivos (não é JSON)",
       "sem lista de arquivos (não é JSON)"},
      {"não é UTF-8", "{\"a\": {\"\xff\": \"1\"}}", "sem lista de arquivos (não é UTF-8)",
       "sem lista de arquivos (não é UTF-8)"},
      {"não é JSON", "{\"a\": ", "sem lista de arquivos (não é JSON)", "sem lista de arquivos (não é JSON)"},
      {"sem v", "{\"a\": {}, \"s\": \"" + selo + "\"}", "sem lista de arquivos (falta um membro)",
       "sem lista de arquivos (falta um membro)"},
      {"a lista e sem v", "{\"a\": [], \"s\": \"" + selo + "\"}", "lista de arquivos com assinatura inválida",
       "sem lista de arquivos (falta um membro)"},
      {"a lista", "{\"a\": [], \"s\": \"" + selo + "\", \"v\": \"1\"}", "lista de arquivos com assinatura inválida",
       "lista de arquivos com assinatura inválida"},
      {"sem s", "{\"a\": {}, \"v\": \"1\"}", "sem lista de arquivos (falta um membro)",
       "sem lista de arquivos (falta um membro)"},
      {"s número", "{\"a\": {}, \"s\": 5, \"v\": \"1\"}", "sem lista de arquivos (formato errado)",
       "sem lista de arquivos (formato errado)"},
      {"s não hex", "{\"a\": {}, \"s\": \"xyz\", \"v\": \"1\"}", "sem lista de arquivos (assinatura não é hexadecimal)",
       "sem lista de arquivos (assinatura não é hexadecimal)"},
      {"s curto", "{\"a\": {}, \"s\": \"ab cd\", \"v\": \"1\"}", "lista de arquivos com assinatura inválida",
       "lista de arquivos com assinatura inválida"},
      {"documento lista", "[1, 2]", "sem lista de arquivos (formato errado)", "sem lista de arquivos (formato errado)"},
      {"profundo", std::string(100, '[') + std::string(100, ']'), "sem lista de arquivos (lista grande demais)",
       "sem lista de arquivos (lista grande demais)"},
  };
  for (const auto& c : casos)
    for (bool exe : {false, true}) {
      SCOPED_TRACE(std::string(c.nome) + (exe ? " exe" : " script"));
      PastaDaLista d;
      if (!c.conteudo.empty()) teste::escrever(d.arquivo(exe), c.conteudo);
      EXPECT_EQ(d.problemas(exe), Textos{exe ? c.exe : c.script});
    }
  PastaDaLista pasta_no_lugar;
  fs::create_directory(pasta_no_lugar.arquivo(true));
  EXPECT_EQ(pasta_no_lugar.problemas(true), Textos{"sem lista de arquivos (não consegui abrir)"});
}

}  // namespace
