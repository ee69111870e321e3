# Copies what ships beside the executables into the program folder of the build tree:
# the pages of web/ (painel.html and modulos/...) and the data files at the top of dados/
# (novidades.json among them, the release notes the panel shows).
# The release notes are checked before anything is copied.
set(NOVIDADES ${ORIGEM}/dados/novidades.json)
set(VERSAO_HPP ${ORIGEM}/nucleo/versao.hpp)
include(${CMAKE_CURRENT_LIST_DIR}/conferir_novidades.cmake)
file(MAKE_DIRECTORY ${DESTINO})
# The page folders are laid out afresh, so a page file removed from web/ is not served any more.
file(REMOVE_RECURSE ${DESTINO}/modulos)
file(COPY ${ORIGEM}/web/ DESTINATION ${DESTINO} PATTERN "README.md" EXCLUDE PATTERN ".gitkeep" EXCLUDE)
file(GLOB dados LIST_DIRECTORIES false ${ORIGEM}/dados/*.json ${ORIGEM}/dados/*.txt ${ORIGEM}/dados/*.png
     ${ORIGEM}/dados/*.ico)
foreach(f IN LISTS dados)
  file(COPY ${f} DESTINATION ${DESTINO})
endforeach()
# The library pieces' data files (item and block catalogues...) go to the program folder's
# programa/ subfolder, where the pieces look for them beside themselves.
file(GLOB dados_programa LIST_DIRECTORIES false ${ORIGEM}/dados/programa/*.json)
if(dados_programa)
  file(MAKE_DIRECTORY ${DESTINO}/programa)
  foreach(f IN LISTS dados_programa)
    file(COPY ${f} DESTINATION ${DESTINO}/programa)
  endforeach()
endif()
