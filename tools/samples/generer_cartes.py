#!/usr/bin/env python3
"""Generator of the sample simulated cards and of the card list of QUIBO.

Usage:  python3 tools/samples/generer_cartes.py [SOURCE_ROOT]

Writes, under SOURCE_ROOT (default: the repository holding this script):
  data/samples/ISO7816_4.SIM, EMV.SIM, IAS_ECC.SIM, SIM.SIM, CALYPSO.SIM
      one simulated ISO 7816-4 family card per type byte 8 to 12, each with a small file
      tree (MF 3F00, a DF, transparent and record EFs, a secret code) that SELECT, READ
      BINARY, READ RECORD, UPDATE and VERIFY work on;
  data/ref/SmartCardList.txt
      the answers to reset of these cards (and of the bank memory cards) with their types.

The image is the ISO image of a .SIM file: a 16-byte header (type byte, N = size of the
data area, powered byte, last status word), then the data area, which holds the card's file
system in the layout described at the top of src/simulation/systemefichiers.h. Every
multi-byte integer is little-endian. The cards are written unpowered, status word 90 00.

The data on the cards is demonstration data (test card numbers, dummy names); the codes are
given in each card's INFO lines of the card list. Run the script again to get fresh cards
after a secret code has been blocked.
"""

import os
import struct
import sys

# Kinds of objects of the file system.
DF, EF_TRANSPARENT, EF_LINEAIRE = 1, 2, 3
TOUJOURS, JAMAIS = 0x00, 0xFF


def tck(atr):
    """Appends the check byte: XOR of every byte from T0 on."""
    x = 0
    for b in atr[1:]:
        x ^= b
    return atr + [x]


class Carte:
    def __init__(self, type_octet, atr=None):
        self.type = type_octet
        self.atr = atr or []  # empty: the simulator's default answer to reset
        self.codes = []
        self.objets = []

    def code(self, ref, valeur, essais=3):
        assert 1 <= len(valeur) <= 8
        self.codes.append((ref, essais, bytes(valeur)))

    def objet(self, genre, fid, parent, nom=b"", sfi=0, lecture=TOUJOURS, maj=TOUJOURS,
              lg_enreg=0, corps=b""):
        assert len(nom) <= 16 and 0 <= sfi <= 30
        self.objets.append(dict(genre=genre, fid=fid, parent=parent, nom=bytes(nom), sfi=sfi,
                                lecture=lecture, maj=maj, lg_enreg=lg_enreg, corps=bytes(corps)))
        return len(self.objets) - 1

    def df(self, fid, parent, nom=b""):
        return self.objet(DF, fid, parent, nom=nom)

    def transparent(self, fid, parent, corps, **kw):
        return self.objet(EF_TRANSPARENT, fid, parent, corps=corps, **kw)

    def enregistrements(self, fid, parent, enregs, lg, **kw):
        corps = b"".join(bytes(e).ljust(lg, b"\xFF") for e in enregs)
        assert all(len(e) <= lg for e in enregs)
        return self.objet(EF_LINEAIRE, fid, parent, lg_enreg=lg, corps=corps, **kw)

    def zone(self):
        z = bytearray(b"QSF1")
        z.append(len(self.atr))
        z += bytes(self.atr)
        z += struct.pack("<HH", 0, 0xFFFF)  # current DF: the MF; no current EF
        z.append(len(self.codes))
        for ref, essais, valeur in self.codes:
            z += bytes([ref, essais, essais, 0, len(valeur)])
            z += valeur.ljust(8, b"\xFF") + bytes(3)
        z += struct.pack("<H", len(self.objets))
        for o in self.objets:
            parent = 0xFFFF if o["parent"] is None else o["parent"]
            z += struct.pack("<BHHBBBB", o["genre"], o["fid"], parent, o["sfi"], o["lecture"],
                             o["maj"], len(o["nom"]))
            z += o["nom"].ljust(16, b"\x00")
            z += struct.pack("<BH", o["lg_enreg"], len(o["corps"]))
            z += o["corps"]
        return bytes(z)

    def image(self):
        z = self.zone()
        assert len(z) <= 32767
        entete = bytes([self.type, 0, 0, 0]) + struct.pack("<I", len(z))
        entete += bytes([0, 0, 0, 0x00, 0x90, 0, 0, 0])  # powered 0, SW2 00, SW1 90
        return entete + z


def tlv(tag, valeur):
    valeur = bytes(valeur)
    t = tag.to_bytes((tag.bit_length() + 7) // 8, "big")
    assert len(valeur) < 128
    return t + bytes([len(valeur)]) + valeur


def carte_iso():
    c = Carte(8)  # the simulator's own answer to reset: 3F E9 25 08 01 80 12 02 50 31 D8 82 90 00
    c.code(0x01, b"1234")
    mf = c.df(0x3F00, None)
    aid = bytes.fromhex("D2500000515549424F01")
    c.enregistrements(0x2F00, mf, [tlv(0x61, tlv(0x4F, aid) + tlv(0x50, b"QUIBO DEMO"))], 32,
                      sfi=30)
    c.transparent(0x2F02, mf, bytes.fromhex("5A0A98330000000000012345"), sfi=2)
    df = c.df(0x5000, mf, nom=aid)
    c.transparent(0x5001, df, b"Bonjour de la carte QUIBO !", sfi=1, maj=0x01)
    c.enregistrements(0x5002, df, [b"Enregistrement 1", b"Enregistrement 2", b"Enregistrement 3"],
                      16, sfi=2, maj=0x01)
    c.transparent(0x5003, df, b"Donnees protegees par le code 1234", sfi=3, lecture=0x01,
                  maj=0x01)
    return c


def carte_emv():
    atr = [0x3B, 0x6E, 0x00, 0x00, 0x80, 0x31, 0x80, 0x66, 0xB0, 0x84, 0x12, 0x01, 0x6E, 0x01,
           0x83, 0x00, 0x90, 0x00]
    c = Carte(9, atr)
    c.code(0x80, bytes.fromhex("241234FFFFFFFFFF"))  # plaintext PIN block of 1234
    aid = bytes.fromhex("A0000000031010")
    mf = c.df(0x3F00, None)
    pse = c.df(0x1000, mf, nom=b"1PAY.SYS.DDF01")
    entree = tlv(0x70, tlv(0x61, tlv(0x4F, aid) + tlv(0x50, b"VISA CREDIT") + tlv(0x87, [1])))
    c.enregistrements(0x1001, pse, [entree], 40, sfi=1)
    app = c.df(0x2000, mf, nom=aid)
    piste2 = tlv(0x57, bytes.fromhex("4761739001010010D30122010000000000000F"))
    nom = tlv(0x5F20, b"CARTE/TEST QUIBO")
    c.enregistrements(0x2001, app, [tlv(0x70, piste2 + nom)], 48, sfi=1)
    dates = tlv(0x5F25, bytes.fromhex("240101")) + tlv(0x5F24, bytes.fromhex("301231"))
    pan = tlv(0x5A, bytes.fromhex("4761739001010010")) + tlv(0x5F34, [1])
    c.enregistrements(0x2002, app, [tlv(0x70, dates + pan)], 48, sfi=2)
    c.enregistrements(0x2003, app, [bytes(24)] * 3, 24, sfi=11, lecture=0x80, maj=JAMAIS)
    return c


def carte_ias():
    atr = tck([0x3B, 0xFF, 0x96, 0x00, 0x00, 0x81, 0x31, 0xFE, 0x43, 0x80, 0x31, 0x80, 0x65,
               0xB0, 0x84, 0x65, 0x66, 0xFB, 0x12, 0x01, 0x78, 0x82, 0x90, 0x00])
    c = Carte(10, atr)
    c.code(0x81, b"123456")
    aid = bytes.fromhex("E828BD080FA000000167455349474E")
    mf = c.df(0x3F00, None)
    c.enregistrements(0x2F00, mf, [tlv(0x61, tlv(0x4F, aid) + tlv(0x50, b"ECC eSign"))], 32,
                      sfi=30)
    c.transparent(0x2F02, mf, tlv(0x5A, bytes.fromhex("0102030405060708")), sfi=2)
    app = c.df(0x5032, mf, nom=aid)
    c.transparent(0xC000, app, tlv(0x30, b"Certificat de demonstration"), lecture=TOUJOURS,
                  maj=0x81)
    c.enregistrements(0xD000, app, [b"Titulaire: TEST QUIBO", b"Role: signature"], 24,
                      lecture=0x81, maj=0x81)
    return c


def carte_sim():
    atr = [0x3B, 0x3F, 0x94, 0x00, 0x80, 0x69, 0xAF, 0x03, 0x07, 0x01, 0x59, 0x00, 0x00, 0x0A,
           0x0E, 0x83, 0x3E, 0x9F, 0x16]
    c = Carte(11, atr)
    c.code(0x01, b"1234")  # CHV1, sent padded with FF to 8 bytes
    mf = c.df(0x3F00, None)
    c.transparent(0x2FE2, mf, bytes.fromhex("98330000000000214365"), maj=JAMAIS)
    gsm = c.df(0x7F20, mf)
    c.transparent(0x6F07, gsm, bytes.fromhex("082980010000000010"), lecture=0x01, maj=JAMAIS)
    c.transparent(0x6F46, gsm, b"\x01QUIBO".ljust(17, b"\xFF"), maj=JAMAIS)
    telecom = c.df(0x7F10, mf)

    def adn(nom, numero):
        bcd = bytes.fromhex(numero + "F" * (len(numero) % 2))
        bcd = bytes(((b & 0x0F) << 4) | (b >> 4) for b in bcd)  # digits swapped in each byte
        return nom.ljust(16, b"\xFF") + bytes([len(bcd) + 1, 0x81]) + bcd.ljust(10, b"\xFF") + \
            b"\xFF\xFF"

    c.enregistrements(0x6F3A, telecom,
                      [adn(b"Messagerie", "888"), adn(b"Assistance", "0102030405"), b""], 30,
                      lecture=0x01, maj=0x01)
    return c


def carte_calypso():
    atr = tck([0x3B, 0x8F, 0x80, 0x01, 0x80, 0x5A, 0x0A, 0x01, 0x03, 0x20, 0x03, 0x11, 0x12,
               0x34, 0x56, 0x78, 0x82, 0x90, 0x00])
    c = Carte(12, atr)
    c.code(0x01, b"1234")
    mf = c.df(0x3F00, None)
    c.transparent(0x0002, mf, bytes.fromhex("0A0A0103200311000000000012345678") + bytes(13),
                  sfi=2, maj=JAMAIS)
    c.transparent(0x0003, mf, bytes(29), sfi=3, maj=JAMAIS)
    tic = c.df(0x2000, mf, nom=b"1TIC.ICA")
    c.enregistrements(0x2001, tic, [bytes.fromhex("0500000250") + bytes(24)], 29, sfi=7,
                      maj=0x01)
    c.enregistrements(0x2010, tic, [bytes(29)] * 3, 29, sfi=8, maj=0x01)
    c.enregistrements(0x2020, tic, [bytes.fromhex("0102030405") + bytes(24)] + [bytes(29)] * 3,
                      29, sfi=9, lecture=TOUJOURS, maj=0x01)
    return c


def hexa(octets):
    return " ".join("%02X" % b for b in octets)


CARTES = [
    ("ISO7816_4.SIM", carte_iso, "ISO78164",
     ["Carte ISO 7816-4 simulée de démonstration (QUIBO)",
      "T=1, convention inverse ; octets historiques : pays 250 (France)",
      "MF 3F00, DF 5000 (AID D2 50 00 00 51 55 49 42 4F 01), EF 5001 à 5003",
      "Code 01 : 1234 (trois essais)"]),
    ("EMV.SIM", carte_emv, "EMV",
     ["Carte bancaire EMV, contact, T=0 (carte de test simulée)",
      "Application Visa A0 00 00 00 03 10 10, répertoire 1PAY.SYS.DDF01",
      "Code porteur (VERIFY P2 = 80, bloc en clair) : 1234"]),
    ("IAS_ECC.SIM", carte_ias, "IAS",
     ["Carte IAS ECC (identité, signature), T=1 (carte de test simulée)",
      "Application E8 28 BD 08 0F A0 00 00 01 67 45 53 49 47 4E",
      "Code 81 : 123456"]),
    ("SIM.SIM", carte_sim, "SIM",
     ["Carte SIM GSM, T=0, classe A0 (carte de test simulée)",
      "DF GSM 7F20 (IMSI 6F07), DF TELECOM 7F10 (ADN 6F3A)",
      "CHV1 : 1234"]),
    ("CALYPSO.SIM", carte_calypso, "CALYPSO",
     ["Carte de transport Calypso, T=1 (carte de test simulée)",
      "Application 1TIC.ICA, DF 2000 : environnement, événements, contrats",
      "Code 01 : 1234"]),
]

# Bank memory cards: the simulated answers to reset, the model and status bytes varying.
CARTES_MEMOIRE = [
    ("3F 65 35 66 .. 04 .. 90 ..", "M4", "Carte bancaire à mémoire M4"),
    ("3F 65 25 08 .. 04 .. 90 ..", "B4B0", "Carte bancaire à mémoire B4B0"),
    ("3F 65 [2,3]5 00 .. 09 .. 90 ..", "M9", "Carte à mémoire M9 (M9, SCOT, IGEA)"),
]


def liste_cartes(atrs):
    l = ["* SmartCardList.txt : réponses au reset et types des cartes, pour QUIBO.",
         "* Une entrée : une ligne ATR = suivie d'un motif par octet (chiffre hexadécimal,",
         "* \".\" pour toute valeur, [liste] avec des plages a..b), puis des lignes TYPE = et",
         "* INFO = jusqu'à FINATR. La première entrée qui correspond type la carte.",
         "* Fichier produit par tools/samples/generer_cartes.py.",
         ""]
    for (fichier, _, type_, infos), atr in zip(CARTES, atrs):
        l.append("ATR = " + hexa(atr))
        l.append("TYPE = " + type_)
        l += ["INFO = " + i for i in infos]
        l.append("INFO = Fichier de simulation : " + fichier)
        l.append("FINATR")
        l.append("")
    for motif, type_, info in CARTES_MEMOIRE:
        l += ["ATR = " + motif, "TYPE = " + type_, "INFO = " + info, "FINATR", ""]
    return "\n".join(l)


ATR_DEFAUT = [0x3F, 0xE9, 0x25, 0x08, 0x01, 0x80, 0x12, 0x02, 0x50, 0x31, 0xD8, 0x82, 0x90, 0x00]


def main():
    racine = sys.argv[1] if len(sys.argv) > 1 else \
        os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    echantillons = os.path.join(racine, "data", "samples")
    os.makedirs(echantillons, exist_ok=True)
    atrs = []
    for fichier, fabrique, _, _ in CARTES:
        carte = fabrique()
        atrs.append(carte.atr or ATR_DEFAUT)
        with open(os.path.join(echantillons, fichier), "wb") as f:
            f.write(carte.image())
    ref = os.path.join(racine, "data", "ref")
    os.makedirs(ref, exist_ok=True)
    with open(os.path.join(ref, "SmartCardList.txt"), "w", encoding="utf-8", newline="\n") as f:
        f.write(liste_cartes(atrs) + "\n")


if __name__ == "__main__":
    main()
