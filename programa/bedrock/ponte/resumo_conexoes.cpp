#include "programa/bedrock/ponte/resumo_conexoes.hpp"

#include <utility>
#include <vector>

#include "nucleo/relogio.hpp"

namespace programa::bedrock {

namespace {

// Where the addresses past MAX_ENDERECOS are counted together.
const std::string OUTROS;

std::string linha_do_minuto(const std::string& ip, std::size_t n, const std::string& ultima) {
  std::string r = "Bedrock: mais " + std::to_string(n) + (n == 1 ? " conexão" : " conexões") + " de " +
                  (ip.empty() ? std::string("outros endereços") : ip) +
                  " no mesmo minuto, sem linhas próprias no registro";
  if (!ultima.empty()) {
    constexpr std::string_view PREFIXO = "Bedrock: ";
    r += " (a última: " + (ultima.starts_with(PREFIXO) ? ultima.substr(PREFIXO.size()) : ultima) + ")";
  }
  return r;
}

}  // namespace

struct ResumoDeConexoes::Estado {
  struct Minuto {
    std::size_t livres = 0;     // connections that wrote their own lines
    std::size_t guardadas = 0;  // held connections still counted
    std::string ultima;         // the last line heard of them
    std::uint64_t relogio = 0;  // the timer that ends the minute
    std::uint64_t numero = 0;   // tells this minute from a later one of the same address
  };

  Escrever escrever;
  std::shared_ptr<nucleo::Relogio> relogio = nucleo::relogio_compartilhado();
  std::mutex m;  // what follows
  std::map<std::string, Minuto> minutos;
  std::uint64_t abertos = 0;
  // The connections that wrote their own lines since `inicio_total`, from every address.
  std::size_t livres_total = 0;
  double inicio_total = -1e18;
  // Held by whoever writes, so that the destructor waits for a line being written and nothing is
  // written after it.
  std::mutex escrita;
  bool vivo = true;

  // Under m: the minute of `ip`, or of the shared key once too many addresses are followed.
  std::map<std::string, Minuto>::iterator achar(const std::string& ip) {
    auto it = minutos.find(ip);
    if (it == minutos.end() && minutos.size() >= MAX_ENDERECOS) it = minutos.find(OUTROS);
    return it;
  }

  void escrever_todas(const std::vector<std::string>& linhas) {
    std::lock_guard g(escrita);
    if (!vivo) return;
    for (const auto& l : linhas) escrever(l);
  }

  // The minute of `ip` ends: its line, when anything was held.
  void fechar(const std::string& ip, std::uint64_t numero) {
    std::vector<std::string> linhas;
    {
      std::lock_guard g(m);
      auto it = minutos.find(ip);
      if (it == minutos.end() || it->second.numero != numero) return;
      if (it->second.guardadas > 0) linhas.push_back(linha_do_minuto(ip, it->second.guardadas, it->second.ultima));
      minutos.erase(it);
    }
    escrever_todas(linhas);
  }
};

ResumoDeConexoes::ResumoDeConexoes(Escrever escrever) : e_(std::make_shared<Estado>()) {
  e_->escrever = std::move(escrever);
}

ResumoDeConexoes::~ResumoDeConexoes() {
  fechar_todos();
  std::lock_guard g(e_->escrita);
  e_->vivo = false;
}

bool ResumoDeConexoes::chegou(const std::string& ip) {
  std::lock_guard g(e_->m);
  const double agora = e_->relogio->monotonico();
  if (agora - e_->inicio_total >= MINUTO_S) {
    e_->inicio_total = agora;
    e_->livres_total = 0;
  }
  const bool cheio = e_->livres_total >= LIVRES_NO_TOTAL;
  auto it = e_->achar(ip);
  if (it == e_->minutos.end() && cheio) it = e_->minutos.find(OUTROS);
  if (it != e_->minutos.end()) {
    if (it->second.livres < LIVRES_POR_MINUTO && !it->first.empty() && !cheio) {
      ++it->second.livres;
      ++e_->livres_total;
      return true;
    }
    ++it->second.guardadas;
    return false;
  }
  const std::string chave = e_->minutos.size() >= MAX_ENDERECOS || cheio ? OUTROS : ip;
  if (!chave.empty()) ++e_->livres_total;
  std::weak_ptr<Estado> fraco = e_;
  Estado::Minuto& novo = e_->minutos[chave];
  novo.numero = ++e_->abertos;
  novo.livres = 1;
  novo.relogio = e_->relogio->agendar(MINUTO_S, [fraco, chave, numero = novo.numero] {
    if (auto e = fraco.lock()) e->fechar(chave, numero);
  });
  // The shared minute opens on a connection that is itself held.
  if (chave.empty()) {
    ++novo.guardadas;
    return false;
  }
  return true;
}

void ResumoDeConexoes::guardada(const std::string& ip, const std::string& linha) {
  std::lock_guard g(e_->m);
  if (auto it = e_->achar(ip); it != e_->minutos.end()) it->second.ultima = linha;
}

void ResumoDeConexoes::virou_o_jogo(const std::string& ip) {
  std::lock_guard g(e_->m);
  if (auto it = e_->achar(ip); it != e_->minutos.end() && it->second.guardadas > 0) --it->second.guardadas;
}

void ResumoDeConexoes::fechar_todos() {
  std::vector<std::string> linhas;
  {
    std::lock_guard g(e_->m);
    for (auto& [ip, minuto] : e_->minutos) {
      e_->relogio->desmarcar(minuto.relogio);
      if (minuto.guardadas > 0) linhas.push_back(linha_do_minuto(ip, minuto.guardadas, minuto.ultima));
    }
    e_->minutos.clear();
  }
  e_->escrever_todas(linhas);
}

}  // namespace programa::bedrock
