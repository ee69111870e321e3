#include "programa/minecraft/mod_arquivos.hpp"

#include <gtest/gtest.h>

#include "nucleo/arquivos.hpp"
#include <zip.h>

#include <functional>
#include <map>
#include <memory>
#include <set>

#include "nucleo/cripto.hpp"
#include "programa/auxiliar.hpp"
#include "apoio/processo.hpp"
#include "apoio/wine.hpp"

namespace {

using namespace programa::mod_arquivos;
namespace fs = std::filesystem;
using Entradas = std::vector<std::pair<std::string, std::string>>;

// A jar (ZIP) with the given entries, in that order.
void jar(const fs::path& p, const Entradas& entradas) {
  fs::create_directories(p.parent_path());
  int erro = 0;
  zip_t* z = zip_open(nucleo::texto_do_caminho(p).c_str(), ZIP_CREATE | ZIP_TRUNCATE, &erro);
  ASSERT_NE(z, nullptr);
  std::vector<std::string> guardados;
  guardados.reserve(entradas.size());
  for (const auto& [nome, conteudo] : entradas) {
    guardados.push_back(conteudo);
    zip_source_t* s = zip_source_buffer(z, guardados.back().data(), guardados.back().size(), 0);
    ASSERT_GE(zip_file_add(z, nome.c_str(), s, ZIP_FL_ENC_UTF_8), 0);
  }
  ASSERT_EQ(zip_close(z), 0);
}

const Entradas ORIGINAL = {{"META-INF/MANIFEST.MF", "x"}, {"tf/CommandExecutor.class", "codigo sem nada"}};
const Entradas CORRIGIDO = {{"tf/CommandExecutor.class", "codigo lambda$tfpatch$0 v1"}};
const Entradas CORRIGIDO2 = {{"tf/CommandExecutor.class", "codigo lambda$tfpatch$0 v2"}};

std::string digest(const fs::path& p) { return nucleo::hex(nucleo::sha256(teste::ler(p))); }

struct Pastas : ::testing::Test {
  fs::path dir, raiz, base;
  void SetUp() override {
    dir = fs::temp_directory_path() /
          ("modarq-" + std::to_string(::getpid()) + "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    raiz = dir / "jogo";
    base = dir / "programa";
    fs::create_directories(raiz);
    fs::create_directories(base);
  }
  void TearDown() override { fs::remove_all(dir); }

  // Every file under the game folder with its content's digest.
  std::map<std::string, std::string> retrato() const {
    std::map<std::string, std::string> r;
    for (auto& e : fs::recursive_directory_iterator(raiz))
      r[fs::relative(e.path(), raiz).string()] = e.is_regular_file() ? digest(e.path()) : "pasta";
    return r;
  }
};

// ---- TikFinity's mod: classification and state

TEST_F(Pastas, Classificar) {
  struct Caso {
    const char* nome;
    Entradas entradas;
    const char* classe;
  } casos[] = {
      {"corrigido", CORRIGIDO, "corrigido"},
      {"original", ORIGINAL, "original"},
      {"outro nome antes", {{"a/MyCommandExecutor.class", "lambda$tfpatch"}}, "corrigido"},
      {"só o segundo marcado", {{"a/CommandExecutor.class", "x"}, {"b/CommandExecutor.class", "lambda$tfpatch"}}, "original"},
      {"sem a classe", {{"a/Outra.class", "lambda$tfpatch"}}, "desconhecido"},
      {"caixa errada", {{"a/commandexecutor.class", "lambda$tfpatch"}}, "desconhecido"},
  };
  for (auto& c : casos) {
    jar(dir / "c.jar", c.entradas);
    EXPECT_EQ(classificar(dir / "c.jar"), c.classe) << c.nome;
  }
  teste::escrever(dir / "texto.jar", "não sou zip");
  EXPECT_EQ(classificar(dir / "texto.jar"), "desconhecido");
  EXPECT_EQ(classificar(dir / "nao-existe.jar"), "desconhecido");
}

TEST_F(Pastas, JarsDoModEEstado) {
  EXPECT_EQ(estado("", base), (nlohmann::ordered_json{{"estado", "ausente"}, {"arquivo", ""}, {"tem_jar", false}, {"tem_backup", false}}));
  EXPECT_TRUE(jars_do_mod(raiz).empty());  // no mods folder
  jar(raiz / "mods" / "TikFinity-1.1.JAR", CORRIGIDO);
  teste::escrever(raiz / "mods" / "tikfinity-1.1.jar.disabled", "x");
  teste::escrever(raiz / "mods" / "tikfinity-1.1.zip", "x");
  teste::escrever(raiz / "mods" / ".tikfinity.jar", "x");
  teste::escrever(raiz / "mods" / "outro.jar", "x");
  ASSERT_EQ(jars_do_mod(raiz), std::vector<fs::path>{raiz / "mods" / "TikFinity-1.1.JAR"});

  // No carried build: the class of the installed one, and tem_jar false.
  auto e = estado(raiz, base);
  EXPECT_EQ(e["estado"], "corrigido");
  EXPECT_EQ(e["arquivo"], "TikFinity-1.1.JAR");
  EXPECT_EQ(e["tem_jar"], false);
  jar(caminho_novo(base), CORRIGIDO);
  EXPECT_EQ(estado(raiz, base)["estado"], "corrigido");  // same bytes
  jar(caminho_novo(base), CORRIGIDO2);
  EXPECT_EQ(estado(raiz, base)["estado"], "novo");
  jar(caminho_novo(base), ORIGINAL);  // a carried file that is not corrected changes nothing
  EXPECT_EQ(estado(raiz, base)["estado"], "corrigido");

  EXPECT_EQ(estado(raiz, base)["tem_backup"], false);
  fs::create_directories(raiz / "TikFinity-1.1.JAR.original-backup");  // a folder does not count
  EXPECT_EQ(estado(raiz, base)["tem_backup"], false);
  teste::escrever(raiz / "TikFinity-1.1.JAR.anterior-backup", "x");
  EXPECT_EQ(estado(raiz, base)["tem_backup"], true);
}

// ---- TikFinity's mod: install and undo

struct InstalarTikfinity : Pastas {
  Opcoes o;
  void SetUp() override {
    Pastas::SetUp();
    jar(dir / "publicado.jar", ORIGINAL);
    o.original_sha256 = digest(dir / "publicado.jar");
    o.jogo_aberto = [](const fs::path&) { return false; };
  }
  fs::path instalado() const { return raiz / "mods" / "tikfinity-1.1.jar"; }
};

TEST_F(InstalarTikfinity, RecusasAntesDeMexer) {
  const std::string feche = std::string(TEXTO_FECHE);
  // The paths in the system's own form (a Windows one on Linux was wrong), and no promise that the
  // program's folder should have held the file.
  const std::string jar_novo = (fs::path("mod_corrigido") / "tikfinity-1.1.jar").string();
  const std::string log = (fs::path("logs") / "latest.log").string();
  EXPECT_EQ(instalar("", base, o), (Resultado{false, "não achei " + jar_novo + " na pasta do programa: esta versão do programa não traz o mod do TikFinity corrigido, então não há o que instalar"}));
  jar(caminho_novo(base), CORRIGIDO);
  EXPECT_EQ(instalar("", base, o), (Resultado{false, "não achei a pasta do Minecraft (" + log + "). Abra o jogo uma vez e tente de novo."}));
  EXPECT_EQ(instalar(raiz, base, o), (Resultado{false, "não achei o mod do TikFinity em " + (raiz / "mods").string()}));

  fs::create_directories(raiz / "mods");
  fs::copy_file(dir / "publicado.jar", instalado());
  auto antes = retrato();
  jar(caminho_novo(base), ORIGINAL);
  EXPECT_EQ(instalar(raiz, base, o).second, "o arquivo " + jar_novo + " não é a versão corrigida; não vou instalar");
  jar(caminho_novo(base), CORRIGIDO);
  Opcoes outro = o;
  outro.original_sha256 = std::string(64, '0');
  EXPECT_EQ(instalar(raiz, base, outro),
            (Resultado{false, "o seu mod do TikFinity não é o tikfinity-1.1 que esta correção conhece (tikfinity-1.1.jar). Não vou trocar um mod diferente."}));
  jar(instalado(), {{"x", "y"}});
  EXPECT_EQ(instalar(raiz, base, o).second, "o mod tikfinity-1.1.jar não é reconhecido; não vou trocar");
  apoio::copiar_por_cima(dir / "publicado.jar", instalado());
  // While the game uses the folder, nothing is touched.
  Opcoes aberto = o;
  aberto.jogo_aberto = [&](const fs::path& r) { return r == raiz; };
  EXPECT_EQ(instalar(raiz, base, aberto), (Resultado{false, feche}));
  EXPECT_EQ(desfazer(raiz, aberto), (Resultado{false, "não há cópia guardada do mod para voltar."}));
  EXPECT_EQ(retrato(), antes);
}

TEST_F(InstalarTikfinity, CaminhoCompletoDeIdaEVolta) {
  jar(caminho_novo(base), CORRIGIDO);
  fs::create_directories(raiz / "mods");
  fs::copy_file(dir / "publicado.jar", instalado());
  teste::escrever(raiz / "mods" / "outro-mod.jar", "intocado");

  auto r = instalar(raiz, base, o);
  const fs::path original = raiz / "tikfinity-1.1.jar.original-backup";
  EXPECT_EQ(r, (Resultado{true, "Pronto! Mod corrigido instalado. A cópia do que estava ficou em " + original.string() + ". Abra o Minecraft."}));
  EXPECT_EQ(digest(instalado()), digest(caminho_novo(base)));
  EXPECT_EQ(digest(original), o.original_sha256);
  EXPECT_FALSE(fs::exists(raiz / "tikfinity-corrigido.tmp"));
  EXPECT_EQ(instalar(raiz, base, o), (Resultado{true, "o mod do TikFinity já está com a correção mais nova. Nada a fazer."}));

  // A newer correction over the older one: the replaced one is the ".anterior-backup".
  jar(caminho_novo(base), CORRIGIDO2);
  const std::string v1 = digest(instalado());
  EXPECT_TRUE(instalar(raiz, base, o).second.find("Pronto!") == 0);
  EXPECT_EQ(digest(raiz / "tikfinity-1.1.jar.anterior-backup"), v1);
  EXPECT_EQ(digest(original), o.original_sha256);

  // Undo prefers the ".anterior-backup", and can be repeated.
  EXPECT_EQ(desfazer(raiz, o), (Resultado{true, "Voltei o mod que estava antes (anterior-backup). Abra o Minecraft."}));
  EXPECT_EQ(digest(instalado()), v1);
  EXPECT_TRUE(desfazer(raiz, o).first);
  EXPECT_EQ(digest(instalado()), v1);
  fs::remove(raiz / "tikfinity-1.1.jar.anterior-backup");
  EXPECT_EQ(desfazer(raiz, o).second, "Voltei o mod que estava antes (original-backup). Abra o Minecraft.");
  EXPECT_EQ(digest(instalado()), o.original_sha256);

  // Installing over the published build again keeps the first copy as it was.
  teste::escrever(original, "a primeira cópia");
  const std::string primeira = digest(original);
  EXPECT_TRUE(instalar(raiz, base, o).first);
  EXPECT_EQ(digest(original), primeira);
  EXPECT_EQ(teste::ler(raiz / "mods" / "outro-mod.jar"), "intocado");

  fs::rename(instalado(), raiz / "mods" / "tikfinity-nova.jar");
  EXPECT_EQ(desfazer(raiz, o).second, "não há cópia guardada do mod para voltar.");
  EXPECT_EQ(desfazer("", o).second, "não achei a pasta do Minecraft.");
}

TEST_F(InstalarTikfinity, FalhaNoMeioNaoMudaOJar) {
  jar(caminho_novo(base), CORRIGIDO);
  fs::create_directories(raiz / "mods");
  fs::copy_file(dir / "publicado.jar", instalado());
  const std::string antes = digest(instalado());
  // A refusal says what refused: the game (a file in use, or the game found open at that moment)
  // or the folder itself, named.
  struct Caso {
    std::errc erro;
    bool jogo_abre;  // the game is found open only when the refusal is looked at
    std::string texto_inicio;
  } casos[] = {
      {std::errc::permission_denied, false,
       std::string(TEXTO_SEM_PERMISSAO) + " (" + instalado().string() + "). Veja se a pasta do "
       "jogo não está só para leitura e tente de novo. (Nada foi mudado.)"},
      {std::errc::read_only_file_system, false, "não consegui trocar o arquivo (o disco é só para leitura). Nada foi mudado."},
      {std::errc::operation_not_permitted, true, std::string(TEXTO_FECHE)},
      {std::errc::text_file_busy, false, std::string(TEXTO_FECHE)},
      {std::errc::no_space_on_device, false, "não consegui trocar o arquivo (o disco está cheio). Nada foi mudado."},
  };
  for (auto& c : casos) {
    Opcoes falha = o;
    auto olhadas = std::make_shared<int>(0);
    falha.jogo_aberto = [&c, olhadas](const fs::path&) { return c.jogo_abre && ++*olhadas > 1; };
    falha.antes_de_mudar = [&](std::string_view op, const fs::path& p) {
      if (op == "renomear") throw fs::filesystem_error("recusado", p, std::make_error_code(c.erro));
    };
    auto r = instalar(raiz, base, falha);
    EXPECT_FALSE(r.first);
    EXPECT_EQ(r.second.rfind(c.texto_inicio, 0), 0u) << r.second;
    EXPECT_EQ(digest(instalado()), antes);
    EXPECT_FALSE(fs::exists(raiz / "tikfinity-corrigido.tmp"));
    EXPECT_TRUE(fs::exists(raiz / "tikfinity-1.1.jar.original-backup"));  // written before the failure
    auto d = desfazer(raiz, falha);
    EXPECT_FALSE(d.first);
    EXPECT_FALSE(fs::exists(raiz / "tikfinity-voltar.tmp"));
  }
}

// ---- the own companion mod: state

TEST(VersaoTupla, Tabela) {
  using V = std::vector<long long>;
  EXPECT_EQ(_versao_tupla("0.10.2"), (V{0, 10, 2}));
  EXPECT_EQ(_versao_tupla("01.2"), (V{1, 2}));
  EXPECT_EQ(_versao_tupla("1..2"), (V{0}));
  EXPECT_EQ(_versao_tupla(""), (V{0}));
  EXPECT_EQ(_versao_tupla("1.2a"), (V{0}));
  EXPECT_LT(_versao_tupla("0.1"), _versao_tupla("0.1.0"));
  EXPECT_LT(_versao_tupla("0.1.1"), _versao_tupla("0.10"));
}

TEST_F(Pastas, JarCarregadoMaisNovo) {
  EXPECT_EQ(jar_vantiro_programa(base), fs::path());
  auto carregado = [&](std::set<std::string> nomes) {
    fs::remove_all(base / "mod_vantiro");
    for (auto& n : nomes) teste::escrever(base / "mod_vantiro" / n, n);
    return jar_vantiro_programa(base).filename().string();
  };
  EXPECT_EQ(carregado({"vantiro-0.1.1.jar", "vantiro-0.1.10.jar", "vantiro-0.1.9.jar"}), "vantiro-0.1.10.jar");
  EXPECT_EQ(carregado({"vantiro-1.2.jar", "vantiro-1.2.0.jar"}), "vantiro-1.2.0.jar");
  EXPECT_EQ(carregado({"Vantiro-1.0.jar", "vantiro-1.0.JAR", "vantiro-1.0a.jar", "vantiro-.jar", "vantiro-1..0.jar"}), "");
}

TEST_F(Pastas, VersaoDoJogoECompatibilidade) {
  struct Caso {
    std::string arquivo;
    std::string versao;
    std::optional<bool> compativel;
  } casos[] = {
      {"\xEF\xBB\xBF{\"gameVersion\": 26.3}", "26.3", true},
      {"{\"gameVersion\": \"26.3.2\"}", "26.3.2", true},
      {"{\"gameVersion\": \"1.20.1\"}", "1.20.1", false},
      {"{\"gameVersion\": \"26.30\"}", "26.30", false},
      {"{\"gameVersion\": \"26.3-pre1\"}", "26.3-pre1", false},
      {"[\"26.3\"]", "", std::nullopt},
      {"{quebrado", "", std::nullopt},
      {"{\"outra\": 1}", "", std::nullopt},
      {"{\"gameVersion\": 0}", "", std::nullopt},
      {"{\"gameVersion\": \"\xff\"}", "", std::nullopt},
  };
  for (auto& c : casos) {
    teste::escrever(raiz / "minecraftinstance.json", c.arquivo);
    EXPECT_EQ(versao_do_jogo(raiz), c.versao) << c.arquivo;
    auto e = estado_vantiro(raiz, base);
    EXPECT_EQ(e["versao_mc"], c.versao);
    EXPECT_EQ(e["compativel"], c.compativel ? nlohmann::ordered_json(*c.compativel) : nlohmann::ordered_json(nullptr));
  }
  EXPECT_EQ(jogo_compativel_vantiro(""), std::nullopt);
}

TEST_F(Pastas, EstadoVantiro) {
  auto e = estado_vantiro("", base);
  EXPECT_EQ(e.dump(), R"({"instalado":false,"arquivo":"","tem_jar":false,"atualizar":false,"versao_mc":"","compativel":null,"fabric_api":false,"tem_backup":false})");
  teste::escrever(raiz / "mods" / "vantiro-0.9.0.jar", "nove");
  teste::escrever(raiz / "mods" / "vantiro-0.10.0.jar", "dez");
  teste::escrever(raiz / "mods" / "FABRIC-API-0.100.jar", "f");
  e = estado_vantiro(raiz, base);
  EXPECT_EQ(e["instalado"], true);
  EXPECT_EQ(e["arquivo"], "vantiro-0.9.0.jar");  // plain text order
  EXPECT_EQ(e["tem_jar"], false);
  EXPECT_EQ(e["atualizar"], false);
  EXPECT_EQ(e["fabric_api"], true);
  teste::escrever(base / "mod_vantiro" / "vantiro-0.9.0.jar", "nove");
  EXPECT_EQ(estado_vantiro(raiz, base)["atualizar"], false);
  teste::escrever(base / "mod_vantiro" / "vantiro-0.9.0.jar", "outra coisa");
  EXPECT_EQ(estado_vantiro(raiz, base)["atualizar"], true);
  teste::escrever(raiz / "vantiro-mod-anterior" / "nota.txt", "x");
  EXPECT_EQ(estado_vantiro(raiz, base)["tem_backup"], true);
  fs::remove(raiz / "mods" / "FABRIC-API-0.100.jar");
  teste::escrever(raiz / "mods" / "fabric-api.zip", "f");
  EXPECT_EQ(estado_vantiro(raiz, base)["fabric_api"], false);
}

// ---- the own companion mod: install and undo

struct InstalarVantiro : Pastas {
  Opcoes o;
  void SetUp() override {
    Pastas::SetUp();
    o.jogo_aberto = [](const fs::path&) { return false; };
  }
  std::set<std::string> nomes(const fs::path& pasta) const {
    std::set<std::string> r;
    std::error_code ec;
    for (auto& e : fs::directory_iterator(pasta, ec)) r.insert(e.path().filename().string());
    return r;
  }
};

TEST_F(InstalarVantiro, RecusasAntesDeMexer) {
  EXPECT_EQ(instalar_vantiro(raiz, base, o).second, "não achei o mod Vantiro na pasta \"mod_vantiro\" do programa. O programa está completo?");
  teste::escrever(base / "mod_vantiro" / "vantiro-0.1.1.jar", "novo");
  EXPECT_EQ(instalar_vantiro("", base, o).second,
            "não achei a pasta do Minecraft (" + (fs::path("logs") / "latest.log").string() + "). Abra o jogo uma vez e tente de novo.");
  teste::escrever(raiz / "minecraftinstance.json", R"({"gameVersion": "1.20.1"})");
  auto antes = retrato();
  EXPECT_EQ(instalar_vantiro(raiz, base, o),
            (Resultado{false, "esta pasta do Minecraft é a versão 1.20.1. O mod Vantiro é para o Minecraft 26.3: crie uma instalação 26.3 com Fabric e tente de novo. (Nada foi mudado.)"}));
  fs::remove(raiz / "minecraftinstance.json");
  antes = retrato();
  Opcoes aberto = o;
  aberto.jogo_aberto = [](const fs::path&) { return true; };
  EXPECT_EQ(instalar_vantiro(raiz, base, aberto), (Resultado{false, std::string(TEXTO_FECHE)}));
  EXPECT_EQ(retrato(), antes);
}

TEST_F(InstalarVantiro, InstalaGuardaEVolta) {
  teste::escrever(base / "mod_vantiro" / "vantiro-0.1.1.jar", "novo");
  // No mods folder: created; nothing kept.
  EXPECT_EQ(instalar_vantiro(raiz, base, o),
            (Resultado{true, "Pronto! Mod Vantiro instalado (vantiro-0.1.1.jar). Abra o Minecraft. ATENÇÃO: falta o Fabric API na pasta mods (instale pelo CurseForge, versão 26.3)."}));
  EXPECT_EQ(nomes(raiz / "mods"), (std::set<std::string>{"vantiro-0.1.1.jar"}));
  EXPECT_FALSE(fs::exists(raiz / "vantiro-mod-anterior"));
  EXPECT_FALSE(fs::exists(raiz / "vantiro-mod.tmp"));

  // Already current, even with an older jar beside it.
  teste::escrever(raiz / "mods" / "vantiro-0.0.9.jar", "velho");
  auto antes = retrato();
  EXPECT_EQ(instalar_vantiro(raiz, base, o),
            (Resultado{true, "o mod Vantiro já está instalado e em dia. Falta o Fabric API na pasta mods: instale pelo CurseForge."}));
  EXPECT_EQ(retrato(), antes);
  fs::remove(raiz / "mods" / "vantiro-0.0.9.jar");

  // Older jar in mods, an older kept set: afterwards mods holds only the new jar and the kept
  // folder only the jar taken out.
  fs::remove(raiz / "mods" / "vantiro-0.1.1.jar");
  teste::escrever(raiz / "mods" / "vantiro-0.1.0.jar", "zero-um-zero");
  teste::escrever(raiz / "vantiro-mod-anterior" / "vantiro-0.0.1.jar", "antiquissimo");
  jar(raiz / "mods" / "tikfinity-1.1.jar", ORIGINAL);
  auto r = instalar_vantiro(raiz, base, o);
  EXPECT_EQ(r.second, "Pronto! Mod Vantiro instalado (vantiro-0.1.1.jar). Abra o Minecraft. O mod do TikFinity também está na pasta mods: tire ele (os dois usam a mesma porta). ATENÇÃO: falta o Fabric API na pasta mods (instale pelo CurseForge, versão 26.3).");
  EXPECT_EQ(nomes(raiz / "mods"), (std::set<std::string>{"vantiro-0.1.1.jar", "tikfinity-1.1.jar"}));
  EXPECT_EQ(nomes(raiz / "vantiro-mod-anterior"), (std::set<std::string>{"vantiro-0.1.0.jar"}));
  EXPECT_FALSE(fs::exists(raiz / "vantiro-mod-anterior.novo"));

  // Undo, twice: the same mods; the kept folder unchanged.
  EXPECT_EQ(desfazer_vantiro(raiz, o), (Resultado{true, "Voltei o mod Vantiro anterior. Abra o Minecraft."}));
  auto depois = retrato();
  EXPECT_TRUE(desfazer_vantiro(raiz, o).first);
  EXPECT_EQ(retrato(), depois);
  EXPECT_EQ(teste::ler(raiz / "mods" / "vantiro-0.1.0.jar"), "zero-um-zero");
  EXPECT_FALSE(fs::exists(raiz / "mods" / "vantiro-0.1.1.jar"));

  // Install again: the restored jar is taken out and kept again.
  teste::escrever(raiz / "mods" / "fabric-api-0.1.jar", "f");
  EXPECT_EQ(instalar_vantiro(raiz, base, o).second, "Pronto! Mod Vantiro instalado (vantiro-0.1.1.jar). Abra o Minecraft. O mod do TikFinity também está na pasta mods: tire ele (os dois usam a mesma porta).");
  EXPECT_EQ(nomes(raiz / "vantiro-mod-anterior"), (std::set<std::string>{"vantiro-0.1.0.jar"}));

  // Same name, other content: replaced and kept.
  teste::escrever(base / "mod_vantiro" / "vantiro-0.1.1.jar", "novo de novo");
  EXPECT_TRUE(instalar_vantiro(raiz, base, o).first);
  EXPECT_EQ(teste::ler(raiz / "vantiro-mod-anterior" / "vantiro-0.1.1.jar"), "novo");
  EXPECT_EQ(teste::ler(raiz / "mods" / "vantiro-0.1.1.jar"), "novo de novo");
}

TEST_F(InstalarVantiro, RecusaNoMeioDevolveTudoEGuardaAntigaFica) {
  teste::escrever(base / "mod_vantiro" / "vantiro-0.1.1.jar", "novo");
  teste::escrever(raiz / "mods" / "vantiro-0.1.0.jar", "a");
  teste::escrever(raiz / "mods" / "vantiro-0.0.5.jar", "b");
  teste::escrever(raiz / "vantiro-mod-anterior" / "vantiro-0.0.1.jar", "guardado antes");
  auto antes = retrato();
  for (std::errc erro : {std::errc::permission_denied, std::errc::io_error}) {
    Opcoes falha = o;
    // The second jar cannot be taken out (the game holds it).
    falha.antes_de_mudar = [&](std::string_view op, const fs::path& p) {
      if (op == "remover" && p.filename() == "vantiro-0.1.0.jar") throw fs::filesystem_error("em uso", p, std::make_error_code(erro));
    };
    auto r = instalar_vantiro(raiz, base, falha);
    EXPECT_FALSE(r.first);
    if (erro == std::errc::permission_denied)
      EXPECT_EQ(r.second, std::string(TEXTO_SEM_PERMISSAO) + " (" + (raiz / "mods" / "vantiro-0.1.0.jar").string() +
                              "). Veja se a pasta do jogo não está só para leitura e tente de novo. (Nada foi mudado.)");
    else
      EXPECT_EQ(r.second.rfind("não consegui instalar o mod Vantiro (", 0) + r.second.find("_error"), std::string::npos) << r.second;
    EXPECT_EQ(retrato(), antes);
  }
}

TEST_F(InstalarVantiro, DesfazerSemNadaGuardado) {
  const std::string nada = "não há mod Vantiro anterior guardado para voltar.";
  EXPECT_EQ(desfazer_vantiro("", o).second, "não achei a pasta do Minecraft.");
  EXPECT_EQ(desfazer_vantiro(raiz, o).second, nada);
  fs::create_directories(raiz / "vantiro-mod-anterior");
  EXPECT_EQ(desfazer_vantiro(raiz, o).second, nada);
  teste::escrever(raiz / "vantiro-mod-anterior" / "vantiro-0.1.0.JAR", "x");
  EXPECT_EQ(desfazer_vantiro(raiz, o).second, nada);
  // Removed first: on Windows the two names are one file, which would keep the upper-case name.
  fs::remove(raiz / "vantiro-mod-anterior" / "vantiro-0.1.0.JAR");
  teste::escrever(raiz / "vantiro-mod-anterior" / "vantiro-0.1.0.jar", "x");
  // No mods folder: the undo does not create it.
  EXPECT_EQ(desfazer_vantiro(raiz, o).second.find("_error"), std::string::npos);
  Opcoes aberto = o;
  aberto.jogo_aberto = [](const fs::path&) { return true; };
  EXPECT_EQ(desfazer_vantiro(raiz, aberto).second, TEXTO_FECHE);
}

}  // namespace

// Links planted at the names the installs stage through, keep copies in or install into: nothing
// outside the game folder is written or removed, and mods never ends up holding a link.
TEST_F(InstalarVantiro, LinksNaPastaDoJogoNuncaSaoSeguidos) {
  if (apoio::sob_wine()) GTEST_SKIP() << apoio::WINE_SEM_LINKS;
  const fs::path fora = dir / "fora";
  struct Caso {
    const char* nome;
    std::function<void()> montar;
    std::function<Resultado()> agir;
  };
  const std::vector<Caso> casos = {
      {"temporário do mod Vantiro", [&] { fs::create_symlink(fora / "alheio.jar", raiz / "vantiro-mod.tmp"); },
       [&] { return instalar_vantiro(raiz, base, o); }},
      {"mods é link", [&] { fs::create_directory_symlink(fora, raiz / "mods"); },
       [&] { return instalar_vantiro(raiz, base, o); }},
      {"guarda nova é link",
       [&] {
         teste::escrever(raiz / "mods" / "vantiro-0.1.0.jar", "velho");
         fs::create_directory_symlink(fora, raiz / "vantiro-mod-anterior.novo");
       },
       [&] { return instalar_vantiro(raiz, base, o); }},
      {"guarda é link", [&] { fs::create_directory_symlink(fora, raiz / "vantiro-mod-anterior"); },
       [&] { return desfazer_vantiro(raiz, o); }},
      {"temporário de voltar",
       [&] {
         teste::escrever(raiz / "vantiro-mod-anterior" / "vantiro-0.1.0.jar", "velho");
         fs::create_directories(raiz / "mods");
         fs::create_symlink(fora / "alheio.jar", raiz / "mods" / "vantiro-0.1.0.jar.tmp");
       },
       [&] { return desfazer_vantiro(raiz, o); }},
      {"temporário do TikFinity",
       [&] {
         jar(caminho_novo(base), CORRIGIDO);
         jar(raiz / "mods" / "tikfinity-1.1.jar", CORRIGIDO2);
         fs::create_symlink(fora / "alheio.jar", raiz / "tikfinity-corrigido.tmp");
         fs::create_symlink(fora / "alheio.jar", raiz / "tikfinity-1.1.jar.anterior-backup");
       },
       [&] { return instalar(raiz, base, o); }},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    fs::remove_all(raiz);
    fs::remove_all(fora);
    fs::create_directories(raiz);
    teste::escrever(fora / "alheio.jar", "de fora");
    teste::escrever(base / "mod_vantiro" / "vantiro-0.1.1.jar", "novo");
    c.montar();
    const auto r = c.agir();
    EXPECT_FALSE(r.second.empty());
    std::set<std::string> em_fora;
    for (auto& e : fs::recursive_directory_iterator(fora)) em_fora.insert(fs::relative(e.path(), fora).string());
    EXPECT_EQ(em_fora, (std::set<std::string>{"alheio.jar"})) << r.second;
    EXPECT_EQ(teste::ler(fora / "alheio.jar"), "de fora") << r.second;
    std::error_code ec;
    if (!fs::is_symlink(fs::symlink_status(raiz / "mods"))) {
      for (auto& e : fs::directory_iterator(raiz / "mods", ec))
        EXPECT_FALSE(fs::is_symlink(e.symlink_status())) << e.path() << " " << r.second;
    }
  }
}
