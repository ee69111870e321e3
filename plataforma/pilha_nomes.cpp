#include "plataforma/pilha.hpp"
#include "plataforma/pilha_nomes.hpp"

#include <cxxabi.h>

#include <cstdlib>
#include <sstream>
#include <string_view>

namespace plataforma {

namespace pilha_nomes {

std::string sem_mangling(const char* nome) {
  int st = 0;
  char* d = abi::__cxa_demangle(nome, nullptr, nullptr, &st);
  std::string r = (st == 0 && d) ? d : nome;
  std::free(d);
  return r;
}

std::string nome_sem_parametros(std::string n) {
  auto aparar = [&n] {
    while (!n.empty() && n.back() == ' ') n.pop_back();
  };
  for (bool mudou = true; mudou;) {
    mudou = false;
    aparar();
    if (!n.empty() && n.back() == ']') {
      auto p = n.rfind(" [");
      if (p != std::string::npos) {
        n.erase(p);
        mudou = true;
        continue;
      }
    }
    for (const char* q : {" const", " volatile", " &&", " &"}) {
      std::string_view s(q);
      if (n.size() > s.size() && n.compare(n.size() - s.size(), s.size(), s) == 0) {
        n.erase(n.size() - s.size());
        mudou = true;
      }
    }
  }
  if (!n.empty() && n.back() == ')') {
    int prof = 0;
    for (std::size_t i = n.size(); i-- > 0;) {
      if (n[i] == ')') ++prof;
      if (n[i] == '(' && --prof == 0) {
        n.erase(i);
        break;
      }
    }
  }
  std::string r;
  for (char c : n)
    if (c != ' ' && c != '\t' && c != '\n') r += c;
  return r;
}

}  // namespace pilha_nomes

std::string linha_de_quadro(const Quadro& q) {
  std::ostringstream s;
  s << std::hex << q.deslocamento;
  return "File \"" + (q.modulo.empty() ? std::string("?") : q.modulo) + "\", line 0, in " +
         (q.funcao.empty() ? std::string("?") : q.funcao) + " +0x" + s.str();
}

}  // namespace plataforma
