// The dispatcher's frame (words, modules first, the stopped-run check, the chain, the help) and
// the words that mostly hand their work to another part of the program: run control and the
// queue, viewers, gifts and tests, world and services, diary and diagnostics.
#include "principal/console/comandos.hpp"


#include <cmath>
#include <condition_variable>
#include <mutex>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <limits>
#include <random>
#include <stdexcept>
#include <unordered_set>

#include "nucleo/configuracao.hpp"
#include "nucleo/json.hpp"
#include "nucleo/numeros.hpp"
#include "nucleo/regex.hpp"
#include "nucleo/relogio.hpp"
#include "nucleo/saida.hpp"
#include "nucleo/texto.hpp"
#include "nucleo/threads.hpp"
#include "principal/acoes/acoes.hpp"
#include "principal/acoes/busca_acao.hpp"
#include "principal/acoes/catalogo_presentes.hpp"
#include "principal/console/comandos_chamada.hpp"
#include "principal/console/comandos_medir.hpp"
#include "principal/comum/captura_console.hpp"
#include "principal/comum/compartilhado.hpp"
#include "principal/comum/texto_falha.hpp"
#include "principal/config/config.hpp"
#include "principal/diario/diario.hpp"
#include "principal/diario/diario_arquivo.hpp"
#include "principal/diario/diario_resumo.hpp"
#include "principal/rodada/inicio_rodada.hpp"
#include "principal/blocos/dicionario_blocos.hpp"
#include "principal/config/jogador.hpp"
#include "principal/comum/pastas.hpp"
#include "principal/jogo/run_cmd.hpp"
#include "principal/rodada/state.hpp"
#include "principal/rodada/vigias.hpp"
#include "principal/jogo/zonas.hpp"

namespace principal {

// ---- Chamada and the small readers ---------------------------------------------------------------

void Chamada::log(std::string_view texto) {
  // The line is kept in the answer before it goes out, so the caller of handle_console also gets
  // what was said. The flag is true for a logged line and false for one that imprimir just prints.
  r.linhas.push_back({true, std::string(texto)});
  m.log(texto);
}

void Chamada::imprimir(std::string_view texto) {
  r.linhas.push_back({false, std::string(texto)});
  m.imprimir(texto);
}

// Says the refusal through the log and then reports the same text to CapturaConsole as a problem.
// recusar_uso does the same for wrong usage, but prints the hint instead of logging it.
void Chamada::recusar(std::string_view texto) {
  log(texto);
  CapturaConsole::problema(texto);
}

void Chamada::recusar_uso(std::string_view texto) {
  imprimir(texto);
  CapturaConsole::problema(texto);
}

// A missing argument reads as empty text, so the conditions of the chain can compare arg(0)
// without checking the size first. The result is lower-cased; words that need the typed case, such
// as names, read args directly.
std::string Chamada::arg(std::size_t i) const {
  return i < args.size() ? nucleo::minusculas(args[i]) : std::string();
}

// Joins the arguments from `desde` on with one blank between them, so the typed spacing is not
// kept: in a chat line, juntar(1) skips the user and returns the text. A start past the last
// argument gives empty text.
std::string Chamada::juntar(std::size_t desde) const {
  std::string s;
  for (std::size_t i = desde; i < args.size(); ++i) s += (i > desde ? " " : "") + args[i];
  return s;
}

namespace {
// Ends a word whose save failed, after the failure was told: its confirmation would say "fica
// salvo" of a value that only lives in memory.
struct SalvarFalhou {};
}  // namespace

// Changes the settings in memory first and then saves the snapshot that alterar returned. When the
// save fails, the change stays in force and SalvarFalhou leaves the word at this point, so
// whatever a word does after mudar happens only after a good save. A refusal thrown by alterar
// itself is outside the try and travels up to handle_console, with nothing saved.
void Chamada::mudar(const std::function<void(JsonCmd&)>& edicao) {
  auto nova = m.config.alterar(edicao);
  try {
    m.salvar_config(*nova);
  } catch (const std::exception&) {
    // A full disk also fails the diary: the answer goes to whoever typed the word.
    log("Não consegui salvar o config.json (" + motivo_da_falha(std::current_exception()) +
             "). A mudança já vale, mas se perde quando o programa fechar.");
    // Not derived from std::exception, so the handlers for that type let it pass;
    // despachar_palavra catches it by name and ends the word quietly, the failure having been told
    // just above.
    throw SalvarFalhou{};
  }
}

void Chamada::iniciar(nucleo::awaitable<void> coro, std::string nome) {
  m.iniciar_tarefa(std::move(coro), std::move(nome));
}

// Expects a word already in lower case, as arg() gives it. Anything outside the two lists, empty
// text included, is neither yes nor no; the `liga` condition relies on that to let `foguetes 3` go
// on to the entry that takes a number.
std::optional<bool> palavra_liga(std::string_view w) {
  if (w == "sim" || w == "s" || w == "on" || w == "ligar") return true;
  if (w == "nao" || w == "não" || w == "n" || w == "off" || w == "desligar") return false;
  return std::nullopt;
}

// Empty text is not a number here, which lets callers pass "" for a missing argument. A sign, a
// point or a blank also fails the check.
bool so_digitos(std::string_view w) {
  if (w.empty()) return false;
  for (char ch : w)
    if (ch < '0' || ch > '9') return false;
  return true;
}

// Returns nothing for text that is no number, such as "12x". A whole number too long for 64 bits
// becomes the limit on its side: 99999999999999999999 gives the largest value and the same with a
// minus sign the smallest. A word that passed so_digitos therefore has a value here, and the words
// guarded by `digitos` read the result without testing it.
std::optional<std::int64_t> ler_inteiro_cmd(std::string_view w) {
  if (auto v = nucleo::ler_inteiro(w)) return v;
  // Python reads any length; a number past 64 bits only ever gets clamped, so hold it at the limit.
  std::string t = nucleo::strip(w);
  std::string_view d = t;
  bool negativo = false;
  if (!d.empty() && (d[0] == '+' || d[0] == '-')) {
    negativo = d[0] == '-';
    d.remove_prefix(1);
  }
  // Also stops a lone "+" or "-", since nothing is left of it once the sign is removed.
  if (!so_digitos(d)) return std::nullopt;
  return negativo ? std::numeric_limits<std::int64_t>::min() : std::numeric_limits<std::int64_t>::max();
}

// Takes a decimal comma as well as a point: "2,5" is read as 2.5.
std::optional<double> ler_decimal_cmd(std::string_view w) {
  std::string t(w);
  for (char& ch : t)
    if (ch == ',') ch = '.';
  auto v = nucleo::ler_real(t);
  // "inf" and "nan" read as numbers but cannot be a time, nor be confirmed as one.
  if (!v || !std::isfinite(*v)) return std::nullopt;
  return v;
}

// The default stands in for a missing key, or for settings that are not an object. A key that is
// present is judged by its value, even when that value is null.
bool cfg_verdade(const JsonCmd& cfg, const char* chave, bool padrao) {
  if (!cfg.is_object() || !cfg.contains(chave)) return padrao;
  return nucleo::verdadeiro(cfg[chave]);
}

std::string cfg_texto(const JsonCmd& cfg, const char* chave, const char* padrao) {
  if (!cfg.is_object() || !cfg.contains(chave)) return padrao;
  return nucleo::str_python(cfg[chave]);
}

// Prints up to six significant digits and drops trailing zeros: 10.0 becomes "10" and 2.5 stays
// "2.5".
std::string formato_g(double x) {
  char b[64];
  std::snprintf(b, sizeof b, "%g", x);
  return b;
}

std::string_view nome_da_origem(Origem o) {
  switch (o) {
    case Origem::console: return "console";
    case Origem::painel: return "painel";
    case Origem::bandeja: return "bandeja";
    case Origem::atalho: return "atalho";
  }
  // Reached only by a value outside the four named origins.
  return "console";
}

// ---- the help ------------------------------------------------------------------------------------

namespace {

// Pads the syntax to 32 columns after the two leading blanks, so descriptions start at column 34,
// the same indent that continuacao uses. `exigir seguir sim|nao` has 21 characters and gets 11
// blanks. A syntax of 32 or more gets no gap at all, so the longest ones go through inteira, with
// any description on a continuacao line below.
std::string cmd_linha(std::string_view sintaxe, std::string_view descricao) {
  std::string l = "  " + std::string(sintaxe);
  std::size_t n = nucleo::tamanho(sintaxe);
  if (n < 32) l.append(32 - n, ' ');
  return l + std::string(descricao);
}
std::string continuacao(std::string_view t) { return std::string(34, ' ') + std::string(t); }
std::string secao(std::string_view t) { return "  --- " + std::string(t) + " ---"; }
std::string inteira(std::string_view t) { return "  " + std::string(t); }

// The sample viewer of the help lines.
constexpr std::string_view EXEMPLO = "Ana";

// Builds the whole help text, one vector element for each line. A new word in the chain does not
// show up here by itself; its line has to be added by hand.
std::string montar_help() {
  const std::string ex(EXEMPLO);
  std::vector<std::string> l = {
      "Comandos do console (para testar sem estar ao vivo):",
      cmd_linha("chat <usuario> <texto>", "simula um comentário"),
      cmd_linha("teste <bloco>", "executa um bloco agora"),
      cmd_linha("status", "mostra a fila"),
      cmd_linha("exigir seguir sim|nao",
                "só quem te segue pode pedir? (ligar desliga a prioridade de seguidor)"),
      cmd_linha("prioridade seguidor sim|nao",
                "seguidor passa na frente da fila, em todos os modos (ligar desliga o 'só "
                "seguidores')"),
      cmd_linha("seguir <usuario>", "coloca alguém na lista de seguidores (para testar)"),
      cmd_linha("seguidores", "mostra quantos seguidores estão na lista"),
      cmd_linha("limpar", "esvazia a fila agora"),
      secao("proteção (Stronghold, End)"),
      cmd_linha("proteger stronghold",
                "acha as Strongholds (de vários pontos do mundo) e protege ANTES de você chegar"),
      cmd_linha("mundo",
                "cria o próximo mundo (1, 2, 3...) já com mundo vasto e as suas configurações"),
      cmd_linha("proteger [raio]", "protege a área onde você está agora (padrão 120 blocos)"),
      cmd_linha("proteger <x> <z> [raio]", "protege um ponto (X e Z que aparecem no F3)"),
      cmd_linha("zonas", "lista as zonas protegidas"),
      cmd_linha("desproteger <numero|todas>", "remove uma zona (ou todas)"),
      cmd_linha("end bloquear | end liberar", "trava ou libera os pedidos no End"),
      cmd_linha("pausar | retomar", "liga/desliga TODOS os pedidos do chat"),
      cmd_linha("nick <nome>", "troca o nick do Minecraft (o nome EXATO)"),
      cmd_linha("verificar", "testa a proteção (veja o chat do Minecraft)"),
      cmd_linha("chunk", "mostra no chat do jogo onde começa a SUA chunk (confira com F3+G)"),
      cmd_linha("modo relevo | modo coluna",
                "relevo = só troca blocos que já existem (padrão); coluna = jeito antigo"),
      cmd_linha("medir",
                "mede no SEU jogo quanto cada pedido de bloco demora (troca o chão 3 vezes)"),
      cmd_linha("bedrock sim | bedrock nao",
                "liga/desliga trocar TUDO até a bedrock no Overworld (nao = só \"profundidade\" "
                "blocos; menos lag)"),
      cmd_linha("profundidade <n>",
                "quantos blocos para baixo mudam \"de perto\" (o resto até a bedrock é "
                "automático)"),
      cmd_linha("acima <n>", "(modo relevo) quantos blocos para cima mudam (padrão 15)"),
      cmd_linha("intervalo <segundos>", "tempo entre o início de um pedido e o do próximo"),
      cmd_linha("repetidos <n>", "um bloco só repete depois de n outros (padrão 10; 0 = sem regra)"),
      cmd_linha("cooldown <segundos>",
                "quanto cada pessoa espera para pedir de novo (padrão 20; 0 = sem espera)"),
      secao("ações por presente (acoes_presentes.txt)"),
      cmd_linha("acoes", "lista as ações do arquivo"),
      cmd_linha("acao <presente> [#N]",
                "roda a ação desse presente agora (teste, sem live); #N = só a opção N do sorteio"),
      cmd_linha("simular seguidor [nome]",
                "finge que alguém novo te seguiu (aviso na tela, foguetes; não mexe no "
                "seguidores.txt)"),
      cmd_linha("simular <moedas> <presente>",
                "finge que alguém mandou esse presente (passa por TUDO, como na"),
      continuacao("live: nome, preço, ação, foguetes e aviso). Ex.: simular 10 Coração"),
      secao("blocos e idiomas"),
      cmd_linha("bloco <nome>", "mostra onde esse bloco pode ser pedido (Overworld, Nether, End)"),
      inteira("bloco <nome> bloquear|liberar|padrao [overworld nether end | todos]"),
      continuacao("libera ou bloqueia um bloco (nas dimensões que você escolher); fica salvo"),
      cmd_linha("idiomas blocos pt en es",
                "em que idiomas o chat pode escrever o nome do bloco (um ou mais)"),
      cmd_linha("idiomas painel pt|en|es", "idioma do painel de controle"),
      cmd_linha("morte sim|nao", "reinicia a fila de blocos quando você morre?"),
      cmd_linha("foguetes <n>",
                "quantos foguetes cada COMPARTILHAMENTO da live solta (padrão 1; 0 = desliga)"),
      cmd_linha("foguetes sim | foguetes nao",
                "liga / desliga os foguetes por compartilhamento (o mesmo botão do painel)"),
      cmd_linha("kit | kit sim | kit nao", "entrega agora o kit do modo de agora (só o que faltar);"),
      continuacao("\"sim/nao\" liga/desliga o kit automático ao renascer e ao entrar no mundo (o "
                  "kit de cada modo se monta no painel)"),
      cmd_linha("reiniciar [motivo]",
                "avisa no jogo e reinicia o programa em 5 s (correção rápida durante a live)"),
      cmd_linha("instalarmod", "instala a correção do mod do TikFinity (com o Minecraft FECHADO)"),
      cmd_linha("caes sim|nao",
                "cachorros do Duviv Ir vão com você ao End/Nether e voltam quando você morre?"),
      inteira("mundo opcao tipo vasto|normal|plano   |   mundo opcao cheats sim|nao   |   mundo "
              "opcao inventario sim|nao"),
      secao("LivePix"),
      cmd_linha("livepix", "mostra se o LivePix está ligado e o que ele faz"),
      cmd_linha("livepix ligar | desligar", "liga ou desliga a leitura das doações"),
      cmd_linha("livepix id <client_id>", "Client ID do LivePix (ou use a janela LivePix do painel)"),
      cmd_linha("livepix segredo <secret>", "Client Secret do LivePix"),
      cmd_linha("livepix teste <valor> [nome]",
                "finge uma doação e roda a regra de verdade. Ex.: livepix teste 2 " + ex),
      secao("painel de controle (abre sozinho no navegador)"),
      cmd_linha("painel", "abre o painel de novo (endereço: http://127.0.0.1:47233)"),
      cmd_linha("celular [ligar|desligar|novo]",
                "painel no celular (mesmo Wi-Fi): mostra o link; novo = troca a chave secreta"),
      cmd_linha("resetfila ligar|desligar|<min>",
                "reinicia a fila de blocos sozinho a cada N min (desligar ou 0 = desligado)"),
      secao("registro (registro.txt, na pasta do programa)"),
      cmd_linha("marcar <texto>", "anota um problema que VOCÊ viu (ex.: marcar presente da " + ex +
                                      " nao apareceu)"),
      continuacao("(atalho: m <texto>)"),
      cmd_linha("registro", "mostra onde estão o registro.txt e o registro-PROBLEMAS.txt"),
      cmd_linha("problemas", "grava agora o registro-PROBLEMAS.txt e mostra o resumo"),
      cmd_linha("mclog [pasta]",
                "mostra qual pasta do Minecraft estou lendo (erros e crashes do jogo);"),
      continuacao("com a pasta (a que tem \"logs\"), passa a ler essa e salva no config"),
      inteira("ajuda | sair"),
  };
  std::string s;
  // The break goes before each line but the first, so the text has no trailing newline and the
  // printer adds its own.
  for (std::size_t i = 0; i < l.size(); ++i) s += (i ? "\n" : "") + l[i];
  return s;
}

}  // namespace

const std::string& HELP() {
  // Built at the first call and kept for the rest of the run, so the returned reference stays
  // valid.
  static const std::string h = montar_help();
  return h;
}

// ---- the words -----------------------------------------------------------------------------------

namespace {

// Words that need a started run: despachar_palavra refuses them while `iniciado` is false. The
// lookup uses the word as typed, so an alias given to one of them in the chain has to be listed
// here too.
const std::unordered_set<std::string> TESTE = {"chat", "teste", "presente", "acao", "simular",
                                               "refazer"};

std::string n_(long long v) { return nucleo::str_inteiro(v); }

// A whole number read without a fallback: a bad one fails the call with a clear text.
std::int64_t inteiro_do_argumento(std::string_view w) {
  // The exception is not caught in handle_console: it ends the word before anything is done and
  // reaches the caller, where executar_linha records it as a failure. `presente Ana dez` takes
  // this way.
  if (auto v = ler_inteiro_cmd(w)) return *v;
  throw std::invalid_argument("número inválido: '" + std::string(w) + "'");
}

void w_ajuda(Chamada& c) {
  // A copy, because the modules' lines are appended to it and the shared help text must stay as it
  // is.
  std::string t = HELP();
  if (c.m.modulos_ajuda.pronto()) {
    t += "\n  --- módulos ---\n";
    auto linhas = c.m.modulos_ajuda();
    for (std::size_t i = 0; i < linhas.size(); ++i) t += (i ? "\n" : "") + linhas[i];
  }
  c.imprimir(t);
}

void w_status(Chamada& c) {
  // One snapshot serves the whole answer, so the End state and the zone count belong to the same
  // settings. A missing `bloquear_end` is shown as blocked.
  auto cfg = c.cfg();
  c.log("Fila: " + n_(static_cast<long long>(c.st.queue.qsize())) + " | seguidores na lista: " +
        n_(static_cast<long long>(c.st.followers.size())));
  c.log(std::string("Pausado: ") + (c.st.paused ? "SIM" : "não") + " | End bloqueado: " +
        (cfg_verdade(*cfg, "bloquear_end", true) ? "SIM" : "não") + " | zonas protegidas: " +
        n_(static_cast<long long>(valid_zones(*cfg).size())));
}

// The start's own answer is its log lines; the task keeps none.
nucleo::awaitable<void> sem_resultado(nucleo::awaitable<bool> aw) { co_await std::move(aw); }

void w_iniciar(Chamada& c) {
  std::string a = c.arg(0);
  // With "auto" the word just stores whether the program starts by itself when opened; it does not
  // start the run now. Any other argument is ignored and the run is started.
  if (a == "auto" || a == "sozinho" || a == "automatico" || a == "automático") {
    auto v = palavra_liga(c.arg(1));
    if (!v) return c.recusar_uso("Use: iniciar auto sim   ou   iniciar auto nao");
    c.mudar([&](JsonCmd& cfg) { cfg["iniciar_ao_abrir"] = *v; });
    // The confirmation reads the settings again after the change, so it shows the stored value and
    // not the typed one.
    c.log(std::string("Iniciar sozinho ao abrir o programa: ") +
          (cfg_verdade(*c.cfg(), "iniciar_ao_abrir", false) ? "SIM"
                                                            : "NÃO (espera você clicar em Iniciar)"));
    return;
  }
  // A second start is turned down here, before a task is created for it.
  if (c.st.iniciado) return c.log("O programa já está rodando.");
  c.iniciar(sem_resultado(c.m.iniciar_agora("painel")), "iniciar_agora");
}

// The flag goes up first and the queue is emptied after it, and the answer tells how many requests
// were dropped. They are not kept anywhere: `retomar` lowers the flag and brings none of them
// back.
void w_pausar(Chamada& c) {
  c.st.paused = true;
  std::size_t n = c.st.clear_queue();
  c.log("PAUSADO: nenhum pedido do chat será executado (" + n_(static_cast<long long>(n)) +
        " da fila descartado(s)). Digite 'retomar' para voltar.");
}

void w_retomar(Chamada& c) {
  c.st.paused = false;
  c.log("RETOMADO: o chat pode pedir blocos de novo.");
}

void w_limpar(Chamada& c) {
  std::size_t n = c.st.clear_queue();
  c.log("Fila esvaziada: " + n_(static_cast<long long>(n)) + " pedido(s)");
}

// The forms "on", "off" and a number are first turned into one text, which then passes a single
// check and a single save. Typing 15 stores 15 as the current period and as the remembered one;
// `desligar` sets the current one to 0; `ligar` then finds the remembered 15 and puts it back.
void w_resetfila(Chamada& c) {
  std::optional<std::string> texto;
  std::string a = c.arg(0);
  if (a == "ligar" || a == "sim" || a == "on" || a == "ligado") {
    auto cfg = c.cfg();
    double padrao = 10;
    if (cfg->contains("reinicio_minutos_padrao"))
      padrao = nucleo::real_ou((*cfg)["reinicio_minutos_padrao"], 10);
    // A remembered period of 0 would make `ligar` switch the reset off, so it falls back to 10
    // minutes.
    if (padrao == 0) padrao = 10;
    texto = formato_g(padrao);
  } else if (a == "desligar" || a == "nao" || a == "não" || a == "off" || a == "desligado") {
    texto = "0";
  } else if (!c.args.empty()) {
    texto = c.args[0];
  }
  // Allows digits with one optional decimal part and nothing else: "7,5" passes and is read as
  // 7.5, while "-5" and "1e3" get the usage text. No argument at all ends there too.
  static const nucleo::Regex minutos("^[0-9]+(?:[.,][0-9]+)?$");
  if (!texto || !minutos.encontra(*texto))
    return c.recusar_uso("Use: resetfila ligar | desligar | <minutos>   (0 = desligado). Ex.: resetfila 10");
  // The typed number is held to the key's range, and this held value is what gets saved and
  // confirmed.
  double m = na_faixa("limpar_fila_a_cada_minutos", *ler_decimal_cmd(*texto));
  c.mudar([&](JsonCmd& cfg) {
    cfg["limpar_fila_a_cada_minutos"] = m;
    // The remembered period changes only for a value above zero; otherwise switching off would
    // erase what `ligar` needs later.
    if (m > 0) cfg["reinicio_minutos_padrao"] = m;
  });
  // Moves the reference time to now once the new period is saved. The monotonic clock is used so
  // that a change of the computer's date or time does not shift it.
  PN.reset_ref.store(nucleo::relogio().monotonico());
  c.log("Reinício automático da fila: " +
        (m > 0 ? "a cada " + formato_g(m) + " min" : std::string("desligado")));
}

void w_nick(Chamada& c) {
  // The typed text, not the words joined: a no-break space or a line separator inside a name would
  // become a plain blank there, and that is another gamertag.
  std::string nick = nucleo::strip(nucleo::strip(c.resto), "\"");
  // One rule for every place that sets the player's name; the placeholder never counts as one.
  if (!nick_valido(nick) || nick == "SEU_NICK_AQUI")
    return c.recusar("Nick inválido: use o nome EXATO do Minecraft (letras, números, _ e espaços simples; ex.: nick Steve).");
  c.mudar([&](JsonCmd& cfg) { cfg["jogador"] = nick; });
  // While the start-up was still waiting for a nick, setting one settles that: the mark is cleared
  // and the pause is lifted with it. A later change of nick leaves a pause made with `pausar`
  // alone.
  if (SETUP.nick()) {
    SETUP.definir_nick(false);
    c.st.paused = false;
  }
  c.log("Nick do Minecraft salvo: " + nick);
}

void w_painel(Chamada& c) {
  std::string url = c.m.painel_url();
  if (url.empty()) return c.imprimir("O painel está desligado (config.json -> painel_modo).");
  c.imprimir("Painel de controle: " + url);
  if (!c.m.painel_abrir.pronto()) return;
  std::string modo = nucleo::minusculas(cfg_texto(*c.cfg(), "painel_modo", "app"));
  // The hook and the mode are copied into the thread, which is detached so that opening the panel
  // does not hold up the console. The thread can outlive this call, so it must not use `c`.
  auto abrir = c.m.painel_abrir;
  nucleo::iniciar_thread("painel-abrir", [abrir, modo] { abrir(modo); }).detach();
}

// Everything typed after the word becomes the reason, which may be empty.
void w_reiniciar(Chamada& c) { c.iniciar(c.m.reiniciar_programa(c.juntar()), "reiniciar_programa"); }

// The order matters: the closing diary entry comes first, then the game's messages are switched
// back on, and ending the process is the last step because nothing after it would run.
void w_sair(Chamada& c) {
  c.m.diario_final();
  auto cfg = c.cfg();
  // The two game rules are touched only when the program is set to silence command messages, which
  // is also assumed when the key is missing.
  if (cfg_verdade(*cfg, "silenciar_comandos", true)) {
    // Both closing commands go out together and share one short deadline: a game that never
    // answers cannot hold the exit for each command's own time-out.
    struct Fim {
      std::mutex m;
      std::condition_variable cv;
      int faltam = 2;
    };
    // Shared between this function and both threads, because the wait can run out while a thread
    // is still sending; the thread then still has a live counter and mutex to use. The sender, the
    // settings and the command are captured by value for the same reason.
    auto fim = std::make_shared<Fim>();
    auto enviar = c.m.enviar_jogo;
    for (const char* regra : {"sendCommandFeedback", "logAdminCommands"}) {
      std::string cmd = std::string("gamerule ") + regra + " true";
      nucleo::iniciar_thread("sair-jogo", [fim, enviar, cfg, cmd] {
        try {
          enviar(*cfg, cmd);
        } catch (...) {
          // The game may be closed; the program ends all the same.
        }
        std::lock_guard lk(fim->m);
        // Counted down after the try block, so a command that threw also counts as done and a
        // closed game does not use up the whole deadline.
        --fim->faltam;
        fim->cv.notify_all();
      }).detach();
    }
    std::unique_lock lk(fim->m);
    // The condition is tested under the lock before waiting, so threads that finished earlier are
    // not missed. It stops at zero or at `prazo_sair`, whichever comes first.
    fim->cv.wait_for(lk, c.m.prazo_sair, [&] { return fim->faltam == 0; });
  }
  c.m.sair_processo(0);
}

// -- viewers, gifts, tests

void w_seguir(Chamada& c) {
  // The argument exists because the chain lets `seguir` in only with at least one; the same
  // `um_arg` condition covers `teste` and `presente`.
  bool novo = c.st.add_follower(c.args[0]);
  c.log(c.args[0] + " " + (novo ? "entrou na lista de seguidores" : "já estava na lista"));
}

void w_seguidores(Chamada& c) {
  c.log("Seguidores na lista: " + n_(static_cast<long long>(c.st.followers.size())) +
        " (arquivo: seguidores.txt)");
}

// The lower-cased name serves as the user's id and the typed one as the display name: `chat Ana
// quero pedra` calls on_chat with "ana", "Ana" and "quero pedra".
void w_chat(Chamada& c) { c.st.on_chat(nucleo::minusculas(c.args[0]), c.args[0], c.juntar(1)); }

// Sends the text as a comment from a fixed console user, with a fourth argument that w_chat leaves
// at its default.
void w_teste(Chamada& c) { c.st.on_chat("console", "Console", c.juntar(), true); }

void w_presente(Chamada& c) {
  // Coins and repetitions are optional and count as 1 when missing: `presente Ana 10 3` means 10
  // coins, 3 times. Both are read before on_gift is called, so a bad second number leaves no
  // half-done gift.
  std::int64_t moedas = c.args.size() > 1 ? inteiro_do_argumento(c.args[1]) : 1;
  std::int64_t vezes = c.args.size() > 2 ? inteiro_do_argumento(c.args[2]) : 1;
  c.st.on_gift(nucleo::minusculas(c.args[0]), c.args[0], moedas, vezes);
}

void w_creditos(Chamada& c) {
  std::string user = nucleo::minusculas(c.args[0]);
  // The amount may be negative, as in `creditos Ana -5`. The total in the answer is read back
  // under the same lower-cased name that received the credits.
  c.st.add_credits(user, inteiro_do_argumento(c.args[1]));
  c.log(c.args[0] + " agora tem " + n_(c.st.credits.valor(user)) + " créditos");
}

// Skips the word "seguidor" itself; without a name the text passed on is empty.
void w_simular_seguidor(Chamada& c) { c.m.simular_seguidor(c.juntar(1)); }

// Builds the message of a gift event and hands it to handle_message as JSON text, so the
// simulation takes the road of an incoming message and does not call the gift code directly. The
// chain has already made sure that the first argument is all digits and that a gift name follows.
void w_simular_presente(Chamada& c) {
  std::string nome = c.juntar(1);
  // Seeded once and kept between calls. The number it draws goes into `msgId`, so repeating the
  // same simulation will hardly ever produce the same message id.
  static std::mt19937_64 sorteio{std::random_device{}()};
  std::uniform_int_distribution<long long> msg(0, 1000000000);
  nucleo::json ev = {{"event", "gift"},
                     {"data",
                      {{"uniqueId", "teste"},
                       {"nickname", "Teste"},
                       {"giftName", nome},
                       {"diamondCount", *ler_inteiro_cmd(c.args[0])},
                       {"repeatCount", 1},
                       {"giftType", 2},
                       {"msgId", "sim" + n_(msg(sorteio))}}}};
  nucleo::EstiloJson estilo = nucleo::ESTILO_MENSAGEM;
  estilo.ascii = false;
  c.log("[simulação] presente '" + nome + "' de " + c.args[0] +
        " moedas, igual ao que chega da live");
  c.m.handle_message(nucleo::dumps(ev, estilo));
}

void w_acoes(Chamada& c) {
  MapaAcoes acoes = c.m.load_actions();
  if (acoes.vazio()) return c.log("Nenhuma ação no acoes_presentes.txt.");
  // The map can lead to one action through several keys, so the actions already listed are
  // remembered by address; each is shown once, with its aliases on the same line. The addresses
  // stay valid because `acoes` holds the actions throughout the loop.
  std::unordered_set<const Acao*> vistas;
  for (const auto& [chave, acao] : acoes) {
    // Skips empty entries and actions that were already listed under another key.
    if (!acao || !vistas.insert(acao.get()).second) continue;
    std::string nomes = acao->nome;
    for (const auto& a : acao->apelidos) nomes += " | " + a;
    std::string l = "[" + nomes + "] " + n_(static_cast<long long>(acao->linhas.size())) + " comando(s)";
    if (!acao->opcoes.empty())
      l += " + sorteio de " + n_(static_cast<long long>(acao->opcoes.size())) + " opções";
    if (acao->repetir) l += " (repete pela quantidade)";
    c.log(l);
  }
}

// Runs the action of a gift by its name, as a test. A trailing #N picks a single option of the
// draw; without it the loaded action runs as it is.
void w_acao(Chamada& c) {
  std::string nome = c.juntar();
  std::optional<std::int64_t> opcao;
  // Splits "Rosa #2" into "Rosa" and "2"; the blank before # is optional. Only a number at the
  // very end counts, so "a#1#2" gives the name "a#1" and option 2.
  static const nucleo::Regex com_opcao("^(.*?)\\s*#([0-9]+)$", nucleo::Regex::PONTO_TUDO);
  if (auto mt = com_opcao.search(nome)) {
    opcao = ler_inteiro_cmd(mt->grupo(2));
    nome = nucleo::strip(mt->grupo(1));
  }
  std::shared_ptr<Acao> acao = c.m.find_action(*c.cfg(), nome);
  if (!acao) return c.recusar("Não achei a ação '" + nome + "'. Digite 'acoes' para ver as que existem.");
  std::shared_ptr<const Acao> rodar = acao;
  if (opcao) {
    const auto total = static_cast<std::int64_t>(acao->opcoes.size());
    // Options are counted from 1 for the person typing. An action without a draw has a total of 0,
    // so any #N is answered with this text, and so is a number too long for 64 bits, which was
    // held at the limit.
    if (*opcao < 1 || *opcao > total)
      return c.log("A ação '" + acao->nome + "' tem " + n_(total) +
                   " opção(ões) de sorteio; não existe a número " + n_(*opcao) + ".");
    // A copy with only that option; the loaded action stays as it is.
    auto copia = std::make_shared<Acao>(*acao);
    // The typed number starts at 1 and the vector at 0: #2 takes index 1.
    Opcao escolhida = acao->opcoes[static_cast<std::size_t>(*opcao - 1)];
    // The option is now the only one in the draw, so it gets a plain weight whatever it had in the
    // file. The copy keeps the action's fixed commands, and they remain part of what runs.
    escolhida.peso = 1.0;
    copia->opcoes = {escolhida};
    rodar = copia;
  }
  // The work goes on as a task after this word returns; it is handed a shared pointer, because the
  // local ones end here.
  c.iniciar(c.m.run_action(rodar, "Teste", "teste", nome), "acao");
}

void w_refazer(Chamada& c) { c.m.refazer_evento(*ler_inteiro_cmd(c.args[0])); }

void w_medir(Chamada& c) {
  // Measures 3 times when the argument is missing or is not made of digits; `medir 5` passes 5.
  long long n = so_digitos(c.args.empty() ? "" : c.args[0]) ? *ler_inteiro_cmd(c.args[0]) : 3;
  c.iniciar(c.m.medir(n), "medir");
}

// -- world, protection, services

void w_celular(Chamada& c) { c.m.cmd_celular(c.args); }
// The words of this group pass their arguments on to a function of the table. Those that return an
// awaitable go through iniciar and continue as named tasks, so the console does not wait for them.
void w_proteger(Chamada& c) { c.iniciar(c.m.cmd_proteger(c.args), "proteger"); }
void w_mundo_opcao(Chamada& c) {
  // Drops the leading "opcao", so `mundo opcao tipo vasto` reaches cmd_mundo_opcao with "tipo" and
  // "vasto". It shares the same answer `r`, which is how the lines written there still reach the
  // caller. The typed rest of the line is not handed on.
  Chamada resto{c.m, c.st, c.cmd, {c.args.begin() + 1, c.args.end()}, c.r, c.origem};
  cmd_mundo_opcao(resto);
}
void w_mundo(Chamada& c) { c.iniciar(c.m.cmd_mundo(), "mundo"); }
void w_livepix(Chamada& c) { c.m.cmd_livepix(c.args); }
void w_zonas(Chamada& c) { c.m.show_zones(*c.cfg()); }
void w_verificar(Chamada& c) { c.iniciar(c.m.cmd_verificar(), "verificar"); }
void w_chunk(Chamada& c) { c.iniciar(c.m.cmd_chunk(), "chunk"); }

void w_desproteger(Chamada& c) {
  std::string a = c.arg(0);
  if (a == "todas" || a == "tudo") {
    // Replaces the whole value with an empty list, which also works when the key was missing or
    // held something else.
    c.mudar([](JsonCmd& cfg) { cfg["zonas_protegidas"] = JsonCmd::array(); });
    return c.log("Todas as zonas protegidas foram removidas.");
  }
  auto cfg = c.cfg();
  std::size_t total = 0;
  // A missing key, or one that is not a list, counts as no zones; every number is then refused and
  // the edit below never indexes into it.
  if (cfg->contains("zonas_protegidas") && (*cfg)["zonas_protegidas"].is_array())
    total = (*cfg)["zonas_protegidas"].size();
  auto n = nucleo::ler_inteiro(c.args[0]);
  // The tests run from left to right: zero and negative numbers are gone before the cast to
  // unsigned, where -1 would turn into a huge value.
  if (!n || *n < 1 || static_cast<std::uint64_t>(*n) > total)
    return c.recusar_uso("Use: desproteger <numero da lista 'zonas'>   ou   desproteger todas");
  JsonCmd removida;
  c.mudar([&](JsonCmd& cfg) {
    auto& lista = cfg["zonas_protegidas"];
    // Copied out before the erase, because the confirmation still needs the zone's name
    // afterwards.
    removida = lista[static_cast<std::size_t>(*n - 1)];
    lista.erase(static_cast<std::size_t>(*n - 1));
  });
  // A zone without a name is reported as "None".
  std::string nome = removida.is_object() && removida.contains("nome")
                         ? nucleo::str_python(removida["nome"])
                         : std::string("None");
  c.log("Zona removida: " + nome);
}

// -- diary and diagnostics

void w_marcar(Chamada& c) {
  std::string texto = c.args.empty() ? "(sem texto)" : c.juntar();
  // The last events are collected before the mark is written, so they describe what led up to it.
  std::vector<std::string> ult = ULTIMOS.ultimos(5);
  std::string eventos;
  for (std::size_t i = 0; i < ult.size(); ++i) eventos += (i ? " ; " : "") + ult[i];
  if (eventos.empty()) eventos = "nenhum";
  // Taken before writing and compared afterwards: a higher count of lost entries is how this word
  // learns that the line did not reach the file.
  const std::uint64_t perdidas = entradas_perdidas();
  {
    // The marked line is what the word is for: the panel's box must not take it for a failure.
    CapturaConsole::DeProposito proposito;
    diario("MARCA", "VOCÊ MARCOU: " + texto + "  | últimos eventos: " + eventos, true);
  }
  if (entradas_perdidas() != perdidas) {
    // "Anotado" would name a line the file does not hold.
    const std::string falhou =
        "Não consegui anotar no registro.txt: o disco não aceitou a gravação (veja se há espaço livre). "
        "O momento ficou só no quadro de problemas do painel.";
    c.imprimir(falhou);
    // This entry lies outside the DeProposito block on purpose: unlike the mark itself, a failed
    // write may be shown as a problem.
    diario("MARCA", falhou, true);
    return;
  }
  c.imprimir("Anotado no registro.");
}

void w_registro(Chamada& c) {
  std::error_code ec;
  // The error code form does not throw: when the size cannot be read, for instance because the
  // file does not exist yet, the answer shows 0 KB. A file of 3072 bytes shows 3 KB.
  auto bytes = std::filesystem::file_size(LOG_PATH, ec);
  double kb = ec ? 0.0 : static_cast<double>(bytes) / 1024.0;
  c.log("Registro completo (copie e mande este): " + LOG_PATH.string() + "  (" +
        n_(nucleo::arredondar(kb)) + " KB)");
  c.log("Só os problemas (menor): " + PROBLEMAS_PATH.string());
  c.log("Registros das vezes anteriores: " + REGISTROS_DIR.string());
}

void w_problemas(Chamada& c) {
  // The file is written before the summary is printed, so it already exists when the last line
  // names its path.
  escrever_problemas();
  for (const auto& l : diario_resumo(false, false)) c.imprimir(l);
  c.imprimir("Gravado em " + PROBLEMAS_PATH.string());
}

#ifdef _WIN32
constexpr const char* EXEMPLO_PASTA_JOGO = "C:\\Users\\voce\\AppData\\Roaming\\.minecraft";
#else
constexpr const char* EXEMPLO_PASTA_JOGO = "/home/voce/.minecraft";
#endif

void w_mclog(Chamada& c) {
  if (!c.args.empty()) {
    // A path with blanks arrives in pieces and is joined again, and the quotes around a pasted
    // path are removed before it is stored.
    std::string pasta = nucleo::strip(c.juntar(), "\"");
    c.mudar([&](JsonCmd& cfg) { cfg["pasta_logs_minecraft"] = pasta; });
    // Asked for after the change, so that the new search can find the new folder in the settings.
    c.m.mclog_procurar_de_novo();
    return c.log("Pasta do Minecraft salva: " + pasta + " (procurando o logs/latest.log nela...)");
  }
  auto atual = c.m.mclog_atual();
  // The first part of the pair is the log file being read and the second the folder that holds
  // `crash-reports`. With no log found yet, the answer below explains how to give the folder.
  if (atual && !atual->first.empty()) {
    std::filesystem::path crash = std::filesystem::path(atual->second) / "crash-reports";
    return c.imprimir("Lendo o log do Minecraft: " + atual->first + "\nCrash-reports em: " +
                      crash.string() + "\nAté agora: " + n_(EST.ler("mc_erro")) + " erros, " +
                      n_(EST.ler("mc_aviso")) + " avisos, " + n_(EST.ler("mc_crash")) +
                      " crashes, " + n_(EST.ler("mc_queda")) + " quedas do mod");
  }
  c.imprimir(std::string("Ainda NÃO achei a pasta de logs do Minecraft. Digite: mclog <pasta do jogo> (a pasta "
                         "que tem 'logs' dentro, ex.: mclog ") + EXEMPLO_PASTA_JOGO + ")");
}

void w_instalarmod(Chamada& c) {
  auto [ok, texto] = c.m.instalar_mod_corrigido(*c.cfg());
  c.log((ok ? "OK: " : "NÃO FOI POSSÍVEL: ") + texto);
}

// ---- the chain -----------------------------------------------------------------------------------

using Ramo = void (*)(Chamada&);
using Condicao = bool (*)(const Chamada&);

// One row of the chain: the spellings of a word, a further test on its arguments or on the table,
// and the function that does the work. Both the word and the test must match for the row to be
// taken.
struct Entrada {
  std::vector<std::string_view> palavras;
  Condicao condicao;
  Ramo ramo;
};

bool sempre(const Chamada&) { return true; }
bool um_arg(const Chamada& c) { return !c.args.empty(); }
bool liga(const Chamada& c) { return palavra_liga(c.arg(0)).has_value(); }
// Checks just the first argument; a missing one is passed as empty text and fails.
bool digitos(const Chamada& c) { return so_digitos(c.args.empty() ? "" : c.args[0]); }

// The rows are tried from top to bottom and the first match wins, so the narrower row must come
// first: `exigir seguir` stands above `exigir` with any argument, and `mundo opcao` above plain
// `mundo`. The position, counted from 1, is reported in `entrada`, so inserting a row shifts the
// numbers of those after it. Rows that test a member of the table keep an empty function from
// being called; the word then counts as not understood.
const std::vector<Entrada>& CADEIA() {
  static const std::vector<Entrada> cadeia = {
      {{"ajuda"}, sempre, w_ajuda},                                                        // 1
      {{"status"}, sempre, w_status},                                                      // 2
      {{"profundidade"}, um_arg, cmd_profundidade},                                        // 3
      {{"bedrock", "ate_a_bedrock", "fundo"}, liga, cmd_bedrock},                          // 4
      {{"modo"}, [](const Chamada& c) { return c.arg(0) == "relevo" || c.arg(0) == "coluna"; },
       cmd_modo},                                                                          // 5
      {{"acima"}, um_arg, cmd_acima},                                                      // 6
      {{"repetidos", "repeticao"}, um_arg, cmd_repetidos},                                 // 7
      {{"cooldown"}, um_arg, cmd_cooldown},                                                // 8
      {{"intervalo"}, um_arg, cmd_intervalo},                                              // 9
      {{"exigir"}, [](const Chamada& c) { return c.arg(0) == "seguir"; }, cmd_exigir_seguir},  // 10
      {{"prioridade"},
       [](const Chamada& c) { return c.arg(0) == "seguidor" || c.arg(0) == "seguidores"; },
       cmd_prioridade_seguidor},                                                           // 11
      {{"seguir"}, um_arg, w_seguir},                                                      // 12
      {{"seguidores"}, sempre, w_seguidores},                                              // 13
      {{"exigir"}, um_arg, cmd_exigir},                                                    // 14
      {{"limpar"}, sempre, w_limpar},                                                      // 15
      {{"resetfila", "reiniciarfila"}, sempre, w_resetfila},                               // 16
      {{"painel"}, sempre, w_painel},                                                      // 17
      {{"celular"}, [](const Chamada& c) { return bool(c.m.cmd_celular); }, w_celular},    // 18
      {{"nick"}, sempre, w_nick},                                                          // 19
      {{"pausar"}, sempre, w_pausar},                                                      // 20
      {{"retomar"}, sempre, w_retomar},                                                    // 21
      {{"proteger"}, [](const Chamada& c) { return bool(c.m.cmd_proteger); }, w_proteger},  // 22
      {{"mundo", "criarmundo", "novomundo"},
       [](const Chamada& c) {
         // Typed with or without accents, in the singular or the plural.
         std::string a = c.arg(0);
         return a == "opcao" || a == "opção" || a == "opcoes" || a == "opções";
       },
       w_mundo_opcao},                                                                     // 23
      {{"mundo", "criarmundo", "novomundo"}, [](const Chamada& c) { return bool(c.m.cmd_mundo); },
       w_mundo},                                                                           // 24
      {{"livepix"}, [](const Chamada& c) { return bool(c.m.cmd_livepix); }, w_livepix},    // 25
      {{"bloco"}, um_arg, cmd_bloco},                                                      // 26
      {{"idiomas", "idioma"}, sempre, cmd_idiomas},                                        // 27
      {{"morte", "aomorrer"}, sempre, cmd_morte},                                          // 28
      {{"reiniciar", "reinicie"}, [](const Chamada& c) { return bool(c.m.reiniciar_programa); },
       w_reiniciar},                                                                       // 29
      {{"iniciar"}, sempre, w_iniciar},                                                    // 30
      {{"instalarmod", "instalar-mod"}, sempre, w_instalarmod},                            // 31
      {{"foguetes"}, liga, cmd_foguetes_liga},                                             // 32
      {{"combo"}, liga, cmd_combo},                                                        // 33
      {{"foguetes"}, digitos, cmd_foguetes_numero},                                        // 34
      {{"kit"}, sempre, cmd_kit},                                                          // 35
      {{"caes", "cachorros", "caes_seguem"}, sempre, cmd_caes},                            // 36
      {{"zonas"}, [](const Chamada& c) { return bool(c.m.show_zones); }, w_zonas},         // 37
      {{"desproteger"}, um_arg, w_desproteger},                                            // 38
      {{"end"}, [](const Chamada& c) { return c.arg(0) == "bloquear" || c.arg(0) == "liberar"; },
       cmd_end},                                                                           // 39
      {{"verificar"}, [](const Chamada& c) { return bool(c.m.cmd_verificar); }, w_verificar},  // 40
      {{"acoes"}, sempre, w_acoes},                                                        // 41
      {{"refazer"}, [](const Chamada& c) { return digitos(c) && bool(c.m.refazer_evento); },
       w_refazer},                                                                         // 42
      {{"acao"}, [](const Chamada& c) { return um_arg(c) && bool(c.m.run_action); }, w_acao},  // 43
      {{"simular"},
       [](const Chamada& c) {
         // Cannot clash with the other `simular` row, which wants digits as its first argument.
         return (c.arg(0) == "seguidor" || c.arg(0) == "seguir") && bool(c.m.simular_seguidor);
       },
       w_simular_seguidor},                                                                // 44
      {{"simular"},
       [](const Chamada& c) { return c.args.size() >= 2 && digitos(c) && bool(c.m.handle_message); },
       w_simular_presente},                                                                // 45
      {{"medir"}, sempre, w_medir},                                                        // 46
      {{"chunk"}, [](const Chamada& c) { return bool(c.m.cmd_chunk); }, w_chunk},          // 47
      {{"chat"}, [](const Chamada& c) { return c.args.size() >= 2; }, w_chat},             // 48
      {{"teste"}, um_arg, w_teste},                                                        // 49
      {{"presente"}, um_arg, w_presente},                                                  // 50
      {{"creditos"}, [](const Chamada& c) { return c.args.size() == 2; }, w_creditos},     // 51
      {{"marcar", "m"}, sempre, w_marcar},                                                 // 52
      {{"registro"}, sempre, w_registro},                                                  // 53
      {{"problemas"}, sempre, w_problemas},                                                // 54
      {{"mclog"}, sempre, w_mclog},                                                        // 55
      {{"sair"}, sempre, w_sair},                                                          // 56
  };
  return cadeia;
}

// The program's own parts for every member the caller left empty and that has one.
void completar(MesaComandos& m) {
  // Only empty members are filled, so a caller can supply its own functions and calling this again
  // changes nothing. The defaults below keep references to the state and a pointer to the
  // settings; both must live as long as the table is used.
  State& st = m.state;
  if (!m.log) m.log = [](std::string_view t) { principal::log(t); };
  if (!m.imprimir)
    m.imprimir = [](std::string_view t) {
      std::cout << t << '\n';
      std::cout.flush();
    };
  if (!m.salvar_config) m.salvar_config = [](const JsonCmd& cfg) { save_config(cfg); };
  if (!m.iniciar_tarefa)
    m.iniciar_tarefa = [&st](nucleo::awaitable<void> aw, std::string nome) {
      // The task is registered in the state's own task list under the given name.
      nucleo::spawn(std::move(aw), &st.tasks, std::move(nome));
    };
  if (!m.iniciar_agora)
    m.iniciar_agora = [&st](std::string origem) {
      DependenciasInicio d;
      d.nick_pendente = [] { return SETUP.nick(); };
      return iniciar_agora(alvo_inicio(st), std::move(origem), d);
    };
  if (!m.enviar_jogo) m.enviar_jogo = enviar_jogo;
  if (!m.diario_final) m.diario_final = [] { principal::diario_final(); };
  if (!m.sair_processo) m.sair_processo = [](int s) { nucleo::sair_agora(s); };
  nucleo::Configuracao* config = &m.config;
  if (!m.load_actions)
    m.load_actions = [config] {
      // The settings are read at each call and not when the member is filled, so the choice of
      // action file follows later changes.
      return principal::load_actions(acoes_arquivo(*config->ler(), ACOES_PATH, ACOES_BEDROCK_PATH));
    };
  if (!m.find_action)
    m.find_action = [](const JsonCmd& cfg, const std::string& nome) {
      // Held in a local until the search ends, so the translation table it points to cannot go
      // away during the call.
      auto foto = CAT().foto();
      return principal::find_action(cfg, acoes_arquivo(cfg, ACOES_PATH, ACOES_BEDROCK_PATH), *foto->trad, nome);
    };
  if (!m.medir) m.medir = [&st](long long n) { return principal::medir(st, n); };
  if (!m.dar_kit) m.dar_kit = [&st] { return principal::dar_kit(st); };
  if (!m.resolver_bloco)
    // One typed name or id, read by the vocabulary's resolver: an id typed exactly is that id
    // ("snow" is snow, not the dictionary's snow_block), and "minecraft:" is taken off.
    m.resolver_bloco = [&st](const std::string& t) {
      // The mapping and the names are taken from this one dictionary. The fuzzy search is passed
      // along as a function, for the resolver to use when it needs it.
      auto dic = st.dicionario();
      return vocabulario::resolver_bloco(dic->mapping, dic->names, t,
                                         [&st](const std::string& k) { return st.fuzzy_block(k); });
    };
}

}  // namespace

static Resposta despachar_palavra(MesaComandos& mesa, Chamada& c, Resposta& r);

// Runs one typed line and returns what was said and which row handled it. The first word, in lower
// case, is the command; the others keep their typed case, and `resto` keeps the text after the
// command with its inner spacing. Exceptions other than a refused change go on to the caller.
Resposta handle_console(MesaComandos& mesa, std::string_view linha, Origem origem) {
  Resposta r;
  // 1-2.
  const std::string limpa = nucleo::strip(linha);
  std::vector<std::string> palavras = nucleo::split(limpa);
  // A blank line does nothing and gives an untouched answer, before the table is completed.
  if (palavras.empty()) return r;
  completar(mesa);
  // The first word starts the stripped line.
  Chamada c{mesa, mesa.state, nucleo::minusculas(palavras[0]),
            std::vector<std::string>(palavras.begin() + 1, palavras.end()), r, origem,
            nucleo::strip(std::string_view(limpa).substr(palavras[0].size()))};
  // Settings closed after a restore: a word that would change them says why, and nothing else.
  try {
    return despachar_palavra(mesa, c, r);
  } catch (const nucleo::MudancaRecusada& e) {
    // The line goes into the same `r` that is returned next, together with the row number already
    // set there.
    c.log(e.what());
    return r;
  }
}

static Resposta despachar_palavra(MesaComandos& mesa, Chamada& c, Resposta& r) {
  // 3. Modules first; the help always stays ours.
  if (c.cmd != "ajuda" && mesa.modulos_comando(c.cmd, c.args)) {
    // A module that takes the word ends the search, so it can replace a word of the chain. The
    // negative numbers mark answers that came from no row: -1 for a module and -2 for a test word
    // while the run is stopped.
    r.entrada = -1;
    return r;
  }
  // 4.
  if (TESTE.count(c.cmd) && !mesa.state.iniciado) {
    r.entrada = -2;
    c.log("O programa está PARADO: clique em Iniciar no painel (ou digite: iniciar) antes de testar.");
    return r;
  }
  // 5.
  const auto& cadeia = CADEIA();
  for (std::size_t i = 0; i < cadeia.size(); ++i) {
    const Entrada& e = cadeia[i];
    bool palavra = false;
    for (auto p : e.palavras) palavra = palavra || p == c.cmd;
    // A known word whose condition fails does not end the search, because a later row may want the
    // same word with other arguments: `foguetes 3` fails the yes/no row and is taken by the
    // numeric one.
    if (!palavra || !e.condicao(c)) continue;
    // Set before the function runs, so a word cut short by a failed save or a refused change still
    // reports its row.
    r.entrada = static_cast<int>(i + 1);
    try {
      // A failed save has already been told by mudar, so nothing is added here and the answer is
      // returned as usual.
      e.ramo(c);
    } catch (const SalvarFalhou&) {
    }
    return r;
  }
  // 6.
  c.imprimir(NAO_ENTENDIDO);
  // Both an unknown word and a known one with unfit arguments, such as `seguir` without a name,
  // end here, with `entrada` left at its starting value.
  return r;
}

// Starts a task through the table from outside a word. The table is completed first because
// iniciar_tarefa may still be empty when no command has run yet.
void spawn(MesaComandos& mesa, nucleo::awaitable<void> coro, std::string nome) {
  completar(mesa);
  mesa.iniciar_tarefa(std::move(coro), std::move(nome));
}

// ---- the program's table -------------------------------------------------------------------------

namespace {
std::shared_ptr<MesaComandos>& mesa_global() {
  // Created on first use, so it does not depend on the order in which global objects are set up.
  // It stays null until definir_mesa_comandos is called.
  static std::shared_ptr<MesaComandos> m;
  return m;
}
}  // namespace

void definir_mesa_comandos(std::shared_ptr<MesaComandos> mesa) { mesa_global() = std::move(mesa); }
std::shared_ptr<MesaComandos> mesa_comandos() { return mesa_global(); }

void executar_linha(const std::string& linha, Origem origem) {
  // A copy of the shared pointer, which keeps this table alive until the line is done even if
  // another one is set meanwhile.
  auto mesa = mesa_global();
  if (!mesa) {
    // Before the table exists a real command gets this notice, while a blank line stays silent.
    if (!nucleo::split(nucleo::strip(linha)).empty()) std::cout << "programa ainda iniciando" << std::endl;
    return;
  }
  try {
    // The returned answer is dropped: the lines have already gone out through the table's own log
    // and print functions.
    handle_console(*mesa, linha, origem);
  } catch (const std::exception&) {
    // What the loop's exception handler does with a failed posted call.
    diario_falha("EXCECAO", "erro interno: ");
  }
}

}  // namespace principal
