#!/bin/bash
# reproduzir.sh <caso>: opens the real program with the fake mod (abrir.sh) in a fresh folder and
# shows one finding. Cases: disco, marcar_cheio (root: tmpfs), http500, porta, bedrock_kit,
# bedrock_instalar, bedrock_sem_jogo. Ends what it started.
set -u
C=${1:?caso}; W=$(cd "$(dirname "$0")/.." && pwd); T=$(mktemp -d /tmp/achado_$C.XXXX); A="$W/achados/api.sh"
fim() { for f in vantiro mod bed; do [ -f $T/$f.pid ] && kill $(cat $T/$f.pid) 2>/dev/null; done; mountpoint -q $T/dados && umount $T/dados; }
trap fim EXIT
[ "$C" = marcar_cheio ] && { mkdir -p $T/dados; mount -t tmpfs -o size=30m tmpfs $T/dados; }
if [ "$C" = bedrock_instalar ]; then
  # No desktop opener on the PATH the program sees.
  mkdir -p $T/bin; VPATH=$T/bin bash "$W/achados/abrir.sh" $T >/dev/null
else bash "$W/achados/abrir.sh" $T >/dev/null; fi
for i in $(seq 60); do grep -q "PARADO" $T/saida.txt 2>/dev/null && break; sleep 1; done
$A $T /api/comando '{"texto":"iniciar"}' >/dev/null
case $C in
  disco) mkdir $T/dados/config.json.tmp
         echo "uso:     $($A $T /api/uso '{"chat":true}')"; echo "conexao: $($A $T /api/conexao '{"tikfinity_ws":"ws://127.0.0.1:21299/"}')"
         echo "drops:   $($A $T /api/modulos/drops/config '{"segundos":11,"max_qtd":100,"cooldown":5}')"
         $A $T GET /api/estado | python3 -c 'import json,sys; [print("quadro:", e["titulo"], "|", e["texto"][:160].replace("\n"," / ")) for e in json.load(sys.stdin)["erros"]]' ;;
  marcar_cheio) dd if=/dev/zero of=$T/dados/enche bs=1M count=40 2>/dev/null
         for i in 1 2 3 4 5 6 7 8; do echo "marcar $i: $($A $T /api/comando '{"texto":"marcar momento '$i' com um texto comprido para encher a pagina do registro '$(printf 'x%.0s' $(seq 300))'"}' | cut -c1-80)"; done; sleep 3
         echo "linhas 'VOCÊ MARCOU' no registro.txt (de 8): $(grep -c 'VOCÊ MARCOU' $T/dados/registro.txt)" ;;
  http500) python3 "$W/achados/apertar.py" $T http500 kit_dar testar_linhas | grep -v "jogo recebeu" ;;
  porta) echo "salvar: $($A $T /api/conexao '{"minecraft_api":"http://127.0.0.1:abc"}')"
         python3 "$W/achados/apertar.py" $T ok kit_dar stronghold | grep -v "jogo recebeu" | cut -c1-300 ;;
  bedrock_kit|bedrock_sem_jogo)
         # A Bedrock gamertag may hold a space; the program takes it as the nick.
         [ $C = bedrock_kit ] && echo "nick: $($A $T /api/comando '{"texto":"nick Jogador Dois"}')"
         $A $T /api/modulos/bedrock/edicao '{"ed":"bedrock"}' >/dev/null; sleep 2
         BP=$($A $T GET /api/modulos/bedrock/estado | python3 -c 'import json,sys;print(json.load(sys.stdin)["linha_pc"].split()[1])')
         if [ $C = bedrock_kit ]; then
           mkfifo $T/bed_in; (exec 4<>$T/bed_in; node "$W/tests/pares/bedrock_falso/bedrock_falso.mjs" <&4 > $T/bed_out.txt 2>&1 & echo $! > $T/bed.pid; wait) &
           sleep 1; echo '{"cmd":"conectar","url":"ws://'$BP'","origem":"127.0.0.1","roteiro":{}}' > $T/bed_in; sleep 4
         fi
         N=$(wc -l < $T/comandos.log)
         python3 "$W/achados/apertar.py" $T ok kit_dar remover_mobs | grep -v "jogo recebeu"
         [ -f $T/bed_out.txt ] && python3 -c '
import json,sys
for l in open(sys.argv[1]):
    j=json.loads(l)
    if j.get("ev")=="recebido" and "item" in j["msg"]["body"].get("commandLine",""): print("  o Bedrock recebeu:", j["msg"]["body"]["commandLine"][:140])' $T/bed_out.txt
         echo "  o jogo Java (mod falso) recebeu depois da escolha do Bedrock: $(tail -n +$((N+1)) $T/comandos.log | grep -c 'qzr_mob\|armor') comandos do kit/remover" ;;
  bedrock_instalar) $A $T /api/modulos/bedrock/edicao '{"ed":"bedrock"}' >/dev/null; sleep 1
         echo "instalar_pc: $($A $T /api/modulos/bedrock/instalar_pc)" ;;
esac
