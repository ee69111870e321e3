// A value kept for the snapshots it came from: worked out again for any new snapshot, even one
// equal in content, and never for the same ones.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "nucleo/memo_fotos.hpp"

namespace {

TEST(MemoDeFotos, SoOsMesmosInstantaneosServemOValorGuardado) {
  nucleo::MemoDeFotos<std::string, std::string, int> memo;
  int feitas = 0;
  auto obter = [&](const std::shared_ptr<const std::string>& a, const std::shared_ptr<const int>& b) {
    return memo.obter(a, b, [&] {
      ++feitas;
      return (a ? *a : std::string("-")) + "/" + (b ? std::to_string(*b) : std::string("-"));
    });
  };
  auto a = std::make_shared<const std::string>("x");
  auto b = std::make_shared<const int>(1);
  EXPECT_EQ(obter(a, b), "x/1");
  EXPECT_EQ(obter(a, b), "x/1");
  EXPECT_EQ(feitas, 1);
  // A new snapshot with the same content, then one source absent: each is worked out.
  EXPECT_EQ(obter(std::make_shared<const std::string>("x"), b), "x/1");
  EXPECT_EQ(feitas, 2);
  EXPECT_EQ(obter(a, nullptr), "x/-");
  EXPECT_EQ(feitas, 3);
  const auto b2 = std::make_shared<const int>(2);
  EXPECT_EQ(obter(a, b2), "x/2");
  EXPECT_EQ(feitas, 4);
  // A failure reaches the caller and the value kept before it still serves.
  EXPECT_THROW(memo.obter(a, b, []() -> std::string { throw std::runtime_error("falhou"); }), std::runtime_error);
  EXPECT_EQ(obter(a, b2), "x/2");
  EXPECT_EQ(feitas, 4);
}

}  // namespace
