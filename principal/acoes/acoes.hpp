// The actions file (`acoes_presentes.txt`): the streamer's blocks of game command lines, read
// afresh at every lookup so that an edit counts at the next gift.
#pragma once
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "nucleo/gancho.hpp"

namespace principal {

struct Opcao {
  double peso = 1.0;  // never below 0
  std::string nome;   // the label, "opção N" when none was written
  std::vector<std::string> linhas;
};

struct Acao {
  std::string nome;
  std::vector<std::string> linhas;
  bool repetir = false;
  std::vector<Opcao> opcoes;
  std::vector<std::string> apelidos;
  double segurar_fila = 0.0;
  std::vector<std::string> _nomes;  // every header name, in order; only for the keys
  std::optional<std::int64_t> moedas;
  std::optional<bool> so_moedas;
  std::optional<std::string> rotulo;
  std::optional<std::string> modo;
};

// Ordered map from key to a shared record: several keys (name and aliases) reach one record.
// Setting a key that exists replaces the record in its place; new keys go to the end.
class MapaAcoes {
 public:
  using Entrada = std::pair<std::string, std::shared_ptr<Acao>>;

  void definir(const std::string& chave, std::shared_ptr<Acao> acao);
  std::shared_ptr<Acao> achar(const std::string& chave) const;
  bool vazio() const { return entradas_.empty(); }
  std::size_t tamanho() const { return entradas_.size(); }
  const std::vector<Entrada>& entradas() const { return entradas_; }
  auto begin() const { return entradas_.begin(); }
  auto end() const { return entradas_.end(); }

 private:
  std::vector<Entrada> entradas_;
  std::unordered_map<std::string, std::size_t> indice_;
};

// Parses the lines of a whole file, or of one action's text as the editor's test builds it.
MapaAcoes acoes_de_linhas(const std::vector<std::string>& linhas);

// Warns once per version of the file, naming its lines (as an editor numbers them) that are not
// UTF-8; nothing when all are. Every reader that goes on with U+FFFD in their place (the loader,
// the migrations that rewrite the file) says it the same way.
void avisar_se_nao_utf8(const std::filesystem::path& arquivo, const std::string& conteudo);

// Largest actions file read: a streamer's list is kilobytes; past this it is no list.
inline constexpr std::uintmax_t LIMITE_ACOES = 8u << 20;

// Reads the file at `arquivo` (the path `acoes_arquivo` gives). Missing file: an empty map, quietly.
// Unreadable or not UTF-8: an empty map and a warning, written once per version of the file.
MapaAcoes load_actions(const std::filesystem::path& arquivo);
// The same file read, its actions shared and read-only (the records of the last read when the bytes
// are the same): for a lookup that copies only the record it takes.
std::shared_ptr<const MapaAcoes> acoes_lidas(const std::filesystem::path& arquivo);
// Whether some action is bound to a chat mode (acoes_do_modo then builds another table).
bool tem_acoes_de_modo(const MapaAcoes& acoes);

// The game edition the settings name: "bedrock" when `minecraft_edicao` reads exactly so (as
// lower-case text), else "java".
std::string edicao_minecraft(const nlohmann::ordered_json& cfg);

// The actions file in use: the Bedrock list while the edition is Bedrock, else the Java one. A
// missing Bedrock list is first made from the Java one by the actions editor (its hook); while no
// Bedrock list exists, the Java list serves.
std::filesystem::path acoes_arquivo(const nlohmann::ordered_json& cfg, const std::filesystem::path& java,
                                    const std::filesystem::path& bedrock);

// The edition the actions editor points every file operation at on this thread ("java",
// "bedrock" or empty: the configured one). Only the loop sets it, around one editor call.
std::string& _acoes_ed_forcar();

// What the actions editor shares with this reader, so the two always agree on a line: the text
// between a header's brackets (`linha` trimmed; none when it is no header), the names of a
// header, and the three directives the editor reads (`linha` trimmed; none when it is not one).
std::optional<std::string> dentro_do_cabecalho(std::string_view linha);
std::vector<std::string> nomes_do_cabecalho(std::string_view dentro);
std::optional<std::int64_t> diretiva_moedas(std::string_view linha);
std::optional<double> diretiva_segurar(std::string_view linha);
bool diretiva_repetir(std::string_view linha);

// Makes the Bedrock list from the Java list when it does not exist yet (the actions editor's).
inline nucleo::Gancho<void(const std::filesystem::path& java, const std::filesystem::path& bedrock)>
    acoes_bedrock_criar{"acoes_bedrock_criar", "acoes_editor"};

// One console line for each command line of the map that the action runner will refuse (a
// viewer's or donor's text where the game reads the command word), naming the action and the line;
// each action once, whatever number of keys reach it.
std::vector<std::string> avisos_linhas_recusadas(const MapaAcoes& mapa);

// The name shown to people: `rotulo` when set and not empty, else `nome`; trimmed.
std::string nome_da_acao(const Acao& acao);


// The actions that count in the configured chat mode: blocks of that mode take the place of the
// plain block of the same name; blocks of other modes are left out.
MapaAcoes acoes_do_modo(const nlohmann::ordered_json& cfg, const MapaAcoes& acoes);

}  // namespace principal
