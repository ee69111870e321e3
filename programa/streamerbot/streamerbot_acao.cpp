#include "programa/streamerbot/streamerbot_acao.hpp"

#include <zlib.h>

#include <array>
#include <cstdlib>

#include "nucleo/cripto.hpp"
#include "nucleo/json.hpp"
#include "nucleo/regex.hpp"
#include "nucleo/texto.hpp"

namespace programa::streamerbot_acao {

// Inline C# as Streamer.bot compiles it: CPH and args come from Streamer.bot.
const std::string_view CODIGO_CS = R"CS(using System;
using System.Text;

public class CPHInline
{
    // A acao do painel recebe "plataforma", "message" e "usarBot" e manda a mensagem para o chat.
    public bool Execute()
    {
        string plataforma = "tiktok";
        if (args.ContainsKey("plataforma") && args["plataforma"] != null)
            plataforma = args["plataforma"].ToString().ToLowerInvariant();
        string mensagem = "";
        if (args.ContainsKey("message") && args["message"] != null)
            mensagem = args["message"].ToString();
        bool usarBot = true;
        if (args.ContainsKey("usarBot") && args["usarBot"] != null
            && args["usarBot"].ToString().ToLowerInvariant() == "false")
            usarBot = false;
        if (string.IsNullOrEmpty(mensagem))
            return false;
        switch (plataforma)
        {
            case "tiktok":
                CPH.WebsocketBroadcastJson("{\"action\":\"sendChatbotMessage\",\"args\":{\"message\":\""
                    + Escapar(mensagem) + "\"}}");
                break;
            case "twitch":
                CPH.SendMessage(mensagem, usarBot, true);
                break;
            case "youtube":
                CPH.SendYouTubeMessage(mensagem, usarBot, true, null);
                break;
            case "kick":
                CPH.SendKickMessage(mensagem, usarBot, true);
                break;
            default:
                return false;
        }
        return true;
    }

    private static string Escapar(string texto)
    {
        StringBuilder sb = new StringBuilder();
        foreach (char c in texto)
        {
            switch (c)
            {
                case '"': sb.Append("\\\""); break;
                case '\\': sb.Append("\\\\"); break;
                case '\n': sb.Append("\\n"); break;
                case '\r': sb.Append("\\r"); break;
                case '\t': sb.Append("\\t"); break;
                default:
                    if (c < ' ')
                        sb.Append("\\u" + ((int)c).ToString("x4"));
                    else
                        sb.Append(c);
                    break;
            }
        }
        return sb.ToString();
    }
}
)CS";

namespace {

// Namespace of the name-based ids of the action and its sub-action.
constexpr std::string_view NS = "7e3a9f52-4d08-4b6e-8c21-5f90ab34d6c7";
constexpr std::array<std::string_view, 3> DLLS = {"mscorlib.dll", "System.dll", "System.Core.dll"};
constexpr std::string_view CABECALHO_GZIP("\x1f\x8b\x08\x00\x00\x00\x00\x00\x04\x00", 10);
// An import text never needs more; a larger one is refused rather than inflated.
constexpr std::size_t MAX_INFLADO = 16u << 20;

std::string nome_da_acao(std::string_view nome) {
  const std::string n = nucleo::cortar(nucleo::strip(nome), 80);
  return n.empty() ? std::string(NOME_PADRAO) : n;
}

std::string substituir(std::string s, std::string_view de, std::string_view para) {
  std::string saida;
  std::size_t p = 0;
  for (std::size_t q; (q = s.find(de, p)) != std::string::npos; p = q + de.size())
    saida.append(s, p, q - p).append(para);
  return saida.append(s, p, std::string::npos);
}

void le32(std::string& s, unsigned long v) {
  for (int i = 0; i < 4; ++i) s += static_cast<char>((v >> (8 * i)) & 0xff);
}

std::string inflar_gzip(std::string_view dados) {
  z_stream z{};
  if (inflateInit2(&z, 16 + 15) != Z_OK) throw ErroImportacao("conteúdo inválido: zlib");
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(dados.data()));
  z.avail_in = static_cast<uInt>(dados.size());
  std::string saida;
  char buf[65536];
  int r = Z_OK;
  while (r != Z_STREAM_END) {
    z.next_out = reinterpret_cast<Bytef*>(buf);
    z.avail_out = sizeof buf;
    r = inflate(&z, Z_NO_FLUSH);
    if (r != Z_OK && r != Z_STREAM_END) {
      inflateEnd(&z);
      throw ErroImportacao("conteúdo inválido: gzip estragado");
    }
    saida.append(buf, sizeof buf - z.avail_out);
    if (saida.size() > MAX_INFLADO) {
      inflateEnd(&z);
      throw ErroImportacao("conteúdo inválido: grande demais");
    }
    if (r == Z_OK && z.avail_in == 0 && z.avail_out != 0) {
      inflateEnd(&z);
      throw ErroImportacao("conteúdo inválido: gzip incompleto");
    }
  }
  inflateEnd(&z);
  return saida;
}

}  // namespace

std::vector<std::string> referencias_framework() {
  std::string raiz;
  for (const char* nome : {"SystemRoot", "windir"}) {
    const char* v = std::getenv(nome);
    if (v && *v) {
      raiz = v;
      break;
    }
  }
  static const nucleo::Regex valida(R"([A-Za-z]:\\[^"<>|*?\r\n]*)");
  if (!valida.fullmatch(raiz)) raiz = "C:\\Windows";
  while (!raiz.empty() && (raiz.back() == '\\' || raiz.back() == '/')) raiz.pop_back();
  std::vector<std::string> refs;
  for (auto dll : DLLS)
    refs.push_back(raiz + "\\Microsoft.NET\\Framework64\\v4.0.30319\\" + std::string(dll));
  return refs;
}

json estrutura(std::string_view nome, std::string_view codigo,
               std::optional<std::vector<std::string>> referencias) {
  const std::string acao = nome_da_acao(nome);
  const std::string fonte =
      substituir(substituir(std::string(codigo), "\r\n", "\n"), "\n", "\r\n");
  const std::vector<std::string> refs =
      referencias && !referencias->empty() ? *referencias : referencias_framework();

  json sub = json::object();
  sub["name"] = "Mandar a mensagem para o chat";
  sub["description"] = "";
  sub["references"] = refs;
  sub["byteCode"] = nucleo::base64_codificar(fonte);
  sub["precompile"] = false;
  sub["delayStart"] = false;
  sub["saveResultToVariable"] = false;
  sub["saveToVariable"] = "";
  sub["id"] = nucleo::uuid5(NS, "sub:" + acao);
  sub["weight"] = 0.0;
  sub["type"] = TIPO_CSHARP;
  sub["parentId"] = nullptr;
  sub["enabled"] = true;
  sub["index"] = 0;

  json a = json::object();
  a["id"] = nucleo::uuid5(NS, "acao:" + acao);
  a["queue"] = std::string(FILA_NENHUMA);
  a["enabled"] = true;
  a["excludeFromHistory"] = false;
  a["excludeFromPending"] = false;
  a["name"] = acao;
  a["group"] = nullptr;
  a["alwaysRun"] = false;
  a["randomAction"] = false;
  a["concurrent"] = false;
  a["triggers"] = json::array();
  a["subActions"] = json::array({sub});
  a["collapsedGroups"] = json::array();

  json meta = json::object();
  meta["name"] = acao;
  meta["author"] = "Lumastrex";
  meta["version"] = "1.0.0";
  meta["description"] =
      "Entrega ao chat as mensagens automaticas programadas no painel (TikTok, YouTube, Twitch e "
      "Kick).";
  meta["autoRunAction"] = nullptr;
  meta["minimumVersion"] = nullptr;

  json data = json::object();
  data["actions"] = json::array({a});
  for (const char* k : {"queues", "commands", "websocketServers", "websocketClients", "timers"})
    data[k] = json::array();

  json topo = json::object();
  topo["meta"] = meta;
  topo["data"] = data;
  topo["version"] = VERSAO_FORMATO;
  topo["exportedFrom"] = "1.0.0";
  topo["minimumVersion"] = std::string(VERSAO_MINIMA);
  return topo;
}

std::string gzip_estilo_dotnet(std::string_view dados) {
  z_stream z{};
  if (deflateInit2(&z, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    throw std::runtime_error("zlib não iniciou a compressão");
  std::string saida(CABECALHO_GZIP);
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(dados.data()));
  z.avail_in = static_cast<uInt>(dados.size());
  char buf[65536];
  int r;
  do {
    z.next_out = reinterpret_cast<Bytef*>(buf);
    z.avail_out = sizeof buf;
    r = deflate(&z, Z_FINISH);
    saida.append(buf, sizeof buf - z.avail_out);
  } while (r == Z_OK);
  deflateEnd(&z);
  if (r != Z_STREAM_END) throw std::runtime_error("zlib não terminou a compressão");
  le32(saida, crc32(0L, reinterpret_cast<const Bytef*>(dados.data()),
                    static_cast<uInt>(dados.size())));
  le32(saida, static_cast<unsigned long>(dados.size() & 0xffffffffu));
  return saida;
}

std::string montar_importacao(std::string_view nome, std::string_view codigo,
                              std::optional<std::vector<std::string>> referencias) {
  const std::string texto =
      nucleo::dumps(estrutura(nome, codigo, std::move(referencias)), nucleo::ESTILO_COMPACTO);
  return nucleo::base64_codificar(std::string(PREFIXO) + gzip_estilo_dotnet(texto));
}

json ler_importacao(std::string_view texto) {
  std::string bytes;
  try {
    bytes = nucleo::base64_decodificar(nucleo::strip(texto));
  } catch (const nucleo::ErroCripto&) {
    throw ErroImportacao("não é base64");
  }
  if (bytes.compare(0, PREFIXO.size(), PREFIXO) != 0) throw ErroImportacao("não começa com SBAE");
  const std::string json_txt = inflar_gzip(std::string_view(bytes).substr(PREFIXO.size()));
  try {
    return nucleo::ler_json_limitado(json_txt);
  } catch (const nucleo::ErroJson& e) {
    throw ErroImportacao(std::string("conteúdo inválido: ") + e.what());
  }
}

}  // namespace programa::streamerbot_acao
