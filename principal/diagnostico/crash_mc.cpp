#include "principal/diagnostico/crash_mc.hpp"

#include <chrono>
#include <cmath>
#include <filesystem>
#include <set>
#include <stdexcept>
#include <system_error>

#include "nucleo/arquivos.hpp"
#include "nucleo/hora.hpp"
#include "nucleo/numeros.hpp"
#include "nucleo/regex.hpp"
#include "nucleo/relogio.hpp"
#include "nucleo/texto.hpp"
#include "principal/blocos/dicionario_blocos.hpp"
#include "principal/comum/compartilhado.hpp"
#include "principal/comum/mcv.hpp"
#include "principal/comum/texto_falha.hpp"
#include "principal/diario/diario.hpp"
#include "principal/diario/diario_arquivo.hpp"
#include "principal/diario/pedidos.hpp"
#include "principal/mc/pedidos.hpp"

namespace principal {

namespace {

namespace fs = std::filesystem;

// ---- the crash moment: the six formats as the game and its launchers write them, read with the
// rules of the usual strptime (one or two digits, a blank for any run of white space, AM/PM and
// names in any case, a match that must use the whole text)

std::string escapar_regex(std::string_view t) {
  std::string r;
  for (char c : t) {
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || (c & 0x80))) r += '\\';
    r += c;
  }
  return r;
}

std::string padrao_da_diretiva(char d) {
  switch (d) {
    case 'd': return "(?P<d>3[0-1]|[1-2]\\d|0[1-9]|[1-9]| [1-9])";
    case 'H': return "(?P<H>2[0-3]|[0-1]\\d|\\d)";
    case 'I': return "(?P<I>1[0-2]|0[1-9]|[1-9])";
    case 'm': return "(?P<m>1[0-2]|0[1-9]|[1-9])";
    case 'M': return "(?P<M>[0-5]\\d|\\d)";
    case 'S': return "(?P<S>6[0-1]|[0-5]\\d|\\d)";
    case 'y': return "(?P<y>\\d\\d)";
    case 'Y': return "(?P<Y>\\d\\d\\d\\d)";
    case 'p': return "(?P<p>am|pm)";
    case 'Z': {
      std::vector<std::string> nomes{"utc", "gmt"};
      for (const auto& n : nucleo::nomes_do_fuso_local())
        if (!n.empty()) nomes.push_back(nucleo::minusculas(n));
      std::stable_sort(nomes.begin(), nomes.end(), [](const std::string& a, const std::string& b) {
        return nucleo::tamanho(a) > nucleo::tamanho(b);
      });
      std::string r = "(?P<Z>";
      std::set<std::string> vistos;
      for (const auto& n : nomes) {
        if (!vistos.insert(n).second) continue;
        r += (vistos.size() > 1 ? "|" : "") + escapar_regex(n);
      }
      return r + ")";
    }
  }
  return "";
}

nucleo::Regex regex_do_formato(std::string_view formato) {
  std::string r;
  for (std::size_t i = 0; i < formato.size(); ++i) {
    if (formato[i] == '%' && i + 1 < formato.size()) {
      r += padrao_da_diretiva(formato[++i]);
    } else if (formato[i] == ' ') {
      while (i + 1 < formato.size() && formato[i + 1] == ' ') ++i;
      r += "\\s+";
    } else {
      r += escapar_regex(formato.substr(i, 1));
    }
  }
  return nucleo::Regex(r, nucleo::Regex::IGNORAR_CAIXA);
}

// The value of a run of decimal digits of any script.
int valor_dos_digitos(const std::string& t) {
  int v = 0;
  for (char32_t c : nucleo::decodificar(t)) {
    if (c == ' ') continue;
    v = v * 10 + std::max(0, nucleo::valor_decimal(c));
  }
  return v;
}

std::optional<double> ler_no_formato(const std::string& texto, std::string_view formato) {
  const nucleo::Regex re = regex_do_formato(formato);
  auto m = re.match(texto);
  if (!m || m->fim(0) != texto.size()) return std::nullopt;
  auto g = [&](const char* nome) { return m->grupo(nome); };
  int ano = 1900, mes = 1, dia = 1, hora = 0, minuto = 0, segundo = 0;
  const std::string_view f = formato;
  if (f.find("%Y") != std::string_view::npos) ano = valor_dos_digitos(g("Y"));
  if (f.find("%y") != std::string_view::npos) {
    ano = valor_dos_digitos(g("y"));
    ano += ano <= 68 ? 2000 : 1900;
  }
  if (f.find("%m") != std::string_view::npos) mes = valor_dos_digitos(g("m"));
  if (f.find("%d") != std::string_view::npos) dia = valor_dos_digitos(g("d"));
  if (f.find("%H") != std::string_view::npos) hora = valor_dos_digitos(g("H"));
  if (f.find("%I") != std::string_view::npos) {
    hora = valor_dos_digitos(g("I"));
    const std::string ampm = f.find("%p") != std::string_view::npos ? nucleo::minusculas(g("p")) : std::string();
    if (ampm == "pm") {
      if (hora != 12) hora += 12;
    } else if (hora == 12) {
      hora = 0;
    }
  }
  if (f.find("%M") != std::string_view::npos) minuto = valor_dos_digitos(g("M"));
  if (f.find("%S") != std::string_view::npos) segundo = valor_dos_digitos(g("S"));
  return nucleo::segundos_da_hora_local(ano, mes, dia, hora, minuto, segundo);
}

std::string nome_do_arquivo(std::string_view path) {
  const auto p = path.find_last_of("\\/");
  return std::string(p == std::string_view::npos ? path : path.substr(p + 1));
}

bool letra_de_id(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'; }

std::string um_decimal(double x) { return nucleo::fixo(x, 1); }

}  // namespace

double _mc_mtime(const fs::path& arquivo) {
  const auto t = fs::last_write_time(arquivo);
  return std::chrono::duration<double>(std::chrono::file_clock::to_sys(t).time_since_epoch()).count();
}

double _mc_data_crash(std::string_view txt, double mt) {
  static const nucleo::Regex re_time("^Time:\\s*(.+)$", nucleo::Regex::MULTILINHA);
  auto m = re_time.search(txt);
  if (!m) return mt;
  const std::string valor = nucleo::strip(m->grupo(1));
  for (const char* formato : {"%Y-%m-%d %H:%M:%S", "%Y-%m-%d %H:%M:%S %Z", "%m/%d/%y %I:%M %p", "%d/%m/%y %H:%M",
                              "%d/%m/%Y %H:%M:%S", "%m/%d/%Y %I:%M:%S %p"}) {
    try {
      if (auto t = ler_no_formato(valor, formato)) return *t;
    } catch (...) {
    }
  }
  return mt;
}

LeituraCrash _mc_resumo_crash(std::shared_ptr<const Dicionario> nomes, const std::string& path, bool) {
  LeituraCrash r;
  std::string texto;
  double mt = 0.0;
  try {
    // A report swapped for a link after it was listed is not followed either.
    if (!nucleo::arquivo_real(path)) throw std::runtime_error("não é um arquivo comum (um link não é seguido)");
    mt = _mc_mtime(path);
    texto = nucleo::utf8_substituir(nucleo::ler_inicio(path, MAX_CRASH_LIDO));
  } catch (const fs::filesystem_error& e) {
    r.quando = nucleo::relogio().parede();
    diario("CRASH", "não consegui ler " + path + ": " + e.what());
    r.falha = "não consegui ler " + path + ": " + nucleo::texto_do_erro(e.code());
    return r;
  } catch (const nucleo::ErroArquivo& e) {
    r.quando = nucleo::relogio().parede();
    r.falha = "não consegui ler " + path + ": " + (e.codigo ? nucleo::texto_do_erro(e.codigo) : std::string(e.what()));
    return r;
  } catch (const std::exception& e) {
    diario("CRASH", "não consegui ler " + path + ": " + e.what());
    r.quando = nucleo::relogio().parede();
    r.falha = "não consegui ler " + path + ": " + motivo_da_falha(std::current_exception());
    return r;
  }
  r.quando = _mc_data_crash(texto, mt) + 0.999;
  ResumoCrash info;
  info.path = path;
  info.linhas = nucleo::splitlines(texto);
  for (std::size_t i = 0; i < info.linhas.size() && i < 60; ++i) {
    const std::string& l = info.linhas[i];
    if (l.rfind("Description:", 0) != 0) continue;
    info.desc = nucleo::strip(std::string_view(l).substr(l.find(':') + 1));
    std::string seguinte;
    for (std::size_t k = i + 1; k < info.linhas.size() && k <= i + 5; ++k)
      if (!nucleo::strip(info.linhas[k]).empty()) {
        seguinte = nucleo::strip(info.linhas[k]);
        break;
      }
    info.desc += " | " + seguinte;
    break;
  }
  if (info.desc.empty() && nome_do_arquivo(path).find("hs_err") != std::string::npos) {
    info.desc = "queda da JVM";
    for (const auto& l : info.linhas)
      if (l.find("Problematic frame") != std::string::npos || l.find("SIGSEGV") != std::string::npos ||
          l.find("EXCEPTION_") != std::string::npos) {
        info.desc = nucleo::strip(l);
        break;
      }
  }
  // Known blocks: "minecraft:" and the longest identifier after it, each once, in text order.
  std::set<std::string> vistos;
  for (std::size_t i = 0; (i = texto.find("minecraft:", i)) != std::string::npos;) {
    std::size_t j = i + 10;
    while (j < texto.size() && letra_de_id(texto[j])) ++j;
    if (j == i + 10) {
      ++i;
      continue;
    }
    std::string id = texto.substr(i + 10, j - i - 10);
    if (nomes && nomes->names.contem(id) && vistos.insert(id).second) info.blocos.push_back(std::move(id));
    i = j;
  }
  if (info.blocos.size() > 25) info.blocos.resize(25);
  static const nucleo::Regex re_foco("Block(?: entity)?[^\\n]{0,80}?minecraft:([a-z0-9_]+)");
  std::set<std::string> no_foco;
  for (const auto& m : re_foco.finditer(texto)) {
    std::string id = m.grupo(1);
    if (no_foco.insert(id).second) info.foco.push_back(std::move(id));
    if (info.foco.size() == 10) break;
  }
  r.info = std::move(info);
  return r;
}

void _mc_registrar_crash(const ResumoCrash& info, double quando, bool anterior) {
  const std::string tag = anterior ? "CRASH-ANTERIOR" : "CRASH-MC";
  EST.mais_um("mc_crash");
  const std::string arquivo = nome_do_arquivo(info.path);
  std::vector<std::string> ls;
  ls.push_back(std::string(anterior ? "CRASH DO MINECRAFT de uma vez anterior" : "O MINECRAFT CRASHOU") + " às " +
               _hh(quando) + " | arquivo: " + arquivo);
  ls.push_back("descrição: " + (info.desc.empty() ? std::string("(não achei)") : info.desc));
  auto juntar = [](const std::vector<std::string>& v) {
    std::string s;
    for (const auto& x : v) s += (s.empty() ? "" : ", ") + x;
    return s;
  };
  if (!info.foco.empty()) ls.push_back("blocos/entidades de bloco citados no ponto do erro: " + juntar(info.foco));
  if (!info.blocos.empty()) ls.push_back("blocos que aparecem no relatório: " + juntar(info.blocos));
  if (anterior) {
    const std::string& onde = PREV().arquivo;
    ls.push_back("(este crash é de antes de eu abrir; o registro daquela vez está em: " +
                 (onde.empty() ? std::string("não existe") : onde) + ")");
    if (!info.prev_pedidos || info.prev_pedidos->empty()) {
      ls.push_back("o registro daquela vez não mostra nenhum pedido de bloco/ação nos 4 minutos antes do crash.");
    } else {
      ls.push_back("o que o registro DAQUELA vez mostra pouco antes do crash (último = mais provável):");
      for (const auto& l : *info.prev_pedidos) ls.push_back("   " + l);
      ls.push_back("SUSPEITO: o último 'EXECUTANDO' acima. Se repetir, bloqueie esse bloco (blocos_proibidos no "
                   "config.json).");
    }
  } else {
    std::optional<double> fora = MCV().ler(&DadosMCV::fora_desde);
    if (fora && *fora != 0.0) fora = nucleo::na_parede(*fora);  // the watch keeps it on the monotonic clock
    const double t = fora && *fora != 0.0 && std::fabs(*fora - quando) < 90.0 ? *fora : quando;
    if (t != quando) ls.push_back("o mod do TikFinity parou de responder às " + _hh(t) + " (usei esse instante para achar o suspeito)");
    for (auto& l : linha_do_tempo(t)) ls.push_back(std::move(l));
    const auto ped = PED();
    std::vector<PedidoPtr> candidatos, rodando, acoes;
    const double tm = nucleo::no_monotonico(t);  // the requests are placed on the monotonic clock
    for (const auto& d : ped) {
      if (d->tipo == "BLOCO" && d->m0 <= tm + 1 && tm - d->m0 <= 180) {
        candidatos.push_back(d);
        if (!d->m1 || *d->m1 >= tm - 0.5) rodando.push_back(d);
      }
      if (d->tipo == "ACAO" && d->m0 <= tm + 1 && tm - d->m0 <= 90) acoes.push_back(d);
    }
    const PedidoPtr p = !rodando.empty() ? rodando.back() : !candidatos.empty() ? candidatos.back() : nullptr;
    if (p) {
      const bool rodava = !rodando.empty();
      const std::string s = rodava ? "estava RODANDO nesse instante" : "tinha terminado " + um_decimal(tm - *p->m1) + "s antes";
      const std::string marca = p->ev ? " (#" + std::to_string(*p->ev) + ")" : "";
      ls.push_back("SUSPEITO PRINCIPAL: bloco '" + p->nome + "' [" + p->bid + "] pedido por " + p->quem + marca +
                   ": começou " + um_decimal(tm - p->m0) + "s antes e " + s +
                   ". Se o crash se repetir com esse bloco, bloqueie-o (blocos_proibidos no config.json) ou me mande "
                   "este arquivo.");
    } else {
      ls.push_back("nenhum pedido de bloco nos 3 minutos antes do crash: provavelmente não foi culpa de um bloco pedido.");
    }
    if (!acoes.empty()) {
      std::string a;
      for (std::size_t i = acoes.size() > 3 ? acoes.size() - 3 : 0; i < acoes.size(); ++i)
        a += (a.empty() ? "" : "; ") + _fmt_ped(*acoes[i], t);
      ls.push_back("ação por presente rodando/recente: " + a);
    }
    const auto ultimas = MCV().ler(&DadosMCV::ultimas);
    if (!ultimas.empty()) {
      ls.push_back("últimas linhas do latest.log antes do crash:");
      for (std::size_t i = ultimas.size() > 20 ? ultimas.size() - 20 : 0; i < ultimas.size(); ++i)
        ls.push_back("   " + nucleo::cortar(ultimas[i], 220));
    }
  }
  const std::size_t n = ls.size();
  ls.push_back("--- início do relatório (" + arquivo + ") ---");
  for (std::size_t i = 0; i < info.linhas.size() && i < 90; ++i) ls.push_back("   " + nucleo::cortar(info.linhas[i], 200));
  std::string texto;
  for (const auto& l : ls) texto += (texto.empty() ? "" : "\n") + l;
  diario(tag, texto, true, std::nullopt, 40000, false);
  try {
    relatos_crash_minecraft(info.desc, info.linhas, anterior);
  } catch (...) {
    // The report queue's failure never stops the registration.
  }
  std::string bloco = _hh(quando) + " " + tag;
  for (std::size_t i = 0; i < ls.size() && i < n + 41; ++i) bloco += "\n" + ls[i];
  _problema(bloco, true);
  escrever_problemas();
}

}  // namespace principal
