#include "principal/mc/log_mc.hpp"

#include <algorithm>
#include <chrono>
#include <fstream>

#include "nucleo/arquivos.hpp"
#include "nucleo/numeros.hpp"
#include "nucleo/regex.hpp"
#include "nucleo/relogio.hpp"
#include "nucleo/texto.hpp"
#include "plataforma/arquivo_id.hpp"
#include "principal/comum/compartilhado.hpp"
#include "principal/diario/diario.hpp"
#include "principal/mc/pedidos.hpp"
#include "principal/comum/trechos.hpp"

namespace principal {

namespace fs = std::filesystem;

namespace {

constexpr double JANELA = 30.0;
constexpr long long POR_JANELA = 3;
constexpr long long PILHA = 40;
constexpr std::size_t CHAVE_MAX = 170, MSG_MAX = 160, MORTE_MAX = 220;
constexpr long long DIA = 86400;
constexpr std::size_t LIMITE_ENTRADA = 6000;

struct Padroes {
  // ASCII digits: the game's clock is written so, and a Unicode digit would not convert to a number.
  nucleo::Regex nivel{R"(^\[([0-9]{2}:[0-9]{2}:[0-9]{2})\] \[([^\]]*?)/(\w+)\])"};
  nucleo::Regex interesse{
      R"((?i)exception|crash|can't keep up|overloaded|stopping|lost connection|disconnect|failed|couldn't|could not|timed out|watchdog|out of memory|deadlock|loading minecraft|fabric loader|starting integrated|done \(|preparing spawn|saving|closing|shutting|reload)"};
  nucleo::Regex ruido{R"(Sodium has applied one or more workarounds|NVIDIA_THREADED_OPTIMIZATIONS)"};
  nucleo::Regex encerrando{
      R"(Stopping!|Stopping server|Saving worlds|Saving players|Saving chunks|Closing Server|ThreadedAnvilChunkStorage: All dimensions are saved)"};
  nucleo::Regex grave{R"((?i)exception|crash(?![-_ ]?report[-_ ]?info)|can't keep up|out of memory|watchdog|deadlock|overloaded)"};
  nucleo::Regex nao_morte{
      R"((?i)<[^>]+>|\[local:|logged (in|out)|lost connection|teleport|advancement|avan[cç]o|desafio|objetivo|challenge|goal|\bjoined\b|\bleft\b|entrou|saiu|se uni[oó]|sali[oó]|saved|stopping|uuid|running|received command|\[chat\]|progresso|conquista|\blogro\b|\bhito\b|\breto\b|completou|conclu[ií]u|alcan.{1,2}ou|has (made|completed|reached)|ha (conseguido|completado|alcanzado)|named entity|changed level|\bdied:|\bdied, message|level.dat|\[Server\]|execute|\[[A-Za-z0-9_]{3,16}: |not secure|teletransport|\bgave\b|\bgive\b|\]: Player \S+ |standing on air|force-sending)"};
  nucleo::Regex mundo{R"re(Preparing level "([^"]+)")re"};
  nucleo::Regex jog_local1{R"(Setting user: ([A-Za-z0-9_]{3,16}))"};
  nucleo::Regex jog_local2{R"(([A-Za-z0-9_]{3,16})\[local:[^\]]*\] logged in with entity id)"};
  nucleo::Regex jog_entrou{R"(\]: ([A-Za-z0-9_]{3,16}) joined the game)"};
  nucleo::Regex chave{R"(\d+(\.\d+)?|[0-9a-f]{8}-[0-9a-f-]{27})"};
  nucleo::Regex amb_linha{R"(Loading Minecraft|Fabric Loader|Java|Loading \d+ mods)"};
  nucleo::Regex amb_mods{R"(Loading \d+ mods)"};
  nucleo::Regex amb_item{R"(^\s*-\s+(\S+)\s+(\S+))"};
};

const Padroes& padroes_log() {
  static const Padroes p;
  return p;
}

long long mod_dia(long long x) { return ((x % DIA) + DIA) % DIA; }

bool eh_nome(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// The last `n` bytes of a file, decoded with replacement; nothing when it cannot be read.
std::optional<std::string> cauda(const fs::path& arq, std::uint64_t n) {
  try {
    return nucleo::utf8_substituir(nucleo::ler_fim(arq, n));
  } catch (...) {
    return std::nullopt;
  }
}

void resumo_repeticao(const RepeticaoMC& e, double agora, const SaidaLogMC& s) {
  s.diario("MC-REPETIU",
           "(repetida mais " + std::to_string(e.sup) + "x em " + std::to_string(nucleo::arredondar(agora - e.t0)) +
               "s) " + e.msg,
           false, LIMITE_ENTRADA);
}

// A diary entry to write once the record's lock is released.
struct Saida {
  std::string tag, texto;
  bool flag = false, grave = false;
  std::optional<RepeticaoMC> repeticao;
};

}  // namespace

bool nick_na_linha(std::string_view linha, std::string_view nick) {
  if (nick.empty()) return false;
  for (std::size_t p = linha.find(nick); p != std::string_view::npos; p = linha.find(nick, p + 1)) {
    const bool antes = p == 0 || !eh_nome(linha[p - 1]);
    const std::size_t fim = p + nick.size();
    const bool depois = fim >= linha.size() || !eh_nome(linha[fim]);
    if (antes && depois) return true;
  }
  return false;
}

LeituraMC _mc_ler_novas(RegistroMCV& mcv) {
  LeituraMC r;
  auto d = mcv.copia();
  if (!d.log) return r;
  const fs::path log = *d.log;
  const auto tam = fs::file_size(log);
  const std::uint64_t id = plataforma::identidade_arquivo(log);
  r.mtime = std::chrono::duration<double>(std::chrono::file_clock::to_sys(fs::last_write_time(log))
                                              .time_since_epoch())
                .count();
  std::uint64_t pos = d.pos;
  if (tam < pos || (d.ino && id != 0 && *d.ino != id)) {
    pos = 0;
    r.reabriu = true;
  }
  std::optional<std::uint64_t> ino = id ? std::optional(id) : std::nullopt;
  auto gravar = [&] {
    mcv.mudar([&](DadosMCV& m) {
      m.pos = pos;
      m.ino = ino;
    });
  };
  if (tam == pos) {
    gravar();
    return r;
  }
  std::string b;
  try {
    // Through the shared file rule: only a regular file, never more than one pass.
    b = nucleo::ler_trecho(log, pos, std::min<std::uint64_t>(tam - pos, MC_MAX_PASSE));
  } catch (const nucleo::ErroArquivo& e) {
    throw fs::filesystem_error(e.what(), log, e.codigo ? e.codigo : std::make_error_code(std::errc::io_error));
  }
  const std::size_t nl = b.rfind('\n');
  if (nl == std::string::npos) {
    // A whole pass without a line end would hold the position for ever: the stretch is skipped.
    if (b.size() >= MC_MAX_PASSE) {
      pos += b.size();
      r.pulados = b.size();
    }
    gravar();
    return r;
  }
  pos += nl + 1;
  gravar();
  std::string texto = nucleo::utf8_substituir(std::string_view(b).substr(0, nl + 1));
  r.linhas = nucleo::splitlines(texto);
  return r;
}

SaidaLogMC saida_log_padrao() {
  SaidaLogMC s;
  s.diario = [](std::string_view tag, std::string_view texto, bool flag, std::size_t limite) {
    diario(tag, texto, flag, std::nullopt, limite);
  };
  s.contar = [](std::string_view c) { EST.mais_um(c); };
  s.contexto = [](double ref) { return contexto_curto(ref); };
  return s;
}

void _mc_processar(const std::vector<std::string>& linhas, const SaidaLogMC& s, RegistroMCV& mcv) {
  const Padroes& p = padroes_log();
  const double agora = nucleo::relogio().parede();
  // The windows and the locate lines' times are on the monotonic clock: a change of the
  // computer's time neither keeps a repeated error hidden nor ends a shutdown's quiet early.
  const double mono = nucleo::relogio().monotonico();
  std::vector<Saida> saidas;
  // The classifier's keys change in one step; the diary is written after the lock is gone.
  mcv.mudar([&](DadosMCV& m) {
    for (const std::string& linha : linhas) {
      // ---- state
      m.ultimas.push_back(linha);
      while (m.ultimas.size() > MCV_ULTIMAS) m.ultimas.pop_front();
      if (contem_trecho(nucleo::minusculas(linha), "stronghold") && contem_trecho(linha, "[")) {
        m.locate.emplace_back(mono, linha);
        while (m.locate.size() > MCV_LOCATE) m.locate.pop_front();
      }
      const std::string& nick = m.nick;
      auto nv = p.nivel.match(linha);
      std::optional<long long> hora;
      if (nv) {
        const std::string h = nv->grupo(1);
        hora = std::stoll(h.substr(0, 2)) * 3600 + std::stoll(h.substr(3, 2)) * 60 + std::stoll(h.substr(6, 2));
      }
      if (!nick.empty() && hora && contem_trecho(linha, "[Server thread/INFO]")) {
        if (contem_trecho(linha, "logged in with entity id") || contem_trecho(linha, "[local:")) {
          m.entrou_t = *hora;
          if (contem_trecho(linha, "logged in with entity id")) m.entrou_n += 1;
        } else if (mod_dia(*hora - m.entrou_t) > 10 && nick_na_linha(linha, nick) && !p.nao_morte.encontra(linha) &&
                   nucleo::tamanho(linha) < MORTE_MAX) {
          if (mod_dia(*hora - m.morte_tl) > 8 && mono - m.morte_mod_t > 8) {
            m.morte_n += 1;
            m.morte_t = mono;
            m.morte_tl = *hora;
          }
        }
      }
      if (auto mm = p.mundo.search(linha)) m.mundo = mm->grupo(1);
      if (auto j = _mc_jogador_linha(linha)) m.jogador_log = JogadorLog{j->first, agora, j->second};

      // ---- diary
      if (!nv) {
        if (!m.inc) continue;
        m.incn += 1;
        if (m.incn <= PILHA)
          saidas.push_back({"MC-LOG", "    " + nucleo::rstrip(linha), false, false, {}});
        else if (m.incn == PILHA + 1)
          saidas.push_back({"MC-LOG", "    (... resto da pilha omitido)", false, false, {}});
        continue;
      }
      const std::string nivel = nucleo::maiusculas(nv->grupo(3));
      if (p.encerrando.encontra(linha)) {
        m.encerrando = mono + JANELA;
        continue;
      }
      if (mono < m.encerrando && nivel != "FATAL") continue;
      const bool erro = nivel == "ERROR" || nivel == "FATAL";
      const bool chat = contem_trecho(linha, "[CHAT]") && !erro;
      const bool interesse = nivel == "WARN" || erro || (p.interesse.encontra(linha) && !chat);
      m.inc = false;
      m.incn = 0;
      if (!interesse || p.ruido.encontra(linha)) continue;
      std::string chave = nucleo::cortar(p.chave.sub(nucleo::fatia(linha, 11, static_cast<long long>(nucleo::tamanho(linha))), "#"), CHAVE_MAX);
      auto it = m.dedupe.find(chave);
      if (it == m.dedupe.end() || mono - it->second.t0 > JANELA) {
        if (it != m.dedupe.end() && it->second.sup != 0) saidas.push_back({"", "", false, false, it->second});
        RepeticaoMC novo{mono, 0, 0, nucleo::cortar(linha, MSG_MAX), ++m.dedupe_seq};
        it = m.dedupe.insert_or_assign(chave, novo).first;
      }
      it->second.n += 1;
      if (it->second.n > POR_JANELA) {
        it->second.sup += 1;
        continue;
      }
      const bool grave = erro || (p.grave.encontra(linha) && !chat);
      const std::string tag = erro || (grave && nivel != "WARN") ? "MC-ERRO" : nivel == "WARN" ? "MC-AVISO" : "MC-INFO";
      saidas.push_back({tag, linha, grave, grave, {}});
      m.inc = true;
    }
    // Windows that are over: their summaries, in the order the keys came.
    std::vector<RepeticaoMC> velhos;
    for (auto it = m.dedupe.begin(); it != m.dedupe.end();) {
      if (mono - it->second.t0 > JANELA) {
        if (it->second.sup != 0) velhos.push_back(it->second);
        it = m.dedupe.erase(it);
      } else {
        ++it;
      }
    }
    std::sort(velhos.begin(), velhos.end(), [](const auto& a, const auto& b) { return a.ordem < b.ordem; });
    for (auto& v : velhos) saidas.push_back({"", "", false, false, v});
  });
  for (auto& e : saidas) {
    if (e.repeticao) {
      resumo_repeticao(*e.repeticao, mono, s);
      continue;
    }
    std::string texto = e.texto;
    if (e.grave) texto += "\n      >> o programa estava: " + s.contexto(agora);
    if (e.flag) s.contar(e.grave ? "mc_erro" : "mc_aviso");
    s.diario(e.tag, texto, e.flag, LIMITE_ENTRADA);
  }
}

std::optional<std::pair<std::string, bool>> _mc_jogador_linha(std::string_view linha) {
  const Padroes& p = padroes_log();
  for (const auto* re : {&p.jog_local1, &p.jog_local2})
    if (auto m = re->search(linha)) return std::pair(m->grupo(1), true);
  if (auto m = p.jog_entrou.search(linha)) return std::pair(m->grupo(1), false);
  return std::nullopt;
}

std::optional<std::pair<std::string, bool>> _mc_jogador_no_log(const fs::path& log) {
  auto t = cauda(log, MC_MAX_CAUDA);
  if (!t) return std::nullopt;
  auto linhas = nucleo::splitlines(*t);
  for (auto it = linhas.rbegin(); it != linhas.rend(); ++it)
    if (auto j = _mc_jogador_linha(*it)) return j;
  return std::nullopt;
}

std::optional<std::string> _mc_mundo_no_log(const fs::path& log) {
  auto t = cauda(log, MC_MAX_CAUDA);
  if (!t) return std::nullopt;
  std::optional<std::string> ultimo;
  std::size_t pos = 0;
  while (auto m = padroes_log().mundo.search(*t, pos)) {
    ultimo = m->grupo(1);
    pos = m->fim(0) > pos ? m->fim(0) : pos + 1;
  }
  return ultimo;
}

std::vector<std::string> _mc_ambiente(const fs::path& log) {
  std::string cabeca;
  try {
    cabeca = nucleo::ler_inicio(log, 200000);
  } catch (...) {
    return {};
  }
  const Padroes& p = padroes_log();
  std::vector<std::string> out, mods;
  bool lista = false;
  auto linhas = nucleo::splitlines(nucleo::utf8_substituir(cabeca));
  for (std::size_t i = 0; i < linhas.size() && i < 600; ++i) {
    const std::string& l = linhas[i];
    if (p.amb_linha.encontra(l)) out.push_back(nucleo::cortar(nucleo::strip(l), 200));
    if (p.amb_mods.encontra(l)) {
      lista = true;
      continue;
    }
    if (!lista) continue;
    if (auto m = p.amb_item.match(l)) {
      mods.push_back(m->grupo(1) + " " + m->grupo(2));
    } else if (!nucleo::strip(l).empty() && l[0] != '\t' && l[0] != ' ') {
      lista = false;
    }
  }
  if (!mods.empty()) {
    std::string junto;
    for (const auto& m : mods) junto += (junto.empty() ? "" : ", ") + m;
    out.push_back("mods: " + nucleo::cortar(junto, 1500));
  }
  if (out.size() > 12) out.resize(12);
  return out;
}

}  // namespace principal
