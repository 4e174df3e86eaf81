#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Generator of the sample simulated cards and of the card list of QUIBO.

Usage:  python3 tools/samples/generer_cartes.py [SOURCE_ROOT]

Writes, under SOURCE_ROOT (default: the repository holding this script):
  data/samples/ISO7816_4.SIM, EMV.SIM, IAS_ECC.SIM, SIM.SIM, CALYPSO.SIM
      one simulated ISO 7816-4 family card per type byte 8 to 12, each with a file tree
      (MF 3F00, DFs, transparent and record EFs, secret codes) that SELECT, READ BINARY,
      READ RECORD, UPDATE and VERIFY work on:
      - EMV.SIM: a contact bank card, PSE 1PAY.SYS.DDF01 listing two applications (Visa
        answering GET PROCESSING OPTIONS in format 1, Mastercard with a PDOL in format 2),
        AFL records, GET DATA objects, a transaction log readable without the PIN;
      - SIM.SIM: a GSM SIM (class A0; SELECT answers 9F xx and GET RESPONSE the GSM header;
        CHV1 1234, CHV2 5678, unblock codes 12345678 and 87654321), the elementary files
        the SIM decoders know, a 300-byte PLMN selector, cyclic files;
      - USIM.SIM: a UICC answering class 00 only (class A0 gets 6E 00): EF.ICCID, EF.DIR,
        ADF.USIM (IMSI 208 01, SPN "QUIBO Mobile", UST, PLMN lists, LOCI, SMS ...) and
        DF.TELECOM with EF.ADN and DF.PHONEBOOK; PIN1 1234 (enabled), PIN2 5678
        (disabled), ADM1 88888888; FCP answers with life cycle, security attributes, SFI and
        PIN status templates;
      - CALYPSO.SIM: a transit card, SELECT answers carrying tag 85, a linear ICC file,
        0003 and 0018, environment, events (a metro station) and contract list records;
  data/samples/EMV_SANS_CONTACT.SIM
      a contactless-only bank card: PPSE 2PAY.SYS.DDF01, one application with a PDOL;
  data/samples/M4.SIM, B4B0.SIM, M9.SIM
      bank memory cards: an M4 card as it leaves the factory (no zones: default layout,
      key 04 8D 3F FF), a personalised B4B0 bank card (identity area, transactions, ceilings,
      certificates, bank account; key 2A = holder code 1234, coded 04 8D 3F FF) and a
      personalised M9 card (end address 0x10E0, same holder code); the two personalised
      cards carry computation key blocks;
  data/ref/SmartCardList.txt
      the answers to reset of these cards (and of the bank memory cards) with their types.

The image is the ISO image of a .SIM file: a 16-byte header (type byte, N = size of the
data area, powered byte, last status word), then the data area, which holds the card's file
system in the layout described at the top of src/simulation/systemefichiers.h. Every
multi-byte integer is little-endian. The cards are written unpowered, status word 90 00.

After the objects an optional extension ("QSX1", a count, then entries of kind, object,
key, length and bytes) holds what older cards lack: the stored answer to SELECT of a DF or
EF (kind 1), the answer to GET PROCESSING OPTIONS of an application (kind 2), GET DATA
objects (kind 3, key = P1P2), the GSM mode (kind 4), the UICC mode (kind 8). A card without any of them is written
without the extension, so ISO7816_4.SIM and IAS_ECC.SIM are the same bytes as before.
Object kind 4 is a cyclic EF; byte 13 of a code entry holds its flags (1: disabled).

The data on the cards is demonstration data (test card numbers, dummy names); the codes are
given in each card's INFO lines of the card list. Run the script again to get fresh cards
after a secret code has been blocked.
"""

import os
import struct
import sys

# Kinds of objects of the file system.
DF, EF_TRANSPARENT, EF_LINEAIRE, EF_CYCLIQUE = 1, 2, 3, 4
TOUJOURS, JAMAIS = 0x00, 0xFF
# Kinds of extension entries.
SX_SELECT, SX_GPO, SX_GET_DATA, SX_GSM = 1, 2, 3, 4
SX_UICC = 8
TOUTE_LA_CARTE = 0xFFFF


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
        self.extension = []
        self.gsm = False
        self.uicc = False

    def code(self, ref, valeur, essais=3, drapeaux=0):
        assert 1 <= len(valeur) <= 8
        self.codes.append((ref, essais, bytes(valeur), drapeaux))

    def reponse_select(self, objet, octets):
        self.extension.append((SX_SELECT, objet, 0, bytes(octets)))

    def reponse_gpo(self, df, octets):
        self.extension.append((SX_GPO, df, 0, bytes(octets)))

    def get_data(self, df, p1p2, octets):
        self.extension.append((SX_GET_DATA, df, p1p2, bytes(octets)))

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
        assert all(len(e) <= lg for e in enregs) and lg <= 253
        return self.objet(EF_LINEAIRE, fid, parent, lg_enreg=lg, corps=corps, **kw)

    def cyclique(self, fid, parent, enregs, lg, **kw):
        i = self.enregistrements(fid, parent, enregs, lg, **kw)
        self.objets[i]["genre"] = EF_CYCLIQUE
        return i

    def zone(self):
        z = bytearray(b"QSF1")
        z.append(len(self.atr))
        z += bytes(self.atr)
        z += struct.pack("<HH", 0, 0xFFFF)  # current DF: the MF; no current EF
        z.append(len(self.codes))
        for ref, essais, valeur, drapeaux in self.codes:
            z += bytes([ref, essais, essais, 0, len(valeur)])
            z += valeur.ljust(8, b"\xFF") + bytes([drapeaux, 0, 0])
        z += struct.pack("<H", len(self.objets))
        for o in self.objets:
            parent = 0xFFFF if o["parent"] is None else o["parent"]
            z += struct.pack("<BHHBBBB", o["genre"], o["fid"], parent, o["sfi"], o["lecture"],
                             o["maj"], len(o["nom"]))
            z += o["nom"].ljust(16, b"\x00")
            z += struct.pack("<BH", o["lg_enreg"], len(o["corps"]))
            z += o["corps"]
        entrees = ([(SX_GSM, TOUTE_LA_CARTE, 0, b"")] if self.gsm else []) + \
            ([(SX_UICC, TOUTE_LA_CARTE, 0, b"")] if self.uicc else []) + self.extension
        if entrees:
            z += b"QSX1" + struct.pack("<H", len(entrees))
            for genre, objet, cle, octets in entrees:
                z += struct.pack("<BHHH", genre, objet, cle, len(octets)) + octets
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
    assert len(valeur) < 256
    if len(valeur) < 128:
        return t + bytes([len(valeur)]) + valeur
    return t + bytes([0x81, len(valeur)]) + valeur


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


def fci_application(aid, libelle, priorite, pdol=b"", journal=b""):
    """The answer to SELECT of a payment application: 6F (84 AID, A5 (50, 87, 9F38, 5F2D,
    BF0C (9F4D)))."""
    a5 = tlv(0x50, libelle) + tlv(0x87, [priorite])
    if pdol:
        a5 += tlv(0x9F38, pdol)
    a5 += tlv(0x5F2D, b"fren") + tlv(0x9F11, [1]) + tlv(0x9F12, libelle)
    if journal:
        a5 += tlv(0xBF0C, tlv(0x9F4D, journal))
    return tlv(0x6F, tlv(0x84, aid) + tlv(0xA5, a5))


def enregistrements_carte(pan, expiration, nom, cvm=True):
    """The records of an application's AFL: track 2, holder, dates and PAN, risk data."""
    t2 = pan + "D" + expiration + "201" + "00001234500"
    piste2 = tlv(0x57, bytes.fromhex(t2 + "F" * (len(t2) % 2)))
    r1 = tlv(0x70, piste2 + tlv(0x5F20, nom) + tlv(0x9F1F, b"0000123456"))
    r2 = tlv(0x70, tlv(0x5A, bytes.fromhex(pan)) + tlv(0x5F24, bytes.fromhex(expiration + "31")) +
             tlv(0x5F25, bytes.fromhex("240101")) + tlv(0x5F28, bytes.fromhex("0250")) +
             tlv(0x5F34, [1]) + tlv(0x9F07, bytes.fromhex("FF00")) +
             tlv(0x9F0D, bytes.fromhex("B860AC8800")) + tlv(0x9F0E, bytes.fromhex("0010000000")) +
             tlv(0x9F0F, bytes.fromhex("B860BC9800")))
    cdol1 = bytes.fromhex("9F02069F03069F1A0295055F2A029A039C019F37049F35019F45029F4C089F3403")
    cdol2 = bytes.fromhex("8A029F02069F03069F1A0295055F2A029A039C019F3704")
    r3 = tlv(0x70, tlv(0x8C, cdol1) + tlv(0x8D, cdol2) +
             (tlv(0x8E, bytes.fromhex("000000000000000042031E031F00")) if cvm else b"") +
             tlv(0x9F08, bytes.fromhex("0002")) + tlv(0x9F42, bytes.fromhex("0978")) +
             tlv(0x9F44, [2]) + tlv(0x8F, [0x92]) + tlv(0x9F32, [3]))
    return r1, r2, r3


def exacts(c, fid, parent, enregs, **kw):
    """A record file whose records all have their own length: a card answers them without
    padding."""
    assert len(set(len(e) for e in enregs)) == 1
    return c.enregistrements(fid, parent, enregs, len(enregs[0]), **kw)


# Log format (GET DATA 9F4F) and records: date, time, amount, currency, country, type.
FORMAT_JOURNAL = bytes.fromhex("9A039F21039F02065F2A029F1A029C01")


def journal(lignes):
    enr = []
    for date, heure, montant, type_ in lignes:
        enr.append(bytes.fromhex(date + heure + "%012d" % montant + "0978" + "0250" + type_))
    return enr


def carte_emv():
    atr = [0x3B, 0x6E, 0x00, 0x00, 0x80, 0x31, 0x80, 0x66, 0xB0, 0x84, 0x12, 0x01, 0x6E, 0x01,
           0x83, 0x00, 0x90, 0x00]
    c = Carte(9, atr)
    c.code(0x80, bytes.fromhex("241234FFFFFFFFFF"))  # plaintext PIN block of 1234
    visa = bytes.fromhex("A0000000031010")
    mc = bytes.fromhex("A0000000041010")
    mf = c.df(0x3F00, None)
    # The payment system environment: one record per application.
    pse = c.df(0x1000, mf, nom=b"1PAY.SYS.DDF01")
    c.reponse_select(pse, tlv(0x6F, tlv(0x84, b"1PAY.SYS.DDF01") +
                              tlv(0xA5, tlv(0x88, [1]) + tlv(0x5F2D, b"fren"))))
    entree_visa = tlv(0x70, tlv(0x61, tlv(0x4F, visa) + tlv(0x50, b"VISA CREDIT") +
                                tlv(0x87, [1])))
    entree_mc = tlv(0x70, tlv(0x61, tlv(0x4F, mc) + tlv(0x50, b"MC EUROCARD") + tlv(0x87, [2])))
    exacts(c, 0x1001, pse, [entree_visa, entree_mc], sfi=1)
    # Visa: GET PROCESSING OPTIONS format 1, the log in SFI 11 readable without the PIN.
    app = c.df(0x2000, mf, nom=visa)
    c.reponse_select(app, fci_application(visa, b"VISA CREDIT", 1, journal=[0x0B, 0x05]))
    c.reponse_gpo(app, tlv(0x80, bytes.fromhex("5800") + bytes.fromhex(
        "08010200" "10010101" "18010100")))
    r1, r2, r3 = enregistrements_carte("4761739001010010", "3012", b"CARTE/TEST QUIBO")
    exacts(c, 0x2001, app, [r1], sfi=1)
    exacts(c, 0x2002, app, [r2], sfi=2)
    exacts(c, 0x2004, app, [r3], sfi=3)
    c.enregistrements(0x2003, app, journal([("251109", "143012", 2500, "00"),
                                            ("251103", "091545", 2000, "00"),
                                            ("251022", "180201", 3000, "01")]),
                      17, sfi=11, lecture=TOUJOURS, maj=JAMAIS)
    c.get_data(app, 0x9F36, tlv(0x9F36, bytes.fromhex("002A")))
    c.get_data(app, 0x9F13, tlv(0x9F13, bytes.fromhex("0027")))
    c.get_data(app, 0x9F4F, tlv(0x9F4F, FORMAT_JOURNAL))
    c.get_data(app, 0x9F51, tlv(0x9F51, bytes.fromhex("0978")))
    c.get_data(app, 0x9F58, tlv(0x9F58, [0x03]))
    c.get_data(app, 0x9F59, tlv(0x9F59, [0x0A]))
    # Mastercard: a PDOL (country, currency), format 2.
    app2 = c.df(0x3000, mf, nom=mc)
    c.reponse_select(app2, fci_application(mc, b"MC EUROCARD", 2,
                                           pdol=bytes.fromhex("9F1A025F2A02")))
    c.reponse_gpo(app2, tlv(0x77, tlv(0x82, bytes.fromhex("1980")) +
                            tlv(0x94, bytes.fromhex("08010100" "10010101" "18010100")) +
                            tlv(0x9F36, bytes.fromhex("0007"))))
    r1, r2, r3 = enregistrements_carte("5413330089010012", "2911", b"CARTE/TEST QUIBO")
    exacts(c, 0x3001, app2, [r1], sfi=1)
    exacts(c, 0x3002, app2, [r2], sfi=2)
    exacts(c, 0x3003, app2, [r3], sfi=3)
    c.get_data(app2, 0x9F36, tlv(0x9F36, bytes.fromhex("0007")))
    c.get_data(app2, 0x9F13, tlv(0x9F13, bytes.fromhex("0005")))
    # The PIN try counter, answered from the code's own counter.
    c.get_data(TOUTE_LA_CARTE, 0x9F17, tlv(0x9F17, [3]))
    return c


def carte_emv_sans_contact():
    """A contactless-only card: no 1PAY.SYS.DDF01, a PPSE listing one application."""
    atr = tck([0x3B, 0x8E, 0x80, 0x01, 0x80, 0x31, 0x80, 0x66, 0xB1, 0x84, 0x0C, 0x01, 0x6E,
               0x01, 0x83, 0x00, 0x90, 0x00])
    c = Carte(9, atr)
    mc = bytes.fromhex("A0000000041010")
    mf = c.df(0x3F00, None)
    ppse = c.df(0x1100, mf, nom=b"2PAY.SYS.DDF01")
    c.reponse_select(ppse, tlv(0x6F, tlv(0x84, b"2PAY.SYS.DDF01") + tlv(0xA5, tlv(
        0xBF0C, tlv(0x61, tlv(0x4F, mc) + tlv(0x50, b"MASTERCARD") + tlv(0x87, [1]))))))
    app = c.df(0x3000, mf, nom=mc)
    c.reponse_select(app, fci_application(mc, b"MASTERCARD", 1,
                                          pdol=bytes.fromhex("9F66049F02069F3704")))
    c.reponse_gpo(app, tlv(0x77, tlv(0x82, bytes.fromhex("1980")) +
                           tlv(0x94, bytes.fromhex("08010100" "10010100" "18010100")) +
                           tlv(0x9F36, bytes.fromhex("0011")) +
                           tlv(0x9F26, bytes.fromhex("1122334455667788")) +
                           tlv(0x9F10, bytes.fromhex("0110A00000000000"))))
    r1, r2, r3 = enregistrements_carte("5413330089020011", "2811", b"SANS CONTACT/TEST", cvm=False)
    exacts(c, 0x3001, app, [r1], sfi=1)
    exacts(c, 0x3002, app, [r2], sfi=2)
    exacts(c, 0x3003, app, [r3], sfi=3)
    c.get_data(app, 0x9F36, tlv(0x9F36, bytes.fromhex("0011")))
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


def adn(nom, numero, lg_alpha=16, ton=0x81):
    """A dialling number record: alpha identifier, BCD length, TON/NPI, number, CCP, EXT."""
    bcd = bytes.fromhex(numero + "F" * (len(numero) % 2))
    bcd = bytes(((b & 0x0F) << 4) | (b >> 4) for b in bcd)  # digits swapped in each byte
    return nom.ljust(lg_alpha, b"\xFF") + bytes([len(bcd) + 1, ton]) + bcd.ljust(10, b"\xFF") + \
        b"\xFF\xFF"


def plmn(mcc, mnc):
    """A PLMN entry of 3 bytes, digits swapped in each byte, F for a 2-digit network code."""
    m = mnc + "F" * (3 - len(mnc))
    return bytes([int(mcc[1], 16) << 4 | int(mcc[0], 16), int(m[2], 16) << 4 | int(mcc[2], 16),
                  int(m[1], 16) << 4 | int(m[0], 16)])


CHV1, CHV2 = 0x01, 0x02


def carte_sim():
    """A GSM SIM: CHV1 1234, CHV2 5678, their unblock codes 12345678 and 87654321."""
    atr = [0x3B, 0x3F, 0x94, 0x00, 0x80, 0x69, 0xAF, 0x03, 0x07, 0x01, 0x59, 0x00, 0x00, 0x0A,
           0x0E, 0x83, 0x3E, 0x9F, 0x16]
    c = Carte(11, atr)
    c.gsm = True
    c.code(CHV1, b"1234")  # sent padded with FF to 8 bytes
    c.code(CHV2, b"5678")
    c.code(0x80 | CHV1, b"12345678", essais=10)
    c.code(0x80 | CHV2, b"87654321", essais=10)
    mf = c.df(0x3F00, None)
    c.transparent(0x2FE2, mf, bytes.fromhex("98330000000000214365"), maj=JAMAIS)
    c.transparent(0x2F05, mf, b"fren\xFF\xFF", maj=CHV1)
    gsm = c.df(0x7F20, mf)
    c.transparent(0x6F05, gsm, bytes([0x03, 0x01, 0xFF, 0xFF]), maj=CHV1)
    c.transparent(0x6F07, gsm, bytes.fromhex("082980010000000010"), lecture=CHV1, maj=JAMAIS)
    c.transparent(0x6F20, gsm, bytes.fromhex("A1B2C3D4E5F6071801"), lecture=CHV1, maj=CHV1)
    # The PLMN selector: a transparent file of 100 entries, more than one answer carries.
    selecteur = plmn("262", "01") + plmn("234", "15") + plmn("222", "01") + plmn("214", "07")
    c.transparent(0x6F30, gsm, selecteur.ljust(300, b"\xFF"), maj=CHV1)
    c.transparent(0x6F31, gsm, bytes([0x0A]), maj=JAMAIS)
    c.transparent(0x6F37, gsm, bytes.fromhex("001000"), lecture=CHV1, maj=CHV2)
    c.transparent(0x6F38, gsm, bytes.fromhex("FF3FFF0F0F000F"), lecture=CHV1, maj=JAMAIS)
    c.cyclique(0x6F39, gsm, [bytes.fromhex("00002A"), bytes.fromhex("000014"),
                             bytes.fromhex("000000")], 3, lecture=CHV1, maj=CHV1)
    c.transparent(0x6F45, gsm, bytes.fromhex("00320384FFFF"), lecture=CHV1, maj=CHV1)
    c.transparent(0x6F46, gsm, b"\x01QUIBO".ljust(17, b"\xFF"), maj=JAMAIS)
    c.transparent(0x6F74, gsm, bytes(16), lecture=CHV1, maj=JAMAIS)
    c.transparent(0x6F78, gsm, bytes.fromhex("0040"), lecture=CHV1, maj=JAMAIS)
    c.transparent(0x6F7B, gsm, (plmn("208", "20")).ljust(12, b"\xFF"), lecture=CHV1, maj=CHV1)
    c.transparent(0x6F7E, gsm, bytes.fromhex("1234567802F8100001FF00"), lecture=CHV1,
                  maj=CHV1)
    c.transparent(0x6FAD, gsm, bytes.fromhex("00000002"), maj=JAMAIS)
    c.transparent(0x6FAE, gsm, bytes([0x02]), maj=JAMAIS)
    telecom = c.df(0x7F10, mf)
    c.enregistrements(0x6F3A, telecom,
                      [adn(b"Messagerie", "888"), adn(b"Assistance", "0102030405"), b""], 30,
                      lecture=CHV1, maj=CHV1)
    c.enregistrements(0x6F3B, telecom, [adn(b"Urgences", "112"), b""], 30, lecture=CHV1,
                      maj=CHV2)
    sms = bytes([0x01]) + bytes.fromhex("07913306091093F0040B913306214365F70000") + \
        bytes.fromhex("52110121400040") + bytes([5]) + bytes.fromhex("C8329BFD06")
    c.enregistrements(0x6F3C, telecom, [sms, bytes([0x00])], 176, lecture=CHV1, maj=CHV1)
    c.enregistrements(0x6F40, telecom, [adn(b"Mon numero", "33612345678", ton=0x91)], 30,
                      lecture=CHV1, maj=CHV1)
    c.enregistrements(0x6F42, telecom, [bytes(0)], 40, lecture=CHV1, maj=CHV1)
    c.cyclique(0x6F44, telecom, [adn(b"", "0144556677"), adn(b"", "0612345678")], 30,
               lecture=CHV1, maj=TOUJOURS)
    c.enregistrements(0x6F49, telecom, [adn(b"Service client", "0800123456"),
                                        adn(b"Repondeur", "123")], 30, maj=JAMAIS)
    c.enregistrements(0x6F4A, telecom, [bytes([0x02, 0x05, 0x03]) + bytes(10)], 13,
                      lecture=CHV1, maj=CHV1)
    c.enregistrements(0x6F58, telecom, [b"Domicile\x01"], 9, lecture=CHV1, maj=CHV1)
    return c


# UICC file descriptors (tag 82): DF, transparent, linear fixed, cyclic.
DESCRIPTEURS_UICC = {DF: 0x78, EF_TRANSPARENT: 0x41, EF_LINEAIRE: 0x42, EF_CYCLIQUE: 0x46}


def fcp_uicc(c, i, etat_codes=b"", arr=1):
    """The FCP template of object i: descriptor, identifier, AID of an ADF, life cycle
    (operational, activated), security attributes (EF.ARR record), sizes, SFI, PIN status."""
    o = c.objets[i]
    g = o["genre"]
    d = bytes([DESCRIPTEURS_UICC[g], 0x21])
    if g in (EF_LINEAIRE, EF_CYCLIQUE):
        d += bytes([0x00, o["lg_enreg"], len(o["corps"]) // o["lg_enreg"]])
    v = tlv(0x82, d) + tlv(0x83, o["fid"].to_bytes(2, "big"))
    if g == DF:
        if o["nom"]:
            v += tlv(0x84, o["nom"])
        v += tlv(0xA5, tlv(0x80, [0x71])) + tlv(0x8A, [0x05]) + tlv(0x8B, [0x2F, 0x06, arr])
        v += tlv(0xC6, etat_codes) + tlv(0x81, (0x4000).to_bytes(2, "big"))
    else:
        v += tlv(0x8A, [0x05]) + tlv(0x8B, [0x6F, 0x06, arr])
        v += tlv(0x80, len(o["corps"]).to_bytes(2, "big"))
        v += tlv(0x88, [o["sfi"] << 3] if o["sfi"] else [])
    return tlv(0x62, v)


def sms_recu(etat, smsc, expediteur, horodatage, texte_7bits, longueur):
    """An SMS record: status, service centre, SMS-DELIVER from the sender."""
    return bytes([etat]) + bytes.fromhex(smsc) + bytes([0x04]) + bytes.fromhex(expediteur) + \
        bytes([0x00, 0x00]) + bytes.fromhex(horodatage) + bytes([longueur]) + \
        bytes.fromhex(texte_7bits)


def services(numeros, octets):
    t = bytearray(octets)
    for n in numeros:
        t[(n - 1) // 8] |= 1 << ((n - 1) % 8)
    return bytes(t)


def plmn_act(mcc, mnc, act):
    return plmn(mcc, mnc) + act.to_bytes(2, "big")


AID_USIM = bytes.fromhex("A0000000871002FF33FF018900000100")
AID_ISIM = bytes.fromhex("A0000000871004FF49FF0589")
PIN1, PIN2, ADM1 = 0x01, 0x81, 0x0A


def carte_usim():
    """A UICC with a USIM: PIN1 1234 (enabled), PIN2 5678 (disabled), ADM1 88888888."""
    atr = tck([0x3B, 0x9F, 0x96, 0x80, 0x1F, 0xC7, 0x80, 0x31, 0xE0, 0x73, 0xFE, 0x21, 0x1B,
               0x67, 0x51, 0x55, 0x49, 0x42, 0x4F, 0x30, 0x31])
    c = Carte(11, atr)
    c.uicc = True
    c.code(PIN1, b"1234")
    c.code(PIN2, b"5678", drapeaux=1)
    c.code(ADM1, b"88888888", essais=10)
    mf = c.df(0x3F00, None)
    iccid = c.transparent(0x2FE2, mf, bytes.fromhex("98331000000000002143"), maj=JAMAIS, sfi=2)
    lg_dir = 38
    dir_ = c.enregistrements(0x2F00, mf, [tlv(0x61, tlv(0x4F, AID_USIM) + tlv(0x50, b"USIM QUIBO")),
                                         tlv(0x61, tlv(0x4F, AID_ISIM) + tlv(0x50, b"ISIM"))],
                             lg_dir, maj=ADM1, sfi=30)
    adf = c.df(0x7FFF, mf, nom=AID_USIM)
    lu = dict(lecture=PIN1, maj=PIN1)
    fichiers = [
        c.transparent(0x6F07, adf, bytes.fromhex("082980102143658709"), lecture=PIN1,
                      maj=ADM1, sfi=7),
        c.transparent(0x6FAD, adf, bytes.fromhex("00000002"), maj=ADM1, sfi=3),
        c.transparent(0x6F05, adf, b"fren\xFF\xFF", maj=PIN1, sfi=2),
        c.transparent(0x6F46, adf, b"\x01QUIBO Mobile".ljust(17, b"\xFF"), maj=ADM1),
        c.enregistrements(0x6F40, adf, [adn(b"Mon numero", "33612345678", lg_alpha=14,
                                            ton=0x91)], 28, **lu),
        c.transparent(0x6F38, adf, services([1, 2, 3, 4, 10, 11, 12, 15, 19, 20, 21, 27, 33, 34,
                                             42, 43, 45, 46, 47, 51, 85], 11),
                      maj=ADM1, sfi=4),
        c.transparent(0x6F60, adf, (plmn_act("208", "10", 0xC080) +
                                    plmn_act("208", "15", 0x8080)).ljust(40, b"\xFF"),
                      sfi=10, **lu),
        c.transparent(0x6F61, adf, plmn_act("262", "01", 0xC080) + plmn_act("234", "15", 0x8080) +
                      plmn_act("222", "01", 0x4880) + plmn_act("214", "07", 0x4000) +
                      b"\xFF\xFF\xFF\x00\x00" * 4, maj=ADM1, sfi=17),
        c.transparent(0x6F62, adf, plmn_act("208", "01", 0xC880) + b"\xFF\xFF\xFF\x00\x00",
                      maj=ADM1, sfi=19),
        c.transparent(0x6F7B, adf, (plmn("208", "20") + plmn("208", "15")).ljust(12, b"\xFF"),
                      sfi=13, **lu),
        c.transparent(0x6F7E, adf, bytes.fromhex("1A2B3C4D02F8100001FF00"), sfi=11, **lu),
        c.enregistrements(0x6F3C, adf, [
            sms_recu(0x01, "07913306091093F0", "0B913306214365F7", "52110121400040", "C8329BFD06", 5),
            sms_recu(0x03, "07913306091093F0", "0B913306214365F7", "52111281730040", "D4F29C0E", 4),
            bytes([0x07]) + bytes.fromhex("07913306091093F0") + bytes([0x01, 0x00]) +
            bytes.fromhex("0A816021436587") + bytes([0x00, 0x00, 0x02]) + bytes.fromhex("CF35"),
            bytes([0x00])], 176, **lu),
    ]
    telecom = c.df(0x7F10, mf)
    fichiers.append(c.enregistrements(0x6F3A, telecom, [adn(b"Messagerie", "888"),
                                                       adn(b"Assistance", "0102030405"), b""],
                                      30, **lu))
    pb = c.df(0x5F3A, telecom)
    pbr = tlv(0xA8, tlv(0xC0, [0x4F, 0x3A, 0x01]) + tlv(0xC4, [0x4F, 0x11, 0x02]))
    fichiers.append(c.enregistrements(0x4F30, pb, [pbr], 32, maj=ADM1, sfi=0))
    fichiers.append(c.enregistrements(0x4F3A, pb, [adn(b"Bureau", "0199887766"),
                                                  adn(b"Maison", "33611223344", ton=0x91),
                                                  adn(b"Taxi", "0145670000"), b""], 30, **lu))
    for i in [iccid, dir_] + fichiers:
        c.reponse_select(i, fcp_uicc(c, i))
    # PIN status templates: the MF's ADM1, the ADF's PIN1 (enabled), PIN2 (disabled), ADM1.
    etat_mf = tlv(0x90, [0x80]) + tlv(0x83, [ADM1])
    etat_adf = tlv(0x90, [0xA0]) + tlv(0x95, [0x08]) + tlv(0x83, [PIN1]) + tlv(0x83, [PIN2]) + \
        tlv(0x83, [ADM1])
    c.reponse_select(mf, fcp_uicc(c, mf, etat_mf))
    c.reponse_select(adf, fcp_uicc(c, adf, etat_adf, arr=2))
    for d in (telecom, pb):
        c.reponse_select(d, fcp_uicc(c, d, etat_adf))
    return c


# Calypso records are strings of bits, bit 1 being the high bit of the first byte.
class Bits:
    def __init__(self, octets=29):
        self.n = octets * 8
        self.v = 0
        self.pos = 1

    def champ(self, taille, valeur, debut=None):
        if debut is not None:
            self.pos = debut
        assert 0 <= valeur < (1 << taille) and self.pos + taille - 1 <= self.n
        self.v |= valeur << (self.n - (self.pos + taille - 1))
        self.pos += taille
        return self

    def octets(self):
        return self.v.to_bytes(self.n // 8, "big")


def jours_1997(a, m, j):
    import datetime
    return (datetime.date(a, m, j) - datetime.date(1997, 1, 1)).days


def evenement(date, heure, minute, mode_type, secteur, station, correspondance):
    """An event record: date, time, bitmap (bits 2, 4, 8, 12), mode and type, provider
    (RATP), location (metro sector and station), then one byte."""
    b = Bits()
    b.champ(14, jours_1997(*date), 1).champ(11, heure * 60 + minute)
    b.champ(28, (1 << 2) | (1 << 4) | (1 << 8) | (1 << 12))
    b.champ(8, mode_type).champ(8, 3).champ(7, secteur).champ(5, station).champ(4, 0)
    b.champ(8, correspondance)
    return b.octets()


def fci_calypso(sfi, genre, structure=0, taille=0, nombre=0):
    """The answer to SELECT of a Calypso file: tag 85, 23 bytes."""
    v = bytes([sfi, genre, structure, taille, nombre]) + bytes.fromhex("1F121212") + \
        bytes.fromhex("01030102") + bytes(10)
    return tlv(0x85, v)


def carte_calypso():
    atr = tck([0x3B, 0x8F, 0x80, 0x01, 0x80, 0x5A, 0x0A, 0x01, 0x03, 0x20, 0x03, 0x11, 0x12,
               0x34, 0x56, 0x78, 0x82, 0x90, 0x00])
    c = Carte(12, atr)
    c.code(0x01, b"1234")
    mf = c.df(0x3F00, None)
    c.reponse_select(mf, fci_calypso(0, 1))
    # ICC: serial number in bytes 16 to 19, country 250 in BCD in bytes 20 and 21.
    icc = bytes.fromhex("0A0A0103200311000000000000000000") + bytes.fromhex("12345678") + \
        bytes.fromhex("0250") + bytes(7)
    for fid, sfi, corps in ((0x0002, 2, icc), (0x0003, 3, b"QUIBO CALYPSO DEMO".ljust(29, b"\x00")),
                            (0x0018, 0x18 >> 0 & 0x1F, bytes.fromhex("0100") + bytes(27))):
        o = c.enregistrements(fid, mf, [corps], 29, sfi=sfi, maj=JAMAIS)
        c.reponse_select(o, fci_calypso(sfi, 4, 2, 29, 1))
    tic = c.df(0x2000, mf, nom=b"1TIC.ICA")
    c.reponse_select(tic, fci_calypso(0, 2))
    # Environment: version 1.0, bitmap bit 3 (16 bits), network 250 901, issuer 1, end date.
    env = Bits().champ(3, 1, 1).champ(3, 0).champ(7, 1 << 3).champ(24, 0x250901).champ(8, 1)
    env.champ(14, jours_1997(2030, 12, 31)).champ(16, 0x1234)
    fichiers = [
        (0x2001, 7, EF_LINEAIRE, [env.octets()]),
        (0x2010, 8, EF_CYCLIQUE, [evenement((2025, 11, 9), 8, 42, 0x31, 1, 8, 4),
                                  evenement((2025, 11, 8), 18, 5, 0x32, 2, 7, 0),
                                  evenement((2025, 11, 8), 7, 58, 0x31, 1, 4, 1)]),
        (0x2020, 9, EF_LINEAIRE,
         [Bits().champ(14, jours_1997(2025, 11, 1), 86).champ(14, jours_1997(2025, 11, 30))
          .champ(8, 0x06).octets()] + [bytes(29)] * 3),
        (0x2040, 0x1D, EF_LINEAIRE, [bytes(29)]),
    ]
    for fid, sfi, genre, enregs in fichiers:
        if genre == EF_CYCLIQUE:
            o = c.cyclique(fid, tic, enregs, 29, sfi=sfi, maj=0x01)
        else:
            o = c.enregistrements(fid, tic, enregs, 29, sfi=sfi, maj=0x01)
        c.reponse_select(o, fci_calypso(sfi, 4, 4 if genre == EF_CYCLIQUE else 2, 29,
                                        len(enregs)))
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
      "Répertoire 1PAY.SYS.DDF01 : Visa A0 00 00 00 03 10 10, Mastercard A0 00 00 00 04 10 10",
      "Code porteur (VERIFY P2 = 80, bloc en clair) : 1234"]),
    ("IAS_ECC.SIM", carte_ias, "IAS",
     ["Carte IAS ECC (identité, signature), T=1 (carte de test simulée)",
      "Application E8 28 BD 08 0F A0 00 00 01 67 45 53 49 47 4E",
      "Code 81 : 123456"]),
    ("SIM.SIM", carte_sim, "SIM",
     ["Carte SIM GSM, T=0, classe A0 (carte de test simulée)",
      "DF GSM 7F20 (IMSI 6F07, PLMN, SST, ACM), DF TELECOM 7F10 (ADN 6F3A, FDN, SMS, LND)",
      "CHV1 : 1234, CHV2 : 5678 ; déblocage : 12345678 et 87654321"]),
    ("CALYPSO.SIM", carte_calypso, "CALYPSO",
     ["Carte de transport Calypso, T=1 (carte de test simulée)",
      "Application 1TIC.ICA, DF 2000 : environnement, événements, contrats",
      "Code 01 : 1234"]),
    ("EMV_SANS_CONTACT.SIM", carte_emv_sans_contact, "EMV",
     ["Carte bancaire EMV sans contact seul (carte de test simulée)",
      "PPSE 2PAY.SYS.DDF01, application Mastercard A0 00 00 00 04 10 10"]),
    ("USIM.SIM", carte_usim, "SIM",
     ["Carte UICC avec application USIM, T=0, classe 00 seulement (carte de test simulée)",
      "ADF USIM A0 00 00 00 87 10 02 FF 33 FF 01 89 00 00 01 00, DF TELECOM 7F10 (ADN, PHONEBOOK)",
      "PIN1 : 1234 (activé), PIN2 : 5678 (désactivé), ADM1 : 88888888"]),
]

# Bank memory cards: the simulated answers to reset, the model and status bytes varying.
CARTES_MEMOIRE = [
    ("3F 65 35 66 .. 04 .. 90 ..", "M4", "Carte bancaire à mémoire M4"),
    ("3F 65 25 08 .. 04 .. 90 ..", "B4B0", "Carte bancaire à mémoire B4B0"),
    ("3F 65 [2,3]5 00 .. 09 .. 90 ..", "M9", "Carte à mémoire M9 (M9, SCOT, IGEA)"),
]

# UICC answers to reset (T=0 with T=15 global bytes, card capabilities 73 .. 21 ..): the SIM
# walk, which goes to the USIM when the card refuses class A0.
CARTES_UICC = [
    ("3B 9F 9[4..6] 80 1F C[3,7] 80 31 E0 73 .. 21 .. .. .. .. .. .. .. .. .. ..",
     "Carte UICC (USIM), T=0, 15 octets historiques"),
    ("3B 9E 9[4..6] 80 1F C[3,7] 80 31 E0 73 .. 21 .. .. .. .. .. .. .. .. ..",
     "Carte UICC (USIM), T=0, 14 octets historiques"),
    ("3B 9F 9[4..6] 80 1F C[3,7] 80 31 A0 73 .. 21 .. .. .. .. .. .. .. .. .. ..",
     "Carte UICC (USIM), T=0, 15 octets historiques"),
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
    for motif, info in CARTES_UICC:
        l += ["ATR = " + motif, "TYPE = SIM", "INFO = " + info, "FINATR", ""]
    return "\n".join(l)


ATR_DEFAUT = [0x3F, 0xE9, 0x25, 0x08, 0x01, 0x80, 0x12, 0x02, 0x50, 0x31, 0xD8, 0x82, 0x90, 0x00]


# Bank memory cards. Their memory is addressed in nibbles: nibble a lies in byte a div 2,
# high nibble when a is even. Erased memory is all ones; the first nibble of each 32-bit
# word (8 nibbles) is its control nibble, 0 to 3 once the word is validated.

def code_controle(x):
    """The 5-bit check code of the bank card words (x^5 + x^2 + 1, bits 30 to 5)."""
    for p in range(30, 4, -1):
        if x & (1 << p):
            x ^= 0x25 << (p - 5)
    return x & 0x1F


def ccr1(mot):
    """One check code over bits 29 to 5 of a 4-byte word."""
    w = int.from_bytes(bytes(mot), "big")
    d = w & 0x3FFFFFE0
    return list(((w & 0xC0000000) | d | code_controle(d)).to_bytes(4, "big"))


def ccr2(mot):
    """One check code in each 16-bit half of a 4-byte word."""
    f = mot[0] * 256 + mot[1]
    d = f & 0x3FE0
    f = (f & 0xC000) | d | code_controle(d)
    s = mot[2] * 256 + (mot[3] & 0xE0)
    s |= code_controle(s)
    return [f >> 8, f & 0xFF, s >> 8, s & 0xFF]


class Memoire:
    def __init__(self, octets):
        self.o = bytearray(b"\xFF" * octets)

    def nibble(self, a, v):
        k = a // 2
        if a % 2 == 0:
            self.o[k] = (self.o[k] & 0x0F) | (v << 4)
        else:
            self.o[k] = (self.o[k] & 0xF0) | v

    def octets(self, a, valeurs):
        """Bytes from nibble address a (even)."""
        assert a % 2 == 0
        self.o[a // 2:a // 2 + len(valeurs)] = bytes(valeurs)

    def mots(self, a, mots):
        """32-bit words from nibble address a (a multiple of 8)."""
        assert a % 8 == 0
        for i, m in enumerate(mots):
            assert len(m) == 4
            self.octets(a + 8 * i, m)
        return a + 8 * len(mots)

    def donnees(self, a, chiffres, controle=0):
        """Data nibbles from a, the control nibble of every word set to `controle`."""
        for c in chiffres:
            if a % 8 == 0:
                self.nibble(a, controle)
                a += 1
            self.nibble(a, c)
            a += 1
        return a

    def cle(self, a, octets):
        """A key of whole bytes from nibble a."""
        self.octets(a, octets)

    def bloc_calcul(self, base, k1, k2):
        """A computation key block (six words): K1 in words 0 to 2, K2 in words 3 to 5, seven,
        seven and two nibbles after the control nibble of each word."""
        for debut, cle in ((base, k1), (base + 24, k2)):
            n = [c >> s & 0xF for c in cle for s in (4, 0)]
            for i, a in enumerate(list(range(debut + 1, debut + 8)) + list(range(debut + 9, debut + 16))
                                  + [debut + 17, debut + 18]):
                self.nibble(a, n[i])
            for w in (debut, debut + 8, debut + 16):
                self.nibble(w, 0)


CODE_PORTEUR_1234 = [0x04, 0x8D, 0x3F, 0xFF]  # 1, 2, 3, 4 in bits 31-14, then ones


def pointeurs_m4(mem, adl, adt, adc, adm, ad2, ads):
    """The six zone pointers of an M4 card, in the manufacturer words 9C8, 9D0, 9D8."""
    def moitie(v, plein):
        q = v // 8
        b = q // 8
        assert v % 8 == 0 and (b < 256 if plein else b < 64)
        return [b, (q % 8) << 5]
    for a, (p1, p2) in ((2504, (adl, adt)), (2512, (adc, adm)), (2520, (ad2, ads))):
        mem.octets(a, ccr2(moitie(p1, False) + moitie(p2, a == 2520)))


def fabricant_m4(mem, ad1, application, encarteur, serie, verrou, droits=(0xF, 0xF, 0xF),
                 s3=False, s2=False):
    """Manufacturer words 9C0, 9E0, 9E8, 9F0, 9F8 of an M4 card (the pointers apart)."""
    q = ad1 // 8
    n2500, n2501, n2502 = droits
    mem.octets(2496, ccr2([q // 8, (q % 8) << 5, n2500 << 4 | n2501, n2502 << 4]))
    mot = [application >> 8 & 0x3F, application & 0xFF, 0xFE | (0 if s3 else 1),
           0x7F | (0 if s2 else 0x80)]
    mem.octets(2528, ccr1(mot))
    mem.octets(2536, ccr2([q // 8, (q % 8) << 5, encarteur >> 3 & 0xFF, (encarteur & 7) << 5]))
    v = serie << 5
    mem.octets(2544, ccr1([v >> 24 & 0x3F, v >> 16 & 0xFF, v >> 8 & 0xFF, v & 0xE0]))
    mem.octets(2552, [0x00, 0x00, verrou, 0xFF])


def image_m4(type_octet, modele, mem):
    """An M4 image of 1328 bytes, unpowered, status word 90 00."""
    o = bytearray([type_octet, modele]) + mem.o[:1280] + b"\xFF"
    o += bytes(45)  # state bytes, result, SW2, SW1, reserved
    o[1325] = 0x90
    assert len(o) == 1328
    return bytes(o)


def carte_m4():
    """An M4 card out of the factory: manufactured, not personalised (default layout)."""
    mem = Memoire(1280)
    mem.cle(520, CODE_PORTEUR_1234)  # the default key
    # A few words already written and validated above the key.
    mem.mots(528, [[0x01, 0x51, 0x55, 0x49], [0x02, 0x42, 0x4F, 0x20], [0x03, 0x4D, 0x34, 0x00]])
    fabricant_m4(mem, 528, 0x0001, 3, 1000001, verrou=0xDF)  # LF set, LC clear
    return image_m4(2, 0x31, mem)


def chiffres(texte):
    return [int(c) for c in texte]


def zone_donnees(octets, debut, fin, nibbles):
    """Writes data nibbles into octets[debut:fin] (an area starting on a word), skipping the
    control nibble of every word, which is set to 0; missing nibbles are 0xF."""
    i = 0
    for k in range(debut, fin):
        haut = 0 if k % 4 == 0 else (nibbles[i] if i < len(nibbles) else 0xF)
        i += 0 if k % 4 == 0 else 1
        bas = nibbles[i] if i < len(nibbles) else 0xF
        i += 1
        octets[k] = haut << 4 | bas


def carte_b4b0():
    """A personalised French bank card (B4B0) with demonstration data."""
    ADS, AD2, ADM, ADC, ADT, ADL = 560, 800, 824, 888, 1024, 1792
    mem = Memoire(1280)
    # Secret zone: keys 1B and 1A, five computation key blocks, keys 2A and 2B.
    mem.cle(528, [0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x08])                # 1B
    mem.cle(ADS - 16, [0x1A, 0x2B, 0x3C, 0x4D, 0x5E, 0x6F, 0x70, 0x01])           # 1A
    for k in range(5):
        mem.bloc_calcul(ADS + 48 * k, [0x01 + k, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF],
                        [0xFE, 0xDC, 0xBA, 0x98, 0x76, 0x54, 0x32, 0x10 + k])
    mem.cle(AD2, CODE_PORTEUR_1234)                                                # 2A
    # Presentation counter: a few right presentations already counted.
    mem.donnees(ADM, [0x0, 0x7], controle=0x0)
    # Confidential zone: issuer words, the last word left erased.
    mem.mots(ADC, [[0x01, 0x23, 0x45, 0x67], [0x08, 0x9A, 0xBC, 0xDE], [0x00, 0x00, 0x25, 0x11]])
    # Transaction zone: areas, then dated transactions.
    a = ADT
    a = mem.mots(a, [[0x60, 0x04, 0x08, 0xFF],           # ceilings, two words
                     [0x02, 0x71, 0x86, 0xA0],           # cash purchases, 7 days, 1000.00
                     [0x06, 0x70, 0xC3, 0x50]])          # withdrawals, 7 days, 500.00
    a = mem.mots(a, [[0x60, 0x00, 0x10, 0xFF],           # certificates, no flow control: 84
                     [0x00, 0xFF, 0xFF, 0xF0],           # 8 used
                     [0x0F, 0xFF, 0xFF, 0xFF],
                     [0x0F, 0xFF, 0xFE, 0xFF],           # 1 used
                     [0x70, 0xFF, 0x8F, 0xFF]])
    a = mem.mots(a, [[0x60, 0x08, 0x0C, 0xFF]])           # bank account identifier
    a = mem.donnees(a, chiffres("30002") + chiffres("00450") + chiffres("12345678901"))
    assert a % 8 == 0
    a = mem.mots(a, [[0x30, 0x00, 0x25, 0x10],           # October 2025
                     [0x32, 0x38, 0x13, 0x88],           # day 7, purchase, 50.00
                     [0x36, 0x70, 0x4E, 0x20],           # day 14, withdrawal, 200.00
                     [0x33, 0xB0, 0x0B, 0xB8],           # day 22, purchase over ceiling, 30.00
                     [0x30, 0x00, 0x25, 0x11],           # November 2025
                     [0x32, 0x18, 0x07, 0xD0],           # day 3, purchase, 20.00
                     [0x22, 0x48, 0x00, 0x00],           # day 9, two-word purchase ...
                     [0x30, 0x00, 0x61, 0xA8]])          # ... 250.00
    assert a <= 1280  # the first erased word is within reach of the search order
    # Free-reading zone: the identity area (layout A, recording code 0).
    o = [0xFF] * 60
    o[0:4] = [0x2E, 0x02, 0x0F, 0xFF]
    pan = chiffres("4970100012345678") + [0xF, 0xF, 0xF]
    o[4] = 0x00                  # control nibble, recording code tens
    o[5] = pan[0]                # recording code units, first digit of the card number
    zone_donnees(o, 6, 16, pan[1:])
    o[16], o[17] = 0x01, 0x01    # service code 101
    o[18], o[19] = 0x24, 0x11    # valid from 11/2024
    o[20], o[21] = 0x02, 0x50    # country 250 (France)
    o[22], o[23] = 0x27, 0x10    # valid to 10/2027
    o[24], o[25] = 0x09, 0x78    # currency 978 (euro)
    o[26], o[27] = 0x34, 0x97    # exponent code 3 (0.01); BIN digits 4, 9, 7
    nom = b"M. DEMO QUIBO".ljust(26, b" ")
    zone_donnees(o, 28, 58, [c for ch in nom for c in (ch >> 4, ch & 0xF)])
    o[58], o[59] = 0x00, 0x10    # BIN digits 0, 1, 0
    mem.octets(ADL, o)
    # Manufacturer zone: bank application 0x3FE5; transactions written under validation and
    # read under access, erasable after key 2.
    fabricant_m4(mem, 528, 0x3FE5, 3, 2024123, verrou=0x9F, droits=(0xF, 0xF, 0x5),
                 s3=True, s2=True)
    pointeurs_m4(mem, ADL, ADT, ADC, ADM, AD2, ADS)
    return image_m4(6, 0x33, mem)


def carte_m9():
    """A personalised M9 card, end address 0x10E0 (model byte 3)."""
    E = 4320
    ADS, AD2, ADM, ADC, ADT, ADL = 560, 608, 632, 696, 1024, 3072
    mem = Memoire(8429)
    mem.cle(528, [0x19, 0x28, 0x37, 0x46, 0x55, 0x64, 0x73, 0x82])                # 1B
    mem.cle(ADS - 16, [0xA1, 0xB2, 0xC3, 0xD4, 0xE5, 0xF6, 0x07, 0x18])           # 1A
    mem.bloc_calcul(ADS, [0x13, 0x34, 0x57, 0x79, 0x9B, 0xBC, 0xDF, 0xF1],
                    [0x0E, 0x32, 0x9A, 0xE7, 0x45, 0x61, 0xB8, 0xC9])
    mem.cle(AD2, CODE_PORTEUR_1234)                                                # 2A
    mem.mots(ADC, [[0x01, 0x02, 0x03, 0x04], [0x05, 0x06, 0x07, 0x08]])
    mem.mots(ADT, [[0x30, 0x00, 0x25, 0x11], [0x32, 0x18, 0x07, 0xD0]])
    mem.mots(ADL, [[0x2E, 0x02, 0x0F, 0xFF], [0x05, 0x11, 0x55, 0x49], [0x04, 0x24, 0xF4, 0x20]])
    for a, v in ((E - 86, ADL), (E - 78, ADT), (E - 70, ADC), (E - 62, ADM), (E - 54, AD2),
                 (E - 46, ADS)):
        mem.octets(a, [v >> 8, v & 0xFF])
    mem.nibble(E - 36, 0x0)  # confidential writes need a validation
    mem.nibble(E - 35, 0xE)  # confidential zone readable freely; S3 set
    mem.nibble(E - 34, 0xF)  # S2, S1, S0 clear
    mem.nibble(E - 26, 0xB)  # confidential zone writable
    mem.nibble(E - 4, 0x9)   # LC and LF set
    o = bytearray([7, 3]) + mem.o
    o += bytes(53)  # state bytes, result, end address, SW1, SW2
    o[8476:8480] = E.to_bytes(4, "little")
    o[8481], o[8482] = 0x90, 0x00
    assert len(o) == 8484
    return bytes(o)


CARTES_MEMOIRE_SIMULEES = [("M4.SIM", carte_m4), ("B4B0.SIM", carte_b4b0), ("M9.SIM", carte_m9)]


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
    for fichier, fabrique in CARTES_MEMOIRE_SIMULEES:
        with open(os.path.join(echantillons, fichier), "wb") as f:
            f.write(fabrique())
    ref = os.path.join(racine, "data", "ref")
    os.makedirs(ref, exist_ok=True)
    with open(os.path.join(ref, "SmartCardList.txt"), "w", encoding="utf-8", newline="\n") as f:
        f.write(liste_cartes(atrs) + "\n")


if __name__ == "__main__":
    main()
