# Build helpers shared by every folder of the project.

# The heavy headers are precompiled once and reused by every target (cmake/pch.hpp); the tests
# have their own, with GoogleTest on top (cmake/pch_testes.hpp, made in tests/CMakeLists.txt).
add_library(vantiro_pch OBJECT ${CMAKE_SOURCE_DIR}/cmake/pch.cpp)
target_link_libraries(vantiro_pch PUBLIC Boost::headers nlohmann_json::nlohmann_json)
target_precompile_headers(vantiro_pch PRIVATE ${CMAKE_SOURCE_DIR}/cmake/pch.hpp)

# vantiro_usar_pch(alvo [pch]): the target reuses that precompiled header (default vantiro_pch).
function(vantiro_usar_pch alvo)
  set(pch vantiro_pch)
  if(ARGC GREATER 1)
    set(pch ${ARGV1})
  endif()
  target_precompile_headers(${alvo} REUSE_FROM ${pch})
endfunction()

# Unity builds: the sources of each folder are compiled a few at a time as one translation unit,
# so the headers and the template code they share (JSON, the standard library, GoogleTest) are
# compiled once per batch instead of once per file. Batches never mix folders, and they are cut
# by position in the folder's sorted file list: adding a file regroups only its own folder. The
# main program's domains and the module system (one small folder per module) are each batched as
# one folder, their tests too. Batches are small enough that no compile job passes 1 GiB of
# memory (the largest, a test fake, takes about 0.95 GiB; a batch of 64 took up to 2.4 GB, and a machine with
# 1.5 GB per processor ran out of memory with one job per processor); the tests' batches are
# smaller, each test file carrying more template code (GoogleTest, the fakes). Smaller batches cost
# no more CPU: the optimiser's time grows faster than a unit's size (measured figures in
# cmake/README.md).
option(VANTIRO_UNITY "compile each folder's sources in batches (unity build)" ON)
set(VANTIRO_LOTE 10 CACHE STRING "most sources per unity batch of the program")
set(VANTIRO_LOTE_TESTES 6 CACHE STRING "most sources per unity batch of the tests")
# Sources compiled on their own, outside every batch (path from the project root). A file goes
# here when it cannot share a translation unit, or when it alone takes most of a job's memory
# (the Beast WebSocket clients, servers and fakes, the composition root, the tests on the Bedrock
# and TikFinity fakes: 0.5-0.96 GiB each; see cmake/README.md). A file that alone passes 1 GiB is
# split along its seams (the alert channel's opening and open connection are two files).
set(VANTIRO_FORA_DO_LOTE
  nucleo/asio_impl.cpp  # Asio, its TLS layer and Beast: the biggest unit on its own
  principal/livepix/wss_livepix.cpp
  principal/livepix/wss_livepix_conexao.cpp
  principal/painel/servidor_painel.cpp
  principal/partida/partida_programa.cpp
  principal/partida/passos_programa.cpp
  principal/ao_vivo/tikfinity_ws.cpp
  programa/streamerbot/streamerbot_ws.cpp
  tests/pares/livepix_falso.cpp
  tests/principal/ao_vivo/tikfinity_ws_teste.cpp
  tests/principal/partida/bedrock_real_teste.cpp
  tests/pares/streamerbot_falso.cpp
)

# Folders whose files are each heavy to compile (the composition's pieces, full of hooks; tests
# built on large fakes): batched on their own, even under JUNTO, at most n files a batch
# ("folder:n", path from the project root), so that no compile job passes 1 GiB of memory.
set(VANTIRO_LOTES_MENORES
  principal/partida:5
  tests/principal/dados_live:2
)

# vantiro_lotes(alvo [JUNTO] [LOTE n]): groups the target's sources into batches of at most n
# (VANTIRO_LOTE), folder by folder; with JUNTO, all the target's folders as one, except those in
# VANTIRO_LOTES_MENORES.
function(vantiro_lotes alvo)
  if(NOT VANTIRO_UNITY)
    return()
  endif()
  cmake_parse_arguments(A "JUNTO" "LOTE" "" ${ARGN})
  if(NOT A_LOTE)
    set(A_LOTE ${VANTIRO_LOTE})
  endif()
  get_target_property(fontes ${alvo} SOURCES)
  list(SORT fontes)
  set(pastas "")
  foreach(f IN LISTS fontes)
    file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${f})
    if(NOT rel MATCHES "\\.cpp$" OR rel IN_LIST VANTIRO_FORA_DO_LOTE)
      continue()
    endif()
    get_filename_component(pasta ${rel} DIRECTORY)
    set(lote ${A_LOTE})
    set(menor "")
    foreach(par IN LISTS VANTIRO_LOTES_MENORES)
      if(par MATCHES "^(.+):([0-9]+)$" AND pasta STREQUAL CMAKE_MATCH_1)
        set(menor ${CMAKE_MATCH_2})
      endif()
    endforeach()
    if(menor)
      if(menor LESS lote)
        set(lote ${menor})
      endif()
    elseif(A_JUNTO)
      set(pasta ${alvo})
    endif()
    string(MAKE_C_IDENTIFIER "${pasta}" chave)
    if(NOT chave IN_LIST pastas)
      list(APPEND pastas ${chave})
      set(arquivos_${chave} "")
      set(lote_${chave} ${lote})
    endif()
    list(APPEND arquivos_${chave} ${f})
  endforeach()
  foreach(chave IN LISTS pastas)
    # n files in k batches of nearly equal size, none above the batch size.
    list(LENGTH arquivos_${chave} n)
    math(EXPR k "(${n} + ${lote_${chave}} - 1) / ${lote_${chave}}")
    set(i 0)
    foreach(f IN LISTS arquivos_${chave})
      math(EXPR lote "${i} * ${k} / ${n}")
      set_source_files_properties(${f} PROPERTIES UNITY_GROUP ${chave}_${lote})
      math(EXPR i "${i} + 1")
    endforeach()
  endforeach()
  set_target_properties(${alvo} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
  # Two GCC warnings that a batch sets off falsely: a .cpp included in a batch is taken for a
  # header, so every type that uses an anonymous namespace is reported; and with more code in
  # view GCC follows Asio's coroutine frames from aligned_alloc into the frame's own operator
  # delete (which frees with the matching call) and calls it a mismatch.
  target_compile_options(${alvo} PRIVATE
    $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage> $<$<CXX_COMPILER_ID:GNU>:-Wno-mismatched-new-delete>)
endfunction()

# The operating system's own implementations of the platform interfaces: plataforma/linux/ here,
# plataforma/windows/ in the Windows build.
if(WIN32)
  set(VANTIRO_SO windows)
else()
  set(VANTIRO_SO linux)
endif()

# vantiro_biblioteca(nome [PASTA pasta] [DOMINIOS | SUBPASTAS | ARVORE] DEPENDE libs...)
# A static library of every .cpp in the folder (and in its subfolder for this operating system),
# main.cpp excluded; with DOMINIOS, of every .cpp in the folder's domain subfolders; with
# SUBPASTAS, of both (the module system at the top, one subfolder per module); with ARVORE, of
# every .cpp at any depth (the library pieces, in domain folders that may hold one folder per
# chat mode). With any of the three, the subfolders are batched together.
function(vantiro_biblioteca nome)
  cmake_parse_arguments(A "DOMINIOS;SUBPASTAS;ARVORE" "PASTA" "DEPENDE" ${ARGN})
  if(NOT A_PASTA)
    set(A_PASTA ${nome})
  endif()
  if(A_DOMINIOS)
    file(GLOB fontes CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${A_PASTA}/*/*.cpp)
  elseif(A_ARVORE)
    file(GLOB_RECURSE fontes CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${A_PASTA}/*.cpp)
  elseif(A_SUBPASTAS)
    file(GLOB fontes CONFIGURE_DEPENDS
         ${CMAKE_SOURCE_DIR}/${A_PASTA}/*.cpp ${CMAKE_SOURCE_DIR}/${A_PASTA}/*/*.cpp)
  else()
    file(GLOB fontes CONFIGURE_DEPENDS
         ${CMAKE_SOURCE_DIR}/${A_PASTA}/*.cpp ${CMAKE_SOURCE_DIR}/${A_PASTA}/${VANTIRO_SO}/*.cpp)
  endif()
  list(FILTER fontes EXCLUDE REGEX "/main\\.cpp$")
  if(fontes)
    add_library(${nome} STATIC ${fontes})
    target_include_directories(${nome} PUBLIC ${CMAKE_SOURCE_DIR})
    target_link_libraries(${nome} PUBLIC ${A_DEPENDE})
    vantiro_usar_pch(${nome})
    if(A_SUBPASTAS OR A_DOMINIOS OR A_ARVORE)
      vantiro_lotes(${nome} JUNTO)
    else()
      vantiro_lotes(${nome})
    endif()
  else()
    add_library(${nome} INTERFACE)
    target_include_directories(${nome} INTERFACE ${CMAKE_SOURCE_DIR})
    target_link_libraries(${nome} INTERFACE ${A_DEPENDE})
  endif()
endfunction()
