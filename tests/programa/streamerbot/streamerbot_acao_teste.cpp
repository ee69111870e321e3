// The importable Streamer.bot action: the export JSON, the import text read back by Python's own
// gzip and uuid modules, and the C# sub-action compiled with Mono against a stand-in of
// Streamer.bot's CPH and run.
#include "programa/streamerbot/streamerbot_acao.hpp"
#include "plataforma/ambiente.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "programa/auxiliar.hpp"
#include "nucleo/cripto.hpp"
#include "nucleo/json.hpp"

namespace acao = programa::streamerbot_acao;
namespace fs = std::filesystem;
using nucleo::json;

namespace {

struct PastaTemp {
  fs::path p;
  explicit PastaTemp(const std::string& nome) {
    p = fs::temp_directory_path() / (nome + "_" + std::to_string(::getpid()));
    fs::remove_all(p);
    fs::create_directories(p);
  }
  ~PastaTemp() { fs::remove_all(p); }
};

// Sets or clears an environment variable for the life of a scope.
struct Ambiente {
  std::string nome;
  std::optional<std::string> antes;
  Ambiente(std::string n, std::optional<std::string> valor) : nome(std::move(n)) {
    if (const char* v = std::getenv(nome.c_str())) antes = v;
    if (valor)
      plataforma::definir_variavel(nome.c_str(), valor->c_str());
    else
      plataforma::remover_variavel(nome.c_str());
  }
  ~Ambiente() {
    if (antes)
      plataforma::definir_variavel(nome.c_str(), antes->c_str());
    else
      plataforma::remover_variavel(nome.c_str());
  }
};

const json& sub_acao(const json& e) { return e["data"]["actions"][0]["subActions"][0]; }

}  // namespace

TEST(AcaoSB, EstruturaNomesEIds) {
  const json e = acao::estrutura("  Mensagem do painel ");
  std::vector<std::string> topo, acao_chaves, sub_chaves;
  for (const auto& [k, v] : e.items()) topo.push_back(k);
  for (const auto& [k, v] : e["data"]["actions"][0].items()) acao_chaves.push_back(k);
  for (const auto& [k, v] : sub_acao(e).items()) sub_chaves.push_back(k);
  EXPECT_EQ(topo, (std::vector<std::string>{"meta", "data", "version", "exportedFrom", "minimumVersion"}));
  EXPECT_EQ(acao_chaves.size(), 13u);
  EXPECT_EQ(sub_chaves.size(), 14u);
  EXPECT_EQ(e["meta"]["name"], "Mensagem do painel");
  EXPECT_EQ(e["version"], 23);
  EXPECT_EQ(sub_acao(e)["type"], 99999);

  // A blank name gets the default; 100 characters keep their first 80 after the blanks go.
  EXPECT_EQ(acao::estrutura("   ")["meta"]["name"], "Mensagem do painel");
  EXPECT_EQ(acao::estrutura(" " + std::string(100, 'a') + " ")["meta"]["name"], std::string(80, 'a'));
  // The same name, the same ids; the two ids differ; another name, other ids.
  const json a = acao::estrutura("X"), b = acao::estrutura("X"), c = acao::estrutura("Y");
  EXPECT_EQ(a["data"]["actions"][0]["id"], b["data"]["actions"][0]["id"]);
  EXPECT_EQ(sub_acao(a)["id"], sub_acao(b)["id"]);
  EXPECT_NE(a["data"]["actions"][0]["id"], sub_acao(a)["id"]);
  EXPECT_NE(a["data"]["actions"][0]["id"], c["data"]["actions"][0]["id"]);
  // LF and CRLF sources give the same byte code, in CRLF.
  EXPECT_EQ(sub_acao(acao::estrutura("X", "a\nb\r\nc\n"))["byteCode"],
            sub_acao(acao::estrutura("X", "a\r\nb\r\nc\r\n"))["byteCode"]);
  EXPECT_EQ(nucleo::base64_decodificar(sub_acao(acao::estrutura("X", "a\nb"))["byteCode"].get<std::string>()),
            "a\r\nb");
  EXPECT_EQ(sub_acao(acao::estrutura("X", "c", std::vector<std::string>{"x.dll"}))["references"],
            json::array({"x.dll"}));
}

TEST(AcaoSB, ReferenciasDoWindows) {
  const std::string sufixo = "\\Microsoft.NET\\Framework64\\v4.0.30319\\";
  {
    Ambiente a("SystemRoot", std::nullopt), b("windir", "D:\\Windows\\");
    EXPECT_EQ(acao::referencias_framework(),
              (std::vector<std::string>{"D:\\Windows" + sufixo + "mscorlib.dll",
                                        "D:\\Windows" + sufixo + "System.dll",
                                        "D:\\Windows" + sufixo + "System.Core.dll"}));
  }
  for (const char* ruim : {"C:\\Win\"dows", "Windows", "", "\\\\servidor\\win"}) {
    Ambiente a("SystemRoot", std::string(ruim)), b("windir", std::nullopt);
    EXPECT_EQ(acao::referencias_framework()[0], "C:\\Windows" + sufixo + "mscorlib.dll") << ruim;
  }
  Ambiente a("SystemRoot", std::string("E:\\W/")), b("windir", std::string("D:\\X"));
  EXPECT_EQ(acao::referencias_framework()[2], "E:\\W" + sufixo + "System.Core.dll");
}

TEST(AcaoSB, TextoDeImportacaoLidoPeloPython) {
  PULAR_SEM_FERRAMENTAS_DO_LINUX();
  PastaTemp t("sb_acao");
  const std::string nome = "Ação do painel";
  const std::string texto = acao::montar_importacao(nome);
  EXPECT_EQ(texto.find_first_not_of(
                "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="),
            std::string::npos);
  const std::string bytes = nucleo::base64_decodificar(texto);
  EXPECT_EQ(bytes.substr(0, 14), std::string("SBAE\x1f\x8b\x08\x00\x00\x00\x00\x00\x04\x00", 14));

  teste::escrever(t.p / "importar.txt", texto);
  const auto r = teste::rodar(teste::python() + " " +
                              teste::aspas(teste::fixture("streamerbot/ler_importacao.py")) + " " +
                              teste::aspas((t.p / "importar.txt").string()));
  ASSERT_EQ(r.status, 0) << r.saida;
  const json lido = nucleo::ler_json(r.saida);
  EXPECT_EQ(lido["cabecalho"], "1f8b0800000000000400");
  EXPECT_EQ(lido["ascii"], true);
  EXPECT_EQ(lido["export"], acao::estrutura(nome));
  EXPECT_EQ(lido["json_texto"], lido["compacto"]);  // Python's compact ASCII dump, byte for byte
  EXPECT_NE(lido["json_texto"].get<std::string>().find("\\u00e7"), std::string::npos);
  EXPECT_NE(lido["json_texto"].get<std::string>().find("\"weight\":0.0"), std::string::npos);
  EXPECT_EQ(lido["id_acao"], acao::estrutura(nome)["data"]["actions"][0]["id"]);
  EXPECT_EQ(lido["id_sub"], sub_acao(acao::estrutura(nome))["id"]);
  EXPECT_EQ(lido["codigo"].get<std::string>().find("\r\n") != std::string::npos, true);

  // And back through our own reader.
  EXPECT_EQ(acao::ler_importacao("  " + texto + "\n"), acao::estrutura(nome));
}

TEST(AcaoSB, LeituraRecusada) {
  auto erro = [](const std::string& t) {
    try {
      acao::ler_importacao(t);
    } catch (const acao::ErroImportacao& e) {
      return std::string(e.what());
    }
    return std::string("aceito");
  };
  EXPECT_EQ(erro("não base64!"), "não é base64");
  EXPECT_EQ(erro(nucleo::base64_codificar("XXXX" + acao::gzip_estilo_dotnet("{}"))),
            "não começa com SBAE");
  EXPECT_EQ(erro(nucleo::base64_codificar("SBAE" + acao::gzip_estilo_dotnet("{não json"))).rfind(
                "conteúdo inválido: ", 0),
            0u);
  EXPECT_EQ(erro(nucleo::base64_codificar("SBAEgarbage")).rfind("conteúdo inválido: ", 0), 0u);
  const std::string gz = acao::gzip_estilo_dotnet("{\"a\": 1}");
  EXPECT_EQ(erro(nucleo::base64_codificar("SBAE" + gz.substr(0, gz.size() - 3))).rfind(
                "conteúdo inválido: ", 0),
            0u);
}

// The sub-action compiled with Mono against a stand-in of Streamer.bot's CPH and args, as the
// import gives it (CRLF source decoded from byteCode).
TEST(AcaoSB, CodigoCSharpCompiladoERodado) {
  PULAR_SEM_FERRAMENTAS_DO_LINUX();
#ifndef _WIN32
  if (::access("/usr/bin/mcs", X_OK) != 0 || ::access("/usr/bin/mono", X_OK) != 0)
    GTEST_SKIP() << "mono-mcs não instalado (scripts/dependencias.sh instala)";
#endif
  PastaTemp t("sb_acao_cs");
  std::string codigo = nucleo::base64_decodificar(
      sub_acao(acao::estrutura("X"))["byteCode"].get<std::string>());
  const std::string classe = "public class CPHInline";
  const auto p = codigo.find(classe);
  ASSERT_NE(p, std::string::npos);
  codigo.insert(p + classe.size(), " : CPHInlineBase");
  teste::escrever(t.p / "acao.cs", codigo);
  teste::escrever(t.p / "suporte.cs", R"CS(
using System;
using System.Collections.Generic;
using System.Text;

public class Proxy
{
    public List<string> log = new List<string>();
    public void WebsocketBroadcastJson(string dados) { log.Add("broadcast " + dados); }
    public bool SendMessage(string m, bool bot, bool fallback) { log.Add("twitch " + m + " " + bot + " " + fallback); return true; }
    public void SendYouTubeMessage(string m, bool bot, bool fallback, string id) { log.Add("youtube " + m + " " + bot + " " + fallback + " " + (id == null ? "null" : id)); }
    public bool SendKickMessage(string m, bool bot, bool fallback) { log.Add("kick " + m + " " + bot + " " + fallback); return true; }
}

public class CPHInlineBase
{
    public Proxy CPH = new Proxy();
    public Dictionary<string, object> args = new Dictionary<string, object>();
}

public static class Principal
{
    static void Caso(string nome, Dictionary<string, object> a)
    {
        var c = new CPHInline();
        c.args = a;
        bool r = c.Execute();
        Console.WriteLine(nome + " " + r + " " + c.CPH.log.Count);
        foreach (var l in c.CPH.log) Console.WriteLine(l);
    }

    public static void Main()
    {
        Console.OutputEncoding = new UTF8Encoding(false);
        Caso("vazia", new Dictionary<string, object> { { "message", "" }, { "plataforma", "twitch" } });
        Caso("sem_msg", new Dictionary<string, object> { { "plataforma", "twitch" } });
        Caso("desconhecida", new Dictionary<string, object> { { "message", "oi" }, { "plataforma", "facebook" } });
        Caso("tiktok", new Dictionary<string, object> { { "message", "a\"b\\c\nd\re\tf\u0001g ç😀" } });
        Caso("twitch", new Dictionary<string, object> { { "message", "oi" }, { "plataforma", "Twitch" }, { "usarBot", false } });
        Caso("youtube", new Dictionary<string, object> { { "message", "oi yt" }, { "plataforma", "youtube" }, { "usarBot", "FALSE" } });
        Caso("kick", new Dictionary<string, object> { { "message", "oi kick" }, { "plataforma", "kick" }, { "usarBot", "sim" } });
    }
}
)CS");
  const std::string dir = teste::aspas(t.p.string());
  const auto c = teste::rodar("cd " + dir + " && mcs -nologo -out:acao.exe acao.cs suporte.cs");
  ASSERT_EQ(c.status, 0) << c.saida;
  const auto r = teste::rodar("cd " + dir + " && mono acao.exe");
  ASSERT_EQ(r.status, 0) << r.saida;

  std::vector<std::string> linhas;
  std::size_t a = 0;
  for (std::size_t b; (b = r.saida.find('\n', a)) != std::string::npos; a = b + 1)
    linhas.push_back(r.saida.substr(a, b - a));
  ASSERT_EQ(linhas.size(), 11u) << r.saida;
  EXPECT_EQ(linhas[0], "vazia False 0");
  EXPECT_EQ(linhas[1], "sem_msg False 0");
  EXPECT_EQ(linhas[2], "desconhecida False 0");
  EXPECT_EQ(linhas[3], "tiktok True 1");  // no "plataforma": TikTok
  const std::string prefixo = "broadcast ";
  ASSERT_EQ(linhas[4].rfind(prefixo, 0), 0u);
  const json enviado = nucleo::ler_json(linhas[4].substr(prefixo.size()));
  EXPECT_EQ(enviado["action"], "sendChatbotMessage");
  EXPECT_EQ(enviado["args"]["message"], "a\"b\\c\nd\re\tf\x01g ç😀");
  EXPECT_NE(linhas[4].find("\\u0001"), std::string::npos);
  EXPECT_NE(linhas[4].find("ç😀"), std::string::npos);  // non-ASCII passes unchanged
  EXPECT_EQ(linhas[5], "twitch True 1");
  EXPECT_EQ(linhas[6], "twitch oi False True");
  EXPECT_EQ(linhas[7], "youtube True 1");
  EXPECT_EQ(linhas[8], "youtube oi yt False True null");
  EXPECT_EQ(linhas[9], "kick True 1");
  EXPECT_EQ(linhas[10], "kick oi kick True True");
}
