#!/bin/bash
# modo.sh <dir> <mode> [info-mode]: sets the fake mod's answer
D=$1; . <(sed 's/ /\n/g' "$D/portas"); curl -s "http://127.0.0.1:$MOD/_ctl?modo=$2&info=${3:-ok}"; echo
