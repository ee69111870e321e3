// The panel's actions editor: the listing of the actions of the list in use, and saving or
// removing one action while every other line of the file stays as written.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "principal/acoes_editor/blocos_acoes.hpp"

namespace principal {

// "# " and 76 hyphens: the rule line above and below a banner the program writes.
extern const std::string LINHA_REGUA;

// `_acao_texto`: the lines of one action from a save request (header, directives, body), every
// field checked; raises the editor's refusal texts.
std::vector<std::string> _acao_texto(const nlohmann::ordered_json& d);

// `_acao_modo`: the mode word of the first "@modo <word>" line, lower case; empty when none.
std::string _acao_modo(const std::vector<std::string>& corpo);

// `_acao_achar`: the block the editor meant: by header, and by its line (`ordem`) when several
// share the header. Null `ordem` means none given.
const BlocoAcao* _acao_achar(const std::vector<BlocoAcao>& blocos, const std::string& cab,
                             const nlohmann::ordered_json& ordem);

// `acoes_editor_listar` (the panel hook of that name calls this): one entry per action of the list in use (id, cab, nomes, moedas,
// segurar, repetir, linhas, descricao, ordem). Takes ACOES_LOCK while it reads.
nlohmann::ordered_json acoes_editor_listagem();

// `acoes_editor_salvar` and `acoes_editor_remover`: true, or a refusal raised. Take ACOES_LOCK;
// a dated copy and the undo record come before the write.
bool acoes_editor_salvar(const nlohmann::ordered_json& d);
bool acoes_editor_remover(const std::string& cab_original, const nlohmann::ordered_json& ordem);

}  // namespace principal
