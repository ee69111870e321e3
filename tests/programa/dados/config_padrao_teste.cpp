// The default settings table read back: every key in its place with its kind, and the values
// whose kind or order callers rely on.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "programa/dados/config_padrao.hpp"

using nlohmann::ordered_json;
using programa::DEFAULT_CONFIG;

namespace {

// Key order is observable (a new config.json lists its keys in this order).
// b boolean, i integer, r real number, s text, l list, o object.
const std::vector<std::pair<std::string, char>> CHAVES = {
    {"jogador", 's'},
    {"tikfinity_ws", 's'},
    {"minecraft_api", 's'},
    {"minecraft_api_key", 's'},
    {"pasta_minecraft", 's'},
    {"painel_modo", 's'},
    {"painel_porta", 'i'},
    {"painel_fixar", 'b'},
    {"pedir_administrador", 'b'},
    {"painel_celular", 'b'},
    {"painel_celular_porta", 'i'},
    {"painel_celular_chave", 's'},
    {"painel_celular_aparelhos", 'l'},
    {"segundo_plano", 'b'},
    {"limpar_fila_a_cada_minutos", 'i'},
    {"pasta_logs_minecraft", 's'},
    {"arquivo_pt_br", 's'},
    {"modo_chat", 's'},
    {"drops_segundos", 'i'},
    {"drops_max_quantidade", 'i'},
    {"drops_cooldown_segundos", 'i'},
    {"drops_fila_maxima", 'i'},
    {"drops_por_pessoa", 'i'},
    {"drops_validade_segundos", 'i'},
    {"drops_pao_ao_entrar", 'b'},
    {"drops_proibidos", 'l'},
    {"aleatorio_intervalo", 'i'},
    {"aleatorio_cooldown_segundos", 'i'},
    {"aleatorio_fila_maxima", 'i'},
    {"aleatorio_por_pessoa", 'i'},
    {"aleatorio_validade_segundos", 'i'},
    {"aleatorio_kit", 'b'},
    {"comandos_segundos", 'i'},
    {"comandos_cooldown_segundos", 'i'},
    {"comandos_fila_maxima", 'i'},
    {"comandos_por_pessoa", 'i'},
    {"comandos_validade_segundos", 'i'},
    {"comandos_max_mobs", 'i'},
    {"comandos_max_itens", 'i'},
    {"comandos_max_efeito_s", 'i'},
    {"comandos_max_nivel", 'i'},
    {"comandos_max_xp", 'i'},
    {"comandos_tp_raio", 'i'},
    {"comandos_tp_max", 'i'},
    {"comandos_tp_blocos_max", 'i'},
    {"comandos_so", 'o'},
    {"comandos_ligados", 'o'},
    {"comandos_mobs", 'o'},
    {"comandos_itens", 'o'},
    {"comandos_efeitos", 'o'},
    {"aleatorio_mobs_proibidos", 'l'},
    {"modo_area", 's'},
    {"modo_blocos", 's'},
    {"profundidade_abaixo", 'i'},
    {"altura_relevo_acima", 'i'},
    {"chunk_inteira", 'b'},
    {"drops_sorteados", 'o'},
    {"ate_a_bedrock", 'b'},
    {"filtros_relevo", 'l'},
    {"filtros_relevo_extra", 'l'},
    {"maximo_filtros_automaticos", 'i'},
    {"fila_longa_a_partir_de", 'i'},
    {"intervalo_fila_longa", 'r'},
    {"segundos_titulo_bloco", 'i'},
    {"combo_repetir", 'b'},
    {"acoes_passam_na_frente", 'b'},
    {"protecao_lava_segundos", 'i'},
    {"comandos_ao_mesmo_tempo", 'i'},
    {"visao_noturna_sempre", 'b'},
    {"sempre_de_dia", 'b'},
    {"ambiente_a_cada_segundos", 'i'},
    {"presentes_pt", 'o'},
    {"foguetes", 'b'},
    {"foguetes_seguir", 'i'},
    {"avisar_seguir_repetido", 'b'},
    {"foguetes_presente", 'i'},
    {"foguetes_compartilhar", 'i'},
    {"foguetes_compartilhar_ligado", 'b'},
    {"atualizacao_url", 's'},
    {"atualizacao_auto", 'b'},
    {"atualizacao_checar_minutos", 'i'},
    {"atualizacao_hosts", 'l'},
    {"modulos_ativos", 'o'},
    {"streamerbot", 'o'},
    {"chat", 'o'},
    {"telinha", 'o'},
    {"chat_janela_fixar", 'b'},
    {"chat_janela_opacidade", 'i'},
    {"programas_vistos", 'b'},
    {"navegador_preferido", 's'},
    {"foguetes_intervalo_ms", 'i'},
    {"foguetes_altura", 'i'},
    {"aviso_seguir_presente", 's'},
    {"segundos_aviso_topo", 'i'},
    {"segundos_entre_comemoracoes", 'r'},
    {"silenciar_comandos", 'b'},
    {"altura_acima", 'i'},
    {"segundos_entre_pedidos", 'i'},
    {"cooldown_por_pessoa_segundos", 'i'},
    {"atraso_aviso_ms", 'i'},
    {"blocos_repetidos_apos", 'i'},
    {"blocos_sem_limite", 'l'},
    {"grupos_repeticao", 'l'},
    {"padroes_sem_limite", 'l'},
    {"fila_maxima", 'i'},
    {"limpar_fila_ao_morrer", 'b'},
    {"vigia_morte_a_cada_segundos", 'i'},
    {"kit_ao_nascer", 'b'},
    {"kit_protecao", 'i'},
    {"kit_picareta", 's'},
    {"caes_seguem", 'b'},
    {"caes_tag", 's'},
    {"pedidos_na_fila_por_pessoa", 'i'},
    {"exigir_seguir", 'b'},
    {"uso_ligado", 'b'},
    {"relatorios_erro", 'b'},
    {"uso_chat", 'b'},
    {"exigir_presente", 'b'},
    {"creditos_por_presente", 'i'},
    {"creditos_por_moeda", 'i'},
    {"moedas_minimas", 'i'},
    {"sempre_liberados", 'l'},
    {"reconhecer_no_comeco", 'b'},
    {"so_comentario_exato", 'b'},
    {"tamanho_maximo_comentario", 'i'},
    {"avisar_na_tela", 'b'},
    {"tipo_aviso", 's'},
    {"descricao_tambem_na_barra", 'b'},
    {"aviso_no_chat", 'b'},
    {"som", 's'},
    {"validade_pedido_segundos", 'i'},
    {"devolver_creditos_ao_limpar", 'b'},
    {"bloquear_end", 'b'},
    {"zonas_protegidas", 'l'},
    {"raio_padrao_protecao", 'i'},
    {"proteger_stronghold_ao_iniciar", 'b'},
    {"espera_stronghold_segundos", 'i'},
    {"jogador_automatico", 'b'},
    {"raio_stronghold", 'i'},
    {"stronghold_ao_vivo", 'b'},
    {"mundo_novo_tipo", 's'},
    {"mundo_novo_dificuldade", 's'},
    {"mundo_novo_modo", 's'},
    {"mundo_novo_cheats", 'b'},
    {"mundo_novo_estruturas", 'b'},
    {"mundo_novo_bau_bonus", 'b'},
    {"mundo_novo_semente", 's'},
    {"mundo_novo_regras", 'o'},
    {"mundo_modelo", 's'},
    {"mundo_usar_modelo", 'b'},
    {"iniciar_ao_abrir", 'b'},
    {"mundo_entrar_automatico", 'b'},
    {"mundo_nome", 's'},
    {"mundo_novo_manter_inventario", 'b'},
    {"idiomas_blocos", 'l'},
    {"blocos_regras", 'o'},
    {"idioma_painel", 's'},
    {"reinicio_minutos_padrao", 'i'},
    {"pasta_saves", 's'},
    {"blocos_proibidos", 'l'},
    {"padroes_proibidos", 'l'},
    {"apelidos", 'o'},
};

// The tests are disjoint, so their order does not matter: 8 gives 'i' and 8.0 gives 'r'. Unsigned
// numbers also count as integers. A null falls through to '?', which no entry of CHAVES uses, so a
// null value always fails the comparison.
char tipo_de(const ordered_json& v) {
  if (v.is_boolean()) return 'b';
  if (v.is_number_integer()) return 'i';
  if (v.is_number_float()) return 'r';
  if (v.is_string()) return 's';
  if (v.is_array()) return 'l';
  if (v.is_object()) return 'o';
  return '?';
}

// Walks the table and CHAVES side by side, so a key that is right but out of place fails too. This
// works because ordered_json iterates in insertion order; the plain json type would sort the keys.
// The function must return void for the ASSERT macros, and a failed ASSERT leaves only this
// function: the calling test goes on.
void conferir_chaves_e_tipos(const ordered_json& t) {
  ASSERT_TRUE(t.is_object());
  // Must come before the loop, which indexes CHAVES by the position in the table: a longer table
  // would read past its end.
  ASSERT_EQ(t.size(), CHAVES.size());
  std::size_t i = 0;
  for (auto it = t.begin(); it != t.end(); ++it, ++i) {
    SCOPED_TRACE(it.key());
    // The position is reported counting from 1, so a swap of the first two keys shows as positions
    // 1 and 2.
    EXPECT_EQ(it.key(), CHAVES[i].first) << "posição " << i + 1;
    EXPECT_EQ(tipo_de(it.value()), CHAVES[i].second);
  }
}

}  // namespace

TEST(ConfigPadrao, TodasAsChavesNaOrdemComSeusTipos) {
  // The walk only compares the two lists with each other, so a key dropped from both would pass
  // it; the fixed count catches that.
  EXPECT_EQ(CHAVES.size(), 162u);
  conferir_chaves_e_tipos(DEFAULT_CONFIG());
  EXPECT_FALSE(DEFAULT_CONFIG().contains("versao_config"));
}

TEST(ConfigPadrao, EscritaELeituraNaoMudamTiposNemValores) {
  // An indent of -1 writes everything on one line and 2 writes the indented form; both must read
  // back the same. The last argument, false, leaves characters outside ASCII as they are instead
  // of escaping them.
  for (int indent : {-1, 2}) {
    auto lida = ordered_json::parse(DEFAULT_CONFIG().dump(indent, ' ', false));
    // Needed beside the equality below, because the JSON library treats 8 and 8.0 as equal: a real
    // number that came back as an integer would pass there and fail only here.
    conferir_chaves_e_tipos(lida);
    EXPECT_EQ(lida, DEFAULT_CONFIG());
  }
  // Through a const reference, operator[] cannot add a missing key, so a key must exist before it
  // is read this way.
  const auto& t = DEFAULT_CONFIG();
  // get<double> would also accept an integer 8, so this line checks the value alone; the kind is
  // held by the 'r' in CHAVES and by the search in the written text below.
  EXPECT_EQ(t["intervalo_fila_longa"].get<double>(), 8.0);
  EXPECT_EQ(t["segundos_entre_comemoracoes"].get<double>(), 0.5);
  EXPECT_EQ(t["segundos_entre_pedidos"].get<long long>(), 8);
  // A real 8.0 must be written back as a real, or the loader would read it as an integer.
  EXPECT_NE(t.dump().find("\"intervalo_fila_longa\":8.0"), std::string::npos);
}

TEST(ConfigPadrao, ListasDeBlocosProibidosTerminamComAsNao100) {
  const auto& t = DEFAULT_CONFIG();
  const auto& blocos = t["blocos_proibidos"];
  // Stops the test before the fixed indexes below could run past a shorter list.
  ASSERT_EQ(blocos.size(), 90u);
  EXPECT_EQ(blocos.front(), "air");
  // The list's own entries fill positions 0 to 49 and end here. The shared entries start at 50, so
  // entry 0 of NAO_100_BLOCOS is blocos[50], and a total of 90 leaves room for 40 of them. Adding
  // a block to either part moves these numbers.
  EXPECT_EQ(blocos[49], "piston_head");
  for (std::size_t i = 0; i < programa::NAO_100_BLOCOS.size(); ++i)
    EXPECT_EQ(blocos[50 + i].get<std::string>(), programa::NAO_100_BLOCOS[i]);
  EXPECT_EQ(blocos.back(), "tripwire_hook");

  const auto& padroes = t["padroes_proibidos"];
  ASSERT_EQ(padroes.size(), 49u);
  EXPECT_EQ(padroes.front(), "^wall_");
  // Same layout as the blocks with other limits: own patterns at 0 to 41, shared ones from 42, so
  // "_trapdoor$" is expected at padroes[42] and 49 entries leave room for 7.
  EXPECT_EQ(padroes[41], "shulker_box$");
  for (std::size_t i = 0; i < programa::NAO_100_PADROES.size(); ++i)
    EXPECT_EQ(padroes[42 + i].get<std::string>(), programa::NAO_100_PADROES[i]);
  // As a regular expression this matches exactly two whole names, lantern and soul_lantern.
  EXPECT_EQ(padroes.back(), "^(soul_)?lantern$");
  EXPECT_EQ(programa::NAO_100_PADROES.front(), "_trapdoor$");

  // cobweb is refused as a request and yet has its own dimension rule.
  EXPECT_NE(std::find(blocos.begin(), blocos.end(), "cobweb"), blocos.end());
  // Equality on ordered_json also depends on key order, so the dimensions must be stored as
  // overworld, nether, end, and not merely hold the same values.
  EXPECT_EQ(t["blocos_regras"]["cobweb"],
            (ordered_json{{"overworld", true}, {"nether", true}, {"end", true}}));
}

TEST(ConfigPadrao, ObjetosAninhados) {
  const auto& t = DEFAULT_CONFIG();
  // Comparing the written text checks keys, their order, kinds and values at once: a port stored
  // as "8080" in quotes, or a key moved, would fail.
  EXPECT_EQ(t["streamerbot"].dump(),
            R"({"ligado":false,"host":"127.0.0.1","porta":8080,"acao":"Mensagem do painel","usar_bot":true})");
  // The empty overlay must be written as {}, an object with nothing in it; a null or a missing key
  // would give another text.
  EXPECT_EQ(t["chat"].dump(), R"({"streamerbot":true,"tiktok":true,"overlay":{}})");
  EXPECT_EQ(t["telinha"].dump(),
            R"({"ativa":false,"canais":{},"plataforma":"twitch","mudo":true})");
  EXPECT_EQ(t["drops_sorteados"].dump(),
            R"({"chunks":false,"drops":false,"aleatorio":false,"comandos":false})");
  // Two rules in all: the one for wither_skeleton_skull, which must come first, and the one for
  // cobweb read in the test above.
  EXPECT_EQ(t["blocos_regras"].size(), 2u);
  EXPECT_EQ(t["blocos_regras"].begin().key(), "wither_skeleton_skull");
  // A list of lists: a single group holding three blocks. Without the outer brackets the text
  // would be three separate names.
  EXPECT_EQ(t["grupos_repeticao"].dump(), R"([["sand","red_sand","gravel"]])");
  // The default keeps {n} as literal text; nothing has been put in its place at this point.
  EXPECT_EQ(t["mundo_nome"], "Brovanel #{n}");
  EXPECT_EQ(t["som"], "minecraft:entity.experience_orb.pickup");
  // Only the length is fixed here, and only the last entry on the next line, so a change to the
  // other entries of these two lists does not fail this test.
  EXPECT_EQ(t["filtros_relevo_extra"].size(), 10u);
  EXPECT_EQ(t["aleatorio_mobs_proibidos"].back(), "giant");
}
