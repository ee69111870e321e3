# The carried Bedrock add-on: addon/Vantiro_BP/ zipped by addon/gerar_embutido into a source of the
# `programa` library (the base64 text of programa/bedrock/ponte/bedrock_addon.hpp), remade when a file of
# the pack changes.
if(CMAKE_CROSSCOMPILING)
  # A cross build cannot run what it builds: the generator comes from a build for this machine.
  set(VANTIRO_GERADOR_ADDON "" CACHE FILEPATH "gerar_embutido built for the building machine")
  if(NOT VANTIRO_GERADOR_ADDON)
    message(FATAL_ERROR "cross build: give -DVANTIRO_GERADOR_ADDON=<gerar_embutido of a native build>")
  endif()
  set(gerador_addon ${VANTIRO_GERADOR_ADDON})
  set(gerador_addon_dep ${VANTIRO_GERADOR_ADDON})
else()
  add_executable(gerar_embutido ${CMAKE_SOURCE_DIR}/addon/gerar_embutido.cpp)
  target_link_libraries(gerar_embutido PRIVATE PkgConfig::LIBZIP)
  set(gerador_addon gerar_embutido)
  set(gerador_addon_dep gerar_embutido)
endif()
set(pacote_addon ${CMAKE_SOURCE_DIR}/addon/Vantiro_BP)
set(addon_embutido ${CMAKE_BINARY_DIR}/gerado/bedrock_addon_embutido.cpp)
add_custom_command(
  OUTPUT ${addon_embutido}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/gerado
  COMMAND ${gerador_addon} ${pacote_addon} ${addon_embutido}
  DEPENDS ${gerador_addon_dep} ${pacote_addon}/manifest.json ${pacote_addon}/pack_icon.png
          ${pacote_addon}/scripts/main.js ${pacote_addon}/scripts/protocolo.js
  COMMENT "Embutindo o add-on do Bedrock")
target_sources(programa PRIVATE ${addon_embutido})
# One text constant: it shares no batch with the library's sources.
set_source_files_properties(${addon_embutido} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON SKIP_PRECOMPILE_HEADERS ON)
