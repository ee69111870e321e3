// Phone access as far as the panel's gate needs it: the record `CEL` (the running phone server,
// its port, the current invitation, the gate's wrong-key table) and the invitation and device
// checks. A device is paired once with a one-time invitation key and then known by the SHA-256 of
// the cookie it holds; the server stores only that hash, for at most 8 devices.
#pragma once
#include <atomic>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace principal {

inline constexpr double CONVITE_VALE_S = 600;
inline constexpr std::size_t CEL_MAX_APARELHOS = 8;
inline constexpr int CEL_CHAVES_ERRADAS = 10;   // wrong keys from one address before it is blocked
inline constexpr double CEL_BLOQUEIO_S = 300;
// The phone's cookie lives this long; a device record older than that (or without its time) is
// no longer the phone that paired.
inline constexpr double CEL_APARELHO_VALE_S = 30.0 * 24 * 3600;

struct FalhaCelular {
  int n = 0;
  // Monotonic seconds, blocked while in the future: a computer's clock set back or forward neither
  // lengthens nor ends a block.
  double ate = 0;
};

struct ConviteCelular {
  std::string k;
  double ate = 0;  // monotonic seconds: the QR code lasts its ten minutes, whatever the clock says
};

struct RegistroCelular {
  // The running phone server (compared by identity), or nullptr while phone access is off.
  std::atomic<const void*> srv{nullptr};
  std::atomic<int> porta{0};
  // `erro` (the last start's failure) and `fw` (the firewall step's outcome: "ok", "sem_admin",
  // "falhou" or empty), behind a lock of their own.
  std::mutex erro_m;
  std::string erro;
  std::string fw;
  // The gate's wrong keys per peer address, behind a lock of their own.
  std::mutex falhas_m;
  std::map<std::string, FalhaCelular> falhas;
  // `CEL_LOCK`: the invitation and its count.
  std::mutex CEL_LOCK;
  std::optional<ConviteCelular> convite;
  long long seq = 0;
};
extern RegistroCelular CEL;

std::string erro_celular();
std::string fw_celular();

// 64 lower-case hexadecimal characters of the SHA-256 of the text's bytes.
std::string _cel_hash(std::string_view sid);
// The entries of `painel_celular_aparelhos` that are objects with a text `h`.
std::vector<nlohmann::ordered_json> _cel_aparelhos(const nlohmann::ordered_json& cfg);
// Compares the cookie's hash with every stored device paired less than 30 days ago from the
// address `ip`, without stopping at a match. The cookie travels in clear on the home network: tied
// to the address it paired from, a copied cookie is no use from another machine (a phone that
// changes address pairs again).
bool _cel_sessao_valida(const nlohmann::ordered_json& cfg, std::string_view sid, std::string_view ip);
// Tests the key against the current, unexpired invitation; never spends it.
bool _cel_convite_confere(std::string_view chave);
// Spends a right key and makes the next invitation at once.
bool _cel_usar_convite(std::string_view chave);
// With CEL_LOCK held: a new invitation in place of the current one; its key.
std::string _cel_novo_convite();
// The current key, renewed when there is none or it expired.
std::string _cel_convite();
// A new device id (32 characters) and the settings with its hash and address appended (the newest
// 8 kept).
std::string _cel_nova_sessao(nlohmann::ordered_json& cfg, std::string_view ip);
// The paired phones for the PC's card, oldest first: `id` (the first 12 characters of the hash, which
// names the phone to `_cel_esquecer_aparelho`), `t` (pairing time) and `ip`.
nlohmann::ordered_json _cel_lista_aparelhos(const nlohmann::ordered_json& cfg);
// The one phone whose hash begins with `id` forgotten in the settings (the caller saves them); false
// when no phone or more than one matches.
bool _cel_esquecer_aparelho(nlohmann::ordered_json& cfg, std::string_view id);
inline constexpr std::size_t CEL_ID_APARELHO = 12;
// Every phone forgotten in the settings (the caller saves them), and the old key scheme emptied.
void _cel_esquecer_aparelhos(nlohmann::ordered_json& cfg);
// After the save of _cel_esquecer_aparelhos: the wrong-key counters emptied and a new invitation,
// so the key shown before stops working as well.
void _cel_revogado();
// While the phone server runs: the invitation kept current.
void _cel_tick();

}  // namespace principal
