// libcurl back end of the HTTP client, the same on every system.
//
// Each thread keeps one easy handle inside one multi handle, so the connections it opened stay in
// its cache and the next call to the same peer reuses them (libcurl's shared connection cache is
// not safe across concurrent threads, a per-thread cache is). The multi interface is driven here
// so that the wait for data is bounded in milliseconds, not in libcurl's whole seconds.
#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <exception>
#include <cstdlib>
#include <cstring>
#include <string>

#include "nucleo/texto.hpp"
#include "plataforma/autoridade.hpp"
#include "plataforma/http_cliente.hpp"

namespace plataforma {

namespace {

using Relogio = std::chrono::steady_clock;

void iniciar_curl() {
  static const bool pronto = [] { return curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; }();
  if (!pronto) throw ErroHttp(ErroHttp::Tipo::outro, "libcurl não iniciou");
}

struct Alcas {
  CURLM* multi = nullptr;
  CURL* easy = nullptr;
  Alcas() {
    iniciar_curl();
    multi = curl_multi_init();
    easy = curl_easy_init();
    if (!multi || !easy) throw ErroHttp(ErroHttp::Tipo::outro, "libcurl sem memória");
  }
  ~Alcas() {
    if (easy) curl_easy_cleanup(easy);
    if (multi) curl_multi_cleanup(multi);
  }
  Alcas(const Alcas&) = delete;
  Alcas& operator=(const Alcas&) = delete;
};

Alcas& alcas_da_thread() {
  thread_local Alcas a;
  return a;
}

struct Transferencia {
  RespostaHttp resposta;
  std::size_t limite = 0;
  bool excedeu = false;
  bool recusar_declarado = false;
  int status_cabeca = 0;
  bool conectado = false;
  Relogio::time_point ultima_atividade = Relogio::now();
  curl_off_t baixado = 0, enviado = 0;
  // Line mode (http_fluxo): the callbacks, the line being read, and how the call ended early.
  CURL* easy = nullptr;
  const FluxoHttp* fluxo = nullptr;
  bool aberto = false;
  bool parou = false;
  std::exception_ptr falha;
};

// Runs a caller's callback inside libcurl's: a failure is kept for later, never thrown through C.
template <class F>
bool chamar(Transferencia& t, F&& f) {
  try {
    if (!f()) t.parou = true;
  } catch (...) {
    t.falha = std::current_exception();
  }
  return !t.parou && !t.falha;
}

bool entregar_linhas(Transferencia& t, bool fim) {
  std::string& buf = t.resposta.corpo;
  std::size_t inicio = 0;
  for (;;) {
    std::size_t nl = buf.find('\n', inicio);
    if (nl == std::string::npos) break;
    std::string_view linha(buf.data() + inicio, nl - inicio);
    inicio = nl + 1;
    if (!chamar(t, [&] { return t.fluxo->ao_linha(linha); })) return false;
  }
  buf.erase(0, inicio);
  if (fim && !buf.empty()) {
    std::string resto = std::move(buf);
    buf.clear();
    return chamar(t, [&] { return t.fluxo->ao_linha(resto); });
  }
  return true;
}

size_t ao_escrever(char* dados, size_t tam, size_t n, void* user) {
  auto* t = static_cast<Transferencia*>(user);
  const size_t total = tam * n;
  t->ultima_atividade = Relogio::now();
  if (t->fluxo && !t->resposta.sucesso()) return total;  // an error answer's body is not read
  if (t->resposta.corpo.size() + total > t->limite) {
    t->excedeu = true;
    return 0;
  }
  t->resposta.corpo.append(dados, total);
  if (t->fluxo && !entregar_linhas(*t, false)) return 0;
  return total;
}

size_t ao_cabecalho(char* dados, size_t tam, size_t n, void* user) {
  auto* t = static_cast<Transferencia*>(user);
  const size_t total = tam * n;
  t->ultima_atividade = Relogio::now();
  std::string_view linha(dados, total);
  while (!linha.empty() && (linha.back() == '\r' || linha.back() == '\n')) linha.remove_suffix(1);
  if (linha.rfind("HTTP/", 0) == 0) {
    t->resposta.cabecalhos.clear();  // a new answer (after a redirect or a 100 Continue)
    const auto b = linha.find(' ');
    t->status_cabeca = b == std::string_view::npos ? 0 : std::atoi(std::string(linha.substr(b + 1, 3)).c_str());
    return total;
  }
  if (linha.empty() && t->recusar_declarado && t->status_cabeca >= 200 && t->status_cabeca < 300) {
    // The declared length alone decides, before a byte of the body arrives.
    for (const auto& [nome, valor] : t->resposta.cabecalhos) {
      if (nome.size() != 14 || !std::equal(nome.begin(), nome.end(), "content-length", [](char a, char b) {
            return std::tolower(static_cast<unsigned char>(a)) == b;
          }))
        continue;
      if (valor.empty() || valor.find_first_not_of("0123456789") != std::string::npos) break;
      const std::string limite = std::to_string(t->limite);
      const std::string v = valor.substr(std::min(valor.find_first_not_of('0'), valor.size() - 1));
      if (v.size() > limite.size() || (v.size() == limite.size() && v > limite)) {
        t->excedeu = true;
        return 0;
      }
      break;
    }
  }
  if (linha.empty() && t->fluxo && !t->aberto) {
    long status = 0;
    curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &status);
    if (status >= 200) {
      t->aberto = true;
      t->resposta.status = static_cast<int>(status);
      if (t->fluxo->ao_abrir && !chamar(*t, [&] { return t->fluxo->ao_abrir(t->resposta); })) return 0;
    }
    return total;
  }
  auto dois_pontos = linha.find(':');
  if (dois_pontos == std::string_view::npos) return total;
  std::string_view nome = linha.substr(0, dois_pontos), valor = linha.substr(dois_pontos + 1);
  while (!valor.empty() && (valor.front() == ' ' || valor.front() == '\t')) valor.remove_prefix(1);
  while (!valor.empty() && (valor.back() == ' ' || valor.back() == '\t')) valor.remove_suffix(1);
  t->resposta.cabecalhos.emplace_back(std::string(nome), std::string(valor));
  return total;
}

int ao_progresso(void* user, curl_off_t, curl_off_t dlnow, curl_off_t, curl_off_t ulnow) {
  auto* t = static_cast<Transferencia*>(user);
  if (dlnow != t->baixado || ulnow != t->enviado) {
    t->baixado = dlnow;
    t->enviado = ulnow;
    t->ultima_atividade = Relogio::now();
  }
  return 0;
}

// Called once the connection (TLS included) is up, right before the request goes out.
int ao_conectar(void* user, char*, char*, int, int) {
  auto* t = static_cast<Transferencia*>(user);
  t->conectado = true;
  t->ultima_atividade = Relogio::now();
  return CURL_PREREQFUNC_OK;
}

// "host:porta" of a request that dials its address itself (one on this computer or the local
// network, never through a proxy), as the game's own client writes it: a line that says what could
// not be reached names it. Empty when a proxy or a pinned address may stand between.
std::string onde(const PedidoHttp& p) {
  const std::string& url = p.url;
  if (!p.ligar_em.empty() || !endereco_local(url)) return {};
  const std::size_t fim = url.find("://");
  if (fim == std::string::npos) return {};
  const auto a = ler_autoridade(std::string_view(url).substr(fim + 3));
  if (!a) return {};
  const bool seguro = nucleo::igual_ascii_sem_caixa(std::string_view(url).substr(0, fim), "https");
  return std::string(a->host) + ":" + (a->porta ? std::string(*a->porta) : std::string(seguro ? "443" : "80"));
}

// `comecou`: the answer's status line had come (the peer took the request); `conectado`: the
// connection was up and the request went out.
[[noreturn]] void falhar(CURLcode rc, const char* detalhe, const PedidoHttp& p, bool comecou, bool conectado) {
  // The user's words first; libcurl's own after them, in parentheses.
  const std::string msg = std::string(" (") + (detalhe && *detalhe ? detalhe : curl_easy_strerror(rc)) + ")";
  using T = ErroHttp::Tipo;
  auto erro = [&msg](T tipo, const std::string& motivo) { return ErroHttp(tipo, motivo, motivo + msg); };
  switch (rc) {
    case CURLE_OPERATION_TIMEDOUT:
      if (comecou) throw ErroHttp(T::tempo, "o tempo acabou", "o tempo acabou (timed out)" + msg).marcar_cortada();
      throw ErroHttp(T::tempo, "o tempo acabou", "o tempo acabou (timed out)" + msg);
    case CURLE_UNSUPPORTED_PROTOCOL:
      // Once connected, libcurl's word for a reply that is no HTTP (HTTP/0.9 refused): the request
      // went out, so it is no bad address, and nothing may send it again as if it had not.
      if (conectado) throw erro(T::outro, "resposta HTTP inválida");
      [[fallthrough]];
    case CURLE_URL_MALFORMAT:
      throw erro(T::endereco, "endereço inválido: " + p.url);
    case CURLE_WEIRD_SERVER_REPLY:
      throw erro(T::outro, "resposta HTTP inválida");
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
      throw erro(T::conexao, "não achei o endereço");
    case CURLE_COULDNT_CONNECT: {
      const std::string a = onde(p);
      throw erro(T::conexao, a.empty() ? "não consegui conectar" : "não consegui conectar a " + a);
    }
    case CURLE_SEND_ERROR:
      throw erro(T::conexao, "a conexão caiu ao enviar");
    case CURLE_RECV_ERROR:
      if (comecou) throw erro(T::conexao, "a resposta veio cortada").marcar_cortada();
      throw erro(T::conexao, "a conexão caiu ao receber");
    case CURLE_GOT_NOTHING:
      throw erro(T::conexao, "o outro lado fechou a conexão sem responder");
    case CURLE_PARTIAL_FILE:
      throw erro(T::conexao, "a resposta veio cortada").marcar_cortada();
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
      throw erro(T::tls, "a conexão segura (TLS) falhou");
    default:
      throw erro(T::outro, "erro de comunicação");
  }
}

long ms(std::chrono::milliseconds d) { return static_cast<long>(std::max<std::int64_t>(1, d.count())); }

}  // namespace

namespace {

// One transfer on the thread's handles; fills `t` (the whole body, or the lines handed out).
void transferir(const PedidoHttp& p, Transferencia& t) {
  Alcas& a = alcas_da_thread();
  CURL* e = a.easy;
  curl_easy_reset(e);  // keeps the thread's connection cache

  t.easy = e;
  t.limite = p.limite_corpo;
  t.recusar_declarado = p.recusar_tamanho_declarado;
  char erro[CURL_ERROR_SIZE] = {0};

  curl_easy_setopt(e, CURLOPT_URL, p.url.c_str());
  if (p.conexao_nova) {
    curl_easy_setopt(e, CURLOPT_FRESH_CONNECT, 1L);
    curl_easy_setopt(e, CURLOPT_FORBID_REUSE, 1L);
  }
  // The game, TikFinity and the other peers on this computer are never reached through a proxy of
  // the environment (http_proxy): an empty proxy turns it off for this request.
  if (endereco_local(p.url) || !p.ligar_em.empty()) curl_easy_setopt(e, CURLOPT_PROXY, "");
  curl_easy_setopt(e, CURLOPT_ERRORBUFFER, erro);
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, p.seguir_redirecionamentos ? 1L : 0L);
  curl_easy_setopt(e, CURLOPT_MAXREDIRS, static_cast<long>(p.max_redirecionamentos));
  curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, p.verificar_tls ? 1L : 0L);
  curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, p.verificar_tls ? 2L : 0L);
  if (!p.arquivo_ca.empty()) {
    curl_easy_setopt(e, CURLOPT_CAINFO, p.arquivo_ca.c_str());
  } else {
#ifdef _WIN32
    // Windows has no certificate bundle file: the certificates the system trusts are the ones.
    curl_easy_setopt(e, CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_NATIVE_CA));
#endif
  }
  curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, ms(p.tempo_conexao));
  if (p.tempo_total) curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, ms(*p.tempo_total));
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, ao_escrever);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, &t);
  curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, ao_cabecalho);
  curl_easy_setopt(e, CURLOPT_HEADERDATA, &t);
  curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, ao_progresso);
  curl_easy_setopt(e, CURLOPT_XFERINFODATA, &t);
  curl_easy_setopt(e, CURLOPT_PREREQFUNCTION, ao_conectar);
  curl_easy_setopt(e, CURLOPT_PREREQDATA, &t);

  if (p.metodo == "GET" && !p.corpo) {
    curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
  } else if (p.metodo == "HEAD") {
    curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
  } else {
    if (p.corpo) {
      curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(p.corpo->size()));
      curl_easy_setopt(e, CURLOPT_POSTFIELDS, p.corpo->data());
    }
    if (p.metodo != "POST" || !p.corpo) curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, p.metodo.c_str());
  }

  struct Lista {
    curl_slist* l = nullptr;
    ~Lista() { curl_slist_free_all(l); }
  } lista;
  if (!p.tipo_conteudo.empty())
    lista.l = curl_slist_append(lista.l, ("Content-Type: " + std::string(p.tipo_conteudo)).c_str());
  for (const auto& [nome, valor] : p.cabecalhos) {
    // "Name;" is libcurl's way of sending a header with an empty value.
    std::string linha = valor.empty() ? nome + ";" : nome + ": " + valor;
    lista.l = curl_slist_append(lista.l, linha.c_str());
  }
  // No "Expect: 100-continue" round trip before a body: small local peers do not expect it.
  if (p.corpo) lista.l = curl_slist_append(lista.l, "Expect:");
  if (lista.l) curl_easy_setopt(e, CURLOPT_HTTPHEADER, lista.l);
  struct Lista ligar;
  for (const auto& l : p.ligar_em) ligar.l = curl_slist_append(ligar.l, l.c_str());
  if (ligar.l) curl_easy_setopt(e, CURLOPT_CONNECT_TO, ligar.l);

  struct NoMulti {
    CURLM* m;
    CURL* e;
    NoMulti(CURLM* m_, CURL* e_) : m(m_), e(e_) { curl_multi_add_handle(m, e); }
    ~NoMulti() { curl_multi_remove_handle(m, e); }
  } no_multi(a.multi, e);

  bool sem_dados = false;
  const auto inicio = Relogio::now();
  for (;;) {
    int rodando = 0;
    CURLMcode mc = curl_multi_perform(a.multi, &rodando);
    if (mc != CURLM_OK) throw ErroHttp(ErroHttp::Tipo::outro, curl_multi_strerror(mc));
    if (t.falha) std::rethrow_exception(t.falha);
    if (t.parou) return;  // leaving the multi handle mid-transfer closes the connection
    if (!rodando) break;
    if (t.fluxo && t.fluxo->parar && chamar(t, [&] { return !t.fluxo->parar(); }) == false) {
      if (t.falha) std::rethrow_exception(t.falha);
      return;
    }
    auto agora = Relogio::now();
    // A stream's stop request is looked at several times a second.
    std::chrono::milliseconds espera{t.fluxo ? 200 : 1000};
    if (t.conectado) {
      auto parado = std::chrono::duration_cast<std::chrono::milliseconds>(agora - t.ultima_atividade);
      if (parado >= p.tempo_sem_dados) {
        sem_dados = true;
        break;
      }
      espera = std::min(espera, p.tempo_sem_dados - parado);
    }
    if (p.tempo_total) {
      auto passou = std::chrono::duration_cast<std::chrono::milliseconds>(agora - inicio);
      if (passou < *p.tempo_total) espera = std::min(espera, *p.tempo_total - passou);
    }
    curl_multi_poll(a.multi, nullptr, 0, static_cast<int>(std::max<std::int64_t>(1, espera.count())),
                    nullptr);
  }
  if (sem_dados) {
    // Leaving the multi handle mid-transfer (below) closes the half-used connection.
    ErroHttp e(ErroHttp::Tipo::tempo, "o tempo acabou",
               "o tempo acabou (timed out: nada recebido em " + std::to_string(p.tempo_sem_dados.count()) + " ms)");
    if (t.status_cabeca >= 200) e.marcar_cortada();
    throw e;
  }

  CURLcode rc = CURLE_OK;
  int restantes = 0;
  while (CURLMsg* msg = curl_multi_info_read(a.multi, &restantes))
    if (msg->msg == CURLMSG_DONE && msg->easy_handle == e) rc = msg->data.result;

  if (t.falha) std::rethrow_exception(t.falha);
  if (t.parou) return;
  if (t.excedeu)
    throw ErroHttp(ErroHttp::Tipo::limite, texto_limite(p.limite_corpo));
  if (rc != CURLE_OK) falhar(rc, erro, p, t.status_cabeca >= 200, t.conectado);

  long status = 0;
  curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &status);
  t.resposta.status = static_cast<int>(status);
  char* efetiva = nullptr;
  curl_easy_getinfo(e, CURLINFO_EFFECTIVE_URL, &efetiva);
  t.resposta.url_final = efetiva ? efetiva : p.url;
  if (t.fluxo && t.resposta.sucesso()) {
    entregar_linhas(t, true);
    if (t.falha) std::rethrow_exception(t.falha);
  }
}

}  // namespace

RespostaHttp http_executar(const PedidoHttp& p) {
  Transferencia t;
  transferir(p, t);
  return std::move(t.resposta);
}

int http_fluxo(const PedidoHttp& p, const FluxoHttp& fluxo) {
  Transferencia t;
  t.fluxo = &fluxo;
  transferir(p, t);
  return t.resposta.status;
}

}  // namespace plataforma
