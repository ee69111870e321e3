#include "programa/dados/config_padrao.hpp"

namespace programa {

const std::array<std::string_view, 40> NAO_100_BLOCOS = {
    "iron_bars", "anvil", "chipped_anvil", "damaged_anvil", "bell", "brewing_stand", "cactus",
    "cake", "sculk_sensor", "calibrated_sculk_sensor", "sculk_shrieker", "cauldron",
    "water_cauldron", "lava_cauldron", "powder_snow_cauldron", "composter", "conduit",
    "end_portal_frame", "end_rod", "farmland", "dirt_path", "flower_pot", "grindstone", "ladder",
    "lightning_rod", "mud", "scaffolding", "sea_pickle", "sniffer_egg", "stonecutter",
    "pointed_dripstone", "large_amethyst_bud", "medium_amethyst_bud", "small_amethyst_bud",
    "amethyst_cluster", "cobweb", "azalea", "flowering_azalea", "mangrove_propagule",
    "tripwire_hook"
};

const std::array<std::string_view, 7> NAO_100_PADROES = {
    "_trapdoor$", "_carpet$", "glass_pane$", "_coral$", "_coral_fan$", "_coral_wall_fan$",
    "^(soul_)?lantern$"
};

namespace {

// The kind of each value is part of the default: 8.0 is a real number, 8 an integer.
// `blocos_proibidos` and `padroes_proibidos` hold only their own entries here; the NAO_100 lists
// are appended when the table is built.
constexpr const char* TABELA = R"json({
  "jogador": "SEU_NICK_AQUI",
  "tikfinity_ws": "ws://127.0.0.1:21213/",
  "minecraft_api": "http://127.0.0.1:4567",
  "minecraft_api_key": "",
  "pasta_minecraft": "",
  "painel_modo": "app",
  "painel_porta": 47233,
  "painel_fixar": false,
  "pedir_administrador": true,
  "painel_celular": false,
  "painel_celular_porta": 47240,
  "painel_celular_chave": "",
  "painel_celular_aparelhos": [],
  "segundo_plano": true,
  "limpar_fila_a_cada_minutos": 0,
  "pasta_logs_minecraft": "",
  "arquivo_pt_br": "",
  "modo_chat": "chunks",
  "drops_segundos": 10,
  "drops_max_quantidade": 256,
  "drops_cooldown_segundos": 20,
  "drops_fila_maxima": 30,
  "drops_por_pessoa": 1,
  "drops_validade_segundos": 180,
  "drops_pao_ao_entrar": true,
  "drops_proibidos": [],
  "aleatorio_intervalo": 15,
  "aleatorio_cooldown_segundos": 20,
  "aleatorio_fila_maxima": 30,
  "aleatorio_por_pessoa": 1,
  "aleatorio_validade_segundos": 180,
  "aleatorio_kit": true,
  "comandos_segundos": 5,
  "comandos_cooldown_segundos": 20,
  "comandos_fila_maxima": 30,
  "comandos_por_pessoa": 1,
  "comandos_validade_segundos": 120,
  "comandos_max_mobs": 10,
  "comandos_max_itens": 64,
  "comandos_max_efeito_s": 120,
  "comandos_max_nivel": 5,
  "comandos_max_xp": 30,
  "comandos_tp_raio": 3000,
  "comandos_tp_max": 29999,
  "comandos_tp_blocos_max": 300,
  "comandos_so": {},
  "comandos_ligados": {},
  "comandos_mobs": {},
  "comandos_itens": {},
  "comandos_efeitos": {},
  "aleatorio_mobs_proibidos": ["ender_dragon", "wither", "warden", "giant"],
  "modo_area": "chunk",
  "modo_blocos": "relevo",
  "profundidade_abaixo": 24,
  "altura_relevo_acima": 200,
  "chunk_inteira": true,
  "drops_sorteados": {"chunks": false, "drops": false, "aleatorio": false, "comandos": false},
  "ate_a_bedrock": true,
  "filtros_relevo": [
    "#minecraft:mineable/pickaxe", "#minecraft:mineable/shovel", "#minecraft:mineable/axe",
    "#minecraft:mineable/hoe", "#minecraft:wool", "minecraft:water", "minecraft:lava"
  ],
  "filtros_relevo_extra": [
    "#minecraft:impermeable", "#minecraft:candles", "minecraft:cobweb", "minecraft:slime_block",
    "minecraft:honey_block", "minecraft:glowstone", "minecraft:sea_lantern",
    "minecraft:redstone_lamp", "minecraft:powder_snow", "minecraft:wither_skeleton_skull"
  ],
  "maximo_filtros_automaticos": 6,
  "fila_longa_a_partir_de": 6,
  "intervalo_fila_longa": 8.0,
  "segundos_titulo_bloco": 5,
  "combo_repetir": true,
  "acoes_passam_na_frente": true,
  "protecao_lava_segundos": 90,
  "comandos_ao_mesmo_tempo": 8,
  "visao_noturna_sempre": true,
  "sempre_de_dia": true,
  "ambiente_a_cada_segundos": 20,
  "presentes_pt": {},
  "foguetes": true,
  "foguetes_seguir": 1,
  "avisar_seguir_repetido": true,
  "foguetes_presente": 1,
  "foguetes_compartilhar": 1,
  "foguetes_compartilhar_ligado": true,
  "atualizacao_url": "",
  "atualizacao_auto": true,
  "atualizacao_checar_minutos": 30,
  "atualizacao_hosts": [],
  "modulos_ativos": {},
  "streamerbot": {"ligado": false, "host": "127.0.0.1", "porta": 8080, "acao": "Mensagem do painel", "usar_bot": true},
  "chat": {"streamerbot": true, "tiktok": true, "overlay": {}},
  "telinha": {"ativa": false, "canais": {}, "plataforma": "twitch", "mudo": true},
  "chat_janela_fixar": false,
  "chat_janela_opacidade": 70,
  "programas_vistos": false,
  "navegador_preferido": "chrome",
  "foguetes_intervalo_ms": 5,
  "foguetes_altura": 8,
  "aviso_seguir_presente": "topo",
  "segundos_aviso_topo": 4,
  "segundos_entre_comemoracoes": 0.5,
  "silenciar_comandos": true,
  "altura_acima": 0,
  "segundos_entre_pedidos": 8,
  "cooldown_por_pessoa_segundos": 20,
  "atraso_aviso_ms": 0,
  "blocos_repetidos_apos": 5,
  "blocos_sem_limite": [
    "stone", "cobblestone", "diamond_block", "water", "obsidian", "iron_block", "hay_block"
  ],
  "grupos_repeticao": [["sand", "red_sand", "gravel"]],
  "padroes_sem_limite": ["_planks$", "_log$", "_wood$"],
  "fila_maxima": 50,
  "limpar_fila_ao_morrer": true,
  "vigia_morte_a_cada_segundos": 2,
  "kit_ao_nascer": true,
  "kit_protecao": 2,
  "kit_picareta": "stone_pickaxe",
  "caes_seguem": true,
  "caes_tag": "tf_cao",
  "pedidos_na_fila_por_pessoa": 1,
  "exigir_seguir": true,
  "uso_ligado": true,
  "relatorios_erro": true,
  "uso_chat": false,
  "exigir_presente": false,
  "creditos_por_presente": 5,
  "creditos_por_moeda": 0,
  "moedas_minimas": 1,
  "sempre_liberados": [],
  "reconhecer_no_comeco": true,
  "so_comentario_exato": true,
  "tamanho_maximo_comentario": 40,
  "avisar_na_tela": true,
  "tipo_aviso": "titulo",
  "descricao_tambem_na_barra": true,
  "aviso_no_chat": true,
  "som": "minecraft:entity.experience_orb.pickup",
  "validade_pedido_segundos": 180,
  "devolver_creditos_ao_limpar": true,
  "bloquear_end": false,
  "zonas_protegidas": [],
  "raio_padrao_protecao": 120,
  "proteger_stronghold_ao_iniciar": false,
  "espera_stronghold_segundos": 20,
  "jogador_automatico": true,
  "raio_stronghold": 128,
  "stronghold_ao_vivo": false,
  "mundo_novo_tipo": "vasto",
  "mundo_novo_dificuldade": "normal",
  "mundo_novo_modo": "survival",
  "mundo_novo_cheats": true,
  "mundo_novo_estruturas": true,
  "mundo_novo_bau_bonus": false,
  "mundo_novo_semente": "",
  "mundo_novo_regras": {},
  "mundo_modelo": "modelo",
  "mundo_usar_modelo": true,
  "iniciar_ao_abrir": false,
  "mundo_entrar_automatico": true,
  "mundo_nome": "Brovanel #{n}",
  "mundo_novo_manter_inventario": false,
  "idiomas_blocos": ["pt", "en", "es"],
  "blocos_regras": {"wither_skeleton_skull": {"overworld": true, "nether": true, "end": true}, "cobweb": {"overworld": true, "nether": true, "end": true}},
  "idioma_painel": "pt",
  "reinicio_minutos_padrao": 10,
  "pasta_saves": "",
  "blocos_proibidos": [
    "air", "cave_air", "void_air", "bubble_column", "tnt", "enchanting_table", "frogspawn",
    "chain", "turtle_egg", "lava", "chest", "ender_chest", "trapped_chest", "barrel", "hopper",
    "dropper", "dispenser", "furnace", "blast_furnace", "smoker", "jukebox", "lectern",
    "decorated_pot", "chiseled_bookshelf", "campfire", "soul_campfire", "daylight_detector",
    "dragon_egg", "oak_leaves", "acacia_leaves", "birch_leaves", "jungle_leaves", "azalea_leaves",
    "fire", "soul_fire", "nether_portal", "end_portal", "end_gateway", "command_block",
    "chain_command_block", "repeating_command_block", "structure_block", "structure_void",
    "jigsaw", "barrier", "light", "test_block", "test_instance_block", "moving_piston",
    "piston_head"
  ],
  "padroes_proibidos": [
    "^wall_", "_wall_(sign|hanging_sign|banner|head|skull|torch)$", "potted_", "_door$", "_bed$",
    "_banner$", "_sign$", "_hanging_sign$", "_head$", "_skull$", "^attached_", "candle_cake$",
    "^(melon|pumpkin)_stem$", "_candle$", "vine", "^bamboo(_sapling)?$", "^sugar_cane$",
    "^(kelp|kelp_plant|seagrass|tall_seagrass)$", "^(short_)?grass$", "^tall_grass$",
    "^(large_)?fern$", "^dead_bush$", "^lily_pad$", "_sapling$", "^(brown|red)_mushroom$",
    "^(crimson|warped|hanging)_roots$", "^nether_sprouts$", "^(crimson|warped)_fungus$",
    "^(glow_lichen|sculk_vein)$", "dripleaf",
    "^(sweet_berry_bush|cocoa|wheat|carrots|potatoes|beetroots|nether_wart)$",
    "^(torchflower_crop|pitcher_crop|pitcher_plant|chorus_plant|chorus_flower)$",
    "^(dandelion|poppy|blue_orchid|allium|azure_bluet|oxeye_daisy|cornflower)$",
    "^(lily_of_the_valley|wither_rose|torchflower|sunflower|lilac|rose_bush|peony)$",
    "^(pink_petals|spore_blossom|snow)$", "_tulip$", "torch$", "rail$",
    "^(tripwire|redstone_wire|lever|repeater|comparator)$", "_button$", "_pressure_plate$",
    "shulker_box$"
  ],
  "apelidos": {}
})json";

nlohmann::ordered_json montar() {
  auto t = nlohmann::ordered_json::parse(TABELA);
  auto& blocos = t["blocos_proibidos"];
  for (auto b : NAO_100_BLOCOS) blocos.push_back(std::string(b));
  auto& padroes = t["padroes_proibidos"];
  for (auto p : NAO_100_PADROES) padroes.push_back(std::string(p));
  return t;
}

}  // namespace

const nlohmann::ordered_json& DEFAULT_CONFIG() {
  static const nlohmann::ordered_json tabela = montar();
  return tabela;
}

}  // namespace programa
