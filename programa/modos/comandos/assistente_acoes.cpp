#include "programa/modos/comandos/assistente_acoes.hpp"

#include <cmath>

#include "nucleo/regex.hpp"
#include "nucleo/texto.hpp"

namespace programa::assistente_acoes {

namespace {

namespace cl = comandos_logica;

const nucleo::Regex& separadores() {
  // A separator word touches no letter, digit or underscore; the blanks around it belong to it.
  static const nucleo::Regex re(
      "\\s*(?:[,;+&\\r\\n]|(?<![\\w])(?:e\\s+depois|depois|e\\s+também|e\\s+tambem|e|and\\s+then|then|and|"
      "y\\s+luego|luego|después|despues|y)(?![\\w]))\\s*",
      nucleo::Regex::IGNORAR_CAIXA);
  return re;
}

const nucleo::Regex& regra_mensagem() {
  static const nucleo::Regex re(
      "^\\s*(?:mensagem|mensaje|message|msg|aviso|falar|escrever|say|decir|texto|text)\\s*[:\\-]\\s*(.+)$",
      nucleo::Regex::IGNORAR_CAIXA | nucleo::Regex::PONTO_TUDO);
  return re;
}

const nucleo::Regex& regra_tnt() {
  static const nucleo::Regex re(
      "^\\s*([0-9]{1,6})?\\s*(?:tnt|tnts|dinamite|dinamites|dinamita|dinamitas|bomba|bombas|bomb|bombs)\\s*"
      "(?:acesas|acesa|caindo|do\\s+ceu)?\\s*$");
  return re;
}

bool letra_ou_digito_ascii(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

// Number words as digits, the longest word first, only where no lower-case letter or digit touches.
std::string numeros_em_digitos(std::string t) {
  static const std::vector<cl::NumPalavra> ordem = [] {
    std::vector<cl::NumPalavra> v(cl::_NUM_PALAVRA.begin(), cl::_NUM_PALAVRA.end());
    std::stable_sort(v.begin(), v.end(), [](const auto& a, const auto& b) { return a.palavra.size() > b.palavra.size(); });
    return v;
  }();
  for (const auto& np : ordem) {
    std::string out;
    std::size_t i = 0;
    while (i < t.size()) {
      if (t.compare(i, np.palavra.size(), np.palavra) == 0 && (i == 0 || !letra_ou_digito_ascii(t[i - 1])) &&
          (i + np.palavra.size() >= t.size() || !letra_ou_digito_ascii(t[i + np.palavra.size()]))) {
        out += std::to_string(np.valor);
        i += np.palavra.size();
      } else {
        out += t[i++];
      }
    }
    t = std::move(out);
  }
  return t;
}

json passo(std::string nome, std::vector<std::string> linhas) {
  return json{{"nome", std::move(nome)}, {"linhas", std::move(linhas)}};
}

}  // namespace

cl::Estado _estado() {
  json ligados = json::object(), mobs = json::object(), efeitos = json::object();
  for (const auto& c : cl::COMANDOS) ligados[std::string(c.chave)] = true;
  for (auto m : cl::MOBS_DESLIGADOS) mobs[std::string(m)] = true;
  for (const auto& e : cl::EFEITOS) efeitos[std::string(e.id)] = true;
  return cl::Estado(json{{"comandos_ligados", ligados},
                         {"comandos_mobs", mobs},
                         {"comandos_efeitos", efeitos},
                         {"comandos_max_mobs", 200},
                         {"comandos_max_itens", 2304},
                         {"comandos_max_efeito_s", 1000000},
                         {"comandos_max_nivel", 255},
                         {"comandos_max_xp", 1000},
                         {"comandos_tp_blocos_max", 5000}});
}

std::vector<std::string> _tnt(std::int64_t qtd, int altura, int pavio_ticks) {
  std::vector<std::string> r;
  if (qtd <= 0) return r;
  auto s = static_cast<std::int64_t>(std::sqrt(static_cast<double>(qtd)));
  while (s * s < qtd) ++s;
  while (s > 1 && (s - 1) * (s - 1) >= qtd) --s;
  r.reserve(static_cast<std::size_t>(qtd));
  for (std::int64_t i = 0; i < qtd; ++i) {
    const std::int64_t x = 2 * (i % s) - (s - 1), z = 2 * (i / s) - (s - 1);
    r.push_back("summon minecraft:tnt ~" + std::to_string(x) + " ~" + std::to_string(altura) + " ~" +
                std::to_string(z) + " {Fuse:" + std::to_string(pavio_ticks) + "}");
  }
  return r;
}

std::string _mensagem(std::string_view txt) {
  const std::string t = nucleo::cortar(nucleo::espacos_simples(txt), MAX_MENSAGEM);
  return "tellraw @a [{\"text\":\"\",\"color\":\"yellow\"},{\"text\":\"{nickname}\",\"bold\":true,\"color\":\"gold\"},"
         "{\"text\": " +
         nucleo::string_json(" " + t, false) + ", \"color\": \"yellow\"}]";
}

std::vector<std::string> _trocar(std::vector<std::string> linhas) {
  for (std::string& l : linhas) {
    std::string a;
    for (std::size_t i = 0; i < l.size();) {
      if (l.compare(i, 8, "JOGADORX") == 0) {
        a += "{jogador}";
        i += 8;
      } else {
        a += l[i++];
      }
    }
    std::string b;
    for (std::size_t i = 0; i < a.size();) {
      if (a.compare(i, 5, "NICKX") == 0) {
        b += "{nickname}";
        i += 5;
      } else {
        b += a[i++];
      }
    }
    l = std::move(b);
  }
  return linhas;
}

std::vector<std::string> _partes(std::string_view texto) {
  std::vector<std::string> r;
  for (const auto& p : separadores().split(texto)) {
    if (!p || nucleo::strip(*p).empty()) continue;
    r.push_back(*p);
    if (r.size() >= MAX_PARTES) break;
  }
  return r;
}

json montar(std::string_view texto, bool avisar, const cl::Catalogo* cat_itens, const cl::CatalogoMobs* cat_mobs,
            cl::FonteAleatoria* rng) {
  json passos = json::array(), nao = json::array();
  const cl::Estado est = _estado();
  std::int64_t tnt_restante = MAX_TNT;
  for (const std::string& bruta : _partes(texto)) {
    const std::string parte = nucleo::strip(bruta);
    if (auto m = regra_mensagem().match(parte)) {
      passos.push_back(passo("Mensagem no chat", {_mensagem(m->grupo(1))}));
      continue;
    }
    const std::string norm = numeros_em_digitos(nucleo::minusculas(drops_logica::tirar_acento(parte)));
    if (auto m = regra_tnt().match(norm)) {
      std::int64_t n = m->participou(1) ? std::stoll(m->grupo(1)) : 1;
      n = std::clamp<std::int64_t>(n, 1, MAX_TNT);
      // The sentence's whole TNT stays within MAX_TNT: a later part gets what is left.
      n = std::min(n, tnt_restante);
      if (n <= 0) {
        nao.push_back(parte);
        continue;
      }
      tnt_restante -= n;
      passos.push_back(passo(std::to_string(n) + " TNT", _tnt(n)));
      continue;
    }
    const cl::Resultado r = cl::entender(parte, est, cat_itens, cat_mobs);
    if (!r.aceito()) {
      nao.push_back(parte);
      continue;
    }
    std::vector<std::string> linhas = cl::comandos_para(*r.cmd, r.par, "JOGADORX", "NICKX", &est, cat_itens, cat_mobs, rng);
    if (linhas.empty()) {
      nao.push_back(parte);
      continue;
    }
    passos.push_back(passo(r.texto, _trocar(std::move(linhas))));
  }
  if (avisar && !passos.empty()) {
    std::string nomes;
    for (const json& p : passos) {
      if (!nomes.empty()) nomes += ", ";
      nomes += p["nome"].get<std::string>();
    }
    passos.insert(passos.begin(), passo("Mensagem no chat", {_mensagem("mandou: " + nucleo::cortar(nomes, 120) + "!")}));
  }
  json linhas = json::array();
  for (const json& p : passos)
    for (const json& l : p["linhas"]) linhas.push_back(l);
  return json{{"passos", std::move(passos)}, {"nao_entendi", std::move(nao)}, {"linhas", std::move(linhas)}};
}

}  // namespace programa::assistente_acoes
