/*
 * Reports on, installs and restores the Minecraft mod jars, and builds a profile file for
 * CurseForge. Commands run as spawned coroutines that pass the slow file work to a pool worker,
 * while the panel is answered from a cached record that is rebuilt in the background. Finished
 * commands and automatic updates drop that cache and raise a generation number, so a rebuild begun
 * earlier cannot put an outdated record back. A separate loop looks for a newer Vantiro jar and
 * installs it where that mod is already present.
 */
#include "modulos/mod_tikfinity/mod_tikfinity.hpp"

#include "nucleo/falha.hpp"
#include "nucleo/pool.hpp"
#include "nucleo/relogio.hpp"
#include "nucleo/texto.hpp"
#include "plataforma/abrir.hpp"
#include "programa/minecraft/mod_arquivos.hpp"
#include "programa/minecraft/perfil_minecraft.hpp"

namespace modulos::mod_tikfinity {

namespace ma = programa::mod_arquivos;
namespace pm = programa::perfil_minecraft;

Info INFO() {
  return {"mod_tikfinity", "Mod do TikFinity", "1.10",
          "Confere o mod do Minecraft (TikFinity corrigido no 1.20.1, ou o mod Vantiro no 26.3) e instala, com "
          "cópia de segurança e botão para voltar.",
          true};
}

// Modulo reaches the jars through this table alone, so a caller can build it with other functions
// in their place.
Jars jars_do_programa() {
  Jars j;
  j.estado = [](const Caminho& r, const Caminho& b) { return ma::estado(r, b); };
  j.estado_vantiro = [](const Caminho& r, const Caminho& b) { return ma::estado_vantiro(r, b); };
  j.instalar = [](const Caminho& r, const Caminho& b) { return ma::instalar(r, b); };
  j.instalar_vantiro = [](const Caminho& r, const Caminho& b) { return ma::instalar_vantiro(r, b); };
  j.desfazer = [](const Caminho& r) { return ma::desfazer(r); };
  j.desfazer_vantiro = [](const Caminho& r) { return ma::desfazer_vantiro(r); };
  j.jar_vantiro_programa = [](const Caminho& b) -> std::optional<Caminho> {
    Caminho p = ma::jar_vantiro_programa(b);
    // An empty path is how the lookup says it found no jar; it becomes an empty optional, which is
    // what montar_perfil takes.
    if (p.empty()) return std::nullopt;
    return p;
  };
  j.tem_fabric_api = [](const Caminho& r) { return ma::tem_fabric_api(r); };
  j.garantir_fabric_api = [](const Caminho& mods) { return pm::garantir_fabric_api(mods); };
  j.pasta_downloads = [] { return pm::pasta_downloads(); };
  j.montar_perfil = [](const std::optional<Caminho>& jar, const Caminho& destino) {
    return pm::montar_perfil_curseforge(jar, destino);
  };
  // The Windows build selects the file in Explorer; here the file manager opens its folder.
  j.mostrar_pasta = [](const Caminho& pasta) { plataforma::abrir_no_sistema(pasta.string()); };
  return j;
}

Definicao definicao() {
  return {"mod_tikfinity", INFO, [](Contexto& ctx) -> std::unique_ptr<modulos::Modulo> {
            return std::make_unique<Modulo>(ctx, jars_do_programa());
          }};
}

// Cuts the text at the warning and puts the Fabric outcome there: "Instalado. ATENÇÃO: falta algo"
// with "Fabric pronto" gives "Instalado. Fabric pronto". The marker must match the installer's
// wording; without a match the whole text stays and the outcome is added at the end.
std::string juntar_texto_fabric(const std::string& texto, const std::string& texto_fabric) {
  const auto p = texto.find(" ATENÇÃO:");
  return (p == std::string::npos ? texto : texto.substr(0, p)) + " " + texto_fabric;
}

namespace {

// Paired by index with DESCRICOES, and the constructor's loop has the length 5 written in. A new
// word needs its description, that number and a branch in executar.
const char* const PALAVRAS[] = {"instalarmod", "desfazermod", "instalarmodvantiro", "desfazermodvantiro",
                                "perfilcurseforge"};
const char* const DESCRICOES[] = {
    "instala o mod do TikFinity corrigido (com o Minecraft FECHADO; guarda cópia do que estava)",
    "volta o mod que estava antes (com o Minecraft FECHADO)",
    "(Minecraft 26.3) instala o mod Vantiro, que substitui o do TikFinity (com o jogo FECHADO)",
    "volta o mod Vantiro anterior (com o jogo FECHADO)",
    "cria o arquivo do perfil Minecraft 26.3 (Fabric + mod Vantiro) para importar no CurseForge"};

// Stands in until the first build ends, or when reading the state throws, so the panel still finds
// the keys it reads.
json estado_minimo() {
  return json{{"estado", "desconhecido"}, {"arquivo", ""}, {"tem_jar", false}, {"tem_backup", false},
              {"vantiro", {{"instalado", false}, {"tem_jar", false}}}};
}

}  // namespace

Modulo::Modulo(Contexto& ctx, Jars j) : ctx_(ctx), j_(std::move(j)) {
  for (std::size_t i = 0; i < 5; ++i) {
    comandos.emplace_back(PALAVRAS[i]);
    so_pc.emplace_back(PALAVRAS[i]);
    std::string campo = PALAVRAS[i];
    // Pads to one width so the descriptions line up. resize would also cut a word longer than 32;
    // the longest here has 18 letters.
    campo.resize(32, ' ');
    ajuda.push_back("  " + campo + DESCRICOES[i]);
  }
}

// With em_linha set, f runs in place; otherwise it runs on a pool thread. What f points at must
// live until the await ends, and fields under m_ need the lock inside it.
template <class F>
nucleo::awaitable<std::invoke_result_t<F&>> Modulo::bloqueante(F f) {
  if (j_.em_linha) co_return f();
  co_return co_await nucleo::in_pool(std::move(f));
}

// No service, an empty answer and an exception all give no folder. Most callers go on with an
// empty path, but the automatic update does nothing.
std::optional<Caminho> Modulo::_raiz() const {
  const auto* achar = ctx_.servicos.achar<std::pair<std::string, std::string>()>("mc_achar");
  if (!achar || !*achar) return std::nullopt;
  try {
    const auto r = (*achar)().first;
    if (r.empty()) return std::nullopt;
    return std::filesystem::u8path(r);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// The number goes up under the same lock the rebuild takes to store its record. So a rebuild
// either stored first and is cleared here, or sees the new number and drops its result.
void Modulo::invalidar() {
  std::lock_guard g(m_);
  quando_ = 0.0;
  cache_.reset();
  ++geracao_;
}

json Modulo::montar_estado() const {
  const Caminho raiz = _raiz().value_or(Caminho());
  json r;
  // The two halves fail apart: trouble with one jar still leaves the other's state in the record.
  // The "vantiro" part is removed here because the next block fills it either way.
  try {
    r = j_.estado(raiz, ctx_.base);
  } catch (const std::exception&) {
    r = estado_minimo();
    r.erase("vantiro");
  }
  try {
    json v = j_.estado_vantiro(raiz, ctx_.base);
    std::optional<Resultado> perfil;
    {
      // Held just for the copy, not during the jar calls, which would keep estado() waiting.
      std::lock_guard g(m_);
      perfil = ultimo_perfil_;
    }
    if (perfil) v["perfil"] = json{{"ok", perfil->first}, {"texto", nucleo::cortar(perfil->second, 400)}};
    r["vantiro"] = std::move(v);
  } catch (const std::exception&) {
    r["vantiro"] = json{{"instalado", false}, {"tem_jar", false}};
  }
  return r;
}

std::optional<json> Modulo::estado() {
  // The snapshot asks twice a second and must answer at once: it gets the cached record, and a
  // worker builds a new one when the cache is 5 s old (the build hashes jars and searches folders).
  std::optional<json> atual;
  bool velho;
  {
    std::lock_guard g(m_);
    atual = cache_;
    velho = !cache_ || nucleo::relogio().monotonico() - quando_ >= 5.0;
  }
  // exchange lets a single rebuild run at a time: a second snapshot sees true and goes straight to
  // the cached answer.
  if (velho && !refazendo_.exchange(true)) try {
    // Read before the build starts; read later, it would miss a command that finished in between.
    const unsigned geracao = geracao_.load();
    ctx_.spawn([](Modulo* m, unsigned g) -> CorpoTarefa {
      // Clears the flag on each way out, an exception or the early co_return included. Left set,
      // it would stop later rebuilds.
      struct Fim {
        std::atomic<bool>& f;
        ~Fim() { f = false; }
      } fim{m->refazendo_};
      json novo = co_await m->bloqueante([m] { return m->montar_estado(); });
      std::lock_guard trava(m->m_);
      // A command finished meanwhile: this record may predate it.
      if (m->geracao_.load() != g) co_return;
      m->cache_ = std::move(novo);
      m->quando_ = nucleo::relogio().monotonico();
    }(this, geracao));
  } catch (...) {
    // Off the loop the refresh cannot start; the next snapshot on the loop tries again.
    refazendo_ = false;
  }
  // An old record is still served while the new one is built. After invalidar() there is none, so
  // the minimal one goes out until then.
  return atual ? atual : estado_minimo();
}

nucleo::awaitable<Resultado> Modulo::executar(std::string cmd) {
  Resultado r;
  if (cmd == "perfilcurseforge") {
    const Caminho destino = j_.pasta_downloads() / std::string(pm::NOME_ARQUIVO);
    // Only plain captures: the values live in this frame while the call runs.
    const Caminho* d = &destino;
    r = co_await bloqueante([this, d] { return j_.montar_perfil(j_.jar_vantiro_programa(ctx_.base), *d); });
    if (r.first) {
      r.second = "Pronto! Arquivo criado: " + destino.string() +
                 ". No CurseForge: Minecraft > Meus Pacotes > Importar > escolha esse arquivo. Depois abra o perfil "
                 "'Vantiro 26.3' e entre num mundo.";
      try {
        if (j_.mostrar_pasta) j_.mostrar_pasta(destino.parent_path());
      } catch (const std::exception&) {
      }
    }
    // Kept on failure too, so that montar_estado can show why the profile was not made.
    std::lock_guard g(m_);
    ultimo_perfil_ = r;
  } else {
    const std::string* c = &cmd;
    r = co_await bloqueante([this, c] {
      const std::string& cmd = *c;
      const auto raiz = _raiz();
      const Caminho rz = raiz.value_or(Caminho());
      if (cmd == "instalarmod") return j_.instalar(rz, ctx_.base);
      if (cmd == "desfazermod") return j_.desfazer(rz);
      if (cmd == "desfazermodvantiro") return j_.desfazer_vantiro(rz);
      // Any word not tested above lands here, so a new command needs its own test before this line
      // or it would install the Vantiro mod.
      Resultado v = j_.instalar_vantiro(rz, ctx_.base);
      // Fabric API is fetched after a successful install into a known folder. Its outcome changes
      // the text but not the result: v.first stays true even if the fetch fails.
      if (v.first && raiz && !j_.tem_fabric_api(*raiz)) {
        const Resultado f = j_.garantir_fabric_api(*raiz / "mods");
        v.second = juntar_texto_fabric(v.second, f.second);
      }
      return v;
    });
  }
  // Comes after ultimo_perfil_ is stored, so the rebuild that follows picks it up.
  invalidar();
  ctx_.log((r.first ? "OK: " : "NÃO FOI POSSÍVEL: ") + r.second);
  ctx_.diario("MOD", cmd + ": " + r.second, !r.first);
  co_return r;
}

// Returns before the work is done. The word is copied into the coroutine, since the caller's
// string may be gone by the time it runs.
bool Modulo::comando(const std::string& cmd, const std::vector<std::string>&) {
  // The copies, hashes and downloads run on a worker; the outcome comes as its own lines.
  ctx_.spawn([](Modulo* m, std::string c) -> CorpoTarefa { co_await m->executar(std::move(c)); }(this, cmd));
  return true;
}

std::vector<CorpoTarefa> Modulo::tarefas() {
  std::vector<CorpoTarefa> r;
  r.push_back(_atualizar_mod_vantiro());
  return r;
}

nucleo::awaitable<void> Modulo::_verificar_atualizacao() {
  std::optional<std::string> falha;
  try {
    const auto raiz = co_await bloqueante([this] { return _raiz(); });
    json v = json::object();
    if (raiz) v = j_.estado_vantiro(*raiz, ctx_.base);
    // Both "instalado" and "atualizar" must be true, and a missing key counts as false.
    // "compativel" blocks only when it is there and false: without it, an installed mod with an
    // update goes ahead.
    const bool instalar = v.value("instalado", false) == true && v.value("atualizar", false) == true &&
                          !(v.contains("compativel") && v["compativel"] == false);
    if (raiz && instalar) {
      const Caminho* rz = &*raiz;
      const Resultado r = co_await bloqueante([this, rz] { return j_.instalar_vantiro(*rz, ctx_.base); });
      if (r.first) {
        invalidar();
        ctx_.log("Mod Vantiro atualizado sozinho: " + r.second);
        ctx_.diario("MOD", "mod Vantiro atualizado sozinho: " + r.second, false);
      }
    }
  } catch (...) {
    // A failure is kept as text and written to the diary, so one bad check does not end the loop
    // that calls this.
    falha = falha_do_modulo().completa;
  }
  if (falha) ctx_.diario("MOD", "atualizar o mod Vantiro sozinho: " + *falha, false);
}

CorpoTarefa Modulo::_atualizar_mod_vantiro() {
  // Leaves 20 s after the start before the first check. The 120 s pause counts from the end of a
  // check, so a slow install never overlaps with the next one.
  co_await nucleo::dormir(20);
  for (;;) {
    co_await _verificar_atualizacao();
    co_await nucleo::dormir(120);
  }
}

}  // namespace modulos::mod_tikfinity
