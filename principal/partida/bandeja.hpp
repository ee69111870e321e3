// The program's icon in the notification area: its menu, its live tooltip and the balloon
// notices, which a throttle keeps rare (one every 4 s, one per subject every 25 s).
#pragma once
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include <memory>
#include <vector>

#include <nlohmann/json.hpp>

#include "nucleo/gancho.hpp"
#include "plataforma/bandeja.hpp"
#include "programa/janelas/bandeja_menu.hpp"

namespace principal {

// What the icon reaches outside itself; the start-up fills it, tests replace any part.
struct DependenciasBandeja {
  plataforma::FabricaIcone fabrica;           // empty: the system's icons
  std::function<std::string()> indisponivel;  // empty: the system's answer
  std::filesystem::path base_dir;             // "Abrir a pasta do programa"
  std::filesystem::path log_path;             // "Abrir o registro.txt"
  bool sem_janela = false;                    // no console: problem line, welcome notice
  // The PC panel's address ("" while none listens) and its opening: hooks of the panel.
  nucleo::Gancho<std::string()> painel_url{"painel_url", "painel"};
  std::function<std::string()> painel_modo;   // the settings' `painel_modo` as stored
  nucleo::Gancho<void(const std::string& modo)> painel_abrir{"painel_abrir", "celular_janelas"};
  std::function<void(const std::string& caminho)> abrir;  // empty: the desktop's opener
  std::function<void()> sair;                 // posts the console command "sair" to the loop
  std::function<void(double segundos)> esperar;  // pause between refused attempts; empty: sleep
  double atraso_boas_vindas = 3.0;
  // The settings (`bandeja_moderna`, `painel_modo`), read when an icon is made; empty: none.
  std::function<std::shared_ptr<const nlohmann::ordered_json>()> cfg;
  // The menu card; empty members take programa::bandeja_menu's.
  struct Cartao {
    std::function<bool()> disponivel;
    // Makes a card from its items, state line and failure notice; returns its `mostrar`.
    std::function<std::function<bool()>(std::function<std::vector<programa::bandeja_menu::ItemCartao>()>,
                                        std::function<std::string()>, std::function<void()>)>
        criar;
    std::function<bool(plataforma::Icone&, std::function<bool()>)> ligar;
  } cartao;
};

// Starts the icon on its own thread "bandeja" and returns at once.
void bandeja_iniciar(DependenciasBandeja d);
// The tooltip from the live check's pair.
void bandeja_atualizar(bool ao_vivo, double segundos);
// One notice, shown at once or dropped. Without a `chave`, the text is the subject.
void bandeja_aviso(std::string_view texto, bool sempre = false, std::string_view chave = {});
// Removes the icon (the closing lines' first step).
void bandeja_parar();

// The tray's picture: `icone.ico` of the program folder, else the plain dark square (64 × 64,
// #1E1E22, opaque).
plataforma::ImagemIcone imagem_da_bandeja(const std::filesystem::path& base_dir);

// The tooltip text for the pair.
std::string texto_dica(bool ao_vivo, double segundos);

// Tests: the icon running now (nullptr: none), and a fresh record.
plataforma::Icone* bandeja_icone();
void bandeja_zerar();

}  // namespace principal
