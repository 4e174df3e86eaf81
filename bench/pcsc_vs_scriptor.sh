#!/usr/bin/env bash
# QUIBO through PC/SC against scriptor (pcsc-tools), in one run against the same virtual card:
# the same 1,000 commands, as a macro of CMD lines run by quibo-console --reader 1=PCSC:N, and
# as a command file read by scriptor. Prints both times and their ratio (goal: QUIBO no slower).
#
# Usage: bench/pcsc_vs_scriptor.sh [BUILD_DIR]   (default build/bench, built when needed)
# QUIBO_BENCH_TOURS sets the number of rounds (5).
source "$(dirname "${BASH_SOURCE[0]}")/../scripts/common.sh"
source "$QUIBO_ROOT/scripts/pcsc-env"

installe_paquets "${QUIBO_PAQUETS_BUILD[@]}"
pcsc_env_installe

# A build folder given with both programs built is used as it is.
BUILD="${1:-$QUIBO_ROOT/build/bench}"
if [ ! -x "$BUILD/bin/quibo-console" ] || [ ! -x "$BUILD/bin/quibo-vcard" ]; then
    construit "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUIBO_TESTS=OFF >/dev/null
fi
BIN="$BUILD/bin"
TOURS="${QUIBO_BENCH_TOURS:-5}"

trap pcsc_env_arrete EXIT
# The served card rewrites its file at every exchange: in memory, the disk's latency does not
# drown what is compared.
if [ -d /dev/shm ] && [ -w /dev/shm ]; then export TMPDIR=/dev/shm; fi
pcsc_env_demarre "$BIN"
export PCSCLITE_CSOCK_NAME="$QUIBO_PCSC_SOCKET"

N=1000
DOSSIER="$QUIBO_PCSC_ENV/bench"
mkdir -p "$DOSSIER"
# ISO cases 1, 2 and 3, in turn, to the served sample card.
APDUS=("00 A4 04 00 07 D2 50 00 00 51 55 49" "00 A4 00 00 02 50 03" "00 B0 00 00 10" "00 C3 00 00")
LIGNES=("CMD #00A4040007D2500000515549" "CMD #00A40000025003" "CMD #00B0000010, T1" "CMD #00C3000000")
: >"$DOSSIER/apdus"
echo "MST" >"$DOSSIER/commandes.MAC"
for ((i = 0; i < N; i++)); do
    echo "${APDUS[i % 4]}" >>"$DOSSIER/apdus"
    echo "${LIGNES[i % 4]}" >>"$DOSSIER/commandes.MAC"
done
echo "MHT" >>"$DOSSIER/commandes.MAC"

INDEX="$("$BIN/quibo-console" --list-readers | sed -n 's/^  \([0-9]*\): Virtual PCD 00 00$/\1/p')"
if [ -z "$INDEX" ]; then
    echo "bench: the reader Virtual PCD 00 00 is not listed" >&2
    exit 1
fi

# Seconds of one run, with 3 decimals.
chrono() {
    local debut fin
    debut=$(date +%s%N)
    "$@"
    fin=$(date +%s%N)
    echo "$(((fin - debut) / 1000000))" | awk '{ printf "%.3f", $1 / 1000 }'
}

quibo() {
    env -u APPDATA HOME="$DOSSIER" XDG_CONFIG_HOME="$DOSSIER" \
        "$BIN/quibo-console" --lang EN --reader "1=PCSC:$INDEX" --macro "$DOSSIER/commandes.MAC" \
        >"$DOSSIER/quibo.out" 2>&1
}

scriptor_() {
    scriptor -r "Virtual PCD 00 00" "$DOSSIER/apdus" >"$DOSSIER/scriptor.out" 2>&1
}

# Rounds of each in turn (QUIBO_BENCH_TOURS, 5 by default); the best of each is kept.
meilleur_q="" meilleur_s=""
for ((tour = 1; tour <= TOURS; tour++)); do
    tq=$(chrono quibo)
    ts=$(chrono scriptor_)
    meilleur_q=$(awk -v a="$tq" -v b="${meilleur_q:-$tq}" 'BEGIN { print (a < b ? a : b) }')
    meilleur_s=$(awk -v a="$ts" -v b="${meilleur_s:-$ts}" 'BEGIN { print (a < b ? a : b) }')
    echo "round $tour: quibo-console ${tq} s, scriptor ${ts} s"
done

# Both must have had every answer from the card.
nq=$(grep -c '^\*-- SW1 = \|^\*-- Normal processing' "$DOSSIER/quibo.out" || true)
ns=$(grep -c ' : ' "$DOSSIER/scriptor.out" || true)
if [ "$nq" -ne "$N" ] || [ "$ns" -ne "$N" ]; then
    echo "bench: answers counted: quibo-console $nq, scriptor $ns (expected $N each)" >&2
    tail -5 "$DOSSIER/quibo.out" "$DOSSIER/scriptor.out" >&2
    exit 1
fi

echo "$N commands through pcscd and quibo-vcard: quibo-console ${meilleur_q} s, scriptor ${meilleur_s} s"
awk -v q="$meilleur_q" -v s="$meilleur_s" \
    'BEGIN { printf "ratio quibo-console / scriptor: %.2f (goal: 1.00 or less)\n", q / s }'
