// A game crash as the queue keeps it, the severity of a report, the context of the moment as
// readable blocks, and the short system text sent with every batch.
#include <string_view>

#include "nucleo/regex.hpp"
#include "nucleo/texto.hpp"
#include "plataforma/sistema.hpp"
#include "programa/relatorios/relatos.hpp"
#include "programa/relatorios/valores.hpp"

namespace programa::relatos {

namespace {

constexpr std::size_t LINHAS_DO_CORPO = 400;
constexpr std::size_t LINHAS_DA_EXCECAO = 200;

const nucleo::Regex& excecao_do_crash() {
  static const nucleo::Regex re(R"re(\s*(?:Caused by: )?[\w.$]+(?:Exception|Error)\b)re");
  return re;
}

const nucleo::Regex& digitos_do_crash() {
  static const nucleo::Regex re(R"re(\d+)re");
  return re;
}

bool cita_o_mod(const std::vector<std::string>& linhas) {
  for (std::size_t i = 0; i < linhas.size() && i < LINHAS_DO_CORPO; ++i) {
    const std::string l = nucleo::minusculas(linhas[i]);
    if (l.find("vantiro") != std::string::npos || l.find("tikfinity") != std::string::npos) return true;
  }
  return false;
}

bool ctx_ao_vivo(const Json& ctx) {
  if (!ctx.is_object() || ctx.empty()) return false;
  auto it = ctx.find("ao_vivo");
  return it != ctx.end() && nucleo::verdadeiro(*it);
}

}  // namespace

Resumido resumir_crash_minecraft(const std::optional<std::string>& desc, const std::vector<std::string>& linhas, bool) {
  std::string descricao = nucleo::cortar(limpar(desc.value_or(std::string())), 200);
  if (descricao.empty()) descricao = "queda do Minecraft";
  const std::string cabeca = nucleo::strip(std::string_view(descricao).substr(0, descricao.find('|')));
  const bool mod = cita_o_mod(linhas);
  std::string excecao;
  for (std::size_t i = 0; i < linhas.size() && i < LINHAS_DA_EXCECAO; ++i)
    if (excecao_do_crash().match(linhas[i])) {
      excecao = nucleo::strip(linhas[i]);
      break;
    }
  excecao = nucleo::cortar(limpar(excecao), 160);

  std::string detalhe = "Minecraft crashou.\nDescrição: " + descricao + "\n";
  if (!excecao.empty()) detalhe += "Exceção: " + excecao + "\n";
  detalhe += mod ? "O mod do Vantiro aparece no relatório do crash." : "O mod do Vantiro não aparece no relatório do crash.";
  std::string corpo;
  for (std::size_t i = 0; i < linhas.size() && i < LINHAS_DO_CORPO; ++i) {
    if (nucleo::strip(linhas[i]).empty()) continue;
    if (!corpo.empty()) corpo += '\n';
    corpo += nucleo::cortar(limpar(nucleo::rstrip(linhas[i])), 240);
  }
  if (!corpo.empty()) detalhe += "\n\nRelatório do crash (limpo):\n" + corpo;

  Resumido r;
  r.cat = "jogo";
  r.assinatura = _hash({"jogo", nucleo::minusculas(nucleo::cortar(cabeca, 60)),
                        digitos_do_crash().sub(nucleo::minusculas(nucleo::cortar(excecao, 80)), "#"), mod ? "1" : "0"});
  r.resumo = nucleo::cortar("Crash do Minecraft: " + cabeca, 180) + (mod ? " (mod do Vantiro citado)" : "");
  r.detalhe = nucleo::cortar(detalhe, MAX_DETALHE);
  return r;
}

int gravidade(std::string_view, std::string_view cat, const Json& ctx) {
  const bool live = ctx_ao_vivo(ctx);
  if (cat == "queda" || cat == "travou" || (cat == "conexao" && live)) return live ? 1 : 2;
  if (cat == "app" || cat == "overlay" || cat == "jogo") return live ? 2 : 3;
  return 4;
}

std::string _ctx_em_texto(const Json& ctx) {
  if (!ctx.is_object() || ctx.empty()) return std::string();
  static const std::pair<const char*, const char*> MAPAS[] = {
      {"No momento do erro", "momento"}, {"Computador", "pc"}, {"Minecraft", "minecraft"}, {"Ajustes", "ajustes"}};
  static const std::pair<const char*, const char*> TEXTOS[] = {{"Caixa-preta (últimos 5 min)", "caixa_preta"},
                                                              {"Fim do registro", "registro"}};
  std::string r;
  for (const auto& [titulo, chave] : MAPAS) {
    auto it = ctx.find(chave);
    if (it == ctx.end() || !it->is_object() || it->empty()) continue;
    r += "\n\n== " + std::string(titulo) + " ==\n";
    std::size_t n = 0;
    for (auto e = it->begin(); e != it->end() && n < 60; ++e, ++n) {
      if (n) r += '\n';
      r += e.key() + ": " + relatorios::texto_de(e.value());
    }
  }
  for (const auto& [titulo, chave] : TEXTOS) {
    auto it = ctx.find(chave);
    if (it == ctx.end() || !nucleo::verdadeiro(*it)) continue;
    r += "\n\n== " + std::string(titulo) + " ==\n" + relatorios::texto_de(*it);
  }
  return r.empty() ? r : limpar_texto(r);
}

std::string sistema() {
  try {
    auto s = plataforma::nome_do_sistema();
    if (!s) return "Windows";
    return nucleo::cortar(limpar_texto(s->nome + " " + s->lancamento + " " + s->versao), 40);
  } catch (...) {
    return "Windows";
  }
}

}  // namespace programa::relatos
