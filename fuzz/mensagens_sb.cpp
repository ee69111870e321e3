// The automatic-messages file and the Streamer.bot replies the client reads: any bytes as the file
// load without a crash into at most 50 clean records with distinct ids (each one a fixed point of
// the rules), and any reply gives the readers' bounded answers.
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <string_view>

#include "nucleo/json.hpp"
#include "nucleo/texto.hpp"
#include "programa/streamerbot/streamerbot_msgs.hpp"
#include "programa/streamerbot/streamerbot_ws.hpp"

namespace fs = std::filesystem;
namespace msgs = programa::streamerbot_msgs;
namespace sb = programa::streamerbot;

namespace {

const fs::path& pasta() {
  static const fs::path p = [] {
    fs::path d = fs::temp_directory_path() / ("fuzz-mensagens-sb-" + std::to_string(::getpid()));
    fs::create_directories(d);
    return d;
  }();
  return p;
}

// A record without its name: a name cut at 40 letters may end in a blank that the next reading
// trims, which is the rule (nothing is trimmed after the cut).
nucleo::json sem_nome(nucleo::json m) {
  if (m.is_object()) m.erase("nome");
  if (m.is_object() && m.contains("mensagens"))
    for (auto& x : m["mensagens"]) x.erase("nome");
  return m;
}

void conferir_arquivo(std::string_view bytes) {
  const fs::path arq = pasta() / "streamerbot_mensagens.json";
  for (const auto& e : fs::directory_iterator(pasta())) fs::remove_all(e.path());
  std::ofstream(arq, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  const auto [dados, aviso] = msgs::carregar(arq);
  const auto& lista = dados["mensagens"];
  if (dados["versao"] != 1 || !lista.is_array() || lista.size() > msgs::MAX_MENSAGENS) std::abort();
  std::set<std::string> ids;
  for (const auto& m : lista) {
    if (!ids.insert(m["id"].get<std::string>()).second) std::abort();
    if (sem_nome(msgs::normalizar(m, m["id"].get<std::string>())) != sem_nome(m)) std::abort();
    for (const auto& l : m["linhas"])
      if (nucleo::tamanho(l.get<std::string>()) > 500) std::abort();
  }
  // What was read writes back and reads again unchanged.
  msgs::salvar(arq, dados);
  if (sem_nome(msgs::carregar(arq).first) != sem_nome(dados)) std::abort();
}

void conferir_resposta(std::string_view texto) {
  const auto j = sb::json_objeto(texto);
  if (!j) return;
  (void)sb::e_hello(*j);
  if (nucleo::tamanho(sb::texto_erro(*j)) > 200) std::abort();
  (void)sb::nomes_das_acoes(*j);
  if (const auto p = sb::plataformas_conectadas(*j)) {
    if (!std::is_sorted(p->begin(), p->end()) || p->size() > 3) std::abort();
  }
  try {
    (void)msgs::normalizar(*j);
  } catch (const msgs::ErroValidacao&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t n) {
  const std::string_view bytes(reinterpret_cast<const char*>(dados), n);
  conferir_resposta(bytes);
  conferir_arquivo(bytes);
  return 0;
}
