#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "programa/atalhos/registrador.hpp"

namespace {

using nucleo::json;
using programa::atalhos::Registrador;

// A fake system: combinations held by "other programs", and every provider with its keys and its
// queue of presses.
struct SistemaDeTeclasFalso {
  struct Teclas;
  std::mutex m;
  std::condition_variable cv;
  std::set<std::pair<unsigned, int>> de_outros;
  std::map<std::pair<unsigned, int>, Teclas*> donos;
  std::vector<Teclas*> vivos;
  int feitos = 0;
  bool falhar = false;
  std::set<int> teclas_ausentes;  // key codes this keyboard lacks
  bool tela_caiu = false;         // the display server went away

  struct Teclas final : plataforma::TeclasGlobais {
    SistemaDeTeclasFalso& s;
    std::map<int, std::pair<unsigned, int>> ids;
    std::deque<int> fila;
    bool sair = false;
    explicit Teclas(SistemaDeTeclasFalso& s) : s(s) {
      std::lock_guard lk(s.m);
      s.vivos.push_back(this);
      ++s.feitos;
    }
    ~Teclas() override {
      std::lock_guard lk(s.m);
      std::erase(s.vivos, this);
      s.cv.notify_all();
    }
    bool registrar(int id, unsigned flags, int vk) override {
      std::lock_guard lk(s.m);
      const auto k = std::make_pair(flags, vk);
      if (s.teclas_ausentes.contains(vk) || s.de_outros.contains(k) || s.donos.contains(k)) return false;
      s.donos[k] = this;
      ids[id] = k;
      return true;
    }
    bool tecla_existe(int vk) override {
      std::lock_guard lk(s.m);
      return !s.teclas_ausentes.contains(vk);
    }
    void liberar(int id) override {
      std::lock_guard lk(s.m);
      if (auto it = ids.find(id); it != ids.end()) {
        s.donos.erase(it->second);
        ids.erase(it);
      }
      s.cv.notify_all();
    }
    int esperar() override {
      std::unique_lock lk(s.m);
      s.cv.wait(lk, [&] { return sair || s.tela_caiu || !fila.empty(); });
      if (s.tela_caiu) return SEM_TELA;
      if (!fila.empty()) {
        int id = fila.front();
        fila.pop_front();
        return id;
      }
      sair = false;
      return 0;
    }
    void pedir_sair() override {
      std::lock_guard lk(s.m);
      sair = true;
      s.cv.notify_all();
    }
  };

  Registrador::Fornecedor fornecedor() {
    return [this]() -> std::unique_ptr<plataforma::TeclasGlobais> {
      if (falhar) throw plataforma::SemTeclasGlobais("sem sistema");
      if (tela_caiu) throw plataforma::SemTeclasGlobais("sem tela");
      return std::make_unique<Teclas>(*this);
    };
  }
  // A press of the combination, delivered to whoever holds it; false when nobody does.
  bool apertar(unsigned flags, int vk) {
    std::lock_guard lk(m);
    auto it = donos.find({flags, vk});
    if (it == donos.end()) return false;
    for (auto& [id, k] : it->second->ids)
      if (k == std::make_pair(flags, vk)) it->second->fila.push_back(id);
    cv.notify_all();
    return true;
  }
  // A press of an id no entry has.
  void apertar_id(int id) {
    std::lock_guard lk(m);
    for (auto* t : vivos) t->fila.push_back(id);
    cv.notify_all();
  }
  void derrubar_tela() {
    std::lock_guard lk(m);
    tela_caiu = true;
    cv.notify_all();
  }
  std::size_t tomadas() {
    std::lock_guard lk(m);
    return donos.size();
  }
  bool esperar_vivos(std::size_t n) {
    std::unique_lock lk(m);
    return cv.wait_for(lk, std::chrono::seconds(5), [&] { return vivos.size() == n; });
  }
  bool esperar_tomadas(std::size_t n) {
    std::unique_lock lk(m);
    return cv.wait_for(lk, std::chrono::seconds(5), [&] { return donos.size() == n; });
  }
};

// The entries the callback received, in order.
struct Apertos {
  std::mutex m;
  std::condition_variable cv;
  std::vector<json> vistos;
  void anotar(const json& a) {
    std::lock_guard lk(m);
    vistos.push_back(a);
    cv.notify_all();
  }
  bool esperar(std::size_t n) {
    std::unique_lock lk(m);
    return cv.wait_for(lk, std::chrono::seconds(5), [&] { return vistos.size() >= n; });
  }
  std::vector<json> copia() {
    std::lock_guard lk(m);
    return vistos;
  }
};

constexpr unsigned CTRL_ALT = 0x4003;

json entrada(const char* tecla, const char* acao, const char* nome = nullptr) {
  json e = {{"tecla", tecla}, {"acao", acao}};
  if (nome) e["nome"] = nome;
  return e;
}

TEST(Registrador, IdsSeguemARecusaEEmUsoSoNaRecusada) {
  SistemaDeTeclasFalso s;
  s.de_outros.insert({CTRL_ALT, 'L'});
  Apertos ap;
  Registrador r([&](const json& a) { ap.anotar(a); }, s.fornecedor());
  const json lista = json::array({entrada("Ctrl+Alt+K", "pausar"), entrada("Ctrl+Alt+L", "limpar"),
                                  entrada("Ctrl+Alt+M", "acao", "Kit OP")});
  r.trocar(lista);
  EXPECT_EQ(r.estado(), json({{"Ctrl+Alt+K", "ok"}, {"Ctrl+Alt+L", "em_uso"}, {"Ctrl+Alt+M", "ok"}}));
  EXPECT_FALSE(s.apertar(CTRL_ALT, 'L'));  // held by the other program: never reaches us
  s.apertar_id(2);                          // the refused entry's id is not ours
  s.apertar_id(99);
  ASSERT_TRUE(s.apertar(CTRL_ALT, 'M'));
  ASSERT_TRUE(ap.esperar(1));
  ASSERT_TRUE(s.apertar(CTRL_ALT, 'K'));
  ASSERT_TRUE(ap.esperar(2));
  const auto vistos = ap.copia();
  ASSERT_EQ(vistos.size(), 2u);
  EXPECT_EQ(vistos[0], lista[2]);  // id 3, after the refused id 2
  EXPECT_EQ(vistos[1], lista[0]);
}

TEST(Registrador, MesmaListaDuasVezesListaVaziaEFalhaDoAperto) {
  SistemaDeTeclasFalso s;
  Apertos ap;
  int falhas = 0;
  Registrador r(
      [&](const json& a) {
        ap.anotar(a);
        if (++falhas == 1) throw std::runtime_error("o comando falhou");
      },
      s.fornecedor());
  const json lista = json::array({entrada("F13", "limpar"), entrada("Ctrl+Alt+K", "pausar")});
  r.trocar(lista);
  const json primeiro = r.estado();
  r.trocar(lista);
  EXPECT_EQ(r.estado(), primeiro);
  EXPECT_EQ(s.tomadas(), 2u);
  ASSERT_TRUE(s.apertar(0x4000, 124));
  ASSERT_TRUE(ap.esperar(1));
  ASSERT_TRUE(s.apertar(0x4000, 124));  // the first callback failed: the next press still arrives
  ASSERT_TRUE(ap.esperar(2));

  const int feitos = s.feitos;
  r.trocar(json::array());
  EXPECT_EQ(r.estado(), json::object());
  EXPECT_EQ(s.tomadas(), 0u);
  EXPECT_EQ(s.feitos, feitos);  // no worker for an empty list
  r.parar();                    // idle: returns at once
}

TEST(Registrador, PararDuranteApertoOcupado) {
  SistemaDeTeclasFalso s;
  std::mutex m;
  std::condition_variable cv;
  bool entrou = false, soltar = false;
  Registrador r(
      [&](const json&) {
        std::unique_lock lk(m);
        entrou = true;
        cv.notify_all();
        cv.wait(lk, [&] { return soltar; });
      },
      s.fornecedor(), Registrador::Prazos{0.2, 3.0});
  r.trocar(json::array({entrada("Ctrl+Alt+K", "pausar")}));
  ASSERT_TRUE(s.apertar(CTRL_ALT, 'K'));
  {
    std::unique_lock lk(m);
    ASSERT_TRUE(cv.wait_for(lk, std::chrono::seconds(5), [&] { return entrou; }));
  }
  // The old worker is busy: the new one starts anyway and finds the combination still taken.
  r.trocar(json::array({entrada("Ctrl+Alt+K", "limpar"), entrada("Ctrl+Alt+J", "pausar")}));
  EXPECT_EQ(r.estado(), json({{"Ctrl+Alt+K", "em_uso"}, {"Ctrl+Alt+J", "ok"}}));
  {
    std::lock_guard lk(m);
    soltar = true;
  }
  cv.notify_all();
  // Once its callback returns, the old worker releases what it held and ends.
  EXPECT_TRUE(s.esperar_tomadas(1));
  EXPECT_TRUE(s.esperar_vivos(1));
  r.parar();
  EXPECT_TRUE(s.esperar_tomadas(0));
}

TEST(Registrador, DuasTrocasAoMesmoTempoDeixamUmTrabalhador) {
  SistemaDeTeclasFalso s;
  Registrador r([](const json&) {}, s.fornecedor());
  const json a = json::array({entrada("Ctrl+Alt+A", "pausar"), entrada("Ctrl+Alt+B", "limpar")});
  const json b = json::array({entrada("Ctrl+Alt+X", "pausar")});
  for (int volta = 0; volta < 20; ++volta) {
    std::thread t1([&] { r.trocar(a); });
    std::thread t2([&] { r.trocar(b); });
    t1.join();
    t2.join();
    std::lock_guard lk(s.m);
    // Exactly one provider still holds keys, and they are the list `estado` reports.
    std::set<SistemaDeTeclasFalso::Teclas*> com_teclas;
    for (auto& [k, t] : s.donos) com_teclas.insert(t);
    ASSERT_EQ(com_teclas.size(), 1u) << volta;
    const std::size_t esperadas = r.estado().size();
    ASSERT_EQ(s.donos.size(), esperadas) << volta;
  }
  r.parar();
  EXPECT_TRUE(s.esperar_tomadas(0));
}

// No display server: each hotkey says so beside it (no thread failure), at start and when the
// server goes away under a running list; a key the keyboard lacks is not "em uso".
TEST(Registrador, SemTelaESemTeclaDitosPorAtalho) {
  SistemaDeTeclasFalso s;
  s.teclas_ausentes = {124};  // F13
  Registrador r([](const json&) {}, s.fornecedor(), Registrador::Prazos{0.2, 0.2});
  r.trocar(json::array({entrada("Ctrl+Alt+K", "pausar"), entrada("F13", "limpar")}));
  EXPECT_EQ(r.estado(), json({{"Ctrl+Alt+K", "ok"}, {"F13", "sem_tecla"}}));

  s.derrubar_tela();
  const json sem_tela = {{"Ctrl+Alt+K", "sem_tela"}, {"F13", "sem_tela"}};
  // Until it comes; the long limit only ends a test gone wrong.
  for (const auto ate = std::chrono::steady_clock::now() + std::chrono::seconds(60);
       (r.estado() != sem_tela) && std::chrono::steady_clock::now() < ate;)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(r.estado(), sem_tela);
  EXPECT_TRUE(s.esperar_tomadas(0));  // the worker let its keys go as it ended

  s.falhar = true;
  r.trocar(json::array({entrada("Ctrl+Alt+J", "pausar")}));
  EXPECT_EQ(r.estado(), json({{"Ctrl+Alt+J", "sem_tela"}}));
}

}  // namespace
