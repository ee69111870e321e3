#include "programa/dados/cofre.hpp"

#include <chrono>
#include <fstream>
#include <stdexcept>
#include <system_error>

#include "nucleo/arquivos.hpp"
#include "nucleo/cripto.hpp"
#include "nucleo/hora.hpp"
#include "nucleo/json.hpp"
#include "nucleo/texto.hpp"
#include "plataforma/motivo.hpp"
#include "plataforma/arquivo_privado.hpp"
#include "programa/dados/caminhos.hpp"

namespace programa {

namespace fs = std::filesystem;

namespace {

// Fixed for good: changing either makes every existing vault of that kind unreadable.
constexpr std::string_view ENTROPIA = "Vantiro:cofre-LivePix/entropi";
constexpr std::string_view ROTULO = "LPX";
static_assert(ENTROPIA.size() == 29 && ROTULO.size() == 3);

constexpr std::string_view TIPO_SISTEMA = "dpapi1";
constexpr std::string_view TIPO_CHAVE = "hmac1";
constexpr std::size_t TAM_CHAVE = 32, TAM_NONCE = 16, TAM_TAG = 32;

const std::string ADULTERADO = "cofre do LivePix adulterado ou chave trocada";

struct ErroCofre : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The key stream: HMAC-SHA256(key, nonce || counter as 8 big-endian bytes), block after block.
std::string fluxo(std::string_view chave, std::string_view nonce, std::size_t n) {
  std::string saida;
  saida.reserve(n + 32);
  for (std::uint64_t i = 0; saida.size() < n; ++i) {
    std::string entrada(nonce);
    for (int b = 7; b >= 0; --b) entrada += static_cast<char>((i >> (8 * b)) & 0xff);
    saida += nucleo::hmac_sha256(chave, entrada);
  }
  saida.resize(n);
  return saida;
}

std::string combinar(std::string_view dados, std::string_view chave, std::string_view nonce) {
  std::string saida(dados);
  const std::string f = fluxo(chave, nonce, dados.size());
  for (std::size_t i = 0; i < saida.size(); ++i) saida[i] ^= f[i];
  return saida;
}

std::string etiqueta(std::string_view chave, std::string_view nonce, std::string_view cifrado) {
  std::string entrada(ROTULO);
  entrada += nonce;
  entrada += cifrado;
  return nucleo::hmac_sha256(chave, entrada);
}

// Largest vault or key file read: a few secrets, never megabytes.
constexpr std::uintmax_t MAX_COFRE = 1u << 20;

// One line, ", " between members and ": " after keys, non-ASCII characters as they are.
const nucleo::EstiloJson ESTILO_COFRE{-1, ", ", ": ", false, false, true};

}  // namespace

Cofre::Cofre(fs::path pasta, std::shared_ptr<plataforma::ProtecaoDados> protecao)
    : caminho_(pasta / NOME_COFRE),
      caminho_chave_(pasta / NOME_COFRE_CHAVE),
      protecao_(std::move(protecao)) {}

void Cofre::definir_aviso(Aviso aviso) {
  std::lock_guard t(trava_);
  aviso_ = std::move(aviso);
}

void Cofre::definir_observador(Observador observador) {
  std::lock_guard t(trava_);
  observador_ = std::move(observador);
}

std::string Cofre::chave_para_abrir() const {
  // Opening never makes a key: a new key could not open the vault anyway, and replacing the file
  // would lose the right key for good if it was only unreadable for a moment.
  std::error_code ec;
  if (!fs::is_regular_file(caminho_chave_, ec)) throw ErroCofre(ADULTERADO);
  std::string chave = nucleo::ler_bytes(caminho_chave_, MAX_COFRE);
  if (chave.size() != TAM_CHAVE) throw ErroCofre(ADULTERADO);
  return chave;
}

std::string Cofre::chave_para_gravar() {
  std::error_code ec;
  const auto estado = fs::status(caminho_chave_, ec);
  std::string chave;
  if (fs::exists(estado)) {
    // A key file that is there but unreadable may be the only key to the current vault: refuse
    // rather than replace it.
    if (!fs::is_regular_file(estado))
      throw fs::filesystem_error("a chave do cofre não é um arquivo", caminho_chave_,
                                 std::make_error_code(std::errc::is_a_directory));
    chave = nucleo::ler_bytes(caminho_chave_, MAX_COFRE);
  }
  if (chave.size() != TAM_CHAVE) {
    chave = nucleo::bytes_aleatorios(TAM_CHAVE);
    plataforma::gravar_arquivo_privado(caminho_chave_, chave);
  }
  return chave;
}

std::string Cofre::proteger(const std::string& dados) {
  if (protecao_) {
    try {
      return std::string(TIPO_SISTEMA) + ":" +
             nucleo::base64_codificar(protecao_->proteger(dados, ENTROPIA));
    } catch (const std::exception&) {
      // The system's protection is missing or refused: the key file serves instead.
    }
  }
  const std::string chave = chave_para_gravar();
  const std::string nonce = nucleo::bytes_aleatorios(TAM_NONCE);
  const std::string cifrado = combinar(dados, chave, nonce);
  return std::string(TIPO_CHAVE) + ":" +
         nucleo::base64_codificar(nonce + cifrado + etiqueta(chave, nonce, cifrado));
}

std::string Cofre::abrir(std::string_view texto) {
  const std::string limpo = nucleo::strip(texto);
  const auto dois_pontos = limpo.find(':');
  const std::string tipo = limpo.substr(0, dois_pontos);
  const std::string resto = dois_pontos == std::string::npos ? "" : limpo.substr(dois_pontos + 1);
  const std::string corpo = nucleo::base64_decodificar(resto);
  if (tipo == TIPO_SISTEMA) {
    if (!protecao_) throw ErroCofre("proteção de dados do sistema indisponível");
    return protecao_->desproteger(corpo, ENTROPIA);
  }
  if (tipo == TIPO_CHAVE) {
    const std::string chave = chave_para_abrir();
    if (corpo.size() < TAM_NONCE + TAM_TAG) throw ErroCofre(ADULTERADO);
    const std::string_view c(corpo);
    const auto nonce = c.substr(0, TAM_NONCE);
    const auto cifrado = c.substr(TAM_NONCE, c.size() - TAM_NONCE - TAM_TAG);
    const auto tag = c.substr(c.size() - TAM_TAG);
    if (!nucleo::iguais_tempo_constante(etiqueta(chave, nonce, cifrado), tag))
      throw ErroCofre(ADULTERADO);
    return combinar(cifrado, chave, nonce);
  }
  throw ErroCofre("formato de cofre desconhecido");
}

nlohmann::ordered_json Cofre::ler() {
  std::string problema;
  Aviso aviso;
  Observador observador;
  nlohmann::ordered_json resultado = nlohmann::ordered_json::object();
  {
    std::lock_guard t(trava_);
    if (dados_) return *dados_;
    std::error_code ec;
    if (fs::exists(caminho_, ec)) {
      try {
        const std::string texto = nucleo::ler_bytes(caminho_, MAX_COFRE);
        for (unsigned char c : texto)
          if (c >= 0x80) throw ErroCofre("o cofre tem caracteres fora do ASCII");
        auto lido = nucleo::ler_json_limitado(abrir(texto), {MAX_COFRE});
        if (lido.is_object()) resultado = std::move(lido);
      } catch (const std::exception&) {
        problema = plataforma::motivo_atual();
        quebrado_ = true;
      }
    }
    dados_ = resultado;
    aviso = aviso_;
    observador = observador_;
  }
  // Outside the lock: the hooks write to the diary and must not wait on the vault.
  if (observador) observador(resultado);
  if (!problema.empty() && aviso)
    aviso("não consegui abrir o cofre do LivePix (" + problema +
          "). Informe o Client Secret de novo.");
  return resultado;
}

void Cofre::gravar(const nlohmann::ordered_json& dados) {
  if (!dados.is_object()) throw std::invalid_argument("o cofre guarda só um objeto JSON");
  // Whether the vault on disk opens must be known before anything replaces it.
  if (!lido()) ler();
  Observador observador;
  {
    std::lock_guard t(trava_);
    if (quebrado_) {
      const std::string sufixo =
          ".quebrado-" + nucleo::formatar_hora(std::chrono::system_clock::now(), "%Y%m%d-%H%M%S");
      for (const fs::path& p : {caminho_, caminho_chave_}) {
        std::error_code ec;
        if (!fs::exists(p, ec)) continue;
        fs::rename(p, fs::path(p.string() + sufixo));  // a failure leaves the broken vault whole
      }
      quebrado_ = false;
    }
    if (dados.empty()) {
      std::error_code ec;
      fs::remove(caminho_, ec);
      fs::remove(caminho_chave_, ec);
    } else {
      plataforma::gravar_arquivo_privado(caminho_, proteger(nucleo::dumps(dados, ESTILO_COFRE)));
    }
    dados_ = dados;
    observador = observador_;
  }
  if (observador) observador(dados);
}

bool Cofre::lido() const {
  std::lock_guard t(trava_);
  return dados_.has_value();
}

std::string Cofre::modo() const {
  // Asked by every panel snapshot: the missing vault (the rule without LivePix) is seen without an
  // exception, and only the head that names the format is read.
  static constexpr std::string_view MARCA = "hmac1:";
  std::error_code ec;
  if (!fs::is_regular_file(caminho_, ec)) return "windows";
  const auto tamanho = fs::file_size(caminho_, ec);
  if (ec || tamanho > MAX_COFRE) return "windows";
  try {
    if (nucleo::ler_inicio(caminho_, MARCA.size()) == MARCA) return "arquivo";
  } catch (const nucleo::ErroArquivo&) {
  }
  return "windows";
}

Cofre& COFRE() {
  static Cofre& cofre = [] () -> Cofre& {
    static Cofre c([] {
      try {
        return pasta_dados();
      } catch (const std::exception&) {
        return pasta_programa();
      }
    }());
    c.definir_aviso([](const std::string& m) { aviso_cofre(m); });
    c.definir_observador([](const nlohmann::ordered_json& d) { segredos_do_cofre(d); });
    return c;
  }();
  return cofre;
}

nlohmann::ordered_json cofre_ler() { return COFRE().ler(); }
void cofre_gravar(const nlohmann::ordered_json& dados) { COFRE().gravar(dados); }
std::string cofre_modo() { return COFRE().modo(); }

}  // namespace programa
