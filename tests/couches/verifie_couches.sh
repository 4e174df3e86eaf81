#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The layer check on small trees that break one rule each (it must fail and name the line),
# on a tree that keeps them, and on the real tree.
set -u
SCRIPT="$1"
REEL="$2"
T="$(mktemp -d)"
trap 'rm -rf "$T"' EXIT
echecs=0

arbre() {  # arbre NAME: a small tree that keeps the layers
    local r="$T/$1"
    mkdir -p "$r/src/model" "$r/src/cardaccess" "$r/src/language" "$r/src/host" "$r/src/ui"
    printf '#include <string>\n#include "model/types.h"\n' >"$r/src/model/contextes.h"
    printf '#include "host/hote.h"\n#include "language/lexer.h"\n#include "memorycards/memoire.h"\n' >"$r/src/model/trace.cpp"
    printf '#include "model/types.h"\n' >"$r/src/language/lexer.h"
    printf '#include "model/contextes.h"\n#include "local.h"\n' >"$r/src/cardaccess/echange.cpp"
    printf '#include "cardaccess/echange.h"\n#include "language/lexer.h"\n' >"$r/src/language/interpreteur.cpp"
    printf '#include <string>\n' >"$r/src/host/hote.h"
    printf '#include <QWidget>\n#include "language/interpreteur.h"\n' >"$r/src/ui/fenetre.cpp"
    echo "$r"
}

attend() {  # attend NAME EXPECTED-RC [TEXT]: runs the check on tree NAME
    local sortie rc
    sortie="$("$SCRIPT" "$T/$1" 2>&1)"
    rc=$?
    if [ "$rc" != "$2" ]; then
        echo "FAIL $1: exit $rc, expected $2"; echo "$sortie"; echecs=$((echecs + 1))
    elif [ -n "${3:-}" ] && [[ "$sortie" != *"$3"* ]]; then
        echo "FAIL $1: no \"$3\" in:"; echo "$sortie"; echecs=$((echecs + 1))
    else
        echo "ok   $1"
    fi
}

arbre sain >/dev/null
attend sain 0

r="$(arbre montante)"
printf '#include "cardaccess/echange.h"\n' >>"$r/src/model/contextes.h"
attend montante 1 'src/model/contextes.h:3: model/ (layer 1) includes "cardaccess/echange.h" (layer 2)'

r="$(arbre qt)"
printf '#include <QtCore/QString>\n' >>"$r/src/cardaccess/echange.cpp"
attend qt 1 'Qt header <QtCore/QString> below the front ends'

r="$(arbre feuille)"
printf '#include "language/expression.h"\n' >>"$r/src/language/lexer.h"
attend feuille 1 'leaf header includes "language/expression.h"'

r="$(arbre hote)"
printf '#include "language/interpreteur.h"\n' >"$r/src/host/demarrage.cpp"
attend hote 1 'host/ holds the interface only'

r="$(arbre inconnu)"
mkdir -p "$r/src/divers" && printf '\n' >"$r/src/divers/a.cpp"
attend inconnu 1 'folder divers/ has no layer'

sortie="$("$SCRIPT" "$REEL" 2>&1)"
if [ $? != 0 ]; then echo "FAIL real tree:"; echo "$sortie"; echecs=$((echecs + 1)); else echo "ok   real tree"; fi

[ "$echecs" = 0 ]
