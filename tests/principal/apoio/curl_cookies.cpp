/*
 * Performs one HTTP request through libcurl from a curl-style argument string, with cookies kept
 * in a file between calls. The string is split into words, the words set the request's options,
 * and the raw reply, headers included, goes to separar to become a Resposta. An argument it can't
 * handle fails the running test and gives an empty Resposta before anything is sent.
 */
#include "tests/principal/apoio/painel_apoio.hpp"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <cctype>
#include <memory>
#include <string_view>
#include <vector>

namespace teste {

namespace {

// The words of a command line as sh splits them: blanks part them, '...' keeps everything inside.
std::vector<std::string> palavras(std::string_view linha) {
  std::vector<std::string> r;
  std::string atual;
  // `tem` tells an empty quoted word from no word at all: -d '' yields "-d" and "", so an empty
  // body can still be sent.
  bool tem = false, aspas = false;
  for (char c : linha) {
    if (aspas) {
      if (c == '\'') aspas = false;
      else atual += c;
    } else if (c == '\'') {
      aspas = tem = true;
    } else if (std::isspace(static_cast<unsigned char>(c))) {
      if (tem) r.push_back(std::exchange(atual, {}));
      tem = false;
    } else {
      atual += c;
      tem = true;
    }
  }
  if (aspas) ADD_FAILURE() << "aspas sem fim em: " << linha;
  if (tem) r.push_back(atual);
  return r;
}

// libcurl takes any count other than the bytes it handed over as a write error and ends the
// transfer.
std::size_t juntar(char* dados, std::size_t tamanho, std::size_t n, void* destino) {
  static_cast<std::string*>(destino)->append(dados, tamanho * n);
  return tamanho * n;
}

}  // namespace

Resposta curl_com_cookies(const std::string& jar, const std::string& args) {
  const std::vector<std::string> p = palavras(args);
  std::string url, metodo, corpo, interface;
  bool com_corpo = false;
  std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> cabecalhos(nullptr, &curl_slist_free_all);
  for (std::size_t i = 0; i < p.size(); ++i) {
    const bool com_valor = i + 1 < p.size();
    if (p[i] == "-X" && com_valor) {
      metodo = p[++i];
    } else if (p[i] == "-d" && com_valor) {
      corpo = p[++i];
      com_corpo = true;
    } else if (p[i] == "-H" && com_valor) {
      // Ownership is released before the append because the list's head usually comes back
      // unchanged; resetting to a pointer still owned would free the list in use.
      cabecalhos.reset(curl_slist_append(cabecalhos.release(), p[++i].c_str()));
    } else if (p[i] == "--interface" && com_valor) {
      interface = p[++i];
    } else if (!p[i].empty() && p[i][0] != '-' && url.empty()) {
      url = p[i];
    } else {
      ADD_FAILURE() << "opção que este curl não conhece: " << p[i];
      return {};
    }
  }
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> c(curl_easy_init(), &curl_easy_cleanup);
  if (!c || url.empty()) {
    ADD_FAILURE() << "curl sem endereço ou sem início: " << args;
    return {};
  }
  std::string bruto;
  CURL* h = c.get();
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_NOPROXY, "*");
  curl_easy_setopt(h, CURLOPT_TIMEOUT, 20L);
  curl_easy_setopt(h, CURLOPT_HEADER, 1L);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &juntar);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &bruto);
  curl_easy_setopt(h, CURLOPT_COOKIEFILE, jar.c_str());
  curl_easy_setopt(h, CURLOPT_COOKIEJAR, jar.c_str());
  if (com_corpo) {
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE, static_cast<long>(corpo.size()));
    // libcurl keeps this pointer without copying the text, so `corpo` has to live until the
    // transfer is over.
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, corpo.c_str());
  }
  // Replaces just the method word, so -X together with -d still sends the body.
  if (!metodo.empty()) curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, metodo.c_str());
  if (cabecalhos) curl_easy_setopt(h, CURLOPT_HTTPHEADER, cabecalhos.get());
  if (!interface.empty()) curl_easy_setopt(h, CURLOPT_INTERFACE, interface.c_str());
  // A failed transfer answers what arrived (nothing: status 0), as the curl program's output would.
  curl_easy_perform(h);
  c.reset();  // the cookie jar is written when the handle goes
  return separar(bruto);
}

}  // namespace teste
