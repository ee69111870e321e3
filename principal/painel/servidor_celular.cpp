#include "principal/painel/servidor_celular.hpp"

#include <algorithm>
#include <cmath>
#include <exception>
#include <mutex>
#include <thread>

#include "nucleo/json.hpp"
#include "nucleo/numeros.hpp"
#include "nucleo/relogio.hpp"
#include "nucleo/texto.hpp"
#include "nucleo/threads.hpp"
#include "principal/comum/compartilhado.hpp"
#include "principal/comum/texto_falha.hpp"
#include "principal/diario/diario.hpp"
#include "principal/painel/celular_painel.hpp"
#include "principal/painel/partida_painel.hpp"

namespace principal {

namespace {

struct EstadoCelular {
  std::mutex m;  // the deps and the server below; never held over a bind, a save or a wait
  std::shared_ptr<DependenciasCelular> deps;
  std::shared_ptr<ServidorPainel> srv;
  std::mutex parada_m;  // the stop under way, kept so it can be waited for
  std::thread parada;
  ~EstadoCelular() {
    if (parada.joinable()) parada.detach();  // at the process's end nobody waits for it
  }
};

EstadoCelular& ESTADO_CEL() {
  static EstadoCelular e;
  return e;
}

// Waits for the last server's stop to end: its requests may still use the dependencies.
void esperar_parada_cel() {
  std::thread t;
  {
    std::lock_guard g(ESTADO_CEL().parada_m);
    t = std::move(ESTADO_CEL().parada);
  }
  if (t.joinable()) t.join();
}

std::shared_ptr<DependenciasCelular> deps_cel() {
  std::lock_guard g(ESTADO_CEL().m);
  return ESTADO_CEL().deps;
}

void definir_erro_cel(const std::string& e) {
  std::lock_guard g(CEL.erro_m);
  CEL.erro = e;
}

void definir_fw_cel(const std::string& f) {
  std::lock_guard g(CEL.erro_m);
  CEL.fw = f;
}

bool celular_na_cfg(const nlohmann::ordered_json& cfg) {
  auto it = cfg.find("painel_celular");
  return it != cfg.end() && nucleo::verdadeiro(*it);
}

void dizer_cel(const std::shared_ptr<DependenciasCelular>& d, std::string_view linha) {
  if (d && d->imprimir) d->imprimir(linha);
}

void anotar_cel(const std::shared_ptr<DependenciasCelular>& d, std::string_view linha) {
  if (d && d->log) d->log(linha);
  else log(linha);
}

}  // namespace

void definir_celular(std::shared_ptr<DependenciasCelular> deps) {
  esperar_parada_cel();
  std::lock_guard g(ESTADO_CEL().m);
  ESTADO_CEL().deps = std::move(deps);
}

std::shared_ptr<ServidorPainel> servidor_celular() {
  std::lock_guard g(ESTADO_CEL().m);
  return ESTADO_CEL().srv;
}

std::string _cel_firewall(int porta) {
  auto d = deps_cel();
  if (!d || !d->e_windows()) return std::string();
  std::pair<bool, std::string> r;
  try {
    r = d->firewall_liberar(porta, porta + 9);
  } catch (...) {
    return "falhou";
  }
  if (r.first) return "ok";
  return r.second == "sem_admin" ? "sem_admin" : "falhou";
}

bool celular_ligar() {
  if (CEL.srv.load() != nullptr) return true;
  auto d = deps_cel();
  std::shared_ptr<const JsonPainel> cfg = d && d->produtores && d->produtores->cfg ? d->produtores->cfg() : nullptr;
  if (!cfg) {
    // No run state: no live settings to keep the paired phones in, so no phone server at all.
    definir_erro_cel("o painel do PC está desligado (painel_modo)");
    diario("PAINEL", "painel do celular: o painel do PC está desligado (painel_modo)", true);
    return false;
  }
  const int primeira = porta_configurada(*cfg, "painel_celular_porta", CELULAR_PORTA_PADRAO);
  const int do_pc = PN.porta.load();
  std::shared_ptr<ServidorPainel> srv;
  for (int porta = primeira; porta <= primeira + 9 && !srv; ++porta) {
    if (porta < 1 || porta > 65535 || (do_pc != 0 && porta == do_pc)) continue;
    try {
      OpcoesServidorPainel op;
      op.host = d->endereco;
      op.porta = porta;
      op.lan = true;
      op.nome = "painel-celular";
      srv = std::make_shared<ServidorPainel>(op, d->produtores);
    } catch (const std::exception&) {
      srv.reset();
    }
  }
  if (!srv) {
    const std::string e = "não consegui abrir as portas " + std::to_string(primeira) + " a " +
                          std::to_string(primeira + 9) + " (ocupadas ou bloqueadas)";
    definir_erro_cel(e);
    diario("PAINEL", "painel do celular: " + e, true);
    return false;
  }
  srv->servir();
  {
    std::lock_guard g(ESTADO_CEL().m);
    ESTADO_CEL().srv = srv;
  }
  CEL.porta = srv->porta();
  definir_erro_cel("");
  CEL.srv = srv->identidade();
  {
    std::lock_guard g(CEL.CEL_LOCK);
    _cel_novo_convite();
  }
  if (!celular_na_cfg(*cfg)) {
    try {
      d->produtores->alterar_cfg([](JsonPainel& c) { c["painel_celular"] = true; });
    } catch (...) {
      diario_excecao("salvar painel_celular");
    }
  }
  definir_fw_cel(_cel_firewall(primeira));
  const std::string fw = fw_celular();
  diario("PAINEL", "painel liberado para o celular (porta " + std::to_string(srv->porta()) +
                       ", QR code de uso único; firewall: " + (fw.empty() ? std::string("sem alteração") : fw) + ")");
  return true;
}

void celular_desligar() {
  auto d = deps_cel();
  std::shared_ptr<ServidorPainel> srv;
  {
    std::lock_guard g(ESTADO_CEL().m);
    srv = std::move(ESTADO_CEL().srv);
  }
  // From now on the requests' checks see phone access off.
  CEL.srv = nullptr;
  {
    std::lock_guard g(CEL.falhas_m);
    CEL.falhas.clear();
  }
  {
    std::lock_guard g(CEL.CEL_LOCK);
    CEL.convite.reset();
  }
  definir_fw_cel("");
  if (d && d->e_windows()) {
    try {
      (void)d->firewall_remover();
    } catch (...) {
    }
  }
  // The stop waits for the request loop to end: never on the caller's thread (the loop).
  if (srv) {
    std::thread anterior;
    {
      std::lock_guard g(ESTADO_CEL().parada_m);
      anterior = std::move(ESTADO_CEL().parada);
      ESTADO_CEL().parada = nucleo::iniciar_thread("celular-parar", [srv] { srv->parar(); });
    }
    if (anterior.joinable()) anterior.detach();  // an earlier stop ends on its own
  }
  std::shared_ptr<const JsonPainel> cfg = d && d->produtores && d->produtores->cfg ? d->produtores->cfg() : nullptr;
  if (cfg && celular_na_cfg(*cfg)) {
    try {
      d->produtores->alterar_cfg([](JsonPainel& c) { c["painel_celular"] = false; });
    } catch (...) {
      diario_excecao("salvar painel_celular");
    }
  }
  diario("PAINEL", "painel do celular desligado");
}

nlohmann::ordered_json cel_links_atuais() {
  nlohmann::ordered_json r = nlohmann::ordered_json::array();
  if (CEL.srv.load() == nullptr) return r;
  const std::string k = _cel_convite();
  auto d = deps_cel();
  std::vector<std::string> ips;
  if (d && d->endereco != "0.0.0.0") ips = {d->endereco};
  else if (d && d->ips) ips = d->ips();
  for (const std::string& ip : ips) r.push_back("http://" + ip + ":" + std::to_string(CEL.porta.load()) + "/?k=" + k);
  return r;
}

nlohmann::ordered_json _cel_estado(const nlohmann::ordered_json& cfg) {
  _cel_tick();
  const bool ligado = CEL.srv.load() != nullptr;
  double ate = 0;
  long long seq = 0;
  {
    std::lock_guard g(CEL.CEL_LOCK);
    if (CEL.convite) ate = CEL.convite->ate;
    seq = CEL.seq;
  }
  long long expira = 0;
  if (ligado) expira = std::max(0LL, static_cast<long long>(std::trunc(ate - nucleo::relogio().monotonico())));
  return {{"ligado", ligado},
          {"erro", erro_celular()},
          {"seq", seq},
          {"fw", fw_celular()},
          {"aparelhos", _cel_aparelhos(cfg).size()},
          {"expira_s", expira}};
}

void cmd_celular(const std::vector<std::string>& args) {
  auto d = deps_cel();
  const std::string palavra = args.empty() ? std::string() : nucleo::minusculas(args[0]);
  auto e = [&](std::initializer_list<std::string_view> l) {
    return std::find(l.begin(), l.end(), palavra) != l.end();
  };
  if (e({"ligar", "on", "sim"})) {
    if (!celular_ligar()) return dizer_cel(d, "Não consegui ligar: " + erro_celular());
  } else if (e({"desligar", "off", "nao", "não"})) {
    celular_desligar();
    return dizer_cel(d, "Painel do celular DESLIGADO (os celulares perdem o acesso na hora).");
  } else if (e({"novo", "nova", "chave", "trocar"})) {
    if (!d || !d->produtores || !d->produtores->alterar_cfg) return dizer_cel(d, "Não consegui: o programa ainda está iniciando.");
    try {
      d->produtores->alterar_cfg([](JsonPainel& c) { _cel_esquecer_aparelhos(c); });
    } catch (const std::exception&) {
      // Not saved: the phones stay paired on disk, so the old key and counters stay as they were.
      return dizer_cel(d, "Não consegui salvar o config.json: " + motivo_da_falha(std::current_exception()));
    }
    _cel_revogado();
    anotar_cel(d, "Celulares desconectados: quem já tinha aberto perde o acesso. Escaneie o QR code novo.");
  } else if (e({"esquecer", "desconectar"})) {
    // One phone, named by the code the Celular card shows; the others stay paired.
    const std::string id = args.size() > 1 ? nucleo::minusculas(args[1]) : std::string();
    if (!d || !d->produtores || !d->produtores->alterar_cfg) return dizer_cel(d, "Não consegui: o programa ainda está iniciando.");
    // Looked up on a copy first: a code that names no phone saves nothing.
    std::shared_ptr<const JsonPainel> atual = d->produtores->cfg ? d->produtores->cfg() : nullptr;
    JsonPainel copia = atual ? *atual : JsonPainel::object();
    bool achou = _cel_esquecer_aparelho(copia, id);
    if (achou) {
      try {
        d->produtores->alterar_cfg([&](JsonPainel& c) { achou = _cel_esquecer_aparelho(c, id); });
      } catch (const std::exception&) {
        return dizer_cel(d, "Não consegui salvar o config.json: " + motivo_da_falha(std::current_exception()));
      }
    }
    if (!achou) return dizer_cel(d, "Não achei esse celular. Use: celular esquecer <código do celular no botão Celular>");
    return anotar_cel(d, "Celular " + id + " desconectado: ele perde o acesso; os outros continuam.");
  } else if (!palavra.empty()) {
    return dizer_cel(d, "Use: celular | celular ligar | celular desligar | celular novo | celular esquecer <código>");
  }
  if (CEL.srv.load() == nullptr)
    return dizer_cel(d, "Painel do celular: DESLIGADO. Para ligar: celular ligar (ou no painel, botão Celular).");
  nlohmann::ordered_json links = cel_links_atuais();
  anotar_cel(d, "Painel do celular: LIGADO (celular e PC no mesmo Wi-Fi). O QR code e o link estão no botão 'Celular' do painel.");
  if (!links.empty()) {
    for (const auto& l : links) {
      const std::string linha = "   " + l.get<std::string>();
      if (d && d->imprimir_so_console) d->imprimir_so_console(linha);
    }
  } else {
    dizer_cel(d, "(não achei o endereço do PC na rede; confira se está no Wi-Fi/cabo)");
  }
  dizer_cel(d, "Cada QR code/link vale para UM celular e expira em 10 minutos ou assim que alguém abrir (sai outro sozinho). Não mostre na live.");
  dizer_cel(d, "'celular novo' desconecta todos os celulares. Se o celular não abrir: veja o Firewall do Windows (o programa tenta liberar sozinho quando está como administrador).");
}

}  // namespace principal
