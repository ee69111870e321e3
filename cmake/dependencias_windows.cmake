# The libraries of the Windows build, as the same target names the Linux build gets from its
# packages: static archives from the prefix of scripts/dependencias-windows.sh, header-only
# libraries through a folder that holds only them (the whole /usr/include would shadow MinGW's own
# C headers), zlib from Debian's MinGW package.
set(P ${VANTIRO_WIN_PREFIXO})
set(MINGW_LIB /usr/${VANTIRO_ALVO}/lib)

function(vantiro_lib_importada nome arquivo)
  add_library(${nome} STATIC IMPORTED GLOBAL)
  set_target_properties(${nome} PROPERTIES IMPORTED_LOCATION ${arquivo}
                        INTERFACE_INCLUDE_DIRECTORIES ${P}/include)
endfunction()

add_library(Boost::headers INTERFACE IMPORTED GLOBAL)
set_target_properties(Boost::headers PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES ${P}/include-cabecalhos
  # Windows 10 and later; Asio's sockets need Winsock.
  INTERFACE_COMPILE_DEFINITIONS "_WIN32_WINNT=0x0A00;WIN32_LEAN_AND_MEAN;NOMINMAX"
  INTERFACE_LINK_LIBRARIES "ws2_32;mswsock")
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED GLOBAL)
set_target_properties(nlohmann_json::nlohmann_json PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES ${P}/include-cabecalhos)
add_library(stb INTERFACE IMPORTED GLOBAL)
set_target_properties(stb PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${P}/include-cabecalhos)

add_library(ZLIB::ZLIB STATIC IMPORTED GLOBAL)
set_target_properties(ZLIB::ZLIB PROPERTIES IMPORTED_LOCATION ${MINGW_LIB}/libz.a)

vantiro_lib_importada(OpenSSL::Crypto ${P}/lib/libcrypto.a)
set_property(TARGET OpenSSL::Crypto PROPERTY INTERFACE_LINK_LIBRARIES "ws2_32;crypt32;bcrypt;advapi32;user32")
vantiro_lib_importada(OpenSSL::SSL ${P}/lib/libssl.a)
set_property(TARGET OpenSSL::SSL PROPERTY INTERFACE_LINK_LIBRARIES OpenSSL::Crypto)

vantiro_lib_importada(CURL::libcurl ${P}/lib/libcurl.a)
set_target_properties(CURL::libcurl PROPERTIES INTERFACE_COMPILE_DEFINITIONS CURL_STATICLIB
  INTERFACE_LINK_LIBRARIES "OpenSSL::SSL;ZLIB::ZLIB;ws2_32;wldap32;crypt32;bcrypt;advapi32;normaliz")

vantiro_lib_importada(PkgConfig::PCRE2 ${P}/lib/libpcre2-8.a)
set_property(TARGET PkgConfig::PCRE2 PROPERTY INTERFACE_COMPILE_DEFINITIONS PCRE2_STATIC)
vantiro_lib_importada(PkgConfig::UTF8PROC ${P}/lib/libutf8proc.a)
set_property(TARGET PkgConfig::UTF8PROC PROPERTY INTERFACE_COMPILE_DEFINITIONS UTF8PROC_STATIC)
vantiro_lib_importada(PkgConfig::LIBZIP ${P}/lib/libzip.a)
set_property(TARGET PkgConfig::LIBZIP PROPERTY INTERFACE_LINK_LIBRARIES "ZLIB::ZLIB;bcrypt;advapi32")

vantiro_lib_importada(GTest::gtest ${P}/lib/libgtest.a)
vantiro_lib_importada(GTest::gtest_main ${P}/lib/libgtest_main.a)
set_property(TARGET GTest::gtest_main PROPERTY INTERFACE_LINK_LIBRARIES GTest::gtest)
vantiro_lib_importada(GTest::gmock ${P}/lib/libgmock.a)
set_property(TARGET GTest::gmock PROPERTY INTERFACE_LINK_LIBRARIES GTest::gtest)
set(GTest_FOUND TRUE)

# A unit batch holds more sections than a plain COFF object may.
add_compile_options(-Wa,-mbig-obj)

# For Windows targets GCC takes an inline function's one shared copy to be the copy it compiled
# itself, and lets a caller keep values in the registers that copy leaves alone. The linker keeps
# any one of the copies: one compiled with other options (the tests' -O0, a file's own flags)
# clobbers them, and the caller then reads garbage. Seen as a WebSocket frame written with its
# payload twice and as crashes in the Beast buffer code.
add_compile_options(-fno-ipa-ra)

# One self-contained executable: no MinGW runtime DLL has to ship beside it.
add_link_options(-static -static-libgcc -static-libstdc++)

# The Windows side of the platform layer: the system libraries it calls, and what every
# executable of the build carries (the UTF-8 conversions of the C runtime and the manifest,
# plataforma/windows/executavel/), compiled once and put into each executable.
function(vantiro_plataforma_windows)
  set(e ${CMAKE_SOURCE_DIR}/plataforma/windows/executavel)
  # The version resource's numbers and text, from the one place the version is written.
  file(STRINGS ${CMAKE_SOURCE_DIR}/nucleo/versao.hpp linha REGEX "VERSAO_PROGRAMA = \"[0-9.]+\"")
  string(REGEX MATCH "[0-9]+(\\.[0-9]+)*" versao "${linha}")
  string(REPLACE "." ";" partes "${versao}")
  list(APPEND partes 0 0 0)
  list(SUBLIST partes 0 4 partes)
  string(REPLACE ";" "," VANTIRO_VERSAO_NUMEROS "${partes}")
  set(VANTIRO_VERSAO_TEXTO "${versao}")
  configure_file(${e}/versao_recurso.h.in ${CMAKE_BINARY_DIR}/gerado/versao_recurso.h @ONLY)
  add_library(vantiro_executavel_windows OBJECT ${e}/conversoes_utf8.cpp ${e}/recursos.rc)
  set_property(SOURCE ${e}/recursos.rc APPEND PROPERTY OBJECT_DEPENDS ${e}/vantiro.manifest
               ${CMAKE_SOURCE_DIR}/dados/icone.ico ${CMAKE_BINARY_DIR}/gerado/versao_recurso.h)
  target_include_directories(vantiro_executavel_windows PRIVATE ${e} ${CMAKE_SOURCE_DIR}/dados ${CMAKE_BINARY_DIR}/gerado)
  target_link_libraries(plataforma PUBLIC ws2_32 shell32 ole32 user32 gdi32 advapi32 crypt32 dbghelp)
  target_sources(plataforma INTERFACE
    "$<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:$<TARGET_OBJECTS:vantiro_executavel_windows>>")
endfunction()
