// The Bedrock card's routes: state and pack (GET); test, edition, disconnect, approvals, new code
// and the add-on for this PC (POST, on the loop). The calls that wait on the game run on threads
// of their own, so the loop never waits for it.
#include <filesystem>

#include "modulos/bedrock/bedrock.hpp"
#include "plataforma/motivo.hpp"
#include "nucleo/arquivos.hpp"
#include "nucleo/cripto.hpp"
#include "nucleo/falha.hpp"
#include "nucleo/json.hpp"
#include "nucleo/numeros.hpp"
#include "nucleo/relogio.hpp"
#include "nucleo/threads.hpp"
#include "programa/bedrock/ponte/bedrock_addon.hpp"
#include "programa/dados/zip_memoria.hpp"

namespace modulos::bedrock {

namespace fs = std::filesystem;

namespace {

constexpr const char* NOME_PACOTE = "Vantiro-Bedrock.mcpack";

std::string campo(const json& corpo, const char* chave) {
  if (!corpo.is_object()) return "";
  auto it = corpo.find(chave);
  if (it == corpo.end() || !nucleo::verdadeiro(*it)) return "";
  return it->is_string() ? it->get<std::string>() : nucleo::str_python(*it);
}

}  // namespace

fs::path _pasta_downloads(const fs::path& home) {
  for (const fs::path& p : {home / "Downloads", home / fs::u8path("Transferências"), home}) {
    std::error_code ec;
    if (fs::is_directory(p, ec)) return p;
  }
  return home;
}

std::string _mcpack(const std::string& addon) {
  programa::FalhasZip falhas;
  falhas.danificado = "o add-on do Bedrock está danificado";
  falhas.montar = "não consegui montar o pacote do Bedrock";
  falhas.ler_montado = "não consegui ler o pacote do Bedrock";
  programa::ZipLido lido(falhas);
  if (!lido.abrir(addon)) falhas.falhar(falhas.danificado);
  programa::ZipNovo novo(falhas);
  for (const auto& e : lido.entradas(true)) {
    const auto barra = e.nome.find('/');
    const std::string nome = barra == std::string::npos ? e.nome : e.nome.substr(barra + 1);
    if (nome.empty() || nome.back() == '/') continue;
    novo.adicionar(nome, lido.ler(e));
  }
  return novo.fechar();
}

std::optional<json> Modulo::api(const std::string& caminho, const Consulta&) {
  if (caminho == "estado") {
    json r = *estado();
    r["ok"] = true;
    return r;
  }
  if (caminho == "pacote")
    return json{{"ok", true}, {"nome", NOME_PACOTE}, {"b64", nucleo::base64_codificar(_mcpack(deps_.addon()))}};
  return std::nullopt;
}

std::optional<json> Modulo::api_post(const std::string& caminho, const json& corpo) {
  if (caminho == "testar") {
    if (!p_->ativo()) return json{{"ok", false}, {"erro", "nao_conectado"}};
    comp_->trocar({nucleo::relogio().parede(), std::nullopt});
    // The thread keeps what it needs alive by itself; it outlives nothing of the module.
    nucleo::iniciar_thread("bedrock-testar", [p = p_, comp = comp_] {
      bool ok = false;
      try {
        ok = p->testar();
      } catch (...) {
      }
      comp->trocar({nucleo::relogio().parede(), ok});
    }).detach();
    return json{{"ok", true}};
  }
  if (caminho == "edicao") {
    const std::string ed = campo(corpo, "ed");
    if (ed != "java" && ed != "bedrock") return json{{"ok", false}};
    ctx_.gravar_config([&](json& c) { c["minecraft_edicao"] = ed; });
    ctx_.diario("BEDROCK", std::string("Minecraft em uso: ") + (ed == "bedrock" ? "Bedrock" : "Java"), false);
    // The bridge follows the choice: its port is open only while Bedrock is in use.
    if (ed == "bedrock") abrir_porta();
    else p_->parar();
    _mudou();
    return json{{"ok", true}, {"edicao", ed}};
  }
  if (caminho == "desconectar") {
    // Nothing to end: the card says so instead of waiting on a disconnection that never comes.
    if (!p_->ativo()) return json{{"ok", true}, {"msg", "Nenhum Minecraft Bedrock estava conectado."}};
    nucleo::iniciar_thread("bedrock-desligar", [p = p_] { p->desconectar(); }).detach();
    return json{{"ok", true}};
  }
  if (caminho == "permitir" || caminho == "recusar") {
    const std::string ip = campo(corpo, "ip");
    const bool ok = caminho == "permitir" ? p_->permitir(ip) : p_->recusar(ip);
    _mudou();
    return json{{"ok", ok}};
  }
  if (caminho == "novo_codigo") {
    p_->esquecer_aparelhos();
    const std::string codigo = p_->codigo();
    {
      std::lock_guard g(m_);
      salvos_ = std::vector<std::string>{};
      codigo_ = codigo;
    }
    ctx_.gravar_config([&](json& c) {
      c["bedrock_codigo"] = codigo;
      c["bedrock_aparelhos"] = json::array();
    });
    return json{{"ok", true}, {"codigo", codigo}};
  }
  if (caminho == "instalar_pc") {
    const fs::path arquivo = _pasta_downloads(deps_.pasta_pessoal()) / programa::bedrock_addon::NOME;
    try {
      deps_.salvar_addon(arquivo);
    } catch (const std::exception&) {
      return json{{"ok", false}, {"erro", plataforma::motivo_atual()}};
    }
    bool aberto = false;
    try {
      aberto = deps_.abrir && deps_.abrir(nucleo::texto_do_caminho(arquivo));
    } catch (...) {
      (void)falha_do_modulo();  // opening it is a courtesy
    }
    json r{{"ok", true}, {"arquivo", nucleo::texto_do_caminho(arquivo)}};
    // The card's own words say it was opened in the game: when no opener started, it says where
    // the file is instead.
    if (!aberto)
      r["msg"] = "O complemento foi salvo em " + nucleo::texto_do_caminho(arquivo) +
                 ", mas não consegui abrir no Minecraft: abra esse arquivo com dois cliques.";
    return r;
  }
  return std::nullopt;
}

}  // namespace modulos::bedrock
