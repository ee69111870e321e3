#include "atualizador/troca.hpp"

#include <chrono>
#include <system_error>

#include "atualizador/guardada.hpp"
#include "nucleo/arquivos.hpp"
#include "nucleo/cripto.hpp"
#include "nucleo/json.hpp"
#include "nucleo/texto.hpp"
#include "plataforma/processo_atual.hpp"
#include "plataforma/trava_arquivo.hpp"
#include "programa/atualizacao/integridade.hpp"

namespace atualizador {

namespace {

fs::path exe_trocador_em(const fs::path& programa) {
  return programa / fs::u8path(std::string(PASTA_TROCADOR)) / fs::u8path(std::string(EXE_TROCADOR));
}

void apagar_sem_falha(const fs::path& p) {
  std::error_code ec;
  fs::remove(p, ec);
}

// The service file's layout: one member a line indented by one blank, CR LF line ends, UTF-8 as
// it is, no line end after the closing brace.
std::string texto_servico(const json& registro) {
  const std::string lf = json_registro(registro);
  std::string r;
  for (char c : lf) {
    if (c == '\n') r += '\r';
    r += c;
  }
  return r;
}

// A request for this version older than the swapper's wait for it (see voltar_sem_sinal).
bool pedido_sem_trocador(const fs::path& at, const std::string& versao_atual) {
  const fs::path pedido = at / fs::u8path(std::string(ARQ_CONFIRMAR));
  if (!nucleo::arquivo_real(pedido)) return false;
  const json j = ler_json_sem_bom(pedido, 64u << 10);
  if (!j.is_object() || !j.contains("versao") || texto_de(j["versao"]) != versao_atual) return false;
  const auto idade = fs::file_time_type::clock::now() - fs::last_write_time(pedido);
  return idade > std::chrono::duration_cast<fs::file_time_type::duration>(std::chrono::duration<double>(ESPERA_SINAL_S));
}

}  // namespace

void copiar_pasta(const fs::path& origem, const fs::path& destino) {
  if (!fs::create_directory(destino))
    throw nucleo::ErroArquivo("a pasta " + nucleo::texto_do_caminho(destino) + " já existe",
                              std::make_error_code(std::errc::file_exists), destino);
  for (const auto& e : fs::directory_iterator(origem)) {
    const auto st = e.symlink_status();
    const fs::path alvo = destino / e.path().filename();
    if (fs::is_directory(st)) {
      copiar_pasta(e.path(), alvo);
    } else if (fs::is_regular_file(st)) {
      nucleo::copiar_com_datas(e.path(), alvo);
      fs::permissions(alvo, st.permissions());
    }
  }
}

std::vector<std::string> _servico_troca(const fs::path& alvo, const fs::path& nova, const fs::path& anterior,
                                        const fs::path& at, const std::string& confirmar_versao) {
  std::error_code ec;
  const fs::path origem = fs::is_regular_file(exe_trocador_em(nova), ec) ? nova / fs::u8path(std::string(PASTA_TROCADOR))
                                                                          : alvo / fs::u8path(std::string(PASTA_TROCADOR));
  if (!fs::is_regular_file(origem / fs::u8path(std::string(EXE_TROCADOR)), ec))
    throw ErroAtualizacao("falta o trocador (" + std::string(EXE_TROCADOR) + ") no programa; atualização recusada",
                          "troca");
  const fs::path em_uso = at / "trocador-em-uso";
  _rmtree(em_uso);
  copiar_pasta(origem, em_uso);

  json r = json::object();
  r["alvo"] = nucleo::texto_do_caminho(alvo);
  r["nova"] = nucleo::texto_do_caminho(nova);
  r["anterior"] = nucleo::texto_do_caminho(anterior);
  r["relancar"] = nucleo::texto_do_caminho(alvo / fs::u8path(std::string(EXE_PRINCIPAL)));
  r["marcador"] = "";
  r["log"] = nucleo::texto_do_caminho(at / "trocador.log");
  r["esperar_pid"] = plataforma::id_do_processo();
  apagar_sem_falha(at / fs::u8path(std::string(ARQ_CONFIRMAR)));
  apagar_sem_falha(at / fs::u8path(std::string(ARQ_CONFIRMADO)));
  if (!confirmar_versao.empty()) {
    r["confirmacao"] = nucleo::texto_do_caminho(at / fs::u8path(std::string(ARQ_CONFIRMADO)));
    r["confirmar_versao"] = confirmar_versao;
    gravar_arquivo(at / fs::u8path(std::string(ARQ_CONFIRMAR)), nucleo::dumps(json{{"versao", confirmar_versao}}));
  }
  const fs::path servico = at / "servico.json";
  const std::string texto = texto_servico(r);
  gravar_arquivo(servico, texto);
  return {nucleo::texto_do_caminho(em_uso / fs::u8path(std::string(EXE_TROCADOR))), nucleo::texto_do_caminho(servico),
          std::string(ARG_HASH_SERVICO) + nucleo::hex(nucleo::sha256(texto))};
}

void conferir_troca(const std::vector<std::string>& comando, std::string_view publica) {
  auto recusa = [](const std::string& motivo) {
    throw ErroAtualizacao("o trocador ou suas instruções não conferem (" + motivo + "); troca cancelada", "troca");
  };
  if (comando.size() != 3 || !comando[2].starts_with(ARG_HASH_SERVICO)) recusa("comando de troca incompleto");
  if (publica.size() != 32) recusa("este programa não tem a chave para conferir o trocador");
  const fs::path servico = fs::u8path(comando[1]);
  const fs::path at = servico.parent_path();
  if (fs::u8path(comando[0]) != at / "trocador-em-uso" / fs::u8path(std::string(EXE_TROCADOR)))
    recusa("o trocador não está na pasta da troca");
  std::string texto;
  try {
    if (!nucleo::arquivo_real(servico)) recusa("servico.json sumiu ou virou um link");
    texto = nucleo::ler_bytes(servico, 1u << 20);
  } catch (const nucleo::ErroArquivo&) {
    recusa("não consegui ler servico.json");
  }
  if (std::string(ARG_HASH_SERVICO) + nucleo::hex(nucleo::sha256(texto)) != comando[2])
    recusa("servico.json mudou depois de escrito");
  // The text is the one written above: its folders are the engine's own.
  json r;
  try {
    r = nucleo::ler_json_limitado(texto);
  } catch (const std::exception&) {
    recusa("servico.json ilegível");
  }
  if (!r.is_object()) recusa("servico.json ilegível");
  const fs::path nova = fs::u8path(texto_de(r.value("nova", json()))), alvo = fs::u8path(texto_de(r.value("alvo", json())));
  std::error_code ec;
  const fs::path origem = fs::is_regular_file(exe_trocador_em(nova), ec) ? nova : alvo;
  const fs::path em_uso = at / "trocador-em-uso";
  // The kept folder: the install's record of it decides alone when there is one, as for the undo.
  std::optional<json> identidade;
  if (origem.lexically_normal() == (at / "anterior").lexically_normal()) {
    try {
      identidade = identidade_guardada(at / "historico", ler_json_sem_bom(at / "historico" / "ultima.json"));
    } catch (const nucleo::ErroArquivo&) {
    } catch (const nucleo::ErroJson&) {
    }
  }
  if (identidade) {
    const auto p = programa::integridade::diferencas_da_copia(*identidade, PASTA_TROCADOR, em_uso);
    if (!p.empty()) recusa(nucleo::cortar(p.front(), 120));
  } else {
    const auto v = programa::integridade::verificar_copia_exe(origem, PASTA_TROCADOR, em_uso, publica);
    if (!v.ok) recusa(v.problemas.empty() ? std::string("lista assinada") : nucleo::cortar(v.problemas.front(), 120));
  }
  // The folder the swap puts in the program's place, looked at again now (it lies in the data
  // folder, and seconds passed since it was checked): the kept version as the undo proves it, a
  // staged one by its signed list and the version it was staged as.
  const fs::path normal = nova.lexically_normal();
  if (normal == (at / "anterior").lexically_normal()) {
    json ultima;
    try {
      ultima = ler_json_sem_bom(at / "historico" / "ultima.json");
    } catch (const std::exception&) {
      recusa("sem o registro da última atualização");
    }
    if (const std::string motivo = recusa_da_anterior(at / "historico", nova, ultima, publica); !motivo.empty())
      recusa(motivo);
  } else if (normal == (at / "nova").lexically_normal()) {
    const auto n = programa::integridade::verificar_integridade_exe(nova, publica);
    if (!n.ok)
      recusa("a versão nova: " + (n.problemas.empty() ? std::string("lista assinada") : nucleo::cortar(n.problemas.front(), 120)));
    const std::string esperada = texto_de(r.value("confirmar_versao", json()));
    if (!esperada.empty() && n.versao != esperada)
      recusa("a versão nova é a " + n.versao + ", e não a " + esperada);
  }
}

bool confirmar_atualizacao(const std::string& versao_atual) {
  try {
    const fs::path at = pasta_atualizacao();
    const fs::path pedido = at / fs::u8path(std::string(ARQ_CONFIRMAR));
    if (!nucleo::arquivo_real(pedido)) return false;
    if (pedido_sem_trocador(at, versao_atual)) {
      // Only a running swapper holds the lock: free, nobody reads the answer.
      const auto trava = plataforma::tentar_travar(at / ".trava");
      if (trava.estado != plataforma::EstadoTrava::ocupada) return false;
    }
    const json j = ler_json_sem_bom(pedido, 64u << 10);
    if (!j.is_object() || !j.contains("versao")) return false;
    if (texto_de(j["versao"]) != versao_atual) return false;
    gravar_arquivo(at / fs::u8path(std::string(ARQ_CONFIRMADO)), versao_atual);
    return fs::remove(pedido);
  } catch (...) {
    return false;
  }
}

VoltaSemSinal voltar_sem_sinal(const fs::path& base, const std::string& versao_atual, std::string_view publica) {
  VoltaSemSinal r;
  fs::path at;
  try {
    at = pasta_atualizacao();
    if (!pedido_sem_trocador(at, versao_atual)) return r;
    const auto trava = plataforma::tentar_travar(at / ".trava");
    if (trava.estado == plataforma::EstadoTrava::ocupada) return r;
  } catch (...) {
    return r;
  }
  try {
    std::error_code ec;
    json ultima;
    try {
      ultima = ler_json_sem_bom(_pasta_backups(base) / "ultima.json");
    } catch (const std::exception&) {
    }
    if (!fs::is_regular_file(at / "anterior" / fs::u8path(std::string(EXE_PRINCIPAL)), ec)) {
      r.erro = "a versão anterior não está mais guardada";
    } else if (!ultima.is_object() || texto_de(ultima.value("para", json())) != versao_atual) {
      r.erro = "o registro da última atualização não é o da versão " + versao_atual;
    } else {
      r.erro = recusa_da_anterior(_pasta_backups(base), at / "anterior", ultima, publica);
    }
    if (r.erro.empty()) {
      // The hand-over deletes the request: this happens once.
      auto cmd = _servico_troca(fs::absolute(base), at / "anterior", at / "anterior-falhou", at);
      conferir_troca(cmd, publica);
      r.trocar = std::move(cmd);
      return r;
    }
  } catch (const ErroAtualizacao& e) {
    r.erro = e.what();
  } catch (const std::exception& e) {
    r.erro = "erro inesperado (" + tipo_e_texto(e) + ")";
  }
  // Nothing is handed over: the request goes all the same, so that only this start tells it.
  apagar_sem_falha(at / fs::u8path(std::string(ARQ_CONFIRMAR)));
  apagar_sem_falha(at / "servico.json");
  return r;
}

}  // namespace atualizador
