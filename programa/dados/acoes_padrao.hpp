// The twelve gift actions a new installation starts with, in the actions file format, beginning
// with a blank line so that they follow the models' header of a new file. Embedded at build from
// dados/acoes_padrao.txt (LF line ends; the file writer picks the line ends on disk).
#pragma once
#include <string_view>

namespace programa::acoes_padrao {

std::string_view ACOES_PADRAO();

}  // namespace programa::acoes_padrao
