#include "principal/dados_live/quadro_erros.hpp"

#include <limits>
#include <mutex>

#include <nlohmann/json.hpp>

#include "nucleo/numeros.hpp"
#include "nucleo/regex.hpp"
#include "nucleo/relogio.hpp"
#include "nucleo/texto.hpp"
#include "principal/comum/compartilhado.hpp"
#include "principal/comum/relato_falha.hpp"
#include "principal/diario/eventos.hpp"
#include "principal/rodada/state.hpp"
#include "principal/comum/trechos.hpp"

namespace principal {

namespace {

using json = nlohmann::ordered_json;

bool comeca(std::string_view texto, std::string_view p) { return texto.substr(0, p.size()) == p; }

std::string primeiro_grupo(const char* padrao, std::string_view texto) {
  static thread_local std::vector<std::pair<std::string, nucleo::Regex>> cache;
  for (auto& [p, re] : cache)
    if (p == padrao) {
      auto m = re.search(texto);
      return m ? m->grupo(1) : std::string();
    }
  cache.emplace_back(padrao, nucleo::Regex(padrao));
  auto m = cache.back().second.search(texto);
  return m ? m->grupo(1) : std::string();
}
bool casa(const char* padrao, std::string_view texto) {
  static thread_local std::vector<std::pair<std::string, nucleo::Regex>> cache;
  for (auto& [p, re] : cache)
    if (p == padrao) return re.search(texto).has_value();
  cache.emplace_back(padrao, nucleo::Regex(padrao));
  return cache.back().second.search(texto).has_value();
}

// The TikFinity link is built on Boost.Beast; a build without it would say so in this form.
constexpr std::string_view TITULO_BIBLIOTECA = "Falta a biblioteca de WebSocket (Boost.Beast): sem ela o TikFinity não conecta";

struct AvisoDeErro {
  std::string_view procura, titulo, nivel;
};
constexpr AvisoDeErro AVISOS[] = {
    {"boost.beast", TITULO_BIBLIOTECA, "r"},
    {"tikfinity indispon", "Esperando o TikFinity", "y"},
    {"erro ao falar com o minecraft", "Não consegui falar com o Minecraft", "o"},
    {"não respondeu à conferência", "O Minecraft não confirmou a ação", "o"},
    {"não respondeu ao preparar", "O Minecraft demorou para preparar o pedido", "o"},
    {"acoes_presentes.txt", "Não consegui ler o acoes_presentes.txt", "o"},
    {"segue ou não", "O TikFinity não disse se a pessoa segue você", "o"},
    {"[comemoração] erro", "Um aviso na tela falhou", "o"},
    {"sem tradução", "Um presente apareceu sem tradução", "y"},
    {"barra(s) de chefe", "Sobraram barras antigas na tela", "y"},
    {"zona protegida", "Uma zona protegida está mal escrita", "y"},
    {"mais que o intervalo", "A fila está mais lenta que o intervalo", "y"},
    {"não salvei", "Não consegui salvar um arquivo do programa", "y"},
    {"não li ", "Não consegui ler um arquivo do programa", "y"},
};

std::string dica(std::string_view titulo) {
  if (titulo == "Esperando o TikFinity") return "Abra o TikFinity e conecte sua conta do TikTok.";
  if (titulo == "Não consegui falar com o Minecraft") return "Abra o Minecraft e entre no mundo (com cheats ligados).";
  if (titulo == TITULO_BIBLIOTECA)
    return "Feche o programa e rode o instalador com a internet ligada: ele instala a biblioteca.";
  return "";
}

FraseErro aviso_humano(const std::string& m) {
  const std::string baixo = nucleo::minusculas(m);
  for (const auto& a : AVISOS)
    if (contem_trecho(baixo, a.procura)) return {std::string(a.titulo), std::string(a.nivel), dica(a.titulo)};
  return {"O programa deu um aviso", "y", ""};
}

constexpr std::string_view SEM_AGRUPAR[] = {"CRASH", "EXCECAO", "MC-", "MARCA", "ANTERIOR"};

// A title out of raw text ends at a word, with an ellipsis when it had to be cut.
std::string titulo_cortado(std::string_view t, std::size_t maximo) {
  if (nucleo::tamanho(t) <= maximo) return std::string(t);
  std::string r = nucleo::cortar(t, maximo - 1);
  const std::size_t espaco = r.rfind(' ');
  if (espaco != std::string::npos && espaco > r.size() / 2) r.resize(espaco);
  while (!r.empty() && (r.back() == ' ' || r.back() == ',' || r.back() == ':' || r.back() == '(')) r.pop_back();
  return r + "…";
}

}  // namespace

std::string _gift_bonito(const std::string& g) {
  try {
    State* s = PN.state.load();
    if (!s) return g;
    std::string nome = s->ganchos().nome_presente(g);
    return nome.empty() ? g : nome;
  } catch (...) {
    return g;
  }
}

FraseErro _erro_humano(std::string_view tag, std::string_view msg_v, const Evento* ev) {
  const std::string msg(msg_v);
  // Every run of white space as one blank, the ends trimmed.
  const std::string& m = msg;
  std::string mm;
  {
    bool branco = false;
    for (char32_t cp : nucleo::decodificar(m)) {
      if (nucleo::eh_espaco(cp)) {
        branco = true;
        continue;
      }
      if (branco && !mm.empty()) mm += ' ';
      branco = false;
      nucleo::anexar_utf8(mm, cp);
    }
  }
  const std::string quem = ev ? ev->who : std::string();
  const std::string kind = ev ? ev->kind : std::string();
  const std::string de = quem.empty() ? std::string() : " de " + quem;
  std::string gift = primeiro_grupo("'([^']{1,40})'", mm);
  if (!gift.empty()) gift = _gift_bonito(gift);

  if (tag == "CRASH-MC") {
    std::string extra;
    std::string bloco = primeiro_grupo("SUSPEITO PRINCIPAL: bloco '([^']+)'", msg);
    if (!bloco.empty())
      extra = "Último bloco pedido: " + bloco;
    else if (contem_trecho(msg, "nenhum pedido de bloco"))
      extra = "Não foi um bloco pedido";
    return {"O Minecraft crashou", "r", extra};
  }
  if (tag == "CRASH-ANTERIOR") return {"O Minecraft tinha crashado antes de abrir o programa", "r", ""};
  if (tag == "CRASH-PROGRAMA") return {"O programa parou de funcionar", "r", ""};
  if (tag == "ANTERIOR") return {"A última vez o programa não fechou direito", "r", ""};
  if (tag == "EXCECAO") {
    const std::string onde = nucleo::minusculas(primeiro_grupo("erro de programa em ([^:\\n]+)", msg));
    if (contem_trecho(onde, "handle_message")) return {"Um evento da live se perdeu", "r", ""};
    if (contem_trecho(onde, "painel")) return {"Erro no painel", "y", ""};
    if (contem_trecho(onde, "tarefa do evento") || contem_trecho(onde, "comando")) return {"Uma ação parou por erro do programa", "o", ""};
    return {"O programa teve um erro interno", "o", ""};
  }
  if (tag == "MC-CONEXAO") {
    if (contem_trecho(mm, "continua sem responder"))
      return {"O Minecraft continua sem responder", "r",
              "Confira se o Minecraft está aberto, dentro do mundo, com o mod do TikFinity."};
    if (contem_trecho(mm, "VOLTOU")) return {"O Minecraft voltou a responder", "y", ""};
    return {"O Minecraft parou de responder", "r",
            "Confira se o jogo está aberto e dentro do mundo. O programa volta sozinho."};
  }
  if (tag == "STRONGHOLD")
    return {"Não consegui achar a Stronghold para proteger", "o", "Aperte 'Proteger Stronghold' ou digite proteger X Z"};
  if (tag == "MUNDO") return {"Não consegui criar o mundo novo", "o", ""};
  if (tag == "MC-ERRO") return {"O Minecraft registrou um erro", "o", ""};
  if (tag == "MC-AVISO") return {"O Minecraft deu um aviso", "y", ""};
  if (tag == "MC-PASTA" || tag == "MC-ANTES" || tag == "MC-AMBIENTE")
    return {"Não consegui ler o registro do Minecraft", "y", "O resto funciona; só não consigo avisar dos erros do jogo."};
  if (tag == "CMD") {
    if (comeca(mm, "LENTO")) return {"O Minecraft demorou para responder", "y", ""};
    if (kind == "PRESENTE")
      return {"Um comando do presente" + de + " não funcionou", "r", "Abra 'detalhes' para ver qual comando falhou."};
    if (kind == "SEGUIR") return {"Um comando do aviso de seguidor" + de + " não funcionou", "o", ""};
    if (kind == "PEDIDO") return {"O bloco pedido" + de + " não foi: um comando falhou", "o", ""};
    return {"Um comando não funcionou no Minecraft", "o", ""};
  }
  if (tag == "CMD-TOPO")
    return {"O título não apareceu na tela", "o", "O resto da ação continuou. 'Detalhes' mostra o comando."};
  if (tag == "ACAO") {
    if (casa("\\[([^\\]]+)\\]", mm)) return {"A ação " + primeiro_grupo("\\[([^\\]]+)\\]", mm) + " não fez o efeito", "r", ""};
    return {"Uma ação não fez o efeito", "r", ""};
  }
  if (tag == "PRESENTE") {
    if (contem_trecho(mm, "sem ação") && !gift.empty()) return {"O presente " + gift + de + " não fez nada", "r", ""};
    if (contem_trecho(mm, "sem ação")) return {"Um presente" + de + " não fez nada", "r", ""};
    if (contem_trecho(mm, "SEM nome")) return {"Chegou um presente sem nome", "o", ""};
    return {"Problema com o presente" + de, "o", ""};
  }
  if (tag == "PRESENTES") {
    if (contem_trecho(mm, "sem conexão") || contem_trecho(mm, "baixar"))
      return {"Não consegui baixar o catálogo de presentes do TikTok", "y",
              "Os nomes e as imagens dos presentes ficam os da última vez. O programa tenta de novo sozinho."};
    if (contem_trecho(mm, "gravar")) return {"Não consegui salvar o catálogo de presentes", "y", ""};
    return {"Não consegui ler o catálogo de presentes", "y", "O programa baixa um novo quando puder."};
  }
  if (tag == "COPIA")
    return {"A cópia de segurança foi restaurada: feche e abra o programa", "r",
            "Até lá, nenhuma mudança de ajuste é feita nem salva."};
  if (tag == "EVENTO?") return {"Um evento da live foi descartado", "o", ""};
  if (tag == "EXPIROU") return {"O pedido de bloco" + de + " expirou", "y", ""};
  if (tag == "VERIFICAR") return {"O bloco pedido" + de + " não foi: o chão não mudou", "o", ""};
  if (tag == "COMEMORACAO") {
    if (contem_trecho(mm, "PERDIDO")) return {"Um aviso na tela foi perdido", "o", ""};
    return {"Um aviso demorou para aparecer", "y", ""};
  }
  if (tag == "SILENCIO")
    return {"O TikFinity ficou sem enviar nada", "o", "Confira se a live está no ar e se o TikFinity continua conectado."};
  if (tag == "TIKFINITY")
    return {"A conexão com o TikFinity caiu", "r",
            "Abra o TikFinity e conecte sua conta do TikTok (a live precisa estar no ar)."};
  if (tag == "DUPLICADO") return {"Um evento repetido foi ignorado", "y", ""};
  if (tag == "BARRA") return {"Uma barra ficou na tela", "y", ""};
  if (tag == "MARCA") return {"Você marcou este momento", "y", ""};
  if (tag == "STDERR") return {"O programa escreveu um erro", "o", ""};
  if (tag == "PAINEL-JS") return {"Erro na página do painel", "y", ""};
  if (tag == "PAINEL") return {"Problema no painel", "y", ""};
  if (tag == "AVISO") return aviso_humano(mm);
  std::string primeira;
  {
    auto linhas = nucleo::splitlines(nucleo::strip(msg));
    if (!linhas.empty()) primeira = titulo_cortado(nucleo::strip(linhas[0]), 90);
  }
  return {primeira.empty() ? std::string(tag) : primeira, "o", ""};
}

namespace {
// A program error's entry on the board: where it happened, in words. Its chain of calls and the
// failure's type and message are the diary's (the entry is made inside the handler, so the
// failure it names is still the one in hand).
std::string detalhe_do_erro_de_programa(std::string msg) {
  if (const auto p = msg.find("\nTraceback"); p != std::string::npos) msg.resize(p);
  if (const std::string repr = representacao_da_falha(); repr != "None")
    if (const auto p = msg.find(" " + repr); p != std::string::npos) msg.erase(p, repr.size() + 1);
  msg = nucleo::strip(msg);
  while (!msg.empty() && msg.back() == ':') msg.pop_back();
  return msg + "\nOs detalhes técnicos ficaram no diário do programa.";
}
}  // namespace

namespace {
// The board's last line and its newest problem on the monotonic clock, under PN_LOCK: the merge
// window is not the shown time's, which a change of the computer's clock moves.
struct UltimaDoQuadro {
  long long id = 0;
  double mono = -std::numeric_limits<double>::infinity();
};
UltimaDoQuadro ULTIMA_DO_QUADRO;
}  // namespace

void painel_erro(std::string_view tag_v, std::string_view msg_v, const Evento* ev) {
  try {
    const std::string tag(tag_v);
    const std::string msg(msg_v);
    // What the entry's details show.
    const std::string detalhe =
        tag == "EXCECAO" || tag == "CRASH-PROGRAMA" ? detalhe_do_erro_de_programa(msg) : msg;
    if (tag == "RESULTADO" || (tag == "AVISO" && ev)) return;
    FraseErro f = _erro_humano(tag, msg, ev);
    const double agora = nucleo::relogio().parede();
    const double mono = nucleo::relogio().monotonico();
    bool junta_livre = true;
    for (auto p : SEM_AGRUPAR)
      if (comeca(tag, p)) junta_livre = false;
    {
      std::lock_guard lk(PN.PN_LOCK);
      long long pid = 0;
      if (ev && (tag == "CMD" || tag == "CMD-TOPO" || tag == "ACAO" || tag == "EXCECAO")) {
        auto it = PN.por_ev.find(std::to_string(ev->id));
        if (it != PN.por_ev.end() && it->is_object()) {
          const std::string tipo = it->value("tipo", std::string());
          auto a = it->find("acao");
          if ((tipo == "presente" || tipo == "seguir") && a != it->end() && nucleo::verdadeiro(*a))
            pid = it->value("id", 0LL);
        }
      }
      if (!PN.erros.is_array()) PN.erros = json::array();
      ++PN.listas_mudaram;
      json* ultima = PN.erros.empty() ? nullptr : &PN.erros.back();
      if (ultima && junta_livre && ultima->value("tag", std::string()) == tag &&
          ultima->value("titulo", std::string()) == f.titulo && ultima->value("id", 0LL) == ULTIMA_DO_QUADRO.id &&
          mono - ULTIMA_DO_QUADRO.mono < QUADRO_JUNTAR_S) {
        ULTIMA_DO_QUADRO.mono = mono;
        (*ultima)["n"] = ultima->value("n", 1LL) + 1;
        (*ultima)["t"] = agora;
        (*ultima)["texto"] = nucleo::cortar(detalhe, 4000);
        (*ultima)["extra"] = f.extra;
        if (pid) (*ultima)["pid"] = pid;
      } else {
        json l = json::object();
        l["id"] = ++PN.seq;
        l["t"] = agora;
        l["tag"] = tag;
        l["titulo"] = f.titulo;
        l["nivel"] = f.nivel;
        l["extra"] = f.extra;
        l["texto"] = nucleo::cortar(detalhe, 8000);
        l["n"] = 1;
        l["ev"] = ev ? ev->id : 0LL;
        l["pid"] = pid;
        ULTIMA_DO_QUADRO = {PN.seq, mono};
        PN.erros.push_back(std::move(l));
        if (PN.erros.size() > QUADRO_MAXIMO)
          PN.erros.erase(PN.erros.begin(), PN.erros.begin() + static_cast<std::ptrdiff_t>(QUADRO_CORTE));
      }
    }
    if (tag == "CRASH-MC" || tag == "CRASH-PROGRAMA" || (tag == "CMD" && f.nivel == "r")) {
      std::string texto = f.titulo;
      if (f.nivel == "r" && !f.extra.empty()) texto += ". " + f.extra;
      quadro_aviso_bandeja(texto, f.titulo);
    }
  } catch (...) {
    // The diary line that brought the problem is already written; the board only loses it.
  }
}

}  // namespace principal
