#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A PC/SC service of one test's own, which the test may restart under a running program:
# pcscd with one "Virtual PCD" slot (vsmartcard's vpcd) in a mount namespace of its own, and
# quibo-vcard serving a card in it.
#
#   pcscd_prive.sh demarre DIR BINDIR CARD.SIM   prints the socket and the slot's TCP port
#   pcscd_prive.sh redemarre DIR                 stops pcscd, starts it again, waits for the card
#   pcscd_prive.sh coupe DIR                     stops pcscd only
#   pcscd_prive.sh arrete DIR                    stops both
#
# Every wait is on a condition (the reader listed, the card seen), bounded by 60 s.
set -u

dir="${2:?folder}"

port_pris() {
    awk -v p="$(printf ':%04X' "$1")" '$4 == "0A" && substr($2, length($2) - 4) == p { f = 1 }
        END { exit !f }' /proc/net/tcp /proc/net/tcp6 2>/dev/null
}

attend() {
    local fin=$((SECONDS + 60))
    until "$@"; do
        [ "$SECONDS" -ge "$fin" ] && return 1
        sleep 0.2
    done
}

lecteur_liste() {
    PCSCLITE_CSOCK_NAME="$dir/run/pcscd.comm" timeout 10 pcsc_scan -r 2>/dev/null | grep -q 'Virtual PCD'
}

carte_presente() {
    PCSCLITE_CSOCK_NAME="$dir/run/pcscd.comm" timeout 10 pcsc_scan -c -n 2>/dev/null |
        grep -q 'Card inserted'
}

lance_pcscd() {
    rm -f "$dir/run/pcscd.comm" "$dir/run/pcscd.pid"
    # A socket name in the environment (another service's) would move pcscd's own socket.
    env -u PCSCLITE_CSOCK_NAME unshare --mount --propagation private sh -c \
        'mount --bind "$1" /run/pcscd && exec pcscd --foreground --config "$0"' \
        "$dir/lecteurs" "$dir/run" >>"$dir/pcscd.log" 2>&1 &
    echo $! >"$dir/pcscd.pid"
    attend lecteur_liste || { echo "pcscd_prive: no reader listed" >&2; return 1; }
}

stoppe() {
    local f="$1" pid n=0
    [ -f "$f" ] || return 0
    pid="$(cat "$f")"
    rm -f "$f"
    kill -TERM "$pid" 2>/dev/null || return 0
    while kill -0 "$pid" 2>/dev/null && [ "$n" -lt 100 ]; do
        sleep 0.1
        n=$((n + 1))
    done
    kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
}

case "$1" in
demarre)
    bin="${3:?bindir}"
    carte="${4:?card}"
    pilote="$(dpkg -L vsmartcard-vpcd 2>/dev/null | grep '/libifdvpcd\.so$' | head -n 1)"
    if [ -z "$pilote" ] || ! command -v pcscd >/dev/null || ! command -v pcsc_scan >/dev/null ||
        ! unshare --mount --propagation private true 2>/dev/null; then
        echo "pcscd_prive: pcscd, vpcd, pcsc_scan or mount namespaces missing" >&2
        exit 77
    fi
    mkdir -p "$dir/lecteurs" "$dir/run" /run/pcscd
    port=36101
    while port_pris "$port"; do
        port=$((port + 1))
        [ "$port" -gt 36300 ] && { echo "pcscd_prive: no free TCP port" >&2; exit 1; }
    done
    cat >"$dir/lecteurs/vpcd" <<FIN
FRIENDLYNAME "Virtual PCD"
DEVICENAME   /dev/null:$(printf '0x%X' "$port")
LIBPATH      $pilote
CHANNELID    $(printf '0x%X' "$port")
FIN
    lance_pcscd || exit 1
    cp "$carte" "$dir/carte.SIM"
    "$bin/quibo-vcard" "$dir/carte.SIM" --port "$port" >"$dir/vcard.log" 2>&1 &
    echo $! >"$dir/vcard.pid"
    attend carte_presente || { echo "pcscd_prive: no card in the reader" >&2; exit 1; }
    echo "$dir/run/pcscd.comm $port"
    ;;
redemarre)
    stoppe "$dir/pcscd.pid"
    lance_pcscd || exit 1
    # quibo-vcard connects again to the new slot by itself.
    attend carte_presente || { echo "pcscd_prive: no card after the restart" >&2; exit 1; }
    ;;
coupe)
    stoppe "$dir/pcscd.pid"
    ;;
arrete)
    stoppe "$dir/vcard.pid"
    stoppe "$dir/pcscd.pid"
    ;;
*)
    echo "usage: $0 demarre|redemarre|coupe|arrete DIR ..." >&2
    exit 2
    ;;
esac
