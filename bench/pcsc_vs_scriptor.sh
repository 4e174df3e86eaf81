#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# QUIBO through PC/SC against scriptor (pcsc-tools), in one run against the same virtual card:
# the same 10,000 commands, each answered with data (SELECT by AID, READ BINARY and READ RECORD
# of files that exist), as a macro of CMD lines run by quibo-console --reader 1=PCSC:N, and as a
# command file read by scriptor. Rounds alternate the two; the medians of the rounds are
# reported: wall time, and the client's own CPU time per APDU (user + system of the client
# process, pcscd and the card excluded), taken as the difference between the run of 10,000
# commands and a run of one command, so that neither program's start-up is counted.
#
# Usage: bench/pcsc_vs_scriptor.sh [BUILD_DIR]   (default build/bench, built when needed)
# QUIBO_BENCH_TOURS sets the number of rounds (5), QUIBO_BENCH_APDUS the commands (10,000: the
# kernel counts processor time by ticks, a few hundredths of a second would be mostly noise).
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

N="${QUIBO_BENCH_APDUS:-10000}"
DOSSIER="$QUIBO_PCSC_ENV/bench"
mkdir -p "$DOSSIER"
# Commands that all return data from the served sample card: the application selected by its
# name (its FCI), 16 bytes of its transparent EF (SFI 1), its first record (SFI 2).
APDUS=("00 A4 04 00 0A D2 50 00 00 51 55 49 42 4F 01 00" "00 B0 81 00 10" "00 B2 01 14 10")
LIGNES=("CMD #00A404000AD2500000515549424F0100, T1 LC" "CMD #00B0810010, T1" "CMD #00B2011410, T1")
: >"$DOSSIER/apdus"
echo "MST" >"$DOSSIER/commandes.MAC"
for ((i = 0; i < N; i++)); do
    echo "${APDUS[i % 3]}" >>"$DOSSIER/apdus"
    echo "${LIGNES[i % 3]}" >>"$DOSSIER/commandes.MAC"
done
echo "MHT" >>"$DOSSIER/commandes.MAC"
# The start-up baselines: one command each.
head -n 1 "$DOSSIER/apdus" >"$DOSSIER/apdus1"
head -n 2 "$DOSSIER/commandes.MAC" >"$DOSSIER/commandes1.MAC"
echo "MHT" >>"$DOSSIER/commandes1.MAC"

INDEX="$("$BIN/quibo-console" --list-readers | sed -n 's/^  \([0-9]*\): Virtual PCD 00 00$/\1/p')"
if [ -z "$INDEX" ]; then
    echo "bench: the reader Virtual PCD 00 00 is not listed" >&2
    exit 1
fi

# "wall user system" seconds of one run of the command (bash's own timing, to the
# millisecond), its output into the file OUT.
mesure() {
    local sortie="$1"
    shift
    local TIMEFORMAT="%R %U %S"
    { time "$@" >"$sortie" 2>&1; } 2>&1
}

# quibo SUFFIX / scriptor_ SUFFIX: the N commands (empty suffix) or the one (suffix 1).
quibo() {
    mesure "$DOSSIER/quibo$1.out" env -u APPDATA HOME="$DOSSIER" XDG_CONFIG_HOME="$DOSSIER" \
        "$BIN/quibo-console" --lang EN --reader "1=PCSC:$INDEX" --macro "$DOSSIER/commandes$1.MAC"
}

scriptor_() {
    mesure "$DOSSIER/scriptor$1.out" scriptor -r "Virtual PCD 00 00" "$DOSSIER/apdus$1"
}

mediane() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# Rounds of each in turn (QUIBO_BENCH_TOURS, 5 by default).
: >"$DOSSIER/q" && : >"$DOSSIER/s" && : >"$DOSSIER/q1" && : >"$DOSSIER/s1"
for ((tour = 1; tour <= TOURS; tour++)); do
    read -r eq uq sq < <(quibo "")
    read -r es us ss < <(scriptor_ "")
    quibo 1 >>"$DOSSIER/q1"
    scriptor_ 1 >>"$DOSSIER/s1"
    echo "$eq $uq $sq" >>"$DOSSIER/q"
    echo "$es $us $ss" >>"$DOSSIER/s"
    echo "round $tour: quibo-console ${eq} s (CPU ${uq}+${sq} s), scriptor ${es} s (CPU ${us}+${ss} s)"
done

# Both must have had every answer from the card, with data.
# (quibo: the answers to the CMD lines only; MST and MHT report their own status.)
nq=$(awk '/^\*-- Normal processing/ && prec ~ /^CMD / { n++ } { prec = $0 } END { print n + 0 }' \
    "$DOSSIER/quibo.out")
ns=$(grep -c ': Normal processing' "$DOSSIER/scriptor.out" || true)
if [ "$nq" -ne "$N" ] || [ "$ns" -ne "$N" ]; then
    echo "bench: answers 90 00 counted: quibo-console $nq, scriptor $ns (expected $N each)" >&2
    head -n 12 "$DOSSIER/quibo.out" >&2
    tail -n 6 "$DOSSIER/quibo.out" "$DOSSIER/scriptor.out" >&2
    exit 1
fi

mq=$(awk '{ print $1 }' "$DOSSIER/q" | mediane)
ms=$(awk '{ print $1 }' "$DOSSIER/s" | mediane)
cq=$(awk '{ print $2 + $3 }' "$DOSSIER/q" | mediane)
cs=$(awk '{ print $2 + $3 }' "$DOSSIER/s" | mediane)
cq1=$(awk '{ print $2 + $3 }' "$DOSSIER/q1" | mediane)
cs1=$(awk '{ print $2 + $3 }' "$DOSSIER/s1" | mediane)
echo "$N commands through pcscd and quibo-vcard, medians of $TOURS rounds:"
awk -v q="$mq" -v s="$ms" -v cq="$cq" -v cs="$cs" -v cq1="$cq1" -v cs1="$cs1" -v n="$N" 'BEGIN {
    aq = (cq - cq1) / (n - 1); as = (cs - cs1) / (n - 1)
    printf "  wall: quibo-console %.3f s, scriptor %.3f s\n", q, s
    printf "  client CPU: quibo-console %.3f s (start-up %.3f s), scriptor %.3f s (start-up %.3f s)\n", cq, cq1, cs, cs1
    printf "  client CPU per APDU: quibo-console %.1f us, scriptor %.1f us\n", aq * 1e6, as * 1e6
    printf "RATIO pcsc.wall quibo/scriptor %.3f\n", q / s
    printf "RATIO pcsc.client_cpu_per_apdu quibo/scriptor %.3f (goal <= 0.5)\n", (as > 0 ? aq / as : 0)
}'
