#!/usr/bin/env bash
# O caminho de um comentário dentro do programa, passo a passo: sondas do perf (uprobes) na entrada
# das funções do caminho, do quadro do TikFinity lido ao primeiro comando mandado ao jogo Java, numa
# bancada do bancada.py (jogo que mantém as conexões). No fim, a mediana de cada passo em µs depois
# do recvmsg que leu o quadro. Cada sonda custa alguns µs (uma interrupção): os passos somam mais que
# a latência sem elas; a comparação vale entre passos e entre duas compilações medidas assim.
# Precisa de root, do perf e de um programa com a tabela de símbolos (a compilação de entrega a tem).
# uso: linha_do_tempo.sh <pasta de saída> <programa> [comentários] [período s] [argumentos do bancada.py...]
# LINHA_SONDAS=presente (com --evento presente nos argumentos): as sondas do caminho de um presente.
# LINHA_SONDAS=bedrock (com --jogo bedrock): as do comentário e as do envio ao Bedrock, em qualquer thread.
set -euo pipefail
aqui=$(cd "$(dirname "$0")" && pwd)
saida=$1; prog=$(readlink -f "$2"); n=${3:-20}; periodo=${4:-8.4}; shift $(( $# < 4 ? $# : 4 ))
cpus=${MEDIR_CPUS:-0-7}
mkdir -p "$saida"
gcc -O2 -Wall -o "$saida/cliente_nu" "$aqui/cliente_nu.c"
gcc -O2 -Wall -o "$saida/retransmissor" "$aqui/retransmissor.c"

# O perf probe toma o deslocamento no arquivo; nm dá o endereço virtual do segmento executável.
read -r desl virt < <(readelf -lW "$prog" | awk '$1=="LOAD" && / R E / {print $2, $3; exit}')
delta=$(( virt - desl ))
nm -C "$prog" > "$saida/simbolos.txt"
endereco() {  # <regex do nome sem mangling> -> deslocamento da primeira função que casa
  local a
  a=$(grep -E " [tT] $1" "$saida/simbolos.txt" | head -1 | cut -d' ' -f1)
  [ -n "$a" ] || { echo "sem a função: $1" >&2; exit 1; }
  printf '0x%x' $(( 0x$a - delta ))
}
grupo=vantiro_tempo
perf probe -q -d "$grupo:*" 2>/dev/null || true
trap 'perf probe -q -d "$grupo:*" 2>/dev/null || true' EXIT
sonda() {  # <nome> <regex> [%return]
  perf probe -q -x "$prog" -a "$grupo:$1=$(endereco "$2")${3:-}"
}
sonda a_quadro 'principal::AoVivo::receber_quadro\('
sonda b_json 'principal::AoVivo::ler_quadro\('
sonda c_roteador 'principal::AoVivo::rotear\('
if [ "${LINHA_SONDAS:-comentario}" = presente ]; then
  # O caminho de um presente (com --evento presente): a marca do quadro, o seguidor, o evento, a
  # ação achada, o registro do painel, o motor da ação e a sua primeira linha.
  sonda c_marca 'nucleo::sha256\['
  sonda c_marca_fim 'nucleo::sha256\[' %return
  sonda c_seguidor 'principal::State::add_follower\('
  sonda c_evento 'principal::ev_new\('
  sonda c_evento_fim 'principal::ev_new\(' %return
  sonda d_chat 'principal::AoVivo::disparar_acao\('
  sonda e_acoes 'principal::acoes_lidas\('
  sonda e_acoes_fim 'principal::acoes_lidas\(' %return
  sonda f_painel 'principal::painel_evento\('
  sonda f_painel_fim 'principal::painel_evento\(' %return
  sonda h_motor 'principal::\(anonymous namespace\)::rodar_vez\(.*\.actor\]'
  sonda i_linha 'principal::run_cmd\(std::shared_ptr'
else
  sonda d_chat 'principal::State::on_chat\('
  sonda e_linha 'principal::log\(std::basic_string_view<char, std::char_traits<char> >\)$'
  sonda f_chat_fim 'principal::State::on_chat\(' %return
  sonda h_pedido 'principal::\(anonymous namespace\)::tratar\(.*\.actor\]'
  sonda i_corpo 'principal::\(anonymous namespace\)::_run_request_corpo\(.*\.actor\]'
fi
sonda g_quadro_fim 'principal::AoVivo::receber_quadro\(' %return
sonda j_comando 'principal::mc_exec_no_laco\('
if [ "${LINHA_SONDAS:-}" = bedrock ]; then
  # Com --jogo bedrock: a ida à ponte, a tradução, e o envio do quadro na thread que o escreve.
  sonda k_ponte 'principal::\(anonymous namespace\)::pela_ponte\(.*\.actor\]'
  if grep -q 'PonteJogo::exec_comecado(' "$saida/simbolos.txt"; then
    sonda l_ponte 'programa::bedrock::PonteJogo::exec_comecado\('
  else
    sonda l_ponte 'programa::bedrock::PonteJogo::exec\('
  fi
  sonda n_envio 'programa::bedrock::Sessao::enviar_json\('
  grep -q 'Sessao::comando_se_couber(' "$saida/simbolos.txt" && sonda n_envio_ja 'programa::bedrock::Sessao::comando_se_couber\('
fi
eventos="$grupo:*,syscalls:sys_exit_recvmsg,syscalls:sys_exit_epoll_wait,syscalls:sys_enter_sendto"

t0=$(python3 -c "import time; print(time.time() + ${LINHA_ESPERA:-45})")
rm -rf "$saida/dados"
"$aqui/rodar_ns.sh" "$cpus" --programa "$prog" --dados "$saida/dados" --jogo mantem \
   --cliente "$saida/cliente_nu" --relay "$saida/retransmissor" --saida "$saida/b.json" \
   --comentarios "$n" --periodo "$periodo" --t0 "$t0" --perf "$saida/perf.data" --perf-eventos "$eventos" \
   "$@" > "$saida/b.log" 2>&1
perf script -i "$saida/perf.data" -F tid,time,event 2>/dev/null > "$saida/eventos.txt"
python3 "$aqui/linha_do_tempo.py" "$saida/eventos.txt" "$saida/b.json" | tee "$saida/passos.txt"
