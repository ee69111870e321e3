// The gift catalog: cache file, translation, merge of the downloaded lists, learning, snapshot.
#include <gtest/gtest.h>

#include "tests/principal/apoio/apoio_diario.hpp"

#include <condition_variable>
#include <fstream>
#include <future>
#include <iterator>
#include <map>
#include <mutex>
#include <thread>

#include "apoio/processo.hpp"
#include "principal/acoes/catalogo_presentes.hpp"

using nlohmann::ordered_json;
using principal::Catalogo;
using principal::FalhaDownload;
using principal::OpcoesDownload;
using principal::PedidoLista;

namespace {

void escrever_arquivo(const std::filesystem::path& p, const std::string& s) {
  // Binary mode keeps the bytes as given, which the exact file comparisons rely on. The temporary
  // stream closes at the end of the statement, so the content is on file before the next call
  // reads it.
  std::ofstream(p, std::ios::binary) << s;
}

// The catalog's records as file entries, in table order.
ordered_json registros(const Catalogo& c) {
  ordered_json r = ordered_json::array();
  for (const auto& [_, i] : *c.foto()->itens) r.push_back({i.id, i.pt, i.en, i.es, i.m, i.i});
  return r;
}

// Null coins leave `diamond_count` out altogether, which is how the tests say "this list gives no
// value". An icon gets a second URL after the real one, so a merge that took any but the first
// would show up in the expected records.
ordered_json presente(ordered_json id, ordered_json nome, ordered_json moedas = nullptr,
                      std::optional<std::string> icone = std::nullopt) {
  ordered_json e = {{"id", id}, {"name", nome}};
  if (!moedas.is_null()) e["diamond_count"] = moedas;
  if (icone) e["icon"] = {{"url_list", ordered_json::array({*icone, "https://p/segunda.png"})}};
  return e;
}

std::string lista(ordered_json gifts) { return ordered_json{{"data", {{"gifts", gifts}}}}.dump(); }

// A scripted gift-list source: the body (or failure) per language, read from the query.
struct FonteRoteirizada {
  // A language with no entry here fails like a lost connection, so a test scripts just the
  // languages that should answer.
  std::map<std::string, std::function<std::string()>> por_idioma;
  std::vector<PedidoLista> pedidos;

  OpcoesDownload opcoes() {
    OpcoesDownload op;
    // The callback holds `this`, so the source must outlive the options it hands out. The request
    // is recorded before the body runs, so requests that fail are in `pedidos` too.
    op.buscar = [this](const PedidoLista& p) {
      pedidos.push_back(p);
      // The leading "&" matters: the URL also has webcast_language and app_language, and
      // "&language=" matches neither of them.
      for (auto& [idioma, corpo] : por_idioma)
        if (p.url.find("&language=" + idioma) != std::string::npos) return corpo();
      throw FalhaDownload("sem conex\xC3\xA3o", "recusado");
    };
    return op;
  }
};

double agora_fixo() { return 1700000000.5; }

}  // namespace

TEST(CatalogoDePresentes, CarregarArquivos) {
  struct Caso {
    const char* nome;
    std::optional<std::string> conteudo;  // none: no file
    std::optional<ordered_json> esperado;  // none: the catalog stays as it was
    double t;
    std::string estado;
  };
  // A case with no expected records is a file refused as a whole, even for a single bad byte or a
  // BOM. In an accepted file, bad elements are dropped one by one: a record of five fields and a
  // bare string go, and a seventh field is cut off. A repeated id keeps its first position but
  // takes the last values, so id 1 ends as "c" with 3 coins, ahead of id 2.
  const std::vector<Caso> casos = {
      {"sem arquivo", std::nullopt, std::nullopt, 0, ""},
      {"BOM", "\xEF\xBB\xBF{\"t\":1,\"itens\":[]}", std::nullopt, 0, ""},
      {"JSON quebrado", "{\"t\":1,", std::nullopt, 0, ""},
      {"nao e objeto", "[1,2]", std::nullopt, 0, ""},
      {"t que nao e numero", "{\"t\":\"x\",\"itens\":[]}", std::nullopt, 0, ""},
      {"bytes invalidos", "{\"t\":1,\"itens\":[[1,\"\xFF\",\"\",\"\",1,\"\"]]}", std::nullopt, 0, ""},
      {"elementos curtos, texto e longos",
       R"({"t":2,"itens":[[1,"a","b","c",5],"x",[2,"Rosa","Rose","Rosa",1,"https://i",99]]})",
       ordered_json::array({{2, "Rosa", "Rose", "Rosa", 1, "https://i"}}), 2.0, "ok"},
      {"id repetido fica na primeira posicao",
       R"({"t":0,"itens":[[1,"a","","",1,""],[2,"b","","",1,""],[1,"c","","",3,""]]})",
       ordered_json::array({{1, "c", "", "", 3, ""}, {2, "b", "", "", 1, ""}}), 0.0, "ok"},
      {"itens vazio com t", R"({"t":5,"itens":[]})", ordered_json::array(), 5.0, "vazio"},
      {"t nulo e itens ausente", R"({"t":null})", ordered_json::array(), 0.0, "vazio"},
      {"tipos inesperados ficam como estao", R"({"t":1,"itens":[["7",null,"X",3,"dez",""]]})",
       ordered_json::array({{"7", nullptr, "X", 3, "dez", ""}}), 1.0, "ok"},
  };
  // This state is loaded before each case, so a refused file can be told from one that emptied the
  // catalog: t must still be 9.5 and the one old record must remain.
  const std::string bom = R"({"t":9.5,"itens":[[9,"Antigo","Old","Viejo",1,""]]})";
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    apoio::PastaTemporaria pasta;
    Catalogo cat(pasta.caminho(), agora_fixo);
    escrever_arquivo(cat.caminho(), bom);
    cat.catalogo_carregar();
    auto antes = registros(cat);
    ASSERT_EQ(antes.size(), 1u);
    // The good file goes away first, so the "no file" case really finds none on the second load.
    std::filesystem::remove(cat.caminho());
    if (c.conteudo) escrever_arquivo(cat.caminho(), *c.conteudo);
    apoio::CapturaDiario captura;
    cat.catalogo_carregar();
    std::string diario = captura.texto();
    bool linha = diario.find("cat\xC3\xA1logo de presentes: n\xC3\xA3o consegui ler o arquivo (") !=
                 std::string::npos;
    if (!c.esperado) {
      EXPECT_EQ(registros(cat), antes);
      EXPECT_DOUBLE_EQ(cat.foto()->t, 9.5);
      EXPECT_EQ(cat.foto()->estado, "ok");
      // A missing file is normal and leaves no log line; a file that exists but can't be used must
      // leave one.
      EXPECT_EQ(linha, c.conteudo.has_value()) << diario;
    } else {
      EXPECT_EQ(registros(cat), *c.esperado);
      EXPECT_DOUBLE_EQ(cat.foto()->t, c.t);
      EXPECT_EQ(cat.foto()->estado, c.estado);
      EXPECT_FALSE(linha) << diario;
    }
  }
}

// A reload (the upkeep restarting) keeps gifts learned live that never reached the file.
TEST(CatalogoDePresentes, RecarregarGuardaOQueFoiAprendido) {
  apoio::PastaTemporaria pasta;
  Catalogo cat(pasta.caminho(), agora_fixo);
  escrever_arquivo(cat.caminho(), R"({"t":1,"itens":[[1,"Rosa","Rose","Rosa",1,""]]})");
  cat.catalogo_carregar();
  // Gift 2 is in memory only. The reload has to merge it with the file's gift 1 and leave `sujo`
  // set, or the next save would have no sign that something is still unwritten. Items that came
  // from an earlier file are not kept this way, as the load cases above show.
  cat.catalogo_aprender(2, "Novo", 1, "");
  cat.catalogo_carregar();
  EXPECT_EQ(registros(cat).size(), 2u);
  EXPECT_TRUE(cat.foto()->sujo);
}

TEST(CatalogoDePresentes, GravarECarregarDeNovo) {
  apoio::PastaTemporaria pasta;
  Catalogo cat(pasta.caminho(), agora_fixo);
  // The records are out of order so that saving has to sort them. With 1 coin each, Ball and Water
  // come first, then Zebra by its Portuguese name, then Élan, because É (U+00C9) is above Z in
  // code point order; Lion, at 10 coins, goes last.
  escrever_arquivo(cat.caminho(),
           R"({"t":1700000000.25,"itens":[)"
           R"([3,"Leão","Lion","León",10,""],)"
           R"([1,"Zebra","","Cebra",1,"https://p/z"],)"
           R"([2,"Água","Water","Agua",1,""],)"
           R"([4,"Bola","Ball","Balón",1,""],)"
           R"([5,"Élan","Élan","Élan",1,""]]})");
  cat.catalogo_carregar();
  cat.catalogo_salvar();
  // Coins, then the English name (the Portuguese one where English is empty), by code point.
  EXPECT_EQ(apoio::ler_arquivo(cat.caminho()),
            R"({"t":1700000000.25,"itens":[)"
            R"([4,"Bola","Ball","Balón",1,""],)"
            R"([2,"Água","Water","Agua",1,""],)"
            R"([1,"Zebra","","Cebra",1,"https://p/z"],)"
            R"([5,"Élan","Élan","Élan",1,""],)"
            R"([3,"Leão","Lion","León",10,""]]})");
  // No temporary file may stay behind after a save that worked.
  EXPECT_FALSE(std::filesystem::exists(pasta.caminho() / "catalogo_presentes.json.tmp"));

  Catalogo de_novo(pasta.caminho(), agora_fixo);
  de_novo.catalogo_carregar();
  // Loading keeps the file's order, so the records can be compared as a list and not just as a
  // set.
  EXPECT_EQ(registros(de_novo), ordered_json::parse(apoio::ler_arquivo(cat.caminho()))["itens"]);
  EXPECT_DOUBLE_EQ(de_novo.foto()->t, 1700000000.25);
}

TEST(CatalogoDePresentes, GravarQueFalhaMantemOArquivoEOSujo) {
  apoio::PastaTemporaria pasta;
  Catalogo cat(pasta.caminho(), agora_fixo);
  // Loading takes the coin value "dez" as it stands, as the load cases show, but the save can't
  // get through with it among the records.
  escrever_arquivo(cat.caminho(), R"({"t":1,"itens":[[1,"a","a","a","dez",""],[2,"b","b","b",1,""]]})");
  cat.catalogo_carregar();
  cat.catalogo_aprender(3, "Novo", 2, "");
  apoio::CapturaDiario captura;
  cat.catalogo_salvar();
  EXPECT_NE(captura.texto().find("cat\xC3\xA1logo de presentes: n\xC3\xA3o consegui gravar ("),
            std::string::npos);
  // Had the failed save cleared `sujo`, gift 3 would pass for stored while the file below still
  // lacks it.
  EXPECT_TRUE(cat.foto()->sujo);
  EXPECT_EQ(apoio::ler_arquivo(cat.caminho()), R"({"t":1,"itens":[[1,"a","a","a","dez",""],[2,"b","b","b",1,""]]})");
}

TEST(CatalogoDePresentes, TabelaDeTraducao) {
  apoio::PastaTemporaria pasta;
  Catalogo cat(pasta.caminho(), agora_fixo);
  // Keys are normalised names: "ROSE!" becomes "rose" and "Galáxia" becomes "galaxia". Items 1 and
  // 2 therefore compete for "rose", and the first one wins.
  escrever_arquivo(cat.caminho(),
           R"({"t":1,"itens":[)"
           R"([1,"Rosa","Rose","Rosa",1,""],)"
           R"([2,"Rosa vermelha","ROSE!","Rosa roja",5,""],)"
           R"([3,"","Ghost","Fantasma",1,""],)"
           R"([4,"Galáxia","Galaxy","Galaxia",1000,""]]})");
  cat.catalogo_carregar();
  const auto& t = *cat.foto()->trad;
  EXPECT_EQ(t.at("rose"), "Rosa");  // the first item that has the name keeps it
  EXPECT_EQ(t.at("rosa roja"), "Rosa vermelha");
  EXPECT_EQ(t.at("galaxia"), "Galáxia");
  EXPECT_EQ(t.count("ghost"), 0u);  // an item without a Portuguese name adds nothing
  EXPECT_EQ(t.count("fantasma"), 0u);

  // The id may come as text, the name is trimmed, and null coins or icon are accepted. The new
  // name is in the translation table right away, with no save or reload.
  cat.catalogo_aprender("77", " Novidade ", nullptr, nullptr);
  EXPECT_EQ(cat.foto()->trad->at("novidade"), "Novidade");
  // The first-item rule holds for live learning too: gift 78 is new, but "rose" already leads to
  // "Rosa".
  cat.catalogo_aprender(78, "Rose", 1, "");
  EXPECT_EQ(cat.foto()->trad->at("rose"), "Rosa");
}

TEST(CatalogoDePresentes, AprenderPresenteVistoAoVivo) {
  apoio::PastaTemporaria pasta;
  Catalogo cat(pasta.caminho(), agora_fixo);
  // A gift seen live has one name of unknown language, so it fills the Portuguese, English and
  // Spanish fields alike.
  cat.catalogo_aprender(5655, "Rose", 1, "https://p/rosa.png");
  EXPECT_TRUE(cat.foto()->sujo);
  EXPECT_EQ(registros(cat), ordered_json::array({{5655, "Rose", "Rose", "Rose", 1, "https://p/rosa.png"}}));

  cat.catalogo_salvar();
  EXPECT_FALSE(cat.foto()->sujo);
  // An unchanged version proves that the ignored calls below published nothing, which comparing
  // the records alone would not show.
  auto versao = cat.foto()->versao_itens;
  // Known id, blank name, unreadable id, an id that is no gift's (0 stands for a missing one):
  // nothing happens.
  cat.catalogo_aprender(5655, "Outra", 99, "");
  cat.catalogo_aprender(0, "Foo", 10, "");
  cat.catalogo_aprender("0", "Foo", 10, "");
  cat.catalogo_aprender(-7, "Foo", 10, "");
  cat.catalogo_aprender("5655", "Outra", 99, "");
  cat.catalogo_aprender(1, "   ", 1, "");
  cat.catalogo_aprender("abc", "Nome", 1, "");
  cat.catalogo_aprender(nullptr, "Nome", 1, "");
  EXPECT_EQ(cat.foto()->versao_itens, versao);
  EXPECT_FALSE(cat.foto()->sujo);
  // Unreadable coins fail the call before anything is stored.
  EXPECT_THROW(cat.catalogo_aprender(2, "Nome", "muitas", ""), std::invalid_argument);
  EXPECT_EQ(cat.foto()->itens->tamanho(), 1u);
  // Numbers are read leniently: " 3 " is id 3, empty coins are 0, 4.9 is id 4 and 2.7 is 2 coins,
  // cut and not rounded. A null icon is stored as an empty string.
  cat.catalogo_aprender(" 3 ", "Tres", "", nullptr);
  cat.catalogo_aprender(4.9, "Quatro", 2.7, "");
  EXPECT_EQ(registros(cat)[1], ordered_json({3, "Tres", "Tres", "Tres", 0, ""}));
  EXPECT_EQ(registros(cat)[2], ordered_json({4, "Quatro", "Quatro", "Quatro", 2, ""}));
}

TEST(CatalogoDePresentes, FotoParaOPainel) {
  Catalogo vazio({}, agora_fixo);
  EXPECT_EQ(vazio.catalogo_snapshot().dump(),
            R"({"estado":"vazio","msg":"","t":0.0,"tentativas":0,"ultima_ok":false,"n":0,"itens":[]})");
  apoio::PastaTemporaria pasta;
  Catalogo cat(pasta.caminho(), agora_fixo);
  // Gift 3 has no Portuguese name, yet it comes after "abaco" in the expected order, where an
  // empty string would come first, so another of its names stands in for sorting.
  escrever_arquivo(cat.caminho(),
           R"({"t":3,"itens":[[1,"Zebra","Zebra","Cebra",1,""],[2,"Ábaco","Abacus","Ábaco",1,""],)"
           R"([3,"","Bee","Abeja",1,""],[4,"Caro","Pricey","Caro",9,""],[5,"Barato","Cheap","Barato",null,""]]})");
  cat.catalogo_carregar();
  auto s = cat.catalogo_snapshot();
  EXPECT_EQ(s["estado"], "ok");
  EXPECT_EQ(s["n"], 5);
  std::vector<int> ordem;
  for (const auto& e : s["itens"]) ordem.push_back(e[0].get<int>());
  // Missing coins count as 0; ties by the normalised Portuguese name (an accent sorts as its letter).
  EXPECT_EQ(ordem, (std::vector<int>{5, 2, 3, 1, 4}));
}

TEST(CatalogoDePresentes, DownloadJuntaOsTresIdiomas) {
  apoio::PastaTemporaria pasta;
  Catalogo cat(pasta.caminho(), agora_fixo);
  // Three starting records, three merge rules: gift 1 has an icon to keep, gift 50 is in none of
  // the lists and must survive, and gift 60 has no icon and should gain one.
  escrever_arquivo(cat.caminho(),
           R"({"t":1,"itens":[[1,"Rosa","Rose","Rosa",1,"https://p/velha.png"],[50,"Sumiu","Gone","Ido",3,""],)"
           R"([60,"Sem foto","Nophoto","Sinfoto",7,""]]})");
  cat.catalogo_carregar();
  FonteRoteirizada fonte;
  fonte.por_idioma["pt"] = [] {
    // The blank name, the bare string and the id "x" are skipped without failing the list. Gift 2
    // thus enters only with the English list, which is why it stands after gift 3 in the result.
    return lista({presente(1, "Rosa", 1, "https://p/nova.png"), presente("2", "  ", 5),
                  presente(3, "Leão", "dez", "https://p/leao-pt.png"), "nem objeto",
                  presente("x", "Sem id"), presente(60, "Sem foto", nullptr, "https://p/pt60.png")});
  };
  fonte.por_idioma["en"] = [] {
    // The 0 coins for gift 1 must not replace the 1 from the Portuguese list. For gift 3 the text
    // "dez" is ignored, and 29999 gives way to the 30000 in the Spanish list.
    return lista({presente(1, "Rose", 0), presente(2, "Bear", 5, "https://p/urso.png"),
                  presente(3, "Lion", 29999, "https://p/leao-en.png"), presente(4, "Newcomer")});
  };
  fonte.por_idioma["es"] = [] {
    return lista({presente(2, "Oso", nullptr, "https://p/oso.png"), presente(3, "León", 30000)});
  };
  auto [ok, texto] = cat.catalogo_baixar({}, fonte.opcoes());
  EXPECT_TRUE(ok);
  // The count is the whole catalog after the merge, not what was downloaded: the lists hold five
  // usable gifts, and gift 50 makes six.
  EXPECT_EQ(texto, "6 presentes");
  // Where a name is missing in one language another fills it, so gift 2 is "Bear" in Portuguese
  // too. For new gifts the English icon wins over the Portuguese one (gift 3) and the Spanish one
  // (gift 2).
  EXPECT_EQ(registros(cat),
            ordered_json::parse(R"([
              [1,"Rosa","Rose","Rosa",1,"https://p/velha.png"],
              [50,"Sumiu","Gone","Ido",3,""],
              [60,"Sem foto","Nophoto","Sinfoto",7,"https://p/pt60.png"],
              [3,"Leão","Lion","León",30000,"https://p/leao-en.png"],
              [2,"Bear","Bear","Oso",5,"https://p/urso.png"],
              [4,"Newcomer","Newcomer","Newcomer",0,""]])"));
  auto f = cat.foto();
  EXPECT_EQ(f->estado, "ok");
  EXPECT_EQ(f->msg, "");
  EXPECT_DOUBLE_EQ(f->t, agora_fixo());
  EXPECT_EQ(f->trad->at("lion"), "Leão");
  // The file was written too.
  EXPECT_EQ(ordered_json::parse(apoio::ler_arquivo(cat.caminho()))["itens"].size(), 6u);

  ASSERT_EQ(fonte.pedidos.size(), 3u);
  // The lists are asked for in the order pt, en, es. Only Portuguese gets a region, and the
  // Accept-Language header is the same even for the English request.
  EXPECT_EQ(fonte.pedidos[0].url,
            "https://webcast.tiktok.com/webcast/gift/list/?aid=1988&device_platform=web_pc&"
            "webcast_language=pt-BR&app_language=pt-BR&language=pt");
  EXPECT_EQ(fonte.pedidos[2].url,
            "https://webcast.tiktok.com/webcast/gift/list/?aid=1988&device_platform=web_pc&"
            "webcast_language=es&app_language=es&language=es");
  EXPECT_EQ(fonte.pedidos[1].cabecalhos.at(2),
            std::make_pair(std::string("Accept-Language"), std::string("pt-BR,pt;q=0.9,en;q=0.8")));
  EXPECT_EQ(fonte.pedidos[1].limite, std::chrono::milliseconds(30000));
}

TEST(CatalogoDePresentes, DownloadSoEmIngles) {
  apoio::PastaTemporaria pasta;
  Catalogo cat(pasta.caminho(), agora_fixo);
  // Ten learned gifts take positions 0 to 9, so gift 7 sits at position 10 and the first new one
  // from the download at 11.
  for (int i = 0; i < 10; ++i) cat.catalogo_aprender(1000 + i, "Aprendido", 1, "");
  cat.catalogo_aprender(7, "Velho", 1, "");
  cat.catalogo_salvar();
  auto velho = registros(cat);
  FonteRoteirizada fonte;
  fonte.por_idioma["en"] = [] {
    ordered_json gifts = ordered_json::array();
    for (int i = 0; i < 300; ++i) gifts.push_back(presente(i == 0 ? 7 : 5000 + i, "G" + std::to_string(i), 1));
    return lista(gifts);
  };
  auto [ok, texto] = cat.catalogo_baixar({}, fonte.opcoes());
  EXPECT_TRUE(ok);
  // 11 learned plus 300 downloaded, less gift 7 which is in both, gives 310.
  EXPECT_EQ(texto, "310 presentes");
  auto r = registros(cat);
  // The English list may change only the English name of a known gift; the Portuguese and Spanish
  // ones stay "Velho".
  EXPECT_EQ(r[10], ordered_json({7, "Velho", "G0", "Velho", 1, ""}));
  EXPECT_EQ(r[11], ordered_json({5001, "G1", "G1", "G1", 1, ""}));
}

TEST(CatalogoDePresentes, DownloadQueFalhaNaoMudaNada) {
  apoio::PastaTemporaria pasta;
  Catalogo cat(pasta.caminho(), agora_fixo);
  cat.catalogo_aprender(1, "Rosa", 1, "");
  cat.catalogo_salvar();
  std::string arquivo = apoio::ler_arquivo(cat.caminho());
  auto antes = cat.foto();
  FonteRoteirizada fonte;
  // Three different failures, each named in the message by its language. For the thrown one just
  // the first text, "tempo esgotado", is shown, not the detail "30 s".
  fonte.por_idioma["pt"] = [] { return std::string("<html>erro</html>"); };
  fonte.por_idioma["en"] = [] { return lista(ordered_json::array()); };
  fonte.por_idioma["es"] = []() -> std::string { throw FalhaDownload("tempo esgotado", "30 s"); };
  auto [ok, texto] = cat.catalogo_baixar({}, fonte.opcoes());
  EXPECT_FALSE(ok);
  EXPECT_EQ(texto,
            "sem conex\xC3\xA3o com o TikTok (pt: resposta n\xC3\xA3o \xC3\xA9 JSON, en: lista vazia, "
            "es: tempo esgotado)");
  // The snapshot itself is compared, so even publishing an equal copy would fail here.
  EXPECT_EQ(cat.foto(), antes);
  EXPECT_EQ(apoio::ler_arquivo(cat.caminho()), arquivo);

  // An icon of the wrong type ends the whole download before anything is published.
  fonte.por_idioma.clear();
  // The icon is a string where an object is expected. This comes out as an exception, not as the
  // false result of a failed language, so callers have to be ready for both.
  fonte.por_idioma["en"] = [] {
    return ordered_json{{"data", {{"gifts", {{{"id", 2}, {"name", "X"}, {"icon", "https://p"}}}}}}}.dump();
  };
  EXPECT_THROW(cat.catalogo_baixar({}, fonte.opcoes()), std::runtime_error);
  EXPECT_EQ(cat.foto(), antes);

  // A hostile body is refused before it becomes values: nesting past the limit, and an object with
  // more keys than any gift list has.
  fonte.por_idioma.clear();
  fonte.por_idioma["pt"] = [] { return std::string(30000, '[') + std::string(30000, ']'); };
  fonte.por_idioma["en"] = [] {
    std::string s = "{\"data\": {";
    for (int i = 0; i < 100000; ++i) s += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":0";
    return s + "}}";
  };
  auto [ok2, texto2] = cat.catalogo_baixar({}, fonte.opcoes());
  EXPECT_FALSE(ok2);
  // Spanish has no script here and fails too, with its own reason, so only the first two parts of
  // the message are checked.
  EXPECT_NE(texto2.find("pt: resposta n\xC3\xA3o \xC3\xA9 JSON, en: resposta n\xC3\xA3o \xC3\xA9 JSON"),
            std::string::npos)
      << texto2;
  EXPECT_EQ(cat.foto(), antes);
}

// A gift learned while the lists are coming in is neither lost nor left out of the file.
TEST(CatalogoDePresentes, AprenderDuranteODownload) {
  apoio::PastaTemporaria pasta;
  Catalogo cat(pasta.caminho(), agora_fixo);
  cat.catalogo_aprender(1, "Rosa", 1, "");
  // Two signals fix the order: `chegou` says the download is inside its first request, and
  // `pode_seguir` lets it go on once the new gift is learned.
  std::promise<void> chegou, pode_seguir;
  auto seguir = pode_seguir.get_future().share();
  FonteRoteirizada fonte;
  fonte.por_idioma["pt"] = [&] {
    chegou.set_value();
    seguir.wait();
    return lista({presente(1, "Rosa", 1), presente(2, "Urso", 5)});
  };
  // `std::launch::async` is required: a deferred call would not start until `get()`, and the wait
  // on `chegou` below would never end.
  auto download = std::async(std::launch::async, [&] { return cat.catalogo_baixar({}, fonte.opcoes()); });
  chegou.get_future().wait();
  cat.catalogo_aprender(900, "Visto ao vivo", 3, "");
  pode_seguir.set_value();
  auto [ok, texto] = download.get();
  EXPECT_TRUE(ok);
  // Gifts 1 and 2 from the list and 900 learned meanwhile: the merge must start from the catalog
  // as it is after the requests, not before them.
  EXPECT_EQ(texto, "3 presentes");
  EXPECT_TRUE(cat.foto()->itens->achar("900"));
  EXPECT_EQ(cat.foto()->trad->at("visto ao vivo"), "Visto ao vivo");
  // The download's own save covered gift 900, so nothing is left to write.
  EXPECT_FALSE(cat.foto()->sujo);
  EXPECT_NE(apoio::ler_arquivo(cat.caminho()).find("Visto ao vivo"), std::string::npos);
}

// Learning without pause while downloads merge and publish: no learned gift is ever dropped, and
// the last save holds them all.
TEST(CatalogoDePresentes, AprenderSemParadaEnquantoBaixa) {
  apoio::PastaTemporaria pasta;
  Catalogo cat(pasta.caminho(), agora_fixo);
  FonteRoteirizada fonte;
  fonte.por_idioma["en"] = [] {
    ordered_json gifts = ordered_json::array();
    for (int i = 0; i < 300; ++i) gifts.push_back(presente(i, "G" + std::to_string(i), 1));
    return lista(gifts);
  };
  auto op = fonte.opcoes();
  std::atomic<bool> fim{false};
  // The learned ids start at 100000, clear of the downloaded 0 to 299, so each gift adds exactly
  // one record and the final count can be exact.
  std::thread aprendiz([&] {
    for (int i = 0; i < 500; ++i) cat.catalogo_aprender(100000 + i, "A" + std::to_string(i), 1, "");
    fim = true;
  });
  int downloads = 0;
  // At least three downloads run even if the learner finishes early. The check inside is an EXPECT
  // because an ASSERT would return with the thread still joinable, and its destructor would end
  // the program.
  while (!fim || downloads < 3) {
    EXPECT_TRUE(cat.catalogo_baixar({}, op).first);
    ++downloads;
  }
  aprendiz.join();
  // 300 downloaded plus 500 learned. Id 0 counts among the downloaded ones, although
  // `catalogo_aprender` turns it down.
  EXPECT_EQ(cat.foto()->itens->tamanho(), 800u);
  // The last gifts may have been learned after the last download saved, so this save is needed
  // before a second catalog reads the file.
  cat.catalogo_salvar();
  Catalogo lido(pasta.caminho(), agora_fixo);
  lido.catalogo_carregar();
  EXPECT_EQ(lido.foto()->itens->tamanho(), 800u);
}
