#include "principal/partida/partida.hpp"

#include <cstdlib>
#include <fstream>
#include <memory>
#include <system_error>
#include <utility>
#include <vector>

#include "plataforma/processo_atual.hpp"
#include "plataforma/processos_em_pasta.hpp"
#include "plataforma/processos.hpp"
#include "plataforma/sistema.hpp"
#include "nucleo/relogio.hpp"
#include "nucleo/threads.hpp"
#include "principal/blocos/nomes_blocos.hpp"
#include "principal/comum/compartilhado.hpp"
#include "principal/comum/progs_pc.hpp"
#include "principal/diario/diario.hpp"
#include "programa/dados/caixa_preta.hpp"
#include "programa/dados/caminhos.hpp"
#include "programa/streamerbot/streamerbot_ws.hpp"

namespace principal {

namespace {
std::unique_ptr<programa::CaixaPreta> CAIXA;

#ifdef VANTIRO_REDE_TESTE
// A test build's machine: QZV_MAQUINA_TESTE names a folder of the test's whose `processos` folder,
// laid out as Linux's /proc, holds every process the program's searches see (the companion
// programs, the game's Java processes), on either system; the program finder then reads no list of
// installed programs and walks no drive, only the folders the test's environment names (its home,
// APPDATA...). Whatever runs or is installed on the machine running the tests never reaches them.
// The Streamer.bot search's usual ports are the ones its `portas_streamerbot` file lists (one a
// line; none without the file), never those of the machine.
programa::programas_pc::FuncaoBusca usar_maquina_de_teste() {
  namespace pp = programa::programas_pc;
  const char* pasta = std::getenv("QZV_MAQUINA_TESTE");
  if (!pasta || !*pasta) return {};
  plataforma::ler_processos_de(std::filesystem::u8path(pasta) / "processos");
  std::vector<int> portas;
  std::ifstream arquivo(std::filesystem::u8path(pasta) / "portas_streamerbot");
  for (int p; portas.size() < 64 && arquivo >> p;) portas.push_back(p);
  programa::streamerbot::usar_portas_comuns(std::move(portas));
  return [](const std::optional<std::vector<pp::Raiz>>& raizes) {
    pp::OpcoesProcura op;
    op.registro = [] { return std::vector<pp::Instalado>(); };
    pp::OrigemPastas sem_discos;
    sem_discos.discos = [] { return std::vector<std::string>(); };
    op.raizes = raizes ? *raizes : pp::pastas_para_olhar(sem_discos);
    return pp::procurar(op);
  };
}
#endif
}  // namespace

void criar_caixa_preta() { CAIXA = std::make_unique<programa::CaixaPreta>(DADOS_DIR, 300); }

programa::CaixaPreta* caixa_preta_da_partida() { return CAIXA.get(); }

void aviso_do_cofre(const std::string& msg) { diario("LIVEPIX", msg, true); }

void nomear_threads_no_sistema() {
  nucleo::nomear_no_sistema.store(+[](const std::string& nome) { plataforma::nomear_fio_atual(nome); });
}

void partida(const std::vector<std::string>& args) {
  // Before any thread starts: every one is then listed by its own name (the freeze report shows
  // which one held the loop).
  nomear_threads_no_sistema();
  plataforma::garantir_saidas_padrao();
  std::filesystem::path propria = plataforma::executavel_atual();
  propria = propria.empty() ? std::filesystem::current_path() : propria.parent_path();
  // Module caches of an earlier layout are stale after an update.
  for (auto pasta : {propria, propria / "programa", propria / "modulos"}) {
    std::error_code ec;
    std::filesystem::remove_all(pasta / "__pycache__", ec);
  }
  const char* recusado = std::getenv("LUMASTREX_ADMIN_RECUSADO");
  ADMIN.recusado = recusado && std::string_view(recusado) == "1";
  std::filesystem::path base, dados;
  try {
    base = programa::pasta_programa();
    dados = programa::garantir_pasta_dados();
  } catch (...) {
    base = dados = propria;
  }
  definir_pastas(base, dados);
  definir_pastas_blocos({base, dados});
  programa::programas_pc::FuncaoBusca busca_no_pc;
#ifdef VANTIRO_REDE_TESTE
  busca_no_pc = usar_maquina_de_teste();
#endif
  criar_progs_pc(DADOS_DIR / "programas_pc.json", std::move(busca_no_pc));
  DEBUG = tem_opcao(args, "--debug");
  _COMPILADO = programa::compilado();
  PROGRAMA_VERSAO = programa_versao(_COMPILADO);
  LIVE_T0 = nucleo::relogio().monotonico();
  const char* fundo = std::getenv("LUMASTREX_FUNDO");
  SEM_JANELA = (fundo && std::string_view(fundo) == "1") || !plataforma::entrada_interativa();
  PN.reset_ref = LIVE_T0;
  criar_caixa_preta();
}

}  // namespace principal
