#include "principal/partida/instancia_unica.hpp"

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include <nlohmann/json.hpp>

#include "nucleo/numeros.hpp"
#include "plataforma/abrir.hpp"
#include "plataforma/http_cliente.hpp"
#include "principal/diario/diario.hpp"
#include "principal/comum/painel_porta.hpp"

namespace principal {

const char* const AVISO_OUTRA_COPIA =
    "\n"
    "*** JÁ TEM OUTRO Vantiro aberto neste computador.\n"
    "    Dois abertos ao mesmo tempo fazem tudo aparecer em dobro e atrapalham os blocos.\n"
    "    Feche as outras janelas pretas (ou reinicie o computador) e abra só UMA vez.\n"
    "\n";

namespace {

unsigned short porta_do_ambiente() {
  const char* v = std::getenv("QZV_PORTA_TRAVA");
  if (v) {
    auto n = nucleo::ler_inteiro(v);
    if (n && *n >= 1 && *n <= 65535) return static_cast<unsigned short>(*n);
  }
  return PORTA_TRAVA;
}

void imprimir_aviso(const char* texto) {
  std::fputs(texto, stdout);
  std::fflush(stdout);
}

bool definida(const char* nome) {
  const char* v = std::getenv(nome);
  return v && *v;
}

}  // namespace

SistemaTrava sistema_trava_padrao() {
  SistemaTrava s;
  s.porta = porta_do_ambiente();
  s.prender = plataforma::prender_porta;
  s.sondar = plataforma::sondar_porta;
  s.arquivo_nome = plataforma::arquivo_trava_nome(NOME_TRAVA);
  s.por_nome = plataforma::trava_por_nome;
  return s;
}

bool _porta_em_uso(const plataforma::FalhaSocket& e) {
  return e.erro == 10048 || e.erro == plataforma::erro_endereco_em_uso();
}

bool _trava_por_nome(bool criar, const SistemaTrava& s) {
  try {
    return s.por_nome(criar, s.arquivo_nome);
  } catch (...) {
    return criar;
  }
}

bool so_um_programa(const SistemaTrava& s) {
  auto falha = s.prender(s.porta);
  if (!falha) return true;
  bool outra = _porta_em_uso(*falha);
  if (!outra) {
    if (_trava_por_nome(true, s)) {
      diario("PORTA", "o Windows não deixou usar a porta " + std::to_string(s.porta) + " (" +
                          falha->texto + "); usando a trava do Windows para não abrir duas vezes");
      return true;
    }
  }
  imprimir_aviso(AVISO_OUTRA_COPIA);
  if (s.outra_copia) {
    try {
      s.outra_copia();
    } catch (...) {
    }
  }
  return false;
}

bool _porta_livre(const SistemaTrava& s) {
  auto falha = s.sondar(s.porta);
  if (!falha) return true;
  if (_porta_em_uso(*falha)) return false;
  return !_trava_por_nome(false, s);
}

void avisar_segunda_copia(const std::filesystem::path& pasta_dados, int porta_cfg,
                          const std::function<void(const std::string&)>& abrir) {
  nlohmann::ordered_json cfg = nlohmann::ordered_json::object();
  cfg["painel_porta"] = porta_cfg;
  int porta = porta_do_painel_aberto(pasta_dados, cfg);
  std::string url = "http://127.0.0.1:" + std::to_string(porta) + "/";
  bool respondeu = false;
  try {
    plataforma::PedidoHttp p;
    p.url = url;
    p.tempo_conexao = std::chrono::milliseconds(1500);
    p.tempo_sem_dados = std::chrono::milliseconds(1500);
    p.tempo_total = std::chrono::milliseconds(2500);
    p.limite_corpo = 1u << 20;
    respondeu = plataforma::http_executar(p).status > 0;
  } catch (...) {
  }
  if (!respondeu) {
    imprimir_aviso(("    Não achei o painel dele na porta " + std::to_string(porta) +
              ": se nenhum Vantiro estiver aberto, outro programa está usando a porta " +
              std::to_string(porta_do_ambiente()) + " deste computador.\n")
                 .c_str());
    return;
  }
  imprimir_aviso(("    Abrindo o painel do programa que já está aberto: " + url + "\n").c_str());
  if (definida("TF_EVENTS") || definida("LUMASTREX_SEM_NAVEGADOR")) return;
  if (abrir)
    abrir(url);
  else
    plataforma::abrir_no_sistema(url);
}

}  // namespace principal
