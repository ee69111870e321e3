// Platform events: the switched-on actions of the event's platform and kind are handed to the
// program's action runner, at most 5 in any 10 seconds.
#include "modulos/acoes_plat/acoes_plat.hpp"
#include "nucleo/falha.hpp"
#include "nucleo/json.hpp"
#include "nucleo/numeros.hpp"
#include "nucleo/relogio.hpp"
#include "nucleo/texto.hpp"

namespace modulos::acoes_plat {

void Modulo::_ao_evento(const json& dados) {
  try {
    auto it = dados.is_object() ? dados.find("evento") : dados.end();
    _tratar(it != dados.end() ? *it : json());
  } catch (...) {
    ctx_.diario_falha("ACOES_PLAT", "erro ao tratar um evento: ", falha_do_modulo());
  }
}

void Modulo::_tratar(const json& ev) {
  const std::string chave = chave_do_evento(ev);
  if (chave.empty()) return;
  auto it_p = ev.find("p");
  if (it_p == ev.end() || !it_p->is_string() || nome_plat(it_p->get_ref<const std::string&>()).empty()) return;
  const std::string p = *it_p;

  json escolhidas = json::array();
  {
    std::lock_guard g(lock);
    for (auto& a : _ler())
      if (a["ativa"] == true && a["plataforma"] == p && a["evento"] == chave) escolhidas.push_back(std::move(a));
  }
  if (escolhidas.empty()) return;
  if (!_pode_rodar()) {
    ctx_.diario("ACOES_PLAT", "evento " + p + "/" + chave + " ignorado: o programa ainda não foi iniciado");
    return;
  }
  auto it_n = ev.find("n");
  const std::string nick = it_n == ev.end() || !nucleo::verdadeiro(*it_n) ? ""
                           : it_n->is_string()                            ? it_n->get<std::string>()
                                                                          : nucleo::str_python(*it_n);
  long long qtd = 1;
  if (auto it_q = ev.find("qtd"); it_q != ev.end() && nucleo::verdadeiro(*it_q)) {
    auto q = nucleo::para_inteiro(*it_q);
    if (!q) throw ValorInvalido("quantidade inválida: " + nucleo::str_python(*it_q));
    qtd = *q;
  }
  for (const auto& a : escolhidas) {
    if (!_permitir()) {
      ctx_.log("Ações por plataforma: muitas ações em poucos segundos; '" + a["nome"].get<std::string>() +
               "' ficou de fora (proteção).");
      continue;
    }
    _rodar(a, nick, qtd);
  }
}

bool Modulo::_pode_rodar() {
  const auto* iniciado = ctx_.servicos.achar<ServicoIniciado>("iniciado");
  if (!iniciado || !*iniciado) return false;
  try {
    return (*iniciado)();
  } catch (...) {
    (void)falha_do_modulo();
    return false;
  }
}

bool Modulo::_rodar(const json& a, const std::string& nick, long long qtd) {
  const auto* rodar = ctx_.servicos.achar<ServicoAcaoRodar>("acao_rodar");
  if (!rodar || !*rodar) return false;
  std::string nome = nucleo::strip(nick);
  if (nome.empty()) nome = "Alguém";
  const std::string gift =
      nucleo::strip(std::string(nome_plat(a.at("plataforma").get<std::string>())) + " " + a.at("evento").get<std::string>());
  return (*rodar)(montar_acao(a), nome, _usuario(json(nome)), gift, std::max(1LL, qtd));
}

bool Modulo::_permitir() {
  std::lock_guard g(lock);
  const double agora = nucleo::relogio().monotonico();
  while (!recentes_.empty() && agora - recentes_.front() > JANELA_S) recentes_.pop_front();
  if (recentes_.size() >= JANELA_MAX) return false;
  recentes_.push_back(agora);
  return true;
}

}  // namespace modulos::acoes_plat
