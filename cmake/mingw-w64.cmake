# Cross build for 64-bit Windows with Debian's MinGW-w64 (POSIX thread model, so std::thread and the
# coroutine runtime are the same as on Linux). The libraries come from the prefix made by
# scripts/dependencias-windows.sh, given as VANTIRO_WIN_PREFIXO (cache or environment).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(VANTIRO_ALVO x86_64-w64-mingw32)

set(CMAKE_C_COMPILER ${VANTIRO_ALVO}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VANTIRO_ALVO}-g++-posix)
set(CMAKE_RC_COMPILER ${VANTIRO_ALVO}-windres)

if(NOT VANTIRO_WIN_PREFIXO AND DEFINED ENV{VANTIRO_WIN_PREFIXO})
  set(VANTIRO_WIN_PREFIXO $ENV{VANTIRO_WIN_PREFIXO})
endif()
if(NOT VANTIRO_WIN_PREFIXO)
  message(FATAL_ERROR "VANTIRO_WIN_PREFIXO: the prefix printed by scripts/dependencias-windows.sh")
endif()
set(VANTIRO_WIN_PREFIXO ${VANTIRO_WIN_PREFIXO} CACHE PATH "Windows libraries" FORCE)
# try_compile projects see the prefix too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES VANTIRO_WIN_PREFIXO)

set(CMAKE_FIND_ROOT_PATH ${VANTIRO_WIN_PREFIXO} /usr/${VANTIRO_ALVO})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config reads only the prefix's .pc files, never the Linux ones.
set(ENV{PKG_CONFIG_LIBDIR} ${VANTIRO_WIN_PREFIXO}/lib/pkgconfig)
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
set(ENV{PKG_CONFIG_PATH} "")

# Tests and tools run under Wine.
set(CMAKE_CROSSCOMPILING_EMULATOR wine)

# Header paths the program keeps as text (Boost's source locations, the MinGW headers' __FILE__)
# name the header's own place, never this machine's folders: on Windows "/usr/include/..." is a
# folder of whatever drive the program runs from.
string(APPEND CMAKE_C_FLAGS_INIT " -fmacro-prefix-map=/usr/include/= -fmacro-prefix-map=/usr/${VANTIRO_ALVO}/include/=")
string(APPEND CMAKE_CXX_FLAGS_INIT " -fmacro-prefix-map=/usr/include/= -fmacro-prefix-map=/usr/${VANTIRO_ALVO}/include/=")
