// A module's panel-state version against the state itself, one change after another: a change
// the state shows moves the version, and the version stands while nothing changed.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include <nlohmann/json.hpp>

#include "modulos/contrato.hpp"

namespace teste {

struct CasoVersao {
  const char* nome;
  std::function<void()> mudar;
  bool muda;          // the state shows the change
  bool mesma_versao;  // the version stands (a change the state does not show may still move it)
};

inline void conferir_versoes(modulos::Modulo& m, const std::vector<CasoVersao>& casos) {
  for (const CasoVersao& k : casos) {
    SCOPED_TRACE(k.nome);
    const auto v0 = m.versao_estado();
    const nlohmann::ordered_json e0 = *m.estado();
    ASSERT_TRUE(v0.has_value());
    EXPECT_EQ(m.versao_estado(), v0);  // asked again, unchanged
    k.mudar();
    const auto v1 = m.versao_estado();
    const nlohmann::ordered_json e1 = *m.estado();
    ASSERT_TRUE(v1.has_value());
    if (k.muda) {
      EXPECT_NE(e1, e0);
      EXPECT_NE(v1, v0);
    } else {
      EXPECT_EQ(e1, e0);
    }
    if (k.mesma_versao) { EXPECT_EQ(v1, v0); }
  }
}

}  // namespace teste
