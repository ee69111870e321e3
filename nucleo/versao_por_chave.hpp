// A version number for a value that follows from a few inputs alone: a new number whenever the
// inputs differ from the last ones given. Any thread.
#pragma once
#include <cstdint>
#include <mutex>
#include <utility>

namespace nucleo {

template <class Chave>
class VersaoPorChave {
 public:
  std::uint64_t de(Chave chave) {
    std::lock_guard g(m_);
    if (!tem_ || !(chave == chave_)) {
      chave_ = std::move(chave);
      tem_ = true;
      ++n_;
    }
    return n_;
  }

 private:
  std::mutex m_;
  Chave chave_{};
  bool tem_ = false;
  std::uint64_t n_ = 0;
};

}  // namespace nucleo
