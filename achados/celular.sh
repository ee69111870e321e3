#!/bin/bash
# celular.sh <pasta> <rota> [json]: a POST from the paired phone (cookie in <pasta>/cookie), as the
# phone panel's page does. Pair first: celular.sh <pasta> parear  (the program opened with
# EXTRA='{"painel_celular": true}' abrir.sh <pasta>)
D=$1; . <(sed 's/ /\n/g' "$D/portas"); W=$(cd "$(dirname "$0")/.." && pwd)
if [ "$2" = parear ]; then
  "$W/achados/api.sh" "$D" /api/comando '{"texto":"celular novo"}' >/dev/null
  K=$("$W/achados/api.sh" "$D" GET /api/celular | python3 -c 'import json,sys;print(json.load(sys.stdin)["links"][0].split("k=")[1])')
  curl -s -o /dev/null "http://127.0.0.1:$CEL/?k=$K"
  curl -s -D - -o /dev/null -X POST -H "Host: 127.0.0.1:$CEL" "http://127.0.0.1:$CEL/entrar" -d "k=$K" | tr -d '\r' |
    sed -n 's/^Set-Cookie: \(tfp=[^;]*\).*/\1/p' > "$D/cookie"; echo "cookie: $(cat $D/cookie)"; exit
fi
curl -s -m 60 -X POST -H "Host: 127.0.0.1:$CEL" -H 'Content-Type: application/json' -H 'X-Painel: 1' -H "Cookie: $(cat $D/cookie)" \
  "http://127.0.0.1:$CEL$2" -d "${3:-{\}}"; echo
