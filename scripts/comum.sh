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
# more than the available memory holds at KB_POR_JOB each (no compile job of this project passes
# 1 GiB, one under a sanitizer about twice that), so a machine with many processors and little memory neither swaps nor has its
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

# opcoes_de_lancamento RAIZ: the CMake options of what a release build knows of the maker's
# services, one a line: the update public key (VANTIRO_CHAVE_ATUALIZACAO, 64 hex digits), the
# update service (VANTIRO_ATUALIZACAO_URL, https://...), the error-report service
# (VANTIRO_CENTRAL, https://...) and the community's Discord invite code (VANTIRO_COMUNIDADE).
# Each comes from the environment or, when not set there, from the file $VANTIRO_LANCAMENTO (default ~/.vantiro/lancamento.env: NAME=value lines, read as text and
# never run), which must lie outside the repository. What neither gives stays empty: not
# configured (no update is accepted, no report is sent). Says on standard error what it found.
opcoes_de_lancamento() {
  local raiz=$1 arquivo=${VANTIRO_LANCAMENTO:-$HOME/.vantiro/lancamento.env}
  local nome valor linha chave="" url="" central="" comunidade="" tem_chave=${VANTIRO_CHAVE_ATUALIZACAO+x}
  local tem_url=${VANTIRO_ATUALIZACAO_URL+x} tem_central=${VANTIRO_CENTRAL+x} tem_comunidade=${VANTIRO_COMUNIDADE+x}
  chave=${VANTIRO_CHAVE_ATUALIZACAO:-} url=${VANTIRO_ATUALIZACAO_URL:-} central=${VANTIRO_CENTRAL:-}
  comunidade=${VANTIRO_COMUNIDADE:-}
  if [ -f "$arquivo" ]; then
    case "$(realpath -m "$arquivo")/" in
      "$(realpath -m "$raiz")"/*)
        echo "$arquivo está dentro do repositório: as opções de lançamento ficam fora dele" >&2
        return 1 ;;
    esac
    while IFS= read -r linha || [ -n "$linha" ]; do
      linha=${linha%$'\r'}
      case "$linha" in ''|'#'*) continue ;; esac
      nome=${linha%%=*} valor=${linha#*=}
      case "$nome" in
        VANTIRO_CHAVE_ATUALIZACAO) [ -n "$tem_chave" ] || chave=$valor ;;
        VANTIRO_ATUALIZACAO_URL) [ -n "$tem_url" ] || url=$valor ;;
        VANTIRO_CENTRAL) [ -n "$tem_central" ] || central=$valor ;;
        VANTIRO_COMUNIDADE) [ -n "$tem_comunidade" ] || comunidade=$valor ;;
        *) echo "$arquivo: nome desconhecido: $nome" >&2; return 1 ;;
      esac
    done <"$arquivo"
  fi
  local estado_chave="não configurada"
  [ -z "$chave" ] || estado_chave="configurada"
  echo "Lançamento: chave de atualização $estado_chave," \
       "serviço de atualizações ${url:-não configurado}, relatos de erro ${central:-não configurados}," \
       "comunidade ${comunidade:-não configurada}" >&2
  printf '%s\n' "-DVANTIRO_CHAVE_ATUALIZACAO=$chave" "-DATUALIZACAO_URL_FIXA=$url" "-DVANTIRO_CENTRAL=$central" \
    "-DVANTIRO_COMUNIDADE=$comunidade"
}
