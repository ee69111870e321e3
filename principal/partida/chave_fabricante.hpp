// The maker's Ed25519 public key with which every update is checked: the key the build was
// configured with (-DVANTIRO_CHAVE_ATUALIZACAO=<64 hex digits>; empty refuses every install),
// compiled into this one object. The composition root plugs it into `chave_do_fabricante`; a test
// variant of the program plugs a key of its own there instead.
#pragma once
#include <string>

namespace principal {

// 32 bytes, or empty when the build has no key.
std::string chave_publica_da_compilacao();

}  // namespace principal
