# Helpers the build and test scripts share (sourced, never run).

# instalar_pacotes [--sem-recomendados] PACOTE...: installs the Debian packages that are missing,
# and only those.
instalar_pacotes() {
  local faltam=() p sudo_cmd="" extra=()
  if [ "${1:-}" = --sem-recomendados ]; then extra=(--no-install-recommends); shift; fi
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || faltam+=("$p")
  done
  [ ${#faltam[@]} -gt 0 ] || return 0
  echo "Instalando: ${faltam[*]}" >&2
  [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
  # apt's own lines go to a log, shown only when the install fails.
  local log
  log=$(mktemp)
  if ! { $sudo_cmd apt-get update -qq && DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq \
           ${extra[@]+"${extra[@]}"} "${faltam[@]}"; } >"$log" 2>&1; then
    cat "$log" >&2
    rm -f "$log"
    echo "A instalação de ${faltam[*]} falhou" >&2
    return 1
  fi
  rm -f "$log"
}

# jobs_de_compilacao KB_POR_JOB: VANTIRO_JOBS when given; otherwise one job per processor, but no
# more than the available memory holds at KB_POR_JOB each (a unity batch of this project takes up to
# about 2.4 GB), so a machine with many processors and little memory neither swaps nor has its
# compilers killed. Says the choice on standard error.
jobs_de_compilacao() {
  local por_job=$1 n mem_kb por_memoria
  if [ -n "${VANTIRO_JOBS:-}" ]; then
    echo "$VANTIRO_JOBS"
    return
  fi
  n=$(nproc)
  mem_kb=$(awk '/^MemAvailable:/ {print $2}' /proc/meminfo)
  [ -n "$mem_kb" ] || mem_kb=$(awk '/^MemTotal:/ {print $2}' /proc/meminfo)
  por_memoria=$((mem_kb / por_job))
  [ "$por_memoria" -ge 1 ] || por_memoria=1
  [ "$n" -le "$por_memoria" ] || n=$por_memoria
  echo "Compilando com $n tarefas ($(nproc) processadores, $((mem_kb / 1048576)) GB de memória livre)" >&2
  echo "$n"
}
