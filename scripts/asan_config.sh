# Configures build-asan (clang, AddressSanitizer + UndefinedBehaviorSanitizer, the fuzz targets).
# Sourced by sanitizar.sh and fuzz.sh so both use one build. Line tables only: the reports keep
# file and line, and the build takes about half the time of full debug information.
# Each fuzz target and test executable links the program's static libraries, so the build's size
# is mostly copies of the same code: sections the executable never reaches are dropped, the line
# tables compressed and the executables not position-independent (no relocation table for every
# sanitizer global), which takes the folder from about 14 GB to about 8.5 GB with the same coverage.
configurar_asan() {
  local raiz=$1
  cmake -S "$raiz" -B "$raiz/build-asan" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    "-DCMAKE_C_FLAGS_DEBUG=-gline-tables-only -ffunction-sections -fdata-sections" \
    "-DCMAKE_CXX_FLAGS_DEBUG=-gline-tables-only -ffunction-sections -fdata-sections" \
    "-DCMAKE_EXE_LINKER_FLAGS=-Wl,--gc-sections -Wl,--compress-debug-sections=zlib -no-pie" \
    -DVANTIRO_SANITIZAR=address,undefined -DVANTIRO_FUZZ=ON -DVANTIRO_BENCH=OFF \
    -DVANTIRO_TESTES=ON -DVANTIRO_REDE_TESTE=ON >/dev/null
}
