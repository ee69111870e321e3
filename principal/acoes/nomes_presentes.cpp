// Portuguese gift names and the two display lookups.
#include "principal/acoes/nomes_presentes.hpp"

#include "principal/acoes/acoes.hpp"
#include "principal/diario/diario.hpp"
#include "nucleo/arquivos.hpp"
#include "nucleo/de_fora.hpp"
#include "nucleo/texto.hpp"
#include "principal/comum/texto_de_valor.hpp"
#include "principal/jogo/anuncio.hpp"
#include "principal/blocos/normalizar.hpp"

namespace principal {


const std::vector<std::pair<std::string, std::string>>& gifts_pt_escritos() {
  static const std::vector<std::pair<std::string, std::string>> tabela = {
      {"Rose", "Rosa"},
      {"Soccer Ball", "Bola de futebol"},
      {"White Rose", "Rosa branca"},
      {"Capybara", "Capivara"},
      {"Basketball", "Bola de basquete"},
      {"TikTok", "TikTok"},
      {"GG", "GG"},
      {"Finger Heart", "Coração de dedos"},
      {"Doughnut", "Rosquinha"},
      {"Perfume", "Perfume"},
      {"Hand Hearts", "Mãos de coração"},
      {"Love You", "Eu te amo"},
      {"I love you", "Eu te amo"},
      {"Paper Crane", "Grou de papel"},
      {"Cap", "Boné"},
      {"Hat and Mustache", "Chapéu e bigode"},
      {"Heart", "Coração"},
      {"Hearts", "Coração"},
      {"Corações", "Coração"},
      {"Confetti", "Confete"},
      {"Corgi", "Corgi"},
      {"Money Gun", "Pistola de dinheiro"},
      {"Sunglasses", "Óculos de sol"},
      {"Swan", "Cisne"},
      {"Train", "Trem"},
      {"Galaxy", "Galáxia"},
      {"Sports Car", "Carro esportivo"},
      {"Gem Gun", "Pistola de gemas"},
      {"Diamond Ring", "Anel de diamante"},
      {"Lion", "Leão"},
      {"TikTok Universe", "Universo TikTok"},
      {"Universe", "Universo"},
      {"Interstellar", "Interestelar"},
      {"Drama Queen", "Rainha do drama"},
      {"Butterfly", "Borboleta"},
      {"Panda", "Panda"},
      {"Bubble Gum", "Chiclete"},
      {"Little Crown", "Coroinha"},
      {"Crown", "Coroa"},
      {"Fireworks", "Fogos de artifício"},
      {"Birthday Cake", "Bolo de aniversário"},
      {"Cake Slice", "Fatia de bolo"},
      {"Ice Cream Cone", "Sorvete"},
      {"Lollipop", "Pirulito"},
      {"Rainbow", "Arco-íris"},
      {"TikTok Stars", "Estrelas TikTok"},
      {"Thunder Falcon", "Falcão do trovão"},
      {"Fire Phoenix", "Fênix de fogo"},
      {"Dragon Flame", "Chama do dragão"},
      {"Money Rain", "Chuva de dinheiro"},
      {"Rose Bouquet", "Buquê de rosas"},
      {"Bouquet", "Buquê"},
      {"Thumbs Up", "Joinha"},
      {"Pegasus", "Pégaso"},
      {"Unicorn", "Unicórnio"},
      {"Lightning", "Raio"},
      {"Planet", "Planeta"},
      {"Rocket", "Foguete"},
      {"Yacht", "Iate"},
      {"Castle", "Castelo"},
      {"Diamond", "Diamante"},
  };
  return tabela;
}

namespace {

Traducao normalizar_chaves(const std::vector<std::pair<std::string, std::string>>& linhas) {
  Traducao t;
  for (const auto& [nome, pt] : linhas) t.emplace(principal::norm(nome), pt);
  return t;
}

const std::string UM_PRESENTE = "um presente";

// Names kept on one line of the list file: no control characters, no line breaks.
std::string sem_controles(std::string_view nome) {
  std::string r;
  for (char32_t c : nucleo::decodificar(nome)) {
    bool quebra = c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029;
    if (!quebra) nucleo::anexar_utf8(r, c);
  }
  return r;
}

void acrescentar_sem_traducao(const std::filesystem::path& pasta, std::string_view nome) {
  // Failing to keep the list loses nothing the program needs: the name was already reported.
  try {
    nucleo::anexar_linha(pasta / "presentes_sem_traducao.txt", sem_controles(nome));
  } catch (const std::exception&) {
  }
}

}  // namespace

std::string primeiro_nao_vazio(std::initializer_list<const Traducao*> tabelas, const std::string& n) {
  for (const Traducao* t : tabelas) {
    auto it = t->find(n);
    if (it != t->end() && !it->second.empty()) return it->second;
  }
  return {};
}

const Traducao& GIFTS_PT() {
  static const Traducao t = normalizar_chaves(gifts_pt_escritos());
  return t;
}

const Traducao& GIFTS_SO_NA_TELA() {
  static const Traducao t =
      normalizar_chaves({{"Duviv Ir", "Coração"}, {"Heart-Me", "Coração"}});
  return t;
}

Traducao tabela_do_usuario(const nlohmann::ordered_json& cfg) {
  Traducao t;
  if (!cfg.is_object()) return t;
  auto it = cfg.find("presentes_pt");
  if (it == cfg.end() || !it->is_object()) return t;
  for (auto e = it->begin(); e != it->end(); ++e)
    t.insert_or_assign(principal::norm(e.key()), texto_de_valor(e.value()));
  return t;
}

std::string gift_pt_quiet(const nlohmann::ordered_json& cfg, const Traducao& trad,
                          std::string_view gift) {
  std::string n = principal::norm(gift);
  Traducao usuario = tabela_do_usuario(cfg);
  return primeiro_nao_vazio({&usuario, &GIFTS_SO_NA_TELA(), &GIFTS_PT(), &trad}, n);
}

std::string gift_name_pt(const nlohmann::ordered_json& cfg, const Traducao& trad,
                         std::string_view gift, const OndeReportar& onde) {
  std::string n = principal::norm(gift);
  if (n.empty()) return UM_PRESENTE;
  Traducao usuario = tabela_do_usuario(cfg);
  if (auto it = usuario.find(n); it != usuario.end()) return it->second;
  for (const Traducao* t : {&GIFTS_SO_NA_TELA(), &GIFTS_PT(), &trad})
    if (auto it = t->find(n); it != t->end()) return it->second;

  bool conhecido = false;
  for (const auto& [_, pt] : gifts_pt_escritos()) conhecido = conhecido || principal::norm(pt) == n;
  for (const auto& [_, pt] : usuario) conhecido = conhecido || principal::norm(pt) == n;
  if (!conhecido) {
    try {
      conhecido = load_actions(onde.arquivo_acoes).achar(n) != nullptr;
    } catch (...) {
      // The known names still count without the actions file.
    }
  }
  if (conhecido) return clean_nick(nucleo::strip(gift));

  if (!onde.gift_unknown.insert(n).second) return UM_PRESENTE;
  log("Presente sem tradu\xC3\xA7\xC3\xA3o: '" + nucleo::de_fora(gift) +
      "' (apareceu como 'um presente'). Acrescente em config.json -> presentes_pt, ex.: "
      "\"presentes_pt\": {\"Rose\": \"Rosa\"}");
  acrescentar_sem_traducao(onde.pasta_dados, gift);
  return UM_PRESENTE;
}

}  // namespace principal
