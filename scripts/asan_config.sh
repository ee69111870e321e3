# Configures build-asan (clang, AddressSanitizer + UndefinedBehaviorSanitizer, the fuzz targets).
# Sourced by sanitizar.sh and fuzz.sh so both use one build. Line tables only: the reports keep
# file and line, and the build takes about half the time of full debug information.
configurar_asan() {
  local raiz=$1
  cmake -S "$raiz" -B "$raiz/build-asan" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_C_FLAGS_DEBUG=-gline-tables-only -DCMAKE_CXX_FLAGS_DEBUG=-gline-tables-only \
    -DVANTIRO_SANITIZAR=address,undefined -DVANTIRO_FUZZ=ON -DVANTIRO_BENCH=OFF >/dev/null
}
