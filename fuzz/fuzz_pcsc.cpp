// SPDX-License-Identifier: GPL-3.0-or-later
// The PC/SC driver over a PC/SC service whose every answer comes from the input: results,
// reader lists, answers to reset and card answers of any length, including lengths larger than
// the room given. Drives what a context bound to a PC/SC reader does: the reader opened,
// power-up (cold, then warm), ISO IN and ISO OUT commands through EchangeCarte and
// EchangeISO (61xx and 6Cxx rounds included), power-down.
// Input: byte 0 option bits (1: warm power-up as well, 2: full ISO 7816-3 lengths, 4: I/O
// trace on, bits 4-5: the reader index, 64: the card typed ISO 7816-4 after power-up), bytes
// 1-4 CLA INS P1 P2, byte 5 Lc, byte 6 Le; the rest feeds the service's answers, call after
// call. Once it is spent every call fails.
#include <reader.h>
#include <winscard.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "cardaccess/echange.h"
#include "cardaccess/entreessorties.h"
#include "cardaccess/lecteur.h"
#include "cardaccess/pcsc.h"
#include "language/interpreteur.h"
#include "model/configuration.h"
#include "model/contextes.h"
#include "model/trace.h"
#include "support.h"

namespace {

class WinSCardFuzz final : public TAccesWinSCard {
  public:
    void Charge(const std::uint8_t* d, std::size_t n) {
        data_ = d;
        reste_ = n;
    }

    long EstablishContext(long& contexte) override {
        contexte = 0x1234;
        return Resultat();
    }
    long ReleaseContext(long) override { return Resultat(); }
    long IsValidContext(long) override { return Resultat(); }
    long Cancel(long) override { return Resultat(); }
    long ListReaders(long, char* noms, unsigned long& taille) override {
        const long r = Resultat();
        const unsigned long n = Longueur();
        // Names written within the room given; the size told may be anything.
        if (noms != nullptr) Remplit(reinterpret_cast<OCTET*>(noms), std::min(n, taille));
        taille = n;
        return r;
    }
    long Connect(long, const std::string&, unsigned long, unsigned long, long& carte,
                 unsigned long& actif) override {
        const long r = Resultat();
        carte = 0x77;
        actif = Octet() & 3;
        return r;
    }
    long Reconnect(long, unsigned long, unsigned long, unsigned long,
                   unsigned long& actif) override {
        const long r = Resultat();
        actif = Octet() & 3;
        return r;
    }
    long Disconnect(long, unsigned long) override { return Resultat(); }
    long Transmit(long, unsigned long, const OCTET*, unsigned long, OCTET* recu,
                  unsigned long& lRecu) override {
        const long r = Resultat();
        const unsigned long n = Longueur();
        Remplit(recu, std::min(n, lRecu));
        lRecu = n;
        return r;
    }
    long GetAttrib(long, unsigned long, OCTET* valeur, unsigned long& taille) override {
        const long r = Resultat();
        const unsigned long n = Longueur();
        Remplit(valeur, std::min(n, taille));
        taille = n;
        return r;
    }
    long Status(long, OCTET* atr, unsigned long& taille, unsigned long& protocole) override {
        const long r = Resultat();
        const unsigned long n = Longueur();
        Remplit(atr, std::min(n, taille));
        taille = n;
        protocole = Octet() & 3;
        return r;
    }

  private:
    OCTET Octet() {
        if (reste_ == 0) return 0xFF;
        --reste_;
        return *data_++;
    }
    // Success for bytes below 0x80, otherwise a PC/SC error or warning code (or one unknown).
    long Resultat() {
        if (reste_ == 0) return SCARD_F_COMM_ERROR;
        const OCTET b = Octet();
        return b < 0x80 ? SCARD_S_SUCCESS : static_cast<long>(0x80100000UL | (b & 0x7F));
    }
    // A length on one byte, or on two after the escape 0xFF (up to 64 KiB).
    unsigned long Longueur() {
        const OCTET b = Octet();
        if (b != 0xFF || reste_ < 2) return b;
        const unsigned long h = Octet();
        return h << 8 | Octet();
    }
    void Remplit(OCTET* o, unsigned long n) {
        for (unsigned long i = 0; i < n; ++i) o[i] = Octet();
    }

    const std::uint8_t* data_ = nullptr;
    std::size_t reste_ = 0;
};

WinSCardFuzz g_winscard;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    constexpr std::size_t ENTETE = 7;
    if (size < ENTETE) return 0;
    static const bool pret = [] {
        DefinitAccesWinSCard(&g_winscard);
        return true;
    }();
    (void)pret;
    const int ctx = 1;
    PCONTEXTE_CARTE c = Contexte(ctx);
    if (c == nullptr) return 0;
    const OCTET options = data[0];
    ConfigurationModifiable()->C_Lecteur7816_3_Full = (options & 2) != 0;
    ConfigurationModifiable()->CB_Trace = (options & 4) != 0;
    VideListeTrace();
    g_winscard.Charge(data + ENTETE, size - ENTETE);

    // A context bound to a PC/SC reader, opened as the reader choice does.
    c->PCSC_LEC.reset();
    if (c->ES) c->ES->Fermer();
    c->SIMUL = false;
    c->LECTEUR = PCSC;
    c->PCSC_NUM = (options >> 4) & 3;
    c->PORT_ES = "USB ";
    OuvrirLecteur(ctx);

    const OCTET cla = data[1], ins = data[2];
    const MOT16 p1p2 = static_cast<MOT16>(data[3] << 8 | data[4]);
    const int lc = data[5], le = data[6];

    CommandeFuzz(ctx, "MST");
    if (options & 1) CommandeFuzz(ctx, "MST WARM");
    if (options & 64) CommandeFuzz(ctx, "CARTE = ISO7816_4");
    TPDU t;
    std::int32_t status = 0;
    for (int i = 0; i < lc; ++i) t.DATA[IDX_DONNEES + i] = static_cast<OCTET>(i);
    const TPDU commande = t;
    EchangeCarte(ctx, OP_ISO_IN, cla, ins, p1p2, lc, t, -1, status);
    VerifieEchec(status, t);
    t = TPDU{};
    EchangeCarte(ctx, OP_ISO_OUT, cla, ins, p1p2, 0, t, le, status);
    VerifieEchec(status, t);
    t = commande;
    EchangeCarte(ctx, OP_GENERIQUE, cla, ins, p1p2, lc, t, le, status);
    VerifieEchec(status, t);
    // The response records stay in the card's tree, freed with it.
    TAdEnr noeud = nullptr;
    EchangeISO(ctx, cla, ins, p1p2, lc, commande, -1, noeud, status);
    EchangeISO(ctx, cla, ins, p1p2, 0, TPDU{}, le, noeud, status);
    CommandeFuzz(ctx, "MHT");

    c->PCSC_LEC = std::make_unique<TPCSCConnector>();
    RazCarte(ctx);
    VideListeTrace();
    return 0;
}
