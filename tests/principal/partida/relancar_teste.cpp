#include "principal/partida/relancar.hpp"

#include <algorithm>
#include <stdexcept>

#include <gtest/gtest.h>

namespace {

using json = nlohmann::ordered_json;
using principal::Ambiente;

// A platform that records what the steps did.
struct Falsa {
  Ambiente env;
  std::optional<std::string> config = std::string(R"({"painel_celular": true, "jogador": "Steve"})");
  bool config_ilegivel = false;
  bool aceita = true, livre = true;
  std::vector<std::string> saida;
  std::vector<std::vector<std::string>> pedidos;
  std::vector<std::string> abertos;
  double esperado_total = 0;
  int copias = 0;
  int voltas_ate_travar = -1;  // the copy takes the lock after this many turns; -1: never
  bool copia_morre = false, matou = false;
  int turnos = 0;
  bool recusado = false;

  principal::PlataformaRelancar p() {
    principal::PlataformaRelancar r;
    r.integracao_carregada = true;
    r.e_windows = true;
    r.compilado = false;
    r.sem_janela = false;
    r.ler_env = [this](const std::string& n) -> std::optional<std::string> {
      auto it = env.find(n);
      if (it == env.end()) return std::nullopt;
      return it->second;
    };
    r.definir_env = [this](const std::string& n, const std::string& v) { env[n] = v; };
    r.ler_config = [this]() -> std::optional<std::string> {
      if (config_ilegivel) throw std::runtime_error("ilegível");
      return config;
    };
    r.eh_administrador = [] { return false; };
    r.marcar_admin = [](bool) {};
    r.marcar_recusado = [this] { recusado = true; };
    r.pode_virar_admin_sem_senha = [] { return true; };
    r.reabrir_como_administrador = [this](const std::vector<std::string>& e) {
      pedidos.push_back(e);
      return aceita;
    };
    r.porta_livre = [this] { return livre && !(voltas_ate_travar >= 0 && turnos > voltas_ate_travar); };
    r.imprimir = [this](const std::string& l) { saida.push_back(l); };
    r.esperar = [this](double s) {
      esperado_total += s;
      ++turnos;
    };
    r.componentes_faltando = [] { return std::vector<std::string>{}; };
    r.exe_sem_janela = [] { return std::string("/opt/sem-janela"); };
    r.porta_do_painel = [](const json&) { return 47240; };
    r.abrir_url_painel = [this](const std::string& u, const std::string& m) {
      abertos.push_back(u + " " + m);
    };
    r.comando_programa = [](const std::string& exe) { return std::vector<std::string>{exe, "main"}; };
    r.iniciar_copia = [this](const std::vector<std::string>&, const Ambiente& extra) {
      EXPECT_EQ(extra.at("LUMASTREX_FUNDO"), "1");
      ++copias;
      turnos = 0;
      principal::PlataformaRelancar::Copia c;
      c.terminou = [this] { return copia_morre; };
      c.matar = [this] { matou = true; };
      return c;
    };
    return r;
  }
};

TEST(Relancar, PedirAdministradorAceitoERecusado) {
  Falsa f;
  f.env["LUMASTREX_COM_JANELA"] = "1";
  EXPECT_TRUE(principal::pedir_administrador(f.p()));
  EXPECT_EQ(f.pedidos, (std::vector<std::vector<std::string>>{{"--com-janela", "--reaberta-admin"}}));
  EXPECT_EQ(f.saida.back(), "Pronto: o programa abriu como administrador. Esta janela pode fechar.");
  EXPECT_DOUBLE_EQ(f.esperado_total, 1.5);

  Falsa g;
  g.aceita = false;
  EXPECT_FALSE(principal::pedir_administrador(g.p()));
  EXPECT_TRUE(g.recusado);
  EXPECT_EQ(g.env["LUMASTREX_ADMIN_RECUSADO"], "1");
  EXPECT_EQ(g.pedidos, (std::vector<std::vector<std::string>>{{"--reaberta-admin"}}));
  // Asked again in the same process: the refusal is remembered.
  g.saida.clear();
  EXPECT_FALSE(principal::pedir_administrador(g.p()));
  EXPECT_TRUE(g.saida.empty());

  Falsa h;
  h.livre = false;  // another copy runs: no prompt
  EXPECT_FALSE(principal::pedir_administrador(h.p()));
  EXPECT_TRUE(h.pedidos.empty());
  Falsa i;
  i.config_ilegivel = true;  // unusable settings: nothing is switched on
  EXPECT_FALSE(principal::pedir_administrador(i.p()));
  EXPECT_TRUE(i.pedidos.empty());
}

// A limited token that the system's yes does not lift: each copy starts the next with the
// arguments its request named and an environment of its own (the relaunch sets nothing in it).
// Only the first copy asks; the marked one goes on without the rights and says so. Wine runs every
// process with full rights (its answer to "is this process administrator" is always yes), so the
// chain is driven here through the start-up's platform interface rather than a real token.
TEST(Relancar, CopiaReabertaSemADireitoNaoPedeDeNovo) {
  struct Caso {
    const char* nome;
    bool elevada;  // the relaunched copy does have the rights
    std::vector<std::string> argumentos_iniciais;
  };
  const Caso casos[] = {
      {"sim sem direito", false, {"vantiro"}},
      {"sim sem direito, com a janela", false, {"vantiro", "--com-janela"}},
      {"sim com direito", true, {"vantiro"}},
  };
  for (const Caso& k : casos) {
    SCOPED_TRACE(k.nome);
    int pedidos = 0;
    std::vector<std::string> args = k.argumentos_iniciais;
    std::vector<std::string> ultima_saida;
    bool ultima_recusada = false;
    int copias = 0;
    // At most a few copies: a loop shows as more than one request.
    for (bool reabriu = true; reabriu && copias < 5; ++copias) {
      Falsa f;
      if (std::find(args.begin(), args.end(), "--com-janela") != args.end()) f.env["LUMASTREX_COM_JANELA"] = "1";
      principal::PlataformaRelancar p = f.p();
      p.args = args;
      const bool admin = copias > 0 && k.elevada;
      p.eh_administrador = [admin] { return admin; };
      std::vector<std::string> proximos;
      p.reabrir_como_administrador = [&](const std::vector<std::string>& e) {
        ++pedidos;
        proximos = {"vantiro"};
        proximos.insert(proximos.end(), e.begin(), e.end());
        return true;
      };
      reabriu = principal::pedir_administrador(p);
      if (reabriu) args = proximos;
      ultima_saida = f.saida;
      ultima_recusada = f.recusado;
    }
    EXPECT_EQ(pedidos, 1);
    EXPECT_EQ(copias, 2);  // the first copy and the one it handed over to
    if (k.elevada) {
      EXPECT_FALSE(ultima_recusada);
      EXPECT_TRUE(ultima_saida.empty());
    } else {
      EXPECT_TRUE(ultima_recusada);
      ASSERT_EQ(ultima_saida.size(), 1u);
      EXPECT_NE(ultima_saida[0].find("continua sem a permissão: não vou pedir de novo"), std::string::npos)
          << ultima_saida[0];
    }
  }
}

TEST(Relancar, SegundoPlano) {
  {
    Falsa f;  // the copy takes the lock on its third turn
    f.voltas_ate_travar = 3;
    EXPECT_TRUE(principal::ir_para_segundo_plano(f.p()));
    EXPECT_EQ(f.copias, 1);
    EXPECT_EQ(f.saida.front(), "Pronto! O programa está rodando em segundo plano.");
  }
  {
    Falsa f;  // never takes it: killed after 40 turns
    EXPECT_FALSE(principal::ir_para_segundo_plano(f.p()));
    EXPECT_TRUE(f.matou);
    EXPECT_EQ(f.turnos, 40);
    EXPECT_EQ(f.saida.back(), "O programa não subiu em segundo plano; vou ficar nesta janela preta.");
  }
  {
    Falsa f;  // another copy runs: its panel opens, then 77
    f.livre = false;
    f.config = R"({"painel_modo": " APP "})";
    EXPECT_TRUE(principal::ir_para_segundo_plano(f.p()));
    EXPECT_EQ(f.abertos, std::vector<std::string>{"http://127.0.0.1:47240/ app"});
    EXPECT_EQ(f.copias, 0);
    Falsa g;
    g.livre = false;
    g.env["TF_EVENTS"] = "1";
    EXPECT_TRUE(principal::ir_para_segundo_plano(g.p()));
    EXPECT_TRUE(g.abertos.empty());
  }
  struct Caso {
    std::function<void(Falsa&)> ajustar;
    bool copia;
  };
  const std::vector<Caso> casos = {
      {[](Falsa& f) { f.env["LUMASTREX_COM_JANELA"] = "1"; }, false},
      {[](Falsa& f) { f.config = R"({"segundo_plano": false})"; }, false},
      {[](Falsa& f) { f.config = R"({"segundo_plano": 0})"; }, false},
      {[](Falsa& f) { f.config = R"({"painel_modo": "DESLIGADO"})"; }, false},
      {[](Falsa& f) { f.config = R"({"painel_modo": "desligado", "jogador": "Steve"})"; }, true},
      {[](Falsa& f) { f.config = std::nullopt; }, true},  // missing file: defaults
      {[](Falsa& f) { f.config = "{quebrado"; }, false},
      {[](Falsa& f) { f.config = "[1]"; }, false},
  };
  for (std::size_t i = 0; i < casos.size(); ++i) {
    Falsa f;
    f.voltas_ate_travar = 0;
    casos[i].ajustar(f);
    EXPECT_EQ(principal::ir_para_segundo_plano(f.p()), casos[i].copia) << "caso " << i;
    EXPECT_EQ(f.copias, casos[i].copia ? 1 : 0) << "caso " << i;
  }
  {
    Falsa f;  // the built executable never goes to the background
    auto p = f.p();
    p.sem_janela = true;
    EXPECT_FALSE(principal::ir_para_segundo_plano(p));
    EXPECT_EQ(f.copias, 0);
  }
  {
    Falsa f;
    auto p = f.p();
    p.componentes_faltando = [] { return std::vector<std::string>{"pystray", "Pillow"}; };
    EXPECT_FALSE(principal::ir_para_segundo_plano(p));
    EXPECT_EQ(f.saida.front(),
              "Segundo plano indisponível agora (faltou instalar: pystray, Pillow); vou ficar "
              "nesta janela preta.");
  }
}

}  // namespace
