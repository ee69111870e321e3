#include "pares/servico_atualizacao.hpp"

#include <cstdlib>
#include <sstream>

namespace pares {

ServicoAtualizacao::ServicoAtualizacao()
    : tcp_(std::make_unique<TcpRoteirizado>([this](LadoTcp& l) { atender(l); })) {}

void ServicoAtualizacao::roteiro(const std::string& caminho, Deixa d) {
  std::lock_guard<std::mutex> g(m_);
  roteiros_[caminho] = std::move(d);
}

std::vector<PedidoServico> ServicoAtualizacao::pedidos() const {
  std::lock_guard<std::mutex> g(m_);
  return pedidos_;
}

std::size_t ServicoAtualizacao::pedidos_de(const std::string& caminho) const {
  std::lock_guard<std::mutex> g(m_);
  std::size_t n = 0;
  for (const auto& p : pedidos_) n += p.caminho == caminho;
  return n;
}

void ServicoAtualizacao::atender(LadoTcp& l) {
  PedidoServico p;
  p.cabeca = l.ler_cabecalho();
  if (p.cabeca.empty()) return;
  std::istringstream linhas(p.cabeca);
  std::string versao;
  linhas >> p.metodo >> p.caminho >> versao;
  std::size_t tamanho = 0;
  for (std::string linha; std::getline(linhas, linha);) {
    if (linha.size() > 15 && (linha.rfind("Content-Length:", 0) == 0 || linha.rfind("content-length:", 0) == 0))
      tamanho = static_cast<std::size_t>(std::strtoull(linha.c_str() + 15, nullptr, 10));
  }
  if (tamanho) p.corpo = l.ler(tamanho);
  Deixa d = Deixa::de_corpo("nada aqui", 404);
  {
    std::lock_guard<std::mutex> g(m_);
    pedidos_.push_back(p);
    if (auto it = roteiros_.find(p.caminho); it != roteiros_.end()) d = it->second;
  }
  auto cabeca = [](int status, const std::string& extra) {
    return "HTTP/1.1 " + std::to_string(status) + " X\r\nConnection: close\r\n" + extra + "\r\n";
  };
  switch (d.tipo) {
    case Deixa::Tipo::corpo:
      l.escrever(cabeca(d.status, "Content-Length: " + std::to_string(d.corpo.size()) + "\r\n") + d.corpo);
      break;
    case Deixa::Tipo::redirecionar:
      l.escrever(cabeca(d.status, "Location: " + d.corpo + "\r\nContent-Length: 0\r\n"));
      break;
    case Deixa::Tipo::declarar:
      l.escrever(cabeca(200, "Content-Length: " + std::to_string(d.declarado) + "\r\n"));
      l.escrever(d.corpo);
      break;
    case Deixa::Tipo::pedacos: {
      l.escrever(cabeca(200, "Transfer-Encoding: chunked\r\n"));
      for (std::size_t i = 0; i < d.corpo.size(); i += 4096) {
        const std::string pedaco = d.corpo.substr(i, 4096);
        std::ostringstream h;
        h << std::hex << pedaco.size() << "\r\n";
        l.escrever(h.str() + pedaco + "\r\n");
      }
      l.escrever("0\r\n\r\n");
      break;
    }
    case Deixa::Tipo::parar:
      l.escrever(cabeca(200, "Content-Length: 100\r\n"));
      l.esperar_fim(std::chrono::milliseconds(20000));
      break;
    case Deixa::Tipo::status:
      break;
    case Deixa::Tipo::gotejar:
      l.escrever(cabeca(200, "Content-Length: " + std::to_string(d.corpo.size()) + "\r\n"));
      for (char c : d.corpo) {
        l.escrever(std::string_view(&c, 1));
        if (l.esperar_fim(std::chrono::milliseconds(d.declarado))) break;
      }
      break;
    case Deixa::Tipo::cortar:
      l.escrever(cabeca(200, "Content-Length: " + std::to_string(d.corpo.size()) + "\r\n") +
                 d.corpo.substr(0, d.corpo.size() / 2));
      break;
  }
  l.fechar();
}

}  // namespace pares
