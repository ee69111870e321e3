// The actions editor on any file and any panel body: only the editor's own refusals come out,
// and every line outside the changed action stays as it was (the file's line ending and
// byte-order mark too). Input: the file's bytes, a NUL, then the body as JSON; the body's first
// byte picks save ("s") or remove (anything else).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "apoio/processo.hpp"
#include "nucleo/arquivos.hpp"
#include "nucleo/json.hpp"
#include "nucleo/texto.hpp"
#include "principal/acoes/acoes.hpp"
#include "principal/acoes_editor/blocos_acoes.hpp"
#include "principal/acoes_editor/copias_acoes.hpp"
#include "principal/acoes_editor/editor_acoes.hpp"
#include "principal/blocos/normalizar.hpp"
#include "principal/comum/pastas.hpp"
#include "principal/config/config.hpp"

namespace {

using Json = nlohmann::ordered_json;
using Linhas = std::vector<std::string>;

const char* const RECUSAS[] = {
    "a ação precisa de pelo menos um nome", "moedas negativas", "uma linha não pode começar com [ ]: ",
    "já existe uma ação para ", "essa ação mudou no arquivo; feche e abra o editor de novo",
    "não achei essa ação no arquivo", "valor de moedas inválido", "valor de segurar inválido", "posição inválida",
    "nomes não é uma lista", "linhas não é uma lista", "o corpo do pedido não é um objeto JSON"};

bool recusa_conhecida(const std::string& e) {
  for (const char* r : RECUSAS)
    if (e.rfind(r, 0) == 0) return true;
  return false;
}

bool comeca_com(const Linhas& todo, const Linhas& parte, std::size_t n) {
  if (todo.size() < n) return false;
  for (std::size_t i = 0; i < n; ++i)
    if (todo[i] != parte[i]) return false;
  return true;
}

bool termina_com(const Linhas& todo, const Linhas& parte, std::size_t desde) {
  std::size_t n = parte.size() - desde;
  if (todo.size() < n) return false;
  for (std::size_t i = 0; i < n; ++i)
    if (todo[todo.size() - n + i] != parte[desde + i]) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho) {
  static apoio::PastaTemporaria pasta;
  static bool pronto = [] {
    principal::definir_pastas(pasta.caminho(), pasta.caminho());
    principal::CFG().trocar(Json::object());
    return true;
  }();
  (void)pronto;
  std::string entrada(reinterpret_cast<const char*>(dados), tamanho);
  std::size_t nul = entrada.find('\0');
  std::string bytes = entrada.substr(0, nul);
  std::string corpo = nul == std::string::npos ? std::string() : entrada.substr(nul + 1);
  bool salvar = !corpo.empty() && corpo[0] == 's';
  Json d;
  try {
    d = nucleo::ler_json_limitado(salvar ? corpo.substr(1) : corpo, {65536, 16, 1000});
  } catch (...) {
    d = Json::object();
  }
  {
    std::ofstream f(principal::ACOES_PATH, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  principal::LeituraAcoes antes = principal::ler_linhas_acoes(bytes);
  auto blocos = principal::acoes_blocos(antes.linhas);
  std::string cab = d.is_object() && d.contains("cab_original") && d["cab_original"].is_string()
                        ? d["cab_original"].get<std::string>() : std::string();
  Json ordem = d.is_object() && d.contains("ordem") ? d["ordem"] : Json();
  try {
    if (salvar) principal::acoes_editor_salvar(d);
    else principal::acoes_editor_remover(cab, ordem);
  } catch (const std::exception& e) {
    if (!recusa_conhecida(e.what())) std::abort();
    if (nucleo::ler_bytes(principal::ACOES_PATH) != bytes) std::abort();  // a refusal changes nothing
    return 0;
  }
  // A file ending in a lone CR gets a line ending after it: that CR and the new LF then read as
  // one CRLF (the gift reader breaks the line at that CR either way).
  if (!bytes.empty() && bytes.back() == '\r') return 0;
  principal::LeituraAcoes depois = principal::ler_linhas_acoes(nucleo::ler_bytes(principal::ACOES_PATH));
  if (depois.bom != antes.bom || (depois.linhas.size() > 1 && depois.quebra != antes.quebra)) std::abort();
  // The editor ends the text with a line ending, written only when the last kept line does not
  // already end with one: a file that had none reads back with one more, empty, last line, and a
  // kept empty last line is that ending. Either reading is the lines the editor wrote.
  const Linhas& lido = depois.linhas;
  Linhas lido_sem_fim = lido;
  if (!lido_sem_fim.empty() && lido_sem_fim.back().empty()) lido_sem_fim.pop_back();
  // The untouched lines: everything before the action's banner (or its header, when saved in
  // place) and everything after its end; a new action keeps every line before it.
  if (salvar && cab.empty()) {
    if (!comeca_com(lido, antes.linhas, antes.linhas.size()) && !comeca_com(lido_sem_fim, antes.linhas, antes.linhas.size()))
      std::abort();
    // The gift reader finds the new action under its first name.
    principal::BlocoAcao nova = principal::acoes_blocos(depois.linhas).back();
    if (!principal::load_actions(principal::ACOES_PATH).achar(principal::norm(nova.nomes.front())) &&
        nucleo::utf8_valido(bytes))
      std::abort();
    return 0;
  }
  const principal::BlocoAcao* b = principal::_acao_achar(blocos, cab, ordem);
  if (!b) std::abort();
  std::size_t ini = salvar ? b->ini : b->pre_ini;
  auto intactas = [&](const Linhas& l) { return comeca_com(l, antes.linhas, ini) && termina_com(l, antes.linhas, b->fim); };
  if (!intactas(lido) && !intactas(lido_sem_fim)) std::abort();
  return 0;
}
