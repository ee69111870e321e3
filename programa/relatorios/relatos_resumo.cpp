// A program error as the queue keeps it: category, signature, summary and cleaned detail. The
// signature groups the same error wherever it happens again: the tag, the kind of error and the
// innermost frames' file and function names for a traceback; the first line with its numbers
// masked for a plain text. Never the message, line numbers or folders.
#include <algorithm>
#include <map>

#include "nucleo/cripto.hpp"
#include "nucleo/regex.hpp"
#include "nucleo/texto.hpp"
#include "programa/relatorios/relatos.hpp"

namespace programa::relatos {

namespace {

const std::map<std::string, std::string, std::less<>> CAT_DA_TAG = {
    {"TRAVOU", "travou"}, {"OVERLAY-JS", "overlay"}, {"CONEXAO", "conexao"},
    {"MC-CONEXAO", "conexao"}, {"CRASH-PROGRAMA", "queda"}, {"MOD", "jogo"}};

constexpr std::string_view CABECALHO_TB = "Traceback (most recent call last)";

struct PadroesResumo {
  nucleo::Regex frame{R"re(File "([^"]+)", line (\d+), in (\S+))re"};
  nucleo::Regex exc{
      R"re(^([A-Za-z_][\w.]*(?:Error|Exception|Warning|Exit|Interrupt|Timeout)|[A-Za-z_][\w.]*)(?::\s*(.*))?$)re"};
  nucleo::Regex pc{
      R"re((?i)(MemoryError|No space left|Errno 28|WinError (?:5|32|112|1224|1450|1455)\b|PermissionError|DLL load failed|ConnectionError|ConnectionReset|ConnectionAborted|BrokenPipe|TimeoutError|timed out|socket\.|ssl\.|SSLError|getaddrinfo|Name or service|WinError 100\d\d|Temporary failure|NetworkError|Failed to fetch|Network request failed))re"};
  nucleo::Regex digitos{R"re(\d+)re"};
};

const PadroesResumo& padroes_resumo() {
  static const PadroesResumo p;
  return p;
}

bool linha_em_branco(std::string_view l) { return nucleo::strip(l).empty(); }
bool comeca_recuada(std::string_view l) { return !l.empty() && (l[0] == ' ' || l[0] == '\t'); }

std::string juntar_linhas(const std::vector<std::string>& linhas) {
  std::string r;
  for (std::size_t i = 0; i < linhas.size(); ++i) {
    if (i) r += '\n';
    r += linhas[i];
  }
  return r;
}

template <class T>
std::vector<T> ultimos(std::vector<T> v, std::size_t n) {
  if (v.size() > n) v.erase(v.begin(), v.end() - static_cast<std::ptrdiff_t>(n));
  return v;
}

std::string categoria_de(std::string_view tag, const std::optional<std::string>& cat, std::string_view alvo) {
  if (cat) return *cat;
  if (auto it = CAT_DA_TAG.find(tag); it != CAT_DA_TAG.end()) return it->second;
  return padroes_resumo().pc.encontra(alvo) ? "pc" : "app";
}

}  // namespace

std::string _hash(const std::vector<std::string>& partes) {
  std::string junto;
  for (std::size_t i = 0; i < partes.size(); ++i) {
    if (i) junto += '|';
    junto += partes[i];
  }
  return nucleo::hex(nucleo::sha256(junto)).substr(0, 16);
}

std::string _arquivo(std::string_view caminho) {
  std::string p(caminho);
  std::replace(p.begin(), p.end(), '\\', '/');
  std::size_t inicio = 0;
  if (p.size() >= 2 && p[1] == ':' && ((p[0] >= 'A' && p[0] <= 'Z') || (p[0] >= 'a' && p[0] <= 'z'))) {
    inicio = 2;
  } else if (p.size() >= 3 && p[0] == '/' && p[1] == '/' && p[2] != '/') {
    // A network share: "//host/share" counts as one whole, never as a file name.
    const std::size_t host = p.find('/', 2);
    if (host == std::string::npos) return "?";
    const std::size_t share = p.find('/', host + 1);
    if (share == std::string::npos) return "?";
    inicio = share;
  }
  const std::size_t barra = p.rfind('/');
  std::string nome = barra == std::string::npos || barra < inicio ? p.substr(inicio) : p.substr(barra + 1);
  return nome.empty() ? "?" : nome;
}

std::string _ultimo_traceback(std::string_view texto) {
  const std::size_t i = texto.rfind(CABECALHO_TB);
  return i == std::string_view::npos ? std::string() : std::string(texto.substr(i));
}

std::vector<std::string> _pilha_com_linhas(std::string_view tb) {
  const PadroesResumo& p = padroes_resumo();
  const std::vector<std::string> linhas = nucleo::splitlines(tb);
  std::vector<std::string> r;
  for (std::size_t i = 0; i < linhas.size(); ++i) {
    auto m = p.frame.search(linhas[i]);
    if (!m) continue;
    const std::string& prox = i + 1 < linhas.size() ? linhas[i + 1] : std::string();
    std::string codigo;
    if (comeca_recuada(prox) && !p.frame.encontra(prox)) codigo = nucleo::cortar(limpar(nucleo::strip(prox)), 160);
    std::string d = "  " + _arquivo(m->grupo(1)) + ":" + m->grupo(2) + "  " + m->grupo(3);
    if (!codigo.empty()) d += "  |  " + codigo;
    r.push_back(std::move(d));
  }
  return r;
}

Resumido resumir(std::string_view tag, std::string_view texto, std::optional<std::string> cat) {
  const PadroesResumo& p = padroes_resumo();
  const std::string tb = _ultimo_traceback(texto);
  std::vector<std::string> detalhe;
  std::string assinatura, resumo, alvo;
  if (!tb.empty()) {
    std::vector<std::pair<std::string, std::string>> quadros;
    for (const auto& m : p.frame.finditer(tb)) quadros.emplace_back(_arquivo(m.grupo(1)), m.grupo(3));
    std::string ultima;
    for (const auto& l : nucleo::splitlines(tb))
      if (!linha_em_branco(l) && !comeca_recuada(l) && l.rfind("Traceback", 0) != 0) ultima = l;
    ultima = nucleo::strip(ultima);
    auto m = p.exc.search(ultima);
    const std::string tipo = nucleo::cortar(m ? m->grupo(1) : std::string("Erro"), 60);
    std::string msg;
    if (m && m->participou(2) && !m->grupo(2).empty()) msg = nucleo::cortar(limpar(m->grupo(2)), 400);
    const auto onde = quadros.empty() ? std::pair<std::string, std::string>{"?", "?"} : quadros.back();
    resumo = tipo + " em " + onde.second + " (" + onde.first + ")";
    detalhe.push_back("Pilha do erro (arquivo:linha  função  |  código):");
    for (auto& l : ultimos(_pilha_com_linhas(tb), 40)) detalhe.push_back(std::move(l));
    std::string fim = tipo + ": " + msg;
    while (!fim.empty() && (fim.back() == ':' || fim.back() == ' ')) fim.pop_back();
    detalhe.push_back(std::move(fim));
    std::vector<std::string> partes{std::string(tag), tipo};
    for (const auto& q : ultimos(quadros, 3)) partes.push_back(q.first + ":" + q.second);
    assinatura = _hash(partes);
    alvo = tipo + " " + msg;
  } else {
    const std::vector<std::string> linhas = nucleo::splitlines(texto);
    std::string primeira;
    for (const auto& l : linhas)
      if (!linha_em_branco(l)) {
        primeira = nucleo::strip(l);
        break;
      }
    const std::string limpo = nucleo::cortar(limpar(primeira), 200);
    const std::string norma = p.digitos.sub(nucleo::minusculas(limpo), "#");
    resumo = nucleo::cortar(limpo, 160);
    if (resumo.empty()) resumo = "Erro sem texto";
    detalhe.push_back(limpo);
    if (p.frame.encontra(texto)) {
      for (auto& l : ultimos(_pilha_com_linhas(texto), 80)) detalhe.push_back(std::move(l));
    } else {
      std::size_t n = 0;
      for (std::size_t i = 1; i < linhas.size() && n < 60; ++i) {
        if (linha_em_branco(linhas[i])) continue;
        detalhe.push_back(nucleo::cortar(limpar(linhas[i]), 240));
        ++n;
      }
    }
    assinatura = _hash({std::string(tag), nucleo::cortar(norma, 120)});
    alvo = limpo;
  }
  Resumido r;
  r.cat = categoria_de(tag, cat, alvo);
  r.assinatura = std::move(assinatura);
  r.resumo = std::move(resumo);
  r.detalhe = nucleo::cortar(juntar_linhas(detalhe), MAX_DETALHE);
  return r;
}

}  // namespace programa::relatos
