// SPDX-License-Identifier: GPL-3.0-or-later
#include "crypto/rsa.h"

#include <fcntl.h>
#include <string.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>

#include "host/hote.h"
#include "model/catalogue.h"
#include "model/fichiers.h"

namespace {

// Each of the three primality tests in GB_Tester runs this many rounds, whatever the user's
// options say.
constexpr int TOURS_TEST = 20;          // rounds of each primality test in the key test
constexpr int TOURS_CHIFFREMENT = 101;  // encryption rounds of the key test
constexpr int RETOURS_MAX = 1000;       // redraws of q (or p) before the generation gives up
// Key files above 1 MiB are rejected by LireFichierRSA while they are still being read, before any
// line is parsed.
constexpr std::size_t TAILLE_FICHIER_MAX = 1 << 20;

// Builds small constants such as 1 and 2 for the arithmetic calls, which take TCALCUL operands
// only.
TCALCUL Entier(std::uint64_t v) {
    TCALCUL a;
    DepuisEntier(v, a);
    return a;
}

// A one-bit number is taken to be 1, so a gcd result passed here tells whether two values are
// coprime.
bool EstUn(const TCALCUL& a) {
    return NombreDeBits(a) == 1;
}

// Primality tests in a given order; 0 rounds skip a test.
enum class Test { SS, L, RM };

// Runs the tests in the caller's order and stops at the first failure, so cheaper or stronger
// tests can go first. A test given 0 rounds is skipped, and if all three have 0 rounds every
// candidate passes.
bool PasseTestsDansOrdre(const TCALCUL& n, std::initializer_list<Test> ordre, int ss, int l,
                         int rm) {
    for (Test t : ordre) {
        switch (t) {
            case Test::SS:
                if (ss > 0 && !SolovayStrassen(n, ss)) return false;
                break;
            case Test::L:
                if (l > 0 && !Lehmann(n, l)) return false;
                break;
            case Test::RM:
                if (rm > 0 && !RabinMiller(n, rm)) return false;
                break;
        }
    }
    return true;
}

// Only ASCII a to z are changed, and other bytes pass through, so the key names in LireFichierRSA
// match in any case.
std::string Majuscules(std::string s) {
    for (char& c : s) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return s;
}

// Trims spaces, tabs and the CR left by CRLF line ends, so "  P = #1\r" becomes "P = #1". A line
// of blanks only gives an empty string.
std::string Rogne(const std::string& s) {
    std::size_t a = s.find_first_not_of(" \t\r");
    if (a == std::string::npos) return {};
    std::size_t b = s.find_last_not_of(" \t\r");
    return s.substr(a, b - a + 1);
}

// Zeroes the characters before clearing, so key text does not stay in the string's buffer after
// use.
void EffacerTexte(std::string& s) {
    if (!s.empty()) explicit_bzero(s.data(), s.size());
    s.clear();
}

// The generation: one object per run, working on the key set of its TGB_RSA.
class Generation {
  public:
    // ks_ is fixed here for the whole run. A test turned off gets 0 rounds, which
    // PasseTestsDansOrdre treats as a skip.
    explicit Generation(TGB_RSA& rsa)
        : r_(rsa), o_(rsa.Options), h_(HoteCourant()), ks_(rsa.Options.TailledeCles) {
        ss_ = o_.SolovayStrassen ? o_.IterSolovayStrassen : 0;
        l_ = o_.Lehman ? o_.IterLehman : 0;
        rm_ = o_.RabinMiller ? o_.IterRabinMiller : 0;
        fort_ = o_.GrandsFacteurs;
        // Strong primes are built with p - 1 a multiple of a large prime r, so (p - 1)/2 can
        // never be prime with them: the condition applies to drawn primes only.
        sur_ = o_.Condition3 && !fort_;
        // The abort check also pumps host events, so the interface stays live during long
        // searches. Once an abort is seen it sticks, and later calls return true without asking
        // the host again. The same callable is handed to GenererPremierFort.
        abandon_ = [this] {
            if (abandonne_) return true;
            h_.TraiteEvenements();
            abandonne_ = h_.ProgressionAbandon();
            return abandonne_;
        };
    }

    // Wipes the scratch numbers, which can hold p - 1, q - 1, phi and test messages.
    ~Generation() {
        for (TCALCUL* t :
             {&borneInf_, &borneSup_, &p1_, &q1_, &phi_, &lambda_, &m_, &x_, &y_, &t_}) {
            Effacer(*t);
        }
    }

    // Steps through GenP, GenQ, VerifN, CalcS and VerifSN, each step returning the next state.
    // Because etat is a reference to GB_Etat, the final state also stays readable on the key set.
    TETAT Executer() {
        TETAT& etat = r_.GB_Etat;
        etat = GenP;
        int retours = 0;
        h_.ProgressionDebut(Message(822), 100);
        while (etat != Sortie && etat != Etat_Pb && etat != Etat_Abort) {
            if (abandon_()) {
                etat = Etat_Abort;
                break;
            }
            TETAT suivant;
            switch (etat) {
                case GenP:
                    suivant = EtapeGenP();
                    break;
                case GenQ:
                    suivant = EtapeGenQ();
                    break;
                case VerifN:
                    suivant = EtapeVerifN();
                    break;
                case CalcS:
                    suivant = EtapeCalcS();
                    break;
                default:
                    suivant = EtapeVerifSN();
                    break;
            }
            // Going back to GenP or GenQ from any state other than GenP counts as a retry. Moving
            // from GenP to GenQ is the normal path and is not counted. On the 1001st counted
            // return the run ends in Etat_Pb.
            if ((suivant == GenP || suivant == GenQ) && etat != GenP && ++retours > RETOURS_MAX) {
                suivant = Etat_Pb;
            }
            // An abort seen inside a step overrides whatever state that step returned.
            if (abandonne_) suivant = Etat_Abort;
            etat = suivant;
        }
        h_.ProgressionFin();
        // On failure or abort, d, n, p and q are wiped, so no partial key is left on the key set.
        if (etat != Sortie) {
            for (TCALCUL* t : {&r_.d, &r_.n, &r_.p, &r_.q}) Effacer(*t);
        }
        return etat;
    }

  private:
    void Etape(int pourcent, std::int32_t message) {
        h_.Progression(pourcent);
        h_.ProgressionTexte(Message(message));
    }

    // Draws until a candidate passes; `taille` gives the size of each draw and `accepte`
    // any check to make before the primality tests. False when aborted or stuck.
    bool Tirer(const std::function<int()>& taille,
               const std::function<bool(const TCALCUL&)>& accepte,
               std::initializer_list<Test> ordre, TCALCUL& x, long essaisMax) {
        // When essaisMax is 0 or less there is no limit. EtapeGenP passes 0 and EtapeGenQ passes
        // 100000.
        for (long essai = 0; essaisMax <= 0 || essai < essaisMax; ++essai) {
            if (abandon_()) return false;
            Aleatoire(taille(), x);
            // Setting the low bit makes every candidate odd before any test runs.
            x.W[1] |= 1;
            if (accepte && !accepte(x)) continue;
            // The cheap filters reject most composites before the costly probabilistic tests.
            if (!DivisionsEssai(x) || !CribleRapide(x, sur_)) continue;
            if (!PasseTestsDansOrdre(x, ordre, ss_, l_, rm_)) continue;
            // With the safe-prime condition, (x - 1)/2 must be prime as well. For example, x = 23
            // gives t_ = 11. The value goes into t_, which QConvient has finished using by this
            // point.
            if (sur_) {
                Soustraire(x, Entier(1), t_);
                DecalerDroite(t_, 1);
                if (!DivisionsEssai(t_) || !PasseTestsDansOrdre(t_, ordre, ss_, l_, rm_)) continue;
            }
            return true;
        }
        return false;
    }

    // When strong primes are off, p gets about half the key size, minus a small random amount
    // drawn from AleatoireBorne(4).
    TETAT EtapeGenP() {
        Etape(20, 774);
        if (fort_) {
            if (!GenererPremierFort(ks_ / 2, ss_, l_, rm_, r_.p, abandon_)) {
                return abandonne_ ? Etat_Abort : Etat_Pb;
            }
        } else if (!Tirer([this] { return ks_ / 2 - static_cast<int>(AleatoireBorne(4)); }, {},
                          {Test::RM, Test::L, Test::SS}, r_.p, 0)) {
            // The draw here has no try limit, so a false result can only come from an abort.
            return Etat_Abort;
        }
        // Bounds for q: 2^(ks-1) / p < q < 2^ks / p keeps n at exactly ks bits.
        TCALCUL puissance = Entier(1), reste;
        // Diviser leaves the remainder in its first argument and the quotient in its third, so the
        // power is copied into reste each time. With ks = 8 and p = 11: 128/11 gives borneInf_ =
        // 11 and 256/11 gives borneSup_ = 23, so q lies in 12..22, and 11 * 13 = 143 has 8 bits.
        DecalerGauche(puissance, ks_ - 1);
        reste = puissance;
        Diviser(reste, r_.p, borneInf_);
        DecalerGauche(puissance, 1);
        reste = puissance;
        Diviser(reste, r_.p, borneSup_);
        return GenQ;
    }

    // What q must meet besides being prime, checked on each candidate before the costly
    // primality tests: n of exactly ks bits, q not p, the first 100 bits, and the gcd of
    // (p - 1)/2 and (q - 1)/2.
    bool QConvient(const TCALCUL& q) {
        // Both bounds are strict, and q equal to p is refused.
        if (!Superieur(q, borneInf_) || !Inferieur(q, borneSup_) || Egal(q, r_.p)) return false;
        if (o_.Diff100bits && !Difference100Bits(r_.p, q)) return false;
        // This relies on p1_ = (p - 1)/2 having been set by EtapeGenQ before the search starts. It
        // is skipped under the safe-prime condition, where (q - 1)/2 is itself prime.
        if (o_.Condition2 && !sur_) {
            Soustraire(q, Entier(1), q1_);
            DecalerDroite(q1_, 1);
            Pgcd(p1_, q1_, t_);
            if (!EstUn(t_)) return false;
        }
        return true;
    }

    TETAT EtapeGenQ() {
        Etape(40, 776);
        // The bit lengths of p and q add up to ks. A product of such sizes has ks or ks - 1 bits,
        // and the bounds keep only the ks-bit case.
        const int bitsQ = ks_ - NombreDeBits(r_.p);
        Soustraire(r_.p, Entier(1), p1_);
        DecalerDroite(p1_, 1);
        auto critere = [this](const TCALCUL& q) { return QConvient(q); };
        // A p just above a power of two leaves a narrow window for q: when the search
        // gives up, draw another p.
        bool trouve = fort_ ? GenererPremierFort(bitsQ, ss_, l_, rm_, r_.q, abandon_, critere)
                            : Tirer([bitsQ] { return bitsQ; }, critere,
                                    {Test::RM, Test::SS, Test::L}, r_.q, 100000);
        if (!trouve) return abandonne_ ? Etat_Abort : GenP;
        return VerifN;
    }

    // This re-checks the size of n on the computed product. A miss sends the run back to GenQ,
    // which counts as a retry.
    TETAT EtapeVerifN() {
        Etape(50, 793);
        Multiplier(r_.p, r_.q, r_.n);
        return NombreDeBits(r_.n) == ks_ ? CalcS : GenQ;
    }

    TETAT EtapeCalcS() {
        Etape(60, 794);
        // phi = (p - 1)(q - 1) is used directly for a drawn exponent. With an imposed exponent,
        // lambda = phi / gcd(p - 1, q - 1) is used instead.
        Soustraire(r_.p, Entier(1), p1_);
        Soustraire(r_.q, Entier(1), q1_);
        Multiplier(p1_, q1_, phi_);
        if (o_.ExpoImpose) {
            if (!LitNombre(o_.ValeurExpo, r_.e)) return Etat_Pb;
            Pgcd(p1_, q1_, t_);
            lambda_ = phi_;
            Diviser(lambda_, t_, x_);  // x_ := phi / gcd
            lambda_ = x_;
            // An exponent not below lambda never reads back from its inverse.
            if (!Inferieur(r_.e, lambda_)) return Etat_Pb;
            // d must be an inverse of e modulo lambda, and inverting d again must give e back.
            // This catches an exponent that shares a factor with lambda.
            if (!InverseModulaire(r_.e, lambda_, r_.d) || !InverseModulaire(r_.d, lambda_, y_) ||
                !Egal(y_, r_.e)) {
                // A factor shared with p - 1 cannot be cured by another q.
                Pgcd(r_.e, p1_, t_);
                return EstUn(t_) ? GenQ : GenP;
            }
            return VerifSN;
        }
        // Without the size option, the exponent has 16 to 31 bits. When ExpoMax is not above
        // ExpoMin, ExpoMax bits are used. Otherwise the size is ExpoMin + 1 plus a random offset
        // below the span, from AleatoireBorne.
        auto taille = [this] {
            if (!o_.Taille) return 16 + static_cast<int>(AleatoireBorne(16));
            if (o_.ExpoMax <= o_.ExpoMin) return o_.ExpoMax;
            return o_.ExpoMin + 1 +
                   static_cast<int>(
                       AleatoireBorne(static_cast<std::uint32_t>(o_.ExpoMax - o_.ExpoMin)));
        };
        Aleatoire(taille(), r_.e);
        r_.e.W[1] |= 1;
        // Steps e through odd values until it is coprime with phi and e * d mod phi equals 1. Here
        // x_ takes the remainder of the division. The loop has no count limit; it ends only on
        // success or abort.
        for (;;) {
            if (abandon_()) return Etat_Abort;
            Pgcd(r_.e, phi_, t_);
            if (EstUn(t_) && InverseModulaire(r_.e, phi_, r_.d)) {
                Multiplier(r_.e, r_.d, x_);
                Diviser(x_, phi_, y_);
                if (EstUn(x_)) return VerifSN;
            }
            Additionner(r_.e, Entier(2), r_.e);
            // Once stepping pushes e past ExpoMax bits, a fresh odd exponent of ExpoMin bits is
            // drawn and the stepping starts again.
            if (o_.Taille && NombreDeBits(r_.e) > o_.ExpoMax) {
                Aleatoire(o_.ExpoMin, r_.e);
                r_.e.W[1] |= 1;
            }
        }
    }

    // Runs 101 rounds of random (ks - 1)-bit messages. Each round encrypts then decrypts, and also
    // decrypts then encrypts. Progress goes from 60 to 100; for example, round 50 shows 80. Any
    // mismatch sends the run back to GenQ as a counted retry.
    TETAT EtapeVerifSN() {
        Etape(60, 795);
        for (int tour = 1;; ++tour) {
            if (abandon_()) return Etat_Abort;
            Aleatoire(ks_ - 1, m_);
            ExpoModulaire(m_, r_.e, r_.n, x_);
            ExpoModulaire(x_, r_.d, r_.n, y_);
            if (!Egal(y_, m_)) return GenQ;
            ExpoModulaire(m_, r_.d, r_.n, x_);
            ExpoModulaire(x_, r_.e, r_.n, y_);
            if (!Egal(y_, m_)) return GenQ;
            h_.Progression(60 + 40 * std::min(tour, 100) / 100);
            if (tour > 100) return Sortie;
        }
    }

    // r_ is the key set being filled in: p, q, n, e and d are written straight into it.
    TGB_RSA& r_;
    const OPTIONS_RSA& o_;
    Hote& h_;
    const int ks_;
    int ss_ = 0, l_ = 0, rm_ = 0;
    bool fort_ = false, sur_ = false;
    bool abandonne_ = false;
    TAbandon abandon_;
    // Scratch shared by the steps. p1_ carries (p - 1)/2 from EtapeGenQ into QConvient. t_ is
    // reused by Tirer, QConvient and EtapeCalcS, one use after another.
    TCALCUL borneInf_, borneSup_, p1_, q1_, phi_, lambda_, m_, x_, y_, t_;
};

// The key test's encryption round for an even public exponent (Rabin-Williams): the
// message, ending in 6 modulo 16, is halved when its Jacobi symbol is -1, and the result is
// recognised by its residue among v and n - v.
bool RondePaire(const TCALCUL& n, const TCALCUL& e, const TCALCUL& d, TCALCUL& m) {
    // Forces the low four bits to 6. A Jacobi symbol of 0 means m shares a factor with n, and the
    // round fails.
    m.W[1] = (m.W[1] & ~0xFu) | 0x6u;
    int j = Jacobi(m, n);
    if (j == 0) return false;
    TCALCUL jp = m, s, v, w;
    // When m is halved, m ≡ 6 (mod 16) gives m/2 ≡ 3 (mod 8). So a residue of 3 in v or n - v is
    // doubled back and compared with m.
    if (j == -1) DecalerDroite(jp, 1);
    ExpoModulaire(jp, d, n, s);
    ExpoModulaire(s, e, n, v);
    Soustraire(n, v, w);
    for (TCALCUL* x : {&v, &w}) {
        // The residue mod 8 is read from the lowest word. A zero value, with no words, counts as
        // 0.
        std::uint32_t r8 = x->W[0] == 0 ? 0 : x->W[1] & 7;
        if (r8 == 6 && Egal(*x, m)) return true;
        if (r8 == 3) {
            TCALCUL deux = *x;
            DecalerGauche(deux, 1);
            if (Egal(deux, m)) return true;
        }
    }
    return false;
}

}  // namespace

// ---- Options ----

OPTIONS_RSA OptionsDepuisConfiguration(const CONFIGURATION& c) {
    // Taille is stored inverted in the third flag of RSA_OPTIONS_A. Any RSA_OPTION other than 1
    // means a drawn exponent.
    OPTIONS_RSA o;
    o.TailledeCles = c.RSA_BITS;
    o.IterSolovayStrassen = c.ITER_SOLOVAY;
    o.IterLehman = c.ITER_LEHMAN;
    o.IterRabinMiller = c.ITER_RABIN;
    o.SolovayStrassen = c.TEST_SOLOVAY;
    o.Lehman = c.TEST_LEHMAN;
    o.RabinMiller = c.TEST_RABIN;
    o.ExpoImpose = c.RSA_OPTION == 1;
    o.ValeurExpo = c.RSA_EXPOSANT;
    o.ExpoMin = c.EXP_MIN;
    o.ExpoMax = c.EXP_MAX;
    o.Condition3 = c.RSA_OPTIONS_A[0];
    o.Condition4 = c.RSA_OPTIONS_A[1];
    o.Taille = !c.RSA_OPTIONS_A[2];
    o.Condition2 = c.RSA_OPTIONS_B[0];
    o.GrandsFacteurs = c.RSA_OPTIONS_B[1];
    o.Diff100bits = c.RSA_OPTIONS_B[2];
    return o;
}

void OptionsVersConfiguration(const OPTIONS_RSA& o, CONFIGURATION& c) {
    // Clamps values into 16-bit words, so -3 becomes 0 and 70000 becomes 65535.
    auto Mot = [](int v) { return static_cast<MOT16>(std::clamp(v, 0, 0xFFFF)); };
    c.RSA_BITS = Mot(o.TailledeCles);
    c.ITER_SOLOVAY = Mot(o.IterSolovayStrassen);
    c.ITER_LEHMAN = Mot(o.IterLehman);
    c.ITER_RABIN = Mot(o.IterRabinMiller);
    c.TEST_SOLOVAY = o.SolovayStrassen;
    c.TEST_LEHMAN = o.Lehman;
    c.TEST_RABIN = o.RabinMiller;
    c.RSA_OPTION = o.ExpoImpose ? 1 : 2;
    TCALCUL e;
    // The exponent is written only when it parses and has at most 3000 bits. Otherwise the
    // configuration keeps its previous value.
    if (LitNombre(o.ValeurExpo, e) && NombreDeBits(e) <= 3000) c.RSA_EXPOSANT = VersDecimal(e);
    c.EXP_MIN = Mot(o.ExpoMin);
    c.EXP_MAX = Mot(o.ExpoMax);
    c.RSA_OPTIONS_A = {o.Condition3, o.Condition4, !o.Taille};
    c.RSA_OPTIONS_B = {o.Condition2, o.GrandsFacteurs, o.Diff100bits};
}

// Returns 0 or the status code of the first failed check. confirmer is optional, and it is set to
// false until every check passes.
std::int32_t ValiderOptions(const OPTIONS_RSA& o, bool* confirmer) {
    if (confirmer != nullptr) *confirmer = false;
    // Every round count must be 5..100, even for tests that are turned off. After that, the next
    // check only requires that at least one test is on.
    for (int n : {o.IterSolovayStrassen, o.IterLehman, o.IterRabinMiller}) {
        if (n < 5 || n > 100) return ST_RSA_ITERATIONS;
    }
    if (!((o.SolovayStrassen && o.IterSolovayStrassen > 4) || (o.Lehman && o.IterLehman > 4) ||
          (o.RabinMiller && o.IterRabinMiller > 4))) {
        return ST_RSA_ITERATIONS;
    }
    if (o.TailledeCles < 512 || o.TailledeCles > 4096) return ST_RSA_TAILLE_CLE;
    // Exponent sizes are checked only when a drawn exponent uses the size option. For a 2048-bit
    // key the quarter is 512, so both sizes must fall within 3..511.
    if (!o.ExpoImpose && o.Taille) {
        const int quart = o.TailledeCles / 4;
        if (o.ExpoMin < 2 || o.ExpoMin > quart) return ST_RSA_EXPO_MIN;
        if (o.ExpoMax < o.ExpoMin || o.ExpoMax > quart) return ST_RSA_EXPO_MAX;
        if (!(o.ExpoMin > 2 && o.ExpoMax > 2 && o.ExpoMin < quart && o.ExpoMax < quart))
            return ST_RSA_EXPO_TAILLES;
    }
    if (o.ExpoImpose) {
        // An exponent of 1 would leave every message in clear.
        TCALCUL e;
        if (!LitNombre(o.ValeurExpo, e) || !EstImpair(e) || EstUn(e)) return ST_RSA_EXPOSANT;
    }
    // A key under 2048 bits passes but asks the caller to confirm, which GB_Generer does through
    // the host.
    if (confirmer != nullptr) *confirmer = o.TailledeCles < 2048;
    return 0;
}

// ---- TGB_RSA ----

TGB_RSA::TGB_RSA() : Options(OptionsDepuisConfiguration(Configuration())) {}

TGB_RSA::~TGB_RSA() {
    for (TCALCUL* t : {&e, &d, &n, &p, &q, &G}) Effacer(*t);
}

// Keeps only the low byte of each value, stored from byte 4 of G onward. After 1020 entries,
// further values are ignored.
void TGB_RSA::AjouterGraine(std::uint32_t valeur) {
    if (entrees_ >= 1020) return;
    G.B()[4 + entrees_] = static_cast<OCTET>(valeur);
    ++entrees_;
}

void TGB_RSA::SemerGraine() {
    // W[0] gets the number of whole 32-bit words filled, so 1020 bytes give 255. The seed is then
    // wiped and the count reset, so each seeding starts empty.
    G.W[0] = static_cast<std::uint32_t>(entrees_ / 4);
    SemerAleatoire(G);
    Effacer(G);
    entrees_ = 0;
}

// Builds a fresh Generation for each call, so no scratch state carries over between runs.
TETAT TGB_RSA::Generer() {
    Generation g(*this);
    return g.Executer();
}

// Writes key=value lines with hexadecimal values after '#', the format LireFichierRSA reads back.
// Lines starting with "*" are notes the reader skips. P and Q are written only when Condition4 is
// set.
std::int32_t TGB_RSA::EcrireFichier(const std::string& chemin) const {
    if (chemin.empty()) return ST_RSA_ECRITURE;
    // Uses the same rule as Generation: the safe-prime condition counts only without strong
    // primes.
    const bool sur = Options.Condition3 && !Options.GrandsFacteurs;
    std::string t;
    t += "*-- " + Message(778) + "\n";
    t += "\n";
    t += "KeyLength=" + std::to_string(Options.TailledeCles) + "\n";
    t += "Expo     =#" + VersHex(e) + "\n";
    t += "KPub     =#" + VersHex(n) + "\n";
    t += "KPriv    =#" + VersHex(d) + "\n";
    if (Options.Condition4) {
        t += "P        =#" + VersHex(p) + "\n";
        t += "Q        =#" + VersHex(q) + "\n";
    }
    t += "*-- " + Message(779) + "\n";
    t += "*-- " + Message(Options.ExpoImpose ? 773 : 775) + "\n";
    t += "*-- " + Message(780) + " " +
         std::to_string(Options.SolovayStrassen ? Options.IterSolovayStrassen : 0) + "\n";
    t += "*-- " + Message(782) + " " + std::to_string(Options.Lehman ? Options.IterLehman : 0) +
         "\n";
    t += "*-- " + Message(781) + " " +
         std::to_string(Options.RabinMiller ? Options.IterRabinMiller : 0) + "\n";
    t += "\n";
    if (Options.Condition2) t += "*-- " + Message(766) + "\n";
    if (sur) t += "*-- " + Message(767) + "\n";
    if (Options.GrandsFacteurs) t += "*-- " + Message(763) + "\n";
    if (Options.Diff100bits) t += "*-- " + Message(764) + "\n";
    // Owner-only: the file holds the private key.
    bool ok = EcrireFichierAtomique(chemin, reinterpret_cast<const OCTET*>(t.data()), t.size(),
                                    S_IRUSR | S_IWUSR, true);
    EffacerTexte(t);
    // The text is wiped before returning. A failed write returns the code whose message GB_Generer
    // shows on that failure.
    return ok ? 0 : 777;
}

// Runs the wizard: options, then seed, then generation, then save. Choosing "previous" at the seed
// step restarts the outer loop at the options.
std::int32_t TGB_RSA::GB_Generer(AssistantRSA& assistant) {
    Hote& h = HoteCourant();
    for (;;) {
        // 1. Options.
        for (;;) {
            if (!assistant.DialogueOptions(Options)) return ST_RSA_ANNULE;
            bool confirmer = false;
            std::int32_t st = ValiderOptions(Options, &confirmer);
            if (st != 0) {
                h.Boite(GenreBoite::Erreur, Message(st));
                continue;
            }
            if (confirmer && !h.Question(Message(828))) continue;
            // Valid options are saved to the configuration before any seeding or generation.
            OptionsVersConfiguration(Options, *ConfigurationModifiable());
            break;
        }
        // 2. Seed, unless the user has already seeded the generator in this run.
        if (EtatAleatoire() != 2) {
            ChoixGraine choix;
            do {
                choix = assistant.DialogueGraine(*this);
            } while (choix == ChoixGraine::Generer && !GraineSuffisante());
            if (choix == ChoixGraine::Precedent) continue;
            if (choix == ChoixGraine::Annuler) {
                h.Boite(GenreBoite::Information, Message(768));
                return ST_RSA_ANNULE;
            }
            SemerGraine();
        }
        // 3. Generation.
        TETAT etat = Generer();
        if (etat == Etat_Abort) {
            h.Boite(GenreBoite::Information, Message(768));
            return ST_RSA_ANNULE;
        }
        if (etat != Sortie) {
            h.Boite(GenreBoite::Erreur, Message(772));
            return ST_RSA_ECHEC;
        }
        // 4. Save, asking again after a failed write.
        for (;;) {
            std::string chemin;
            if (!assistant.DialogueSauvegarde(chemin)) return ST_RSA_ANNULE;
            if (EcrireFichier(chemin) == 0) return 0;
            h.Boite(GenreBoite::Erreur, Message(777));
        }
    }
}

// ---- Reading a key file ----

std::int32_t LireFichierRSA(const std::string& chemin, FICHIER_RSA& f) {
    f = FICHIER_RSA{};
    std::ifstream in(chemin, std::ios::binary);
    if (!in) return ST_RSA_LECTURE;
    std::string contenu;
    char tampon[4096];
    // The gcount test keeps the final partial chunk, which read() reports as a failure.
    while (in.read(tampon, sizeof tampon) || in.gcount() > 0) {
        contenu.append(tampon, static_cast<std::size_t>(in.gcount()));
        if (contenu.size() > TAILLE_FICHIER_MAX) {
            EffacerTexte(contenu);
            return ST_RSA_LECTURE;
        }
    }
    // The stack buffer held file bytes and is zeroed once the whole file is copied.
    explicit_bzero(tampon, sizeof tampon);
    // Drops a UTF-8 byte order mark so the first key name compares correctly.
    if (contenu.compare(0, 3, "\xEF\xBB\xBF") == 0) contenu.erase(0, 3);
    std::int32_t st = 0;
    std::size_t debut = 0;
    // Parsing stops at the first bad line. A later duplicate key overwrites an earlier one.
    while (debut < contenu.size() && st == 0) {
        std::size_t fin = contenu.find('\n', debut);
        if (fin == std::string::npos) fin = contenu.size();
        std::string ligne = Rogne(contenu.substr(debut, fin - debut));
        debut = fin + 1;
        if (ligne.empty() || ligne[0] == '*') continue;
        std::size_t egal = ligne.find('=');
        if (egal == std::string::npos) {
            st = ST_RSA_LECTURE;
            break;
        }
        std::string cle = Majuscules(Rogne(ligne.substr(0, egal)));
        std::string valeur = Rogne(ligne.substr(egal + 1));
        TCALCUL v;
        bool lu = LitNombre(valeur, v);
        EffacerTexte(valeur);
        EffacerTexte(ligne);
        if (!lu) {
            st = ST_RSA_LECTURE;
        } else if (cle == "P") {
            f.p = v;
            f.aP = true;
        } else if (cle == "Q") {
            f.q = v;
            f.aQ = true;
        } else if (cle == "KPUB") {
            f.n = v;
            f.aN = true;
        } else if (cle == "KPRIV") {
            f.d = v;
            f.aD = true;
        } else if (cle == "EXPO") {
            f.e = v;
            f.aE = true;
        } else if (cle == "KEYLENGTH" && NombreDeBits(v) <= 24) {
            f.KeyLength = static_cast<int>(v.W[0] == 0 ? 0 : v.W[1]);
            f.aKeyLength = true;
        } else {
            st = ST_RSA_LECTURE;
        }
        Effacer(v);
    }
    EffacerTexte(contenu);
    // On any error, all numbers are wiped and f is reset, so the caller gets either a full parse
    // or an empty record.
    if (st != 0) {
        for (TCALCUL* t : {&f.e, &f.n, &f.d, &f.p, &f.q}) Effacer(*t);
        f = FICHIER_RSA{};
    }
    return st;
}

// ---- Key test ----

std::int32_t TGB_RSA::GB_Tester(const std::string& chemin, std::vector<std::string>& L) {
    L.clear();
    // An empty path returns 0 with an empty report and leaves TestReussi as it was.
    if (chemin.empty()) return 0;
    L.push_back(chemin);
    FICHIER_RSA f;
    if (LireFichierRSA(chemin, f) != 0) {
        L.push_back(Message(784));
        L.push_back(Message(761));
        return ST_RSA_LECTURE;
    }
    // KeyLength is 0 when the file lacks it, because LireFichierRSA resets the record.
    Options.TailledeCles = f.KeyLength;

    Hote& h = HoteCourant();
    h.ProgressionDebut(Message(826), 100);
    int etape = 0;
    // Progress is spread over 13 steps. The fourth call, for example, shows 100 * 3 / 13 = 23.
    auto Etape = [&h, &etape](const char* texte) {
        h.ProgressionTexte(texte);
        h.Progression(100 * etape++ / 13);
        h.TraiteEvenements();
    };
    auto Ligne = [&L](std::int32_t message) { L.push_back(Message(message)); };

    if (!f.aN) Ligne(788);
    if (!f.aE) Ligne(789);
    if (!f.aD) Ligne(790);
    if (f.aP && f.aQ) Ligne(827);

    const int bitsN = NombreDeBits(f.n);
    if (f.aN) {
        Etape("Lg(N)");
        L.push_back(Message(791) + " " + std::to_string(bitsN));
        Ligne(bitsN < 1024 ? 821 : bitsN < 2048 ? 829 : 830);
        if (f.aKeyLength && f.KeyLength != bitsN) {
            L.push_back(Message(786) + " (N=" + std::to_string(bitsN) +
                        ", Keylength=" + std::to_string(f.KeyLength) + ")");
        }
    }

    bool testsFaits = false;
    int echecs = 0, faiblesses = 0;
    TCALCUL t, a, b;
    const TCALCUL un = Entier(1);
    auto Premier = [](const TCALCUL& x, bool& rm, bool& ss, bool& le) {
        rm = RabinMiller(x, TOURS_TEST);
        ss = SolovayStrassen(x, TOURS_TEST);
        le = Lehmann(x, TOURS_TEST);
        return rm && ss && le;
    };
    // (x - 1) / 2, or zero for x below 3.
    auto Moitie = [&un](const TCALCUL& x, TCALCUL& r) {
        if (!Soustraire(x, un, r)) Zero(r);
        DecalerDroite(r, 1);
    };

    // The factor checks need P, Q, N and E. Failed primality or a wrong product counts as a
    // failure, and the other findings count only as weaknesses.
    if (f.aP && f.aQ && f.aN && f.aE) {
        testsFaits = true;
        Etape("P*Q=N");
        Multiplier(f.p, f.q, t);
        if (Egal(t, f.n)) {
            Ligne(792);
        } else {
            Ligne(787);
            ++echecs;
        }
        Ligne(Difference100Bits(f.p, f.q) ? 941 : 942);

        auto Rapport = [&](const TCALCUL& x, std::int32_t oui, std::int32_t non,
                           const char* lehman) {
            bool rm, ss, le;
            bool premier = Premier(x, rm, ss, le);
            Ligne(premier ? oui : non);
            L.push_back(std::string("   Rabin-Miller     : ") + (rm ? "OK" : "KO"));
            L.push_back(std::string("   Solovay-Strassen : ") + (ss ? "OK" : "KO"));
            L.push_back(std::string(lehman) + (le ? "OK" : "KO"));
            if (!premier) ++echecs;
        };
        Etape("Test P");
        Rapport(f.p, 797, 798, "   Lehman           : ");
        Etape("Test Q");
        Rapport(f.q, 799, 800, "   Lehmann          : ");

        bool rm, ss, le;
        Etape("(P-1)/2");
        Moitie(f.p, a);
        Ligne(Premier(a, rm, ss, le) ? 801 : 802);
        Etape("(Q-1)/2");
        Moitie(f.q, b);
        Ligne(Premier(b, rm, ss, le) ? 803 : 804);

        auto PremiersEntreEux = [&t](const TCALCUL& x, const TCALCUL& y) {
            Pgcd(x, y, t);
            return EstUn(t);
        };
        // An odd exponent is checked against p - 1 and q - 1. An even one is checked against the
        // halves computed above, plus the mod 8 rule.
        if (EstImpair(f.e)) {
            TCALCUL p1, q1;
            if (!Soustraire(f.p, un, p1)) Zero(p1);
            if (!Soustraire(f.q, un, q1)) Zero(q1);
            Etape("(P-1) & V");
            bool ok = PremiersEntreEux(p1, f.e);
            Ligne(ok ? 805 : 806);
            if (!ok) ++faiblesses;
            Etape("(Q-1) & V");
            ok = PremiersEntreEux(q1, f.e);
            Ligne(ok ? 807 : 808);
            if (!ok) ++faiblesses;
        } else {
            Etape("(P-1)/2 & V");
            bool ok = PremiersEntreEux(a, f.e);
            Ligne(ok ? 809 : 810);
            if (!ok) ++faiblesses;
            Etape("(Q-1)/2 & V");
            ok = PremiersEntreEux(b, f.e);
            Ligne(ok ? 811 : 812);
            if (!ok) ++faiblesses;
            // The even-exponent scheme needs p and q in different classes modulo 8.
            Etape("(P & Q) mod 8");
            bool differents =
                (f.p.W[0] == 0 ? 0 : f.p.W[1] & 7) != (f.q.W[0] == 0 ? 0 : f.q.W[1] & 7);
            Ligne(differents ? 815 : 816);
            if (!differents) ++faiblesses;
        }
        Etape("(P-1)/2 & (Q-1)/2");
        bool ok = PremiersEntreEux(a, b);
        Ligne(ok ? 813 : 814);
        if (!ok) ++faiblesses;
    }

    if (f.aN && f.aE && f.aD) {
        testsFaits = true;
        Etape("tests");
        // Messages one bit shorter than n, so that they are below it whatever KeyLength says.
        bool accord = bitsN >= 16;
        TCALCUL m, c, r;
        const bool pair = !EstImpair(f.e);
        for (int tour = 0; accord && tour < TOURS_CHIFFREMENT; ++tour) {
            Aleatoire(bitsN - 1, m);
            // Fixes the low byte of each message. For an even exponent, RondePaire then rewrites
            // its low four bits.
            m.W[1] = (m.W[1] & ~0xFFu) | 0xC0u;
            if (pair) {
                accord = RondePaire(f.n, f.e, f.d, m);
            } else {
                accord =
                    ExpoModulaire(m, f.e, f.n, c) && ExpoModulaire(c, f.d, f.n, r) && Egal(r, m);
            }
            // Host events are pumped every eighth round.
            if ((tour & 7) == 0) h.TraiteEvenements();
        }
        Ligne(accord ? 823 : 824);
        if (!accord) ++echecs;
        Effacer(m);
        Effacer(c);
        Effacer(r);
    }

    // TestReussi needs at least one group of checks to have run and no failures. Weaknesses do not
    // affect it.
    TestReussi = testsFaits && echecs == 0;
    if (!testsFaits) {
        Ligne(825);
    } else if (echecs > 0) {
        Ligne(817);
    } else {
        Ligne(818);
        Ligne(faiblesses > 0 ? 819 : 820);
    }
    h.Progression(100);
    h.ProgressionFin();
    for (TCALCUL* x : {&f.e, &f.n, &f.d, &f.p, &f.q, &t, &a, &b}) Effacer(*x);
    return 0;
}

// ---- Console entry points ----

std::int32_t GenererFichierRSA(const std::string& chemin, int bits, OPTIONS_RSA options) {
    // The console path validates without a confirmation prompt, so keys under 2048 bits are
    // accepted.
    options.TailledeCles = bits;
    std::int32_t st = ValiderOptions(options);
    if (st != 0) return st;
    // Unless the generator was already seeded in this run, 1020 bytes are gathered from getrandom.
    // A call interrupted by a signal is retried, and short reads add up.
    if (EtatAleatoire() != 2) {
        TCALCUL g;
        std::size_t fait = 0;
        OCTET* o = g.B() + 4;
        while (fait < 1020) {
            ssize_t k = ::getrandom(o + fait, 1020 - fait, 0);
            if (k > 0) {
                fait += static_cast<std::size_t>(k);
            } else if (!(k < 0 && errno == EINTR)) {
                break;
            }
        }
        if (fait < 1020) {
            // Whatever getrandom did not provide is read from /dev/urandom.
            std::FILE* u = std::fopen("/dev/urandom", "rb");
            if (u != nullptr) {
                fait += std::fread(o + fait, 1, 1020 - fait, u);
                std::fclose(u);
            }
        }
        // Without the system's randomness there is no key worth making.
        if (fait < 1020) {
            Effacer(g);
            return ST_RSA_ECHEC;
        }
        // 255 words of 4 bytes match the 1020 bytes gathered, the same count SemerGraine would
        // store.
        g.W[0] = 255;
        SemerAleatoire(g);
    }
    TGB_RSA rsa;
    rsa.Options = options;
    TETAT etat = rsa.Generer();
    if (etat == Etat_Abort) return ST_RSA_ANNULE;
    if (etat != Sortie) return ST_RSA_ECHEC;
    return rsa.EcrireFichier(chemin);
}

std::int32_t TesterFichierRSA(const std::string& chemin, std::vector<std::string>& rapport,
                              bool* valide) {
    TGB_RSA rsa;
    std::int32_t st = rsa.GB_Tester(chemin, rapport);
    // valide is true only when the file was read and TestReussi was set by the tests.
    if (valide != nullptr) *valide = st == 0 && rsa.TestReussi;
    return st;
}
