// One scripted live through the real program, the same on Linux and on Windows, so that every file
// it writes can be compared between the two: an empty data folder whose name has accents and
// spaces; chat block requests, a gift streak, follows, a LivePix donation, console words that change
// settings (with fractions), the actions editor's save, a platform action saved and tried, a zone, a kit, a new world, a problem report
// queued, a backup and its restore (the program restarts itself) and a clean end. Each step waits
// for its own outcome before the next, so both systems end with the same files.
//
// Every text file the program wrote must be UTF-8 without a BOM with one kind of line end: the test
// holds that on each system alone. With VANTIRO_LIVE_SAIDA set (scripts/comparar-sistemas.sh sets it),
// the data folder, the game folder and the backup are copied there, with the folders' own paths in
// raizes.json, for scripts/comparar_arquivos.py to compare a Linux run with a Windows one.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "apoio/wine.hpp"
#include "nucleo/arquivos.hpp"
#include "nucleo/cripto.hpp"
#include "nucleo/texto.hpp"
#include "pares/pacotes_jogo.hpp"
#include "pares/servidor_http.hpp"
#include "tests/principal/apoio/painel_apoio.hpp"
#include "tests/principal/apoio/programa_real_apoio.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Json = nlohmann::ordered_json;

fs::path de_utf8(const std::string& s) { return fs::path(std::u8string(s.begin(), s.end())); }
std::string em_utf8(const fs::path& p) {
  const std::u8string u = p.generic_u8string();
  return std::string(u.begin(), u.end());
}

const std::string PASTA_DADOS = "Configura\xC3\xA7\xC3\xB5" "es do Jo\xC3\xA3o e Lu\xC3\xADs";
const std::string MUNDO = "Mundo da Lu\xC3\xADsa";

// The game folder before the program opens: the log with the player in and one world.
struct PastaDoJogo {
  apoio::PastaTemporaria raiz;
  fs::path log() const { return raiz.caminho() / "logs" / "latest.log"; }
  fs::path saves() const { return raiz.caminho() / "saves"; }
  fs::path mundo() const { return saves() / de_utf8(MUNDO); }
  PastaDoJogo() {
    fs::create_directories(log().parent_path());
    fs::create_directories(mundo());
    std::ofstream(log(), std::ios::binary) << "[09:00:00] [Render thread/INFO]: Setting user: Streamer01\n";
    std::ofstream(mundo() / "level.dat", std::ios::binary) << "x";
    std::ofstream(mundo() / "session.lock", std::ios::binary) << "x";
  }
};

// Like the game with the protection pack enabled and reloaded: the probe's marker lands in the log.
void responder_como_jogo(pares::ModJogo& jogo, const fs::path& log) {
  auto trava = std::make_shared<std::mutex>();
  auto conhece = std::make_shared<bool>(false);
  jogo.responder("data get entity Streamer01 Pos",
                 pares::ModJogo::texto("Streamer01 has the following entity data: [10.5d, 64d, -20.25d]"));
  jogo.responder_com([log, trava, conhece](const std::string& c) -> std::optional<pares::Resposta> {
    std::lock_guard g(*trava);
    if (c == "reload") *conhece = true;
    if (auto p = c.find(" run say [QZV] prot "); p != std::string::npos && *conhece) {
      std::ofstream(log, std::ios::binary | std::ios::app)
          << "[09:00:01] [Server thread/INFO]: [Server] " << c.substr(p + 9) << "\n";
      return pares::ModJogo::ok("1");
    }
    return std::nullopt;
  });
}

teste::OpcoesProgramaReal opcoes(const PastaDoJogo& jogo, int porta) {
  teste::OpcoesProgramaReal o;
  o.subpasta_dados = PASTA_DADOS;
  o.extra = Json{{"iniciar_ao_abrir", true},
                 {"painel_modo", "janela"},
                 {"painel_porta", porta},
                 {"pasta_minecraft", em_utf8(jogo.raiz.caminho())},
                 {"pasta_saves", em_utf8(jogo.saves())},
                 {"mundo_entrar_automatico", false},
                 {"espera_stronghold_segundos", 3600}};
  o.acoes = "# Rosa\n[Rosa]\nsay rosa de {nickname}\n\n[Le\xC3\xA3o]\n@moedas 5\nsay le\xC3\xA3o de {nickname}\n";
  o.jogo_info = Json{{"name", "Vantiro"}, {"version", "1.20.1"}, {"vantiro", "2.0"}}.dump();
  // A sound of the streamer's own, named with accents: the backup carries it as a ZIP member.
  o.antes_de_abrir = [](const fs::path& dados) {
    fs::create_directories(dados / "sons_meus");
    std::ofstream(dados / "sons_meus" / de_utf8("Aplausos da Lu\xC3\xADsa.mp3"), std::ios::binary) << "ID3\x03som";
  };
  const fs::path log = jogo.log();
  o.preparar_jogo = [log](pares::ModJogo& j) { responder_como_jogo(j, log); };
  return o;
}

struct LiveRoteirizada : PastaDoJogo, teste::ProgramaReal {
  int porta;
  pares::PacotesJogo pacotes;
  explicit LiveRoteirizada(int p) : PastaDoJogo(), ProgramaReal(opcoes(*this, p)), porta(p), pacotes(mundo(), log()) {
    pacotes.ligar(jogo);
  }
  std::size_t com(const std::string& trecho) const {
    std::size_t n = 0;
    for (const auto& c : jogo.textos()) n += c.find(trecho) != std::string::npos;
    return n;
  }
  bool chegaram(const std::string& trecho, std::size_t n) const {
    return teste::esperar_que([&] { return com(trecho) >= n; }, 60s);
  }
  Json post(const std::string& rota, const Json& corpo) const {
    const auto r = teste::bruto(porta, teste::pedido("POST", rota, "X-Painel: 1\r\nContent-Type: application/json\r\n",
                                                     corpo.dump()));
    return Json::parse(r.corpo, nullptr, false);
  }
  bool no_diario(const std::string& trecho) const {
    return teste::esperar_que([&] {
      return apoio::ler_arquivo(pasta_dados / "registro.txt").find(trecho) != std::string::npos;
    }, 60s);
  }
  std::string tudo() const {
    std::string cmds;
    for (const auto& c : jogo.textos()) cmds += c.substr(0, 300) + "\n";
    std::string d = apoio::ler_arquivo(pasta_dados / "registro.txt");
    if (d.size() > 20000) d = d.substr(d.size() - 20000);
    return "\n--- jogo:\n" + cmds + contexto() + "\n--- diário:\n" + d;
  }
};

// Files whose bytes are not text: archives, NBT, images, sounds.
bool binario(const fs::path& p) {
  static const char* const exts[] = {".zip", ".dat", ".nbt", ".png", ".jpg", ".mp3", ".ogg", ".wav", ".gz", ".lock"};
  const std::string e = p.extension().string();
  for (const char* x : exts)
    if (e == x) return true;
  return false;
}

// What every text file the program writes holds on every system: UTF-8 without a BOM, one kind of
// line end (mostly the system's; CR LF in the platform actions everywhere; LF alone in the data pack
// the game reads).
void conferir_textos(const fs::path& raiz) {
  std::size_t vistos = 0;
  for (const auto& e : fs::recursive_directory_iterator(raiz)) {
    if (!e.is_regular_file() || binario(e.path())) continue;
    const std::string b = nucleo::ler_bytes(e.path());
    const std::string nome = em_utf8(fs::relative(e.path(), raiz));
    ++vistos;
    EXPECT_FALSE(b.starts_with("\xEF\xBB\xBF")) << nome << " começa com um BOM";
    std::size_t lf = 0, crlf = 0;
    for (std::size_t i = 0; i < b.size(); ++i)
      if (b[i] == '\n') ++lf, crlf += i > 0 && b[i - 1] == '\r';
    if (nome.find("datapacks/") != std::string::npos) { EXPECT_EQ(crlf, 0u) << nome << " tem CR LF"; }
    EXPECT_TRUE(crlf == 0 || crlf == lf) << nome << ": " << crlf << " CR LF entre " << lf << " fins de linha";
    EXPECT_TRUE(nucleo::utf8_valido(b)) << nome << " não é UTF-8";
  }
  EXPECT_GT(vistos, 0u) << em_utf8(raiz);
}

void copiar_para(const fs::path& de, const fs::path& para) {
  fs::create_directories(para);
  fs::copy(de, para, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
}

TEST(LiveRoteirizada, MesmosArquivosEmTodoSistema) {
  LiveRoteirizada t(pares::porta_livre());
  ASSERT_TRUE(t.p->esperar_saida("RODANDO. Pode ir ao vivo.", 90s)) << t.tudo();
  ASSERT_TRUE(t.tf.esperar_conexao(1, 60s)) << t.tudo();
  ASSERT_TRUE(t.p->esperar_saida("PROTEÇÃO: bedrock e portal do End protegidos no mundo '" + MUNDO + "'", 90s))
      << t.tudo();

  // Block requests from the chat, one after the other.
  const struct {
    const char *quem, *texto, *bloco;
  } pedidos[] = {{"ana", "pedra", "minecraft:stone "}, {"bia", "terra", "minecraft:dirt "}};
  for (const auto& c : pedidos) {
    ASSERT_TRUE(t.tf.enviar_evento("chat", {{"uniqueId", c.quem}, {"nickname", std::string("Nick_") + c.quem},
                                            {"comment", c.texto}, {"followRole", 1}}));
    ASSERT_TRUE(t.chegaram(c.bloco, 1)) << c.texto << t.tudo();
  }

  // A gift streak: three roses, then its end; a single lion.
  for (int n = 1; n <= 3; ++n)
    ASSERT_TRUE(t.tf.enviar_evento("gift", {{"uniqueId", "caio"}, {"nickname", "Caio \xC3\x89" "dson"}, {"giftName", "Rosa"},
                                            {"repeatCount", n}, {"giftType", 1}, {"repeatEnd", n == 3},
                                            {"diamondCount", 1}, {"msgId", 70 + n}}));
  ASSERT_TRUE(t.chegaram("say rosa de Caio \xC3\x89" "dson", 3)) << t.tudo();
  ASSERT_TRUE(t.tf.enviar_evento("gift", {{"uniqueId", "dani"}, {"nickname", "Dani"}, {"giftName", "Le\xC3\xA3o"},
                                          {"repeatCount", 1}, {"giftType", 2}, {"repeatEnd", true},
                                          {"diamondCount", 5}, {"msgId", 80}}));
  ASSERT_TRUE(t.chegaram("say le\xC3\xA3o de Dani", 1)) << t.tudo();

  // Follows, from the live and from the console.
  ASSERT_TRUE(t.tf.enviar_evento("follow", {{"uniqueId", "eva_nova"}, {"nickname", "Eva"}}));
  ASSERT_TRUE(teste::esperar_que([&] {
    return apoio::ler_arquivo(t.pasta_dados / "seguidores.txt").find("eva_nova") != std::string::npos;
  }, 60s)) << t.tudo();
  t.p->escrever("seguir f\xC3\xA1" "bio\n");
  ASSERT_TRUE(teste::esperar_que([&] {
    return apoio::ler_arquivo(t.pasta_dados / "seguidores.txt").find("f\xC3\xA1" "bio") != std::string::npos;
  }, 60s)) << t.tudo();

  // Console words that change settings, numbers with fractions among them, and a LivePix donation.
  const struct {
    const char *palavra, *resposta;
  } palavras[] = {
      {"intervalo 1.5", "Intervalo agora: 1.5 segundos"},
      {"cooldown 2.5", "Cooldown por pessoa agora: "},
      {"repetidos 7", "Bloco repetido: só depois de 7 outros blocos"},
      {"proteger 100 -50 120", "Nenhum pedido troca blocos de X -36 a 236 e Z -186 a 86"},
      {"kit", "entregue agora"},
      {"livepix teste 2.50 Gabi", "Gabi"},
      {"marcar presente da Ana não apareceu", "Anotado no registro."},
      {"mundo", "criado"},
  };
  for (const auto& w : palavras) {
    const std::size_t antes = t.p->saida().size();
    t.p->escrever(std::string(w.palavra) + "\n");
    ASSERT_TRUE(teste::esperar_que([&] { return t.p->saida().find(w.resposta, antes) != std::string::npos; }, 60s))
        << w.palavra << t.tudo();
  }
  const Json cfg = Json::parse(nucleo::ler_bytes(t.pasta_dados / "config.json"));
  EXPECT_EQ(cfg["segundos_entre_pedidos"], 1.5) << cfg.dump();
  EXPECT_EQ(cfg["cooldown_por_pessoa_segundos"], 2.5) << cfg.dump();

  // The actions editor's save.
  Json r = t.post("/api/acoes/salvar?ed=java", Json{{"cab_original", "[Rosa]"}, {"ordem", 1},
                                                    {"nomes", {"Rosa", "Rosinha"}}, {"moedas", 2},
                                                    {"linhas", {"say rosa de {nickname}", "say fim: 0.25"}}});
  ASSERT_EQ(r, (Json{{"ok", true}})) << r.dump() << t.tudo();

  // A platform action saved in the panel, then tried in the game.
  r = t.post("/api/modulos/acoes_plat/salvar", Json{{"plataforma", "twitch"}, {"evento", "seguir"},
                                                    {"nome", "Valeu, Jo\xC3\xA3o"}, {"segurar", 0.5},
                                                    {"linhas", {"/say valeu pelo follow \xC3\xA9 1.5"}}});
  ASSERT_EQ(r.value("ok", false), true) << r.dump() << t.tudo();
  r = t.post("/api/modulos/acoes_plat/testar", Json{{"id", r.value("id", "")}});
  ASSERT_EQ(r, (Json{{"ok", true}, {"erro", ""}})) << r.dump() << t.tudo();
  ASSERT_TRUE(t.chegaram("say valeu pelo follow \xC3\xA9 1.5", 1)) << t.tudo();

  // A problem report, queued (no central service is set).
  r = t.post("/api/log", Json{{"tipo", "relato"}, {"texto", "O baú sumiu\nDepois o jogo travou: 3,5 s"}});
  ASSERT_EQ(r.value("ok", false), true) << r.dump() << t.tudo();
  ASSERT_TRUE(fs::exists(t.pasta_dados / "relatos-pendentes.json")) << t.tudo();

  // The live summary and the problems file, written now.
  t.p->escrever("problemas\n");
  ASSERT_TRUE(teste::esperar_que([&] { return fs::exists(t.pasta_dados / "registro-PROBLEMAS.txt"); }, 60s))
      << t.tudo();

  // The deaths counter notes the live it saw on its own clock: in the backup either way.
  ASSERT_TRUE(teste::esperar_que([&] { return fs::exists(t.pasta_dados / "mortes.json"); }, 60s)) << t.tudo();

  // A backup, then its restore: the program restarts itself on the restored files.
  const teste::Resposta copia = teste::bruto(t.porta, teste::pedido("GET", "/api/copia/baixar"));
  ASSERT_EQ(copia.status, 200) << t.tudo();
  r = t.post("/api/copia/restaurar", Json{{"dados", nucleo::base64_codificar(copia.corpo)}});
  ASSERT_EQ(r.value("ok", false), true) << r.dump() << t.tudo();
  const long antigo = t.p->pid();
  ASSERT_EQ(t.p->esperar(120s), std::optional<int>(77)) << t.tudo();
  const std::vector<long> novas = teste::novas_copias(t.pasta_dados, antigo, 60s);
  ASSERT_EQ(novas.size(), 1u) << t.tudo();
  ASSERT_TRUE(t.no_diario("programa reiniciado: cópia de segurança restaurada")) << t.tudo();
  ASSERT_TRUE(t.tf.esperar_conexao(2, 90s)) << t.tudo();
  ASSERT_TRUE(t.no_diario("pasta do Minecraft: ")) << t.tudo();

  // The clean end, as a person ends it.
  ASSERT_TRUE(teste::encerrar_copia(novas[0])) << t.tudo();
  ASSERT_TRUE(t.no_diario("== FIM DA SESSÃO ==")) << t.tudo();

  conferir_textos(t.pasta_dados);
  conferir_textos(t.saves());

  if (const char* saida = std::getenv("VANTIRO_LIVE_SAIDA"); saida && *saida) {
    const fs::path out = de_utf8(saida);
    fs::remove_all(out);
    copiar_para(t.pasta_dados, out / "dados");
    copiar_para(t.saves(), out / "saves");
    std::ofstream(out / "copia.zip", std::ios::binary) << copia.corpo;
    std::ofstream(out / "raizes.json", std::ios::binary)
        << Json{{"dados", em_utf8(t.pasta_dados)}, {"jogo", em_utf8(t.raiz.caminho())},
                {"temporaria", em_utf8(t.dados.caminho())},
                // The panel's and the closed one where the peers the live leaves unnamed point.
                {"portas", {t.porta, apoio::porta_fechada()}},
                {"enderecos", {t.jogo.base(), t.tf.url()}},
                {"wine", apoio::sob_wine()},
#ifdef _WIN32
                {"sistema", "windows"}
#else
                {"sistema", "linux"}
#endif
               }.dump();
  }
}

}  // namespace
