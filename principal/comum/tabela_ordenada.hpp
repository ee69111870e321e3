// Text → text table that remembers the order in which keys first entered it, with constant-time
// lookup: the shape of the block name tables and of the chat dictionary.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace principal {

class TabelaOrdenada {
 public:
  using Item = std::pair<std::string, std::string>;

  // The value of `chave`, or nullptr.
  const std::string* achar(std::string_view chave) const {
    auto it = indice_.find(chave);
    return it == indice_.end() ? nullptr : &itens_[it->second].second;
  }
  bool contem(std::string_view chave) const { return indice_.find(chave) != indice_.end(); }

  // Inserts only when the key is new; true when it was inserted.
  bool inserir(std::string chave, std::string valor) {
    if (contem(chave)) return false;
    indice_.emplace(chave, itens_.size());
    itens_.emplace_back(std::move(chave), std::move(valor));
    return true;
  }
  // Writes over an existing key in its old place, or appends a new one.
  void definir(std::string chave, std::string valor) {
    auto it = indice_.find(std::string_view(chave));
    if (it != indice_.end()) {
      itens_[it->second].second = std::move(valor);
      return;
    }
    inserir(std::move(chave), std::move(valor));
  }

  std::size_t size() const { return itens_.size(); }
  bool empty() const { return itens_.empty(); }
  auto begin() const { return itens_.begin(); }
  auto end() const { return itens_.end(); }
  const std::vector<Item>& itens() const { return itens_; }

 private:
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  std::vector<Item> itens_;
  std::unordered_map<std::string, std::size_t, Hash, std::equal_to<>> indice_;
};

}  // namespace principal
