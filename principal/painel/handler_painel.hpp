// `_PainelHandler`: one request of one connection, from the parsed header to the one reply.
// Private to the panel folder.
#pragma once
#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "nucleo/json.hpp"
#include "principal/painel/painel.hpp"

namespace principal {

inline constexpr std::string_view TIPO_JSON = "application/json; charset=utf-8";
// Panel answers keep accented text as UTF-8 rather than \u escapes.
inline const nucleo::EstiloJson JSON_UTF8{-1, ", ", ": ", false, false, true};

// The largest body a POST route takes, in bytes.
std::size_t limite_corpo(std::string_view rota);
// Handlers that may wait long: for the game, an outside peer, or long work of their own (a backup,
// a module's handler). They get a bounded share of the server's workers, so that the other
// handlers, the streamer's presses among them, always find one.
bool rota_demorada(std::string_view metodo, std::string_view rota);
// What the document of a body within `limite` may take once parsed (nucleo::memoria_json): a
// single long text takes five times its length, so the largest uploads still fit, and with
// the body beside it a request stays well under 300 MB.
std::size_t memoria_maxima(std::size_t limite);
// Bodies up to this size never wait for a budget: the connection cap bounds what they hold
// together (512 of them on a server: 32 MB), and the streamer's presses are all of this kind, so no
// other client can take their room.
inline constexpr std::size_t CORPO_PEQUENO = 64 * 1024;
// Larger bodies hold, as their bytes arrive (a head alone holds nothing), a share of one budget for
// both servers, and of the budget of their server and of their peer's address; past it the client
// is told why (503).
inline constexpr std::size_t ORCAMENTO_CORPOS = 192u << 20;
inline constexpr std::size_t ORCAMENTO_CELULAR = 64u << 20;          // the phone server's bodies
inline constexpr std::size_t ORCAMENTO_POR_ENDERECO = 96u << 20;     // one peer address, PC server
inline constexpr std::size_t ORCAMENTO_POR_CELULAR = 48u << 20;      // one peer address, phone server
// The PC page's own bodies (its key's cookie): apart from every budget above, room for the largest
// body a route takes, beside a few smaller ones.
inline constexpr std::size_t ORCAMENTO_DA_PAGINA = 96u << 20;
// The phone's pairing form reads this much of its body at most.
inline constexpr std::size_t CORPO_ENTRAR = 400;

// A request the client got wrong (a body that is not what the route reads): answered with a 400
// that says why, never as a failure of the panel.
struct PedidoInvalido : std::invalid_argument {
  using std::invalid_argument::invalid_argument;
};

// The request as the HTTP layer read it.
struct PedidoPainel {
  std::string metodo;
  std::string alvo;  // raw target, query included
  std::vector<std::pair<std::string, std::string>> cabecalhos;
  std::string sobra;  // body bytes that arrived with the header
  // The first value of a header (names compared without case), or nothing.
  std::optional<std::string> cabecalho(std::string_view nome) const;
  std::string cabecalho_ou(std::string_view nome, std::string_view padrao = {}) const;
};

// What a POST's head alone decides, before any byte of its body is read: the phone's pairing form,
// a refusal by the guards (host, `X-Painel`, pairing, origin), or nothing (the body is read).
enum class RecusaCabeca { nenhuma, entrar, host, nao_pareado, origem_celular, origem };

class PainelHandler {
 public:
  PainelHandler(FluxoPainel& fluxo, const ConexaoPainel& conexao, const ProdutoresPainel& p,
                PedidoPainel pedido);

  void do_GET();
  void do_POST();
  // The POST guards on the head alone; writes no diary line and sends nothing.
  RecusaCabeca recusa_da_cabeca();
  // The HTTP layer's own replies (malformed request, unsupported method).
  void erro_http(int code);

  // ---- access: host check, LAN peers, plain replies, manifest and icon
  bool _lan() const { return conexao_.lan; }
  // The request comes from the PC page (its key's cookie), on the PC server.
  bool _da_pagina() const { return !_lan() && cookie_da_pagina(pedido_.cabecalho_ou("Cookie")); }
  bool _host_ok() const;
  // `extras`: more headers, after Cache-Control.
  void _send(int code, std::string_view corpo = {}, std::string_view tipo = TIPO_JSON,
             const std::vector<std::pair<std::string, std::string>>& extras = {});
  // 200 with a JSON body many replies share (the snapshot): its head is built once per body and
  // second and shared too, and neither is copied on the way out.
  void _send_compartilhado(std::shared_ptr<const std::string> corpo);
  void _manifesto();
  void _icone();
  // 200 with the file at `caminho` (404 when it is not a file that can be read): a large one goes
  // from disk in pieces as the client reads it, so that a client that never reads holds no copy.
  void _send_arquivo(const std::filesystem::path& caminho, std::string_view tipo);
  // ---- the reply's head and body
  void iniciar_resposta(int code);                       // status line, Server, Date
  void cabecalho(std::string_view nome, std::string_view valor);
  void end_headers();                                    // the five security headers, the blank line
  void enviar_corpo(std::string_view corpo);             // nothing for HEAD
  // ---- phone access: cookie, key and the entry pages
  std::string _cookie() const;
  bool _lan_ok(const std::string& chave_url = {}, bool consumir = true);
  void _pagina_entrar(std::string_view k);
  void _pagina_chave();
  void _entrar_celular();
  // ---- overlays and floating pages
  void _overlay(std::string_view nome);
  void _pagina_flutuante(std::string_view p);

  bool respondeu() const { return respondeu_; }

 private:
  // ---- POST
  std::string ler_corpo(std::size_t n);
  void rotear_post(const std::string& rota, JsonPainel& corpo);
  void post_comando(const JsonPainel& corpo);
  void post_modulos(const std::string& rota, JsonPainel& corpo);
  void post_log(const JsonPainel& corpo);
  void post_acoes(const std::string& rota, const JsonPainel& corpo);
  void post_card(const std::string& rota, const JsonPainel& corpo);
  void post_uso(const JsonPainel& corpo);
  void post_conexao(const JsonPainel& corpo);
  void post_demo(const JsonPainel& corpo);
  void post_livepix(const JsonPainel& corpo);
  void post_copia(const std::string& rota, std::string dados);
  void post_atalhos(const JsonPainel& corpo);
  void post_mod_instalar();
  void post_janela(const std::string& rota, const JsonPainel& corpo);
  void post_programas(const std::string& rota);
  void json_200(const JsonPainel& v, bool ascii);
  void so_pc();
  void indisponivel();
  // ---- GET
  bool rota_get(const std::string& p, const ConsultaPainel& q);
  void get_pagina_painel();
  void get_arquivo(const std::filesystem::path& pasta, std::string_view nome, std::string_view tipo);
  void get_celular(const std::string& p);
  // `extras`: more headers (ASCII values) the page reads beside the file.
  void get_download(std::string_view tipo, const std::string& nome, std::string_view bytes,
                    const std::vector<std::pair<std::string, std::string>>& extras = {});
  // The same for the `n` bytes of the file `caminho`, sent from disk as the client reads it;
  // `dono` is held until the file is no longer read.
  void get_download_arquivo(std::string_view tipo, const std::string& nome, const std::filesystem::path& caminho,
                            std::uintmax_t n, std::shared_ptr<const void> dono,
                            const std::vector<std::pair<std::string, std::string>>& extras = {});
  std::shared_ptr<const JsonPainel> cfg_ou_vazio() const;

  FluxoPainel& fluxo_;
  const ConexaoPainel& conexao_;
  const ProdutoresPainel& p_;
  PedidoPainel pedido_;
  bool head_ = false;
  bool respondeu_ = false;
  std::string saida_;

 public:
  std::string _csp_propria;
  std::string _cel_sid;
  bool _cel_pendente = false;
};

// `_painel_recusa` and `_painel_falha`: the panel's refusal and failure lines, throttled.
void _painel_recusa(std::string_view motivo, const std::string& metodo, const std::string& alvo,
                    const std::optional<std::string>& host, const std::optional<std::string>& origem);
void _painel_falha(std::string_view onde);

}  // namespace principal
