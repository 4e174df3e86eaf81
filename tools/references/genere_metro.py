#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Regenerates RATP_Metro.txt, the Paris metro stations by Navigo location code.

A Navigo event location is a 7-bit sector number followed by a 5-bit station number. The
sector and station names come from Debian's cardpeek-data package (file
/usr/share/cardpeek/etc/paris-metro.lua, GPL-3+, (c) Alain Pannetrat), read offline; fetch it
without installing it:

    apt-get download cardpeek-data && dpkg-deb -x cardpeek-data_*.deb /tmp/cardpeek

Writes one line per station, "sector;station;sector name;station name;", sorted by sector then
station; a sector that lists no station gets a single line with station 0 and no station name,
so that its name is still found.

Usage: tools/references/genere_metro.py [--source FILE] [OUTPUT_FILE]
"""

import argparse
import os
import re
import sys

RACINE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SOURCE = "/usr/share/cardpeek/etc/paris-metro.lua"

ENTETE = ("* Stations du métro parisien (RATP) par code de lieu des cartes Navigo - Paris metro "
          "stations by Navigo location code: secteur (7 bits);station (5 bits);nom du secteur;"
          "nom de la station; (d'après le paquet Debian cardpeek-data, etc/paris-metro.lua, "
          "GPL-3+, (c) Alain Pannetrat ; régénéré par tools/references/genere_metro.py)")

SECTEUR = re.compile(r'^\s*\[(\d+)\]\s*=\s*\{\s*$')
NOM = re.compile(r'^\s*\["name"\]\s*=\s*"([^"]*)"\s*,?\s*$')
STATION = re.compile(r'^\s*\[(\d+)\]\s*=\s*"([^"]*)"\s*,?\s*$')
FIN = re.compile(r'^\s*\}\s*,?\s*$')


def lit_source(chemin):
    """Returns {sector: (name, {station: name})} from the Lua table."""
    secteurs = {}
    courant = None
    with open(chemin, encoding="utf-8") as f:
        for numero, ligne in enumerate(f, 1):
            ligne = ligne.rstrip("\n")
            if not ligne.strip() or ligne.strip().startswith("--"):
                continue
            if ligne.strip() == "METRO_LIST = {":
                continue
            m = SECTEUR.match(ligne)
            if m and courant is None:
                courant = int(m.group(1), 10)
                secteurs[courant] = ["", {}]
                continue
            if courant is not None:
                m = NOM.match(ligne)
                if m:
                    secteurs[courant][0] = m.group(1)
                    continue
                m = STATION.match(ligne)
                if m:
                    secteurs[courant][1][int(m.group(1), 10)] = m.group(2)
                    continue
                if FIN.match(ligne):
                    courant = None
                    continue
            elif FIN.match(ligne):
                continue
            sys.exit(f"{chemin}:{numero}: ligne inattendue : {ligne}")
    return secteurs


def verifie(secteurs):
    for secteur, (nom, stations) in secteurs.items():
        if not 0 < secteur < 128:
            sys.exit(f"secteur {secteur} hors des 7 bits")
        if not nom:
            sys.exit(f"secteur {secteur} sans nom")
        for station, texte in stations.items():
            if not 0 <= station < 32:
                sys.exit(f"station {secteur}/{station} hors des 5 bits")
            if ";" in texte or ";" in nom:
                sys.exit(f"point-virgule dans le nom {secteur}/{station}")


def ecrit(secteurs, sortie):
    lignes = [ENTETE]
    for secteur in sorted(secteurs):
        nom, stations = secteurs[secteur]
        if not stations:
            lignes.append(f"{secteur};0;{nom};;")
        for station in sorted(stations):
            lignes.append(f"{secteur};{station};{nom};{stations[station]};")
    with open(sortie, "w", encoding="utf-8", newline="\n") as f:
        f.write("\n".join(lignes) + "\n")
    return len(lignes) - 1


def main():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("--source", default=SOURCE)
    p.add_argument("sortie", nargs="?", default=os.path.join(RACINE, "data", "ref", "RATP_Metro.txt"))
    a = p.parse_args()
    secteurs = lit_source(a.source)
    verifie(secteurs)
    n = ecrit(secteurs, a.sortie)
    print(f"{a.sortie}: {len(secteurs)} secteurs, {n} lignes")


if __name__ == "__main__":
    main()
