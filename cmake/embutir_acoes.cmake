# The ready-made gift actions (dados/acoes_padrao.txt, made by dados/geradores/acoes_padrao.py)
# become one text constant of the `programa` library; changing the file configures again.
set(acoes_padrao_txt ${CMAKE_SOURCE_DIR}/dados/acoes_padrao.txt)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${acoes_padrao_txt})
file(READ ${acoes_padrao_txt} acoes_padrao_texto)
string(FIND "${acoes_padrao_texto}" ")vantiro_acoes\"" acoes_padrao_fim)
if(NOT acoes_padrao_fim EQUAL -1)
  message(FATAL_ERROR "dados/acoes_padrao.txt não pode ter o fim do texto embutido")
endif()
set(acoes_padrao_cpp ${CMAKE_BINARY_DIR}/gerado/acoes_padrao_embutido.cpp)
file(CONFIGURE OUTPUT ${acoes_padrao_cpp} CONTENT
"#include \"programa/dados/acoes_padrao.hpp\"
namespace programa::acoes_padrao {
std::string_view ACOES_PADRAO() {
  static constexpr std::string_view texto = R\"vantiro_acoes(@acoes_padrao_texto@)vantiro_acoes\";
  return texto;
}
}  // namespace programa::acoes_padrao
" @ONLY)
target_sources(programa PRIVATE ${acoes_padrao_cpp})
set_source_files_properties(${acoes_padrao_cpp} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON SKIP_PRECOMPILE_HEADERS ON)
