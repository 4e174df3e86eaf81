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
# Ports taken by the services of this machine's test runs: "port folder" lines.
REGISTRE="${TMPDIR:-/tmp}/quibo-pcscd-prive.ports"

# A port is taken while any socket of this machine uses it locally, not only a listening
# one: a stopped service leaves it in TIME_WAIT, and vpcd cannot bind it again meanwhile.
port_pris() {
    awk -v p="$(printf ':%04X' "$1")" 'substr($2, length($2) - 4) == p { f = 1 }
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
    # Services of tests running at once (and of other test runs) choose their ports one at a
    # time, and a port stays theirs until "arrete", even while pcscd restarts and nothing
    # listens on it.
    exec 9>>"$REGISTRE.verrou"
    flock 9
    touch "$REGISTRE"
    awk '{ if (system("test -d \"" $2 "\"") == 0) print }' "$REGISTRE" >"$REGISTRE.$$"
    mv -f "$REGISTRE.$$" "$REGISTRE"
    port=36101
    while port_pris "$port" || grep -q "^$port " "$REGISTRE"; do
        port=$((port + 1))
        [ "$port" -gt 36300 ] && { echo "pcscd_prive: no free TCP port" >&2; exit 1; }
    done
    echo "$port $dir" >>"$REGISTRE"
    flock -u 9
    exec 9>&-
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
    exec 9>>"$REGISTRE.verrou"
    flock 9
    if [ -f "$REGISTRE" ]; then
        grep -v " $dir\$" "$REGISTRE" >"$REGISTRE.$$" || true
        mv -f "$REGISTRE.$$" "$REGISTRE"
    fi
    ;;
*)
    echo "usage: $0 demarre|redemarre|coupe|arrete DIR ..." >&2
    exit 2
    ;;
esac
