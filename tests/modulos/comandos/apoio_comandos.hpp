// The Commands-mode module on the fake game services (apoio_modos.hpp), the shipped catalogues and
// a hand-driven loop on a manual clock.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "modulos/apoio_contexto.hpp"
#include "modulos/apoio_modos.hpp"
#include "modulos/comandos/comandos.hpp"

namespace comandos_teste {

namespace cm = modulos::comandos;
namespace CL = programa::comandos_logica;
using json = nlohmann::ordered_json;

inline std::filesystem::path dado(const std::string& nome) {
  return std::filesystem::path(VANTIRO_FONTES) / "dados/programa" / nome;
}
inline std::shared_ptr<const CL::Catalogo> itens() {
  static const auto c = programa::drops_logica::ler_catalogo(dado("itens_mc.json"));
  return c;
}
inline std::shared_ptr<const CL::CatalogoMobs> mobs() {
  static const auto c = programa::aleatorio_logica::ler_mobs(dado("mobs_mc.json"));
  return c;
}

struct Base : ::testing::Test {
  teste::LacoManual l;
  teste::JogoFalso jogo;
  teste::ContextoTeste t{json{{"modo_chat", "comandos"}, {"jogador", "Streamer01"}}};
  bool falhar_mobs = false;
  int cargas_mobs = 0;
  std::unique_ptr<cm::Modulo> m;

  void SetUp() override {
    CL::fixar_itens_versao(dado("itens_versao.json"));
    CL::VERSAO().escrever("1.20.1");
    jogo.ligar(*t.ctx);
    criar();
  }
  // A fresh module on a fresh fake game (the clock goes on).
  void reiniciar() {
    jogo.cmds.clear();
    jogo.quando.clear();
    jogo.eventos.clear();
    jogo.devolvidos.clear();
    jogo.avisos.clear();
    jogo.exec_por_linha = nullptr;
    jogo.mc_ok.reset();
    t.limpar();
    criar();
  }
  void criar() {
    cm::Dependencias d;
    d.carregar_catalogo = [] { return itens(); };
    d.carregar_mobs = [this] {
      ++cargas_mobs;
      if (falhar_mobs) throw std::runtime_error("sem mobs_mc.json");
      return mobs();
    };
    m = std::make_unique<cm::Modulo>(*t.ctx, std::move(d));
    m->jogo.em_linha = true;
  }
  void passo() { ASSERT_TRUE(teste::rodar(l, [this] { return m->_passo(); })); }
  void cfg(const std::function<void(json&)>& f) { t.store.alterar(f); }
  double agora() const { return l.relogio->monotonico(); }
  // Queues a request as the chat intake would, after reading it.
  void pedir(const std::string& user, const std::string& texto, bool prio = false) {
    auto e = m->entender(texto);
    ASSERT_TRUE(e.escolha.is_string()) << texto << ": " << e.detalhe.dump();
    ASSERT_TRUE(m->enfileirar(user, "Nick_" + user, e.escolha.get<std::string>(), e.detalhe, e.nome, prio).first);
  }
  bool no_console(const std::string& parte) const {
    for (const auto& c : t.console_())
      if (c.find(parte) != std::string::npos) return true;
    return false;
  }
};

}  // namespace comandos_teste
