# Build helpers shared by every folder of the project.

# The heavy headers are precompiled once and reused by every target.
add_library(vantiro_pch OBJECT ${CMAKE_SOURCE_DIR}/cmake/pch.cpp)
target_link_libraries(vantiro_pch PUBLIC Boost::headers nlohmann_json::nlohmann_json)
target_precompile_headers(vantiro_pch PRIVATE ${CMAKE_SOURCE_DIR}/cmake/pch.hpp)

function(vantiro_usar_pch alvo)
  target_precompile_headers(${alvo} REUSE_FROM vantiro_pch)
endfunction()

# vantiro_biblioteca(nome [PASTA pasta] [DOMINIOS | SUBPASTAS] DEPENDE libs...)
# A static library of every .cpp in the folder (and in its linux/ subfolder), main.cpp excluded;
# with DOMINIOS, of every .cpp in the folder's domain subfolders; with SUBPASTAS, of both (the
# module system at the top, one subfolder per module).
function(vantiro_biblioteca nome)
  cmake_parse_arguments(A "DOMINIOS;SUBPASTAS" "PASTA" "DEPENDE" ${ARGN})
  if(NOT A_PASTA)
    set(A_PASTA ${nome})
  endif()
  if(A_DOMINIOS)
    file(GLOB fontes CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${A_PASTA}/*/*.cpp)
  elseif(A_SUBPASTAS)
    file(GLOB fontes CONFIGURE_DEPENDS
         ${CMAKE_SOURCE_DIR}/${A_PASTA}/*.cpp ${CMAKE_SOURCE_DIR}/${A_PASTA}/*/*.cpp)
  else()
    file(GLOB fontes CONFIGURE_DEPENDS
         ${CMAKE_SOURCE_DIR}/${A_PASTA}/*.cpp ${CMAKE_SOURCE_DIR}/${A_PASTA}/linux/*.cpp)
  endif()
  list(FILTER fontes EXCLUDE REGEX "/main\\.cpp$")
  if(fontes)
    add_library(${nome} STATIC ${fontes})
    target_include_directories(${nome} PUBLIC ${CMAKE_SOURCE_DIR})
    target_link_libraries(${nome} PUBLIC ${A_DEPENDE})
    vantiro_usar_pch(${nome})
  else()
    add_library(${nome} INTERFACE)
    target_include_directories(${nome} INTERFACE ${CMAKE_SOURCE_DIR})
    target_link_libraries(${nome} INTERFACE ${A_DEPENDE})
  endif()
endfunction()
