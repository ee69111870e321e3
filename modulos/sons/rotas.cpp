// The sounds module's routes: the page's poll, the panel's list, upload, delete, save and test.
#include <functional>
#include <system_error>

#include "modulos/arquivo_modulo.hpp"
#include "modulos/sons/sons.hpp"
#include "nucleo/arquivos.hpp"
#include "nucleo/numeros.hpp"
#include "nucleo/texto.hpp"

namespace modulos::sons {

namespace fs = std::filesystem;

namespace {

const std::string TEXTO_TAMANHO = "O arquivo precisa ter até " + std::to_string(MAX_BYTES / 1048576) + " MB.";

// A missing key, an empty value and text that is not a number all give -1, which _dados answers
// with the current number and no sounds. That is how a page with no position yet learns where to
// start without replaying old plays.
long long desde_da_consulta(const Consulta& consulta) {
  auto it = consulta.find("desde");
  if (it == consulta.end() || it->second.empty()) return -1;
  return nucleo::ler_inteiro(it->second.front()).value_or(-1);
}

json erro_sons(const char* texto) { return json{{"ok", false}, {"erro", texto}}; }

// Every `som` equal to `nome` (or, with no name, naming no file) becomes empty: rules first or
// kinds first, as each route says.
void esvaziar_sons(json& cfg, bool regras_primeiro, const std::function<bool(const std::string&)>& apagar) {
  // Both lambdas read `som` as a string and throw on another type, so cfg must already have the
  // shape limpar_cfg gives.
  auto nas_regras = [&] {
    for (auto& r : cfg["regras"])
      if (apagar(r["som"].get<std::string>())) r["som"] = "";
  };
  auto nos_eventos = [&] {
    for (auto& e : cfg["eventos"])
      if (apagar(e["som"].get<std::string>())) e["som"] = "";
  };
  if (regras_primeiro) {
    nas_regras();
    nos_eventos();
  } else {
    nos_eventos();
    nas_regras();
  }
}

}  // namespace

std::optional<json> Modulo::api(const std::string& caminho, const Consulta& consulta) {
  if (caminho == "dados") return _dados(consulta);
  if (caminho == "lista") return _lista();
  return std::nullopt;
}

std::optional<json> Modulo::api_post(const std::string& caminho, const json& corpo_bruto) {
  // From here on the handlers can call find and contains without checking the type, because a body
  // that is not an object is replaced by corpo_vazio().
  const json& corpo = corpo_bruto.is_object() ? corpo_bruto : corpo_vazio();
  if (caminho == "enviar") return _enviar(corpo);
  if (caminho == "apagar") return _apagar(corpo);
  if (caminho == "salvar") return _salvar(corpo);
  if (caminho == "testar") return _testar(corpo);
  return std::nullopt;
}

json Modulo::_dados(const Consulta& consulta) {
  const long long desde = desde_da_consulta(consulta);
  json lista = json::array();
  // The number and the list are read under one lock, so the page never gets a `seq` ahead of the
  // plays it was sent.
  std::lock_guard g(lock_);
  // With seq_ at 5, desde=3 returns plays 4 and 5. With desde=12, a number kept from a run that
  // had counted further, the list is empty and the returned seq of 5 puts the page back in step.
  if (desde >= 0 && desde <= seq_)
    for (const auto& r : fila_)
      if (r["id"].get<long long>() > desde) lista.push_back(r);
  return json{{"ok", true}, {"seq", seq_}, {"sons", std::move(lista)}};
}

json Modulo::_lista() {
  // cfg() takes the lock only while it copies, and this method holds no lock of its own while the
  // folder is listed.
  const json copia = cfg();
  json eventos = json::array(), gatilhos = json::array();
  for (auto e : EVENTOS) eventos.push_back(e);
  for (auto g : GATILHOS) gatilhos.push_back(g);
  auto [lista, fora] = _lista_da_pasta();
  return json{{"ok", true},
              {"sons", std::move(lista)},
              {"fora", std::move(fora)},
              {"cfg", copia},
              {"url", _url()},
              {"eventos", std::move(eventos)},
              {"gatilhos", std::move(gatilhos)},
              {"max_regras", MAX_REGRAS},
              {"max_mb", MAX_BYTES / 1048576}};
}

json Modulo::_enviar(const json& corpo) {
  // Indexing a const json by a key it lacks is undefined, hence the contains test first.
  const json nome_dado = corpo.contains("nome") ? corpo["nome"] : json();
  const std::optional<std::string> nome = limpar_nome(nome_dado);
  if (!nome) return erro_sons("Use arquivos .mp3, .wav, .ogg ou .m4a.");
  // The text is read where it stands: an upload's is megabytes long.
  auto dados = corpo.find("dados");
  const std::optional<std::string> bytes = dados != corpo.end() && dados->is_string()
                                               ? ler_base64(dados->get_ref<const std::string&>())
                                               : ler_base64(texto_de_campo(corpo, "dados"));
  if (!bytes) return erro_sons("Não consegui ler o arquivo.");
  // The limit applies to the decoded bytes, not to the longer Base64 text. An empty file gets the
  // same answer as one that is too large.
  if (bytes->empty() || bytes->size() > MAX_BYTES) return json{{"ok", false}, {"erro", TEXTO_TAMANHO}};
  // Relies on limpar_nome returning a name with an extension: with no dot, rfind gives npos and
  // substr throws.
  const std::string ext = nome->substr(nome->rfind('.'));
  if (!_parece_audio(*bytes, ext)) return erro_sons("Esse arquivo não parece ser um áudio de verdade.");
  // Decoding and the content check are done before this point, so a large upload does not hold up
  // the page's poll. The count, the choice of name and the write stay under one lock, so two
  // uploads cannot take the same name.
  std::lock_guard g(lock_);
  if (sons().size() >= MAX_ARQUIVOS) return erro_sons("Limite de sons atingido. Apague algum antes.");
  const fs::path pasta_dados = caminho_.parent_path();
  nucleo::criar_pastas(pasta_dados, pasta_);  // a linked sound folder is refused, never written through
  const std::string raiz = nome->substr(0, nome->size() - ext.size());
  std::string escolhido = *nome;
  std::error_code ec;
  // If "gol.mp3" is taken, "gol_2.mp3" is tried, then "gol_3.mp3". The root is cut to 34 before
  // the suffix goes on, so a long name keeps its number and extension. symlink_status does not
  // follow links, so a link whose target is gone still counts as taken.
  for (int n = 2; fs::exists(fs::symlink_status(pasta_ / fs::u8path(escolhido), ec)); ++n)
    escolhido = nucleo::cortar(raiz, 34) + "_" + std::to_string(n) + ext;
  gravar_arquivo_modulo(pasta_ / fs::u8path(escolhido), *bytes, false, pasta_dados);
  return json{{"ok", true}, {"nome", escolhido}};
}

json Modulo::_apagar(const json& corpo) {
  const std::string nome = texto_de_campo(corpo, "nome");
  if (!_nome_valido(nome)) return erro_sons("Som inválido.");
  std::lock_guard g(lock_);
  std::error_code ec;
  // Only a regular file of the folder itself goes: never a folder, never through a linked folder.
  const fs::file_status st = fs::symlink_status(pasta_ / fs::u8path(nome), ec);
  bool apagado = false;
  if (!nucleo::eh_link(pasta_) && fs::is_regular_file(st)) {
    // A refused removal leaves `apagado` false, so the settings keep naming a sound that is still
    // on disk.
    try {
      apagado = nucleo::remover_entrada(pasta_ / fs::u8path(nome));
    } catch (const std::exception&) {
      // in use, no permission: the system refused
    }
  }
  if (!apagado) return erro_sons("Não achei esse som.");
  // Only `som` changes here, never a filter, so _preparar_regras is not needed.
  esvaziar_sons(cfg_, false, [&](const std::string& s) { return s == nome; });
  _gravar();
  return json{{"ok", true}};
}

json Modulo::_salvar(const json& corpo) {
  // Held from reading the old cfg_ to writing the file, so two saves cannot mix. The mutex is
  // recursive, which lets _preparar_regras and cfg() lock again inside.
  std::lock_guard g(lock_);
  json novo = limpar_cfg(corpo);
  auto r = corpo.find("regras");
  // Without a list of rules, the rules in force stay (the panel may send only the kinds); the same
  // for the kinds without an object of kinds.
  if (r == corpo.end() || !r->is_array()) novo["regras"] = cfg_["regras"];
  auto e = corpo.find("eventos");
  if (e == corpo.end() || !e->is_object()) novo["eventos"] = cfg_["eventos"];
  cfg_ = std::move(novo);
  // Must follow the assignment: regras_tocar pairs rules and filters by index, and old filters
  // would be matched against the new rules.
  _preparar_regras();
  // A rule or kind that names a file no longer there is saved with no sound instead of failing the
  // whole save. This runs before _gravar so that the file gets the corrected names.
  esvaziar_sons(cfg_, true, [&](const std::string& s) { return !s.empty() && !_existe(s); });
  _gravar();
  return json{{"ok", true}};
}

json Modulo::_testar(const json& corpo) {
  const std::string som = texto_de_campo(corpo, "som");
  auto v = corpo.find("volume");
  const double volume = v != corpo.end() && v->is_number() ? v->get<double>() : 80.0;
  // `som` is passed even when it is empty, so tocar refuses it instead of falling back to a kind's
  // own sound.
  if (tocar("teste", som, volume, true)) return json{{"ok", true}, {"erro", ""}};
  return json{{"ok", false}, {"erro", "Escolha um som que exista."}};
}

}  // namespace modulos::sons
