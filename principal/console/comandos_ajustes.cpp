// Settings words: each reads its value, brings numbers into range silently, stores the value,
// saves the settings and confirms what was stored. A value that cannot be read prints the word's
// usage text and changes nothing.
#include <algorithm>
#include <array>

#include "nucleo/numeros.hpp"
#include "principal/config/config.hpp"
#include "principal/console/comandos_chamada.hpp"

namespace principal {
namespace {

constexpr std::array<std::string_view, 4> SIM = {"sim", "s", "on", "true"};
constexpr std::array<std::string_view, 5> NAO = {"nao", "não", "n", "off", "false"};

// The comparison is exact and case-sensitive, so the word must already be in lower case, as
// Chamada::arg returns it. The length is a template parameter because the yes and no tables have
// different sizes.
template <std::size_t N>
bool na_tabela_de_palavras(const std::array<std::string_view, N>& lista, std::string_view w) {
  return std::find(lista.begin(), lista.end(), w) != lista.end();
}

// yes / no / neither, for the words that take "true" and "false" as well.
std::optional<bool> sim_ou_nao(std::string_view w) {
  if (na_tabela_de_palavras(SIM, w)) return true;
  if (na_tabela_de_palavras(NAO, w)) return false;
  return std::nullopt;
}

std::string inteiro_em_texto(std::int64_t n) { return nucleo::str_inteiro(n); }

// Stores one boolean key, saves, and logs the confirmation made from the stored value.
void guardar_bool(Chamada& c, const char* chave, bool valor, std::string_view prefixo,
                  std::string_view se_sim, std::string_view se_nao) {
  // The change comes before the log line because a failed save leaves the call here, so no
  // confirmation is written for a value that was not saved.
  c.mudar([&](JsonCmd& cfg) { cfg[chave] = valor; });
  c.log(std::string(prefixo) + std::string(valor ? se_sim : se_nao));
}

}  // namespace

void cmd_profundidade(Chamada& c) {
  // A missing argument is read as "", so the bare word ends in the usage text instead of indexing
  // an empty list.
  auto n = ler_inteiro_cmd(c.args.empty() ? "" : c.args[0]);
  if (!n) return c.recusar_uso("Use um número, ex.: profundidade 16");
  // Numbers too long for 64 bits arrive held at the limit, so the clamp turns a huge positive one
  // into PROFUNDIDADE_MAX instead of an error. Both the settings and the message use v, so the
  // player sees what was stored and not what was typed.
  std::int64_t v = std::clamp<std::int64_t>(*n, PROFUNDIDADE_MIN, PROFUNDIDADE_MAX);
  c.mudar([&](JsonCmd& cfg) { cfg["profundidade_abaixo"] = v; });
  c.log("Profundidade agora: " + inteiro_em_texto(v) + " blocos (vale já no próximo pedido, e fica salvo)");
}

// palavra_liga must recognise the word before this is called, because its result is dereferenced
// without a test. The same holds for cmd_foguetes_liga and cmd_combo.
void cmd_bedrock(Chamada& c) {
  bool v = *palavra_liga(c.arg(0));
  c.mudar([&](JsonCmd& cfg) { cfg["ate_a_bedrock"] = v; });
  // For "no" the answer quotes the depth that applies instead, read back from the settings, with
  // "24" as the text when that key is absent.
  std::string fim = v ? "SIM (vale já no próximo pedido)"
                      : "NÃO: só " + cfg_texto(*c.cfg(), "profundidade_abaixo", "24") +
                            " blocos para baixo (menos peso no jogo)";
  c.log("Trocar tudo até a bedrock (Overworld): " + fim);
}

// The word is stored as it comes, and whatever is not "relevo" is confirmed as COLUNA, so the
// choice of accepted words has to be made before this call.
void cmd_modo(Chamada& c) {
  std::string modo = c.arg(0);
  c.mudar([&](JsonCmd& cfg) { cfg["modo_blocos"] = modo; });
  c.log(std::string("Modo: ") +
        (modo == "relevo" ? "RELEVO (só troca os blocos que já existem; o formato do terreno fica)"
                          : "COLUNA (bloco reto do pé para baixo, enche até o ar)"));
}

// Needs at least one argument, because args[0] is read directly; the next three commands and
// cmd_foguetes_numero rely on the same. Here the floor is 0, so "acima -5" stores 0.
void cmd_acima(Chamada& c) {
  auto n = ler_inteiro_cmd(c.args[0]);
  if (!n) return c.recusar_uso("Use um número, ex.: acima 15");
  std::int64_t v = std::clamp<std::int64_t>(*n, 0, ACIMA_MAX);
  c.mudar([&](JsonCmd& cfg) { cfg["altura_relevo_acima"] = v; });
  c.log("Altura para cima agora: " + inteiro_em_texto(v) + " blocos (modo relevo; fica salvo)");
}

void cmd_repetidos(Chamada& c) {
  auto n = ler_inteiro_cmd(c.args[0]);
  if (!n) return c.recusar_uso("Use um número, ex.: repetidos 10   (0 = pode repetir o bloco à vontade)");
  // na_faixa takes the setting's key and works in double, so the value is cast there and back to
  // be stored as a whole number. Zero is a valid setting meaning no rule, which is why the message
  // has a separate text for it.
  const auto v = static_cast<std::int64_t>(na_faixa("blocos_repetidos_apos", static_cast<double>(*n)));
  c.mudar([&](JsonCmd& cfg) { cfg["blocos_repetidos_apos"] = v; });
  c.log("Bloco repetido: " + (v != 0 ? "só depois de " + inteiro_em_texto(v) + " outros blocos (fica salvo)"
                                     : std::string("LIBERADO (sem regra)")));
}

void cmd_cooldown(Chamada& c) {
  auto x = ler_decimal_cmd(c.args[0]);
  if (!x) return c.recusar_uso("Use um número, ex.: cooldown 60");
  // The message shows no decimals but the stored value keeps them: 12.3, if within range, is saved
  // as 12.3 and confirmed as 12.
  double v = na_faixa("cooldown_por_pessoa_segundos", *x);
  c.mudar([&](JsonCmd& cfg) { cfg["cooldown_por_pessoa_segundos"] = v; });
  c.log("Cooldown por pessoa agora: " + nucleo::fixo(v, 0) + " segundos (fica salvo)");
}

void cmd_intervalo(Chamada& c) {
  auto x = ler_decimal_cmd(c.args[0]);
  if (!x) return c.recusar_uso("Use um número, ex.: intervalo 10");
  double v = na_faixa("segundos_entre_pedidos", *x);
  c.mudar([&](JsonCmd& cfg) { cfg["segundos_entre_pedidos"] = v; });
  // Comparing the stored value with the typed one reveals whether na_faixa moved it; the note
  // about the range is added only then.
  c.log("Intervalo agora: " + nucleo::repr_real(v) + " segundos (fica salvo)" +
        (v != *x ? " (o valor pedido estava fora da faixa de 0 a " + std::to_string(static_cast<long long>(INTERVALO_MAX)) + ")" : ""));
}

// The value is argument 1 because argument 0 is still the word "seguir".
void cmd_exigir_seguir(Chamada& c) {
  auto v = sim_ou_nao(c.arg(1));
  if (!v) return c.recusar_uso("Use: exigir seguir sim   ou   exigir seguir nao");
  // Both keys change inside one edit, so they are saved together and no saved state shows the two
  // rules on at once. Answering "no" leaves the other rule as it was, so both may be off.
  c.mudar([&](JsonCmd& cfg) {
    cfg["exigir_seguir"] = *v;
    if (*v) cfg["prioridade_seguidor"] = false;  // the two rules exclude each other
  });
  c.log(std::string("Só seguidores: ") + (*v ? "SIM (a prioridade de seguidor foi desligada)"
                                             : "NÃO (qualquer pessoa do chat pode pedir)"));
}

// Mirror of cmd_exigir_seguir: switching this rule on switches the other off in the same edit. A
// change to one of the two commands needs its match in the other.
void cmd_prioridade_seguidor(Chamada& c) {
  auto v = sim_ou_nao(c.arg(1));
  if (!v) return c.recusar_uso("Use: prioridade seguidor sim   ou   prioridade seguidor nao");
  c.mudar([&](JsonCmd& cfg) {
    cfg["prioridade_seguidor"] = *v;
    if (*v) cfg["exigir_seguir"] = false;
  });
  c.log(std::string("Seguidor passa na frente da fila: ") +
        (*v ? "SIM (e 'só seguidores' foi desligado)" : "NÃO"));
}

void cmd_exigir(Chamada& c) {
  auto v = sim_ou_nao(c.arg(0));
  if (!v) return c.recusar_uso("Use: exigir sim   ou   exigir nao");
  guardar_bool(c, "exigir_presente", *v, "Presente obrigatório: ", "SIM",
               "NÃO (liberado para todo o chat)");
}

void cmd_morte(Chamada& c) {
  std::string w = c.arg(0);
  // "reiniciar" counts as yes because it names the effect itself; other words go through the usual
  // yes/no tables.
  std::optional<bool> v = w == "reiniciar" ? std::optional<bool>(true) : sim_ou_nao(w);
  if (!v)
    return c.imprimir(
        "Use: morte sim   (reinicia a fila quando você morre)   ou   morte nao");
  guardar_bool(c, "limpar_fila_ao_morrer", *v, "Reiniciar a fila quando você morre: ", "SIM", "NÃO");
}

// Touches the switch and not the count, so turning rockets off and on again brings back the number
// set earlier, which the message reads from the settings.
void cmd_foguetes_liga(Chamada& c) {
  bool v = *palavra_liga(c.arg(0));
  c.mudar([&](JsonCmd& cfg) { cfg["foguetes_compartilhar_ligado"] = v; });
  std::string estado = v ? "LIGADOS (" + cfg_texto(*c.cfg(), "foguetes_compartilhar", "1") +
                               " por compartilhamento)"
                         : std::string("DESLIGADOS");
  c.log("Foguetes por compartilhamento: " + estado + " (vale já no próximo; fica salvo)");
}

void cmd_combo(Chamada& c) {
  guardar_bool(c, "combo_repetir", *palavra_liga(c.arg(0)), "Repetir ações nos combos: ",
               "LIGADO (100 rosas = a ação 100 vezes, uma depois da outra) (fica salvo)",
               "DESLIGADO (a ação roda uma vez por envio, não importa a quantidade) (fica salvo)");
}

void cmd_foguetes_numero(Chamada& c) {
  // The number must be readable before this runs, as the result is dereferenced at once. There is
  // a ceiling of 20 but no floor: 50 becomes 20, while -3 stays -3 and is handled like 0 by the n
  // > 0 tests below.
  std::int64_t n = std::min<std::int64_t>(*ler_inteiro_cmd(c.args[0]), 20);
  c.mudar([&](JsonCmd& cfg) {
    if (n > 0) cfg["foguetes_compartilhar"] = n;  // 0 switches off and keeps the last count
    cfg["foguetes_compartilhar_ligado"] = n > 0;
  });
  c.log("Cada compartilhamento da live " +
        (n > 0 ? "solta agora " + inteiro_em_texto(n) + " foguete(s)"
               : std::string("não solta mais foguete (desligado)")) +
        " (vale já no próximo; fica salvo)");
}

// One word, two uses: with a switch word it sets the automatic kit and returns; with anything
// else, or nothing, it hands out a kit now and leaves the settings alone.
void cmd_kit(Chamada& c) {
  if (auto v = palavra_liga(c.arg(0))) {
    guardar_bool(c, "kit_ao_nascer", *v, "Kit ao renascer / entrar no mundo: ", "SIM", "NÃO");
    return;
  }
  // Told once the game has answered: a refused kit never reads as given.
  auto log = c.m.log;
  // The lambda captures nothing and takes what it needs as parameters, because parameters are kept
  // in the coroutine's own frame, while captures would die with the lambda object before the game
  // answers. For the same reason it gets a copy of the log function and no reference to c.
  c.iniciar([](nucleo::awaitable<std::optional<std::string>> dar, std::function<void(std::string_view)> log)
                -> nucleo::awaitable<void> {
              const auto recusa = co_await std::move(dar);
              // An empty result means the kit was given; a text is the reason it was refused.
              if (recusa) log("Kit NÃO saiu: " + *recusa + ".");
              else log("Kit entregue agora (só o que estava faltando). Para ligar/desligar o automático: kit sim | kit nao");
            }(c.m.dar_kit(), std::move(log)),
            "kit");
}

void cmd_caes(Chamada& c) {
  std::string w = c.arg(0);
  // "ligar" and "desligar" are tested by hand because the tables behind sim_ou_nao lack them,
  // while palavra_liga would not cover "true" and "false" as those tables do.
  std::optional<bool> v = w == "ligar" ? std::optional<bool>(true)
                          : w == "desligar" ? std::optional<bool>(false)
                                            : sim_ou_nao(w);
  if (!v)
    return c.imprimir(
        "Use: caes sim   (os cachorros do Duviv Ir vão com você ao End/Nether e voltam quando você "
        "morre)   ou   caes nao");
  guardar_bool(c, "caes_seguem", *v, "Cachorros acompanham você (End/Nether/morte): ", "SIM", "NÃO");
}

void cmd_end(Chamada& c) {
  // Only the exact word "bloquear" blocks; any other word, or none, opens the End.
  guardar_bool(c, "bloquear_end", c.arg(0) == "bloquear", "End: ",
               "BLOQUEADO (nenhum pedido troca blocos no End)",
               "LIBERADO (pedidos funcionam no End)");
}

}  // namespace principal
