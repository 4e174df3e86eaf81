// SPDX-License-Identifier: GPL-3.0-or-later
#include "memorycards/analysebancaire.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "crypto/longcalc.h"
#include "memorycards/sha1.h"
#include "model/catalogue.h"
#include "model/configuration.h"
#include "model/references.h"

// The key file (CleBancaires.txt, per-user folder) is ours:
//   # comment
//   VA <index> #<modulus in hexadecimal>
//   VS <index> #<modulus in hexadecimal>
// one key a line, public exponent 3; blank lines and lines starting with '#' are skipped, a
// line that does not read is ignored.

namespace {

// Byte addresses run from 0 to 1279. The card's pointers (ADL, ADT, ADC) are nibble addresses and
// are halved to reach bytes, so ADT 2000 is byte 1000.
constexpr std::int32_t FIN_MEMOIRE = 1280;  // bytes of the memory
// An authentication value may have at most 259 nibbles. A word starting on a multiple of four
// gives 7 data nibbles, so 37 such words fit and 38 are refused.
constexpr std::int32_t NIBBLES_VALEUR = 259;

// Area types of the free-reading zone.
constexpr OCTET ZONE_ENTETE = 0x2E;
constexpr OCTET ZONE_IDENTITE = 2;
constexpr OCTET ZONE_VA = 3;
constexpr OCTET ZONE_VS = 22;

// Journal overflow markers.
constexpr std::int32_t MARQUEUR_BUG = 14;
constexpr std::int32_t MARQUEUR_INFO = 3;

// Information or anomaly of each area type of the transaction zone (0: handled apart).
struct GENRE_ZONE {
    int type;
    std::int32_t msg;
    bool anomalie;
};
// EnteteZone looks up area types other than 0, 4 and 8 here. The entry's message goes to the
// anomaly or the information journal as its flag says. A type missing from the table is logged as
// both.
constexpr GENRE_ZONE GENRES_ZONES[] = {
    {1, 222, false},  {2, 244, true},   {3, 245, true},   {5, 225, false},  {6, 226, false},
    {7, 227, false},  {9, 228, false},  {10, 229, false}, {11, 229, false}, {12, 229, false},
    {13, 229, false}, {14, 229, false}, {15, 229, false}, {16, 229, false}, {17, 230, false},
    {18, 231, false}, {19, 250, true},  {20, 233, false}, {21, 234, false}, {22, 246, true},
    {23, 236, false}, {24, 236, false}, {25, 236, false}, {26, 236, false}, {27, 236, false},
    {28, 236, false}, {29, 236, false}, {30, 236, false}, {31, 237, false}, {32, 238, false},
    {35, 164, false},
};

struct COMPOSANT {
    int bas, haut;
    std::int32_t msg;
};
// Composant keeps the message of the last range that holds MCE. With no match the message stays 59
// and is also logged as an anomaly.
constexpr COMPOSANT COMPOSANTS[] = {
    {1, 1, 57},        {2, 2, 58},        {0x31, 0x31, 194}, {0x32, 0x32, 195}, {0x33, 0x33, 192},
    {0x34, 0x34, 193}, {0x36, 0x36, 180}, {0x37, 0x37, 179}, {0x38, 0x38, 162}, {0x41, 0x48, 161},
    {0x71, 0x78, 150}, {0x81, 0x88, 147}, {0x91, 0x98, 146},
};

// Indexed by NOFAB from 1 to 7. Slot 0 is never read, because Fabricant handles other values
// apart.
constexpr const char* FABRICANTS[] = {"",
                                      "Bull CP8 ou Oberthur CS",
                                      "Philips ou Oberthur CS",
                                      "Gemplus",
                                      "Solaic ou Schlumberger",
                                      "Schlumberger",
                                      "Schlumberger",
                                      "Sagem"};

constexpr const char* MOIS[] = {"Janvier",   "Février", "Mars",     "Avril",
                                "Mai",       "Juin",    "Juillet",  "Août",
                                "Septembre", "Octobre", "Novembre", "Décembre"};

int BCD(OCTET x) {
    // For example, 0x47 gives 47.
    return 10 * (x >> 4) + (x & 0x0F);
}

std::string Texte(std::int32_t catalogue, std::int32_t n) {
    // A negative catalogue gives an empty text.
    return catalogue >= 0 ? LitMessage(catalogue, n) : std::string();
}

std::string Chiffre(int n) {
    // A value above 9 shows as 'X'.
    return std::string(1, n <= 9 ? static_cast<char>('0' + n) : 'X');
}

// One pass over a memory snapshot. Lance fills p_ with the identity, the component and, when the
// transaction zone was read, the transactions. Bug and Info feed the two journals, which drop
// duplicates.
class Analyse {
  public:
    Analyse(const INSTANTANE_MEMOIRE& s, DATE_JOUR j, const CLES_BANCAIRES& k, std::int32_t cat)
        : s_(s), jour_(j), cles_(k), cat_(cat) {}

    PIDENT Lance() {
        // The transaction zone counts as read when the snapshot is simulated or when the byte at
        // ADT/2 was read.
        p_.ZPLUE = s_.SIMULE || s_.Lu(s_.P.ADT / 2);
        // Bytes 1264 and 1265 with the top two bits cleared, which leaves 14 bits. For example,
        // 0xC1 and 0x02 give 0x0102 = 258.
        p_.NOAPPLIC = ((B(1264) * 256u) & 0x3FFF) + B(1265);
        // The word at 1270 shifted down by 5 bits. For example, 0x00 and 0xE0 give 224 / 32 = 7.
        p_.NOFAB = (B(1270) * 256u + B(1271)) / 32;
        Identite();
        Composant();
        // Identite runs first because Transactions' date checks use the validity dates it fills.
        if (p_.ZPLUE) Transactions();
        return p_;
    }

  private:
    OCTET B(std::int32_t k) const { return s_.Octet(k); }
    // Bytes k to k + n - 1 must lie in memory. For example, Dans(1276, 4) is true and Dans(1277,
    // 4) is false.
    bool Dans(std::int32_t k, std::int32_t n) const { return k >= 0 && k + n <= FIN_MEMOIRE; }
    void Bug(std::int32_t adr, std::int32_t msg) { p_.JOURN_BUG.Ajoute(adr, msg, MARQUEUR_BUG); }
    void Info(std::int32_t adr, std::int32_t msg) { p_.JOURN_INFO.Ajoute(adr, msg, MARQUEUR_INFO); }

    // The data nibbles of bytes [a, b): the high nibble of a byte that starts a word is its
    // control nibble and is skipped.
    std::vector<int> Donnees(std::int32_t a, std::int32_t b) const {
        // For example, bytes 4 to 6 holding 0x12 0x34 0x56 give 2, 3, 4, 5, 6. Byte 4 starts a
        // word, so its high nibble 1 is dropped.
        std::vector<int> n;
        for (std::int32_t k = a; k < b; ++k) {
            if (k % 4 != 0) n.push_back(B(k) >> 4);
            n.push_back(B(k) & 0x0F);
        }
        return n;
    }

    std::int32_t Zone(OCTET type) const {
        // Steps through 4-byte words from ADL/2 upward. The first header with the wanted type
        // wins, and -1 means none before the end of memory.
        for (std::int32_t k = s_.P.ADL / 2; k >= 0 && k + 4 <= FIN_MEMOIRE; k += 4) {
            if (B(k) == ZONE_ENTETE && B(k + 1) == type) return k;
        }
        return -1;
    }

    std::uint32_t Mot(std::int32_t k) const {
        return std::uint32_t{B(k)} << 24 | std::uint32_t{B(k + 1)} << 16 |
               std::uint32_t{B(k + 2)} << 8 | B(k + 3);
    }
    // Whole-word check: one code over bits 29 to 5 (the two flag bits aside).
    bool MotEntierJuste(std::int32_t k) const {
        std::uint8_t m[4] = {B(k), B(k + 1), B(k + 2), B(k + 3)};
        // CalculeCCR1 recomputes the check on a copy. Only the low 30 bits are compared, so the
        // two top bits never cause a mismatch.
        CalculeCCR1(m);
        return (Mot(k) & 0x3FFFFFFF) == ((std::uint32_t{m[0]} << 24 | std::uint32_t{m[1]} << 16 |
                                          std::uint32_t{m[2]} << 8 | m[3]) &
                                         0x3FFFFFFF);
    }
    bool DemiMotsJustes(std::int32_t k) const {
        std::uint8_t m[4] = {B(k), B(k + 1), B(k + 2), B(k + 3)};
        // The word passes only when CalculeCCR2 leaves all four bytes unchanged.
        CalculeCCR2(m);
        return m[0] == B(k) && m[1] == B(k + 1) && m[2] == B(k + 2) && m[3] == B(k + 3);
    }

    void Identite() {
        const std::int32_t h = Zone(ZONE_IDENTITE);
        // Bytes 1272 to 1275 with the top bit cleared, shifted down by 5 bits.
        const std::uint32_t serie =
            ((std::uint32_t{B(1272)} & 0x7F) << 24 | std::uint32_t{B(1273)} << 16 |
             std::uint32_t{B(1274)} << 8 | B(1275)) /
            32;
        p_.NOSER = std::to_string(serie);
        // Without an identity area the layout fields keep their defaults. The texts,
        // authentication, manufacturer and pointer checks still run.
        if (h < 0) {
            Bug(s_.P.ADL / 2, 243);
        } else {
            Info(h, 223);
            if (!Dans(h, 6)) {
                Bug(h, ANO_TRONQUE);
            } else {
                // Two digits taken from the low nibble of h + 4 and the high nibble of h + 5.
                // CODEN 0 and 40 read layout A, 2 reads layout B, and any other value leaves
                // IDENTITE false.
                p_.CODEN = (B(h + 4) & 0x0F) * 10 + (B(h + 5) >> 4);
                if (p_.CODEN == 0 || p_.CODEN == 40) {
                    LayoutA(h);
                } else if (p_.CODEN == 2) {
                    LayoutB(h);
                }
            }
        }
        Textes();
        AuthentificationVA();
        AuthentificationVS();
        Fabricant();
        Pointeurs();
    }

    // Card number digits (19) and NOCAR; false when cut short.
    void NumeroCarte(std::int32_t h) {
        // The first digit is the low nibble of h + 5, followed by the data nibbles of bytes h + 6
        // to h + 15. chiffres_ keeps them all for Paquets.
        std::vector<int> c = {B(h + 5) & 0x0F};
        const std::vector<int> d = Donnees(h + 6, h + 16);
        c.insert(c.end(), d.begin(), d.end());
        // Only the first sixteen digits are shown, with a space after every four: "1234 5678 9012
        // 3456".
        for (int i = 0; i < 16; ++i) {
            if (i > 0 && i % 4 == 0) p_.NOCAR += ' ';
            p_.NOCAR += Chiffre(c[static_cast<std::size_t>(i)]);
        }
        chiffres_ = c;
        std::uint32_t bin = 0;
        // The first six digits, each capped at 9, form the number passed to NomBanque. For
        // example, 4, 9, 7, 0, 1, 0 give 497010. MA_BANQUE is set when a name comes back.
        for (int i = 0; i < 6; ++i)
            bin =
                bin * 10 + static_cast<std::uint32_t>(std::min(c[static_cast<std::size_t>(i)], 9));
        p_.SBANQUE = NomBanque(bin);
        p_.MA_BANQUE = !p_.SBANQUE.empty();
    }

    void Paquets(int premier, int dernier) {
        p_.NOISO.clear();
        // Packs digits premier to dernier, counted from 1, two per byte. Paquets(5, 16) gives six
        // bytes and Paquets(1, 16) gives eight.
        for (int i = premier; i + 1 <= dernier; i += 2) {
            p_.NOISO.push_back(static_cast<OCTET>(chiffres_[static_cast<std::size_t>(i - 1)] << 4 |
                                                  chiffres_[static_cast<std::size_t>(i)]));
        }
    }

    void LayoutA(std::int32_t h) {
        if (!Dans(h, 60)) return Bug(h, ANO_TRONQUE);
        p_.IDENTITE = true;
        NumeroCarte(h);
        Paquets(5, 16);
        const std::vector<int> n = Donnees(h + 28, h + 58);
        // Nibble pairs become characters, up to 26 of them; any value outside 0x20 to 0x7F becomes
        // 0x13.
        for (std::size_t i = 0; i + 1 < n.size() && p_.NOM.size() < 26; i += 2) {
            int c = n[i] << 4 | n[i + 1];
            if (c < 0x20 || c > 0x7F) c = 0x13;
            p_.NOM += static_cast<char>(c);
        }
        p_.CODEX = B(h + 26) >> 4;
        p_.CODUS = (B(h + 16) & 0x0F) * 100 + BCD(B(h + 17));
        p_.DATDA = BCD(B(h + 18));
        p_.DATDM = BCD(B(h + 19));
        p_.CODLG = (B(h + 20) & 0x0F) * 100 + BCD(B(h + 21));
        p_.DATFA = BCD(B(h + 22));
        p_.DATFM = BCD(B(h + 23));
        p_.CODDV = (B(h + 24) & 0x0F) * 100 + BCD(B(h + 25));
        // Three BINREF digits come from before the name and three from after it, shown as "123
        // 456".
        const int bin[6] = {B(h + 26) & 0x0F, B(h + 27) >> 4, B(h + 27) & 0x0F,
                            B(h + 58) & 0x0F, B(h + 59) >> 4, B(h + 59) & 0x0F};
        for (int i = 0; i < 6; ++i) {
            if (i == 3) p_.BINREF += ' ';
            p_.BINREF += Chiffre(bin[i]);
        }
        // Year and month are compared as year × 100 + month, with Annee turning the card's
        // two-digit years into four digits.
        const int aujourdhui = jour_.ANNEE * 100 + jour_.MOIS;
        p_.PERIMEE = Annee(p_.DATFA) * 100 + p_.DATFM < aujourdhui;
        p_.ERR_DATE = aujourdhui < Annee(p_.DATDA) * 100 + p_.DATDM;
    }

    void LayoutB(std::int32_t h) {
        if (!Dans(h, 120)) return Bug(h, ANO_TRONQUE);
        p_.IDENTITE = true;
        NumeroCarte(h);
        Paquets(1, 16);
        const std::vector<int> n = Donnees(h + 16, h + 72);
        // Up to 48 name characters come from bytes h + 16 to h + 71. Up to 40 further digits,
        // grouped by four, go to NOISO2.
        for (std::size_t i = 0; i + 1 < n.size() && p_.NOM.size() < 48; i += 2) {
            int c = n[i] << 4 | n[i + 1];
            if (c < 0x20 || c > 0x7F) c = 0x13;
            p_.NOM += static_cast<char>(c);
        }
        const std::vector<int> d = Donnees(h + 72, h + 120);
        for (std::size_t i = 0; i < 40 && i < d.size(); ++i) {
            if (i > 0 && i % 4 == 0) p_.NOISO2 += ' ';
            p_.NOISO2 += Chiffre(d[i]);
        }
    }

    // Years 0 to 79 become 2000 to 2079 and years 80 to 99 become 1980 to 1999.
    static int Annee(int y) { return y < 80 ? 2000 + y : 1900 + y; }

    void Textes() {
        // Maps CODEN to a message; a code not listed keeps 7.
        static constexpr std::pair<int, std::int32_t> ENR[] = {
            {0, 2}, {1, 3}, {30, 4}, {31, 5}, {40, 6}};
        std::int32_t m = 7;
        for (auto [c, n] : ENR) {
            if (p_.CODEN == c) m = n;
        }
        p_.SENR = Texte(cat_, m);
        // Only CODEN 0, 1 and 40 get a currency and a country. The codes are written on three
        // digits, so 40 becomes "040".
        if (p_.CODEN == 0 || p_.CODEN == 1 || p_.CODEN == 40) {
            char b[8];
            std::snprintf(b, sizeof b, "%03d", p_.CODDV);
            p_.SDEV = MonnaieISO4217(b);
            std::snprintf(b, sizeof b, "%03d", p_.CODLG);
            p_.SLG = PaysISO3166(0, b);
        }
        // CODEX 2 to 8 picks a power of ten from 0.001 to 1000; CODEX 4 gives "0.1 ". Any other
        // value takes message 10, and the currency is then appended.
        static constexpr const char* EXP[] = {"0.001 ", "0.01 ", "0.1 ", "1 ",
                                              "10 ",    "100 ",  "1000 "};
        p_.SEXP = (p_.CODEX >= 2 && p_.CODEX <= 8) ? EXP[p_.CODEX - 2] : Texte(cat_, 10);
        p_.SEXP += p_.SDEV;
        // The tens digit of CODUS picks the message. For example, 123 gives 2, hence message 66;
        // digits other than 0, 2 and 4 give 67.
        const int milieu = p_.CODUS / 10 % 10;
        p_.SRISQ = Texte(cat_, milieu == 0 ? 64 : milieu == 2 ? 66 : milieu == 4 ? 65 : 67);
    }

    // The value of an authentication area at byte v, as a big-endian byte string; empty when
    // the area runs past the memory or holds more than 259 nibbles.
    bool Valeur(std::int32_t v, TCALCUL& x) {
        // Byte v + 2 is the length, counted only in whole words: 30 gives 7 words. The header word
        // and these words must all fit in memory.
        const std::int32_t longueur = B(v + 2);
        const std::int32_t mots = longueur / 4;
        if (!Dans(v, 4 + 4 * mots)) {
            Bug(v, ANO_TRONQUE);
            return false;
        }
        if (mots * 7 > NIBBLES_VALEUR) {
            Bug(v, ANO_VALEUR_LONGUE);
            return false;
        }
        std::string hex = "#0";
        // Words are read from last to first, so the hex string is big-endian.
        for (std::int32_t w = mots; w >= 1; --w) {
            for (int n : Donnees(v + 4 * w, v + 4 * w + 4)) hex += "0123456789ABCDEF"[n];
        }
        return LitNombre(hex, x);
    }

    static std::vector<OCTET> Octets(const TCALCUL& r, std::size_t n) {
        // Fills from the end, one low byte per 8-bit shift, which gives n big-endian bytes.
        std::vector<OCTET> o(n, 0);
        TCALCUL t = r;
        for (std::size_t i = 0; i < n; ++i) {
            o[n - 1 - i] = static_cast<OCTET>(t.W[0] == 0 ? 0 : t.W[1] & 0xFF);
            DecalerDroite(t, 8);
        }
        return o;
    }

    static bool Module(const std::vector<OCTET>& n, TCALCUL& m) {
        std::string hex = "#0";
        for (OCTET o : n) {
            hex += "0123456789ABCDEF"[o >> 4];
            hex += "0123456789ABCDEF"[o & 0x0F];
        }
        // An unreadable or zero modulus is reported as a missing key.
        return LitNombre(hex, m) && !EstZero(m);
    }

    // X^3 mod N; false when the key is unknown or the value unreadable.
    enum class RSA { JUSTE, FAUX, SANS_CLE, ILLISIBLE };
    RSA Cube(std::int32_t v, const std::map<int, std::vector<OCTET>>& cles, int index, TCALCUL& r,
             std::size_t& octetsModule) {
        TCALCUL n, x, e;
        // The value is read before the key is looked up, so an unreadable area gives ILLISIBLE
        // even when no key exists. octetsModule is the modulus length in bytes; a 768-bit modulus
        // gives 96.
        if (!Valeur(v, x)) return RSA::ILLISIBLE;
        const auto it = cles.find(index);
        if (it == cles.end() || !Module(it->second, n)) return RSA::SANS_CLE;
        DepuisEntier(3, e);
        if (!ExpoModulaire(x, e, n, r)) return RSA::ILLISIBLE;
        octetsModule = static_cast<std::size_t>((NombreDeBits(n) + 7) / 8);
        return RSA::JUSTE;
    }

    bool VerifieVA(std::int32_t v) {
        TCALCUL r;
        std::size_t k = 0;
        const RSA etat = Cube(v, cles_.VA, p_.CODRSA_VA, r, k);
        if (etat != RSA::JUSTE) return Issue(v, etat);
        const std::vector<OCTET> bloc = BlocIdentiteVA(p_);
        const std::size_t n = 2 * bloc.size();
        // The result must hold the identity block twice in a row, in a buffer twice its length.
        // For example, layout A gives 6 + 4 + 2 = 12 bytes, so 24 bytes are compared. A buffer
        // made only of 0xFF bytes fails.
        if (!p_.IDENTITE || NombreDeBits(r) > static_cast<int>(8 * n)) return false;
        const std::vector<OCTET> o = Octets(r, n);
        if (std::all_of(o.begin(), o.end(), [](OCTET b) { return b == 0xFF; })) return false;
        return std::equal(bloc.begin(), bloc.end(), o.begin()) &&
               std::equal(bloc.begin(), bloc.end(),
                          o.begin() + static_cast<std::ptrdiff_t>(bloc.size()));
    }

    bool VerifieVS(std::int32_t v) {
        TCALCUL r;
        std::size_t k = 0;
        const RSA etat = Cube(v, cles_.VS, p_.CODRSA_VS, r, k);
        if (etat != RSA::JUSTE) return Issue(v, etat);
        // Expected layout: 00 01, a run of 0xFF bytes, 00, then exactly 20 bytes equal to the
        // SHA-1 of BlocIdentiteVS. With k = 96, the 0xFF run must be bytes 2 to 74, with 00 at
        // byte 75 and the hash at bytes 76 to 95.
        if (!p_.IDENTITE || k < 23 + 8) return false;
        const std::vector<OCTET> o = Octets(r, k);
        if (o[0] != 0x00 || o[1] != 0x01) return false;
        std::size_t i = 2;
        while (i < k && o[i] == 0xFF) ++i;
        if (i - 2 < k - 23 || i >= k || o[i] != 0x00 || k - i - 1 != 20) return false;
        const std::vector<OCTET> bloc = BlocIdentiteVS(p_);
        const EMPREINTE_SHA1 h = CalculeSHA1(bloc);
        return std::equal(h.begin(), h.end(), o.begin() + static_cast<std::ptrdiff_t>(i + 1));
    }

    // Without a key the value is recorded as not verifiable rather than as false.
    bool Issue(std::int32_t v, RSA etat) {
        // Always returns false. Only a missing key is logged as information and sets sansCle_, so
        // the caller does not also log a failed check.
        if (etat == RSA::SANS_CLE) {
            Info(v + 3, INFO_CLE_INCONNUE);
            p_.CLE_INCONNUE = true;
            sansCle_ = true;
        }
        return false;
    }

    void AuthentificationVA() {
        const std::int32_t v = Zone(ZONE_VA);
        if (v < 0) {
            p_.CODRSA_VA = -1;
            // A missing VA area is an anomaly only for CODEN 0 and 40; for other codes it clears
            // ERR_AUTH.
            if (p_.CODEN != 0 && p_.CODEN != 40) {
                p_.ERR_AUTH = false;
            } else {
                Bug(s_.P.ADL / 2, 40);
            }
            return;
        }
        Info(v, 224);
        if (!MotEntierJuste(v)) {
            Bug(v, 56);
            p_.ERR_CCR = true;
        }
        // The key index is the top three bits of byte v + 3. An index above 2 is logged and not
        // checked.
        p_.CODRSA_VA = B(v + 3) >> 5;
        if (p_.CODRSA_VA > 2) return Bug(v + 3, 135);
        // Reset before each check, so the flag reflects this area only.
        sansCle_ = false;
        if (VerifieVA(v)) {
            p_.ERR_AUTH = false;
        } else if (!sansCle_) {
            Bug(v + 3, 90);
        }
    }

    void AuthentificationVS() {
        const std::int32_t v = Zone(ZONE_VS);
        if (v < 0) {
            p_.CODRSA_VS = -1;
            // A missing VS area matters only when the VA check has not already cleared ERR_AUTH.
            if (p_.ERR_AUTH) {
                if (p_.CODEN != 0 && p_.CODEN != 40) {
                    p_.ERR_AUTH = false;
                } else {
                    Bug(s_.P.ADL / 2, 216);
                }
            }
            return;
        }
        Info(v, 235);
        if (!MotEntierJuste(v)) {
            Bug(v, 218);
            p_.ERR_CCR = true;
        }
        p_.CODRSA_VS = B(v + 3) >> 5;
        if (p_.CODRSA_VS > 2) return Bug(v + 3, 217);
        sansCle_ = false;
        if (VerifieVS(v)) {
            p_.ERR_AUTH = false;
        } else if (!sansCle_) {
            Bug(v + 3, 215);
        }
    }

    void Fabricant() {
        for (auto [k, m] : {std::pair{1264, 183}, std::pair{1272, 182}}) {
            if (!MotEntierJuste(k)) {
                Bug(k, m);
                p_.ERR_CCR = true;
            }
        }
        for (auto [k, m] : {std::pair{1252, 184}, std::pair{1256, 185}, std::pair{1260, 186},
                            std::pair{1268, 187}}) {
            // A failed half-word also sets ERR_ADR, which Pointeurs reports next.
            if (!DemiMotsJustes(k)) {
                Bug(k, m);
                p_.ERR_CCR = true;
                p_.ERR_ADR = true;
            }
        }
        if (p_.NOFAB >= 1 && p_.NOFAB <= 7) {
            p_.FABRICANT = FABRICANTS[p_.NOFAB];
        } else {
            p_.MSG_FABRICANT = 154;
            p_.FABRICANT = Texte(cat_, 154);
            Bug(1270, 154);
        }
    }

    void Pointeurs() {
        const POINTEURS& q = s_.P;
        // The pointers must be ordered AD2 < ADM < ADT < ADL < 2560, which is twice 1280 because
        // they count nibbles. A failure here, or an earlier half-word error, logs message 78 at
        // 1248.
        const bool justes = q.ADL < 2560 && q.ADT < q.ADL && q.ADT <= 2559 && q.ADM < q.ADT &&
                            q.ADM <= 2559 && q.AD2 < q.ADM;
        if (!justes) p_.ERR_ADR = true;
        if (p_.ERR_ADR) Bug(1248, 78);
    }

    void Composant() {
        p_.MSG_COMPOSANT = 59;
        for (const COMPOSANT& c : COMPOSANTS) {
            if (s_.MCE >= c.bas && s_.MCE <= c.haut) p_.MSG_COMPOSANT = c.msg;
        }
        if (p_.MSG_COMPOSANT == 59) Bug(s_.MCE, 59);
    }

    // ---- Transaction zone ----

    void Transactions() {
        const POINTEURS& q = s_.P;
        // When ADC is below ADT, a gap of fewer than 8 nibbles is an anomaly. Otherwise the word
        // just before ADT must be all ones.
        if (q.ADC < q.ADT) {
            if (q.ADT - q.ADC < 8) {
                Bug(q.ADC / 2, 249);
            } else if (Dans((q.ADT - 8) / 2, 4) && Mot((q.ADT - 8) / 2) != 0xFFFFFFFF) {
                Bug((q.ADT - 8) / 2, 248);
            }
        }
        // Rounded down to a word boundary. For example, ADT 2005 starts the walk at nibble 2000,
        // which is byte 1000. The loop stops at ADL, at the end of memory, or at MAX_TRANSACTIONS.
        std::int32_t a = q.ADT - q.ADT % 8;
        const std::int32_t fin = std::min(q.ADL, 2 * FIN_MEMOIRE);
        while (a >= 0 && a < fin && static_cast<int>(p_.TRANSACTION.size()) < MAX_TRANSACTIONS) {
            const std::int32_t k = a / 2;
            if (!Dans(k, 4)) break;
            switch (B(k) >> 4) {
                case 0x0:
                case 0x6:
                    a = EnteteZone(k, a);
                    break;
                case 0x2: {
                    // A high nibble of 2 opens a two-word transaction. Its second word must begin
                    // with nibble 3 and lie before fin; otherwise only the first word is skipped.
                    if (a + 8 >= fin || (B(k + 4) >> 4) != 3) {
                        Bug(k, 72);
                        a += 8;
                        break;
                    }
                    Transaction(k, true);
                    a += 16;
                    break;
                }
                case 0x3:
                    // The byte 0x30 marks a month and year; any other word starting with nibble 3
                    // is a one-word transaction.
                    if (B(k) == 0x30) {
                        Date(k);
                    } else {
                        Transaction(k, false);
                    }
                    a += 8;
                    break;
                case 0xF:
                    // An all-ones word marks erased space. The first date or transaction found
                    // after one is logged once by ApresEffacement.
                    if (Mot(k) == 0xFFFFFFFF) {
                        efface_ = true;
                    } else {
                        Bug(k, 17);
                    }
                    a += 8;
                    break;
                default:
                    Bug(k, 151);
                    a += 8;
                    break;
            }
        }
    }

    void ApresEffacement(std::int32_t k) {
        if (efface_ && !apresEffacement_) {
            Bug(k, 84);
            apresEffacement_ = true;
        }
    }

    void Date(std::int32_t k) {
        ApresEffacement(k);
        dateVue_ = true;
        mois_ = BCD(B(k + 3));
        annee_ = BCD(B(k + 2));
        // A bad date word clears mois_ and annee_, so the transactions that follow carry month 0
        // and year 0.
        if (B(k + 1) != 0x00 || mois_ < 1 || mois_ > 12) {
            Bug(k, 81);
            mois_ = annee_ = 0;
            return;
        }
        const int d = Annee(annee_) * 100 + mois_;
        // With a known identity, a date outside the card's validity is logged; it is still used
        // for the transactions that follow.
        if (p_.IDENTITE &&
            (d < Annee(p_.DATDA) * 100 + p_.DATDM || d > Annee(p_.DATFA) * 100 + p_.DATFM)) {
            Bug(k, 83);
        }
    }

    static std::uint64_t Montant(OCTET b1, OCTET b2, OCTET b3) {
        // 19 bits: the low 3 bits of b1 and the next two bytes. For example, 0x0A, 0x01, 0x00 give
        // 2 × 65536 + 256 = 131328.
        return std::uint64_t{b1 & 7u} << 16 | std::uint64_t{b2} << 8 | b3;
    }

    void Transaction(std::int32_t k, bool deuxMots) {
        ApresEffacement(k);
        TTRANSACTION t;
        // In the first byte, bits 3 to 1 give the type and bit 0 the ceiling flag. The top five
        // bits of the next byte give the day. A two-word amount is the first word's value × 2^20
        // plus the second's.
        t.TYPE = (B(k) >> 1) & 7;
        t.PLAFOND = B(k) & 1;
        t.JOUR = B(k + 1) >> 3;
        t.MONTANT = Montant(B(k + 1), B(k + 2), B(k + 3));
        if (deuxMots) t.MONTANT = t.MONTANT * 0x100000 + Montant(B(k + 5), B(k + 6), B(k + 7));
        t.MOIS = mois_;
        t.ANNEE = annee_;
        if (t.TYPE > 4) Bug(k, 70);
        // A day of 0 drops the transaction after logging it. A type above 4, or no date seen yet,
        // is only logged.
        if (t.JOUR == 0) return Bug(k, 80);
        if (!dateVue_) Bug(k, 82);
        p_.TRANSACTION.push_back(t);
        if (p_.TRANSACTION.size() == MAX_TRANSACTIONS) Bug(k, 24);
    }

    // An area header at byte k (nibble a); the nibble address after it.
    std::int32_t EnteteZone(std::int32_t k, std::int32_t a) {
        const OCTET b0 = B(k), type = B(k + 1), lg = B(k + 2);
        // The address past the area: the header word (8 nibbles) plus lg bytes at 2 nibbles each.
        // For example, lg 12 at a = 2000 gives 2032.
        const std::int32_t saut = a + lg * 2 + 8;
        // Headers below 0x10 accept only types 0x21 and 0x23, which are skipped whole. For any
        // other type only the header word is passed.
        if (b0 < 0x10) {
            if (type == 0x21 || type == 0x23) {
                Info(k, 86);
                return saut;
            }
            Bug(k, 178);
            return a + 8;
        }
        if (b0 < 0x60 || b0 > 0x6F) {
            Bug(k, 151);
            return a + 8;
        }
        // The length must be whole words. For example, lg 6 is refused and only the header is
        // skipped.
        if (lg & 3) {
            Bug(k, 241);
            return a + 8;
        }
        switch (type) {
            case 0:
                Info(k, 221);
                Certificats(k, lg);
                return saut;
            case 4:
                Info(k, 240);
                Plafonds(k, lg);
                return saut;
            case 8:
                Info(k, 163);
                Rib(k, lg);
                return saut;
            default:
                break;
        }
        for (const GENRE_ZONE& g : GENRES_ZONES) {
            if (g.type == type) {
                g.anomalie ? Bug(k, g.msg) : Info(k, g.msg);
                return saut;
            }
        }
        Info(k, 240);
        Bug(k, 151);
        return saut;
    }

    void Plafonds(std::int32_t k, OCTET lg) {
        // Only the first valid ceiling area is kept. In each word, the type is bits 3 to 1 of the
        // first byte, and only 1 to 4 are stored. The period is the high nibble of the second
        // byte, and the amount is the remaining 20 bits. A later word of the same type overwrites
        // the earlier one.
        if (lg >= 16) return Bug(k, 69);
        if (lg == 0 || p_.PLAFOND.VALID) return;
        if (!Dans(k, 4 + lg)) return Bug(k, ANO_TRONQUE);
        p_.PLAFOND.VALID = true;
        p_.PLAFOND.AD_PLAF = k;
        for (int i = 1; i <= lg / 4; ++i) {
            const std::int32_t w = k + 4 * i;
            const int type = (B(w) >> 1) & 7;
            const int periode = B(w + 1) >> 4;
            if (type == 0 || type > 4) {
                Bug(w, 70);
                continue;
            }
            if (periode > 10 && periode != 15) Bug(w, 176);
            TPLAFOND_TYPE& t = p_.PLAFOND.P[static_cast<std::size_t>(type)];
            t.TYP = type;
            t.PERIOD = periode;
            t.MONTANT =
                std::uint64_t{B(w + 1) & 0x0Fu} << 16 | std::uint64_t{B(w + 2)} << 8 | B(w + 3);
            t.VALID_PLAF = true;
        }
    }

    static int Zeros28(std::uint32_t mot) {
        int n = 0;
        // Zero bits among the low 28 bits. For example, 0x0FFFFFF0 gives 4.
        for (int i = 0; i < 28; ++i) n += (mot >> i & 1) ? 0 : 1;
        return n;
    }

    void Certificats(std::int32_t k, OCTET lg) {
        if (lg < 12) return Bug(k, 243);
        if (!Dans(k, 4 + lg)) return Bug(k, ANO_TRONQUE);
        const std::int32_t dernier = k + lg;
        TCERTIFICAT c;
        c.AD_CERTIF = k;
        const int donnees = lg / 4 - 1;
        // The last word of the area is one of two fixed markers that choose between counting and
        // grids. The data words lie between the header and the marker. For example, lg 12 gives 2
        // data words, that is 56 certificates, with each zero bit counted as used.
        if (Mot(dernier) == 0x70FF8FFF) {
            c.NB_CERTIF = 28 * donnees;
            for (int i = 1; i <= donnees; ++i) c.CONSOMMES += Zeros28(Mot(k + 4 * i));
        } else if (Mot(dernier) == 0x7F008000) {
            c.CTR_FLUX = true;
            c.NB_GRILLES = donnees;
            for (int i = 1; i <= donnees; ++i) c.FLUX.push_back(Zeros28(Mot(k + 4 * i)));
        } else {
            return Bug(k, 242);
        }
        c.VALID = true;
        // Only the first valid certificate area is kept.
        if (!p_.CERTIFICAT.VALID) p_.CERTIFICAT = c;
    }

    void Rib(std::int32_t i, OCTET lg) {
        if (lg < 12 || !Dans(i, 16)) return Bug(i, ANO_TRONQUE);
        auto c = [](int n) { return static_cast<char>(0x30 + n); };
        TRIB& r = p_.RIB;
        r = TRIB{};
        r.AD_RIB = i;
        // Nibbles become ASCII digits. The branch code skips the high nibble of byte i + 8. The
        // account number takes the data nibbles of bytes i + 10 to i + 15.
        r.ETABL = {c(B(i + 4) & 0xF), c(B(i + 5) >> 4), c(B(i + 5) & 0xF), c(B(i + 6) >> 4),
                   c(B(i + 6) & 0xF)};
        r.GUICH = {c(B(i + 7) >> 4), c(B(i + 7) & 0xF), c(B(i + 8) & 0xF), c(B(i + 9) >> 4),
                   c(B(i + 9) & 0xF)};
        for (int n : Donnees(i + 10, i + 16)) r.NOCPT += c(n);
        r.VALID = true;
    }

    // s_ and cles_ are references, so the snapshot and the keys must outlive the Analyse.
    // AnalyseBancaire uses a temporary for that.
    const INSTANTANE_MEMOIRE& s_;
    DATE_JOUR jour_;
    const CLES_BANCAIRES& cles_;
    std::int32_t cat_;
    PIDENT p_;
    std::vector<int> chiffres_;
    // efface_ and apresEffacement_ make the after-erasure anomaly appear once. dateVue_, mois_ and
    // annee_ carry the last date word over to the transactions that follow.
    bool sansCle_ = false;
    bool efface_ = false, apresEffacement_ = false, dateVue_ = false;
    int mois_ = 0, annee_ = 0;
};

void PackBCD(std::vector<OCTET>& o, int v) {
    // Keeps the last two decimal digits. For example, 2024 gives 0x24.
    o.push_back(static_cast<OCTET>((v / 10 % 10) << 4 | v % 10));
}

void Grand(std::vector<OCTET>& o, std::uint32_t v, int octets) {
    // Big-endian. 0x01020304 gives 01 02 03 04 on four bytes and 03 04 on two.
    for (int i = octets - 1; i >= 0; --i) o.push_back(static_cast<OCTET>(v >> (8 * i)));
}

}  // namespace

void JOURNAL::Ajoute(std::int32_t adr, std::int32_t msg, std::int32_t marqueur) {
    // An entry with the same address and message is ignored. When MAX_JOURNAL - 1 entries are
    // reached, the marker {0, marqueur} takes the last place, so nothing more can be added.
    if (E.size() >= MAX_JOURNAL) return;
    if (std::find(E.begin(), E.end(), ENTREE_JOURNAL{adr, msg}) != E.end()) return;
    E.push_back({adr, msg});
    if (E.size() == MAX_JOURNAL - 1) E.push_back({0, marqueur});
}

std::string CheminClesBancaires() {
    std::string d = DossierUtilisateur();
    if (!d.empty() && d.back() != '/') d += '/';
    return d + FICHIER_CLES_BANCAIRES;
}

// A missing file gives no keys. A later line with the same kind and index replaces the earlier
// one. The index must be 0 to 7 and the modulus at most 1200 bytes.
CLES_BANCAIRES LitClesBancaires(const std::string& chemin) {
    CLES_BANCAIRES k;
    std::ifstream f(chemin, std::ios::binary);
    std::string ligne;
    while (std::getline(f, ligne)) {
        if (!ligne.empty() && ligne.back() == '\r') ligne.pop_back();
        std::istringstream l(ligne);
        std::string genre, module;
        int index = -1;
        if (!(l >> genre >> index >> module) || genre.empty() || genre[0] == '#') continue;
        if ((genre != "VA" && genre != "VS") || index < 0 || index > 7 || module.size() < 2 ||
            module[0] != '#') {
            continue;
        }
        std::string h = module.substr(1);
        // An odd-length modulus is padded on the left. For example, "#ABC" gives the bytes 0A BC.
        if (h.size() % 2) h.insert(h.begin(), '0');
        std::vector<OCTET> o;
        bool ok = !h.empty() && h.size() <= 2 * 1200;
        for (std::size_t i = 0; ok && i < h.size(); i += 2) {
            unsigned v = 0;
            // Both digits are also tested with isxdigit, because %2x alone would also accept a
            // sign or a single digit.
            ok = std::sscanf(h.c_str() + i, "%2x", &v) == 1 &&
                 std::isxdigit(static_cast<unsigned char>(h[i])) &&
                 std::isxdigit(static_cast<unsigned char>(h[i + 1]));
            o.push_back(static_cast<OCTET>(v));
        }
        if (ok) (genre == "VA" ? k.VA : k.VS)[index] = o;
    }
    return k;
}

PIDENT AnalyseBancaire(const INSTANTANE_MEMOIRE& s, DATE_JOUR aujourdhui,
                       const CLES_BANCAIRES& cles, std::int32_t catalogue) {
    return Analyse(s, aujourdhui, cles, catalogue).Lance();
}

std::vector<OCTET> BlocIdentiteVA(const PIDENT& p) {
    // NOISO, then the serial number on 4 bytes and NOFAB on 2, all big-endian. VerifieVA expects
    // this block twice.
    std::vector<OCTET> o = p.NOISO;
    Grand(o, static_cast<std::uint32_t>(std::stoul(p.NOSER.empty() ? "0" : p.NOSER)), 4);
    Grand(o, p.NOFAB, 2);
    return o;
}

std::vector<OCTET> BlocIdentiteVS(const PIDENT& p) {
    std::vector<OCTET> o;
    // All sixteen digits of the card number, whatever the layout.
    std::string c;
    for (char ch : p.NOCAR) {
        if (ch != ' ') c += ch;
    }
    // A card number shorter than sixteen digits is padded with '0'. A non-digit such as 'X'
    // becomes the nibble F.
    c.resize(16, '0');
    for (std::size_t i = 0; i < 16; i += 2) {
        auto v = [](char x) { return x >= '0' && x <= '9' ? x - '0' : 0xF; };
        o.push_back(static_cast<OCTET>(v(c[i]) << 4 | v(c[i + 1])));
    }
    Grand(o, static_cast<std::uint32_t>(std::stoul(p.NOSER.empty() ? "0" : p.NOSER)), 4);
    Grand(o, p.NOFAB, 2);
    PackBCD(o, p.DATDA);
    PackBCD(o, p.DATDM);
    PackBCD(o, p.DATFA);
    PackBCD(o, p.DATFM);
    // The currency code as three nibbles. For example, 978 gives 0x0978.
    Grand(o,
          static_cast<std::uint32_t>(p.CODDV / 100 << 8 | (p.CODDV / 10 % 10) << 4 | p.CODDV % 10),
          2);
    return o;
}

std::string FormateMontant(std::uint64_t montant, int codex) {
    std::string d = std::to_string(montant);
    // CODEX - 5 is the power of ten. For example, 1234 with CODEX 3 gives "12.34", 5 with CODEX 2
    // gives "0.005", and 12 with CODEX 7 gives "1200".
    const int e = codex - 5;
    if (e >= 0) return montant == 0 ? d : d + std::string(static_cast<std::size_t>(e), '0');
    const std::size_t dec = static_cast<std::size_t>(-e);
    if (d.size() <= dec) d.insert(0, dec + 1 - d.size(), '0');
    d.insert(d.size() - dec, ".");
    return d;
}

std::vector<LIGNE_TRANSACTION> LignesTransactions(const PIDENT& p, std::int32_t catalogue) {
    std::vector<LIGNE_TRANSACTION> l;
    const auto& t = p.TRANSACTION;
    std::uint64_t sousTotal = 0;
    // Latest first. A subtotal line closes each run of the same month and year. For example,
    // A(03), B(03), C(04) give C, the 04 subtotal, B, A, then the 03 subtotal.
    for (std::size_t i = t.size(); i-- > 0;) {
        const TTRANSACTION& x = t[i];
        LIGNE_TRANSACTION r;
        r.TYPE =
            x.TYPE >= 1 && x.TYPE <= 4 ? Texte(catalogue, 120 + x.TYPE) : "Transaction inconnue";
        r.PLAFOND = Texte(catalogue, x.PLAFOND ? 88 : 94);
        char b[32];
        const int annee = x.ANNEE < 80 ? 2000 + x.ANNEE : 1900 + x.ANNEE;
        if (x.JOUR > 0) {
            std::snprintf(b, sizeof b, "%02d/%02d/%04d", x.JOUR, x.MOIS, annee);
        } else {
            std::snprintf(b, sizeof b, "%02d/%04d", x.MOIS, annee);
        }
        r.DATE = b;
        r.MONTANT = FormateMontant(x.MONTANT, p.CODEX);
        l.push_back(r);
        sousTotal += x.MONTANT;
        if (i == 0 || t[i - 1].MOIS != x.MOIS || t[i - 1].ANNEE != x.ANNEE) {
            LIGNE_TRANSACTION s;
            s.SOUS_TOTAL = true;
            s.TYPE = "Sous-Total " +
                     std::string(x.MOIS >= 1 && x.MOIS <= 12 ? MOIS[x.MOIS - 1] : "?") + " " +
                     std::to_string(annee);
            s.MONTANT = FormateMontant(sousTotal, p.CODEX);
            l.push_back(s);
            sousTotal = 0;
        }
    }
    return l;
}

std::string TotalGeneral(const PIDENT& p) {
    std::uint64_t total = 0;
    for (const TTRANSACTION& t : p.TRANSACTION) total += t.MONTANT;
    return FormateMontant(total, p.CODEX);
}

std::string TexteValidite(const PIDENT& p) {
    char b[40];
    // % 100 keeps a month value to two digits.
    std::snprintf(b, sizeof b, "%02d/%04d -> %02d/%04d", p.DATDM % 100,
                  p.DATDA < 80 ? 2000 + p.DATDA : 1900 + p.DATDA, p.DATFM % 100,
                  p.DATFA < 80 ? 2000 + p.DATFA : 1900 + p.DATFA);
    return b;
}

std::string ChampCle(const PIDENT& p, std::int32_t catalogue) {
    std::string t;
    // A negative index means the area is missing. The VS index is shown masked to its low nibble.
    if (p.CODRSA_VA < 0) {
        t = Texte(catalogue, 40);
    } else if (p.CODRSA_VA == 0) {
        t = Texte(catalogue, 152);
    } else {
        t = Texte(catalogue, 153) + std::to_string(p.CODRSA_VA);
    }
    t += " / ";
    if (p.CODRSA_VS < 0) {
        t += Texte(catalogue, 216);
    } else if (p.CODRSA_VS == 0) {
        t += Texte(catalogue, 143);
    } else {
        t += Texte(catalogue, 144) + std::to_string(p.CODRSA_VS & 0x0F);
    }
    return t;
}

std::string TextePeriode(int periode, std::int32_t catalogue) {
    if (periode == 0) return Texte(catalogue, 125);
    if (periode >= 1 && periode <= 10) return std::to_string(periode) + " " + Texte(catalogue, 126);
    if (periode >= 11 && periode <= 14) return Texte(catalogue, 75);
    if (periode == 15) return Texte(catalogue, 127);
    return Texte(catalogue, 68);
}

std::vector<std::string> LigneCertificats(const TCERTIFICAT& c) {
    const std::string pourcent =
        c.NB_CERTIF <= 0 ? "100 %" : std::to_string(c.CONSOMMES * 100 / c.NB_CERTIF) + " %";
    return {std::to_string(c.NB_CERTIF), std::to_string(c.NB_CERTIF - c.CONSOMMES), pourcent};
}

std::vector<std::vector<std::string>> GrilleFlux(const PIDENT& p) {
    std::vector<std::vector<std::string>> lignes;
    if (!p.CERTIFICAT.VALID || !p.CERTIFICAT.CTR_FLUX) return lignes;
    // One label per grid, starting at the validity start month, three labels per row, stopping
    // after the validity end. A start month outside 1 to 12 is taken as 1.
    int mois = p.DATDM >= 1 && p.DATDM <= 12 ? p.DATDM : 1;
    int annee = p.DATDA < 80 ? 2000 + p.DATDA : 1900 + p.DATDA;
    const int fin = (p.DATFA < 80 ? 2000 + p.DATFA : 1900 + p.DATFA) * 100 + p.DATFM;
    for (std::size_t i = 0; i < p.CERTIFICAT.FLUX.size() && annee * 100 + mois <= fin; ++i) {
        if (i % 3 == 0) lignes.emplace_back();
        char b[32];
        std::snprintf(b, sizeof b, "%02d/%04d -> %d", mois, annee, p.CERTIFICAT.FLUX[i]);
        lignes.back().push_back(b);
        if (++mois > 12) mois = 1, ++annee;
    }
    return lignes;
}
