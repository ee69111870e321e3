#!/usr/bin/env bash
# Installs the MinGW-w64 cross toolchain and Wine, and builds the libraries the Windows build links
# (OpenSSL, libcurl, libzip, PCRE2, utf8proc, GoogleTest) from Debian's own source packages into a
# prefix outside the clone. The prefix is named after the packages' versions, so a second run, or
# another clone, reuses it; nothing is downloaded from anywhere but Debian's archive.
#
#   bash scripts/dependencias-windows.sh      # prints the prefix on its last line
#
# VANTIRO_WIN_CACHE: where prefixes live (default ~/.cache/vantiro-windows).
# VANTIRO_JOBS: build jobs.
set -euo pipefail
raiz=$(cd "$(dirname "$0")/.." && pwd)
jobs=${VANTIRO_JOBS:-$(nproc)}
cache=${VANTIRO_WIN_CACHE:-$HOME/.cache/vantiro-windows}
alvo=x86_64-w64-mingw32
sudo_cmd=""
[ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"

# The Linux build's packages first: the Windows build uses Boost, JSON and stb headers from them.
bash "$raiz/scripts/dependencias.sh" >&2

# shellcheck source=scripts/comum.sh
source "$raiz/scripts/comum.sh"
instalar_pacotes g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix libz-mingw-w64-dev wine64 dpkg-dev \
  xvfb xauth cmake ninja-build zip python3
# Debian's MinGW driver names its linker by full path, so -fuse-ld=lld looks for that path with ".lld"
# after it; without this link GNU ld stays, which takes about 15 minutes for the largest test
# executable where lld takes a second.
ld_mingw=/usr/bin/$alvo-ld
if [ ! -e "$ld_mingw.lld" ] && command -v ld.lld >/dev/null; then
  echo "Ligando $ld_mingw.lld ao lld" >&2
  $sudo_cmd ln -s "$(command -v ld.lld)" "$ld_mingw.lld"
fi

# Debian's source packages: an entry of our own, so the system's list is left as it was.
fontes=/etc/apt/sources.list.d/vantiro-fontes.sources
if [ ! -f "$fontes" ]; then
  echo "Acrescentando as fontes do Debian (deb-src) ao apt" >&2
  $sudo_cmd tee "$fontes" >/dev/null <<'EOF'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb-src
URIs: http://deb.debian.org/debian-security
Suites: bookworm-security
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
EOF
  $sudo_cmd apt-get update -qq >&2
fi

libs=(openssl curl libzip pcre2 utf8proc googletest)
# versoes_de <pacote>: the source versions apt knows, newest first.
versoes_de() { apt-cache showsrc "$1" | awk '/^Version:/ {print $2}' | sort -V -r -u; }

# One version per package: the newest whose source can be fetched (a mirror may lack a security
# upload's files while it carries the release's).
pasta_fontes=$cache/fontes
mkdir -p "$pasta_fontes"
declare -A versao
for p in "${libs[@]}"; do
  marca=$pasta_fontes/$p.versao
  if [ -f "$marca" ] && [ -d "$pasta_fontes/$p" ]; then versao[$p]=$(cat "$marca"); continue; fi
  ok=""
  for v in $(versoes_de "$p"); do
    tmp=$(mktemp -d "$pasta_fontes/.baixando-XXXXXX")
    if (cd "$tmp" && apt-get source -qq --download-only "$p=$v" >/dev/null 2>&1); then
      rm -rf "${pasta_fontes:?}/$p"
      (cd "$tmp" && dpkg-source --no-check -x ./*.dsc "$pasta_fontes/$p" >/dev/null)
      rm -rf "$tmp"
      echo "$v" >"$marca"
      versao[$p]=$v
      ok=1
      break
    fi
    rm -rf "$tmp"
  done
  [ -n "$ok" ] || { echo "não consegui baixar a fonte de $p do Debian" >&2; exit 1; }
done

# The prefix's key: the sources' versions, the compiler and how the libraries are built (this
# script from the line below on), so that a change in the packages installed above keeps it.
chave=$(for p in "${libs[@]}"; do echo "$p=${versao[$p]}"; done; sed -n '/^# ---- how the libraries are built/,$p' "$0"
        x86_64-w64-mingw32-g++-posix --version | head -1)
prefixo=$cache/$(echo "$chave" | sha256sum | cut -c1-16)
# ---- how the libraries are built
if [ -f "$prefixo/.pronto" ]; then
  echo "$prefixo"
  exit 0
fi
echo "Compilando as bibliotecas do Windows em $prefixo (só na primeira vez)" >&2
rm -rf "$prefixo"
mkdir -p "$prefixo/include-cabecalhos"
obra=$(mktemp -d "$cache/.obra-XXXXXX")
trap 'rm -rf "$obra"' EXIT
export CC=$alvo-gcc-posix CXX=$alvo-g++-posix AR=$alvo-ar RANLIB=$alvo-ranlib RC=$alvo-windres

# Header-only libraries from the Linux packages, through a folder that holds only them: the whole
# /usr/include would shadow MinGW's own C headers.
for h in boost nlohmann stb; do ln -s "/usr/include/$h" "$prefixo/include-cabecalhos/$h"; done

cmake_cruzado=(-G Ninja -DCMAKE_SYSTEM_NAME=Windows -DCMAKE_SYSTEM_PROCESSOR=x86_64
  -DCMAKE_C_COMPILER=$CC -DCMAKE_CXX_COMPILER=$CXX -DCMAKE_RC_COMPILER=$RC
  -DCMAKE_FIND_ROOT_PATH="$prefixo;/usr/$alvo" -DCMAKE_FIND_ROOT_PATH_MODE_PROGRAM=NEVER
  -DCMAKE_FIND_ROOT_PATH_MODE_LIBRARY=ONLY -DCMAKE_FIND_ROOT_PATH_MODE_INCLUDE=ONLY
  -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefixo" -DBUILD_SHARED_LIBS=OFF
  -DCMAKE_POSITION_INDEPENDENT_CODE=OFF
  -DZLIB_LIBRARY=/usr/$alvo/lib/libz.a -DZLIB_INCLUDE_DIR=/usr/$alvo/include
  # Source file names the libraries keep as text (libcurl's __FILE__) name no folder of this machine.
  -DCMAKE_C_FLAGS="-ffile-prefix-map=$pasta_fontes=. -ffile-prefix-map=$obra=."
  -DCMAKE_CXX_FLAGS="-ffile-prefix-map=$pasta_fontes=. -ffile-prefix-map=$obra=.")
cmake_lib() {  # cmake_lib <source folder> <options...>
  local fonte=$1
  shift
  local b="$obra/$(basename "$fonte")"
  cmake -S "$fonte" -B "$b" -Wno-dev --no-warn-unused-cli "${cmake_cruzado[@]}" "$@" >/dev/null
  cmake --build "$b" -j "$jobs" >/dev/null
  cmake --install "$b" >/dev/null
}

# OpenSSL names three folders of its own (its settings and CA files, engines, modules), which on
# Windows a path of this machine would put under a folder of the current drive that any user may
# create. It reads no settings file at start (no-autoload-config), the program takes its roots from
# the system's store alone, and the folders it names are where OpenSSL's own Windows builds put them,
# under Program Files, which only administrators write. Configure would read a Windows path as
# relative to the prefix, so the folders are given to make.
pastas_openssl=(OPENSSLDIR="C:/Program Files/Common Files/SSL"
  ENGINESDIR="C:/Program Files/OpenSSL/lib/engines-3" MODULESDIR="C:/Program Files/OpenSSL/lib/ossl-modules")
echo "  openssl ${versao[openssl]}" >&2
cp -a "$pasta_fontes/openssl" "$obra/openssl"
(cd "$obra/openssl" &&
  ./Configure mingw64 no-shared no-tests no-module no-autoload-config --prefix="$prefixo" \
    --libdir=lib >/dev/null &&
  make -j "$jobs" "${pastas_openssl[@]}" build_libs >/dev/null 2>&1 && make "${pastas_openssl[@]}" install_dev >/dev/null)

echo "  zlib (do pacote libz-mingw-w64-dev)" >&2

# libcurl would trust a CA file and folder named at build time (this machine's /etc/ssl/certs, on
# Windows a folder of the current drive): none, the program gives it the system's store. And it
# would ask OpenSSL to read its settings file at start, which no-autoload-config does not stop.
echo "  curl ${versao[curl]}" >&2
cmake_lib "$pasta_fontes/curl" -DCURL_USE_OPENSSL=ON -DCURL_USE_SCHANNEL=OFF \
  -DCURL_CA_BUNDLE=none -DCURL_CA_PATH=none -DCURL_CA_FALLBACK=OFF -DCURL_DISABLE_OPENSSL_AUTO_LOAD_CONFIG=ON \
  -DOPENSSL_ROOT_DIR="$prefixo" -DOPENSSL_USE_STATIC_LIBS=ON -DCURL_STATICLIB=ON \
  -DBUILD_CURL_EXE=OFF -DBUILD_TESTING=OFF -DCURL_DISABLE_LDAP=ON -DCURL_USE_LIBSSH2=OFF \
  -DCURL_USE_LIBPSL=OFF -DUSE_NGHTTP2=OFF -DCURL_BROTLI=OFF -DCURL_ZSTD=OFF -DUSE_LIBIDN2=OFF \
  -DENABLE_UNICODE=ON

echo "  libzip ${versao[libzip]}" >&2
cmake_lib "$pasta_fontes/libzip" -DENABLE_BZIP2=OFF -DENABLE_LZMA=OFF -DENABLE_ZSTD=OFF \
  -DENABLE_OPENSSL=OFF -DENABLE_GNUTLS=OFF -DENABLE_MBEDTLS=OFF -DENABLE_COMMONCRYPTO=OFF \
  -DENABLE_WINDOWS_CRYPTO=ON -DBUILD_TOOLS=OFF -DBUILD_REGRESS=OFF -DBUILD_EXAMPLES=OFF \
  -DBUILD_DOC=OFF

echo "  pcre2 ${versao[pcre2]}" >&2
cmake_lib "$pasta_fontes/pcre2" -DPCRE2_SUPPORT_UNICODE=ON -DPCRE2_BUILD_PCRE2GREP=OFF \
  -DPCRE2_BUILD_TESTS=OFF -DPCRE2_SUPPORT_JIT=ON

echo "  utf8proc ${versao[utf8proc]}" >&2
cmake_lib "$pasta_fontes/utf8proc" -DUTF8PROC_ENABLE_TESTING=OFF

echo "  googletest ${versao[googletest]}" >&2
cmake_lib "$pasta_fontes/googletest" -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON -Dgtest_disable_pthreads=OFF

touch "$prefixo/.pronto"
echo "$prefixo"
