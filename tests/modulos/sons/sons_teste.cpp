// The sounds module: the settings check and the rule matcher against the Python tables, safe
// names and the first-bytes check (on files Debian's ffmpeg made), Base64, the play queue and its
// triggers on a manual clock, the death watch, the folder listing and the panel's routes.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <thread>

#include "apoio/espera.hpp"
#include "apoio/processo.hpp"
#include "modulos/apoio_contexto.hpp"
#include "modulos/sons/sons.hpp"
#include "nucleo/arquivos.hpp"
#include "nucleo/cripto.hpp"
#include "nucleo/fixtures.hpp"
#include "nucleo/json.hpp"
#include "nucleo/relogio.hpp"
#include "apoio/wine.hpp"

namespace {

namespace fs = std::filesystem;
namespace sn = modulos::sons;
using json = nlohmann::ordered_json;

// Reads the table file again on every call and returns one table by its key. Each table is a list
// of rows, with the inputs first and the expected result last.
json tabela_sons(const char* nome) { return nucleo::ler_json(fixtures::ler("overlays_sons/tabelas.json"))[nome]; }

std::string hex_de(const std::string& b) {
  static const char* H = "0123456789abcdef";
  std::string r;
  // The unsigned type matters: a byte such as 0xE9 in a signed char would be negative and index H
  // out of range. Here it gives "e", then "9".
  for (unsigned char c : b) {
    r.push_back(H[c >> 4]);
    r.push_back(H[c & 15]);
  }
  return r;
}

// Sixty-four bytes: an ID3 tag start and zeros. That is enough for the first-bytes check to take
// it as .mp3 and refuse it as .wav.
const std::string MP3 = std::string("ID3\x04", 4) + std::string(60, '\0');

// Holds the folder, the manual clock, the context and the module for one test. Members are
// destroyed in reverse order, so the module, declared last, goes before the clock, the counters
// and the context it uses.
struct BancadaSons {
  apoio::PastaTemporaria pasta;
  std::shared_ptr<nucleo::RelogioManual> relogio = std::make_shared<nucleo::RelogioManual>();
  nucleo::TrocaRelogio troca{relogio};
  teste::ContextoTeste t{json::object(), pasta.caminho()};
  // Atomic because the module's watch thread may read the services while the test changes these
  // values.
  std::atomic<long long> mortes{0};
  std::atomic<bool> mortes_falha{false};
  std::atomic<int> porta{0};
  std::unique_ptr<sn::Modulo> m;

  // The services are registered before criar(), since the module takes its first death reading
  // while it is being built.
  BancadaSons() {
    t.ctx->servicos.por<long long()>("mc_mortes", [this]() -> long long {
      if (mortes_falha) throw std::runtime_error("jogo fechado");
      return mortes.load();
    });
    t.ctx->servicos.por<std::optional<int>()>("painel_porta", [this]() -> std::optional<int> {
      // Port 0 stands for "no panel yet" and becomes an empty optional, which the tests see as an
      // empty url.
      return porta.load() ? std::optional<int>(porta.load()) : std::nullopt;
    });
  }
  // Separate from the constructor so that a test can first put sounds, a sons.json or a starting
  // death count in place.
  void criar() { m = std::make_unique<sn::Modulo>(*t.ctx); }
  fs::path pasta_sons() const { return pasta.caminho() / "sons_meus"; }
  fs::path arquivo() const { return pasta.caminho() / "sons.json"; }
  // Makes the folder on first use. The content is filler with no audio header, which listing and
  // playing accept; the header is checked on upload.
  void som(const std::string& nome, std::size_t tamanho = 100) {
    fs::create_directories(pasta_sons());
    std::ofstream(pasta_sons() / nome, std::ios::binary) << std::string(tamanho, 'x');
  }
  // Dereferences the route's answer, so the route must exist. An unknown route is tested through
  // m->api_post and has_value() instead.
  json post(const std::string& rota, const json& corpo) { return *m->api_post(rota, corpo); }
  json enviar(const json& nome, const std::string& bytes) {
    return post("enviar", {{"nome", nome}, {"dados", nucleo::base64_codificar(bytes)}});
  }
  void emitir(const char* evento, const char* campo, const json& v) { t.ctx->emitir(evento, {{campo, v}}); }
  // The kinds and rules to play with; every named file exists.
  void regras(const json& eventos, const json& lista) {
    // Goes through the save route, which empties the name of a sound that has no file, so the
    // files must be made first. A failed ASSERT leaves this helper, not the test that called it.
    ASSERT_EQ(post("salvar", {{"eventos", eventos}, {"regras", lista}}), (json{{"ok", true}}));
  }
  // Gives the queue as "kind:file" texts, oldest first, so back() is the latest play. A play
  // caused by a rule has "regra" as its kind.
  std::vector<std::string> tocados() const {
    std::vector<std::string> r;
    for (const auto& x : m->fila()) r.push_back(x["evento"].get<std::string>() + ":" + x["som"].get<std::string>());
    return r;
  }
};

json regra_sons(const std::string& id, const std::string& gatilho, const std::string& filtro, const std::string& som) {
  return {{"id", id}, {"gatilho", gatilho}, {"filtro", filtro}, {"som", som}, {"volume", 70}};
}

// ---- settings and rules

TEST(SonsRegras, TabelasDoPython) {
  // The texts are compared because json equality takes 1 and 1.0 as equal, while their text can
  // tell them apart.
  for (const auto& c : tabela_sons("sons_limpar"))
    EXPECT_EQ(nucleo::dumps(sn::limpar_cfg(c[0])), nucleo::dumps(c[1])) << nucleo::dumps(c[0]);
  // A filter cut right after a blank: stored without it, and a second cleaning keeps it as it is.
  {
    // The filter has 59 + 1 + 9 = 69 characters. Cut at 60 it ends in the form feed, which is then
    // trimmed, leaving 59.
    const json c = {{"regras", json::array({{{"id", "d4"}, {"gatilho", "acao"},
                                            {"filtro", std::string(59, 'f') + "\f" + std::string(9, 'f')}}})}};
    const json limpo = sn::limpar_cfg(&c);
    EXPECT_EQ(limpo["regras"][0]["filtro"], std::string(59, 'f'));
    EXPECT_EQ(sn::limpar_cfg(&limpo), limpo);
  }
  for (const auto& c : tabela_sons("n")) EXPECT_EQ(sn::_n(c[0]), c[1].get<std::string>()) << c.dump();
  for (const auto& c : tabela_sons("numero")) {
    const auto v = sn::_numero(c[0]);
    if (c[1].is_null()) EXPECT_FALSE(v.has_value()) << c.dump();
    else EXPECT_EQ(v, c[1].get<double>()) << c.dump();
  }
  for (const auto& c : tabela_sons("regra")) {
    sn::Acontecimento a;
    a.texto = c[2].value("texto", "");
    a.plat = c[2].value("plat", "");
    // Set only when the row has the field, so a row can describe an event with no amount at all,
    // which is different from an amount of zero.
    if (c[2].contains("valor")) a.valor = c[2]["valor"].get<double>();
    if (c[2].contains("moedas")) a.moedas = c[2]["moedas"].get<double>();
    EXPECT_EQ(sn::regra_bate(c[0], c[1].get<std::string>(), a), c[3].get<bool>()) << c.dump();
  }
  for (const auto& c : tabela_sons("base64")) {
    const auto b = sn::ler_base64(c[0].get<std::string>());
    if (c[1].is_null()) EXPECT_FALSE(b.has_value()) << c.dump();
    else EXPECT_EQ(b ? hex_de(*b) : "<nada>", c[1].get<std::string>()) << c.dump();
  }
}

TEST(SonsArquivos, NomesSeguros) {
  struct Caso {
    // Kept as json because a request body may carry null, false or a number where the name should
    // be; those give no name.
    json nome;
    std::optional<std::string> esperado;
  };
  // The stem is limited to 36 characters, not bytes: 34 "x" and "ção" make 37, so the "o" goes and
  // "çã" stays whole, though the stem then takes 38 bytes. Blanks or underscores left at the ends
  // by the cleaning or the cut are trimmed, hyphens are not, and a stem with nothing left becomes
  // "som".
  for (const Caso& c : {
           Caso{"C:\\Users\\Ana\\Música Boa!.MP3", "música_boa.mp3"}, Caso{"a.b.c.ogg", "a_b_c.ogg"},
           Caso{"ção é bom.mp3", "ção_é_bom.mp3"}, Caso{"ÁGUA Ñandú.wav", "água_ñandú.wav"},
           Caso{"×÷ ☺ ok.ogg", "ok.ogg"}, Caso{std::string(40, 'x') + "ção.mp3", std::string(36, 'x') + ".mp3"},
           Caso{std::string(34, 'x') + "ção.mp3", std::string(34, 'x') + "çã.mp3"},
           Caso{"!!!.wav", "som.wav"}, Caso{"__x__.m4a", "x.m4a"}, Caso{"--x--.m4a", "--x--.m4a"},
           Caso{"C:arquivo.wav", "arquivo.wav"}, Caso{"pasta/../../Meu Som.MP3", "meu_som.mp3"},
           Caso{std::string(50, 'a') + ".mp3", std::string(36, 'a') + ".mp3"}, Caso{"som.wma", std::nullopt},
           Caso{".mp3", std::nullopt}, Caso{"..mp3", std::nullopt}, Caso{"musica", std::nullopt},
           Caso{nullptr, std::nullopt}, Caso{false, std::nullopt}, Caso{0, std::nullopt},
           // Windows device names, which no file in any folder may have.
           Caso{"nul.mp3", "nul_som.mp3"}, Caso{"CON.wav", "con_som.wav"}, Caso{"Com1.m4a", "com1_som.m4a"},
           Caso{"lpt9.ogg", "lpt9_som.ogg"}, Caso{"aux .mp3", "aux_som.mp3"}, Caso{"prn.x.mp3", "prn_x.mp3"},
           Caso{"com10.mp3", "com10.mp3"}, Caso{"console.wav", "console.wav"}, Caso{"nula.mp3", "nula.mp3"},
       })
    EXPECT_EQ(sn::limpar_nome(c.nome), c.esperado) << c.nome.dump();
  // A name already in sons.json or the folder is held to the same rule.
  for (const auto& [nome, valido] : std::vector<std::pair<std::string, bool>>{
           {"nul.mp3", false}, {"com1.wav", false}, {"lpt0.m4a", false}, {"nul_som.mp3", true}, {"com.mp3", true},
           {"conx.ogg", true}})
    EXPECT_EQ(sn::_nome_valido(nome), valido) << nome;
}

TEST(SonsArquivos, PrimeirosBytesDeArquivosDoFfmpeg) {
  for (const char* nome : {"tom.mp3", "tom_id3.mp3", "tom.wav", "tom.ogg", "tom.m4a"}) {
    const std::string b = fixtures::ler(std::string("overlays_sons/") + nome);
    const std::string n = nome;
    const std::string ext = n.substr(n.rfind('.'));
    // Crosses each file with each accepted extension: its bytes must match its own and none of the
    // others.
    for (std::string_view outra : sn::EXT) EXPECT_EQ(sn::_parece_audio(b, outra), outra == ext) << nome << " " << outra;
    std::string maiusculo = ext;
    for (char& ch : maiusculo) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    // The extension is compared in lower case only, so callers must lower it before asking.
    EXPECT_FALSE(sn::_parece_audio(b, maiusculo)) << nome;
  }
  // An MP3 may start straight with a frame header instead of an ID3 tag. Three bytes are enough to
  // recognise it, two are not.
  EXPECT_TRUE(sn::_parece_audio("\xFF\xFB\x90", ".mp3"));
  EXPECT_FALSE(sn::_parece_audio("\xFF\xFB", ".mp3"));
  EXPECT_FALSE(sn::_parece_audio("RIFF\x10\0\0\0AVI LIST", ".wav"));
  // The bytes would do for .mp3, but an extension outside the accepted set is refused whatever the
  // content.
  EXPECT_FALSE(sn::_parece_audio("ID3", ".wma"));
}

TEST(SonsArquivos, LeituraEGravacaoDoSonsJson) {
  // Broken JSON, a list instead of an object, and bytes that are not UTF-8. Each must give the
  // default settings without a line recorded in the context, and must leave the file as it was.
  for (const std::string texto : {"{", "[1]", "\xff\xfe\x7b\x00", "{\"eventos\": {\"morte\": {\"som\": \"\xe9.mp3\"}}}"}) {
    BancadaSons b;
    std::ofstream(b.arquivo(), std::ios::binary) << texto;
    b.criar();
    EXPECT_EQ(b.m->cfg(), sn::limpar_cfg(nullptr)) << texto;
    EXPECT_TRUE(b.t.linhas().empty());
    EXPECT_EQ(nucleo::ler_bytes(b.arquivo()), texto);  // stays until a save
  }
  BancadaSons b;
  std::ofstream(b.arquivo(), std::ios::binary)
      << "\xEF\xBB\xBF{\"regras\": [{\"id\": \"a1\", \"gatilho\": \"acao\", \"filtro\": \"A\\u00e7\\u00e3o\"}]}";
  b.criar();
  EXPECT_EQ(b.m->cfg()["regras"][0]["filtro"], "Ação");
  EXPECT_EQ(b.post("salvar", json::object()), (json{{"ok", true}}));  // keeps the rules in force
  // The whole file is compared with the expected one, so key order and spacing count as well as
  // the values.
  EXPECT_EQ(apoio::ler_texto(b.arquivo()), fixtures::ler("overlays_sons/sons.esperado"));
}

// ---- the queue and the triggers

TEST(SonsFila, TocarVolumeEFilaDe60) {
  BancadaSons b;
  b.som("a.mp3");
  // A folder named like a sound, to show that the name alone does not make something playable.
  fs::create_directories(b.pasta_sons() / "pasta.mp3");
  b.criar();
  EXPECT_FALSE(b.m->tocar("seguir"));  // the kind has no sound
  EXPECT_FALSE(b.m->tocar("teste", "b.mp3", 50.0, true));
  EXPECT_FALSE(b.m->tocar("teste", "pasta.mp3", 50.0, true));
  EXPECT_FALSE(b.m->tocar("teste", "../a.mp3", 50.0, true));
  // Refused plays use up no id, so the first one accepted below gets id 1.
  EXPECT_EQ(b.m->seq(), 0);
  // Volumes are held to 0..100 and lose their fraction without rounding: 150 gives 100, -5 gives 0
  // and 55.9 gives 55.
  for (double v : {150.0, -5.0, 55.9}) EXPECT_TRUE(b.m->tocar("teste", "a.mp3", v, true));
  auto f = b.m->fila();
  EXPECT_EQ(f[0], (json{{"id", 1}, {"som", "a.mp3"}, {"volume", 100}, {"evento", "teste"}, {"teste", true}}));
  EXPECT_EQ(f[1]["volume"], 0);
  EXPECT_EQ(f[2]["volume"], 55);
  // Three plays above and 58 here make 61. The queue keeps 60, so id 1 is dropped and ids 2 to 61
  // remain.
  for (int i = 0; i < 58; ++i) b.m->tocar("regra", "a.mp3", 80.0);
  f = b.m->fila();
  ASSERT_EQ(f.size(), 60u);
  EXPECT_EQ(f.front()["id"], 2);
  EXPECT_EQ(f.back()["id"], 61);
  EXPECT_EQ(f.back()["teste"], false);
}

TEST(SonsFila, PresentesAcoesERegrasSemSom) {
  BancadaSons b;
  for (const char* n : {"rosa.mp3", "leao.mp3", "padrao.mp3", "acao.mp3", "seguiu.mp3", "sumiu.mp3"}) b.som(n);
  b.criar();
  // For the gift trigger a filter with letters is looked for in the gift's name, while a number
  // such as "30" is the least number of coins.
  b.regras({{"tiktok_presente", {{"som", "padrao.mp3"}}}, {"seguir", {{"som", "seguiu.mp3"}}},
            {"presente", {{"som", "padrao.mp3"}}}},
           {regra_sons("r1", "tiktok_presente", "rosa", "rosa.mp3"), regra_sons("r2", "tiktok_presente", "30", "leao.mp3"),
            regra_sons("r3", "acao", "tnt", "acao.mp3"), regra_sons("r4", "tiktok_seguir", "", ""),
            regra_sons("r5", "acao", "sumida", "sumiu.mp3")});
  // Removed after saving, because a rule saved while its file is missing would have its sound
  // emptied and would then be another case.
  fs::remove(b.pasta_sons() / "sumiu.mp3");
  // Two rules apply: both sound, in rule order, and the default stays quiet.
  b.emitir("evento_tiktok", "evento", {{"tipo", "presente"}, {"gift", "Rosa"}, {"raw", "Rose"}, {"moedas", 10}, {"x", 3}});
  // 10 coins times 3 gifts is 30, just enough for r2; "rosa" matches "Rosa" whatever the case.
  EXPECT_EQ(b.tocados(), (std::vector<std::string>{"regra:rosa.mp3", "regra:leao.mp3"}));
  // Gets past the 0.5 s pause that each rule keeps between two plays; without it r1 would stay
  // quiet below.
  b.relogio->avancar(1.0);
  // No coins: coin rules do not apply, text rules still do; x 0 counts as 1.
  b.emitir("evento_tiktok", "evento", {{"tipo", "presente"}, {"gift", "Rosa"}, {"x", 0}});
  EXPECT_EQ(b.tocados().back(), "regra:rosa.mp3");
  EXPECT_EQ(b.tocados().size(), 3u);
  b.relogio->avancar(1.0);
  b.emitir("evento_tiktok", "evento", {{"tipo", "presente"}, {"gift", "Leão"}, {"moedas", 29}, {"acao", "Chuva de TNT"}});
  // 29 coins is one short of r2, and "Leão" does not match r1, so the sound comes from the action
  // name, which contains "tnt".
  EXPECT_EQ(b.tocados().back(), "regra:acao.mp3");
  b.emitir("evento_tiktok", "evento", {{"tipo", "presente"}, {"gift", "Leão"}, {"moedas", 29}});
  // The same gift without an action matches no rule, and the kind's own sound plays.
  EXPECT_EQ(b.tocados().back(), "tiktok_presente:padrao.mp3");
  // A rule whose file went away plays nothing but still keeps the default quiet.
  const std::size_t antes = b.tocados().size();
  b.emitir("evento_tiktok", "evento", {{"tipo", "presente"}, {"gift", "x"}, {"moedas", 1}, {"acao", "Sumida"}});
  EXPECT_EQ(b.tocados().size(), antes);
  // A rule without a sound never counts: the follow plays the kind's own.
  b.emitir("evento_tiktok", "evento", {{"tipo", "seguir"}});
  EXPECT_EQ(b.tocados().back(), "seguir:seguiu.mp3");
}

TEST(SonsFila, PlataformasPainelEChat) {
  BancadaSons b;
  for (const char* n : {"sub.mp3", "pres.mp3", "pix.mp3", "bloco.mp3", "acao.mp3", "chat.mp3", "tw.mp3"}) b.som(n);
  b.criar();
  b.regras({{"presente", {{"som", "pres.mp3"}}}, {"sub", {{"som", "sub.mp3"}}}},
           {regra_sons("p1", "plat_sub", "twitch", "tw.mp3"), regra_sons("l1", "livepix", "10,50", "pix.mp3"),
            regra_sons("b1", "minecraft_bloco", "", "bloco.mp3"), regra_sons("a1", "acao", "tnt", "acao.mp3"),
            regra_sons("c1", "chat", "pão", "chat.mp3")});
  // Guards the empty queue, since back() on an empty vector is undefined.
  auto ultimo = [&] { return b.tocados().empty() ? std::string() : b.tocados().back(); };
  // Here the rule's filter is the name of the platform. The same event from kick does not match it
  // and falls back to the kind's own sound.
  b.emitir("evento_plataforma", "evento", {{"p", "twitch"}, {"tipo", "sub"}, {"sub", "novo"}});
  EXPECT_EQ(ultimo(), "regra:tw.mp3");
  b.emitir("evento_plataforma", "evento", {{"p", "kick"}, {"tipo", "sub"}, {"sub", "presenteou"}});
  // A gifted subscription counts as the kind "presente", not "sub".
  EXPECT_EQ(ultimo(), "presente:pres.mp3");
  b.emitir("evento_plataforma", "evento", {{"p", "kick"}, {"tipo", "sub"}, {"sub", "novo"}});
  EXPECT_EQ(ultimo(), "sub:sub.mp3");
  std::size_t n = b.tocados().size();
  b.emitir("evento_plataforma", "evento", {{"p", "kick"}, {"tipo", "sub"}, {"sub", "bits"}});
  // Only the boolean true counts as a block event that worked; 1 and the text "true" do not.
  for (const json& ok : {json(1), json("true")}) b.emitir("evento_painel", "evento", {{"tipo", "bloco"}, {"ok", ok}});
  b.emitir("chat_mensagem", "msg", {{"x", ""}});
  // Covers all four events above: the "bits" subscription, the two block events and the chat
  // message with no text.
  EXPECT_EQ(b.tocados().size(), n);
  b.emitir("evento_painel", "evento", {{"tipo", "bloco"}, {"ok", true}});
  EXPECT_EQ(ultimo(), "regra:bloco.mp3");
  // A donation with the name of the rule it ran: the LivePix rules, then the action rules; no default.
  b.emitir("evento_painel", "evento", {{"tipo", "livepix"}, {"valor", "10,50"}, {"regra", "Chuva de TNT"}});
  const auto t = b.tocados();
  EXPECT_EQ(std::vector<std::string>(t.end() - 2, t.end()), (std::vector<std::string>{"regra:pix.mp3", "regra:acao.mp3"}));
  n = b.tocados().size();
  b.emitir("evento_painel", "evento", {{"tipo", "livepix"}, {"valor", 10.49}});
  EXPECT_EQ(b.tocados().size(), n);
  // The chat waits 3 s between two plays of one rule; other triggers 0.5 s.
  b.emitir("chat_mensagem", "msg", {{"x", "quero PAO agora"}});
  EXPECT_EQ(ultimo(), "regra:chat.mp3");
  n = b.tocados().size();
  b.relogio->avancar(2.0);
  b.emitir("chat_mensagem", "msg", {{"x", "mais pão"}});
  EXPECT_EQ(b.tocados().size(), n);
  // Now 3 s since the last play, which is enough. The message refused at 2 s did not restart the
  // wait, or this one would be refused too.
  b.relogio->avancar(1.0);
  b.emitir("chat_mensagem", "msg", {{"x", "pão de novo"}});
  EXPECT_EQ(b.tocados().size(), n + 1);
  // Plays, as the block rule last sounded more than 3 s earlier on this clock. This is the second
  // play after n, and the one at 0.5 s below is the third.
  b.emitir("evento_painel", "evento", {{"tipo", "bloco"}, {"ok", true}});
  b.relogio->avancar(0.4);
  b.emitir("evento_painel", "evento", {{"tipo", "bloco"}, {"ok", true}});
  EXPECT_EQ(b.tocados().size(), n + 2);  // 0.4 s after the block rule played
  b.relogio->avancar(0.1);
  b.emitir("evento_painel", "evento", {{"tipo", "bloco"}, {"ok", true}});
  EXPECT_EQ(b.tocados().size(), n + 3);
}

TEST(SonsFila, VigiaDeMortes) {
  // The first reading is taken while the module is built, and each later one is given to one pass
  // of the watch.
  struct Caso {
    std::vector<long long> leituras;
    std::size_t sons;
  };
  // From 3 to 5 is one rise and one sound, not one per death. A fall from 5 to 0 is silent but
  // becomes the new reference, so 1 then plays. The rises to 2 and 9 play twice with the clock
  // stopped, so a kind's own sound has no pause between plays.
  for (const Caso& c : {Caso{{3, 3, 5}, 1}, Caso{{5, 0, 1}, 1}, Caso{{0, 2, 9}, 2}}) {
    BancadaSons b;
    b.som("morte.mp3");
    b.mortes = c.leituras[0];
    b.criar();  // the first reading is the starting reference
    b.regras({{"morte", {{"som", "morte.mp3"}, {"volume", 90}}}}, json::array());
    for (std::size_t i = 1; i < c.leituras.size(); ++i) {
      b.mortes = c.leituras[i];
      // Called directly so that each reading gets its pass without waiting for the thread.
      b.m->_vigiar_mortes();
    }
    EXPECT_EQ(b.tocados().size(), c.sons) << c.leituras[0] << c.leituras[1] << c.leituras[2];
  }
  // A failing service counts as no reading; the thread's pass every VIGIA_S plays the next death.
  BancadaSons b;
  b.som("morte.mp3");
  b.criar();
  // The death reading carries no text, yet the rule with the filter "creeper" is expected to play:
  // this trigger does not use the filter. The rule also keeps the kind's own sound quiet.
  b.regras({{"morte", {{"som", "morte.mp3"}}}}, json::array({regra_sons("m1", "minecraft_morte", "creeper", "morte.mp3")}));
  b.mortes_falha = true;
  b.m->_vigiar_mortes();  // the service's failure counts as no reading
  b.mortes_falha = false;
  // The failed reading left the reference at 0, so 1 is seen as a new death.
  b.mortes = 1;
  // The manual clock moves one watch period per turn, and the short real sleep lets the thread
  // run. The real deadline makes a stuck thread fail the test rather than hang it. Further turns
  // add no sound, since the count stays at 1.
  for (const auto limite_espera = apoio::prazo_longo(); b.tocados().empty() && apoio::antes(limite_espera);) {
    b.relogio->avancar(sn::VIGIA_S);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(b.tocados(), std::vector<std::string>{"regra:morte.mp3"});
}

TEST(SonsFila, ListagemEEstado) {
  BancadaSons b;
  b.criar();
  // Works with no sound folder on disk: nothing is counted, and without a port there is no url.
  EXPECT_EQ(*b.m->estado(), (json{{"n", 0}, {"url", ""}}));
  b.som("b.mp3", 100);
  b.som("a_1.ogg", 5000);
  b.som("a-1.ogg", 2048);
  b.som("Som.mp3");
  b.som("a.txt");
  fs::create_directories(b.pasta_sons() / "d.mp3");
  // Sizes are in whole KB, rounded down but at least 1: 5000 gives 4 and 100 gives 1. The order is
  // by bytes, "-" before "_". The upper-case name, the .txt and the folder are left out.
  EXPECT_EQ(b.m->sons(), (json{{{"nome", "a-1.ogg"}, {"kb", 2}}, {{"nome", "a_1.ogg"}, {"kb", 4}}, {{"nome", "b.mp3"}, {"kb", 1}}}));
  // Set after the module was built, so the url must come from a reading of the port made at the
  // time of the call.
  b.porta = 47233;
  EXPECT_EQ(*b.m->estado(), (json{{"n", 3}, {"url", "http://127.0.0.1:47233/overlay/sons.html"}}));
}

// ---- the routes

TEST(SonsRotas, EnvioDeArquivos) {
  BancadaSons b;
  b.criar();
  const std::string tamanho = "O arquivo precisa ter até 5 MB.";
  auto erro = [](const std::string& e) { return json{{"ok", false}, {"erro", e}}; };
  // The folder does not exist yet: the first upload makes it.
  EXPECT_EQ(b.enviar("Meu Som.MP3", MP3), (json{{"ok", true}, {"nome", "meu_som.mp3"}}));
  EXPECT_EQ(nucleo::ler_bytes(b.pasta_sons() / "meu_som.mp3"), MP3);
  // A name already taken gets the first free number, counted after cleaning: "Meu Som.MP3" and
  // "meu_som.mp3" are the same name here.
  EXPECT_EQ(b.enviar("Meu Som.MP3", MP3)["nome"], "meu_som_2.mp3");
  EXPECT_EQ(b.enviar("meu_som.mp3", MP3)["nome"], "meu_som_3.mp3");
  const std::string raiz36(36, 'r');
  EXPECT_EQ(b.enviar(raiz36 + ".mp3", MP3)["nome"], raiz36 + ".mp3");
  // The number has to fit in the 36 characters too, so the stem is cut to 34 before "_2" is added.
  EXPECT_EQ(b.enviar(raiz36 + ".mp3", MP3)["nome"], raiz36.substr(0, 34) + "_2.mp3");
  struct Caso {
    json corpo;
    std::string erro;
  };
  const std::string b64 = nucleo::base64_codificar(MP3);
  // The extension is judged first, then the size, then the Base64, then the first bytes. Missing
  // and empty data both get the size message. "SUQ" is "SUQz", the Base64 of "ID3", with its last
  // character lost.
  for (const Caso& c : {
           Caso{{{"nome", "musica.wma"}, {"dados", b64}}, "Use arquivos .mp3, .wav, .ogg ou .m4a."},
           Caso{{{"dados", b64}}, "Use arquivos .mp3, .wav, .ogg ou .m4a."},
           Caso{{{"nome", "a.mp3"}}, tamanho},
           Caso{{{"nome", "a.mp3"}, {"dados", ""}}, tamanho},
           Caso{{{"nome", "a.mp3"}, {"dados", "SUQz" + std::string("é")}}, "Não consegui ler o arquivo."},
           Caso{{{"nome", "a.mp3"}, {"dados", "SUQ"}}, "Não consegui ler o arquivo."},
           Caso{{{"nome", "a.wav"}, {"dados", b64}}, "Esse arquivo não parece ser um áudio de verdade."},
       })
    EXPECT_EQ(b.post("enviar", c.corpo), erro(c.erro)) << c.corpo.dump().substr(0, 80);
  // Base64 broken into lines reads as one.
  std::string em_linhas;
  // Breaks the text every 8 characters with CR and LF, which the decoder must skip.
  for (std::size_t i = 0; i < b64.size(); i += 8) em_linhas += b64.substr(i, 8) + "\r\n";
  EXPECT_EQ(b.post("enviar", {{"nome", "linhas.mp3"}, {"dados", em_linhas}})["nome"], "linhas.mp3");
  // The largest file is taken, one byte more is refused: "ID3" and zeros, written in Base64 as
  // "SUQz" and runs of "AAAA" (three zero bytes each), so no large file is encoded here.
  auto grande = [](std::size_t tamanho) {
    const std::size_t zeros = tamanho - 3, resto = zeros % 3;
    return "SUQz" + std::string(zeros / 3 * 4, 'A') + (resto == 0 ? "" : resto == 1 ? "AA==" : "AAA=");
  };
  EXPECT_EQ(b.post("enviar", {{"nome", "grande.mp3"}, {"dados", grande(sn::MAX_BYTES)}}),
            (json{{"ok", true}, {"nome", "grande.mp3"}}));
  // Checks the size on disk, so a file cut short while being written would be noticed.
  EXPECT_EQ(fs::file_size(b.pasta_sons() / "grande.mp3"), sn::MAX_BYTES);
  EXPECT_EQ(b.post("enviar", {{"nome", "grande.mp3"}, {"dados", grande(sn::MAX_BYTES + 1)}}), erro(tamanho));
  for (const auto& e : fs::directory_iterator(b.pasta_sons()))
    EXPECT_EQ(e.path().extension(), ".mp3") << e.path();  // no temporary file stays behind
}

TEST(SonsRotas, LimiteDeArquivosEPastaQueEhLink) {
  if (apoio::sob_wine()) GTEST_SKIP() << apoio::WINE_SEM_LINKS;
  BancadaSons b;
  b.criar();
  fs::create_directories(b.pasta_sons());
  // 199 sounds leave room for one more under the limit of 200. The .txt beside them must not use
  // that place.
  for (int i = 0; i < 199; ++i) b.som("s" + std::to_string(i) + ".mp3", 1);
  b.som("leia.txt", 1);
  EXPECT_EQ(b.enviar("mais.mp3", MP3)["ok"], true);
  EXPECT_EQ(b.enviar("outro.mp3", MP3), (json{{"ok", false}, {"erro", "Limite de sons atingido. Apague algum antes."}}));
  // A sound folder that is a link is never written through.
  BancadaSons c;
  c.criar();
  apoio::PastaTemporaria fora;
  fs::create_directory_symlink(fora.caminho(), c.pasta_sons());
  // The upload throws here instead of answering with an error, and nothing may reach the folder
  // behind the link.
  EXPECT_THROW(c.enviar("x.mp3", MP3), std::exception);
  EXPECT_TRUE(fs::is_empty(fora.caminho()));
  std::ofstream(fora.caminho() / "y.mp3") << "y";
  // Deleting does not follow the link either: the file exists behind it but is reported as not
  // found and must survive.
  EXPECT_EQ(c.post("apagar", {{"nome", "y.mp3"}}), (json{{"ok", false}, {"erro", "Não achei esse som."}}));
  EXPECT_TRUE(fs::exists(fora.caminho() / "y.mp3"));
}

// A link of either kind in the sound folder, to a file outside it or to one of its own sounds, is
// not listed, counted toward the limit, kept in a rule nor played.
TEST(SonsRotas, LinksSimbolicosEDurosFicamDeFora) {
  if (apoio::sob_wine()) GTEST_SKIP() << apoio::WINE_SEM_LINKS;
  BancadaSons b;
  // 197 files and "meu.mp3" make the 198 playable sounds expected below; "par.mp3" stops counting
  // once it gets a second hard link.
  for (int i = 0; i < 197; ++i) b.som("s" + std::to_string(i) + ".mp3", 1);
  b.som("meu.mp3");
  b.som("par.mp3");
  apoio::PastaTemporaria fora;
  std::ofstream(fora.caminho() / "segredo.txt") << "segredo";
  fs::create_symlink(fora.caminho() / "segredo.txt", b.pasta_sons() / "simbolico.mp3");
  fs::create_hard_link(fora.caminho() / "segredo.txt", b.pasta_sons() / "duro.mp3");
  // Two names of one file look the same from either side, so both are left out, including the one
  // that was there first.
  fs::create_hard_link(b.pasta_sons() / "par.mp3", b.pasta_sons() / "par2.mp3");  // both names now shared
  b.criar();
  const std::vector<std::string> links = {"simbolico.mp3", "duro.mp3", "par.mp3", "par2.mp3"};
  const json lista = b.m->sons();
  EXPECT_EQ(lista.size(), 198u);
  for (const auto& s : lista) EXPECT_EQ(std::count(links.begin(), links.end(), s["nome"].get<std::string>()), 0) << s;
  EXPECT_EQ((*b.m->estado())["n"], 198);
  // The links take no place in the limit of 200: two more fit.
  EXPECT_EQ(b.enviar("mais.mp3", MP3)["ok"], true);
  EXPECT_EQ(b.enviar("outra.mp3", MP3)["ok"], true);
  EXPECT_EQ(b.enviar("demais.mp3", MP3), (json{{"ok", false}, {"erro", "Limite de sons atingido. Apague algum antes."}}));
  // Chosen by a kind or a rule, a link is dropped when saved; asked to play, it is no sound.
  json regras = json::array();
  for (const auto& l : links) regras.push_back(regra_sons("r" + std::to_string(regras.size()), "tiktok_presente", "", l));
  b.regras({{"tiktok_presente", {{"som", "duro.mp3"}}}, {"seguir", {{"som", "meu.mp3"}}}}, regras);
  const json cfg = b.m->cfg();
  EXPECT_EQ(cfg["eventos"]["tiktok_presente"]["som"], "");
  EXPECT_EQ(cfg["eventos"]["seguir"]["som"], "meu.mp3");
  // The rules themselves are kept, with just their sound emptied, so the user's trigger and filter
  // are not lost.
  ASSERT_EQ(cfg["regras"].size(), links.size()) << cfg.dump();
  for (const auto& r : cfg["regras"]) EXPECT_EQ(r["som"], "") << r;
  for (const auto& l : links)
    EXPECT_EQ(b.post("testar", {{"som", l}}), (json{{"ok", false}, {"erro", "Escolha um som que exista."}})) << l;
  // The refused tests must not have put anything in the queue.
  EXPECT_TRUE(b.m->fila().empty());
  EXPECT_EQ(b.post("testar", {{"som", "meu.mp3"}})["ok"], true);
}

// One test of what is playable for the list, the rules and the test button: a file the sound route
// would not serve is listed apart with why, never chosen nor played.
TEST(SonsRotas, SoOQueTocaEntraNaLista) {
  BancadaSons b;
  struct Caso {
    const char* nome;
    std::size_t tamanho;
    const char* motivo;  // nullptr: playable
  };
  // The limit is inclusive: a file of exactly MAX_BYTES plays, and one byte more does not. Both
  // refusals carry the reason shown to the user.
  const Caso casos[] = {
      {"pequeno.mp3", 100, nullptr},
      {"no_limite.mp3", sn::MAX_BYTES, nullptr},
      {"grande.mp3", sn::MAX_BYTES + 1, "passa de 5 MB, o limite de um som"},
      {"vazio.ogg", 0, "está vazio"},
  };
  for (const Caso& c : casos) b.som(c.nome, c.tamanho);
  b.criar();
  // The answer has the playable files in "sons" and the refused ones in "fora", so each case must
  // be in exactly one of them.
  const json l = *b.m->api("lista", {});
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    const bool na_lista = std::any_of(l["sons"].begin(), l["sons"].end(), [&](const json& s) { return s["nome"] == c.nome; });
    const auto fora = std::find_if(l["fora"].begin(), l["fora"].end(), [&](const json& s) { return s["nome"] == c.nome; });
    EXPECT_EQ(na_lista, c.motivo == nullptr) << l.dump();
    if (c.motivo) {
      ASSERT_NE(fora, l["fora"].end()) << l.dump();
      EXPECT_EQ((*fora)["motivo"], c.motivo);
    } else {
      EXPECT_EQ(fora, l["fora"].end()) << l.dump();
    }
    // Saves the same name in a kind and in a rule, because both must apply the test used for the
    // list.
    b.regras({{"seguir", {{"som", c.nome}}}}, json::array({regra_sons("r1", "tiktok_presente", "", c.nome)}));
    EXPECT_EQ(b.m->cfg()["eventos"]["seguir"]["som"], c.motivo ? "" : c.nome);
    EXPECT_EQ(b.m->cfg()["regras"][0]["som"], c.motivo ? "" : c.nome);
    EXPECT_EQ(b.post("testar", {{"som", c.nome}})["ok"], c.motivo == nullptr);
  }
  EXPECT_EQ((*b.m->estado())["n"], 2);
}

TEST(SonsRotas, ApagarSalvarETestar) {
  BancadaSons b;
  b.som("x.mp3");
  b.som("y.mp3");
  b.criar();
  b.regras({{"seguir", {{"som", "x.mp3"}}}, {"morte", {{"som", "y.mp3"}}}},
           {regra_sons("r1", "chat", "a", "x.mp3"), regra_sons("r2", "acao", "b", "x.mp3"), regra_sons("r3", "acao", "c", "y.mp3")});
  // Names that the module itself would not give are refused before looking at the disk: a path,
  // upper case in the stem or the extension, and an empty text.
  for (const char* nome : {"../sons.json", "Som.mp3", "som.MP3", ""})
    EXPECT_EQ(b.post("apagar", {{"nome", nome}}), (json{{"ok", false}, {"erro", "Som inválido."}})) << nome;
  // With the file gone, its presence later shows whether a request wrote the settings.
  fs::remove(b.arquivo());
  EXPECT_EQ(b.post("apagar", {{"nome", "z.mp3"}}), (json{{"ok", false}, {"erro", "Não achei esse som."}}));
  EXPECT_FALSE(fs::exists(b.arquivo()));  // not written for a refusal
  // Deleting a sound also empties it in each kind and rule that used it and saves the result. r3
  // uses another sound and stays as it was.
  EXPECT_EQ(b.post("apagar", {{"nome", "x.mp3"}}), (json{{"ok", true}}));
  EXPECT_FALSE(fs::exists(b.pasta_sons() / "x.mp3"));
  json cfg = json::parse(nucleo::ler_bytes(b.arquivo()));
  EXPECT_EQ(cfg["eventos"]["seguir"]["som"], "");
  EXPECT_EQ(cfg["regras"][0]["som"], "");
  EXPECT_EQ(cfg["regras"][1]["som"], "");
  EXPECT_EQ(cfg["regras"][2]["som"], "y.mp3");
  // Saving only the kinds keeps the rules; null keeps them; an empty list removes them.
  EXPECT_EQ(b.post("salvar", {{"eventos", {{"sub", {{"som", "y.mp3"}}}}}})["ok"], true);
  EXPECT_EQ(b.m->cfg()["regras"].size(), 3u);
  EXPECT_EQ(b.m->cfg()["eventos"]["sub"]["som"], "y.mp3");
  b.post("salvar", {{"regras", nullptr}});
  EXPECT_EQ(b.m->cfg()["regras"].size(), 3u);
  EXPECT_EQ(b.m->cfg()["eventos"]["sub"]["som"], "y.mp3");  // no object of kinds: the kinds stay
  b.post("salvar", {{"regras", json::array()}});
  EXPECT_TRUE(b.m->cfg()["regras"].empty());
  // A name with no file is saved empty.
  b.post("salvar", {{"eventos", {{"seguir", {{"som", "nao_existe.mp3"}}}}},
                    {"regras", json::array({regra_sons("q1", "chat", "", "nao_existe.mp3")})}});
  EXPECT_EQ(b.m->cfg()["eventos"]["seguir"]["som"], "");
  ASSERT_EQ(b.m->cfg()["regras"].size(), 1u);
  EXPECT_EQ(b.m->cfg()["regras"][0]["som"], "");
  // The test button.
  EXPECT_EQ(b.post("testar", json::object()), (json{{"ok", false}, {"erro", "Escolha um som que exista."}}));
  EXPECT_EQ(b.post("testar", {{"som", "y.mp3"}, {"volume", "50"}}), (json{{"ok", true}, {"erro", ""}}));
  // "50" is text, not a number, so the test plays at the default of 80.
  EXPECT_EQ(b.m->fila().back()["volume"], 80);
  b.m->matar();  // the routes still work without the thread
  EXPECT_EQ(b.post("testar", {{"som", "y.mp3"}, {"volume", 150}})["ok"], true);
  // The id is 2 because the refused test above used none; the volume 150 was held to 100.
  EXPECT_EQ(b.m->fila().back(), (json{{"id", 2}, {"som", "y.mp3"}, {"volume", 100}, {"evento", "teste"}, {"teste", true}}));
  EXPECT_FALSE(b.m->api_post("outra", json::object()).has_value());
}

TEST(SonsRotas, DadosELista) {
  BancadaSons b;
  b.som("a.mp3", 3000);
  b.criar();
  // Ids run to 70 and the queue keeps the last 60, so the oldest one still there is 11.
  for (int i = 0; i < 70; ++i) b.m->tocar("teste", "a.mp3", 80.0, true);
  auto dados = [&](const modulos::Consulta& q) { return *b.m->api("dados", q); };
  const json zero = dados({{"desde", {"0"}}});
  EXPECT_EQ(zero["seq"], 70);
  ASSERT_EQ(zero["sons"].size(), 60u);
  EXPECT_EQ(zero["sons"][0]["id"], 11);
  // "desde" is the last id already seen, so 68 gives 69 and 70.
  EXPECT_EQ(dados({{"desde", {"68"}}})["sons"].size(), 2u);
  // With no "desde", one beyond the last id or one that is not a number, no sounds are sent, so an
  // unusable value does not replay the whole queue.
  EXPECT_TRUE(dados({})["sons"].empty());
  EXPECT_TRUE(dados({{"desde", {"71"}}})["sons"].empty());
  EXPECT_TRUE(dados({{"desde", {"x"}}})["sons"].empty());
  const json l = *b.m->api("lista", {});
  EXPECT_EQ(l["sons"], (json{{{"nome", "a.mp3"}, {"kb", 2}}}));
  EXPECT_EQ(l["cfg"], sn::limpar_cfg(nullptr));
  EXPECT_EQ(l["url"], "");
  // The panel builds its choices from these lists, so adding a kind or a trigger changes these
  // counts.
  EXPECT_EQ(l["eventos"].size(), 6u);
  EXPECT_EQ(l["gatilhos"].size(), 9u);
  EXPECT_EQ(l["max_regras"], 60);
  EXPECT_EQ(l["max_mb"], 5);
  EXPECT_FALSE(b.m->api("outra", {}).has_value());
}

}  // namespace
