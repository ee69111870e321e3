# Copies what ships beside the executables into the program folder of the build tree:
# the pages of web/ (painel.html and modulos/...) and the data files at the top of dados/.
file(MAKE_DIRECTORY ${DESTINO})
file(COPY ${ORIGEM}/web/ DESTINATION ${DESTINO} PATTERN "README.md" EXCLUDE PATTERN ".gitkeep" EXCLUDE)
file(GLOB dados LIST_DIRECTORIES false ${ORIGEM}/dados/*.json ${ORIGEM}/dados/*.txt ${ORIGEM}/dados/*.png)
foreach(f IN LISTS dados)
  file(COPY ${f} DESTINATION ${DESTINO})
endforeach()
