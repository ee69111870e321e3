#include "principal/partida/bandeja.hpp"
#include "tests/principal/apoio/ambiente_diario.hpp"

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <thread>

#include <gtest/gtest.h>

#include "apoio/espera.hpp"
#include "apoio/processo.hpp"
#include "nucleo/relogio.hpp"

namespace {

using plataforma::IconeMemoria;

// Starts the tray on in-memory icons, the first `recusas` of them refused, and waits for the
// running one.
struct Bandeja {
  std::vector<std::shared_ptr<IconeMemoria>> feitos;
  std::mutex m;
  std::atomic<int> saidas{0};
  std::vector<std::string> abertos;
  std::vector<std::string> paineis;
  std::string url;

  explicit Bandeja(int recusas = 0, std::function<void(principal::DependenciasBandeja&)> ajustar = {}) {
    principal::bandeja_zerar();
    principal::DependenciasBandeja d;
    d.fabrica = [this, recusas](const std::string& nome, const plataforma::ImagemIcone& img,
                                const std::string& dica, const std::vector<plataforma::ItemMenu>& menu) {
      std::lock_guard l(m);
      bool recusar = static_cast<int>(feitos.size()) < recusas;
      auto i = std::make_shared<IconeMemoria>(nome, img, dica, menu, recusar);
      feitos.push_back(i);
      // The tray owns the icon through its own pointer; keep ours alive alongside.
      return std::unique_ptr<plataforma::Icone>(new Ponte(i));
    };
    d.esperar = [](double) {};
    d.base_dir = "/pasta/programa";
    d.log_path = "/pasta/dados/registro.txt";
    d.abrir = [this](const std::string& c) { std::lock_guard l(m); abertos.push_back(c); };
    d.painel_url = [this] { std::lock_guard l(m); return url; };
    d.painel_modo = [] { return std::string(" APP "); };
    d.painel_abrir = [this](const std::string& modo) { std::lock_guard l(m); paineis.push_back(modo); };
    d.sair = [this] { ++saidas; };
    if (ajustar) ajustar(d);
    principal::bandeja_iniciar(std::move(d));
    // Until the icon runs, or every one of the tray's six tries was refused (it gives up then).
    apoio::ate_que([&] { return rodando() || (recusas >= 6 && feitos_agora() >= 6); }, std::chrono::milliseconds(2));
  }
  ~Bandeja() { principal::bandeja_zerar(); }

  std::shared_ptr<IconeMemoria> atual() {
    std::lock_guard l(m);
    return feitos.empty() ? nullptr : feitos.back();
  }
  std::size_t feitos_agora() {
    std::lock_guard l(m);
    return feitos.size();
  }
  bool rodando() {
    auto a = atual();
    return a && a->rodando() && principal::bandeja_icone();
  }

  // Forwards to a shared in-memory icon.
  struct Ponte : plataforma::Icone {
    explicit Ponte(std::shared_ptr<IconeMemoria> i) : i(std::move(i)) {}
    void rodar() override {
      i->quando_aceito([this] { aceito(); });
      i->rodar();
    }
    void definir_dica(const std::string& t) override { i->definir_dica(t); }
    void avisar(const std::string& a, const std::string& b) override { i->avisar(a, b); }
    void esconder() override { i->esconder(); }
    void parar() override { i->parar(); }
    bool ligar_clique_direito(std::function<bool()> m) override { return i->ligar_clique_direito(std::move(m)); }
    std::shared_ptr<IconeMemoria> i;
  };
};

std::vector<std::string> mensagens(IconeMemoria& i) {
  std::vector<std::string> r;
  for (auto& [msg, titulo] : i.avisos()) {
    EXPECT_EQ(titulo, "Vantiro");
    r.push_back(msg);
  }
  return r;
}

TEST(Bandeja, LimiteDeAvisosEmTabela) {
  auto relogio = std::make_shared<nucleo::RelogioManual>();
  nucleo::TrocaRelogio troca(relogio);
  struct Passo {
    double depois;           // seconds after the previous step
    const char* texto;
    const char* chave;
    bool sempre;
    bool mostrado;
    double acerto = 0;  // the computer's clock set by this much just before the step
  };
  const std::vector<std::vector<Passo>> casos = {
      // same text 3 s apart: 4-s spacing; 5 s: same subject within 25 s; 26 s: shown
      {{0, "a", "", false, true}, {3, "a", "", false, false}},
      {{0, "a", "", false, true}, {5, "a", "", false, false}, {21, "a", "", false, true}},
      // different texts 5 s apart both shown; 2 s apart the second is dropped and not recorded
      {{0, "a", "", false, true}, {5, "b", "", false, true}},
      {{0, "a", "", false, true}, {2, "b", "", false, false}, {2, "b", "", false, true}},
      // one subject for different texts
      {{0, "x1", "crash", false, true}, {5, "x2", "crash", false, false}, {21, "x3", "crash", false, true}},
      // a notice that bypasses neither waits nor moves the throttle
      {{0, "a", "", false, true}, {1, "b", "", true, true}, {3, "c", "", false, true}},
      {{0, "s", "", true, true}, {1, "a", "", false, true}},
      // the computer's clock set back or forward an hour: the waits still follow time as it passes
      {{0, "a", "", false, true}, {5, "b", "", false, true, -3600}, {21, "a", "", false, true}},
      {{0, "a", "", false, true}, {1, "b", "", false, false, 3600}, {5, "a", "", false, false}},
  };
  for (std::size_t n = 0; n < casos.size(); ++n) {
    Bandeja b;
    ASSERT_TRUE(b.rodando());
    relogio->avancar(100);
    std::vector<std::string> esperado;
    for (const auto& p : casos[n]) {
      relogio->acertar_parede(p.acerto);
      relogio->avancar(p.depois);
      principal::bandeja_aviso(p.texto, p.sempre, p.chave);
      if (p.mostrado) esperado.push_back(p.texto);
    }
    EXPECT_EQ(mensagens(*b.atual()), esperado) << "caso " << n;
  }
}

TEST(Bandeja, TextoLongoCortadoEAssuntosPodados) {
  auto relogio = std::make_shared<nucleo::RelogioManual>();
  nucleo::TrocaRelogio troca(relogio);
  Bandeja b;
  ASSERT_TRUE(b.rodando());
  std::string longo(300, 'x');
  principal::bandeja_aviso(longo);
  ASSERT_EQ(b.atual()->avisos().size(), 1u);
  EXPECT_EQ(b.atual()->avisos()[0].first, std::string(200, 'x'));
  // The subject is the whole text: a 200-character text is another subject.
  relogio->avancar(5);
  principal::bandeja_aviso(std::string(200, 'x'));
  EXPECT_EQ(b.atual()->avisos().size(), 2u);
  // 60 more subjects, 5 s apart: the map is pruned and old subjects may be shown again at once.
  for (int i = 0; i < 60; ++i) {
    relogio->avancar(5);
    principal::bandeja_aviso("s" + std::to_string(i));
  }
  EXPECT_EQ(b.atual()->avisos().size(), 62u);
  relogio->avancar(5);
  principal::bandeja_aviso("s59");  // recorded 5 s ago: still within its 25 s
  EXPECT_EQ(b.atual()->avisos().size(), 62u);
}

TEST(Bandeja, DicaMenuERecusas) {
  EXPECT_EQ(principal::texto_dica(true, 754.3), "Vantiro - ao vivo há 12 min");
  EXPECT_EQ(principal::texto_dica(true, 59), "Vantiro - ao vivo há 0 min");
  EXPECT_EQ(principal::texto_dica(true, 119.9), "Vantiro - ao vivo há 1 min");
  EXPECT_EQ(principal::texto_dica(false, 500), "Vantiro - esperando entrar ao vivo");

  // Two refusals, then an icon: three icon objects in turn, the third running.
  Bandeja b(2);
  ASSERT_TRUE(b.rodando());
  EXPECT_EQ(b.feitos.size(), 3u);
  auto i = b.atual();
  EXPECT_EQ(i->nome(), "vantiro");
  EXPECT_EQ(i->dica(), "Vantiro");
  // No icon.ico in a folder that does not exist: the plain dark square.
  EXPECT_EQ(i->imagem().largura, 64);
  ASSERT_EQ(i->imagem().rgba.size(), 64u * 64u * 4u);
  EXPECT_EQ(i->imagem().rgba[0], 30);
  EXPECT_EQ(i->imagem().rgba[2], 34);
  EXPECT_EQ(i->imagem().rgba[3], 255);

  principal::bandeja_atualizar(true, 754.3);
  EXPECT_EQ(i->dica(), "Vantiro - ao vivo há 12 min");

  // "Abrir o painel" without a listening panel does nothing; with one, it opens in its mode.
  EXPECT_TRUE(i->pressionar());
  {
    std::lock_guard l(b.m);
    b.url = "http://127.0.0.1:47233/";
  }
  EXPECT_TRUE(i->pressionar("Abrir o painel"));
  for (int k = 0; k < 500; ++k) {
    {
      std::lock_guard l(b.m);
      if (!b.paineis.empty()) break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_TRUE(i->pressionar("Abrir a pasta do programa"));
  EXPECT_TRUE(i->pressionar("Abrir o registro.txt"));
  EXPECT_TRUE(i->pressionar("Fechar o programa"));
  {
    std::lock_guard l(b.m);
    EXPECT_EQ(b.paineis, std::vector<std::string>{"app"});
    EXPECT_EQ(b.abertos, (std::vector<std::string>{"/pasta/programa", "/pasta/dados/registro.txt"}));
  }
  EXPECT_EQ(b.saidas.load(), 1);

  principal::bandeja_parar();
  EXPECT_TRUE(i->escondido());
  EXPECT_EQ(principal::bandeja_icone(), nullptr);
  // Without an icon, tooltips and notices do nothing.
  principal::bandeja_aviso("depois", true);
  principal::bandeja_atualizar(false, 0);
  EXPECT_TRUE(i->avisos().empty());
  principal::bandeja_parar();
}

// The diary says the icon was created only once the system accepted one: never for six refusals,
// once after a refusal and an acceptance.
class BandejaNoDiario : public teste::AmbienteDiario {};

TEST_F(BandejaNoDiario, CriadoSoNaRespostaDoSistema) {
  auto contar = [this](const std::string& trecho) {
    const std::string c = corpo();
    int n = 0;
    for (std::size_t p = c.find(trecho); p != std::string::npos; p = c.find(trecho, p + 1)) ++n;
    return n;
  };
  {
    Bandeja b(6);
    apoio::ate_que([&] { return contar("depois de 6 tentativas") != 0; }, std::chrono::milliseconds(2));
    EXPECT_EQ(contar("depois de 6 tentativas"), 1) << corpo();
    EXPECT_EQ(contar("ícone da bandeja criado"), 0) << corpo();
  }
  Bandeja b(1);
  ASSERT_TRUE(b.rodando());
  EXPECT_EQ(contar("ícone da bandeja criado (rodando sem janela preta)"), 1) << corpo();
  EXPECT_EQ(contar("o Windows não deixou criar o ícone agora"), 6) << corpo();  // five before, one now
  principal::bandeja_parar();
}

TEST(Bandeja, SeisRecusasDesistem) {
  Bandeja b(6);
  for (int k = 0; k < 500; ++k) {
    {
      std::lock_guard l(b.m);
      if (b.feitos.size() == 6) break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  std::lock_guard l(b.m);
  EXPECT_EQ(b.feitos.size(), 6u);
  EXPECT_EQ(principal::bandeja_icone(), nullptr);
}

TEST(Bandeja, CartaoConformeAConfiguracao) {
  using Json = nlohmann::ordered_json;
  struct Caso {
    const char* nome;
    std::optional<Json> valor;  // bandeja_moderna; none: the key is missing
    bool ligado;
  };
  const std::vector<Caso> casos = {
      {"sem a chave", std::nullopt, true}, {"false", Json(false), false}, {"0", Json(0), true},
      {"null", Json(nullptr), true},       {"true", Json(true), true},
  };
  for (const auto& c : casos) {
    auto cfg = std::make_shared<Json>(Json::object());
    if (c.valor) (*cfg)["bandeja_moderna"] = *c.valor;
    Bandeja b(0, [cfg](principal::DependenciasBandeja& d) {
      d.cfg = [cfg] { return std::shared_ptr<const Json>(cfg); };
      d.cartao.disponivel = [] { return true; };
    });
    ASSERT_TRUE(b.rodando()) << c.nome;
    auto i = b.atual();
    if (!c.ligado) {
      EXPECT_FALSE(i->clique_direito()) << c.nome;
      EXPECT_EQ(i->menus_abertos(), 1) << c.nome;
      continue;
    }
    // The card takes the first right click; it cannot be drawn here, says so once, and from then
    // on the plain menu opens.
    EXPECT_TRUE(i->clique_direito()) << c.nome;
    bool comum = false;
    for (const auto limite_espera = apoio::prazo_longo(); !comum && apoio::antes(limite_espera);) {
      comum = !i->clique_direito();
      if (!comum) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_TRUE(comum) << c.nome;
  }
  // Not drawable on this computer: no card at all.
  Bandeja sem(0);
  ASSERT_TRUE(sem.rodando());
  EXPECT_FALSE(sem.atual()->clique_direito());
}

TEST(Bandeja, ItensDoCartao) {
  std::vector<programa::bandeja_menu::ItemCartao> itens;
  std::string estado;
  Bandeja b(0, [&](principal::DependenciasBandeja& d) {
    d.cartao.disponivel = [] { return true; };
    d.cartao.criar = [&](auto f_itens, auto f_estado, auto) {
      itens = f_itens();
      return std::function<bool()>([f_estado, &estado] {
        estado = f_estado();
        return true;
      });
    };
  });
  ASSERT_TRUE(b.rodando());
  principal::bandeja_atualizar(false, 0);
  EXPECT_TRUE(b.atual()->clique_direito());
  EXPECT_EQ(estado, "Vantiro - esperando entrar ao vivo");
  ASSERT_EQ(itens.size(), 4u);
  EXPECT_EQ(itens[0].texto, "Abrir o painel");
  EXPECT_EQ(itens[0].icone, U'\uE80F');
  EXPECT_EQ(itens[3].texto, "Fechar o programa");
  EXPECT_TRUE(itens[3].perigo);
  EXPECT_FALSE(itens[1].perigo);
  itens[3].funcao();
  itens[2].funcao();
  EXPECT_EQ(b.saidas.load(), 1);
  std::lock_guard l(b.m);
  EXPECT_EQ(b.abertos, std::vector<std::string>{"/pasta/dados/registro.txt"});
}

}  // namespace
