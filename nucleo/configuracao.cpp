#include "nucleo/configuracao.hpp"

#include <utility>
#include <vector>

namespace nucleo {

struct Configuracao::Avisos {
  std::mutex m;
  // Callbacks of different changes never run at once, and each is handed the newest snapshot,
  // so the last call a dependant sees always matches the store.
  std::recursive_mutex chamando;
  std::size_t proximo = 1;
  std::vector<std::pair<std::size_t, Aviso>> lista;
};

Configuracao::Configuracao(Json inicial)
    : atual_(std::make_shared<const Json>(std::move(inicial))), avisos_(std::make_shared<Avisos>()) {}

Configuracao::Foto Configuracao::ler() const {
  std::lock_guard lk(leitura_);
  return atual_;
}

Configuracao::Foto Configuracao::publicar(Json novo, std::unique_lock<std::mutex>& lk) {
  Foto foto = std::make_shared<const Json>(std::move(novo));
  {
    std::lock_guard l(leitura_);
    atual_ = foto;
  }
  std::vector<Aviso> chamar;
  {
    std::lock_guard l(avisos_->m);
    for (auto& [id, a] : avisos_->lista) chamar.push_back(a);
  }
  lk.unlock();
  std::lock_guard c(avisos_->chamando);
  for (auto& a : chamar) a(ler());
  return foto;
}

Configuracao::Foto Configuracao::alterar(const std::function<void(Json&)>& edicao) {
  std::unique_lock lk(escrita_);
  if (std::string r = recusa(); !r.empty()) throw MudancaRecusada(r);
  Json copia = *ler();
  edicao(copia);
  return publicar(std::move(copia), lk);
}

Configuracao::Foto Configuracao::trocar(Json novo) {
  std::unique_lock lk(escrita_);
  if (std::string r = recusa(); !r.empty()) throw MudancaRecusada(r);
  return publicar(std::move(novo), lk);
}

void Configuracao::recusar_mudancas(std::string motivo) {
  std::lock_guard e(escrita_);  // a change under way finishes first
  std::lock_guard l(leitura_);
  recusa_ = std::move(motivo);
}

std::string Configuracao::recusa() const {
  std::lock_guard l(leitura_);
  return recusa_;
}

std::size_t Configuracao::ao_mudar(Aviso aviso) {
  std::lock_guard l(avisos_->m);
  const auto id = avisos_->proximo++;
  avisos_->lista.emplace_back(id, std::move(aviso));
  return id;
}

void Configuracao::remover_aviso(std::size_t id) {
  std::lock_guard l(avisos_->m);
  std::erase_if(avisos_->lista, [id](const auto& p) { return p.first == id; });
}

}  // namespace nucleo
