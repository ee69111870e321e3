#include "programa/dados/caixa_preta.hpp"

#include <algorithm>
#include <limits>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <system_error>

#include "nucleo/arquivos.hpp"
#include "nucleo/json.hpp"
#include "nucleo/numeros.hpp"
#include "nucleo/relogio.hpp"
#include "nucleo/texto.hpp"

namespace programa {

namespace fs = std::filesystem;
using nlohmann::ordered_json;

namespace {

constexpr std::string_view PALAVRAS_SEGREDO[] = {"token", "secret",  "senha",  "password",     "chave",
                                                  "key",   "sessao", "code", "authorization"};
constexpr std::uintmax_t MAX_LEITURA = 200000;
constexpr std::size_t MAX_LIDOS = 300;
constexpr std::size_t MAX_LINHA_TEXTO = 240;
// One file line: ", " between members, ": " after keys, non-ASCII as is, NaN and Infinity bare.
const nucleo::EstiloJson ESTILO_LINHA{-1, ", ", ": ", false, false, true};

double agora_na_parede() { return nucleo::relogio().parede(); }

bool parece_segredo(const std::string& nome) {
  std::string baixo = nome;
  for (auto& c : baixo) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return std::any_of(std::begin(PALAVRAS_SEGREDO), std::end(PALAVRAS_SEGREDO),
                     [&](std::string_view p) { return baixo.find(p) != std::string::npos; });
}

double tempo_de(const ordered_json& item) {
  const auto it = item.find("t");
  if (it == item.end()) return 0;
  // A time that is not a number counts as missing, like a line that does not parse.
  return it->is_number() ? it->get<double>() : 0;
}

fs::path numerado(const fs::path& arq, int i) {
  fs::path p = arq;
  p += "." + std::to_string(i);
  return p;
}

}  // namespace

ordered_json _valor(const ordered_json& v) {
  switch (v.type()) {
    case ordered_json::value_t::null:
    case ordered_json::value_t::boolean:
    case ordered_json::value_t::number_integer:
    case ordered_json::value_t::number_unsigned:
    case ordered_json::value_t::number_float:
      return v;
    case ordered_json::value_t::string: {
      std::string s = v.get<std::string>();
      for (auto& c : s)
        if (static_cast<unsigned char>(c) < 0x20) c = ' ';
      return nucleo::cortar(s, CaixaPreta::MAX_TEXTO);
    }
    case ordered_json::value_t::array:
      return "list";
    case ordered_json::value_t::object:
      return "dict";
    case ordered_json::value_t::binary:
      return "bytes";
    default:
      return "?";
  }
}

CaixaPreta::CaixaPreta(const fs::path& pasta, long long tamanho, std::uintmax_t limite_arquivo)
    : capacidade_(static_cast<std::size_t>(std::max(10LL, tamanho))),
      arq_(pasta.empty() ? fs::path() : pasta / "registros" / "caixa-preta.jsonl"),
      limite_arquivo_(limite_arquivo),
      // On the grid of the items' times: each item of this recorder, rounded to 2 decimals, is at
      // or after it.
      criada_(std::floor(agora_na_parede() * 100) / 100) {}

void CaixaPreta::marcar(std::string_view tipo, const std::vector<Campo>& dados) noexcept {
  try {
    ordered_json item = ordered_json::object();
    item["t"] = nucleo::arredondar(agora_na_parede(), 2);
    const bool conhecido = std::find(TIPOS.begin(), TIPOS.end(), tipo) != TIPOS.end();
    item["tipo"] = std::string(conhecido ? tipo : "aviso");
    const std::size_t n = std::min(dados.size(), MAX_CAMPOS);
    for (std::size_t i = 0; i < n; ++i) {
      std::string nome = nucleo::cortar(dados[i].first, MAX_NOME);
      // No trace of a secret-looking field is kept, not even its name; and no field may pass for
      // the item's own time or type.
      if (parece_segredo(nome) || nome == "t" || nome == "tipo") continue;
      item[nome] = _valor(dados[i].second);
    }
    std::lock_guard t(trava_);
    anel_.push_back(item);
    mono_.push_back(nucleo::relogio().monotonico());
    if (anel_.size() > capacidade_) {
      anel_.pop_front();
      mono_.pop_front();
    }
    buf_.push_back(std::move(item));
    if (buf_.size() >= LOTE || nucleo::relogio().monotonico() - t_grav_ > SEGUNDOS_ENTRE_GRAVACOES) descarregar();
  } catch (...) {
    // Recording must never disturb the program it records.
  }
}

void CaixaPreta::salvar() noexcept {
  try {
    std::lock_guard t(trava_);
    descarregar();
  } catch (...) {
  }
}

void CaixaPreta::descarregar() {
  std::vector<ordered_json> lote;
  lote.swap(buf_);
  t_grav_ = nucleo::relogio().monotonico();
  if (arq_.empty() || lote.empty()) return;
  try {
    // registros/ lies in the data folder: rotation and appends never go where a link points.
    nucleo::criar_pastas(arq_.parent_path().parent_path(), arq_.parent_path());
    std::error_code ec;
    if (fs::is_regular_file(arq_, ec) && fs::file_size(arq_) > limite_arquivo_) {
      for (int i = GUARDA - 1; i >= 1; --i)
        if (fs::exists(numerado(arq_, i))) fs::rename(numerado(arq_, i), numerado(arq_, i + 1));
      fs::rename(arq_, numerado(arq_, 1));
    }
    std::string texto;
    for (const auto& item : lote) {
      if (!texto.empty()) texto += nucleo::FIM_DE_LINHA;
      texto += nucleo::dumps(item, ESTILO_LINHA);
    }
    nucleo::anexar_linha(arq_, texto);
  } catch (...) {
    // The batch is lost; nothing is retried.
  }
}

std::vector<ordered_json> CaixaPreta::ultimos(double segundos) const noexcept {
  try {
    // A window that is not a number has no integer part: nothing to answer.
    if (!std::isfinite(segundos)) return {};
    const double janela = std::max(1.0, std::trunc(segundos));
    // By the monotonic arrival: a change of the computer's time neither empties the window nor
    // stretches it over an hour of items.
    const double limite = nucleo::relogio().monotonico() - janela;
    std::lock_guard t(trava_);
    std::vector<ordered_json> out;
    for (std::size_t i = 0; i < anel_.size(); ++i)
      if (mono_[i] >= limite) out.push_back(anel_[i]);
    return out;
  } catch (...) {
    return {};
  }
}

std::vector<ordered_json> CaixaPreta::do_arquivo(double segundos) const noexcept {
  return do_arquivo_ate(segundos, std::numeric_limits<double>::infinity());
}

std::vector<ordered_json> CaixaPreta::da_vez_anterior(double segundos) const noexcept {
  return do_arquivo_ate(segundos, criada_);
}

std::vector<ordered_json> CaixaPreta::do_arquivo_ate(double segundos, double antes_de) const noexcept {
  try {
    std::error_code ec;
    if (arq_.empty() || !fs::is_regular_file(arq_, ec)) return {};
    const auto tamanho = fs::file_size(arq_, ec);
    if (ec) return {};
    const std::uintmax_t inicio = tamanho > MAX_LEITURA ? tamanho - MAX_LEITURA : 0;
    const std::string bruto = nucleo::ler_fim(arq_, MAX_LEITURA);
    auto ls = nucleo::splitlines(nucleo::utf8_substituir(bruto));
    // A read that starts inside the file may start inside a line.
    if (inicio > 0 && !ls.empty()) ls.erase(ls.begin());
    std::vector<ordered_json> itens;
    for (const auto& l : ls) {
      try {
        auto j = nucleo::ler_json_limitado(l);
        // A line that is valid JSON but not an item is passed over like one that does not parse,
        // so one stray line cannot hide the whole previous run.
        if (j.is_object() && tempo_de(j) < antes_de) itens.push_back(std::move(j));
      } catch (const nucleo::ErroJson&) {
      }
    }
    if (itens.empty()) return {};
    const double limite = tempo_de(itens.back()) - segundos;
    std::vector<ordered_json> dentro;
    for (auto& item : itens)
      if (tempo_de(item) >= limite) dentro.push_back(std::move(item));
    if (dentro.size() > MAX_LIDOS) dentro.erase(dentro.begin(), dentro.end() - MAX_LIDOS);
    return dentro;
  } catch (...) {
    return {};
  }
}

std::string em_texto(const std::vector<ordered_json>& itens, std::optional<double> agora) {
  auto numero = [](const ordered_json& item) -> double {
    const auto it = item.find("t");
    if (it == item.end()) return 0;
    if (!it->is_number()) throw std::invalid_argument("tempo que não é número na caixa-preta");
    return it->get<double>();
  };
  double ref;
  if (agora && *agora != 0) {
    ref = *agora;
  } else if (!itens.empty()) {
    const auto it = itens.back().find("t");
    if (it == itens.back().end() || !it->is_number())
      throw std::invalid_argument("último item da caixa-preta sem tempo");
    ref = it->get<double>();
  } else {
    ref = agora_na_parede();
  }
  std::string out;
  for (std::size_t i = 0; i < itens.size(); ++i) {
    const auto& item = itens[i];
    char desloc[64];
    std::snprintf(desloc, sizeof desloc, "%8.1f", numero(item) - ref);
    std::string linha = desloc;
    linha += "s  ";
    const auto tipo = item.find("tipo");
    std::string nome_tipo =
        tipo == item.end() ? "?" : (tipo->is_string() ? tipo->get<std::string>() : tipo->dump());
    const std::size_t largura = nucleo::tamanho(nome_tipo);
    if (largura < 8) nome_tipo.append(8 - largura, ' ');
    linha += nome_tipo;
    linha += ' ';
    bool primeiro = true;
    for (auto it = item.begin(); it != item.end(); ++it) {
      if (it.key() == "t" || it.key() == "tipo") continue;
      if (!primeiro) linha += ' ';
      primeiro = false;
      linha += it.key();
      linha += '=';
      const auto& v = it.value();
      if (v.is_string()) linha += v.get<std::string>();
      else if (v.is_boolean()) linha += v.get<bool>() ? "True" : "False";
      else if (v.is_null()) linha += "None";
      else if (v.is_number_float()) linha += nucleo::repr_real(v.get<double>());
      else linha += v.dump();
    }
    if (i) out += '\n';
    out += nucleo::cortar(linha, MAX_LINHA_TEXTO);
  }
  return out;
}

}  // namespace programa
