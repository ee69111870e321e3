#include "principal/partida/bandeja.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "nucleo/arquivos.hpp"
#include "nucleo/relogio.hpp"
#include "nucleo/texto.hpp"
#include "nucleo/threads.hpp"
#include "plataforma/abrir.hpp"
#include "plataforma/bandeja_imagem.hpp"
#include "principal/diario/diario.hpp"

namespace principal {
namespace {

constexpr const char* NOME_ICONE = "vantiro";
constexpr const char* TITULO = "Vantiro";
constexpr int TENTATIVAS = 6;
constexpr double ESPERA_RECUSA = 10.0;
constexpr std::size_t CORTE_DICA = 120;
constexpr std::size_t CORTE_AVISO = 200;
constexpr double INTERVALO_AVISOS = 4.0;
constexpr double INTERVALO_ASSUNTO = 25.0;
constexpr std::size_t MAX_ASSUNTOS = 60;

// TRAY: every field is read and written under `m`, never while calling the icon or the diary.
struct RegistroBandeja {
  std::mutex m;
  std::shared_ptr<plataforma::Icone> icon;
  std::string titulo;
  // The pace of the warnings, on the monotonic clock: a change of the computer's time must neither
  // hide them for that long nor let a burst through. "Never" is -inf, since the clock may start near 0.
  double aviso_t = -std::numeric_limits<double>::infinity();
  std::map<std::string, double> por_chave;
};
RegistroBandeja& TRAY() {
  static RegistroBandeja r;
  return r;
}

std::shared_ptr<plataforma::Icone> icone_atual() {
  std::lock_guard l(TRAY().m);
  return TRAY().icon;
}

using ItensCartao = std::function<std::vector<programa::bandeja_menu::ItemCartao>()>;

// The card on a new icon, where the settings allow it and the computer can draw it.
void ligar_cartao(const DependenciasBandeja& d, plataforma::Icone& icon, const ItensCartao& itens) {
  try {
    auto cfg = d.cfg ? d.cfg() : nullptr;
    if (cfg && cfg->is_object()) {
      auto it = cfg->find("bandeja_moderna");
      if (it != cfg->end() && it->is_boolean() && !it->get<bool>()) return;
    }
    bool pode = d.cartao.disponivel ? d.cartao.disponivel() : programa::bandeja_menu::disponivel();
    if (!pode) return;
    auto estado = [] {
      std::lock_guard l(TRAY().m);
      return TRAY().titulo;
    };
    auto ao_falhar = [] {
      diario("BANDEJA", "o menu moderno não abriu neste PC; o menu comum continua valendo");
    };
    std::function<bool()> mostrar;
    if (d.cartao.criar) {
      mostrar = d.cartao.criar(itens, estado, ao_falhar);
    } else {
      auto card = std::make_shared<programa::bandeja_menu::MenuModerno>(itens, estado, ao_falhar);
      mostrar = [card] { return card->mostrar(); };
    }
    bool ligado = d.cartao.ligar ? d.cartao.ligar(icon, mostrar)
                                 : programa::bandeja_menu::ligar(icon, mostrar);
    if (ligado) diario("BANDEJA", "menu moderno da bandeja ligado");
  } catch (...) {
    diario_excecao("menu moderno da bandeja");
  }
}

void rodar_icone(const DependenciasBandeja& d, const plataforma::ImagemIcone& imagem,
                 const std::vector<plataforma::ItemMenu>& menu, const ItensCartao& itens) {
  for (int tentativa = 1; tentativa <= TENTATIVAS; ++tentativa) {
    std::shared_ptr<plataforma::Icone> icon = d.fabrica(NOME_ICONE, imagem, TITULO, menu);
    ligar_cartao(d, *icon, itens);
    // Written on the system's answer: a refused icon was never created.
    icon->quando_aceito([] { diario("BANDEJA", "ícone da bandeja criado (rodando sem janela preta)"); });
    {
      std::lock_guard l(TRAY().m);
      TRAY().icon = icon;
    }
    try {
      icon->rodar();
      return;
    } catch (const plataforma::IconeRecusado& e) {
      {
        std::lock_guard l(TRAY().m);
        if (TRAY().icon == icon) TRAY().icon.reset();
      }
      if (tentativa == TENTATIVAS) {
        diario("BANDEJA",
               "não deu para criar o ícone da bandeja depois de 6 tentativas (o programa continua "
               "funcionando)");
        return;
      }
      diario("BANDEJA",
             "o Windows não deixou criar o ícone agora (IconeRecusado); tentando de novo em 10 s");
      if (d.esperar)
        d.esperar(ESPERA_RECUSA);
      else
        std::this_thread::sleep_for(std::chrono::seconds(10));
    } catch (...) {
      {
        std::lock_guard l(TRAY().m);
        if (TRAY().icon == icon) TRAY().icon.reset();
      }
      diario_excecao("ícone da bandeja");
      return;
    }
  }
}

}  // namespace

plataforma::ImagemIcone imagem_da_bandeja(const std::filesystem::path& base_dir) {
  try {
    return plataforma::imagem_do_arquivo(nucleo::ler_bytes(base_dir / "icone.ico"));
  } catch (...) {
    return plataforma::imagem_lisa(64, 64, 30, 30, 34, 255);
  }
}

std::string texto_dica(bool ao_vivo, double segundos) {
  if (!ao_vivo) return "Vantiro - esperando entrar ao vivo";
  long long n = static_cast<long long>(std::floor(segundos / 60.0));
  return "Vantiro - ao vivo há " + std::to_string(n) + " min";
}

void bandeja_iniciar(DependenciasBandeja d) {
  std::string falta = d.indisponivel ? d.indisponivel() : plataforma::bandeja_indisponivel();
  if (!falta.empty()) {
    diario("BANDEJA", "não consegui criar o ícone da bandeja (" + falta + ")", d.sem_janela);
#ifdef _WIN32
    if (!d.sem_janela)
      log("Dica: os avisos do Windows no canto da tela precisam de duas bibliotecas, instaladas "
          "uma vez só; o INICIAR.bat que vem com o programa instala sozinho.");
#endif
    return;
  }
  try {
    if (!d.fabrica) d.fabrica = plataforma::fabrica_icone_sistema();
    auto imagem = imagem_da_bandeja(d.base_dir);
    auto deps = std::make_shared<DependenciasBandeja>(std::move(d));
    auto abrir = [deps](const std::filesystem::path& p) {
      try {
        if (deps->abrir)
          deps->abrir(p.string());
        else
          plataforma::abrir_no_sistema(p.string());
      } catch (...) {
      }
    };
    auto painel = [deps] {
      std::string url = deps->painel_url();
      if (url.empty() || !deps->painel_abrir.pronto()) return;
      std::string modo = deps->painel_modo ? deps->painel_modo() : std::string("app");
      modo = nucleo::minusculas(nucleo::strip(modo));
      nucleo::iniciar_thread("painel-abrir", [deps, modo] { deps->painel_abrir(modo); }).detach();
    };
    std::vector<plataforma::ItemMenu> menu{
        {"Abrir o painel", painel, true, false},
        {"Abrir a pasta do programa", [deps, abrir] { abrir(deps->base_dir); }, false, false},
        {"Abrir o registro.txt", [deps, abrir] { abrir(deps->log_path); }, false, false},
        {"", {}, false, true},
        {"Fechar o programa", [deps] { if (deps->sair) deps->sair(); }, false, false},
    };
    ItensCartao itens = [deps, painel, abrir] {
      using programa::bandeja_menu::ItemCartao;
      return std::vector<ItemCartao>{
          {"Abrir o painel", U'\uE80F', painel, false},
          {"Abrir a pasta do programa", U'\uE838', [deps, abrir] { abrir(deps->base_dir); }, false},
          {"Abrir o registro.txt", U'\uE8A5', [deps, abrir] { abrir(deps->log_path); }, false},
          {"Fechar o programa", U'\uE7E8', [deps] { if (deps->sair) deps->sair(); }, true},
      };
    };
    nucleo::iniciar_thread("bandeja", [deps, imagem, menu, itens] { rodar_icone(*deps, imagem, menu, itens); })
        .detach();
    if (deps->sem_janela) {
      nucleo::iniciar_thread("", [deps] {
        std::this_thread::sleep_for(std::chrono::duration<double>(deps->atraso_boas_vindas));
        bandeja_aviso("Rodando em segundo plano. Duplo clique no ícone abre o painel.", true);
      }).detach();
    }
  } catch (...) {
    diario_excecao("ícone da bandeja");
  }
}

void bandeja_atualizar(bool ao_vivo, double segundos) {
  try {
    std::shared_ptr<plataforma::Icone> icon;
    std::string texto = texto_dica(ao_vivo, segundos);
    {
      std::lock_guard l(TRAY().m);
      if (!TRAY().icon || texto == TRAY().titulo) return;
      icon = TRAY().icon;
      TRAY().titulo = texto;
    }
    icon->definir_dica(nucleo::cortar(texto, CORTE_DICA));
  } catch (...) {
  }
}

void bandeja_aviso(std::string_view texto, bool sempre, std::string_view chave) {
  std::shared_ptr<plataforma::Icone> icon;
  {
    std::lock_guard l(TRAY().m);
    icon = TRAY().icon;
    if (!icon) return;
    if (!sempre) {
      double agora = nucleo::relogio().monotonico();
      std::string k(chave.empty() ? texto : chave);
      auto it = TRAY().por_chave.find(k);
      double ultimo = it == TRAY().por_chave.end() ? -std::numeric_limits<double>::infinity() : it->second;
      if (agora - TRAY().aviso_t < INTERVALO_AVISOS || agora - ultimo < INTERVALO_ASSUNTO) return;
      TRAY().aviso_t = agora;
      TRAY().por_chave[k] = agora;
      if (TRAY().por_chave.size() > MAX_ASSUNTOS) {
        std::erase_if(TRAY().por_chave,
                      [&](const auto& p) { return !(agora - p.second < INTERVALO_ASSUNTO); });
      }
    }
  }
  try {
    icon->avisar(nucleo::cortar(texto, CORTE_AVISO), TITULO);
  } catch (...) {
  }
}

void bandeja_parar() {
  std::shared_ptr<plataforma::Icone> icon;
  {
    std::lock_guard l(TRAY().m);
    icon = std::move(TRAY().icon);
    TRAY().icon.reset();
  }
  if (!icon) return;
  try {
    icon->esconder();
    icon->parar();
  } catch (...) {
  }
}

plataforma::Icone* bandeja_icone() { return icone_atual().get(); }

void bandeja_zerar() {
  bandeja_parar();
  std::lock_guard l(TRAY().m);
  TRAY().titulo.clear();
  TRAY().aviso_t = -std::numeric_limits<double>::infinity();
  TRAY().por_chave.clear();
}

}  // namespace principal
