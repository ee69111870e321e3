#include "principal/partida/sequencia_partida.hpp"

#include <exception>
#include <tuple>

#include "nucleo/guarda.hpp"
#include "nucleo/json.hpp"
#include "nucleo/numeros.hpp"
#include "nucleo/saida.hpp"
#include "nucleo/texto.hpp"
#include "principal/config/jogador.hpp"
#include "principal/comum/texto_de_valor.hpp"
#include "principal/comum/texto_falha.hpp"

namespace principal {
namespace {

// A setting in its usual text (Python's str: text as is, null as None), or `padrao` when absent.
bool verdade_de_chave_ou_padrao(const json& cfg, const char* chave, bool padrao) {
  if (!cfg.is_object() || !cfg.contains(chave)) return padrao;
  return nucleo::verdadeiro(cfg[chave]);
}

template <class F, class... A>
void se_houver(const F& f, A&&... a) {
  if (f) f(std::forward<A>(a)...);
}

}  // namespace

std::vector<std::string> resumo_partida(const json& cfg, std::size_t n_seguidores,
                                        const std::vector<std::string>& extras,
                                        std::size_t n_zonas) {
  std::vector<std::string> l;
  bool seguir = verdade_de_chave_ou_padrao(cfg, "exigir_seguir", true);
  l.push_back(std::string("Modo: ") +
              (seguir ? "só quem SEGUE você pode pedir" : "liberado para todo o chat"));
  l.push_back("Quem pode pedir: " +
              (seguir ? "só quem SEGUE você (lista: seguidores.txt, " +
                            std::to_string(n_seguidores) + " anotados)"
                      : std::string("qualquer pessoa do chat")));
  l.push_back(std::string("Área: ") +
              (nucleo::minusculas(texto_python_da_chave(cfg, "modo_area", "chunk")) == "centro"
                   ? "quadrado 16x16 centrado em você"
                   : "a CHUNK EXATA onde você está (16x16 alinhada, as linhas do F3+G)"));
  if (!extras.empty()) {
    std::string e;
    for (std::size_t i = 0; i < extras.size(); ++i) e += (i ? ", " : "") + extras[i];
    l.push_back("Blocos difíceis de trocar lembrados do último uso: " + e);
  }
  if (nucleo::minusculas(texto_python_da_chave(cfg, "modo_blocos", "relevo")) == "coluna") {
    l.push_back("Modo dos blocos: COLUNA (jeito antigo)");
  } else {
    std::string baixo = verdade_de_chave_ou_padrao(cfg, "ate_a_bedrock", true)
                            ? "tudo até a bedrock para baixo"
                            : texto_python_da_chave(cfg, "profundidade_abaixo", "None") + " para baixo";
    l.push_back("Modo dos blocos: RELEVO (só troca blocos que já existem: " + baixo + ", " +
                texto_python_da_chave(cfg, "altura_relevo_acima", "15") + " para cima)");
  }
  l.push_back(std::string("Proteção: End ") +
              (verdade_de_chave_ou_padrao(cfg, "bloquear_end", true) ? "BLOQUEADO" : "liberado") +
              " | zonas protegidas: " + std::to_string(n_zonas) + " (digite 'zonas' para ver)");
  return l;
}

nucleo::awaitable<void> main_partida(PassosPartida p) {
  auto log = [&](std::string_view t) { p.log(t); };
  // 1. Single instance.
  if (!p.so_um_programa()) co_return;
  // 2-3. Hooks and the closing lines at exit.
  p.instalar_ganchos();
  p.registrar_diario_final();
  // 4. Settings.
  json cfg = json::object();
  bool criado = false;
  try {
    std::tie(cfg, criado) = p.load_config();
  } catch (const std::exception& e) {
    p.diario("CONFIG", std::string("o config.json não carregou: ") + e.what());
    p.imprimir("\nO config.json está com erro de formato (" + motivo_da_falha(std::current_exception()) +
               ").\nApague o config.json e rode de novo: ele será recriado.\n");
    // A start that failed ends with a failure status, for whoever started the program.
    nucleo::pedir_saida(1);
  }
  // 5. The player's nick. A hand-edited one passes the same rule as a typed one: a selector or a
  // non-text value would otherwise reach every command that names the player.
  std::string jogador;
  if (auto it = cfg.find("jogador"); it != cfg.end() && !it->is_null()) {
    jogador = it->is_string() ? nucleo::strip(it->get<std::string>()) : it->dump();
    if (!jogador.empty() && jogador != "SEU_NICK_AQUI" && (!it->is_string() || !nick_valido(jogador))) {
      p.diario("CONFIG", "o nick do config.json (" + jogador +
                             ") não é um nome do Minecraft válido (letras, números, _ e espaços simples): "
                             "vou pedir o nick de novo");
      jogador.clear();
    } else if (it->is_string()) {
      *it = jogador;
    }
  }
  bool pendente = false;
  if (criado || jogador.empty() || jogador == "SEU_NICK_AQUI") {
    bool desligado = nucleo::minusculas(texto_python_da_chave(cfg, "painel_modo", "app")) == "desligado";
    bool perguntado = false;
    if (desligado && p.tem_entrada() && p.ask_player_name.pronto()) {
      perguntado = true;
      if (!p.ask_player_name(cfg)) {
        // The input ended without a nick: the run waits for one (the console's `nick` or the
        // panel), said once here instead of at every try of the automatic start.
        pendente = true;
        p.setup(true, std::string());
        cfg["jogador"] = "SEU_NICK_AQUI";
        p.diario("PRIMEIRA-CONFIG", "faltou o nick do Minecraft (a entrada acabou): os pedidos ficam em pausa até lá.");
        p.imprimir("\nFalta o seu nick do Minecraft: digite nick <seu nick> (ou use o "
                   "painel). Os pedidos ficam em pausa até lá.\n");
      }
    }
    if (!perguntado) {
      pendente = true;
      std::string sugestao;
      try {
        sugestao = p.sugestao_nick(cfg);
      } catch (...) {
        sugestao.clear();
      }
      p.setup(true, sugestao);
      cfg["jogador"] = "SEU_NICK_AQUI";
      if (desligado) {
        // No panel and no console to type in: the settings file is the only way left.
        p.diario("PRIMEIRA-CONFIG", "faltou o nick do Minecraft, sem painel nem console para pedir: os pedidos "
                                    "ficam em pausa até ele estar no config.json.");
        p.imprimir("\nFalta o seu nick do Minecraft, e o painel está desligado: escreva o seu nick em \"jogador\" "
                   "no config.json (" + p.config_path() + ") e abra o programa de novo. Os pedidos ficam em "
                   "pausa até lá.\n");
      } else {
        p.diario("PRIMEIRA-CONFIG",
                 "faltou o nick do Minecraft: o painel vai pedir. Os pedidos ficam em pausa até lá.");
        p.imprimir("\nFalta o seu nick do Minecraft: digite no PAINEL (abre sozinho no "
                   "navegador). Esta janela preta não precisa de nada.\n");
      }
    }
  }
  // 6-7.
  log("Jogador: " + texto_python_da_chave(cfg, "jogador", "") + " (config: " + p.config_path() + ")");
  p.registro_cabecalho(cfg);
  // 8. Block dictionary.
  if (p.dicionario.pronto()) {
    auto [formas, origem] = p.dicionario(cfg);
    log("Dicionário: " + origem + ". " + std::to_string(formas) +
        " formas de escrever. Lista completa em blocos_aceitos.txt");
  }
  if (p.nomes_itens.pronto()) log("Nomes dos itens: " + p.nomes_itens() + ".");
  // 9-10. LivePix secret, run state.
  p.livepix_migrar(cfg);
  VisaoEstado estado = p.criar_estado(cfg);
  p.uso_cfg(cfg);
  if (pendente) se_houver(estado.pausar, true);
  // 11. Actions file.
  if (p.criar_acoes_se_faltar()) {
    cfg["acoes_por_modo"] = true;
    cfg["acoes_todos_modos"] = true;
  }
  p.migrar_acoes(cfg);
  p.publicar_cfg(cfg);
  if (p.contar_acoes.pronto())
    log("Ações por presente: " + std::to_string(p.contar_acoes()) +
        " no acoes_presentes.txt (digite 'acoes' para ver)");
  // 12. Modules.
  bool modulos = p.modulos_iniciar();
  if (modulos) {
    try {
      p.escutar_eventos_plataforma();
    } catch (...) {
    }
  }
  // 13-14. Summary.
  std::size_t zonas = p.zonas_validas(cfg);
  for (const auto& linha :
       resumo_partida(cfg, estado.n_seguidores ? estado.n_seguidores() : 0,
                      estado.extras ? estado.extras() : std::vector<std::string>{}, zonas))
    log(linha);
  log("Pronto. Digite 'ajuda' para os comandos de teste.");
  // 15. Restart hand-over.
  auto tirar = [&](const char* n) {
    auto v = p.tirar_env(n);
    return v ? *v : std::string();
  };
  std::string motivo = tirar("LUMASTREX_REINICIO_MOTIVO");
  if (!motivo.empty()) {
    p.diario("REINICIO", "programa reiniciado: " + motivo);
    se_houver(estado.definir_motivo_reinicio, motivo);
  }
  bool retomar = tirar("LUMASTREX_RETOMAR") == "1";
  // 16. Stopped, with a fresh run-start event.
  se_houver(estado.marcar_parado);
  // Without a run state (nothing to start) the event is the sequence's own and is never set.
  std::shared_ptr<nucleo::Evento> inicio =
      estado.novo_inicio ? estado.novo_inicio() : std::make_shared<nucleo::Evento>();
  // 17-21.
  p.guardas_do_laco();
  log("Registro de tudo (copie e mande se algo der errado): " + p.log_path());
  if (!p.sem_janela && p.tem_entrada()) p.console_thread();
  bool painel = p.painel_iniciar();
  p.bandeja_iniciar();
  // 22. Automatic start.
  bool sozinho = retomar || verdade_de_chave_ou_padrao(cfg, "iniciar_ao_abrir", false) || !painel;
  if (sozinho) {
    log(std::string("Iniciando sozinho") +
        (retomar ? " (o programa reiniciou rodando)."
                 : verdade_de_chave_ou_padrao(cfg, "iniciar_ao_abrir", false) ? " (opção 'iniciar sozinho ao abrir')."
                                                           : " (sem painel não há botão Iniciar)."));
  } else {
    log("PARADO. Abra o painel e clique em INICIAR (ou digite: iniciar). Nada é conectado antes "
        "disso.");
  }
  // 23. Long-running tasks, all at once, in the table's order.
  Envoltorios env(inicio.get());
  std::vector<nucleo::awaitable<void>> tarefas;
  {
    for (auto& t : p.tarefas()) {
      if (t.nome == "preparar_barras") {
        auto fn = t.fn;
        std::function<nucleo::awaitable<void>()> fabrica = [inicio, fn] {
          return _apos_iniciar(inicio.get(), fn);
        };
        tarefas.push_back(nucleo::_guardado("preparar_barras", std::move(fabrica), false));
      } else if (t.apos_iniciar) {
        tarefas.push_back(env._tarefa_apos_iniciar(t.nome, t.fn));
      } else {
        tarefas.push_back(env._tarefa_desde_abertura(t.nome, t.fn));
      }
    }
  }
  if (sozinho && p.iniciar_agora.pronto()) {
    auto iniciar = p.iniciar_agora;
    std::function<bool()> nao = [] { return false; };
    AlvoAutoInicio alvo{estado.iniciado ? estado.iniciado : nao,
                        estado.iniciando ? estado.iniciando : nao,
                        [pendente = p.nick_pendente] { return pendente(); },
                        // The text lives in this frame for the whole start: a coroutine taking
                        // it by reference would otherwise read a temporary that is gone.
                        [iniciar]() -> nucleo::awaitable<bool> {
                          const std::string origem = "automático";
                          auto aw = iniciar(origem);
                          co_return co_await std::move(aw);
                        }};
    std::function<nucleo::awaitable<void>()> fabrica = [alvo] { return auto_iniciar(alvo); };
    tarefas.push_back(nucleo::_guardado("auto_iniciar", std::move(fabrica), false));
  }
  if (modulos)
    for (auto& f : p.tarefas_modulos()) tarefas.push_back(f());
  co_await nucleo::reunir(std::move(tarefas));
}

}  // namespace principal
