// The idle threads of a pool, the newest first. Work wakes the thread that went idle last, so after
// a burst only as many threads keep busy as the steady work needs and the others, left waiting,
// time out and end; with a condition variable shared by all, the wake-ups would go round every
// thread and none would ever be idle for long.
//
//   std::unique_lock lk(m);                                  // the pool's own lock, held
//   if (!ociosos.esperar(lk, 30s)) ...                       // idle for 30 s: the thread may end
//   ... elsewhere, with the lock held: fila.push_back(t); if (!ociosos.acordar_um()) nova_thread();
#pragma once
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <vector>

namespace nucleo {

class Ociosos {
 public:
  // Wakes the thread that went idle last; false when none is idle. With the pool's lock held.
  bool acordar_um() {
    if (pilha_.empty()) return false;
    Vaga* v = pilha_.back();
    pilha_.pop_back();
    v->acordada = true;
    v->cv.notify_one();
    return true;
  }
  // Wakes every idle thread (the pool stops). With the pool's lock held.
  void acordar_todos() {
    for (Vaga* v : pilha_) {
      v->acordada = true;
      v->cv.notify_one();
    }
    pilha_.clear();
  }
  // Waits, with the pool's lock held in `lk`, until woken (true) or idle for `ocioso` (false).
  bool esperar(std::unique_lock<std::mutex>& lk, std::chrono::duration<double> ocioso) {
    Vaga v;
    pilha_.push_back(&v);
    v.cv.wait_for(lk, ocioso, [&] { return v.acordada; });
    if (!v.acordada) pilha_.erase(std::find(pilha_.begin(), pilha_.end(), &v));
    return v.acordada;
  }
  // Threads waiting now. With the pool's lock held.
  std::size_t quantos() const { return pilha_.size(); }

 private:
  struct Vaga {
    std::condition_variable cv;
    bool acordada = false;
  };
  std::vector<Vaga*> pilha_;
};

}  // namespace nucleo
