#!/usr/bin/env bash
# Sanitizer suites: the whole test suite under AddressSanitizer + UndefinedBehaviorSanitizer
# (built with clang, which also builds the fuzz targets), and the runtime tests under
# ThreadSanitizer. Build folders: build-asan and build-tsan.
set -euo pipefail
raiz=$(cd "$(dirname "$0")/.." && pwd)
bash "$raiz/scripts/dependencias.sh"
jobs=${VANTIRO_JOBS:-$(nproc)}
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

cmake -S "$raiz" -B "$raiz/build-asan" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DVANTIRO_SANITIZAR=address,undefined -DVANTIRO_FUZZ=ON -DVANTIRO_BENCH=OFF >/dev/null
cmake --build "$raiz/build-asan" -j "$jobs"
ctest --test-dir "$raiz/build-asan" --output-on-failure -j "$jobs"

# ThreadSanitizer: the runtime tests (label nucleo), where threads meet.
cmake -S "$raiz" -B "$raiz/build-tsan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVANTIRO_SANITIZAR=thread -DVANTIRO_BENCH=OFF >/dev/null
if ninja -C "$raiz/build-tsan" -t targets all | grep -q '^testes_nucleo:'; then
  cmake --build "$raiz/build-tsan" -j "$jobs" --target testes_nucleo
  TSAN_OPTIONS=halt_on_error=1 ctest --test-dir "$raiz/build-tsan" --output-on-failure -j "$jobs" -L nucleo
fi
