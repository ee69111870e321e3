// The platform action record: its check, the action built from it, the event key, the user id.
#include <algorithm>
#include <cmath>

#include "modulos/acoes_plat/acoes_plat.hpp"
#include "nucleo/cripto.hpp"
#include "nucleo/json.hpp"
#include "nucleo/numeros.hpp"
#include "nucleo/regex.hpp"
#include "nucleo/texto.hpp"
#include "programa/modos/comandos/comandos_proibidos.hpp"

namespace modulos::acoes_plat {

namespace {

const nucleo::Regex DIRETIVA("^@(moedas|segurar_fila|repetir)\\b", nucleo::Regex::IGNORAR_CAIXA);
const nucleo::Regex OPCAO("^@opcao\\s+(\\d+(?:[.,]\\d+)?)\\s*(.*)$", nucleo::Regex::IGNORAR_CAIXA);

constexpr double MAX_SEGURAR = 120.0;

template <std::size_t N>
bool um_de(const std::array<std::string_view, N>& lista, std::string_view v) {
  return std::find(lista.begin(), lista.end(), v) != lista.end();
}

// A field as text: empty when unset (missing, null, false, 0, empty), else its text form.
std::string texto(const json& d, const char* chave) {
  auto it = d.find(chave);
  if (it == d.end() || !nucleo::verdadeiro(*it)) return "";
  return it->is_string() ? it->get<std::string>() : nucleo::str_python(*it);
}

bool definido(const json& d, const char* chave) {
  auto it = d.find(chave);
  return it != d.end() && nucleo::verdadeiro(*it);
}

// Control characters other than tab become blanks (line breaks too); the ends are trimmed.
std::string limpar_passo(const json& v) {
  std::string s = v.is_string() ? v.get<std::string>() : v.is_null() ? std::string() : nucleo::str_python(v);
  for (char& c : s) {
    const auto u = static_cast<unsigned char>(c);
    if ((u < 0x20 && u != '\t') || u == 0x7f) c = ' ';
  }
  return nucleo::strip(s);
}

// "^\[.*\]$" on a step without line breaks.
bool cabecalho(const std::string& p) { return p.size() >= 2 && p.front() == '[' && p.back() == ']'; }

std::string sem_barras_iniciais(std::string_view s) { return std::string(s.substr(std::min(s.find_first_not_of('/'), s.size()))); }

// `segurar`: a number as it is (true counts 1), a text with a decimal point; anything else 0.
// Limited to 120 from above, then to 0 from below (NaN gives 0).
double ler_segurar(const json& d) {
  auto it = d.find("segurar");
  if (it == d.end() || !nucleo::verdadeiro(*it)) return 0.0;
  double x = 0.0;
  if (it->is_number() || it->is_boolean() || it->is_string()) x = nucleo::para_real(*it).value_or(0.0);
  if (std::isnan(x)) return 0.0;
  return std::max(0.0, std::min(x, MAX_SEGURAR));
}

}  // namespace

std::string_view nome_plat(std::string_view plataforma) {
  if (plataforma == "twitch") return "Twitch";
  if (plataforma == "youtube") return "YouTube";
  if (plataforma == "kick") return "Kick";
  return {};
}

std::string novo_id() { return nucleo::hex(nucleo::bytes_aleatorios(5)); }

std::string chave_do_evento(const json& ev) {
  if (!ev.is_object()) return "";
  auto igual = [&](const char* chave, std::string_view valor) {
    auto it = ev.find(chave);
    return it != ev.end() && it->is_string() && it->get_ref<const std::string&>() == valor;
  };
  if (igual("tipo", "seguir")) return "seguir";
  if (!igual("tipo", "sub")) return "";
  if (igual("sub", "novo")) return "sub";
  if (igual("sub", "renovou")) return "renovou";
  if (igual("sub", "presenteou")) return "presente";
  return "";
}

json validar(const json& d, const std::optional<std::string>& id_existente) {
  if (!d.is_object()) throw ValorInvalido("Pedido inválido.");
  const std::string plataforma = texto(d, "plataforma");
  if (!um_de(PLATAFORMAS, plataforma)) throw ValorInvalido("Plataforma inválida.");
  const std::string evento = texto(d, "evento");
  if (!um_de(EVENTOS, evento)) throw ValorInvalido("Escolha quando a ação roda (novo seguidor, novo sub...).");
  std::string jogo = texto(d, "jogo");
  if (jogo.empty()) jogo = "minecraft";
  if (!um_de(JOGOS, jogo)) throw ValorInvalido("Jogo inválido.");

  std::string nome = texto(d, "nome");
  nome.erase(std::remove_if(nome.begin(), nome.end(), [](char c) { return c == '[' || c == ']'; }), nome.end());
  nome = nucleo::cortar(nucleo::espacos_simples(nome), MAX_NOME);
  if (nome.empty()) throw ValorInvalido("Dê um nome para a ação.");

  auto it_linhas = d.find("linhas");
  if (it_linhas == d.end() || !it_linhas->is_array()) throw ValorInvalido("A ação precisa de passos.");
  json linhas = json::array();
  std::size_t com_texto = 0;
  for (const auto& bruto : *it_linhas) {
    std::string passo = limpar_passo(bruto);
    if (passo.empty()) continue;
    if (nucleo::tamanho(passo) > MAX_LINHA) throw ValorInvalido("Um passo ficou grande demais.");
    const char c = passo.front();
    std::string guardado = c == '#' || c == '@' || c == '!' ? passo : sem_barras_iniciais(passo);
    // Checked also as stored ("//[x]" is kept as "[x]"): a step refused when the file is read
    // back would make the whole action vanish from the list.
    for (const std::string* p : {&passo, &guardado}) {
      if (cabecalho(*p)) throw ValorInvalido("Um passo não pode começar com [ e terminar com ].");
      if (DIRETIVA.encontra(*p)) throw ValorInvalido("Use os campos da janela para pausar a fila ou repetir.");
    }
    if (!guardado.empty()) ++com_texto;
    linhas.push_back(std::move(guardado));
  }
  // Steps made only of slashes are stored empty, and an empty step is dropped when read back:
  // an action of such steps alone would vanish, so it needs one step with text.
  if (com_texto == 0) throw ValorInvalido("Adicione pelo menos um passo.");
  if (linhas.size() > MAX_LINHAS)
    throw ValorInvalido("No máximo " + std::to_string(MAX_LINHAS) + " passos por ação.");

  auto it_ativa = d.find("ativa");
  const bool ativa = !(it_ativa != d.end() && it_ativa->is_boolean() && !it_ativa->get<bool>());
  return {{"id", id_existente && !id_existente->empty() ? *id_existente : novo_id()},
          {"plataforma", plataforma},
          {"evento", evento},
          {"jogo", jogo},
          {"nome", nome},
          {"repetir", definido(d, "repetir")},
          {"segurar", ler_segurar(d)},
          {"ativa", ativa},
          {"linhas", std::move(linhas)}};
}

std::optional<std::string> passo_recusado(const json& a) {
  for (const auto& l : a.at("linhas")) {
    const std::string passo = l.get<std::string>();
    if (passo.empty() || passo.front() == '#') continue;
    if (auto recusa = programa::comandos_logica::recusa_da_linha(sem_barras_iniciais(passo), false))
      return programa::comandos_logica::texto_da_recusa(passo, *recusa);
  }
  return std::nullopt;
}

json montar_acao(const json& a) {
  json base = json::array();
  json opcoes = json::array();
  json* atual = &base;
  for (const auto& l : a.at("linhas")) {
    const std::string passo = l.get<std::string>();
    if (!passo.empty() && passo.front() == '#') continue;
    if (nucleo::minusculas(passo).rfind("@opcao", 0) == 0) {
      double peso = 1.0;
      std::string nome;
      if (auto m = OPCAO.match(passo)) {
        std::string p = m->grupo(1);
        std::replace(p.begin(), p.end(), ',', '.');
        peso = nucleo::ler_real(p).value_or(1.0);
        nome = nucleo::strip(m->grupo(2));
      }
      if (nome.empty()) nome = "opção " + std::to_string(opcoes.size() + 1);
      opcoes.push_back({{"peso", peso}, {"nome", nome}, {"linhas", json::array()}});
      atual = &opcoes.back()["linhas"];
      continue;
    }
    atual->push_back(sem_barras_iniciais(passo));
  }
  const std::string plataforma = texto(a, "plataforma");
  const std::string_view exibido = nome_plat(plataforma);
  return {{"nome", (exibido.empty() ? plataforma : std::string(exibido)) + ": " + texto(a, "nome")},
          {"linhas", std::move(base)},
          {"repetir", definido(a, "repetir")},
          {"opcoes", std::move(opcoes)},
          {"apelidos", json::array()},
          {"segurar_fila", definido(a, "segurar") ? nucleo::real_ou(a.at("segurar"), 0.0) : 0.0}};
}

std::string _usuario(const json& nome) {
  std::string t = nucleo::verdadeiro(nome) ? (nome.is_string() ? nome.get<std::string>() : nucleo::str_python(nome)) : "";
  t = nucleo::minusculas(t);
  std::string r;
  for (char c : t)
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_') r += c;
  return r.substr(0, 25);
}

}  // namespace modulos::acoes_plat
