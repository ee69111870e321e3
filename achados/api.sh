#!/bin/bash
# api.sh <dir> <route> [json]  POSTs as the panel page does; api.sh <dir> GET <route>
D=$1; . <(sed 's/ /\n/g' "$D/portas")
if [ "$2" = GET ]; then curl -s -m 60 "http://127.0.0.1:$PAINEL$3"; echo; exit; fi
curl -s -m 60 -X POST -H 'Content-Type: application/json' -H 'X-Painel: 1' "http://127.0.0.1:$PAINEL$2" -d "${3:-{\}}"; echo
