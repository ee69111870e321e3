// The own windows of the real program through its own web view loader, on Windows (and Wine): a
// copy of the program with no loader library beside it, a stand-in runtime installed and
// registered as the runtime's installer does (tests/apoio/webview2_falso.hpp). The window process
// makes the environment, the controller and the page, loads the panel's address for real, and
// its window's slots reach the controller.
#ifdef _WIN32
#include <winsock2.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "apoio/processo.hpp"
#include "apoio/webview2_falso.hpp"
#include "programa/janela_propria_windows.hpp"
#include "nucleo/arquivos.hpp"
#include "pares/servidor_http.hpp"
#include "programa/janelas/hospede_web.hpp"
#include "programa/janelas/janela_painel.hpp"

namespace janela_propria_runtime_teste {

namespace fs = std::filesystem;
namespace jp = programa::janela_painel;

std::string titulo(HWND h) {
  wchar_t t[256] = L"";
  const int n = ::GetWindowTextW(h, t, 256);
  return nucleo::texto_do_caminho(fs::path(std::wstring(t, n)));
}

std::string limites_do_cliente(HWND h) {
  RECT r{};
  ::GetClientRect(h, &r);
  return "limites 0 0 " + std::to_string(r.right) + " " + std::to_string(r.bottom);
}

TEST(JanelaPropriaRuntime, PainelPeloRuntimeDoComputador) {
  apoio::VezDasJanelas vez;
  apoio::RuntimeFalso runtime;
  runtime.instalar_por_usuario();
  pares::ServidorHttp painel([](const pares::Pedido&) { return pares::Resposta{200, "<html>painel</html>", "text/html"}; });
  teste::ProgramaCopiado p;
  const std::string url = painel.base() + "/";
  apoio::Processo::Opcoes o = apoio::opcoes_vantiro(p.dados.caminho(), {"--janela", url, "--dados", p.dados.caminho().string()});
  runtime.preparar(o);
  apoio::Processo janela(p.exe.string(), o);

  ASSERT_TRUE(runtime.esperar("navegacao sucesso=1 status=0 invoke=0\n")) << runtime.linhas();
  ASSERT_TRUE(painel.esperar_pedidos(1, std::chrono::seconds(30)));
  EXPECT_EQ(painel.pedidos()[0].alvo, "/");
  const HWND h = teste::janela_do_processo(L"VantiroPainel", janela.pid());
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(titulo(h), "Vantiro");
  EXPECT_TRUE(::IsWindowVisible(h));
  // The creation chain, in its order: the profile folder in the data folder, the handlers asked for
  // their own interfaces, the controller inside the panel's window, fitted to it, then the page:
  // its end asked for before its address, and loaded from the message loop once Navigate returned.
  const std::string criacao =
      "criar juntar=1 tipo=0 opcoes=nao pasta=" + (p.dados.caminho() / "webview2").string() +
      "\n"
      "fundo do processo=\n"
      "ambiente qi=0 mesmo\n"
      "controle pedido janela=VantiroPainel\n"
      "ambiente invoke=0\n"
      "controle qi=0 mesmo\n"
      "controle addref\n";
  const std::string linhas = runtime.linhas();
  ASSERT_EQ(linhas.substr(0, criacao.size()), criacao) << linhas;
  EXPECT_NE(linhas.find("\nlimites 0 0 ", criacao.size() - 1), std::string::npos) << linhas;
  EXPECT_NE(linhas.find("\npagina pedida\naviso qi=0 mesmo\nnavegar " + url +
                        "\ncontrole invoke=0\npagina HTTP/1.1 200 OK\nnavegacao sucesso=1 status=0 invoke=0\n"),
            std::string::npos)
      << linhas;

  // The window's slots: a new size reaches the controller's bounds, the focus goes to the page,
  // and the close request ends the process with 0 after closing the controller.
  ASSERT_TRUE(::SetWindowPos(h, nullptr, 0, 0, 1000, 700, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE));
  EXPECT_TRUE(runtime.esperar(limites_do_cliente(h) + "\n")) << runtime.linhas();
  ::SendMessageW(h, WM_SETFOCUS, 0, 0);
  EXPECT_TRUE(runtime.esperar("foco 0\n")) << runtime.linhas();
  ASSERT_TRUE(::PostMessageW(h, WM_CLOSE, 0, 0));
  EXPECT_EQ(janela.esperar(std::chrono::seconds(60)), std::optional<int>(0));
  EXPECT_TRUE(runtime.esperar("fechar\n")) << runtime.linhas();
  EXPECT_EQ(runtime.linhas().find("slot "), std::string::npos) << "a method the windows never call was called";
}

TEST(JanelaPropriaRuntime, VidroPeloRuntimeComFundoTransparente) {
  apoio::VezDasJanelas vez;
  apoio::RuntimeFalso runtime;
  runtime.instalar_por_usuario();
  pares::ServidorHttp painel([](const pares::Pedido& pedido) {
    if (pedido.alvo.rfind("/api/modulos/flutuante/config", 0) == 0) return pares::Resposta{200, "{}", "application/json"};
    return pares::Resposta{200, "<html>chat</html>", "text/html"};
  });
  teste::ProgramaCopiado p;
  const std::string url = painel.base() + "/flutuante?vidro=1";
  apoio::Processo::Opcoes o = apoio::opcoes_vantiro(
      p.dados.caminho(), {"--janela-vidro", url, "--dados", p.dados.caminho().string(), "--geo", "60,80,400,700",
                          "--idioma", "en"});
  runtime.preparar(o);
  apoio::Processo janela(p.exe.string(), o);

  ASSERT_TRUE(runtime.esperar("navegacao sucesso=1 status=0 invoke=0\n")) << runtime.linhas();
  const HWND h = teste::janela_do_processo(L"VantiroFlutuante", janela.pid());
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(titulo(h), "Floating chat");
  const std::string linhas = runtime.linhas();
  // The whole process starts transparent, then the controller's own background is made so.
  EXPECT_NE(linhas.find("pasta=" + (p.dados.caminho() / "webview2-flutuante").string() + "\nfundo do processo=00000000\n"),
            std::string::npos)
      << linhas;
  EXPECT_NE(linhas.find("controle addref\ncontrole qi controller2\nfundo 0 0 0 0\nlimites 0 0 "), std::string::npos)
      << linhas;
  const fs::path log = p.dados.caminho() / "_log-vidro.txt";
  const auto prazo = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (apoio::ler_texto(log).find("fundo da página") == std::string::npos && std::chrono::steady_clock::now() < prazo)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_NE(apoio::ler_texto(log).find("fundo da página: QI=0 put=0 agora A=0 R=0 G=0 B=0"), std::string::npos)
      << apoio::ler_texto(log);
  ASSERT_TRUE(::PostMessageW(h, WM_CLOSE, 0, 0));
  EXPECT_EQ(janela.esperar(std::chrono::seconds(60)), std::optional<int>(0));
  EXPECT_TRUE(runtime.esperar("fechar\n")) << runtime.linhas();
}

// The glass window whose address was taken and whose page then did not load ends as at any other
// failure of its web view, with the runtime's web error status as its reason for the program.
TEST(JanelaPropriaRuntime, VidroCujaPaginaNaoCarregaSaiCom4EOMotivo) {
  apoio::VezDasJanelas vez;
  apoio::RuntimeFalso runtime;
  runtime.instalar_por_usuario();
  pares::ServidorHttp painel([](const pares::Pedido&) { return pares::Resposta{200, "{}", "application/json"}; });
  teste::ProgramaCopiado p;
  apoio::Processo::Opcoes o = apoio::opcoes_vantiro(
      p.dados.caminho(),
      {"--janela-vidro", painel.base() + "/flutuante?vidro=1", "--dados", p.dados.caminho().string()});
  runtime.preparar(o, "nao-carrega");
  apoio::Processo janela(p.exe.string(), o);
  EXPECT_EQ(janela.esperar(std::chrono::seconds(60)), std::optional<int>(4)) << runtime.linhas();
  EXPECT_NE(runtime.linhas().find("navegacao sucesso=0 status=7 invoke=0\n"), std::string::npos) << runtime.linhas();
  EXPECT_EQ(programa::hospede_web::ler_situacao(p.dados.caminho(), janela.pid()).motivo,
            "a página do WebView2 não carregou (erro web 7: tempo esgotado)");
}

}  // namespace janela_propria_runtime_teste
#endif
