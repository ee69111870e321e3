// The vocabulary of the Commands mode: its catalogue and word tables, the switches and limits, the
// readers of numbers, effects, enchantments, armour sets, mob variants, enchanted items and typed
// game commands, and the item data of give lines for either game family.
#include "programa/modos/comandos/comandos_logica.hpp"

#include <cmath>
#include <limits>
#include <map>
#include <set>

#include "nucleo/numeros.hpp"
#include "nucleo/regex.hpp"
#include "nucleo/semelhanca.hpp"
#include "nucleo/texto.hpp"
#include "programa/modos/comandos/comandos_logica_interno.hpp"

namespace programa::comandos_logica {

namespace DL = drops_logica;
namespace AL = aleatorio_logica;
using interno::juntar;
using interno::linha_de;
using interno::so_digitos;

// --- tables ------------------------------------------------------------------------------------------

const std::array<Comando, 22> COMANDOS = {{
    {"dar", "Dar item", "O item vai direto para o seu inventário (também encantado e armadura completa).", "64 diamantes · espada afiação 5 · armadura completa de diamante", "baixo", true},
    {"soltar", "Soltar item no chão", "O item cai no chão perto de você.", "spawnar 64 diamantes", "baixo", true},
    {"mob", "Fazer nascer mob", "Mobs nascem perto de você ('mobs' = mob aleatório).", "zumbi · mandar 5 creeper", "medio", true},
    {"tp", "Teleportar", "Sem número: lugar aleatório do mundo. Com coordenadas: vai para lá. 'N blocos': anda para a frente.", "tp · tp 100 70 -300", "medio", true},
    {"efeito", "Efeito", "Dá um efeito de poção (a lista de efeitos fica na sub-aba Efeitos).", "velocidade · efeito regeneração 30 2", "medio", true},
    {"limpar_itens", "Sumir com os itens do chão", "Apaga os itens soltos perto de você (128 blocos).", "limpar itens", "baixo", true},
    {"limpar_mobs", "Sumir com os mobs", "Apaga os mobs perto de você (64 blocos). Seus cachorros ficam.", "limpar mobs", "medio", true},
    {"tempo", "Mudar a hora", "Dia, noite, meio-dia ou meia-noite.", "dia · noite", "baixo", true},
    {"clima", "Mudar o clima", "Sol, chuva ou tempestade.", "chuva · sol · tempestade", "baixo", true},
    {"curar", "Curar", "Enche a vida.", "curar", "baixo", true},
    {"comida", "Matar a fome", "Enche a barra de comida.", "comida", "baixo", true},
    {"xp", "Dar níveis de XP", "Dá níveis de experiência (limite no painel).", "xp 10", "baixo", true},
    {"raio", "Cair um raio", "Um raio cai em cima de você.", "raio", "alto", true},
    {"fogo", "Pôr fogo", "Põe fogo no chão onde você está.", "fogo", "alto", true},
    {"gamemode", "Mudar o modo de jogo", "Criativo, sobrevivência, aventura ou espectador.", "criativo · sobrevivencia", "alto", false},
    {"limpar_inventario", "Limpar o inventário", "Apaga TUDO que você carrega.", "limpar inventario", "alto", false},
    {"void", "Apagar o chão (cair no void)", "Apaga os blocos embaixo de você até o fundo do mundo.", "void · cair no void", "alto", false},
    {"matar", "Matar o jogador", "Você morre na hora.", "matar", "alto", false},
    {"explodir", "Explodir", "Um TNT aceso nasce em cima de você.", "explodir", "alto", false},
    {"tirar_efeito", "Tirar efeitos", "Tira um efeito de você (ou todos).", "tirar efeitos · remover levitação", "baixo", true},
    {"tirar_item", "Tirar um item do inventário", "Some com um item que você carrega (ex.: a elytra).", "remover elytra · tirar arco", "alto", false},
    {"dimensao", "Ir para o Nether ou o End", "Leva você para outra dimensão, num lugar seguro.", "tp nether · tp end · tp mundo normal", "alto", false},
}};

// The key column is what tipos_ligados looks up under "comandos_tipos", and the table's order is
// the order of its answer. A row holds exactly three command slots, so a group with fewer is
// padded with empty strings that stand for no command.
const std::array<Tipo, 3> TIPOS = {{
    {"itens", "itens", {"dar", "soltar", "tirar_item"}},
    {"mobs", "mobs", {"mob", "", ""}},
    {"efeitos", "efeitos de poção", {"efeito", "tirar_efeito", ""}},
}};

// mob_ligado tests this list before it looks at the configuration, so an entry in "comandos_mobs"
// cannot switch these three on. Moving an id from here to MOBS_DESLIGADOS makes it configurable.
const std::array<std::string_view, 3> MOBS_FIXOS_PROIBIDOS = {"ender_dragon", "wither", "warden"};
// Off by default only: mob_ligado reaches this list when "comandos_mobs" has no entry for the mob,
// so a stored true wins over it.
const std::array<std::string_view, 9> MOBS_DESLIGADOS = {"giant",   "elder_guardian", "illusioner",
                                                         "ravager", "evoker",         "vindicator",
                                                         "ghast",   "zoglin",         "creeper"};
// Patterns matched against the item id by TesteId, which understands a leading "^" and a trailing
// "$" and takes the rest as literal text. "^structure_" turns off structure_block and
// structure_void; "command_block", with no anchor, also catches chain_command_block. Other regex
// syntax written here would be compared character by character. The length is repeated in
// testes_desligados, so both must change together.
const std::array<std::string_view, 19> ITENS_DESLIGADOS_PADRAO = {
    "command_block",   "^barrier$",       "^structure_",       "^jigsaw$",          "^debug_stick$",
    "^light$",         "^bedrock$",       "^end_portal",       "^spawner$",         "^reinforced_deepslate$",
    "^budding_amethyst$", "^petrified_",  "^knowledge_book$",  "^frogspawn$",       "^farmland$",
    "^dirt_path$",     "^chorus_plant$",  "^infested_",        "^player_head$"};

// Columns are key, default, minimum and maximum. Estado::num(chave) takes its range from the row,
// and padrao throws for a key that has none, so a new numeric setting needs its row before it is
// read.
const std::array<Padrao, 15> DEFAULTS = {{
    {"comandos_segundos", 5, 1, 300},
    {"comandos_cooldown_segundos", 20, 0, 600},
    {"comandos_fila_maxima", 30, 1, 500},
    {"comandos_por_pessoa", 1, 1, 20},
    {"comandos_validade_segundos", 120, 10, 3600},
    {"comandos_max_mobs", 10, 1, 200},
    {"comandos_max_itens", 64, 1, 2304},
    {"comandos_max_efeito_s", 120, 1, 3600},
    {"comandos_max_nivel", 5, 1, 255},
    {"comandos_max_xp", 30, 1, 1000},
    {"comandos_tp_raio", 3000, 100, 29999},
    {"comandos_tp_max", 29999, 100, 29999999},
    {"comandos_tp_blocos_max", 300, 1, 5000},
    {"comandos_max_encantamento", 10, 1, 255},
    {"comandos_max_encantados", 1, 1, 64},
}};

// Spelled lower case and without accents, because _separar_numeros lower-cases the text and runs
// tirar_acento before it searches for these words. A word added with an accent or a capital would
// not be found. "um" and "uma" are absent, so there they stay ordinary words and do not count as
// 1.
const std::array<NumPalavra, 35> _NUM_PALAVRA = {{
    {"dois", 2},   {"duas", 2},   {"tres", 3},     {"quatro", 4},  {"cinco", 5},      {"seis", 6},
    {"sete", 7},   {"oito", 8},   {"nove", 9},     {"dez", 10},    {"vinte", 20},     {"trinta", 30},
    {"cinquenta", 50}, {"cem", 100}, {"two", 2},   {"three", 3},   {"four", 4},       {"five", 5},
    {"six", 6},    {"seven", 7},  {"eight", 8},    {"nine", 9},    {"ten", 10},       {"twenty", 20},
    {"fifty", 50}, {"hundred", 100}, {"dos", 2},   {"cuatro", 4},  {"siete", 7},      {"ocho", 8},
    {"nueve", 9},  {"diez", 10},  {"veinte", 20},  {"cincuenta", 50}, {"cien", 100},
}};

// A row is the game id, its names and whether it is on when the configuration says nothing. Names
// are normalised before use and the first row to claim a spelling keeps it, so a repeat inside a
// row (such as "fome" in hunger) is harmless, while the same word in two rows would go to the
// upper one.
const std::array<Efeito, 40> EFEITOS = {{
    {"speed", {{"Velocidade", "Speed", "Velocidad", "rapido", "correr", "vel", "velo", "rapidez", "fast", "swiftness"}}, true},
    {"slowness", {{"Lentidão", "Slowness", "Lentitud", "lento", "devagar", "slow", "lentidao"}}, true},
    {"haste", {{"Pressa", "Haste", "Prisa", "minerar rapido", "presa", "preca", "pressa de mineracao", "hast", "minar rapido", "prisa minera"}}, true},
    {"mining_fatigue", {{"Fadiga de mineração", "Mining Fatigue", "Fatiga de minería", "fadiga", "cansaço de mineração", "cansaco", "cansaco de mineracao", "mineracao lenta"}}, true},
    {"strength", {{"Força", "Strength", "Fuerza", "forca", "str", "fuerza", "strong", "strength effect"}}, true},
    {"instant_health", {{"Cura instantânea", "Instant Health", "Salud instantánea", "instantaneo saude", "saude instantanea", "vida instantanea"}}, true},
    {"instant_damage", {{"Dano instantâneo", "Instant Damage", "Daño instantáneo", "dano"}}, false},
    {"jump_boost", {{"Super pulo", "Jump Boost", "Salto mejorado", "pulo", "pular alto", "super salto", "salto", "pulo alto", "super pular", "jump", "saltar"}}, true},
    {"nausea", {{"Náusea", "Nausea", "Náuseas", "enjoo", "nauseai", "nauseas", "tontura"}}, true},
    {"regeneration", {{"Regeneração", "Regeneration", "Regeneración", "regen", "regenera", "regenerar", "regeneracion"}}, true},
    {"resistance", {{"Resistência", "Resistance", "Resistencia", "resistencia", "res", "resist", "defesa", "defensa"}}, true},
    {"fire_resistance", {{"Resistência ao fogo", "Fire Resistance", "Resistencia al fuego", "resistencia a fogo", "resistencia de fogo", "anti fogo", "fire res", "fireres", "fire resist", "resistencia al fuego", "anti fuego"}}, true},
    {"water_breathing", {{"Respiração aquática", "Water Breathing", "Respiración acuática", "respirar agua", "respirar debaixo dagua", "water breath", "respiracion"}}, true},
    {"invisibility", {{"Invisibilidade", "Invisibility", "Invisibilidad", "invisivel", "invis", "invisible"}}, true},
    {"blindness", {{"Cegueira", "Blindness", "Ceguera", "cego", "ciego", "blind", "cegueira"}}, true},
    {"night_vision", {{"Visão noturna", "Night Vision", "Visión nocturna", "visao", "vision nocturna", "night vision", "visao noturna"}}, true},
    {"hunger", {{"Fome", "Hunger", "Hambre", "fome", "hambre", "hungry"}}, true},
    {"weakness", {{"Fraqueza", "Weakness", "Debilidad", "weak", "debil", "fraco"}}, true},
    {"poison", {{"Veneno", "Poison", "envenenado", "envenenar", "envenenada", "envenenadas"}}, true},
    {"wither", {{"Wither", "Decomposição", "Descomposición", "murchar", "efeito wither"}}, false},
    {"health_boost", {{"Vida extra", "Health Boost", "Salud mejorada"}}, true},
    {"absorption", {{"Absorção", "Absorption", "Absorción", "abs", "absorcion", "absorcao", "coracao amarelo"}}, true},
    {"saturation", {{"Saturação", "Saturation", "Saturación"}}, true},
    {"glowing", {{"Brilho", "Glowing", "Resplandor", "brilhar", "brillo", "glow", "brilhante"}}, true},
    {"levitation", {{"Levitação", "Levitation", "Levitación", "voar", "flutuar", "levitate", "levitar", "levita", "flotar"}}, true},
    {"luck", {{"Sorte", "Luck", "Suerte"}}, true},
    {"unluck", {{"Azar", "Bad Luck", "Mala suerte"}}, true},
    {"slow_falling", {{"Queda lenta", "Slow Falling", "Caída lenta", "paraquedas", "slow fall", "slowfall", "caida lenta"}}, true},
    {"conduit_power", {{"Poder do conduíte", "Conduit Power", "Poder del conducto"}}, true},
    {"dolphins_grace", {{"Graça do golfinho", "Dolphin's Grace", "Gracia del delfín", "golfinho"}}, true},
    {"darkness", {{"Escuridão", "Darkness", "Oscuridad", "escuro", "oscuro", "dark"}}, true},
    {"bad_omen", {{"Mau agouro", "Bad Omen", "Mal presagio", "mal pressagio", "mau pressagio", "pressagio", "mal agouro"}}, false},
    {"hero_of_the_village", {{"Herói da vila", "Hero of the Village", "Héroe de la aldea"}}, true},
    {"breath_of_the_nautilus", {{"Respiração do Náutilo", "Breath of the Nautilus", "Aliento del nautilo"}}, true},
    {"infested", {{"Infestação", "Infested", "Infestación", "infestado"}}, true},
    {"oozing", {{"Pegajosidade", "Oozing", "Mucosidad", "gosma", "slime"}}, true},
    {"raid_omen", {{"Presságio de Invasão", "Raid Omen", "Presagio de invasión"}}, false},
    {"trial_omen", {{"Presságio de Desafio", "Trial Omen", "Presagio de desafío"}}, true},
    {"weaving", {{"Tecelagem", "Weaving", "Tejedura", "teia"}}, true},
    {"wind_charged", {{"Ventania", "Wind Charged", "Cierzo", "vento"}}, true},
}};

// The last seven rows of EFEITOS. An id here must be spelled exactly as in that table.
const std::array<std::string_view, 7> EFEITOS_SO_26 = {"breath_of_the_nautilus", "infested", "oozing", "raid_omen",
                                                        "trial_omen", "weaving", "wind_charged"};
const std::array<std::string_view, 3> EFEITOS_INSTANTANEOS = {"instant_health", "instant_damage", "saturation"};
// Effect id on the left, potion id on the right. Most rows agree, but speed is brewed as
// swiftness, instant_health as healing, instant_damage as harming and jump_boost as leaping, so
// one id cannot stand in for the other.
const std::array<PocaoDe, 15> POCAO_DE = {{
    {"poison", "poison"},
    {"regeneration", "regeneration"},
    {"slowness", "slowness"},
    {"weakness", "weakness"},
    {"strength", "strength"},
    {"speed", "swiftness"},
    {"instant_health", "healing"},
    {"instant_damage", "harming"},
    {"fire_resistance", "fire_resistance"},
    {"night_vision", "night_vision"},
    {"invisibility", "invisibility"},
    {"jump_boost", "leaping"},
    {"slow_falling", "slow_falling"},
    {"water_breathing", "water_breathing"},
    {"luck", "luck"},
}};

// A row is the id, its names, the highest normal level and whether it needs the newer game family.
// The first name is the one nome_encantamento shows. The level column is what "max" or a missing
// level turns into, while a level typed as a number is held to the configured limit and not to
// this column. Names run to four words at most, which is the window _achar_encantamentos searches;
// a longer name would not be found as a phrase.
const std::array<Encantamento, 41> ENCANTAMENTOS = {{
    {"protection", {{"Proteção", "Protection", "Protección", "protecao", "prot", "protec", "protecion"}}, 4, false},
    {"fire_protection", {{"Proteção contra Fogo", "Fire Protection", "Protección contra el fuego", "protecao ao fogo", "protecao de fogo", "protecao contra o fogo"}}, 4, false},
    {"feather_falling", {{"Peso-Pena", "Feather Falling", "Caída de pluma", "peso pena", "queda de pena", "queda suave", "pena"}}, 4, false},
    {"blast_protection", {{"Proteção contra Explosões", "Blast Protection", "Protección contra explosiones", "protecao contra explosao", "protecao de explosao"}}, 4, false},
    {"projectile_protection", {{"Proteção contra Projéteis", "Projectile Protection", "Protección contra proyectiles", "protecao contra projetil", "protecao de flecha"}}, 4, false},
    {"respiration", {{"Respiração", "Respiration", "Respiración"}}, 3, false},
    {"aqua_affinity", {{"Afinidade Aquática", "Aqua Affinity", "Afinidad acuática"}}, 1, false},
    {"thorns", {{"Espinhos", "Thorns", "Espinas"}}, 3, false},
    {"depth_strider", {{"Passos Profundos", "Depth Strider", "Agilidad acuática", "passos aquaticos"}}, 3, false},
    {"frost_walker", {{"Passos Gelados", "Frost Walker", "Paso helado"}}, 2, false},
    {"soul_speed", {{"Velocidade das Almas", "Soul Speed", "Velocidad del alma"}}, 3, false},
    {"swift_sneak", {{"Passos Furtivos", "Swift Sneak", "Sigilo veloz", "furtividade"}}, 3, false},
    {"sharpness", {{"Afiação", "Sharpness", "Filo", "afiacao", "afiasao", "afiaçao", "afiada", "afiado", "sharp", "sharpnes", "sharpennes", "sharpeness", "sharpnees", "afiacão"}}, 5, false},
    {"smite", {{"Julgamento", "Smite", "Golpeo"}}, 5, false},
    {"bane_of_arthropods", {{"Ruína dos Artrópodes", "Bane of Arthropods", "Perdición de los artrópodos", "ruina dos artropodes"}}, 5, false},
    {"knockback", {{"Repulsão", "Knockback", "Empuje", "repulsao", "kb"}}, 2, false},
    {"fire_aspect", {{"Aspecto Flamejante", "Fire Aspect", "Aspecto ígneo", "aspecto de fogo", "aspecto do fogo"}}, 2, false},
    {"looting", {{"Saque", "Looting", "Botín", "pilhagem"}}, 3, false},
    {"sweeping_edge", {{"Alcance", "Sweeping Edge", "Barrido", "lamina afiada"}}, 3, false},
    {"efficiency", {{"Eficiência", "Efficiency", "Eficiencia", "eficiencia", "eff", "efi"}}, 5, false},
    {"silk_touch", {{"Toque Suave", "Silk Touch", "Toque de seda"}}, 1, false},
    {"unbreaking", {{"Inquebrável", "Unbreaking", "Irrompibilidad", "inquebravel", "inquebrantavel", "inquebravél", "irrompible", "inquebrable", "durabilidade"}}, 3, false},
    {"fortune", {{"Fortuna", "Fortune"}}, 3, false},
    {"power", {{"Força", "Power", "Poder"}}, 5, false},
    {"punch", {{"Impacto", "Punch", "Retroceso"}}, 2, false},
    {"flame", {{"Chama", "Flame", "Fuego", "flama"}}, 1, false},
    {"infinity", {{"Infinidade", "Infinity", "Infinidad", "infinito", "infiniti"}}, 1, false},
    {"luck_of_the_sea", {{"Sorte do Mar", "Luck of the Sea", "Suerte marina"}}, 3, false},
    {"lure", {{"Isca", "Lure", "Atracción"}}, 3, false},
    {"loyalty", {{"Lealdade", "Loyalty", "Lealtad"}}, 3, false},
    {"impaling", {{"Empalamento", "Impaling", "Empalamiento", "empalacao"}}, 5, false},
    {"riptide", {{"Correnteza", "Riptide", "Propulsión acuática"}}, 3, false},
    {"channeling", {{"Condutividade", "Channeling", "Conductividad"}}, 1, false},
    {"multishot", {{"Multidisparo", "Multishot", "tiro multiplo", "rajada"}}, 1, false},
    {"quick_charge", {{"Carga Rápida", "Quick Charge", "recarga rapida"}}, 3, false},
    {"piercing", {{"Perfuração", "Piercing", "Perforación", "perfuracao"}}, 4, false},
    {"mending", {{"Remendo", "Mending", "Reparación", "remenda", "reparo", "conserto"}}, 1, false},
    {"density", {{"Densidade", "Density", "Densidad"}}, 5, true},
    {"breach", {{"Ruptura", "Breach", "Fisura", "brecha"}}, 4, true},
    {"wind_burst", {{"Rajada de Vento", "Wind Burst", "Aeroimpulso", "explosao de vento"}}, 3, true},
    {"lunge", {{"Estocada", "Lunge"}}, 3, true},
}};

namespace {

// Words of other tables, read only here.
constexpr auto _UNID_S = palavras({"s", "sec", "second", "seconds", "secs", "seg", "segs", "segundo", "segundos", "sg"});
// Matched as a word of its own: ler_efeito first puts a blank between digits and letters, so "2m"
// arrives as "2" and "m" and gives 120 seconds.
constexpr auto _UNID_M = palavras({"m", "min", "mins", "minute", "minutes", "minuto", "minutos", "mn"});
constexpr auto _UNID_H = palavras({"h", "hora", "horas", "hour", "hours", "hr", "hrs"});
// Counts as a level marker only when a number, Roman numeral or number word follows; otherwise
// ler_efeito drops the word and goes on.
constexpr auto _NIVEL =
    palavras({"level", "levels", "lv", "lvl", "niv", "niveis", "nivel", "nivl", "nv", "potencia", "power"});
// "sempre" is not in this list: ler_efeito takes it only after "pra" or "para".
constexpr auto _SEMPRE = palavras(
    {"eterna", "eterno", "forever", "infinita", "infinite", "infinito", "permanent", "permanente", "siempre"});
// Tested last in ler_efeito, after units, levels and numerals, and dropped wherever it stands,
// inside an effect's name as well. "poder do conduite" is therefore looked up as "poder conduite",
// which the close-match search has to bring back to its key.
constexpr auto _EF_FILLER = palavras(
    {"a",     "add",   "ai",   "as",    "ate",  "bota",    "botar", "coloca", "colocar", "com",    "con",  "da",
     "dame",  "dar",   "de",   "do",    "durante", "e",    "efeito", "efeitos", "el",    "favor",  "for",  "give",
     "la",    "las",   "los",  "me",    "na",   "no",      "o",     "of",     "os",      "para",   "pfv",  "pocao",
     "pocoes", "pon",  "poner", "por",  "pra",  "pro",     "quero", "tempo",  "the",     "um",     "uma",  "with"});
// Unlike _NUM_PALAVRA this one has "um" and "uma", because it is read only right after a level
// word, where "nivel um" can mean nothing but 1.
constexpr std::array<NumPalavra, 12> _NUM_PAL = {{{"um", 1},   {"uma", 1},    {"dois", 2}, {"duas", 2},
                                                  {"tres", 3}, {"quatro", 4}, {"cinco", 5}, {"seis", 6},
                                                  {"sete", 7}, {"oito", 8},   {"nove", 9},  {"dez", 10}}};
constexpr std::array<NumPalavra, 10> _ROMANO = {{{"i", 1}, {"ii", 2}, {"iii", 3}, {"iv", 4}, {"v", 5},
                                                 {"vi", 6}, {"vii", 7}, {"viii", 8}, {"ix", 9}, {"x", 10}}};
// Gives no number by itself: _nivel_de returns the max mark, which ler_encantado later turns into
// each enchantment's own highest level.
constexpr auto _MAX_PAL = palavras({"max", "maxima", "maximo", "maximum"});
// _achar_encantamentos takes these words out of the leftover and raises the livro flag. With no
// other item word left, the item phrase is empty and the request becomes an enchanted book.
constexpr auto _PALAVRA_LIVRO = palavras({"book", "books", "libro", "libros", "livro", "livros"});
// Words skipped between an enchantment and its level, so "afiacao de nivel 5" reads the same as
// "afiacao 5".
constexpr std::array<std::string_view, 6> NIVEL_LIGA = {"nivel", "level", "lvl", "lv", "nv", "de"};

// Words for the Nether or netherrack that look enough like netherite to be corrected into it.
// "nether" against "netherite" shares 6 letters out of 6 and 9, a ratio of 12/15 = 0.8, well over
// the 0.6 that corrigir_digitacao asks for.
constexpr auto _NAO_NETHERITE = palavras({"nether", "nethe", "neder", "netherac", "netherack", "netherrack"});

struct Material {
  std::string_view palavra, id;
};
// The right column is the prefix of the armour piece ids, to which _conjunto_armadura adds
// "_helmet" and the rest. That is why gold maps to "golden" and mail to "chainmail".
constexpr std::array<Material, 23> _MATERIAL = {{
    {"couro", "leather"},        {"leather", "leather"},     {"cuero", "leather"},    {"malha", "chainmail"},
    {"cota de malha", "chainmail"}, {"chainmail", "chainmail"}, {"cota de malla", "chainmail"},
    {"malla", "chainmail"},      {"chain", "chainmail"},     {"ferro", "iron"},       {"iron", "iron"},
    {"hierro", "iron"},          {"ouro", "golden"},         {"gold", "golden"},      {"golden", "golden"},
    {"oro", "golden"},           {"dourada", "golden"},      {"diamante", "diamond"}, {"diamond", "diamond"},
    {"dima", "diamond"},         {"netherite", "netherite"}, {"cobre", "copper"},     {"copper", "copper"},
}};
// Uses Material with its columns in another role: palavra is the material id and id is the
// Portuguese wording, which is what mat_nome hands back.
constexpr std::array<Material, 7> _MAT_NOME = {{{"leather", "de couro"},
                                                {"chainmail", "de malha"},
                                                {"iron", "de ferro"},
                                                {"golden", "de ouro"},
                                                {"diamond", "de diamante"},
                                                {"netherite", "de netherite"},
                                                {"copper", "de cobre"}}};
// The order matters: the helmet comes first, and the first piece gives the request its "item", its
// summary of enchantments and the material shown in the name.
constexpr std::array<std::string_view, 4> _PECAS = {"helmet", "chestplate", "leggings", "boots"};
constexpr auto _PALAVRA_ARMADURA = palavras({"armadura", "armaduras", "armor", "armour", "kit", "set"});
// Left out when the material is looked for, but not enough to make a set: that takes a word from
// _PALAVRA_ARMADURA or _PALAVRA_TUDO.
constexpr std::array<std::string_view, 3> COMPLETAS = {"completa", "completo", "inteira"};

// One row of _FULL: a pattern over the item id and the enchantments that fit it. Unused slots are
// empty strings, which full_de leaves out.
struct Kit {
  std::string_view padrao;
  std::array<std::string_view, 7> encs;
};
// Read from the top, and the first pattern found in the id decides, so ".*" has to stay last or it
// would hide the rows below it. "_axe$" does not catch a pickaxe, since there is no underscore
// before its "axe". Rows avoid pairs the game treats as exclusive: the bow has infinity without
// mending, the crossbow multishot without piercing, the trident loyalty without riptide. Levels
// are not kept here; ler_encantado uses the maximum of each.
constexpr std::array<Kit, 15> _FULL = {{
    {"_sword$", {"sharpness", "knockback", "fire_aspect", "looting", "sweeping_edge", "unbreaking", "mending"}},
    {"_axe$", {"sharpness", "efficiency", "fortune", "unbreaking", "mending"}},
    {"(_pickaxe|_shovel|_hoe)$", {"efficiency", "fortune", "unbreaking", "mending"}},
    {"_spear$", {"sharpness", "lunge", "knockback", "fire_aspect", "looting", "unbreaking", "mending"}},
    {"^bow$", {"power", "punch", "flame", "infinity", "unbreaking"}},
    {"^crossbow$", {"quick_charge", "multishot", "unbreaking", "mending"}},
    {"^trident$", {"loyalty", "impaling", "channeling", "unbreaking", "mending"}},
    {"^mace$", {"density", "wind_burst", "fire_aspect", "unbreaking", "mending"}},
    {"^fishing_rod$", {"luck_of_the_sea", "lure", "unbreaking", "mending"}},
    {"_helmet$", {"protection", "respiration", "aqua_affinity", "thorns", "unbreaking", "mending"}},
    {"_chestplate$", {"protection", "thorns", "unbreaking", "mending"}},
    {"_leggings$", {"protection", "swift_sneak", "thorns", "unbreaking", "mending"}},
    {"_boots$", {"protection", "feather_falling", "depth_strider", "soul_speed", "thorns", "unbreaking", "mending"}},
    {"^enchanted_book$", {"mending", "unbreaking"}},
    {".*", {"unbreaking", "mending"}},
}};

struct Troca {
  std::string_view de, para;
};
// Whole words, compared exactly. The target may be a game id ("ghast") or a Portuguese name
// ("zumbi"), since the result still goes through the mob catalogue's own reading.
constexpr std::array<Troca, 13> _TYPO_MOB = {{{"crepeer", "creeper"},
                                             {"creper", "creeper"},
                                             {"crepper", "creeper"},
                                             {"shukers", "shulker"},
                                             {"shuker", "shulker"},
                                             {"ghost", "ghast"},
                                             {"ghosts", "ghast"},
                                             {"ghasst", "ghast"},
                                             {"gast", "ghast"},
                                             {"breezes", "breeze"},
                                             {"briza", "breeze"},
                                             {"zumbis", "zumbi"},
                                             {"zombi", "zumbi"}}};
constexpr auto _BEBE = palavras({"baby", "bebe", "bebes", "bebezinho", "bebé", "bebê", "crianca", "filhote",
                                 "filhotes", "mini", "minis", "nenem", "pequeno", "pequenos", "pequeño"});
// "raio" is here for the charged creeper. Typed alone it leaves no mob name, so ler_mob_variante
// gives nothing and does not take over a request for lightning.
constexpr auto _CARREGADO = palavras({"ativado", "ativados", "cargado", "carregado", "carregados", "charged",
                                      "electrico", "eletrico", "eletrificado", "eletrificados", "elétrico",
                                      "energizado", "energizados", "powered", "raio", "supercarregado"});
// Game ids, compared after the mob has been understood. A request for the baby of a mob outside
// this list gives no variant at all, not the adult.
constexpr auto _MOBS_COM_BEBE = palavras(
    {"drowned", "hoglin", "husk", "piglin", "zoglin", "zombie", "zombie_villager", "zombified_piglin"});

// Compared against the whole phrase, never a part of it. ler_encantado looks it up after removing
// link words, while alias_item can also be given a phrase as typed, so forms with and without the
// link word stand side by side. Several phrases may share a target; item_de_alias only asks
// whether an id occurs on the right.
constexpr std::array<Troca, 33> _ALIAS_ITEM = {{
    {"clava", "mace"},
    {"maca de guerra", "mace"},
    {"marreta", "mace"},
    {"porrete", "mace"},
    {"mazo", "mace"},
    {"elitra", "elytra"},
    {"lanca", "iron_spear"},
    {"lança", "iron_spear"},
    {"spear", "iron_spear"},
    {"arco flecha", "bow"},
    {"arco flechas", "bow"},
    {"arco e flecha", "bow"},
    {"arco e flechas", "bow"},
    {"barra de netherite", "netherite_ingot"},
    {"barras de netherite", "netherite_ingot"},
    {"lingote de netherite", "netherite_ingot"},
    {"lingotes de netherite", "netherite_ingot"},
    {"barra netherite", "netherite_ingot"},
    {"barras netherite", "netherite_ingot"},
    {"netherite ingot", "netherite_ingot"},
    {"barras de ferro", "iron_ingot"},
    {"barras de ouro", "gold_ingot"},
    {"barras de cobre", "copper_ingot"},
    {"barra de cobre", "copper_ingot"},
    {"totens", "totem_of_undying"},
    {"totem", "totem_of_undying"},
    {"cristal", "end_crystal"},
    {"cristais", "end_crystal"},
    {"cristal do end", "end_crystal"},
    {"funis", "hopper"},
    {"funil", "hopper"},
    {"pistoes", "piston"},
    {"pistao", "piston"},
}};
// Enchantments whose names can also mean a potion effect ("power" is "Força", like the strength
// effect). ler_encantado does not make a book out of these alone unless a word for book was typed.
constexpr std::array<std::string_view, 4> _ENC_TAMBEM_EFEITO = {"flame", "infinity", "power", "respiration"};
constexpr std::array<std::string_view, 10> COLOCAR = {"spawnar", "spawna", "spawn",  "summon", "manda",
                                                      "mandar",  "bota",   "botar",  "coloca", "colocar"};

// First words comando_literal looks at; other lines are left at once to the ordinary reading. A
// word added here also needs its own branch there, or it ends in no result.
constexpr auto _PRIMEIRAS = palavras({"clear", "effect", "enchant", "experience", "gamemode", "give", "item", "kill",
                                      "spawn", "summon", "teleport", "time", "tp", "weather", "xp"});

struct GrupoSo {
  std::string_view grupo;
  std::array<std::string_view, 2> comandos;
};
// so_grupos looks these keys up under "comandos_so" and answers in this order.
constexpr std::array<GrupoSo, 3> GRUPOS_SO = {{{"efeitos", {"efeito", ""}},
                                               {"teleporte", {"tp", ""}},
                                               {"itens", {"dar", "soltar"}}}};

// The row for the word, or null when the table lacks it. The pointer goes into a table that lives
// as long as the program, so it may be kept.
template <class Tabela>
const NumPalavra* valor_em(const Tabela& t, std::string_view w) {
  return linha_de(t, &NumPalavra::palavra, w);
}

// Turns an id into words a reader of typed text can take: "jump_boost" becomes "jump boost".
std::string trocar_sublinhado(std::string_view id) {
  std::string r(id);
  for (auto& c : r)
    if (c == '_') c = ' ';
  return r;
}

// Addition that stops at the 64-bit limits. Overflow can only go the way b points, so the sign of
// b picks the limit.
std::int64_t mais_sat(std::int64_t a, std::int64_t b) {
  std::int64_t r;
  if (__builtin_add_overflow(a, b, &r)) return b > 0 ? std::numeric_limits<std::int64_t>::max()
                                                     : std::numeric_limits<std::int64_t>::min();
  return r;
}

// Multiplication that stops at the 64-bit limits. When it overflows neither factor is zero, so
// comparing the signs gives the right end. ler_efeito needs it: a very long run of digits already
// reads as the maximum, and times 60 it would wrap.
std::int64_t vezes_sat(std::int64_t a, std::int64_t b) {
  std::int64_t r;
  if (__builtin_mul_overflow(a, b, &r))
    return (a < 0) != (b < 0) ? std::numeric_limits<std::int64_t>::min() : std::numeric_limits<std::int64_t>::max();
  return r;
}

// A space wherever a digit meets a letter, either way round ("120s" -> "120 s", "a1b" -> "a 1 b").
std::string separar_digitos_letras(std::string_view t) {
  std::string r;
  r.reserve(t.size() + 8);
  for (std::size_t i = 0; i < t.size(); ++i) {
    if (i > 0) {
      const char a = t[i - 1], b = t[i];
      const bool da = a >= '0' && a <= '9', db = b >= '0' && b <= '9';
      // Lower-case ASCII only, so the callers pass text that has been through DL::norm. Bytes of a
      // multi-byte character fall in neither range and no blank is put beside them.
      const bool la = a >= 'a' && a <= 'z', lb = b >= 'a' && b <= 'z';
      if ((da && lb) || (la && db)) r += ' ';
    }
    r += t[i];
  }
  return r;
}

// Sets the level of an enchantment the way an ordered map would: a repeat replaces the level but
// keeps the first position. "afiacao 3 remendo afiacao 5" gives sharpness 5, then mending.
void definir_nivel(std::vector<std::pair<std::string, Nivel>>& enc, const std::string& id, Nivel n) {
  for (auto& [k, v] : enc)
    if (k == id) {
      v = n;
      return;
    }
  enc.emplace_back(id, n);
}

}  // namespace

// --- catalogue lookups ---------------------------------------------------------------------------------

const Comando* comando(std::string_view chave) { return linha_de(COMANDOS, &Comando::chave, chave); }

bool mob_fixo_proibido(std::string_view mid) { return na_lista(MOBS_FIXOS_PROIBIDOS, mid); }

const Padrao& padrao(std::string_view chave) {
  // An unknown key throws instead of giving a row of zeros, which would pass as a limit.
  if (const Padrao* p = linha_de(DEFAULTS, &Padrao::chave, chave)) return *p;
  throw std::out_of_range("configuração desconhecida: " + std::string(chave));
}

const Efeito* efeito(std::string_view eid) { return linha_de(EFEITOS, &Efeito::id, eid); }

// Empty when the effect has no potion of its own, as with haste; callers test for that before
// building an item.
std::string_view pocao_de(std::string_view eid) {
  const PocaoDe* p = linha_de(POCAO_DE, &PocaoDe::efeito, eid);
  return p ? p->pocao : std::string_view();
}

// Asks for a potion id, not an effect id: "swiftness" is one, "speed" is not.
bool eh_pocao(std::string_view poc) { return linha_de(POCAO_DE, &PocaoDe::pocao, poc) != nullptr; }

const Encantamento* encantamento(std::string_view eid) { return linha_de(ENCANTAMENTOS, &Encantamento::id, eid); }

std::string_view mat_nome(std::string_view material) {
  const Material* m = linha_de(_MAT_NOME, &Material::palavra, material);
  return m ? m->id : std::string_view();
}

// Gives back its own argument when there is no correction, so the view may point into the caller's
// string and lasts no longer than that string.
std::string_view typo_mob(std::string_view w) {
  const Troca* t = linha_de(_TYPO_MOB, &Troca::de, w);
  return t ? t->para : w;
}

std::string_view alias_item(std::string_view frase) {
  const Troca* t = linha_de(_ALIAS_ITEM, &Troca::de, frase);
  return t ? t->para : std::string_view();
}

bool item_de_alias(std::string_view iid) { return linha_de(_ALIAS_ITEM, &Troca::para, iid) != nullptr; }

// --- switches and limits ---------------------------------------------------------------------------------

namespace {

// A section that is missing, null or of another shape counts as absent, which leaves the defaults
// in force. The pointer goes into cfg and is good only while that document lives.
const json* mapa_de(const json& cfg, const char* chave) {
  if (!cfg.is_object()) return nullptr;
  const auto it = cfg.find(chave);
  return it != cfg.end() && it->is_object() ? &*it : nullptr;
}

// Accepts a null section, so the switches can pass on what mapa_de gave without testing it; null
// back means "use the default".
const json* entrada(const json* mapa, std::string_view chave) {
  if (!mapa) return nullptr;
  const auto it = mapa->find(std::string(chave));
  return it != mapa->end() ? &*it : nullptr;
}

// The default-off patterns as plain text tests: a pattern here is a literal with an optional "^"
// and "$", so a search is a containment, prefix, suffix or equality test.
struct TesteId {
  // A view into the literals of ITENS_DESLIGADOS_PADRAO, which live as long as the program; a
  // pattern built at run time would need storage of its own.
  std::string_view texto;
  bool inicio, fim;
  bool casa(std::string_view id) const {
    if (inicio && fim) return id == texto;
    if (inicio) return id.starts_with(texto);
    if (fim) return id.ends_with(texto);
    return id.find(texto) != std::string_view::npos;
  }
};

const std::array<TesteId, 19>& testes_desligados() {
  // Split into anchors and text once, on first use; later calls share the result. The text keeps
  // no "^" or "$" after this, only the two flags.
  static const std::array<TesteId, 19> t = [] {
    std::array<TesteId, 19> r{};
    for (std::size_t i = 0; i < r.size(); ++i) {
      std::string_view p = ITENS_DESLIGADOS_PADRAO[i];
      const bool ini = p.starts_with('^'), fim = p.ends_with('$');
      if (ini) p.remove_prefix(1);
      if (fim) p.remove_suffix(1);
      r[i] = {p, ini, fim};
    }
    return r;
  }();
  return t;
}

}  // namespace

// A null configuration becomes an empty object, so every switch falls back to its default. The
// four section pointers set here point inside the document held by cfg_, which is why it is kept
// shared and const: replacing or changing it would leave them dangling.
Estado::Estado(std::shared_ptr<const json> cfg) : cfg_(cfg ? std::move(cfg) : std::make_shared<const json>(json::object())) {
  cmds_ = mapa_de(*cfg_, "comandos_ligados");
  mobs_ = mapa_de(*cfg_, "comandos_mobs");
  itens_ = mapa_de(*cfg_, "comandos_itens");
  efeitos_ = mapa_de(*cfg_, "comandos_efeitos");
}

Estado::Estado(json cfg) : Estado(std::make_shared<const json>(std::move(cfg))) {}

// The groups that are on, in table order; with no "comandos_tipos" section this is the full list.
std::vector<std::string> Estado::tipos_ligados() const {
  const json* t = mapa_de(*cfg_, "comandos_tipos");
  std::vector<std::string> r;
  for (const auto& tipo : TIPOS) {
    const json* v = entrada(t, tipo.chave);
    // Only a stored boolean false turns a group off. A 0, a null or the text "false" leaves it on,
    // unlike comando_ligado, which goes by the value's truth.
    if (!v || !(v->is_boolean() && !v->get<bool>())) r.emplace_back(tipo.chave);
  }
  return r;
}

// Reads a setting as a whole number within [mn, mx], whatever shape it was stored in: true and
// false count as 1 and 0, text is parsed, and a null, a list or unreadable text gives the default.
// For "comandos_max_nivel" within 1 to 255, a stored 7.9 gives 7 and a stored 900 gives 255.
std::int64_t Estado::num(std::string_view chave, std::int64_t mn, std::int64_t mx) const {
  // Looked up even when the caller brings its own range, so an unknown key throws here too.
  const double d = static_cast<double>(padrao(chave).valor);
  double v = d;
  if (const json* x = entrada(cfg_->is_object() ? &*cfg_ : nullptr, chave)) {
    if (x->is_boolean())
      v = x->get<bool>() ? 1.0 : 0.0;
    else if (x->is_number())
      v = x->get<double>();
    else if (x->is_string())
      v = nucleo::ler_real(x->get_ref<const std::string&>()).value_or(d);
  }
  // Has to come before the clamp: comparisons with NaN are false, so std::min would pick mx and a
  // broken value would turn into the highest limit allowed.
  if (std::isnan(v)) v = d;
  // Clamped as a double, before the conversion, because casting a value such as 1e300 or an
  // infinity to a 64-bit integer is undefined.
  v = std::max(static_cast<double>(mn), std::min(static_cast<double>(mx), v));
  // Inside [mn, mx] the cut toward zero fits the 64-bit range.
  return static_cast<std::int64_t>(std::trunc(v));
}

std::int64_t Estado::num(std::string_view chave) const {
  const Padrao& p = padrao(chave);
  return num(chave, p.minimo, p.maximo);
}

bool Estado::comando_ligado(std::string_view cid) const {
  // A stored entry answers first and is enough by itself, even for an id the table lacks; the
  // exception below is met only when neither the configuration nor the table knows the command.
  if (const json* v = entrada(cmds_, cid)) return nucleo::verdadeiro(*v);
  const Comando* c = comando(cid);
  if (!c) throw std::out_of_range("comando desconhecido: " + std::string(cid));
  return c->padrao;
}

bool Estado::mob_ligado(std::string_view mid) const {
  // Before the configuration on purpose of order: swapped with the next line, a stored true would
  // let a fixed-forbidden mob through.
  if (mob_fixo_proibido(mid)) return false;
  if (const json* v = entrada(mobs_, mid)) return nucleo::verdadeiro(*v);
  return !na_lista(MOBS_DESLIGADOS, mid);
}

bool Estado::item_ligado(std::string_view iid) const {
  // The player's own choice comes before the default patterns, so an item they cover can be
  // switched on one by one.
  if (const json* v = entrada(itens_, iid)) return nucleo::verdadeiro(*v);
  // One matching pattern is enough to turn the item off. An id no pattern covers is on, including
  // one the program has no name for.
  for (const auto& t : testes_desligados())
    if (t.casa(iid)) return false;
  return true;
}

bool Estado::efeito_ligado(std::string_view eid) const {
  // Same order as comando_ligado: the stored entry, then the table's default, then an exception
  // for an unknown effect.
  if (const json* v = entrada(efeitos_, eid)) return nucleo::verdadeiro(*v);
  const Efeito* e = efeito(eid);
  if (!e) throw std::out_of_range("efeito desconhecido: " + std::string(eid));
  return e->padrao;
}

std::vector<std::string> Estado::so_grupos() const {
  const json* so = mapa_de(*cfg_, "comandos_so");
  std::vector<std::string> r;
  for (const auto& g : GRUPOS_SO) {
    const json* v = entrada(so, g.grupo);
    // The opposite default from tipos_ligados: a group counts only with a stored boolean true, so
    // a missing or odd value imposes no restriction.
    if (v && v->is_boolean() && v->get<bool>()) r.emplace_back(g.grupo);
  }
  return r;
}

std::string nome_item_para_painel(const Catalogo& cat, std::string_view iid) { return cat.nome(iid, "pt"); }

// --- numbers, fillers, clamping ------------------------------------------------------------------------

namespace {

// The code points of a digit run, its leading '-' taken off and reported.
std::u32string digitos_com_sinal(std::string_view d, bool& negativo) {
  // Takes off one minus sign at most. A second one stays in the text and is refused by the digit
  // test of the callers.
  negativo = !d.empty() && d.front() == '-';
  if (negativo) d.remove_prefix(1);
  // Reached by an empty text and by a lone "-", neither of which may read as zero.
  if (d.empty()) throw std::invalid_argument("número vazio");
  return nucleo::decodificar(d);
}

}  // namespace

// Reads a run of decimal digits, ASCII or not, since valor_decimal is asked about code points and
// not bytes. Too many digits give the 64-bit maximum instead of wrapping, so later clamps still
// see a large number. A character that is not a digit throws.
std::int64_t ler_digitos(std::string_view digitos) {
  bool neg = false;
  const std::u32string cps = digitos_com_sinal(digitos, neg);
  constexpr std::int64_t MAX = std::numeric_limits<std::int64_t>::max();
  std::int64_t v = 0;
  for (char32_t c : cps) {
    const int d = nucleo::valor_decimal(c);
    if (d < 0) throw std::invalid_argument("não é um número: " + std::string(digitos));
    // v * 10 + d fits exactly when v <= (MAX - d) / 10, so the test runs before the
    // multiplication. Once v is MAX it fails the test for each further digit and stays there.
    v = (v > (MAX - d) / 10) ? MAX : v * 10 + d;
  }
  // Negating is fine for the saturated value too: the lowest result is -MAX, one above the type's
  // minimum.
  return neg ? -v : v;
}

// The remainder of a number of any length, worked out digit by digit so the full value is never
// held. "25000" by 24000 goes 2, 25, 250, 2500, then 25000 % 24000 = 1000. ler_digitos followed by
// % would be wrong for a number that saturates.
std::int64_t resto_digitos(std::string_view digitos, std::int64_t m) {
  // Zero would divide by zero below, and a negative modulus has no range for the answer to fall
  // in.
  if (m <= 0) throw std::invalid_argument("módulo inválido");
  bool neg = false;
  const std::u32string cps = digitos_com_sinal(digitos, neg);
  std::int64_t r = 0;
  for (char32_t c : cps) {
    const int d = nucleo::valor_decimal(c);
    if (d < 0) throw std::invalid_argument("não é um número: " + std::string(digitos));
    r = (r * 10 + d) % m;
  }
  // Python's remainder takes the sign of the divisor.
  return neg && r != 0 ? m - r : r;
}

namespace {

// A number standing apart from letters and digits, with an optional "x" on either side: "x3",
// "3x", "3 x" and "-300" all match. A run of ten or more digits does not match in part, because
// the edges forbid another digit; it stays in the text as a word.
const nucleo::Regex& re_num_x() {
  static const nucleo::Regex re("(?<![a-z0-9])(?:x\\s*)?(-?\\d{1,9})(?:\\s*x)?(?![a-z0-9])",
                                nucleo::Regex::IGNORAR_CAIXA);
  return re;
}

// The number words as one pattern, longest first (equal lengths keep table order).
const nucleo::Regex& re_num_palavra() {
  static const nucleo::Regex re = [] {
    std::vector<std::string_view> ws;
    for (const auto& e : _NUM_PALAVRA) ws.push_back(e.palavra);
    std::stable_sort(ws.begin(), ws.end(), [](auto a, auto b) { return a.size() > b.size(); });
    std::string p = "(?<![a-z0-9])(";
    for (std::size_t i = 0; i < ws.size(); ++i) {
      if (i) p += '|';
      p += ws[i];
    }
    p += ")(?![a-z0-9])";
    return nucleo::Regex(p);
  }();
  return re;
}

}  // namespace

// Splits a request into its numbers, in the order typed, and the words left over. "mandar cinco
// creeper" first becomes "mandar 5 creeper", then gives the number 5 and the words "mandar" and
// "creeper". "tp 100 70 -300" gives 100, 70, -300 and the word "tp".
Separados _separar_numeros(std::string_view texto) {
  std::string t = DL::tirar_acento(nucleo::minusculas(texto));
  // Number words turn into digits before the search for numbers, so one pass finds both kinds and
  // their order is kept.
  t = re_num_palavra().sub(t, [](const nucleo::Casamento& m) {
    // No null test is needed: the pattern is built from this same table, so whatever it matched
    // has a row.
    return std::to_string(valor_em(_NUM_PALAVRA, m.grupo(1))->valor);
  });
  Separados r;
  std::string sem;
  std::size_t ultimo = 0;
  for (const auto& m : re_num_x().finditer(t)) {
    r.nums.push_back(ler_digitos(m.grupo(1)));
    sem.append(t, ultimo, m.inicio() - ultimo);
    // A blank stands in for the number, so the pieces on either side do not run together into one
    // word.
    sem += ' ';
    ultimo = m.fim();
  }
  sem.append(t, ultimo);
  r.resto = DL::norm(sem);
  return r;
}

// Drops filler words from both ends and leaves those in the middle. At the front it stops at a
// word that is also in _TP, since that word names the command; the end has no such exception. A
// phrase made only of fillers comes back empty.
std::vector<std::string> _tirar_enfeites(const std::vector<std::string>& palavras) {
  std::size_t ini = 0, fim = palavras.size();
  while (ini < fim && _FILLER.contem(palavras[ini]) && !_TP.contem(palavras[ini])) ++ini;
  while (fim > ini && _FILLER.contem(palavras[fim - 1])) --fim;
  return {palavras.begin() + static_cast<std::ptrdiff_t>(ini), palavras.begin() + static_cast<std::ptrdiff_t>(fim)};
}

// Should mn be greater than mx, mn wins, because it is applied last.
std::int64_t _limitar(std::int64_t v, std::int64_t mn, std::int64_t mx) { return std::max(mn, std::min(v, mx)); }

// --- game version and item availability ------------------------------------------------------------

TextoGuardado& VERSAO() {
  // The game version until something sets another. Every caller gets a reference to this one
  // object.
  static TextoGuardado v("1.20.1");
  return v;
}

// The whole test is the prefix with its dot: "26.1" is the newer family, and anything else, "26"
// alone included, is the older one. The text is read again at each call, so a function that writes
// several pieces should ask once and keep the answer.
bool versao_nova() { return VERSAO().ler().starts_with("26."); }

fs::path ARQ_ITENS_VERSAO() { return DL::AQUI() / "itens_versao.json"; }

namespace {

// A list of texts, or false when the value has another shape (absent and null: an empty list).
bool textos(const json& j, const char* chave, std::vector<std::string>& saida) {
  // An absent or null key succeeds and leaves saida as it was. When the answer is false, saida may
  // already hold the entries read before the bad one, so the caller has to throw it away.
  const auto it = j.find(chave);
  if (it == j.end() || it->is_null()) return true;
  if (!it->is_array()) return false;
  for (const auto& e : *it) {
    if (!e.is_string()) return false;
    saida.push_back(e.get<std::string>());
  }
  return true;
}

}  // namespace

// Reads the table of items that exist in only one game family, and the renames between them. It is
// all or nothing: one value of the wrong shape gives empty tables, never half of them.
ItensVersao ler_itens_versao(const fs::path& caminho) {
  try {
    const json j = DL::ler_json_enviado(caminho);
    if (!j.is_object()) return {};
    ItensVersao r;
    std::vector<std::string> so26, so120;
    if (!textos(j, "so_26", so26) || !textos(j, "so_1_20", so120) || !textos(j, "barcos_26", r.barcos_26)) return {};
    r.so_26.insert(so26.begin(), so26.end());
    r.so_1_20.insert(so120.begin(), so120.end());
    const auto it = j.find("trocados_26");
    if (it != j.end() && !it->is_null()) {
      if (!it->is_object()) return {};
      for (const auto& [k, v] : it->items()) {
        if (!v.is_string()) return {};
        r.trocados_26.emplace_back(k, v.get<std::string>());
      }
    }
    return r;
  } catch (const std::exception&) {
    // A file that cannot be read or parsed gives empty tables instead of an error. item_na_versao
    // then finds no rename and no exclusion and lets every id pass unchanged.
    return {};
  }
}

namespace {

// The flag and the value go together: both _itens_versao and fixar_itens_versao load through this
// one flag, so only the first to arrive fills the table.
struct CacheItensVersao {
  std::once_flag feito;
  std::unique_ptr<const ItensVersao> valor;
};
CacheItensVersao& cache_itens_versao() {
  static CacheItensVersao c;
  return c;
}

}  // namespace

const ItensVersao& _itens_versao() {
  auto& c = cache_itens_versao();
  // Threads arriving at once wait here until the table is loaded, and then share it. The table is
  // not replaced afterwards, so the returned reference stays good for the life of the process.
  std::call_once(c.feito, [&] { c.valor = std::make_unique<const ItensVersao>(ler_itens_versao(ARQ_ITENS_VERSAO())); });
  return *c.valor;
}

// Chooses the file the table is read from, and so has to run before the first _itens_versao. It
// returns false when the table was already loaded; the path is then ignored and the earlier table
// stays.
bool fixar_itens_versao(const fs::path& caminho) {
  auto& c = cache_itens_versao();
  bool fixou = false;
  std::call_once(c.feito, [&] {
    c.valor = std::make_unique<const ItensVersao>(ler_itens_versao(caminho));
    fixou = true;
  });
  return fixou;
}

// The id to use for an item in the given game family, or nothing when that family lacks it.
// Renames are looked up before exclusions, so an id found in both is translated and not refused.
std::optional<std::string> item_na_versao(std::string_view iid, const ItensVersao& t, bool nova) {
  if (nova) {
    for (const auto& [velho, novo] : t.trocados_26)
      if (velho == iid) return novo;
    // Reached by ids with no newer name: those listed as old-only do not exist here, and the rest
    // are the same in both families.
    if (t.so_1_20.count(std::string(iid))) return std::nullopt;
    return std::string(iid);
  }
  // The reverse map: of two old ids that share a new one, the later entry wins.
  for (auto it = t.trocados_26.rbegin(); it != t.trocados_26.rend(); ++it)
    if (it->second == iid) return it->first;
  // An id that exists only in the newer family and has no older name cannot be given in this game.
  if (t.so_26.count(std::string(iid))) return std::nullopt;
  return std::string(iid);
}

std::optional<std::string> item_na_versao(std::string_view iid) {
  return item_na_versao(iid, _itens_versao(), versao_nova());
}

// --- typo correction --------------------------------------------------------------------------------------

std::string corrigir_digitacao(std::string_view frase) {
  // Turns misspellings of netherite into the word itself and leaves other words alone. "neterite"
  // shares 8 letters with "netherite", a ratio of 16/17, about 0.94. The Portuguese ending is a
  // target of its own but is written back as "netherite" too, so later tables need one spelling.
  static const std::u32string ALVOS[] = {U"netherite", U"netherita"};
  std::vector<std::string> ws = nucleo::split(frase);
  for (auto& w : ws) {
    // "netherr" and "netherb" keep words such as netherrack and netherbrick, and the "ne" test
    // spares the costlier comparison for nearly all other words.
    if (_NAO_NETHERITE.contem(w) || w.starts_with("netherr") || w.starts_with("netherb") || !w.starts_with("ne"))
      continue;
    const std::size_t n = nucleo::tamanho(w);
    // Counted in characters, not bytes. The targets have 9, so far shorter or longer words are
    // left as typed.
    if (n < 6 || n > 12) continue;
    const std::u32string a = nucleo::decodificar(w);
    double melhor = 0;
    for (const auto& alvo : ALVOS) {
      nucleo::SequenceMatcher sm(a, alvo);
      melhor = std::max(melhor, sm.ratio());
    }
    // The best of the two targets decides, and both lead to the same replacement.
    if (melhor >= 0.6) w = "netherite";
  }
  return juntar(ws);
}

// --- effects --------------------------------------------------------------------------------------------

namespace {

// A name map kept for the life of the process, with the close-match search over its keys.
struct MapaNomes {
  // ordem keeps the keys as they were added, for callers that list them and for the close search;
  // indice answers exact lookups. por_chave fills both at once, so they hold the same keys.
  std::vector<std::pair<std::string, std::string>> ordem;
  std::unordered_map<std::string, std::string> indice;
  std::unique_ptr<nucleo::BuscaAproximada> busca;

  void por_chave(const std::string& chave, std::string_view id) {
    // The first id to claim a key keeps it, which makes the order of the source table the
    // tie-break.
    if (chave.empty() || indice.count(chave)) return;
    indice.emplace(chave, id);
    ordem.emplace_back(chave, id);
  }
  // Null when the key is unknown. The pointer goes into the map, which its owners keep for the
  // life of the process.
  const std::string* achar(const std::string& k) const {
    const auto it = indice.find(k);
    return it == indice.end() ? nullptr : &it->second;
  }
};

const MapaNomes& mapa_efeitos() {
  static const MapaNomes m = [] {
    MapaNomes r;
    for (const auto& [k, id] : efeito_catalogo()) r.por_chave(k, id);
    std::vector<std::string> chaves;
    for (const auto& [k, id] : r.ordem) chaves.push_back(k);
    // Built after the last por_chave, since the search works on the list handed over here and
    // would not learn of keys added later.
    r.busca = std::make_unique<nucleo::BuscaAproximada>(std::move(chaves));
    return r;
  }();
  return m;
}

}  // namespace

// Every spelling an effect answers to, normalised, paired with its id: the names of the row first,
// then the id written with blanks, so "jump boost" works without being listed.
std::vector<std::pair<std::string, std::string>> efeito_catalogo() {
  std::vector<std::pair<std::string, std::string>> r;
  std::unordered_set<std::string> vistos;
  for (const auto& e : EFEITOS) {
    auto por_chave = [&](std::string_view texto) {
      std::string k = DL::norm(texto);
      // insert copies k into the set, so the string can still be moved into the list afterwards.
      if (vistos.insert(k).second) r.emplace_back(std::move(k), std::string(e.id));
    };
    for (auto n : e.nomes)
      if (!n.empty()) por_chave(n);
    por_chave(trocar_sublinhado(e.id));
  }
  return r;
}

// Tries the name as it stands, then without a final "s" ("velocidades" finds "velocidade"), and
// only then the close search, so an exact name is never lost to a similar one.
std::optional<std::string> _efeito_por_nome(std::string_view k) {
  const MapaNomes& m = mapa_efeitos();
  const std::string chave(k);
  if (const auto* id = m.achar(chave)) return *id;
  if (chave.ends_with('s'))
    if (const auto* id = m.achar(chave.substr(0, chave.size() - 1))) return *id;
  // Short words are close to too many others, so under five characters only an exact key counts.
  if (nucleo::tamanho(chave) < 5) return std::nullopt;
  const auto achados = m.busca->proximos(chave, 1, 0.84);
  if (achados.empty()) return std::nullopt;
  // The search returns one of its own keys, taken from this same map, so the lookup cannot come
  // back null.
  return *m.achar(achados.front());
}

// Sorts the words into time, level, "forever" and name, in one pass. "efeito regeneracao 30 2"
// leaves the name "regeneracao" and the loose numbers 30 and 2, which become 30 seconds at level
// 2. Levels count from 1 here, as a player says them. Nothing is limited; the values come back as
// typed.
std::optional<PedidoEfeito> ler_efeito(std::string_view texto) {
  const std::vector<std::string> ws = nucleo::split(separar_digitos_letras(DL::norm(texto)));
  std::vector<std::string> nome;
  std::vector<std::int64_t> soltos;
  PedidoEfeito r;
  for (std::size_t i = 0; i < ws.size();) {
    const std::string& w = ws[i];
    // Empty past the last word, which matches none of the tables, so the tests below need no
    // bounds check.
    const std::string_view n = i + 1 < ws.size() ? std::string_view(ws[i + 1]) : std::string_view();
    if (so_digitos(w)) {
      const std::int64_t v = ler_digitos(w);
      if (_UNID_S.contem(n)) {
        r.seg = v;
      } else if (_UNID_M.contem(n)) {
        r.seg = vezes_sat(v, 60);
      } else if (_UNID_H.contem(n)) {
        r.seg = vezes_sat(v, 3600);
      } else {
        // A number with no unit cannot be placed yet: whether it is a time or a level depends on
        // what the rest of the text settles.
        soltos.push_back(v);
        ++i;
        continue;
      }
      i += 2;
    } else if (_NIVEL.contem(w)) {
      std::optional<std::int64_t> nv;
      if (so_digitos(n))
        nv = ler_digitos(n);
      else if (const auto* rom = valor_em(_ROMANO, n))
        nv = rom->valor;
      else if (const auto* pal = valor_em(_NUM_PAL, n))
        nv = pal->valor;
      if (nv && *nv != 0) {
        r.niv = nv;
        i += 2;
      } else {
        ++i;
      }
    } else if (_SEMPRE.contem(w) || ((w == "pra" || w == "para") && n == "sempre")) {
      r.sempre = true;
      // "pra sempre" takes two words, "infinito" one.
      i += n == "sempre" ? 2 : 1;
    } else if (!nome.empty() && valor_em(_ROMANO, w)) {
      // A Roman numeral is a level only once a name has begun: "velocidade ii" is level 2. Ahead
      // of the name the same letters are treated as ordinary words.
      r.niv = valor_em(_ROMANO, w)->valor;
      ++i;
    } else if (_EF_FILLER.contem(w)) {
      ++i;
    } else {
      nome.push_back(w);
      ++i;
    }
  }
  // Numbers or fillers with no name are not a request for an effect.
  if (nome.empty()) return std::nullopt;
  auto eid = _efeito_por_nome(juntar(nome));
  if (!eid) return std::nullopt;
  r.eid = *eid;
  std::size_t k = 0;
  // Loose numbers fill the places still open, time before level. In "velocidade 2 min 3" the time
  // is already 120, so the 3 becomes the level.
  if (!r.seg && k < soltos.size()) r.seg = soltos[k++];
  if (!r.niv && k < soltos.size()) r.niv = soltos[k++];
  return r;
}

// --- enchantments ---------------------------------------------------------------------------------------

namespace {

const MapaNomes& mapa_encantamentos() {
  // For each enchantment the names, the id with blanks and the id itself, so both "silk touch" and
  // the raw id are found, depending on how DL::norm writes them. A spelling claimed by an earlier
  // row stays there.
  static const MapaNomes m = [] {
    MapaNomes r;
    for (const auto& e : ENCANTAMENTOS) {
      for (auto n : e.nomes)
        if (!n.empty()) r.por_chave(DL::norm(n), e.id);
      r.por_chave(DL::norm(trocar_sublinhado(e.id)), e.id);
      r.por_chave(DL::norm(e.id), e.id);
    }
    std::vector<std::string> candidatos;
    // The close search is asked about one word at a time, so phrases would be poor candidates;
    // short keys are left out because a small slip would make them look like something else.
    for (const auto& [k, id] : r.ordem)
      if (k.find(' ') == std::string::npos && nucleo::tamanho(k) >= 6) candidatos.push_back(k);
    r.busca = std::make_unique<nucleo::BuscaAproximada>(std::move(candidatos));
    return r;
  }();
  return m;
}

}  // namespace

const std::vector<std::pair<std::string, std::string>>& _enc_mapa() { return mapa_encantamentos().ordem; }

// Reads a word as a level: digits, a Roman numeral up to x, or a word for maximum. Nothing comes
// back for another word, which tells the caller not to consume it. The value is not limited here;
// ler_encantado does that.
std::optional<Nivel> _nivel_de(std::optional<std::string_view> tok) {
  if (!tok) return std::nullopt;
  if (so_digitos(*tok)) return Nivel{ler_digitos(*tok), false};
  if (const auto* r = valor_em(_ROMANO, *tok)) return Nivel{r->valor, false};
  // The 0 is a filler: with the max mark set, the number is not used.
  if (_MAX_PAL.contem(*tok)) return Nivel{0, true};
  return std::nullopt;
}

// Walks the words once and sorts them into enchantments with levels, the flags for "enchanted",
// "book" and "everything", and the leftover that should name the item. "espada afiada 5" gives
// sharpness 5 and the leftover "espada". Numbers that follow no enchantment stay in the leftover,
// where ler_encantado takes one as the quantity.
Achados _achar_encantamentos(const std::vector<std::string>& toks) {
  const MapaNomes& m = mapa_encantamentos();
  Achados r;
  for (std::size_t i = 0; i < toks.size();) {
    const std::string& w = toks[i];
    if (_PALAVRA_ENCANTADO.contem(w)) {
      r.enc_pal = true;
      ++i;
      continue;
    }
    if (_PALAVRA_LIVRO.contem(w)) {
      r.livro = true;
      ++i;
      continue;
    }
    const std::string* id = nullptr;
    std::size_t n = 0;
    // Longest phrase first, so "lamina afiada" is sweeping_edge and does not stop at "afiada",
    // which is sharpness. The loop ends at 1 and never reaches 0, as k is unsigned and used as a
    // word count.
    for (std::size_t k = 4; k >= 1 && !id; --k) {
      if (i + k > toks.size()) continue;
      std::string frase = toks[i];
      for (std::size_t j = 1; j < k; ++j) frase += " " + toks[i + j];
      if ((id = m.achar(frase))) n = k;
    }
    // Only for a single word no exact phrase explained, and only from six characters up, the same
    // bound as the candidates.
    if (!id && nucleo::tamanho(w) >= 6 && !so_digitos(w)) {
      const auto achados = m.busca->proximos(w, 1, 0.82);
      if (!achados.empty()) {
        id = m.achar(achados.front());
        n = 1;
      }
    }
    if (id) {
      // Starts after the words of the name, then passes the linking words. Those are consumed even
      // when no level follows, so "espada afiacao de diamante" leaves "espada diamante";
      // ler_encantado puts the "de" back when it looks for the item.
      std::size_t j = i + n;
      while (j < toks.size() && na_lista(NIVEL_LIGA, toks[j])) ++j;
      std::optional<Nivel> nivel;
      // The level word is consumed only if it is one; otherwise the word stays for the next round,
      // as part of the item or as another enchantment.
      if (j < toks.size() && (nivel = _nivel_de(toks[j]))) ++j;
      // No level given means the highest one, the same as typing "max".
      definir_nivel(r.enc, *id, nivel.value_or(Nivel{0, true}));
      i = j;
      continue;
    }
    if (_PALAVRA_TUDO.contem(w))
      r.tudo = true;
    else
      r.sobra.push_back(w);
    ++i;
  }
  return r;
}

std::string nome_encantamento(std::string_view eid, std::int64_t nivel) {
  const Encantamento* e = encantamento(eid);
  if (!e) throw std::out_of_range("encantamento desconhecido: " + std::string(eid));
  // An enchantment that has one level is shown without it: "Remendo", but "Afiação 5". If the
  // limits let it go higher, the number appears.
  if (e->nivel_max == 1 && nivel == 1) return std::string(e->nomes[0]);
  return std::string(e->nomes[0]) + " " + std::to_string(nivel);
}

// --- armour sets ----------------------------------------------------------------------------------------

std::vector<std::string> full_de(std::string_view iid) {
  // Compiled once, in the order of _FULL, so index i of one belongs to index i of the other.
  static const std::vector<nucleo::Regex> padroes = [] {
    std::vector<nucleo::Regex> r;
    for (const auto& k : _FULL) r.emplace_back(k.padrao);
    return r;
  }();
  for (std::size_t i = 0; i < _FULL.size(); ++i) {
    if (!padroes[i].encontra(iid)) continue;
    std::vector<std::string> r;
    for (auto e : _FULL[i].encs)
      if (!e.empty()) r.emplace_back(e);
    return r;
  }
  return {};
}

// Recognises a whole armour set in the leftover words: a material plus a word for armour or for
// "full". {"armadura", "diamante"} gives diamond_helmet, diamond_chestplate, diamond_leggings and
// diamond_boots. Nothing comes back when the words mean something else, and the caller then looks
// for a single item.
std::optional<std::vector<std::string>> _conjunto_armadura(const std::vector<std::string>& sobra) {
  if (sobra.empty()) return std::nullopt;
  bool tem_arm = false, tem_full = false;
  std::vector<std::string> resto;
  for (const auto& w : sobra) {
    tem_arm = tem_arm || _PALAVRA_ARMADURA.contem(w);
    tem_full = tem_full || _PALAVRA_TUDO.contem(w);
    if (!_PALAVRA_ARMADURA.contem(w) && !_LIGA.contem(w) && !_PALAVRA_TUDO.contem(w) && !na_lista(COMPLETAS, w))
      resto.push_back(w);
  }
  std::string_view mat;
  if (!resto.empty()) {
    // What is left must be a material and nothing more; one unknown word makes the phrase miss the
    // table and the set is not recognised.
    const std::string chave = juntar(resto);
    if (const Material* m = linha_de(_MATERIAL, &Material::palavra, chave)) mat = m->id;
  }
  // The material alone is not enough: "diamante" by itself is the gem, not the armour.
  if (mat.empty() || !(tem_arm || tem_full)) return std::nullopt;
  std::vector<std::string> r;
  for (auto p : _PECAS) r.push_back(std::string(mat) + "_" + std::string(p));
  return r;
}

// --- mob variants ---------------------------------------------------------------------------------------

std::optional<std::pair<std::string, Variante>> ler_mob_variante(std::string_view frase, const CatalogoMobs& cat_mobs) {
  // Reads "baby" and "charged" requests. It answers only when the mob really has that variant, so
  // nothing back means the caller should read the phrase in the ordinary way.
  std::vector<std::string> ws = nucleo::split(frase);
  bool bebe = false, carga = false;
  for (auto& w : ws) {
    // The copy is needed: typo_mob may return a view into w itself, which is about to be
    // overwritten.
    w = std::string(typo_mob(w));
    bebe = bebe || _BEBE.contem(w);
    carga = carga || _CARREGADO.contem(w);
  }
  if (!bebe && !carga) return std::nullopt;
  std::vector<std::string> resto;
  for (const auto& w : ws)
    if (!_BEBE.contem(w) && !_CARREGADO.contem(w) && !_LIGA.contem(w)) resto.push_back(w);
  if (resto.empty()) return std::nullopt;
  const auto mid = AL::entender(juntar(resto), cat_mobs);
  if (!mid) return std::nullopt;
  // Tested before the baby, so a creeper asked for as both is charged. The two flags are not set
  // together.
  if (carga && *mid == "creeper") return std::pair{*mid, Variante{false, true}};
  if (bebe && _MOBS_COM_BEBE.contem(*mid)) return std::pair{*mid, Variante{true, false}};
  return std::nullopt;
}

// --- enchanted items ------------------------------------------------------------------------------------

std::optional<PedidoEncantado> ler_encantado(std::string_view texto, const Catalogo& cat_itens, std::int64_t max_nivel) {
  // The order counts: digits are parted from letters first, so the correction sees clean words,
  // and both work on normalised text.
  std::vector<std::string> ws = nucleo::split(corrigir_digitacao(separar_digitos_letras(DL::norm(texto))));
  std::size_t ini = 0;
  while (ini < ws.size() && (_VERBO_DAR.contem(ws[ini]) || _VERBO_SOLTAR.contem(ws[ini]) || na_lista(COLOCAR, ws[ini])))
    ++ini;
  ws.erase(ws.begin(), ws.begin() + static_cast<std::ptrdiff_t>(ini));
  std::optional<std::int64_t> qtd;
  // A number at the very front is the quantity. It is taken off before enchantments are read, so
  // "2 espada afiacao 5" is two swords at level 5.
  if (!ws.empty() && so_digitos(ws.front())) {
    qtd = ler_digitos(ws.front());
    ws.erase(ws.begin());
  }
  Achados a = _achar_encantamentos(ws);
  std::vector<std::string> sobra;
  for (auto& w : a.sobra) {
    if (so_digitos(w)) {
      // Without a leading quantity the first stray number is used; later ones are dropped. Numbers
      // read as levels are no longer here.
      if (!qtd) qtd = ler_digitos(w);
      continue;
    }
    sobra.push_back(std::move(w));
  }
  // With neither an enchantment nor a word such as "enchanted" this is a plain request, left to
  // other readers.
  if (a.enc.empty() && !a.enc_pal) return std::nullopt;

  std::vector<std::string> itens;
  if (auto conj = _conjunto_armadura(sobra)) {
    itens = std::move(*conj);
  } else {
    std::vector<std::string> sem_liga;
    for (const auto& w : sobra)
      if (!_LIGA.contem(w)) sem_liga.push_back(w);
    const std::string frase = juntar(sem_liga);
    const std::string_view alias = alias_item(frase);
    const std::string nome = alias.empty() ? frase : std::string(alias);
    std::optional<std::string> id;
    if (!nome.empty()) {
      // An exact id or alias comes first, then the catalogue's own search, which may accept looser
      // spellings.
      id = cat_itens.tem(nome) ? std::optional<std::string>(nome) : cat_itens.achar(nome);
      // Second try with the link words still in place, since some names in the catalogue may
      // contain them.
      if (!id) id = cat_itens.achar(juntar(sobra));
      const auto partes = nucleo::split(nome);
      // Two bare words are tried with "de" between them: "espada diamante" is looked up as "espada
      // de diamante".
      if (!id && partes.size() == 2) id = cat_itens.achar(partes[0] + " de " + partes[1]);
      if (!id) return std::nullopt;
    } else {
      if (a.enc.empty()) return std::nullopt;
      bool so_efeito = true;
      for (const auto& [eid, nv] : a.enc) so_efeito = so_efeito && na_lista(_ENC_TAMBEM_EFEITO, eid);
      // "power" or "respiration" alone is as likely a potion effect, so it is turned down here
      // unless a book was mentioned. One other enchantment among them is enough to make it a book.
      if (!a.livro && so_efeito) return std::nullopt;
      id = "enchanted_book";
    }
    // A plain book cannot carry these enchantments in the game; the enchanted one stores them.
    if (*id == "book") id = "enchanted_book";
    itens.push_back(*id);
  }

  // Asked once, so all pieces of a set are judged for the same game family even if the version
  // changes meanwhile.
  const bool nova = versao_nova();
  // Kept between 1 and 255 whatever the caller passes, so the clamp below has a valid range.
  const std::int64_t teto = std::max<std::int64_t>(1, std::min<std::int64_t>(255, max_nivel));
  PedidoEncantado r;
  for (const auto& item : itens) {
    // A fresh copy for each piece: what the kit adds to the helmet must not carry over to the
    // boots.
    auto copia = a.enc;
    if (copia.empty() || a.tudo)
      for (const auto& e : full_de(item)) {
        // An enchantment the person named keeps its level; the kit only adds those not mentioned.
        bool tem = false;
        for (const auto& [k, v] : copia) tem = tem || k == e;
        if (!tem) copia.emplace_back(e, Nivel{0, true});
      }
    MapaEnc mapa;
    for (const auto& [eid, nv] : copia) {
      const Encantamento* e = encantamento(eid);
      // Enchantments of the newer family are left out in an older game, where the command would
      // fail on an unknown id.
      if (!e || (e->so_nova && !nova)) continue;
      // "Max" becomes the enchantment's own top level and a typed level stays as typed, then both
      // are held to the limit. With a limit of 10, protection max gives 4, protection 50 gives 10
      // and protection 0 gives 1.
      mapa.emplace_back(eid, _limitar(nv.max ? e->nivel_max : nv.valor, 1, teto));
    }
    r.enc_por.emplace_back(item, std::move(mapa));
  }
  // Can happen when everything asked for belongs to the newer family and the game is older.
  // Nothing is then built, instead of a bare item.
  if (r.enc_por.front().second.empty()) return std::nullopt;
  r.itens = std::move(itens);
  r.qtd = qtd.value_or(1);
  // The first piece speaks for the request as a whole; the lists of the others are in enc_por.
  r.enc = r.enc_por.front().second;
  r.livro = r.itens.size() == 1 && r.itens.front() == "enchanted_book";
  return r;
}

// --- item data ------------------------------------------------------------------------------------------

std::string _snbt_encantamentos(const MapaEnc& enc, bool livro) {
  // Writes the enchantments as item data for the current game. Sharpness 5 becomes
  // [minecraft:enchantments={"minecraft:sharpness":5}] in the newer family and
  // {Enchantments:[{id:"minecraft:sharpness",lvl:5s}]} in the older. A book uses the stored
  // variant of the key, which is what an anvil applies to another item.
  const bool nova = versao_nova();
  std::string r = nova ? "[" : "{";
  r += nova ? (livro ? "minecraft:stored_enchantments" : "minecraft:enchantments")
            : (livro ? "StoredEnchantments" : "Enchantments");
  r += nova ? "={" : ":[";
  bool primeiro = true;
  for (const auto& [eid, nivel] : enc) {
    // An id the table does not know is skipped, so only known ids are written into the command.
    if (!encantamento(eid)) continue;
    // A flag and not the index, because a skipped first entry would otherwise leave a comma in
    // front.
    if (!primeiro) r += ',';
    primeiro = false;
    if (nova)
      r += "\"minecraft:" + eid + "\":" + std::to_string(nivel);
    else
      r += "{id:\"minecraft:" + eid + "\",lvl:" + std::to_string(nivel) + "s}";
  }
  r += nova ? "}]" : "]}";
  return r;
}

std::string _snbt_pocao(std::string_view poc) {
  // poc is written in as it is, with no quoting, so it must be a bare potion id such as
  // "swiftness"; eh_pocao is the test for that.
  if (versao_nova()) return "[minecraft:potion_contents={potion:\"minecraft:" + std::string(poc) + "\"}]";
  return "{Potion:\"minecraft:" + std::string(poc) + "\"}";
}

// --- results --------------------------------------------------------------------------------------------

Resultado aceitar(std::string cmd, json par, std::string nome) {
  return Resultado{std::move(cmd), std::move(par), std::move(nome)};
}

// A refusal has no command, and its reason travels in the field that holds the description of an
// accepted one.
Resultado recusar(std::string motivo) { return Resultado{std::nullopt, json(), std::move(motivo)}; }

namespace {

using interno::titulo;

json mapa_json(const MapaEnc& m) {
  // Starts as an object, so an empty map is written as {} and not as null.
  json j = json::object();
  for (const auto& [k, v] : m) j[k] = v;
  return j;
}

}  // namespace

// Checks an enchanted request against the switches and limits and builds the "dar" command.
// Nothing back means there was no such request and other readers may try; a refusal means it was
// understood but is not allowed, and must be shown.
std::optional<Resultado> _monta_encantado(const std::optional<PedidoEncantado>& lido, const Estado& est,
                                          const Catalogo& cat_itens) {
  if (!lido || lido->itens.empty()) return std::nullopt;
  if (!est.comando_ligado("dar")) return recusar("comando desligado (" + titulo("dar") + ")");
  for (const auto& id : lido->itens) {
    // The enchanted book is let past the catalogue's own ban, but not past the player's switch
    // just below.
    if (cat_itens.proibido(id) && id != "enchanted_book")
      return recusar("item proibido (" + cat_itens.nome(id) + ")");
    // One piece switched off refuses the whole set, instead of giving it incomplete.
    if (!est.item_ligado(id)) return recusar("item desligado (" + cat_itens.nome(id) + ")");
  }
  const bool um = lido->itens.size() == 1;
  // A set is always one of each piece, so its stack is taken as 1 whatever quantity was asked for.
  const std::int64_t pilha = um ? DL::max_pilha(lido->itens.front()) : 1;
  // The tightest of three limits: items per request, enchanted items per request and what fits in
  // a stack. With the defaults of 64 and 1 the answer is 1. The inner maximum keeps a stack size
  // of 0 from making the range empty.
  const std::int64_t teto = std::min({est.num("comandos_max_itens", 1, 2304), est.num("comandos_max_encantados", 1, 64),
                                      std::max<std::int64_t>(1, pilha)});
  const std::int64_t n = _limitar(lido->qtd, 1, teto);
  std::string lista;
  for (const auto& [eid, nivel] : lido->enc) {
    if (!lista.empty()) lista += ", ";
    lista += nome_encantamento(eid, nivel);
  }
  json par = json::object();
  // For a set this is the first piece; "itens" and "enc_por", added below, carry the rest and are
  // missing for a single item.
  par["item"] = lido->itens.front();
  par["qtd"] = n;
  par["enc"] = mapa_json(lido->enc);
  par["livro"] = lido->livro;
  std::string nome;
  if (um) {
    nome = "Dar " + (n > 1 ? std::to_string(n) + " " : std::string()) + cat_itens.nome(lido->itens.front()) + " (" +
           lista + ")";
  } else {
    par["itens"] = lido->itens;
    json por = json::object();
    for (const auto& [id, m] : lido->enc_por) por[id] = mapa_json(m);
    par["enc_por"] = std::move(por);
    // Sets of pairs compare by content, so pieces with the same enchantments in another order
    // count as equal. When they differ, as with a full kit where the helmet has respiration and
    // the boots feather_falling, the first piece's list would mislead and the name just says
    // "encantada".
    std::set<std::set<std::pair<std::string, std::int64_t>>> diferentes;
    for (const auto& [id, m] : lido->enc_por) diferentes.emplace(m.begin(), m.end());
    const std::string& primeiro = lido->itens.front();
    // The material is the part of the id before the first underscore: "diamond_helmet" gives
    // "diamond", shown as "de diamante".
    nome = "Dar armadura completa " + std::string(mat_nome(primeiro.substr(0, primeiro.find('_')))) + " (" +
           (diferentes.size() > 1 ? std::string("encantada") : lista) + ")";
  }
  return aceitar("dar", std::move(par), std::move(nome));
}

// --- typed game commands --------------------------------------------------------------------------------

namespace {

// A selector, or a player name only where it stands before an id (never before a number).
constexpr std::string_view ALVO_RE =
    "(?:@[aeprs](?:\\[[^\\]]*\\])?|(?=[a-z0-9_]*[a-z])[A-Za-z0-9_]{3,16}(?=\\s+(?:minecraft:)?[a-z_]))";

std::string com_alvo(std::string_view antes, std::string_view depois) {
  // ALVO_RE has no capturing group, so the group numbers in the patterns built here count only the
  // parts around it. A plain parenthesis added to it would shift them all.
  return std::string(antes) + std::string(ALVO_RE) + std::string(depois);
}

// The patterns of the typed game commands, compiled together on first use. They are applied to
// text already in lower case, hence "isbaby" and "powered" without capitals.
struct PadroesLiteral {
  nucleo::Regex seletor{"^@[aeprs](?:\\[[^\\]]*\\])?\\s*"};
  nucleo::Regex id{"[a-z0-9_]+"};
  // Groups: 2 is the id, 3 the item data in square brackets or braces, 4 the count. The target is
  // optional and not captured.
  nucleo::Regex give{com_alvo("^(?:", "\\s+)?(minecraft:)?([a-z0-9_]+)\\s*(\\[.*\\]|\\{.*\\})?\\s*(\\d+)?\\s*$")};
  // The newer way of writing levels, name then number, as in "minecraft:sharpness":5.
  nucleo::Regex enc_componente{"(?:minecraft:)?([a-z_]+)\"?\\s*[:=]\\s*(\\d+)"};
  // The older way, a record with id and then lvl, in that order.
  nucleo::Regex enc_nbt{"id\\s*:\\s*\"?(?:minecraft:)?([a-z_]+)\"?\\s*,\\s*lvl\\s*:\\s*(\\d+)"};
  nucleo::Regex summon{"^(minecraft:)?([a-z0-9_]+)(.*)$"};
  // An animal's baby is marked in the game by a negative Age, a zombie's by IsBaby.
  nucleo::Regex bebe{"isbaby\\s*:\\s*(1|true)|age\\s*:\\s*-"};
  nucleo::Regex carregado{"powered\\s*:\\s*(1|true)"};
  nucleo::Regex efeito_dar{com_alvo("^give\\s+", "\\s+(minecraft:)?([a-z_]+)(?:\\s+(\\d+|infinite))?(?:\\s+(\\d+))?")};
  nucleo::Regex efeito_tirar{com_alvo("^clear(?:\\s+", ")?(?:\\s+(minecraft:)?([a-z_]+))?")};
  nucleo::Regex tempo{"^set\\s+(day|night|noon|midnight|\\d+)"};
  nucleo::Regex clima{"^(clear|rain|thunder)"};
  nucleo::Regex numero{"-?\\d+"};
  nucleo::Regex alvo_inicio{com_alvo("^", "")};
  nucleo::Regex tres_letras{"[a-z]{3,}"};
  nucleo::Regex modo{"^(survival|creative|adventure|spectator|[0-3])"};
  nucleo::Regex matar{"^(@[sp]|@a)(\\[[^\\]]*\\])?$"};
  nucleo::Regex limpar_tudo{"@[aeprs](\\[[^\\]]*\\])?"};
  nucleo::Regex limpar_item{"(?:@[aeprs](?:\\[[^\\]]*\\])?\\s+)?(minecraft:)?([a-z0-9_]+)(?:\\s+\\d+)?"};
  nucleo::Regex xp{com_alvo("^(?:add|give)?\\s*(?:", "\\s+)?(\\d+)\\s*(levels|level|points)?")};
};

const PadroesLiteral& padroes_literal() {
  static const PadroesLiteral p;
  return p;
}

// Wraps a Portuguese phrase such as "noite" or "limpar mobs", the same kind of words the catalogue
// gives as examples, so a typed game command can go on as an ordinary request.
Literal frase(std::string t) {
  Literal l;
  l.tipo = Literal::Tipo::frase;
  l.texto = std::move(t);
  return l;
}

// Reads what follows "give". A plain item comes back as such, with its quantity not yet limited;
// one with enchantments goes through the enchanted-item path and comes back as a finished result.
std::optional<Literal> literal_give(std::string_view arg, const Estado& est, const Catalogo& cat) {
  const auto& P = padroes_literal();
  const auto m = P.give.fullmatch(arg);
  if (!m) return std::nullopt;
  const auto id = _id_mc(m->grupo(2));
  if (!id || !cat.tem(*id)) return std::nullopt;
  std::vector<std::pair<std::string, std::int64_t>> enc;
  const std::string dados = m->grupo(3);
  // Both notations are tried on the same data. In the older one the first pattern also finds
  // "lvl:5", but "lvl" is no enchantment and is passed over, so the second pattern supplies the
  // real pair.
  for (const nucleo::Regex* re : {&P.enc_componente, &P.enc_nbt})
    for (const auto& e : re->finditer(dados)) {
      const std::string nome = e.grupo(1);
      if (!encantamento(nome)) continue;
      const std::int64_t nivel = ler_digitos(e.grupo(2));
      bool achou = false;
      for (auto& [k, v] : enc)
        if (k == nome) {
          // A repeated enchantment keeps its first place and takes the last level.
          v = nivel;
          achou = true;
        }
      if (!achou) enc.emplace_back(nome, nivel);
    }
  const std::int64_t qtd = m->participou(4) ? ler_digitos(m->grupo(4)) : 1;
  if (enc.empty()) {
    Literal l;
    l.tipo = Literal::Tipo::item;
    l.texto = *id;
    l.qtd = qtd;
    return l;
  }
  // The command is put back into words and read again like a typed request, so the same switches
  // and limits apply. diamond_sword with sharpness 5 and a count of 2 becomes "2 diamond sword
  // sharpness 5".
  std::string pedido = std::to_string(qtd) + " " + trocar_sublinhado(*id);
  for (const auto& [nome, nivel] : enc) pedido += " " + trocar_sublinhado(nome) + " " + std::to_string(nivel);
  Literal l;
  l.tipo = Literal::Tipo::resultado;
  // By now the item is known, so a request that cannot be built is refused with a reason, not
  // passed on as if nothing had been read.
  if (auto r = _monta_encantado(ler_encantado(pedido, cat, est.num("comandos_max_encantamento", 1, 255)), est, cat))
    l.resultado = std::move(*r);
  else
    l.resultado = recusar("item encantado não entendido (" + cat.nome(*id) + ")");
  return l;
}

std::optional<Literal> literal_summon(std::string_view arg, const CatalogoMobs& mobs) {
  const auto& P = padroes_literal();
  const auto m = P.summon.match(arg);
  if (!m) return std::nullopt;
  const auto id = _id_mc(m->grupo(2));
  if (!id || !mobs.tem(*id)) return std::nullopt;
  Literal l;
  l.tipo = Literal::Tipo::mob;
  l.texto = *id;
  l.qtd = 1;
  // Position and data together. It is only searched for the two variant marks; the place and other
  // tags are not carried on.
  const std::string resto = m->grupo(3);
  l.var.bebe = P.bebe.encontra(resto);
  l.var.carregado = P.carregado.encontra(resto);
  return l;
}

std::optional<Literal> literal_effect(std::string_view arg) {
  const auto& P = padroes_literal();
  if (const auto m = P.efeito_dar.match(arg)) {
    const std::string eid = m->grupo(2);
    if (!efeito(eid)) return std::nullopt;
    Literal l;
    l.tipo = Literal::Tipo::efeito;
    l.texto = eid;
    // Absent when no time was typed, which leaves seg unset instead of 0.
    const auto g3 = m->grupo_opcional(3);
    l.sempre = g3 && *g3 == "infinite";
    if (g3 && !l.sempre) l.seg = ler_digitos(*g3);
    // The game counts the amplifier from 0 and this program counts levels from 1: "give @s speed
    // 30 1" is level 2. The sum saturates because a long run of digits already reads as the
    // maximum.
    if (m->participou(4)) l.niv = mais_sat(ler_digitos(m->grupo(4)), 1);
    return l;
  }
  if (const auto m = P.efeito_tirar.match(arg)) {
    Literal l;
    l.tipo = Literal::Tipo::tirar_efeito;
    if (efeito(m->grupo(2))) l.texto = m->grupo(2);
    return l;
  }
  return std::nullopt;
}

std::optional<Literal> literal_time(std::string_view arg) {
  const auto m = padroes_literal().tempo.match(arg);
  if (!m) return std::nullopt;
  std::string nome = m->grupo(1);
  if (nome != "day" && nome != "night" && nome != "noon" && nome != "midnight") {
    // The game day has 24000 ticks, so a later time is brought into one day; 25000 becomes 1000,
    // which is day. The digits are reduced without being read as one number, so their length does
    // not matter.
    const std::int64_t h = resto_digitos(nome, 24000);
    // Four bands of 6000 ticks: below 6000 day, below 12000 noon, below 18000 night, then
    // midnight. 13000 is night.
    nome = h < 6000 ? "day" : h < 12000 ? "noon" : h < 18000 ? "night" : "midnight";
  }
  return frase(nome == "day" ? "dia" : nome == "noon" ? "meio dia" : nome == "night" ? "noite" : "meia noite");
}

// Accepts two or three written numbers, x z or x y z. Relative coordinates add no number when they
// are a bare "~", so "~ ~ ~" is turned down for having none.
std::optional<Literal> literal_tp(std::string_view sem_alvo) {
  const auto& P = padroes_literal();
  std::vector<std::int64_t> nums;
  for (const auto& m : P.numero.finditer(sem_alvo)) nums.push_back(ler_digitos(m.grupo()));
  if (nums.size() != 2 && nums.size() != 3) return std::nullopt;
  const std::string resto = P.alvo_inicio.sub(sem_alvo, "", 1);
  // Letters still there mean the target is not understood. A player name before numbers is not
  // removed as a target, since ALVO_RE wants an id after it, so "bob 100 70 5" ends here.
  if (P.tres_letras.encontra(resto)) return std::nullopt;
  std::string t = "tp";
  for (auto n : nums) t += " " + std::to_string(n);
  return frase(std::move(t));
}

std::optional<Literal> literal_kill(std::string_view arg) {
  if (arg.empty() || padroes_literal().matar.fullmatch(arg)) return frase("matar");
  // Has to come before the "@e" test, which would otherwise take a selector for dropped items as
  // one for mobs.
  if (arg.find("type=item") != std::string_view::npos || arg.find("type=minecraft:item") != std::string_view::npos)
    return frase("limpar itens");
  if (arg.starts_with("@e")) return frase("limpar mobs");
  return std::nullopt;
}

std::optional<Literal> literal_clear(std::string_view arg, const Catalogo& cat) {
  const auto& P = padroes_literal();
  // No argument or just a selector means the whole inventory; with an id after it, the request is
  // for that one item.
  if (arg.empty() || P.limpar_tudo.fullmatch(arg)) return frase("limpar inventario");
  const auto m = P.limpar_item.fullmatch(arg);
  if (!m) return std::nullopt;
  const auto id = _id_mc(m->grupo(2));
  // The catalogue check also stops a bare player name, which has the same shape as an id.
  if (!id || !cat.tem(*id)) return std::nullopt;
  Literal l;
  l.tipo = Literal::Tipo::tirar_item;
  l.texto = *id;
  return l;
}

}  // namespace

// Trims, lowers and takes off the "minecraft:" prefix. Another namespace keeps its colon, fails
// the pattern and gives nothing.
std::optional<std::string> _id_mc(std::string_view t) {
  std::string s = nucleo::minusculas(nucleo::strip(t));
  if (s.starts_with("minecraft:")) s.erase(0, 10);
  if (!padroes_literal().id.fullmatch(s)) return std::nullopt;
  return s;
}

// Recognises a command typed in the game's own syntax and turns it into a request this program can
// check, never passing the text on as it came. Nothing back means the text is not such a command,
// or not a form handled here, and may be read as ordinary words.
std::optional<Literal> comando_literal(std::string_view texto, const Estado& est, const Catalogo& cat_itens,
                                       const CatalogoMobs& cat_mobs) {
  const std::string limpo = nucleo::strip(texto);
  std::string_view sem_barra = limpo;
  while (!sem_barra.empty() && (sem_barra.front() == '/' || sem_barra.front() == '!')) sem_barra.remove_prefix(1);
  const std::string bruto = nucleo::strip(sem_barra);
  const std::string low = nucleo::minusculas(bruto);
  if (low.empty()) return std::nullopt;
  const std::vector<std::string> partes = nucleo::split(low, 1);
  const std::string& p0 = partes.front();
  if (!_PRIMEIRAS.contem(p0)) return std::nullopt;
  const std::string arg = partes.size() > 1 ? nucleo::strip(partes[1]) : std::string();
  // Without a slash a lone word such as "clear" or "time" is too vague to be taken as a command;
  // "/kill" or "/clear" alone is accepted.
  if (arg.empty() && !limpo.starts_with('/')) return std::nullopt;
  // Only tp uses this form. The other branches get arg with its target, because their own patterns
  // deal with it.
  const std::string sem_alvo = padroes_literal().seletor.sub(arg, "", 1);

  if (p0 == "give") return literal_give(arg, est, cat_itens);
  if (p0 == "summon" || p0 == "spawn") return literal_summon(arg, cat_mobs);
  if (p0 == "effect") return literal_effect(arg);
  if (p0 == "time") return literal_time(arg);
  if (p0 == "weather") {
    const auto m = padroes_literal().clima.match(arg);
    if (!m) return std::nullopt;
    const std::string w = m->grupo(1);
    // The pattern lets through three words only, so what is neither clear nor rain is thunder.
    return frase(w == "clear" ? "sol" : w == "rain" ? "chuva" : "tempestade");
  }
  if (p0 == "tp" || p0 == "teleport") return literal_tp(sem_alvo);
  if (p0 == "gamemode") {
    const auto m = padroes_literal().modo.match(arg);
    if (!m) return std::nullopt;
    return frase("gamemode " + m->grupo(1));
  }
  if (p0 == "kill") return literal_kill(arg);
  if (p0 == "clear") return literal_clear(arg, cat_itens);
  if (p0 == "xp" || p0 == "experience") {
    const auto m = padroes_literal().xp.match(arg);
    if (!m) return std::nullopt;
    Literal l;
    l.tipo = Literal::Tipo::xp;
    l.qtd = ler_digitos(m->grupo(1));
    return l;
  }
  return std::nullopt;  // "enchant" and "item": no rule
}

}  // namespace programa::comandos_logica
