// A deadline of the test's own, for a test that could otherwise hang on a peer: past `limite`,
// `ao_vencer` runs once on a thread of its own and hands back what the test saw; it may end the
// peer the test waits on (the program), so the test's own waits return. The test then fails with
// that text, whatever its later steps report.
#pragma once
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace apoio {

class PrazoDoTeste {
 public:
  PrazoDoTeste(std::chrono::milliseconds limite, std::function<std::string()> ao_vencer)
      : t_([this, limite, f = std::move(ao_vencer)] {
          std::unique_lock l(m_);
          if (cv_.wait_for(l, limite, [&] { return fim_; })) return;
          l.unlock();
          std::string visto = f();
          l.lock();
          visto_ = std::move(visto);
          venceu_ = true;
        }) {}
  ~PrazoDoTeste() {
    {
      std::lock_guard l(m_);
      fim_ = true;
    }
    cv_.notify_all();
    t_.join();
    if (venceu_) ADD_FAILURE() << "o teste passou do seu prazo; o que ele viu:\n" << visto_;
  }
  PrazoDoTeste(const PrazoDoTeste&) = delete;
  PrazoDoTeste& operator=(const PrazoDoTeste&) = delete;

 private:
  std::mutex m_;
  std::condition_variable cv_;
  bool fim_ = false, venceu_ = false;
  std::string visto_;
  std::thread t_;
};

}  // namespace apoio
