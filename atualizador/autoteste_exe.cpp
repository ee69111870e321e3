#include "atualizador/autoteste_exe.hpp"

#include "nucleo/arquivos.hpp"
#include "nucleo/regex.hpp"
#include "nucleo/texto.hpp"
#include "plataforma/ambiente.hpp"
#include "plataforma/comando.hpp"

namespace atualizador {

namespace {

// Bounds what a misbehaving new program can make us hold: each stream and the result file.
constexpr std::size_t MAX_SAIDA_AUTOTESTE = 1u << 20;

struct RemoverAoSair {
  fs::path pasta;
  ~RemoverAoSair() { _rmtree(pasta); }
};

std::string detalhe_da_falha(const std::string& texto) {
  std::vector<std::string> linhas;
  for (auto& l : nucleo::splitlines(texto))
    if (!nucleo::strip(l).empty()) linhas.push_back(std::move(l));
  if (linhas.empty()) return {};
  std::string junto = linhas.size() >= 2 ? linhas[linhas.size() - 2] + " | " + linhas.back() : linhas.back();
  return ": " + nucleo::cortar(junto, 200);
}

}  // namespace

std::string autoteste_exe(const fs::path& raiz, double timeout) {
  const fs::path exe = raiz / fs::u8path(std::string(EXE_PRINCIPAL));
  const fs::path pasta = pasta_atualizacao() / "_autoteste";
  const fs::path dados = pasta / "dados", resultado = pasta / "resultado.txt";
  _rmtree(pasta);
  fs::create_directories(dados);
  auto ambiente = plataforma::ambiente_do_processo();
  ambiente["QZV_PASTA_DADOS"] = nucleo::texto_do_caminho(fs::absolute(dados));
  ambiente["QZV_AUTOTESTE_SAIDA"] = nucleo::texto_do_caminho(fs::absolute(resultado));
  ambiente["LUMASTREX_SEM_ADMIN"] = "1";
  ambiente["LUMASTREX_SEM_NAVEGADOR"] = "1";
  ambiente["PYTHONIOENCODING"] = "utf-8";
  for (const char* fora : {"LUMASTREX_ESPERAR_PID", "LUMASTREX_RETOMAR", "LUMASTREX_REINICIO_MOTIVO"})
    ambiente.erase(fora);
  RemoverAoSair limpar{pasta};

  plataforma::PedidoComando pedido;
  pedido.args = {nucleo::texto_do_caminho(exe), "--autoteste"};
  pedido.limite_s = timeout > 0 ? timeout : AUTOTESTE_EXE_S;
  pedido.limite_bytes = MAX_SAIDA_AUTOTESTE;
  pedido.sem_janela = true;
  pedido.pasta = raiz;
  pedido.ambiente = std::move(ambiente);
  plataforma::SaidaComando saida;
  try {
    saida = plataforma::rodar_comando(pedido);
  } catch (const plataforma::ErroTempoComando&) {
    throw ErroAtualizacao("o autoteste do programa novo demorou demais; atualização recusada (nada foi mudado)",
                          "autoteste");
  } catch (const plataforma::ErroInicioComando& e) {
    throw ErroAtualizacao("não consegui abrir o programa novo para o autoteste (" + e.nome + "); atualização recusada",
                          "autoteste");
  }

  std::string texto;
  try {
    texto = nucleo::strip(nucleo::utf8_substituir(nucleo::ler_bytes(resultado, MAX_SAIDA_AUTOTESTE)));
  } catch (const std::exception&) {
    texto.clear();
  }
  if (texto.empty())
    texto = nucleo::strip(nucleo::utf8_substituir(saida.saida) + nucleo::utf8_substituir(saida.erros));
  static const nucleo::Regex marca(R"(AUTOTESTE-OK\s+(\S+))");
  const auto m = marca.search(texto);
  if (saida.codigo == 0 && m) return m->grupo(1);
  throw ErroAtualizacao(
      "o autoteste do programa novo FALHOU; atualização recusada (nada foi mudado)" + detalhe_da_falha(texto),
      "autoteste");
}

}  // namespace atualizador
