// The maker's release tool, run as the maker runs it: a key pair it makes, the packages it signs
// from a Windows ZIP and a Linux program folder, and the Linux package installed by the engine
// through a local update service, as a program built with that public key installs it.
#ifdef VANTIRO_LANCAR
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "apoio/processo.hpp"
#include "apoio_pacote.hpp"
#include "atualizador/atualizador.hpp"
#include "atualizador/pacote.hpp"
#include "atualizador/transporte.hpp"
#include "nucleo/arquivos.hpp"
#include "nucleo/cripto.hpp"
#include "nucleo/json.hpp"
#include "nucleo/texto.hpp"
#include "nucleo/versao.hpp"
#include "pares/servico_atualizacao.hpp"
#include "plataforma/ambiente.hpp"
#include "plataforma/comando.hpp"
#include "programa/atualizacao/chave.hpp"
#include "programa/atualizacao/ed25519.hpp"
#include "programa/atualizacao/integridade.hpp"
#include "programa/atualizacao/presenca.hpp"
#include "programa/dados/zip_memoria.hpp"

namespace teste_lancamento {

namespace fs = std::filesystem;
using atualizador::json;

const std::string VERSAO(nucleo::VERSAO_PROGRAMA);

plataforma::SaidaComando lancar(const std::vector<std::string>& args) {
  plataforma::PedidoComando p;
  p.args = {VANTIRO_LANCAR};
  p.args.insert(p.args.end(), args.begin(), args.end());
  p.limite_s = 120;
  return plataforma::rodar_comando(p);
}

std::string novidades_de(const std::string& versao) {
  return json::array({{{"versao", versao}, {"data", "2026-12-27"}, {"titulo", "Novo"}, {"itens", {"um", "dois"}}}})
      .dump();
}

class AtualizadorLancamento : public ::testing::Test {
 protected:
  apoio::PastaTemporaria t;
  fs::path chave = t.caminho() / "maker" / "chave.txt", saida = t.caminho() / "saida";
  fs::path linux_ = t.caminho() / "linux";
  std::string zip_windows;
  void SetUp() override {
    apoio_pacote::montar_programa(linux_, {.versao = VERSAO, .extras = {{"novidades.json", novidades_de(VERSAO)}},
                                           .assinar = false},
                                  "");
    zip_windows = apoio_pacote::montar_zip({{"Vantiro/Vantiro.exe", "MZ", 0100755},
                                            {"Vantiro/trocador/trocador.exe", "MZ", 0100755},
                                            {"Vantiro/novidades.json", novidades_de(VERSAO)},
                                            {"Vantiro/web/painel.html", "<html>"}});
    nucleo::escrever_atomico(t.caminho() / "win.zip", zip_windows, {.modo_texto = false});
  }
  std::string segredo() { return programa::atualizacao::chave_de_hex(apoio::ler_arquivo(chave)); }
};

TEST_F(AtualizadorLancamento, ChaveNovaSoDoDonoEPacotesQueOProgramaInstala) {
  const auto g = lancar({"gerar-chave", chave.string()});
  ASSERT_EQ(g.codigo, 0) << g.erros;
  struct stat st {};
  ASSERT_EQ(::stat(chave.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  const std::string publica = programa::ed25519::chave_publica(segredo());
  EXPECT_NE(g.saida.find(nucleo::hex(publica)), std::string::npos) << g.saida;
  EXPECT_EQ(g.saida.find(nucleo::hex(segredo())), std::string::npos);
  // A second key never replaces the first.
  const std::string antes = apoio::ler_arquivo(chave);
  EXPECT_EQ(lancar({"gerar-chave", chave.string()}).codigo, 1);
  EXPECT_EQ(apoio::ler_arquivo(chave), antes);

  const auto r = lancar({"--chave", chave.string(), "--windows", (t.caminho() / "win.zip").string(), "--linux",
                         linux_.string(), "--saida", saida.string()});
  ASSERT_EQ(r.codigo, 0) << r.erros;
  EXPECT_EQ((r.saida + r.erros).find(nucleo::hex(segredo())), std::string::npos);
  EXPECT_FALSE(fs::exists(saida / ".trabalho"));
  // What the maker built stays as it was.
  EXPECT_FALSE(fs::exists(linux_ / programa::integridade::INTEGRIDADE_EXE_ARQ));

  for (const std::string so : {"windows", "linux"}) {
    SCOPED_TRACE(so);
    const std::string zip = apoio::ler_arquivo(saida / ("Vantiro-" + VERSAO + "-" + so + ".zip"));
    const json resposta = nucleo::ler_json(apoio::ler_arquivo(saida / ("Vantiro-" + VERSAO + "-" + so + ".json")));
    const auto lido = programa::presenca::ler_resposta(resposta);
    ASSERT_TRUE(lido.manifesto) << resposta.dump();
    const json& man = *lido.manifesto;
    EXPECT_EQ(man["versao"], VERSAO);
    EXPECT_EQ(man["bytes"], zip.size());
    EXPECT_EQ(man["titulo"], "Novo");
    EXPECT_EQ(man["novidades"], json::array({"um", "dois"}));
    EXPECT_TRUE(programa::presenca::conferir_manifesto(publica, man["versao"], man["sha256"], man["bytes"],
                                                       man["assinatura"]));
    const fs::path aberto = atualizador::extrair_seguro(zip, t.caminho() / ("aberto-" + so),
                                                        so == "windows" ? "Vantiro.exe" : "vantiro", 100, 1 << 30);
    EXPECT_EQ(aberto.filename(), "Vantiro");
    const auto v = programa::integridade::verificar_integridade_exe(aberto, publica);
    EXPECT_TRUE(v.ok) << (v.problemas.empty() ? "" : v.problemas[0]);
    EXPECT_EQ(v.versao, VERSAO);
  }

  // The Linux package through the service into a program of an older version with that key.
  apoio::PastaTemporaria d;
  plataforma::definir_variavel("QZV_PASTA_DADOS", d.caminho().string());
  const fs::path base = t.caminho() / "instalado";
  apoio_pacote::montar_programa(base, {.versao = "1.0"}, segredo());
  pares::ServicoAtualizacao s;
  s.roteiro("/v1/checar", pares::Deixa::de_corpo(apoio::ler_arquivo(saida / ("Vantiro-" + VERSAO + "-linux.json"))));
  s.roteiro("/v1/zip/" + VERSAO,
            pares::Deixa::de_corpo(apoio::ler_arquivo(saida / ("Vantiro-" + VERSAO + "-linux.zip"))));
  const json cfg = {{"atualizacao_permitir_local", true}};
  const auto oferta = atualizador::checar_servidor(s.base(), cfg, json{{"versao", "1.0"}});
  ASSERT_TRUE(oferta.manifesto);
  const auto inst = atualizador::baixar_e_aplicar(cfg, base, "1.0", *oferta.manifesto, publica, true);
  EXPECT_TRUE(inst.ok) << inst.erro;
  EXPECT_EQ(inst.para, VERSAO);
  // A program built with another key refuses the same offer before downloading it.
  const auto outra = atualizador::baixar_e_aplicar(cfg, base, "1.0", *oferta.manifesto,
                                                   apoio_pacote::chaves_novas().publica, true);
  EXPECT_EQ(outra.codigo, "assinatura");
  plataforma::remover_variavel("QZV_PASTA_DADOS");
}

TEST_F(AtualizadorLancamento, RecusasSemTocarEmNada) {
  ASSERT_EQ(lancar({"gerar-chave", chave.string()}).codigo, 0);
  fs::create_directories(t.caminho() / "cheia");
  std::ofstream(t.caminho() / "cheia" / "x") << "x";
  const std::string lixo = "segredo-que-nao-pode-aparecer";
  std::ofstream(t.caminho() / "ruim.txt") << lixo;
  struct Caso {
    const char* nome;
    std::vector<std::string> args;
    std::string erro;
  };
  const std::vector<Caso> casos = {
      {"chave no repositório", {"gerar-chave", (fs::path(VANTIRO_FONTES) / "chave-teste.txt").string()},
       "não pode ficar dentro do repositório"},
      {"chave que não é chave",
       {"--chave", (t.caminho() / "ruim.txt").string(), "--linux", linux_.string(), "--saida", saida.string()},
       "não tem 64 dígitos hexadecimais"},
      {"saída com arquivos",
       {"--chave", chave.string(), "--linux", linux_.string(), "--saida", (t.caminho() / "cheia").string()},
       "já existe e não está vazia"},
      {"sem pacote", {"--chave", chave.string(), "--saida", saida.string()}, "use: vantiro_lancar"},
      {"pasta sem o programa",
       {"--chave", chave.string(), "--linux", (t.caminho() / "cheia").string(), "--saida", saida.string()},
       "não tem o vantiro e o trocador/trocador"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    const auto r = lancar(c.args);
    EXPECT_EQ(r.codigo, 1);
    EXPECT_NE(r.erros.find(c.erro), std::string::npos) << r.erros;
    EXPECT_EQ(r.erros.find(lixo), std::string::npos);
  }
  EXPECT_FALSE(fs::exists(fs::path(VANTIRO_FONTES) / "chave-teste.txt"));
  EXPECT_FALSE(fs::exists(saida / ("Vantiro-" + VERSAO + "-linux.zip")));
}

// Hostile program folders and Windows ZIPs: the maker's key inside (a copy, a hard link, its digits
// in another file, its raw bytes across two read pieces), names the Windows program refuses, the
// output folder inside the source, sizes the program never takes. Each is refused naming what is
// wrong, and no package leaves; the folder that passes gives packages that hold no trace of the key.
TEST_F(AtualizadorLancamento, PastasEZipsHostis) {
  ASSERT_EQ(lancar({"gerar-chave", chave.string()}).codigo, 0);
  // A key whose base64 starts "0x" (about one key in fifty has it somewhere) and whose hex ends in
  // "0": the search once read an "x" after a "0" as a hex prefix, and lost it from the other views.
  {
    std::string k = segredo();
    k[0] = '\xD3';
    k[1] = static_cast<char>((static_cast<unsigned char>(k[1]) & 0x0F) | 0x10);
    k[31] = static_cast<char>(static_cast<unsigned char>(k[31]) & 0xF0);
    std::ofstream(chave, std::ios::trunc) << nucleo::hex(k) << "\n";
  }
  const std::string seg = segredo(), hex = nucleo::hex(seg);
  ASSERT_EQ(nucleo::base64_codificar(seg).substr(0, 2), "0x");
  // Bytes that deflate does not shrink, a little over what the program downloads once packed.
  auto ruido = [](std::size_t n) {
    std::string r(n, '\0');
    std::uint64_t x = 0x9e3779b97f4a7c15ull;
    for (auto& c : r) {
      x ^= x << 13;
      x ^= x >> 7;
      x ^= x << 17;
      c = static_cast<char>(x >> 56);
    }
    return r;
  };
  // The bytes in gzip form, as `gzip` writes them.
  auto gzip = [](const std::string& dados) {
    z_stream z{};
    deflateInit2(&z, 9, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    std::string r(deflateBound(&z, static_cast<uLong>(dados.size())), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(dados.data()));
    z.avail_in = static_cast<uInt>(dados.size());
    z.next_out = reinterpret_cast<Bytef*>(r.data());
    z.avail_out = static_cast<uInt>(r.size());
    deflate(&z, Z_FINISH);
    r.resize(z.total_out);
    deflateEnd(&z);
    return r;
  };
  const auto escrever = [](const fs::path& arquivo, const std::string& dados) {
    nucleo::escrever_atomico(arquivo, dados, {.modo_texto = false});
  };
  // Two members of the Windows ZIP.
  const auto dois = [](std::string a, std::string b) {
    return [a, b](const fs::path&, std::vector<apoio_pacote::Entrada>& w) {
      w.push_back({a, "x"});
      w.push_back({b, "y"});
    };
  };
  struct Caso {
    const char* nome;
    std::function<void(const fs::path& linux_, std::vector<apoio_pacote::Entrada>& windows)> preparar;
    std::string erro;  // empty: signed
    fs::path saida_dentro = {};  // relative to the program folder: --saida there
  };
  const std::vector<Caso> casos = {
      {"cópia da chave", [&](const fs::path& l, auto&) { fs::copy_file(chave, l / "chave.txt"); },
       "o arquivo chave.txt do pacote para linux guarda a chave privada do fabricante"},
      {"link duro da chave", [&](const fs::path& l, auto&) { fs::create_hard_link(chave, l / "modulos" / "k"); },
       "o arquivo modulos/k da pasta do programa para linux é a chave do fabricante"},
      {"dígitos da chave em maiúsculas noutro arquivo",
       [&](const fs::path& l, auto&) { std::ofstream(l / "modulos" / "config.js") << "const k = '" << nucleo::maiusculas(hex) << "';"; },
       "o arquivo modulos/config.js do pacote para linux guarda a chave privada do fabricante"},
      {"bytes da chave entre dois pedaços lidos",
       [&](const fs::path& l, auto&) {
         std::string b((1u << 20) - 10, 'b');
         std::ofstream(l / "dados.bin", std::ios::binary) << b << seg << b;
       },
       "o arquivo dados.bin do pacote para linux guarda a chave privada do fabricante"},
      {"chave dentro do zip do windows",
       [&](const fs::path&, auto& w) { w.push_back({"Vantiro/web/segredo.txt", hex + "\n"}); },
       "o arquivo web/segredo.txt do pacote para windows guarda a chave privada do fabricante"},
      // A copy packed into an archive: what it holds once opened is read too, archives in it included.
      {"chave num zip da pasta",
       [&](const fs::path& l, auto&) { escrever(l / "copias.zip", apoio_pacote::montar_zip({{"k.txt", hex + "\n"}})); },
       "o arquivo copias.zip do pacote para linux guarda a chave privada do fabricante"},
      {"chave num gzip da pasta", [&](const fs::path& l, auto&) { escrever(l / "modulos" / "k.gz", gzip(hex + "\n")); },
       "o arquivo modulos/k.gz do pacote para linux guarda a chave privada do fabricante"},
      {"chave num zip dentro de um zip do zip do windows",
       [&](const fs::path&, auto& w) {
         const std::string dentro = apoio_pacote::montar_zip({{"k", seg}});
         w.push_back({"Vantiro/web/velho.zip", apoio_pacote::montar_zip({{"a/dentro.zip", dentro}})});
       },
       "o arquivo web/velho.zip do pacote para windows guarda a chave privada do fabricante"},
      {"zip que não abre", [&](const fs::path& l, auto&) {
         escrever(l / "x.zip", apoio_pacote::estragar_membro(apoio_pacote::montar_zip({{"k.txt", std::string(4000, 'k')}}), "k.txt"));
       },
       "o arquivo x.zip do pacote para linux não abre para a conferência da chave do fabricante"},
      // The key written in any form a text or a file may hold it.
      {"hex quebrado em linhas", [&](const fs::path& l, auto&) { escrever(l / "k.txt", hex.substr(0, 32) + "\r\n" + hex.substr(32)); },
       "o arquivo k.txt do pacote para linux guarda a chave privada do fabricante"},
      {"hex com espaços e tabulações",
       [&](const fs::path& l, auto&) {
         std::string s;
         for (std::size_t i = 0; i < hex.size(); i += 2) s += hex.substr(i, 2) + (i % 8 == 6 ? "\t" : " ");
         escrever(l / "espacos.txt", "a = " + s);
       },
       "o arquivo espacos.txt do pacote para linux guarda a chave privada do fabricante"},
      {"hex em array de C com 0x",
       [&](const fs::path& l, auto&) {
         std::string x;
         for (std::size_t i = 0; i < hex.size(); i += 2) x += "0x" + hex.substr(i, 2) + (i % 16 == 14 ? ",\n" : ", ");
         escrever(l / "modulos" / "c.h", "unsigned char k[] = {" + x + "};");
       },
       "o arquivo modulos/c.h do pacote para linux guarda a chave privada do fabricante"},
      {"hex com dois-pontos em maiúsculas",
       [&](const fs::path& l, auto&) {
         std::string c;
         for (std::size_t i = 0; i < hex.size(); i += 2) c += (i ? ":" : "") + nucleo::maiusculas(hex.substr(i, 2));
         escrever(l / "dp.txt", c);
       },
       "o arquivo dp.txt do pacote para linux guarda a chave privada do fabricante"},
      {"hex seguido de um x", [&](const fs::path& l, auto&) { escrever(l / "hx.txt", "id=" + hex + "x\n"); },
       "o arquivo hx.txt do pacote para linux guarda a chave privada do fabricante"},
      {"base64", [&](const fs::path& l, auto&) { escrever(l / "b.txt", "k=" + nucleo::base64_codificar(seg) + "\n"); },
       "o arquivo b.txt do pacote para linux guarda a chave privada do fabricante"},
      {"base64 do hex", [&](const fs::path& l, auto&) { escrever(l / "bh.txt", nucleo::base64_codificar("x" + hex)); },
       "o arquivo bh.txt do pacote para linux guarda a chave privada do fabricante"},
      {"PEM PKCS#8 em linhas",
       [&](const fs::path& l, auto&) {
         const std::string der = std::string("\x30\x2e\x02\x01\x00\x30\x05\x06\x03\x2b\x65\x70\x04\x22\x04\x20", 16) + seg;
         const std::string b = nucleo::base64_codificar(der);
         escrever(l / "modulos" / "k.pem", "-----BEGIN PRIVATE KEY-----\n" + b.substr(0, 20) + "\n" + b.substr(20) +
                                               "\n-----END PRIVATE KEY-----\n");
       },
       "o arquivo modulos/k.pem do pacote para linux guarda a chave privada do fabricante"},
      {"base64url sem preenchimento (JWK)",
       [&](const fs::path& l, auto&) {
         std::string b = nucleo::base64_codificar("\x01" + seg);
         for (char& ch : b) ch = ch == '+' ? '-' : ch == '/' ? '_' : ch;
         while (!b.empty() && b.back() == '=') b.pop_back();
         escrever(l / "jwk.json", R"({"kty":"OKP","d":")" + b + "\"}");
       },
       "o arquivo jwk.json do pacote para linux guarda a chave privada do fabricante"},
      {"hex em UTF-16",
       [&](const fs::path& l, auto&) {
         std::string u = "\xff\xfe";
         for (char ch : "k = " + hex) u += std::string{ch, '\0'};
         escrever(l / "u16.txt", u);
       },
       "o arquivo u16.txt do pacote para linux guarda a chave privada do fabricante"},
      {"hex em UTF-16 dentro do zip do windows",
       [&](const fs::path&, auto& w) {
         std::string u;
         for (char ch : hex) u += std::string{'\0', ch};
         w.push_back({"Vantiro/web/u16be.txt", u});
       },
       "o arquivo web/u16be.txt do pacote para windows guarda a chave privada do fabricante"},
      // Archives the tool cannot open could hide it: refused by their kind, as the tool sees them.
      {"bzip2", [&](const fs::path& l, auto&) { escrever(l / "k.bz2", std::string("BZh91AY&SY", 10) + "qualquer"); },
       "o arquivo k.bz2 do pacote para linux não abre para a conferência da chave do fabricante (compactado em bzip2"},
      {"zstd", [&](const fs::path& l, auto&) { escrever(l / "k.zst", std::string("\x28\xb5\x2f\xfd\x04\x00", 6) + "x"); },
       "o arquivo k.zst do pacote para linux não abre para a conferência da chave do fabricante (compactado em zstd"},
      {"xz dentro de um zip",
       [&](const fs::path& l, auto&) {
         escrever(l / "velho.zip", apoio_pacote::montar_zip({{"k.xz", std::string("\xfd" "7zXZ\x00\x00\x04", 8)}}));
       },
       "o arquivo velho.zip do pacote para linux não abre para a conferência da chave do fabricante (compactado em xz"},
      {"zstd dentro de um gzip",
       [&](const fs::path& l, auto&) { escrever(l / "k.tar.gz", gzip(std::string("\x28\xb5\x2f\xfd\x04\x00", 6) + "dados")); },
       "o arquivo k.tar.gz do pacote para linux não abre para a conferência da chave do fabricante (compactado em zstd"},
      // A text that only looks like the start of one of those is no archive.
      {"texto que começa com BZh", [&](const fs::path& l, auto&) { escrever(l / "bzh.txt", "BZh, um texto comum\n"); }, ""},
      {"CON.txt", [](const fs::path&, auto& w) { w.push_back({"Vantiro/CON.txt", "x"}); },
       "o Windows não guarda o nome 'CON.txt' como ele veio"},
      {"AUX", [](const fs::path&, auto& w) { w.push_back({"Vantiro/AUX", "x"}); },
       "o Windows não guarda o nome 'AUX' como ele veio"},
      {"COM¹ (um sobrescrito)", [](const fs::path&, auto& w) { w.push_back({"Vantiro/web/Com\xC2\xB9.js", "x"}); },
       "o Windows não guarda o nome 'web/Com\xC2\xB9.js' como ele veio"},
      {"modulos/nul.js", [](const fs::path&, auto& w) { w.push_back({"Vantiro/modulos/nul.js", "x"}); },
       "o Windows não guarda o nome 'modulos/nul.js' como ele veio"},
      {"ponto no fim", [](const fs::path&, auto& w) { w.push_back({"Vantiro/x.txt.", "x"}); },
       "o Windows não guarda o nome 'x.txt.' como ele veio"},
      {"nomes que só mudam na caixa",
       dois("Vantiro/web/Leia.txt", "Vantiro/web/leia.txt"),
       "são o mesmo arquivo no Windows"},
      {"pastas que só mudam na caixa",
       dois("Vantiro/Modulos/a.js", "Vantiro/modulos/b.js"),
       "as pastas 'Modulos' e 'modulos' são a mesma pasta no Windows"},
      {"pastas fundas que só mudam na caixa",
       dois("Vantiro/web/Img/a.png", "Vantiro/web/img/b.png"),
       "as pastas 'web/Img' e 'web/img' são a mesma pasta no Windows"},
      {"pastas que só mudam na caixa de uma letra acentuada", dois("Vantiro/\xC3\x8D" "cones/a.png", "Vantiro/\xC3\xAD" "cones/b.png"),
       "as pastas '\xC3\x8D" "cones' e '\xC3\xAD" "cones' são a mesma pasta no Windows"},
      {"arquivo e pasta de mesmo nome na outra caixa",
       dois("Vantiro/Web", "Vantiro/web/b.js"),
       "é pasta e arquivo ao mesmo tempo no Windows"},
      {"saída dentro da pasta do programa", [](const fs::path&, auto&) {}, "fica dentro da pasta do programa",
       "saida"},
      {"aberto grande demais", [](const fs::path& l, auto&) {
         std::ofstream(l / "grande.bin", std::ios::binary).close();
         fs::resize_file(l / "grande.bin", 800u << 20);  // sparse: no disk is spent on it
       },
       // 800 MB and the program's own files, whose size depends on the build (a sanitizer's is larger)
       "MB; o programa aceita até 700 MB aberto"},
      {"comprimido grande demais", [&](const fs::path& l, auto&) {
         std::ofstream(l / "ruido.bin", std::ios::binary) << ruido(201u << 20);
       },
       "o pacote para linux passaria de 200 MB comprimido"},
      {"pasta de bem", [](const fs::path&, auto&) {}, ""},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    apoio::PastaTemporaria p;
    const fs::path l = p.caminho() / "Vantiro";
    apoio_pacote::montar_programa(l, {.versao = VERSAO, .extras = {{"novidades.json", novidades_de(VERSAO)}},
                                      .assinar = false},
                                  "");
    fs::create_directories(l / "modulos");
    std::vector<apoio_pacote::Entrada> w = {{"Vantiro/Vantiro.exe", "MZ", 0100755},
                                            {"Vantiro/trocador/trocador.exe", "MZ", 0100755},
                                            {"Vantiro/novidades.json", novidades_de(VERSAO)}};
    c.preparar(l, w);
    nucleo::escrever_atomico(p.caminho() / "win.zip", apoio_pacote::montar_zip(w), {.modo_texto = false});
    const fs::path out = c.saida_dentro.empty() ? p.caminho() / "saida" : l / c.saida_dentro;
    const auto antes = fs::exists(l / "modulos") ? std::distance(fs::recursive_directory_iterator(l), {}) : 0;
    const auto r = lancar({"--chave", chave.string(), "--windows", (p.caminho() / "win.zip").string(), "--linux",
                           l.string(), "--saida", out.string()});
    EXPECT_EQ((r.saida + r.erros).find(hex), std::string::npos);
    EXPECT_EQ(std::distance(fs::recursive_directory_iterator(l), {}), antes) << "a pasta recebida mudou";
    if (!c.erro.empty()) {
      EXPECT_EQ(r.codigo, 1);
      EXPECT_NE(r.erros.find(c.erro), std::string::npos) << r.erros;
      for (const std::string so : {"windows", "linux"})
        EXPECT_FALSE(fs::exists(out / ("Vantiro-" + VERSAO + "-" + so + ".zip"))) << so;
      EXPECT_FALSE(fs::exists(out / ".trabalho"));
      continue;
    }
    ASSERT_EQ(r.codigo, 0) << r.erros;
    // The packages themselves: every member read, none holds the key in any form.
    for (const std::string so : {"windows", "linux"}) {
      const std::string zip = apoio::ler_arquivo(out / ("Vantiro-" + VERSAO + "-" + so + ".zip"));
      programa::ZipLido z;
      ASSERT_TRUE(z.abrir(zip)) << so;
      std::size_t membros = 0;
      for (const auto& e : z.entradas()) {
        const std::string dados = z.ler(e);
        EXPECT_EQ(dados.find(seg), std::string::npos) << e.nome;
        EXPECT_EQ(nucleo::minusculas(dados).find(hex), std::string::npos) << e.nome;
        ++membros;
      }
      // The files given and the signed list.
      std::size_t dados = 0;
      for (const auto& e : fs::recursive_directory_iterator(l)) dados += e.is_regular_file();
      EXPECT_EQ(membros, (so == "windows" ? w.size() : dados) + 1) << so;
    }
  }
}

}  // namespace teste_lancamento

#endif  // VANTIRO_LANCAR
