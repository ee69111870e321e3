// The saves folder the world tools and the Mobs/Drops modes read: the setting first (quotes and
// blanks removed, "~" as the home folder), then the game folder the game watch follows, then the
// folder found through the game's log.
#include <gtest/gtest.h>

#include <fstream>

#include "apoio/processo.hpp"
#include "plataforma/pastas.hpp"
#include "principal/mc/pasta_jogo.hpp"

namespace {

using json = nlohmann::ordered_json;
namespace fs = std::filesystem;

TEST(PastaSaves, SettingThenKnownFolderThenTheGameLog) {
  EXPECT_EQ(principal::pasta_saves(json{{"pasta_saves", "  \"/jogo/saves\" "}}, fs::path("/outro")), fs::path("/jogo/saves"));
  EXPECT_EQ(principal::pasta_saves(json{{"pasta_saves", "~/mundos"}}, std::nullopt),
            plataforma::pasta_pessoal() / "mundos");
  EXPECT_EQ(principal::pasta_saves(json{{"pasta_saves", ""}}, fs::path("/mc")), fs::path("/mc") / "saves");
  apoio::PastaTemporaria p;
  fs::create_directories(p.caminho() / "logs");
  std::ofstream(p.caminho() / "logs" / "latest.log") << "x";
  auto achada = principal::pasta_saves(json{{"pasta_logs_minecraft", p.caminho().string()}}, std::nullopt);
  ASSERT_TRUE(achada);
  EXPECT_EQ(*achada, p.caminho() / "saves");
  // Without the search (the panel's card), only the setting or the known folder count.
  EXPECT_FALSE(principal::pasta_saves(json{{"pasta_logs_minecraft", p.caminho().string()}}, std::nullopt, false));
  EXPECT_EQ(principal::pasta_saves(json::object(), fs::path("/mc"), false), fs::path("/mc") / "saves");
}

}  // namespace
