#include "programa/atalhos/registrador.hpp"

#include <chrono>
#include <condition_variable>
#include <map>

#include "nucleo/threads.hpp"
#include "programa/atalhos/atalhos.hpp"

namespace programa::atalhos {

namespace {

// A one-shot signal.
class Sinal {
 public:
  void avisar() {
    {
      std::lock_guard lk(m_);
      feito_ = true;
    }
    cv_.notify_all();
  }
  bool esperar(double segundos) {
    std::unique_lock lk(m_);
    return cv_.wait_for(lk, std::chrono::duration<double>(segundos), [this] { return feito_; });
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  bool feito_ = false;
};

// Every hotkey of the list marked as having no display server to live on.
json estado_sem_tela(const json& lista) {
  json e = json::object();
  for (const json& a : lista)
    if (a.is_object() && a.contains("tecla") && a["tecla"].is_string()) e[a["tecla"].get<std::string>()] = "sem_tela";
  return e;
}

}  // namespace

// What outlives the registrar for a worker that did not stop in time.
struct Registrador::Comum {
  AoApertar ao_apertar;
  mutable std::mutex m;
  std::shared_ptr<const json> estado = std::make_shared<const json>(json::object());

  void publicar(json e) {
    auto novo = std::make_shared<const json>(std::move(e));
    std::lock_guard lk(m);
    estado = std::move(novo);
  }
};

struct Registrador::Trabalhador {
  std::thread fio;
  Sinal pronto;
  Sinal acabou;
  std::mutex m;
  std::shared_ptr<plataforma::TeclasGlobais> teclas;  // set by the worker once it has one
  bool sair = false;                                  // asked before the provider existed

  void pedir_sair() {
    std::shared_ptr<plataforma::TeclasGlobais> t;
    {
      std::lock_guard lk(m);
      sair = true;
      t = teclas;
    }
    if (t) t->pedir_sair();
  }
};

Registrador::Registrador(AoApertar ao_apertar, Fornecedor fornecedor)
    : Registrador(std::move(ao_apertar), std::move(fornecedor), Prazos{}) {}

Registrador::Registrador(AoApertar ao_apertar, Fornecedor fornecedor, Prazos prazos)
    : comum_(std::make_shared<Comum>()), fornecedor_(std::move(fornecedor)), prazos_(prazos) {
  comum_->ao_apertar = std::move(ao_apertar);
}

Registrador::~Registrador() {
  std::lock_guard lk(troca_);
  parar_sem_troca();
}

json Registrador::estado() const {
  std::lock_guard lk(comum_->m);
  return *comum_->estado;
}

void Registrador::parar() {
  std::lock_guard lk(troca_);
  parar_sem_troca();
}

void Registrador::parar_sem_troca() {
  std::shared_ptr<Trabalhador> t;
  {
    std::lock_guard lk(lock_);
    t = std::move(atual_);
    atual_.reset();
  }
  if (!t) return;
  t->pedir_sair();
  // A worker still inside a press callback ends by itself later, releasing its keys then.
  if (t->acabou.esperar(prazos_.parar))
    t->fio.join();
  else
    t->fio.detach();
}

void Registrador::trocar(const json& lista) {
  std::lock_guard lk(troca_);
  parar_sem_troca();
  if (!lista.is_array() || lista.empty()) {
    comum_->publicar(json::object());
    return;
  }
  auto t = std::make_shared<Trabalhador>();
  {
    std::lock_guard l(lock_);
    atual_ = t;
  }
  std::weak_ptr<Trabalhador> fraco = t;
  t->fio = nucleo::iniciar_thread(
      "atalhos", [comum = comum_, fornecedor = fornecedor_, fraco, lista = json(lista)] {
        auto eu = fraco.lock();
        if (!eu) return;
        struct Fim {
          Trabalhador& t;
          ~Fim() { t.acabou.avisar(); }
        } fim{*eu};
        // No display server (a Linux desktop without X, or X gone): every key says so beside it,
        // once, instead of a thread failure in the diary at every start.
        std::shared_ptr<plataforma::TeclasGlobais> teclas;
        try {
          teclas = fornecedor();
        } catch (const plataforma::SemTeclasGlobais&) {
          comum->publicar(estado_sem_tela(lista));
          eu->pronto.avisar();
          return;
        }
        {
          std::lock_guard lk(eu->m);
          eu->teclas = teclas;
          if (eu->sair) teclas->pedir_sair();
        }
        std::map<int, json> por_id;
        struct Soltar {
          plataforma::TeclasGlobais& t;
          std::map<int, json>& ids;
          ~Soltar() {
            for (const auto& [id, e] : ids) t.liberar(id);
          }
        } soltar{*teclas, por_id};
        json status = json::object();
        try {
          int id = 0;
          for (const json& e : lista) {
            ++id;
            const std::string tecla = e.is_object() && e.contains("tecla") && e["tecla"].is_string()
                                          ? e["tecla"].get<std::string>()
                                          : std::string();
            const auto [flags, vk] = codigos(tecla);
            if (vk && teclas->registrar(id, flags, *vk)) {
              status[tecla] = "ok";
              por_id[id] = e;
            } else {
              status[tecla] = vk && !teclas->tecla_existe(*vk) ? "sem_tecla" : "em_uso";
            }
          }
          comum->publicar(std::move(status));
        } catch (...) {
          eu->pronto.avisar();
          throw;
        }
        eu->pronto.avisar();
        int id;
        while ((id = teclas->esperar()) > 0) {
          auto it = por_id.find(id);
          if (it == por_id.end()) continue;
          try {
            comum->ao_apertar(it->second);
          } catch (...) {
            // One failing press leaves the next ones alone.
          }
        }
        if (id == plataforma::TeclasGlobais::SEM_TELA) comum->publicar(estado_sem_tela(lista));
      });
  t->pronto.esperar(prazos_.pronto);
}

}  // namespace programa::atalhos
