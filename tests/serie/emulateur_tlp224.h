// SPDX-License-Identifier: GPL-3.0-or-later
// An emulated TLP224-family reader: hexadecimal messages ended by ETX, answers S first.
#pragma once

#include "emulateur.h"

// Each byte becomes two uppercase hexadecimal characters, then ETX is appended: {0x60, 0x01}
// becomes "6001" followed by 0x03.
inline Octets EnHexa(const Octets& binaire) {
    static constexpr char H[] = "0123456789ABCDEF";
    Octets l;
    for (OCTET o : binaire) {
        l.push_back(static_cast<OCTET>(H[o >> 4]));
        l.push_back(static_cast<OCTET>(H[o & 15]));
    }
    l.push_back(0x03);
    return l;
}

inline constexpr OCTET ETX_TLP = 0x03;

// The last character is taken to be the end character and is not decoded; an odd count of
// characters before it is refused. For example, "6001" followed by 0x03 gives {0x60, 0x01}.
inline bool DeHexa(const Octets& ligne, Octets& binaire) {
    binaire.clear();
    auto v = [](OCTET c) { return c <= '9' ? c - '0' : c - 'A' + 10; };
    if (ligne.empty() || (ligne.size() - 1) % 2) return false;
    for (std::size_t i = 0; i + 1 < ligne.size(); i += 2) {
        binaire.push_back(static_cast<OCTET>(v(ligne[i]) * 16 + v(ligne[i + 1])));
    }
    return true;
}

class EmulateurTLP224 : public Emulateur {
  public:
    EmulateurTLP224() {
        Demarre([this](Canal& c) { Boucle(c); });
    }
    ~EmulateurTLP224() override { Arrete(); }
    std::atomic<OCTET> genre{0x01};  // kind of card given at power-up

  private:
    // Any reader status other than 0x00 or 0xE7 is answered with that status byte alone. Otherwise
    // m[2] picks the answer, m[4] is read as INS, and m[6] and m[7] as P2 and the length.
    Octets Charge(const Octets& m) {
        const OCTET S = Statut();
        if (S != 0x00 && S != 0xE7) return {S};
        switch (m[2]) {
            case 0x6E: {
                // This is the status, a zero byte, the card kind, the ATR length and then the ATR.
                Octets r{S, 0x00, genre.load(), static_cast<OCTET>(ATR_TEST.size())};
                r.insert(r.end(), ATR_TEST.begin(), ATR_TEST.end());
                return r;
            }
            case 0xDA: {
                auto [sw1, sw2] = SWCarte(m[4]);
                return {S, sw1, sw2};
            }
            case 0xDB: {
                Octets r{S};
                const Octets d = DonneesCarte(m[6], m[7]);
                r.insert(r.end(), d.begin(), d.end());
                auto [sw1, sw2] = SWCarte(m[4]);
                r.push_back(sw1);
                r.push_back(sw2);
                return r;
            }
            default:  // power-down, the GCR200's settings
                return {S};
        }
    }

    // A line that fails to decode, or holds fewer than 3 bytes, ends the turn unanswered and
    // unnoted. The answer frame is 0x60, the payload length, the payload and the LRC, all sent in
    // hexadecimal.
    void Boucle(Canal& c) {
        Octets ligne, m;
        if (!c.LitJusqua(ETX_TLP, ligne) || !DeHexa(ligne, m) || m.size() < 3) return;
        Note(m);
        const Octets charge = Charge(m);
        Octets r{0x60, static_cast<OCTET>(charge.size())};
        r.insert(r.end(), charge.begin(), charge.end());
        r = AvecLrc(r);
        Octets l = EnHexa(r);
        switch (Suivant()) {
            case Defaut::Aucun:
                break;
            case Defaut::LrcFaux:
                // Changing the check byte makes the XOR of the frame nonzero.
                r.back() ^= 0x5A;
                l = EnHexa(r);
                break;
            case Defaut::Negatif:
                l = EnHexa(AvecLrc({0xE0, 0x00}));
                break;
            // The command is already noted, so the turn still counts for AttendRepos, with nothing
            // written.
            case Defaut::Muet:
                return;
            case Defaut::Charabia:
                l = {'G', 'A', 'R', 'B', 'A', 'G', 'E', '!', ETX_TLP};
                break;
            case Defaut::Tronque:
                // Half the length is rounded down to an even count so the hex pairs stay whole: 14
                // characters keep 6, then ETX.
                l.resize((l.size() / 2) & ~std::size_t{1});
                l.push_back(ETX_TLP);
                break;
            case Defaut::TropLong:
                // 600 characters with no ETX, so the driver's reading has to end by its own limit.
                l.assign(600, '6');
                break;
        }
        c.Ecrit(l);
    }
};
