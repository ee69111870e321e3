#include "trocador/troca.hpp"

#include <cmath>
#include <cstdio>
#include <stdexcept>

#include <nlohmann/json.hpp>
#include <openssl/evp.h>

namespace trocador {

namespace {

// servico.json is a few hundred bytes; anything far bigger is not one the update wrote.
constexpr std::size_t LIMITE_SERVICO = 1 << 20;
constexpr int PROFUNDIDADE_SERVICO = 16;
constexpr std::size_t LIMITE_CONFIRMACAO = 4096;

// The service file's SHA-256 in lower-case hex; empty when the digest cannot be made.
std::string sha256_hex(const std::string& texto) {
  unsigned char d[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  if (EVP_Digest(texto.data(), texto.size(), d, &n, EVP_sha256(), nullptr) != 1) return {};
  static const char* const HEX = "0123456789abcdef";
  std::string r;
  for (unsigned int i = 0; i < n; ++i) {
    r += HEX[d[i] >> 4];
    r += HEX[d[i] & 15];
  }
  return r;
}

std::string segundos(double s) {
  char b[32];
  std::snprintf(b, sizeof b, "%g", s);
  return b;
}

std::string pasta_de(const std::string& caminho) {
  auto i = caminho.find_last_of("/\\");
  if (i == std::string::npos) return "";
  if (i == 0) return caminho.substr(0, 1);
  return caminho.substr(0, i);
}

std::string juntar(const std::string& pasta, const std::string& nome) {
  if (pasta.empty()) return nome;
  char ultimo = pasta.back();
  if (ultimo == '/' || ultimo == '\\') return pasta + nome;
#ifdef _WIN32
  return pasta + "\\" + nome;
#else
  return pasta + "/" + nome;
#endif
}

// The argument as the log names it: "[]" without one, else the path in single quotes inside
// brackets, backslashes (and quotes) escaped.
std::string em_lista(const std::vector<std::string>& argumentos) {
  if (argumentos.empty()) return "[]";
  std::string r = "['";
  for (char c : argumentos[0]) {
    if (c == '\\' || c == '\'') r += '\\';
    r += c;
  }
  return r + "']";
}

std::string entre(const Falha& f) { return "(" + f.tipo + ": " + f.mensagem + ")"; }

// A tree removed; what could not be removed is named in the log.
void apagar(Sistema& s, const std::string& caminho, const std::string& log) {
  if (auto f = s.remover_arvore(caminho)) registrar(s, log, "nao consegui apagar " + caminho + " " + entre(*f));
}

// A whole-folder swap in one step when the file system can: a `fonte` on another drive is first
// copied beside `alvo`, so that the swap itself is a single rename there.
struct Permuta {
  enum { Feita, NaoSuportada, Falhou } estado = Falhou;
  std::string velha;  // after Feita: where the folder that stood at `alvo` now lies
  bool copiada = false;
  bool registrada = false;  // the failure's line is already in the log
  Falha falha;
};

bool outro_disco(const Falha& f) {
  if (f.codigo_windows != 0) return f.codigo_windows == 17;  // ERROR_NOT_SAME_DEVICE
  return f.erro_c == EXDEV;
}

Permuta permutar_em_um_passo(Sistema& s, const Tempos& t, const std::string& fonte,
                             const std::string& alvo, const std::string& log) {
  Permuta p;
  const double prazo = s.agora() + t.espera_total;
  std::string origem = fonte;
  const std::string temporaria = alvo + ".copiando";
  for (;;) {
    auto f = s.permutar(origem, alvo);
    if (!f) {
      p.estado = Permuta::Feita;
      p.velha = origem;
      return p;
    }
    if (!p.copiada && outro_disco(*f)) {
      apagar(s, temporaria, log);
      if (auto fc = s.copiar_arvore(fonte, temporaria)) {
        apagar(s, temporaria, log);
        registrar(s, log, "nao consegui copiar " + fonte + " -> " + alvo + " " + entre(*fc));
        p.falha = *fc;
        p.registrada = true;
        return p;
      }
      origem = temporaria;
      p.copiada = true;
      continue;
    }
    if (s.nao_suportada(*f)) {
      if (p.copiada) apagar(s, temporaria, log);
      p.falha = *f;
      p.estado = Permuta::NaoSuportada;
      p.copiada = false;
      return p;
    }
    if (s.agora() >= prazo) {
      if (p.copiada) apagar(s, temporaria, log);
      p.copiada = false;
      p.falha = *f;
      return p;
    }
    s.dormir(t.pausa);
  }
}

std::optional<Falha> copiar_entre_discos(Sistema& s, const std::string& origem,
                                         const std::string& destino, const std::string& log) {
  const std::string temporaria = destino + ".copiando";
  apagar(s, temporaria, log);
  auto f = s.copiar_arvore(origem, temporaria);
  if (!f) f = s.renomear(temporaria, destino);
  if (f) {
    apagar(s, temporaria, log);
    registrar(s, log, "nao consegui copiar " + origem + " -> " + destino + " " + entre(*f));
    return f;
  }
  apagar(s, origem, log);
  registrar(s, log, "pasta copiada entre discos");
  return std::nullopt;
}

// Program and work folders on two drives, where a move between them is a whole copy: `fonte` is
// first copied beside the program folder and the current version is set aside there too, so that
// the program folder takes part only in two renames on its own drive, one right after the other.
// The copy across drives of the version set aside comes after, with the program folder whole.
struct DuasEtapas {
  bool longe = false;
  std::string fonte;  // what takes the program folder's place
  std::string lado;   // where the current version goes first
};

// Empty when `fonte` could not be copied (logged).
std::optional<DuasEtapas> preparar_duas_etapas(Sistema& s, const std::string& alvo, const std::string& fonte,
                                               const std::string& guardar, const std::string& log) {
  DuasEtapas d{false, fonte, guardar};
  if (!s.e_pasta(alvo) || s.mesmo_disco(fonte, alvo)) return d;
  d.longe = true;
  d.fonte = alvo + ".copiando";
  d.lado = alvo + ".atual";
  apagar(s, d.fonte, log);
  apagar(s, d.lado, log);
  if (auto f = s.copiar_arvore(fonte, d.fonte)) {
    apagar(s, d.fonte, log);
    registrar(s, log, "nao consegui copiar " + fonte + " -> " + d.fonte + " " + entre(*f));
    return std::nullopt;
  }
  registrar(s, log, "pasta copiada para o disco do programa");
  return d;
}

// After the new folder took its place: the copy it came from goes, the version set aside beside
// the program folder moves on to `guardar`; true when it got there.
bool concluir_duas_etapas(Sistema& s, const Tempos& t, const DuasEtapas& d, const std::string& fonte,
                          const std::string& guardar, const std::string& log) {
  if (!d.longe) return false;
  apagar(s, fonte, log);
  if (!s.e_pasta(d.lado)) return false;
  if (mover_com_espera(s, t, d.lado, guardar, log)) {
    registrar(s, log, "a versao tirada do lugar ficou em: " + d.lado);
    return false;
  }
  return true;
}

// The two-move swap, for a file system that cannot swap two folders in one step.
int trocar_em_duas_etapas(Sistema& s, const Tempos& t, const std::string& alvo,
                          const std::string& nova, const std::string& anterior, const std::string& log) {
  const auto d = preparar_duas_etapas(s, alvo, nova, anterior, log);
  if (!d) return 4;
  if (s.e_pasta(alvo)) {
    if (s.existe(anterior)) apagar(s, anterior, log);
    if (mover_com_espera(s, t, alvo, d->lado, log)) {
      if (d->longe) apagar(s, d->fonte, log);
      return 3;
    }
    if (!d->longe) registrar(s, log, "pasta atual guardada como anterior");
  }
  auto f = mover_com_espera(s, t, d->fonte, alvo, log);
  if (!f) {
    if (concluir_duas_etapas(s, t, *d, nova, anterior, log))
      registrar(s, log, "pasta atual guardada como anterior");
    registrar(s, log, "pasta nova posta no lugar");
    return 0;
  }
  if (s.e_pasta(d->lado) && !s.e_pasta(alvo)) {
    if (auto fv = s.renomear(d->lado, alvo))
      registrar(s, log, "falhou pôr a nova E falhou voltar a anterior (" + fv->mensagem + ") - anterior esta em: " + d->lado);
    else
      registrar(s, log, "falhou pôr a nova; voltei a anterior para o lugar");
  }
  if (d->longe) apagar(s, d->fonte, log);
  return 4;
}

int voltar_em_duas_etapas(Sistema& s, const Tempos& t, const std::string& alvo,
                          const std::string& anterior, const std::string& relancar, const std::string& log) {
  const std::string falhou = anterior + "-falhou";
  const auto d = preparar_duas_etapas(s, alvo, anterior, falhou, log);
  bool falhou_troca = !d;
  if (d) {
    auto f = mover_com_espera(s, t, alvo, d->lado, log);
    if (!f) f = mover_com_espera(s, t, d->fonte, alvo, log);
    if (f && !s.e_pasta(alvo) && s.e_pasta(d->lado)) s.renomear(d->lado, alvo);
    if (f && d->longe) apagar(s, d->fonte, log);
    falhou_troca = f.has_value();
  }
  if (falhou_troca) {
    registrar(s, log, "nao consegui voltar a anterior");
    abrir_programa(s, relancar, log);
    return 7;
  }
  concluir_duas_etapas(s, t, *d, anterior, falhou, log);
  registrar(s, log, "versao anterior de volta no lugar");
  abrir_programa(s, relancar, log);
  return 6;
}

const std::string TROCA_EM_DUAS =
    "o sistema de arquivos nao troca duas pastas de uma vez; trocando em duas etapas";

// Reads a text field: a text, or empty for missing, null, false, zero and "". Anything else is
// not what the update writes.
bool campo_texto(const nlohmann::json& o, const char* nome, std::string& saida, bool numero_vira_texto) {
  auto i = o.find(nome);
  if (i == o.end() || i->is_null()) return true;
  if (i->is_string()) {
    saida = i->get<std::string>();
    return true;
  }
  if (i->is_boolean()) return !i->get<bool>();
  if (i->is_number()) {
    if (numero_vira_texto) {
      saida = i->dump();
      return true;
    }
    return i->get<double>() == 0.0;
  }
  return false;
}

long long ler_pid(const nlohmann::json& o) {
  auto i = o.find("esperar_pid");
  if (i == o.end()) return 0;
  double v = 0;
  if (i->is_number_integer()) {
    long long n = i->get<long long>();
    return n;
  }
  if (i->is_number()) {
    v = std::trunc(i->get<double>());
  } else if (i->is_string()) {
    const std::string texto = i->get<std::string>();
    std::size_t a = texto.find_first_not_of(" \t\r\n\f\v");
    if (a == std::string::npos) return 0;
    std::size_t b = texto.find_last_not_of(" \t\r\n\f\v");
    std::string nucleo = texto.substr(a, b - a + 1);
    std::size_t k = (nucleo[0] == '+' || nucleo[0] == '-') ? 1 : 0;
    if (k == nucleo.size() || nucleo.size() > 20) return 0;
    for (std::size_t j = k; j < nucleo.size(); ++j)
      if (nucleo[j] < '0' || nucleo[j] > '9') return 0;
    return std::stoll(nucleo);
  } else {
    return 0;
  }
  // Far outside any process id: no process to wait for.
  if (!(v > -1e15 && v < 1e15)) return 0;
  return static_cast<long long>(v);
}

}  // namespace

LeituraServico ler_servico(const std::string& bruto) {
  LeituraServico r;
  std::string_view texto = bruto;
  if (texto.substr(0, 3) == "\xEF\xBB\xBF") texto.remove_prefix(3);
  nlohmann::json o;
  try {
    o = nlohmann::json::parse(texto, [](int profundidade, nlohmann::json::parse_event_t, nlohmann::json&) {
      if (profundidade > PROFUNDIDADE_SERVICO) throw std::length_error("aninhamento fundo demais");
      return true;
    });
  } catch (const nlohmann::json::exception& e) {
    r.tipo_erro = "JSON";
    r.erro = e.what();
    return r;
  } catch (const std::length_error& e) {
    r.tipo_erro = "JSON";
    r.erro = e.what();
    return r;
  }
  if (!o.is_object()) {
    r.tipo_erro = "formato";
    r.erro = "o arquivo nao guarda um objeto JSON";
    return r;
  }
  Servico s;
  for (auto [nome, campo] : {std::pair{"alvo", &s.alvo}, {"nova", &s.nova}, {"anterior", &s.anterior}}) {
    auto i = o.find(nome);
    if (i == o.end() || i->is_null()) continue;
    if (!i->is_string() || i->get<std::string>().empty()) {
      r.tipo_erro = "formato";
      r.erro = std::string("o campo ") + nome + " nao e um caminho";
      return r;
    }
    *campo = i->get<std::string>();
  }
  for (auto [nome, campo] : {std::pair{"relancar", &s.relancar}, {"marcador", &s.marcador},
                             {"log", &s.log}, {"confirmacao", &s.confirmacao}}) {
    if (!campo_texto(o, nome, *campo, false)) {
      r.tipo_erro = "formato";
      r.erro = std::string("o campo ") + nome + " nao e um caminho";
      return r;
    }
  }
  if (!campo_texto(o, "confirmar_versao", s.confirmar_versao, true)) {
    r.tipo_erro = "formato";
    r.erro = "o campo confirmar_versao nao e um texto";
    return r;
  }
  s.esperar_pid = ler_pid(o);
  r.servico = std::move(s);
  return r;
}

void registrar(Sistema& s, const std::string& log, const std::string& texto) {
  s.anexar(log, s.hora_local() + " " + texto + "\r\n");
}

bool esperar_fechar(Sistema& s, const Tempos& t, long long pid, const std::string& log,
                    std::optional<double> limite) {
  if (pid == 0) return true;
  const double prazo = s.agora() + limite.value_or(t.espera_fechar);
  bool avisou = false;
  while (s.processo_vivo(pid)) {
    if (!avisou) {
      registrar(s, log, "esperando o programa (pid " + std::to_string(pid) + ") fechar");
      avisou = true;
    }
    if (s.agora() >= prazo) return false;
    s.dormir(t.pausa);
  }
  if (avisou) registrar(s, log, "programa fechou");
  s.dormir(t.folga_apos_fechar);
  return true;
}

std::optional<Falha> mover_com_espera(Sistema& s, const Tempos& t, const std::string& origem,
                                      const std::string& destino, const std::string& log) {
  const double prazo = s.agora() + t.espera_total;
  for (;;) {
    auto f = s.renomear(origem, destino);
    if (!f) return std::nullopt;
    if (outro_disco(*f)) return copiar_entre_discos(s, origem, destino, log);
    if (s.agora() >= prazo) {
      registrar(s, log, "nao consegui mover " + origem + " -> " + destino + " " + entre(*f));
      return f;
    }
    s.dormir(t.pausa);
  }
}

int trocar(Sistema& s, const Tempos& t, const Servico& servico, const std::string& log) {
  const std::string& alvo = servico.alvo.value();
  const std::string& nova = servico.nova.value();
  const std::string& anterior = servico.anterior.value();
  if (!s.e_pasta(nova)) {
    registrar(s, log, "a pasta nova não existe; nada a fazer");
    return 2;
  }
  if (!s.e_pasta(alvo)) return trocar_em_duas_etapas(s, t, alvo, nova, anterior, log);
  if (s.existe(anterior)) apagar(s, anterior, log);

  // The new version takes the program folder's place in one step, so that whatever happens to this
  // process, the program folder holds one whole version; the current one then moves aside.
  Permuta p = permutar_em_um_passo(s, t, nova, alvo, log);
  if (p.estado == Permuta::NaoSuportada) {
    if (p.falha.codigo_windows == 0) registrar(s, log, TROCA_EM_DUAS);  // Windows never has the one step
    return trocar_em_duas_etapas(s, t, alvo, nova, anterior, log);
  }
  if (p.estado == Permuta::Falhou) {
    if (!p.registrada)
      registrar(s, log, "nao consegui mover " + alvo + " -> " + anterior + " " + entre(p.falha));
    return 3;
  }
  if (auto f = mover_com_espera(s, t, p.velha, anterior, log)) {
    // `anterior` cannot take the current version: it goes back into the program folder.
    if (auto fv = s.permutar(p.velha, alvo)) {
      registrar(s, log, "falhou guardar a atual E falhou voltar ela para o lugar (" + fv->mensagem +
                            ") - a versao nova ficou no lugar; a atual esta em: " + p.velha);
      return 4;
    }
    if (p.copiada) apagar(s, p.velha, log);
    return 3;
  }
  if (p.copiada) {
    apagar(s, nova, log);
    registrar(s, log, "pasta copiada entre discos");
  }
  registrar(s, log, "pasta atual guardada como anterior");
  registrar(s, log, "pasta nova posta no lugar");
  return 0;
}

std::optional<Processo> abrir_programa(Sistema& s, const std::string& relancar, const std::string& log) {
  if (relancar.empty() || !s.e_arquivo(relancar)) return std::nullopt;
  Falha f;
  auto p = s.abrir(relancar, &f);
  if (!p) {
    registrar(s, log, "nao consegui reabrir o programa (" + f.mensagem + ")");
    return std::nullopt;
  }
  registrar(s, log, "programa reaberto");
  return p;
}

bool esperar_confirmacao(Sistema& s, const Tempos& t, const std::string& arquivo,
                         const std::string& versao, const std::string& log) {
  const double prazo = s.agora() + t.espera_confirmacao;
  registrar(s, log, "esperando a versao nova dar sinal de vida");
  while (s.agora() < prazo) {
    if (auto texto = s.ler(arquivo, LIMITE_CONFIRMACAO, nullptr)) {
      if (versao.empty()) return true;
      const char* brancos = " \t\r\n\f\v";
      std::size_t a = texto->find_first_not_of(brancos);
      std::string limpo = a == std::string::npos ? "" : texto->substr(a, texto->find_last_not_of(brancos) - a + 1);
      if (limpo == versao) return true;
    }
    s.dormir(t.pausa);
  }
  return false;
}

int voltar_anterior(Sistema& s, const Tempos& t, const Servico& servico,
                    std::optional<Processo>& processo, const std::string& log, const std::string& motivo) {
  registrar(s, log, !motivo.empty() ? motivo
                                    : "a versao nova NAO deu sinal de vida em " + segundos(t.espera_confirmacao) +
                                          " s; voltando a anterior");
  if (processo) s.terminar(*processo);
  esperar_fechar(s, t, processo ? processo->pid : 0, log, t.espera_fim_nova);
  const std::string& alvo = servico.alvo.value();
  const std::string& anterior = servico.anterior.value();
  const std::string falhou = anterior + "-falhou";
  apagar(s, falhou, log);
  if (!s.e_pasta(anterior)) {
    registrar(s, log, "nao ha pasta anterior para voltar");
    return 6;
  }
  if (!s.e_pasta(alvo)) return voltar_em_duas_etapas(s, t, alvo, anterior, servico.relancar, log);

  Permuta p = permutar_em_um_passo(s, t, anterior, alvo, log);
  if (p.estado == Permuta::NaoSuportada) {
    if (p.falha.codigo_windows == 0) registrar(s, log, TROCA_EM_DUAS);
    return voltar_em_duas_etapas(s, t, alvo, anterior, servico.relancar, log);
  }
  if (p.estado == Permuta::Falhou) {
    if (!p.registrada)
      registrar(s, log, "nao consegui mover " + alvo + " -> " + falhou + " " + entre(p.falha));
    registrar(s, log, "nao consegui voltar a anterior");
    abrir_programa(s, servico.relancar, log);
    return 7;
  }
  // The previous version is in place; the failed one is kept beside it, as far as that works.
  mover_com_espera(s, t, p.velha, falhou, log);
  if (p.copiada) {
    apagar(s, anterior, log);
    registrar(s, log, "pasta copiada entre discos");
  }
  registrar(s, log, "versao anterior de volta no lugar");
  abrir_programa(s, servico.relancar, log);
  return 6;
}

int principal(Sistema& s, const Tempos& t, const std::vector<std::string>& argumentos) {
  if (argumentos.empty()) {
    registrar(s, juntar(s.pasta_atual(), "trocador.log"), "arquivo de servico nao encontrado: []");
    return 1;
  }
  const std::string& caminho = argumentos[0];
  const std::string log_padrao = juntar(pasta_de(s.absoluto(caminho)), "trocador.log");
  if (!s.e_arquivo(caminho)) {
    registrar(s, log_padrao, "arquivo de servico nao encontrado: " + em_lista(argumentos));
    return 1;
  }
  Falha f;
  auto texto = s.ler(caminho, LIMITE_SERVICO, &f);
  if (!texto) {
    registrar(s, log_padrao, "arquivo de servico ilegivel " + entre(f));
    return 1;
  }
  // The program names the file's hash after it: a file changed since it was written (it lies in a
  // folder any program of the user may write) is not followed.
  for (std::size_t i = 1; i < argumentos.size(); ++i) {
    if (argumentos[i].rfind(ARG_HASH_SERVICO, 0) != 0) continue;
    const std::string esperado = argumentos[i].substr(ARG_HASH_SERVICO.size());
    if (esperado.empty() || sha256_hex(*texto) != esperado) {
      registrar(s, log_padrao, "arquivo de servico diferente do que o programa escreveu; troca cancelada, nada mudou");
      return 1;
    }
  }
  LeituraServico lido = ler_servico(*texto);
  if (!lido.servico) {
    registrar(s, log_padrao, "arquivo de servico ilegivel (" + lido.tipo_erro + ": " + lido.erro + ")");
    return 1;
  }
  const Servico& servico = *lido.servico;
  const std::string log = !servico.log.empty() ? servico.log : juntar(pasta_de(caminho), "trocador.log");
  auto fim = [&](int codigo) {
    registrar(s, log, "== trocador fim (codigo " + std::to_string(codigo) + ") ==");
    return codigo;
  };

  registrar(s, log, "== trocador iniciado ==");
  if (!esperar_fechar(s, t, servico.esperar_pid, log)) {
    registrar(s, log, "o programa nao fechou em " + segundos(t.espera_fechar) + " s; troca cancelada, nada mudou");
    return fim(5);
  }
  // The update work folder's lock: a second hand-over cannot copy a swapper over this one, nor
  // start another swap, while this run lasts.
  const std::string trava = juntar(pasta_de(s.absoluto(caminho)), ".trava");
  const double prazo_trava = s.agora() + t.espera_total;
  for (Trava estado; (estado = s.travar(trava)) != Trava::Tomada;) {
    if (estado == Trava::SemArquivo) {
      registrar(s, log, "sem a trava da pasta de atualizacao (" + trava + "); seguindo sem ela");
      break;
    }
    if (s.agora() >= prazo_trava) {
      registrar(s, log, "outra troca de versao esta em andamento; troca cancelada, nada mudou");
      return fim(1);
    }
    s.dormir(t.pausa);
  }
  if (!servico.confirmacao.empty()) s.remover_arquivo(servico.confirmacao);
  if (!servico.alvo || !servico.nova || !servico.anterior) {
    registrar(s, log, "o arquivo de servico nao diz alvo, nova e anterior; nada mudou");
    return 1;
  }
  int codigo = trocar(s, t, servico, log);
  auto processo = abrir_programa(s, servico.relancar, log);
  if (codigo == 0 && !servico.confirmacao.empty() && processo) {
    if (esperar_confirmacao(s, t, servico.confirmacao, servico.confirmar_versao, log))
      registrar(s, log, "versao nova confirmou que abriu direito");
    else
      codigo = voltar_anterior(s, t, servico, processo, log);
  } else if (codigo == 0 && !servico.confirmacao.empty() && !servico.relancar.empty()) {
    // A version whose program is not there or will not start gives no sign of life either: ending
    // with 0 would report a swap that left the streamer without a program as a success.
    codigo = voltar_anterior(s, t, servico, processo, log,
                             s.e_arquivo(servico.relancar)
                                 ? "a versao nova nao abriu; voltando a anterior"
                                 : "a versao nova nao tem o programa (" + servico.relancar + "); voltando a anterior");
  }
  if (codigo == 0 && !servico.marcador.empty()) s.remover_arquivo(servico.marcador);
  return fim(codigo);
}

}  // namespace trocador
