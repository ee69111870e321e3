/*
 * Exercises programa::presenca from both ends of an update exchange: the id, version and last
 * attempt that go into a request body, and the reply that ler_resposta reduces to an interval and
 * an optional manifest. Many tests walk a table of inputs and expected results, and the id and
 * text cases are read from a JSON fixture. resposta_valida supplies an accepted reply, and the
 * tests that need a different one alter their own copy. The seal tests sign with assinar_manifesto
 * and check with conferir_manifesto, and one hands the same signed bytes to Node.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "nucleo/cripto.hpp"
#include "programa/atualizacao/ed25519.hpp"
#include "programa/atualizacao/presenca.hpp"
#include "programa/auxiliar.hpp"
#include "apoio/wine.hpp"

namespace {

namespace pr = programa::presenca;
using json = nlohmann::ordered_json;

// Reads the fixture again on every call and returns it by value. A missing file reads as empty
// text, which json::parse refuses by throwing, so the tests fail instead of looping over nothing.
json casos_presenca() { return json::parse(teste::ler(teste::fixture("atualizacao/casos.json"))); }

TEST(Presenca, IdAnonimoComoOHashDoPython) {
  const json casos = casos_presenca();  // kept: a loop over a temporary's member reads freed memory
  for (const auto& c : casos["ids"]) {
    EXPECT_EQ(pr::id_anonimo(c["identificador"]), c["id"].get<std::string>());
    // Ties the generator to the validator: an id that id_anonimo makes has to pass id_valido too.
    EXPECT_TRUE(pr::id_valido(json(pr::id_anonimo(c["identificador"]))));
  }
  // Null counts as the empty text, so both give one and the same id.
  EXPECT_EQ(pr::id_anonimo(nullptr), pr::id_anonimo(""));
  EXPECT_EQ(pr::id_anonimo(12), pr::id_anonimo("12"));  // another kind of value: its text
  EXPECT_NE(pr::id_anonimo("a"), pr::id_anonimo("b"));
}

// Runs each value through both validators, so an id that passes as a version, or the reverse,
// fails too. The rows fix an id at 32 characters in lower case, and a version at two or three
// dot-separated groups of ASCII digits with at most 4, 3 and 4 digits: "1234.123.1234" passes,
// "1.1234" does not. The JSON number 1.2 is refused although its text would pass.
TEST(Presenca, FormasDeIdEVersao) {
  struct Caso {
    json v;
    bool id, versao;
  };
  const std::vector<Caso> casos = {
      {std::string(32, 'a'), true, false},
      {std::string(32, 'A'), false, false},
      {std::string(31, '0'), false, false},
      {std::string(33, '0'), false, false},
      {"2.0", false, true},
      {"10.123", false, true},
      {"1.2.3", false, true},
      {"1234.123.1234", false, true},
      {"1", false, false},
      {"1.2.3.4", false, false},
      {"v1.2", false, false},
      {"1.2 ", false, false},
      {"1.2\n", false, false},
      {"12345.1", false, false},
      {"1.1234", false, false},
      {"1.2.12345", false, false},
      {"1..2", false, false},
      {"١.٢", false, false},  // Arabic-Indic digits are digits, but not ASCII ones
      {1.2, false, false},
      {nullptr, false, false},
  };
  for (const auto& c : casos) {
    EXPECT_EQ(pr::id_valido(c.v), c.id) << c.v.dump();
    EXPECT_EQ(pr::versao_valida(c.v), c.versao) << c.v.dump();
  }
}

// The cleaned attempt holds `estado`, `versao` and `erro`, in that order whatever the input's
// order, and drops other members such as `mensagem`. `erro` is emptied unless the state is "erro";
// in that state a known code like "download" stays, and an unknown, missing or non-text one
// becomes "outro". An unknown state, a bad version, a missing member or a value that is not an
// object gives no attempt at all.
TEST(Presenca, UltimaTentativaLimpaEOCorpo) {
  struct Caso {
    json ult;
    json esperado;  // null: no `ult` in the body
  };
  const std::vector<Caso> casos = {
      {{{"estado", "ok"}, {"versao", "1.50.2"}, {"erro", "sha256"}}, {{"estado", "ok"}, {"versao", "1.50.2"}, {"erro", ""}}},
      {{{"estado", "erro"}, {"versao", "2.0"}, {"erro", "download"}, {"mensagem", "c:\\x"}},
       {{"estado", "erro"}, {"versao", "2.0"}, {"erro", "download"}}},
      {{{"estado", "erro"}, {"versao", "2.0"}, {"erro", "quebrou tudo"}}, {{"estado", "erro"}, {"versao", "2.0"}, {"erro", "outro"}}},
      {{{"estado", "erro"}, {"versao", "2.0"}}, {{"estado", "erro"}, {"versao", "2.0"}, {"erro", "outro"}}},
      {{{"estado", "erro"}, {"versao", "2.0"}, {"erro", 3}}, {{"estado", "erro"}, {"versao", "2.0"}, {"erro", "outro"}}},
      {{{"versao", "2.0"}, {"estado", "desfeita"}}, {{"estado", "desfeita"}, {"versao", "2.0"}, {"erro", ""}}},
      {{{"estado", "OK"}, {"versao", "1.50.2"}}, nullptr},
      {{{"estado", "ok"}, {"versao", "1.2.3.4"}}, nullptr},
      {{{"estado", "ok"}}, nullptr},
      {json::array({"ok", "1.0"}), nullptr},
      {"ok", nullptr},
      {nullptr, nullptr},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.ult.dump());
    auto limpo = pr::ult_limpo(c.ult);
    // The raw attempt goes in, not `limpo`, so corpo_checar has to do the cleaning itself.
    const json corpo = pr::corpo_checar("abc", "1.50.2", c.ult);
    if (c.esperado.is_null()) {
      EXPECT_FALSE(limpo);
      // The key is left out altogether; a null `ult` would change the text and fail here.
      EXPECT_EQ(corpo.dump(), R"({"id":"abc","versao":"1.50.2"})");
    } else {
      // Has to stop the test here, because the next line dereferences `limpo`.
      ASSERT_TRUE(limpo);
      EXPECT_EQ(limpo->dump(), c.esperado.dump());  // the members and their order
      EXPECT_EQ(corpo.dump(), json({{"id", "abc"}, {"versao", "1.50.2"}, {"ult", c.esperado}}).dump());
    }
  }
}

TEST(Presenca, TextosLimposComoOPython) {
  const json casos = casos_presenca();
  // Each fixture row carries the value, the `n` to pass and the expected text, so a new case needs
  // a row there and no change here.
  for (const auto& c : casos["textos"]) {
    const json v = c["valor"];
    EXPECT_EQ(pr::_txt(v, c["n"].get<std::size_t>()), c["esperado"].get<std::string>()) << v.dump();
  }
}

// A readable number is truncated and then held between 300 and 3600; an unreadable one gives 600.
// So true reads as 1 and becomes 300, 1e30 becomes 3600, and "12.5" gives 600 because a text must
// be a whole number, while the real 900.9 is cut to 900. Spaces around the digits and a plus sign
// are accepted; underscores, hex and full-width digits are not.
TEST(Presenca, LeituraDeInteirosEProximo) {
  struct Caso {
    json v;
    std::int64_t proximo;
  };
  const std::vector<Caso> casos = {
      {5, 300},     {300, 300},    {900, 900},      {900.9, 900},    {"900", 900},   {" 900 ", 900},  {"+900", 900},
      {3600, 3600}, {3601, 3600},  {1e30, 3600},    {"99999999999999999999999", 3600},               {-5, 300},
      {true, 300},  {nullptr, 600}, {"1_000", 600}, {"12.5", 600},   {"abc", 600},   {"", 600},       {"0x10", 600},
      {"１２", 600}, {json::object(), 600},          {json::array(), 600},
  };
  for (const auto& c : casos) EXPECT_EQ(pr::proximo_seguro(c.v), c.proximo) << c.v.dump();
  // Truncation goes toward zero, so -0.5 reads as 0. That is a value, unlike the empty result NaN
  // and infinity give below.
  EXPECT_EQ(pr::inteiro_lido(json(-0.5)), 0);
  EXPECT_EQ(pr::inteiro_lido(json(false)), 0);
  EXPECT_FALSE(pr::inteiro_lido(json(std::numeric_limits<double>::quiet_NaN())));
  EXPECT_FALSE(pr::inteiro_lido(json(std::numeric_limits<double>::infinity())));
}

// The reply the other tests start from. `zip` repeats the version, so a test that changes `versao`
// must change both to stay consistent. The signature sits beside the manifest, not inside it, and
// `extra` is there to be dropped.
json resposta_valida() {
  return {{"proximo", 900},
          {"manifesto",
           {{"versao", "9.0.0"},
            {"sha256", std::string(64, 'a')},
            {"zip", "/v1/zip/9.0.0"},
            {"bytes", 1234},
            {"data", "2025-06-01"},
            {"titulo", "Versão nova"},
            {"novidades", {"uma", "duas"}},
            {"extra", true}}},
          {"assinatura", std::string(128, 'b')}};
}

// Compares dumped text, so the order of the members counts: they come out in the order listed
// here, not in the reply's. The signature has moved into the manifest and `extra` is gone.
TEST(Presenca, RespostaValidaViraManifestoEmOrdem) {
  const pr::Resposta r = pr::ler_resposta(resposta_valida());
  EXPECT_EQ(r.proximo, 900);
  ASSERT_TRUE(r.manifesto);
  EXPECT_EQ(r.manifesto->dump(),
            json({{"versao", "9.0.0"},
                  {"data", "2025-06-01"},
                  {"zip", "/v1/zip/9.0.0"},
                  {"bytes", 1234},
                  {"sha256", std::string(64, 'a')},
                  {"titulo", "Versão nova"},
                  {"novidades", {"uma", "duas"}},
                  {"assinatura", std::string(128, 'b')}})
                .dump());
}

// A refused manifest must not cost the interval: 900 is expected in each row, whether the manifest
// survives or not.
TEST(Presenca, RespostasRecusadasSoFicamComOProximo) {
  struct Caso {
    const char* nome;
    std::function<void(json&)> mudar;
    bool manifesto;
  };
  const std::vector<Caso> casos = {
      {"sha256 maiúsculo", [](json& j) { j["manifesto"]["sha256"] = std::string(64, 'A'); }, false},
      {"sha256 curto", [](json& j) { j["manifesto"]["sha256"] = std::string(63, 'a'); }, false},
      {"zip de outra versão", [](json& j) { j["manifesto"]["zip"] = "/v1/zip/8.0.0"; }, false},
      {"zip com barra no fim", [](json& j) { j["manifesto"]["zip"] = "/v1/zip/9.0.0/"; }, false},
      {"zip de fora", [](json& j) { j["manifesto"]["zip"] = "https://outro.exemplo/v1/zip/9.0.0"; }, false},
      {"bytes 0", [](json& j) { j["manifesto"]["bytes"] = 0; }, false},
      {"bytes negativo", [](json& j) { j["manifesto"]["bytes"] = -1; }, false},
      {"bytes faltando", [](json& j) { j["manifesto"].erase("bytes"); }, false},
      {"bytes acima do teto", [](json& j) { j["manifesto"]["bytes"] = pr::MAX_BYTES_ZIP + 1; }, false},
      {"bytes no teto", [](json& j) { j["manifesto"]["bytes"] = pr::MAX_BYTES_ZIP; }, true},
      {"bytes como texto", [](json& j) { j["manifesto"]["bytes"] = " 1234 "; }, true},
      {"bytes de pacote executável", [](json& j) { j["manifesto"]["bytes"] = 100'000'000; }, true},
      {"assinatura dentro do manifesto", [](json& j) {
         // Copied before the erase: once the member is gone, operator[] would insert a null in its
         // place.
         j["manifesto"]["assinatura"] = j["assinatura"];
         j.erase("assinatura");
       }, false},
      {"assinatura maiúscula", [](json& j) { j["assinatura"] = std::string(128, 'B'); }, false},
      {"assinatura de 126", [](json& j) { j["assinatura"] = std::string(126, 'b'); }, false},
      {"versão inválida", [](json& j) {
         // The path changes along with the version, so the four-part version is the fault under
         // test and not a mismatch between the two.
         j["manifesto"]["versao"] = "9.0.0.1";
         j["manifesto"]["zip"] = "/v1/zip/9.0.0.1";
       }, false},
      {"versão número", [](json& j) { j["manifesto"]["versao"] = 9.0; }, false},
      {"manifesto nulo", [](json& j) { j["manifesto"] = nullptr; }, false},
      {"manifesto lista", [](json& j) { j["manifesto"] = json::array(); }, false},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    // A new reply for each row, so one row's change does not reach the next.
    json j = resposta_valida();
    c.mudar(j);
    const pr::Resposta r = pr::ler_resposta(j);
    EXPECT_EQ(r.proximo, 900);
    EXPECT_EQ(r.manifesto.has_value(), c.manifesto);
  }
  // Without a readable `proximo` the interval is the default 600, even when the reply is not an
  // object.
  for (const json& j : {json::array(), json(12), json("texto"), json(nullptr), json::object()}) {
    const pr::Resposta r = pr::ler_resposta(j);
    EXPECT_EQ(r.proximo, 600) << j.dump();
    EXPECT_FALSE(r.manifesto);
  }
}

TEST(Presenca, DataTituloENovidadesLimpos) {
  json j = resposta_valida();
  j["manifesto"]["data"] = "2025-06-01T10:00:00Z";
  // The title is trimmed, its tab becomes a space, and it is cut at 120 characters: "Título com
  // tab " takes 15, which leaves room for 105 of the 200 x's. Counting bytes would leave 104,
  // since "í" takes two in UTF-8.
  j["manifesto"]["titulo"] = "   Título\tcom tab " + std::string(200, 'x');
  json lista = json::array();
  lista.push_back(nullptr);
  lista.push_back("   ");
  lista.push_back("linha\ncom quebra");
  lista.push_back(std::string(300, 'n'));
  lista.push_back(7);
  lista.push_back(true);
  lista.push_back(json::object());
  // Seven entries above plus these 23 make 30. The first 25 reach "item 17"; three of the seven
  // survive, and with 18 items that makes the 21 expected below.
  for (int i = 0; i < 23; ++i) lista.push_back("item " + std::to_string(i));
  j["manifesto"]["novidades"] = lista;
  const json m = *pr::ler_resposta(j).manifesto;
  EXPECT_EQ(m["data"], "2025-06-01");
  EXPECT_EQ(m["titulo"], "Título com tab " + std::string(105, 'x'));
  const json& n = m["novidades"];
  // Only the first 25 are looked at: null, blank, the flag and the record drop out and the 26th
  // never comes in.
  ASSERT_EQ(n.size(), 21u);
  EXPECT_EQ(n[0], "linha com quebra");
  EXPECT_EQ(n[1], std::string(220, 'n'));
  EXPECT_EQ(n[2], "7");
  EXPECT_EQ(n[3], "item 0");
  EXPECT_EQ(n[20], "item 17");
  // A date in another form is blanked, but the manifest is still accepted.
  for (const char* d : {"01-06-2025", "2025/06/01", "hoje"}) {
    j["manifesto"]["data"] = d;
    EXPECT_EQ((*pr::ler_resposta(j).manifesto)["data"], "") << d;
  }
  // A value that is not a list becomes an empty list and does not refuse the manifest either.
  j["manifesto"]["novidades"] = "não é lista";
  EXPECT_EQ((*pr::ler_resposta(j).manifesto)["novidades"], json::array());
}

// ---- the seal

const std::string SEGREDO_MANIFESTO(32, '\x11');

TEST(PresencaLacre, TextoAssinado) {
  const std::string t = pr::texto_manifesto("1.2", std::string(64, 'A'), 1234567);
  // 19 bytes of prefix, 4 for the version and its line break, 64 for the digest, 1 for its line
  // break and 7 for the size make 95. The digest goes in upper case and comes out in lower case.
  EXPECT_EQ(t.size(), 95u);
  EXPECT_EQ(t, std::string(pr::PREFIXO_MANIFESTO) + "1.2\n" + std::string(64, 'a') + "\n1234567");
  EXPECT_EQ(pr::PREFIXO_MANIFESTO.size(), 19u);
  EXPECT_EQ(pr::PREFIXO_MANIFESTO.back(), '\n');
  // The size as the text of the same number, or a real with the same whole part: the same text.
  EXPECT_EQ(pr::texto_manifesto("1.2", std::string(64, 'a'), "1234567"), t);
  EXPECT_EQ(pr::texto_manifesto("1.2", std::string(64, 'a'), 1234567.9), t);
  // A text with a fraction is refused, although a real number with one was truncated just above.
  EXPECT_THROW(pr::texto_manifesto("1.2", std::string(64, 'a'), "12.5"), pr::ManifestoInvalido);
}

// Each row but the accepted ones changes one thing, and the answer must be false rather than an
// exception, even for a key of the wrong length or a size that cannot be read. Versions are
// compared as signed text, so "1.2.0" does not stand for "1.2". An upper-case digest is refused
// here, although texto_manifesto would lower it to the very text that was signed. The row for size
// 0 borrows a seal made for size 1, because assinar_manifesto refuses to sign 0.
TEST(PresencaLacre, ConferirSoOExatoLacreDoFabricante) {
  const std::string pub = programa::ed25519::chave_publica(SEGREDO_MANIFESTO);
  const std::string outra = programa::ed25519::chave_publica(std::string(32, '\x22'));
  const std::string sha(64, 'c');
  const std::string selo = pr::assinar_manifesto(SEGREDO_MANIFESTO, "1.2", sha, 5000);
  ASSERT_EQ(selo.size(), 128u);
  std::string digito_trocado = sha;
  digito_trocado[10] = 'd';
  std::string selo_maiusculo = selo;
  // toupper is undefined for a negative char, hence the pass through unsigned char.
  for (char& c : selo_maiusculo) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  struct Caso {
    const char* nome;
    std::string publica;
    json versao, sha256, tamanho, assinatura;
    bool ok;
  };
  const std::vector<Caso> casos = {
      {"o mesmo", pub, "1.2", sha, 5000, selo, true},
      {"tamanho como texto", pub, "1.2", sha, "5000", selo, true},
      {"tamanho real", pub, "1.2", sha, 5000.7, selo, true},
      {"outra chave", outra, "1.2", sha, 5000, selo, false},
      {"1.2.0 no lugar de 1.2", pub, "1.2.0", sha, 5000, selo, false},
      {"um dígito do hash", pub, "1.2", digito_trocado, 5000, selo, false},
      {"tamanho + 1", pub, "1.2", sha, 5001, selo, false},
      {"hash maiúsculo", pub, "1.2", std::string(64, 'C'), 5000, selo, false},
      {"selo maiúsculo", pub, "1.2", sha, 5000, selo_maiusculo, false},
      {"selo de 126", pub, "1.2", sha, 5000, selo.substr(0, 126), false},
      {"selo de 130", pub, "1.2", sha, 5000, selo + "00", false},
      {"sem selo", pub, "1.2", sha, 5000, nullptr, false},
      {"chave de 31", pub.substr(0, 31), "1.2", sha, 5000, selo, false},
      {"chave de 33", pub + "x", "1.2", sha, 5000, selo, false},
      {"chave em hex", nucleo::hex(pub), "1.2", sha, 5000, selo, false},
      {"tamanho ilegível", pub, "1.2", sha, "muito", selo, false},
      {"tamanho 0", pub, "1.2", sha, 0, pr::assinar_manifesto(SEGREDO_MANIFESTO, "1.2", sha, 1), false},
      {"tamanho negativo", pub, "1.2", sha, -5000, selo, false},
  };
  for (const auto& c : casos)
    EXPECT_EQ(pr::conferir_manifesto(c.publica, c.versao, c.sha256, c.tamanho, c.assinatura), c.ok) << c.nome;
  // At the cap a seal can verify; one byte over it never does, even when it was signed.
  const std::string teto = pr::assinar_manifesto(SEGREDO_MANIFESTO, "1.2", sha, pr::MAX_BYTES_ZIP);
  EXPECT_TRUE(pr::conferir_manifesto(pub, "1.2", sha, pr::MAX_BYTES_ZIP, teto));
  // Signing does not apply the cap, so the refusal on the next line has to come from
  // conferir_manifesto.
  const std::string acima = pr::assinar_manifesto(SEGREDO_MANIFESTO, "1.2", sha, pr::MAX_BYTES_ZIP + 1);
  EXPECT_FALSE(pr::conferir_manifesto(pub, "1.2", sha, pr::MAX_BYTES_ZIP + 1, acima));
}

TEST(PresencaLacre, AssinarRecusaManifestoInvalido) {
  const std::string sha(64, 'c');
  // An upper-case digest is signed in its lower-case form.
  EXPECT_EQ(pr::assinar_manifesto(SEGREDO_MANIFESTO, "1.2", std::string(64, 'C'), 10),
            pr::assinar_manifesto(SEGREDO_MANIFESTO, "1.2", sha, 10));
  // The temporary vector is itself the range, so it lives until the loop ends.
  for (const auto& [versao, hash, tamanho] : std::vector<std::tuple<json, json, json>>{
           {"1", sha, 10}, {"1.2", std::string(63, 'c'), 10}, {"1.2", sha, 0}, {"1.2", sha, -3}}) {
    // A try block rather than EXPECT_THROW, because the message is checked as well as the type.
    try {
      pr::assinar_manifesto(SEGREDO_MANIFESTO, versao, hash, tamanho);
      ADD_FAILURE() << versao.dump() << " " << tamanho.dump();
    } catch (const pr::ManifestoInvalido& e) {
      EXPECT_STREQ(e.what(), "manifesto inválido para assinar");
    }
  }
  // A secret of the wrong length is reported with the Ed25519 exception, distinct from that of a
  // bad manifest.
  EXPECT_THROW(pr::assinar_manifesto(std::string(31, 'x'), "1.2", sha, 10), programa::ed25519::SegredoInvalido);
}

// Another implementation (Node's crypto) accepts the seal over the same bytes.
TEST(PresencaLacre, NodeConfereOLacre) {
  if (apoio::sob_wine()) GTEST_SKIP() << apoio::WINE_SEM_FERRAMENTAS;
  // A new key pair on each run, so the agreement with Node does not rest on one fixed key.
  const std::string segredo = nucleo::bytes_aleatorios(32);
  const std::string pub = programa::ed25519::chave_publica(segredo);
  const std::string sha = nucleo::hex(nucleo::sha256("pacote"));
  const std::string selo = pr::assinar_manifesto(segredo, "9.0.0", sha, 777);
  const std::string texto = pr::texto_manifesto("9.0.0", sha, 777);
  // The script uses backticks for its strings because teste::aspas throws on a single quote, and
  // inside single quotes the shell leaves them alone. With -e, slice(1) yields the three
  // arguments: key, message and seal, in hex. The raw key gets a fixed DER prefix so that
  // createPublicKey can read it as SPKI, and verify takes null as the algorithm because an Ed25519
  // key implies it.
  const std::string script =
      "const c=require(`crypto`);const [k,m,s]=process.argv.slice(1);"
      "const chave=c.createPublicKey({key:Buffer.concat([Buffer.from(`302a300506032b6570032100`,`hex`),"
      "Buffer.from(k,`hex`)]),format:`der`,type:`spki`});"
      "console.log(c.verify(null,Buffer.from(m,`hex`),chave,Buffer.from(s,`hex`))?`sim`:`nao`);";
  // The message travels in hex because it contains line breaks; the seal is hex already and stays
  // the same in both calls.
  auto rodar_node = [&](const std::string& msg) {
    return teste::rodar(teste::node() + " -e " + teste::aspas(script) + " " + nucleo::hex(pub) + " " + nucleo::hex(msg) + " " + selo);
  };
  auto r = rodar_node(texto);
  ASSERT_EQ(r.status, 0) << r.saida;
  EXPECT_EQ(r.saida, "sim\n");
  // One byte more in the size must turn the answer around, which shows that the script does not
  // simply print "sim" for whatever it is given.
  EXPECT_EQ(rodar_node(pr::texto_manifesto("9.0.0", sha, 778)).saida, "nao\n");
}

}  // namespace
