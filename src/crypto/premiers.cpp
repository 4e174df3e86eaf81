// SPDX-License-Identifier: GPL-3.0-or-later
// LONGCALC's random pool, primality tests and prime searches.
#include <fcntl.h>
#include <string.h>
#include <sys/random.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <mutex>
#include <random>
#include <vector>

#include "crypto/longcalc.h"
#include "crypto/longcalc_brut.h"
#include "crypto/unitaes.h"

using namespace lc;

namespace {

// ---- Random pool ----

struct Reserve {
    // Aleatoire takes an AES key from four words at the key cursor and the plaintext from the next
    // four, then writes two ciphertext words back at the feedback cursor, so every draw changes
    // the pool.
    std::array<u32, 256> pool{};
    // EtatAleatoire reports this value; Aleatoire seeds from the system first whenever it is 0.
    int etat = 0;
    // Kept a multiple of 4 from 0 to 252, so the four-word key read at cle never passes word 255.
    int cle = 0;     // key cursor
    // Kept even from 0 to 254, so the two words written at retour and retour + 1 stay inside the
    // pool.
    int retour = 0;  // feedback cursor
};

Reserve g_reserve;
// Every public entry takes this lock; the SansVerrou helpers expect it to be held already.
std::mutex g_mutexReserve;

// The system generator: the kernel's, falling back on /dev/urandom then std::random_device.
void OctetsSysteme(OCTET* o, std::size_t n) {
    // getrandom is retried after EINTR; any other error or a zero return leaves the rest to the
    // fallbacks.
    std::size_t fait = 0;
    while (fait < n) {
        ssize_t k = ::getrandom(o + fait, n - fait, 0);
        if (k > 0) {
            fait += static_cast<std::size_t>(k);
        } else if (k < 0 && errno == EINTR) {
            continue;
        } else {
            break;
        }
    }
    if (fait < n) {
        // Each fallback fills only the bytes still missing, continuing from fait.
        int fd = ::open("/dev/urandom", O_RDONLY | O_CLOEXEC);
        if (fd >= 0) {
            while (fait < n) {
                ssize_t k = ::read(fd, o + fait, n - fait);
                if (k <= 0) break;
                fait += static_cast<std::size_t>(k);
            }
            ::close(fd);
        }
    }
    if (fait < n) {
        // Last resort: each remaining byte is the low 8 bits of one random_device call.
        std::random_device rd;
        for (; fait < n; ++fait) o[fait] = static_cast<OCTET>(rd());
    }
}

// Writes four words as 16 bytes, least significant byte first, whatever the machine; MotDe reads
// one such word back.
void VersOctets(const u32* w, OCTET* o) {
    for (int i = 0; i < 4; ++i) {
        for (int b = 0; b < 4; ++b) o[4 * i + b] = static_cast<OCTET>(w[i] >> (8 * b));
    }
}

u32 MotDe(const OCTET* o) {
    return u32{o[0]} | (u32{o[1]} << 8) | (u32{o[2]} << 16) | (u32{o[3]} << 24);
}

// The key schedule is built for this one block and cleared afterwards.
void Aes128(const OCTET* cle, const OCTET* entree, OCTET* sortie) {
    AES_CLES rk;
    int nr = AesPrepareChiffrement(rk, cle, 128);
    AesChiffreBloc(rk, nr, entree, sortie);
    explicit_bzero(rk.data(), sizeof(u32) * rk.size());
}

// The seed record is laid over the pool: word 0 its length, words 1..n its words.
void SemerSansVerrou(const u32* mots, int n) {
    auto& p = g_reserve.pool;
    p[0] = static_cast<u32>(n);
    for (int i = 1; i <= n; ++i) p[static_cast<std::size_t>(i)] = mots[i - 1];
    if (n < 255) {
        OctetsSysteme(reinterpret_cast<OCTET*>(p.data() + n + 1),
                      sizeof(u32) * static_cast<std::size_t>(255 - n));
    }
    OCTET cle[16], sortie[16];
    // b runs 0, 4, ..., 252: 64 groups cover words 0 to 255, and each group is replaced by its own
    // AES encryption under itself as key, so the length word and the caller's seed words do not
    // stay in the pool as given.
    for (int b = 0; b <= 252; b += 4) {
        VersOctets(p.data() + b, cle);
        Aes128(cle, cle, sortie);
        for (int i = 0; i < 4; ++i) p[static_cast<std::size_t>(b + i)] = MotDe(sortie + 4 * i);
    }
    explicit_bzero(cle, sizeof cle);
    explicit_bzero(sortie, sizeof sortie);
    // Both cursors restart at word 0 after any reseed.
    g_reserve.cle = 0;
    g_reserve.retour = 0;
}

void SemerDepuisSystemeSansVerrou() {
    OCTET graine[1197];
    OctetsSysteme(graine, sizeof graine);
    std::array<u32, 255> mots;
    // Builds the 255 seed words four bytes at a time, least significant byte first.
    for (std::size_t i = 0; i < mots.size(); ++i) mots[i] = MotDe(graine + 4 * i);
    SemerSansVerrou(mots.data(), 255);
    explicit_bzero(graine, sizeof graine);
    explicit_bzero(mots.data(), sizeof(u32) * mots.size());
    // Set only after the pool is full, so a later Aleatoire does not seed again.
    g_reserve.etat = 1;
}

// ---- Primality helpers ----

// A base 1 < a < n, of a random length below that of n (n odd, at least 3).
void TirerBase(int bitsN, TCALCUL& a) {
    // For n = 3 (2 bits) the only base strictly between 1 and n is 2.
    if (bitsN <= 2) {
        DepuisEntier(2, a);
        return;
    }
    // The length runs from 2 to bitsN - 1, and Aleatoire sets its top bit, so 2 <= a < 2^(bitsN-1)
    // <= n; for a 10-bit n, a has 2 to 9 bits.
    Aleatoire(2 + static_cast<int>(AleatoireBorne(static_cast<u32>(bitsN - 2))), a);
}

bool EstUn(const TCALCUL& a) {
    return Lg(a) == 1 && a.W[1] == 1;
}

// N odd and greater than 1.
bool Testable(const TCALCUL& n) {
    // Rejects 0, 1 and every even number.
    return EstImpair(n) && NombreDeBits(n) >= 2;
}

const TCALCUL& Un() {
    static const TCALCUL un = [] {
        TCALCUL u;
        DepuisEntier(1, u);
        return u;
    }();
    return un;
}

struct Crible {
    std::vector<u32> premiers;
    struct Groupe {
        u32 produit;
        int debut, fin;
    };
    std::vector<Groupe> groupes;
};

const Crible& LeCrible() {
    static const Crible c = [] {
        Crible r;
        // Sieves odd numbers 3 to 2 047; starting at i*i with step 2i marks only odd multiples.
        constexpr int MAX = 2048;
        std::vector<bool> compose(MAX, false);
        for (int i = 3; i < MAX; i += 2) {
            if (compose[static_cast<std::size_t>(i)]) continue;
            r.premiers.push_back(static_cast<u32>(i));
            for (int j = i * i; j < MAX; j += 2 * i) compose[static_cast<std::size_t>(j)] = true;
        }
        // Several primes per 32-bit product, so one pass over the number serves them all.
        int i = 0;
        const int n = static_cast<int>(r.premiers.size());
        while (i < n) {
            u64 prod = 1;
            int debut = i;
            // Packs consecutive primes greedily while the product fits 32 bits: 3*5*...*29 = 3 234
            // 846 615 fits, times 31 does not, so the first group is 3 to 29. A single prime
            // always fits, so no group is empty.
            while (i < n && prod * r.premiers[static_cast<std::size_t>(i)] <= 0xFFFFFFFFu) {
                prod *= r.premiers[static_cast<std::size_t>(i)];
                ++i;
            }
            // debut and fin delimit a half-open range of premiers.
            r.groupes.push_back({static_cast<u32>(prod), debut, i});
        }
        return r;
    }();
    return c;
}

bool PasseTests(const TCALCUL& n, int ss, int l, int rm) {
    // Runs Solovay-Strassen, Lehmann, then Rabin-Miller, skipping a count of 0; the first failure
    // ends it.
    if (ss > 0 && !SolovayStrassen(n, ss)) return false;
    if (l > 0 && !Lehmann(n, l)) return false;
    if (rm > 0 && !RabinMiller(n, rm)) return false;
    return true;
}

bool Accepte(const TCALCUL& n, int ss, int l, int rm) {
    // Cheapest filters first, so most composites never reach an exponentiation.
    return DivisionsEssai(n) && CribleRapide(n) && PasseTests(n, ss, l, rm);
}

bool Abandonne(const TAbandon& abandon) {
    // An empty function never abandons.
    return abandon && abandon();
}

}  // namespace

// ---- Random numbers ----

void SemerAleatoire(TCALCUL& graine) {
    std::lock_guard<std::mutex> g(g_mutexReserve);
    // At most 255 words, so the length word plus the seed fit the 256-word pool; only words 0 to n
    // are cleared.
    int n = static_cast<int>(std::min<u32>(graine.W[0], 255));
    SemerSansVerrou(graine.W + 1, n);
    explicit_bzero(graine.W, sizeof(u32) * static_cast<std::size_t>(n + 1));
    g_reserve.etat = 2;
}

int EtatAleatoire() {
    std::lock_guard<std::mutex> g(g_mutexReserve);
    return g_reserve.etat;
}

void OublierAleatoire() {
    std::lock_guard<std::mutex> g(g_mutexReserve);
    explicit_bzero(g_reserve.pool.data(), sizeof(u32) * g_reserve.pool.size());
    g_reserve.etat = 0;
    g_reserve.cle = 0;
    g_reserve.retour = 0;
}

void Aleatoire(int k, TCALCUL& r) {
    if (k < 1) {
        Zero(r);
        return;
    }
    k = std::min(k, TCALCUL_BITS);
    std::lock_guard<std::mutex> g(g_mutexReserve);
    if (g_reserve.etat == 0) SemerDepuisSystemeSansVerrou();
    auto& p = g_reserve.pool;
    int& cle = g_reserve.cle;
    int& retour = g_reserve.retour;
    // Each AES block yields two output words, so the loop runs (nw + 1) / 2 times; k = 64 gives nw
    // = 2 and one block.
    const int nw = (k + 31) / 32;
    OCTET bloc[16], clef[16], clair[16], chiffre[16];
    // The chaining block starts from r's current words 1 to 4; each block then replaces its first
    // 8 bytes with the first half of the ciphertext.
    VersOctets(r.W + 1, bloc);
    for (int w = 0; w < nw; w += 2) {
        if (cle > 252) cle = 0;
        VersOctets(p.data() + cle, clef);
        // The plaintext group is the four words after the key group, wrapping to word 0 after 252.
        int suite = cle + 4 > 252 ? 0 : cle + 4;
        VersOctets(p.data() + suite, clair);
        for (int i = 0; i < 16; ++i) clair[i] ^= bloc[i];
        Aes128(clef, clair, chiffre);
        std::copy(chiffre, chiffre + 8, bloc);
        // The first half of the ciphertext goes back into the pool, the second half to r, so
        // output words are not stored in the pool.
        p[static_cast<std::size_t>(retour)] = MotDe(chiffre);
        p[static_cast<std::size_t>(retour + 1)] = MotDe(chiffre + 4);
        r.W[1 + w] = MotDe(chiffre + 8);
        // With an odd nw the last block supplies only one word.
        if (w + 1 < nw) r.W[2 + w] = MotDe(chiffre + 12);
        cle += 8;
        if (cle > 252) cle = 0;
        retour += 2;
        if (retour > 254) retour = 0;
    }
    u32& haut = r.W[nw];
    // Setting bit 31 then shifting places the top bit at k - 1: k = 70 gives nw = 3 and a shift of
    // 26, leaving bit 5 of word 3 (bit 69) set and the bits above it clear.
    haut |= 0x80000000u;
    if (k % 32 != 0) haut >>= 32 - k % 32;
    r.W[0] = static_cast<u32>(nw);
    explicit_bzero(bloc, sizeof bloc);
    explicit_bzero(clef, sizeof clef);
    explicit_bzero(clair, sizeof clair);
    explicit_bzero(chiffre, sizeof chiffre);
}

std::uint32_t AleatoireBorne(std::uint32_t n) {
    if (n < 2) return 0;
    TCALCUL t;
    Aleatoire(64, t);
    // Reduces the low 32-bit word of a 64-bit draw modulo n.
    u32 v = t.W[1] % n;
    Effacer(t);
    return v;
}

// ---- Primality tests ----

bool DivisionsEssai(const TCALCUL& n) {
    static constexpr u32 PETITS[] = {3,  5,  7,  11, 13, 17, 19, 23, 31,
                                     37, 41, 43, 47, 59, 61, 67, 71, 73};
    const int nn = Lg(n);
    // Zero and every even number fail.
    if (nn == 0 || (n.W[1] & 1) == 0) return false;
    for (u32 d : PETITS) {
        // The list is increasing, so this stops once a divisor reaches the number itself: n = 7
        // passes 3 and 5, then stops at 7 and is accepted.
        if (nn == 1 && n.W[1] <= d) break;
        u64 reste = 0;
        // Remainder by Horner's rule from the top word; reste < d keeps the shift within 64 bits.
        for (int i = nn; i >= 1; --i) reste = ((reste << 32) | n.W[i]) % d;
        if (reste == 0) return false;
    }
    return true;
}

bool CribleRapide(const TCALCUL& n, bool sur) {
    // Small numbers could be one of the sieve's primes (or twice one plus one): let them by.
    if (NombreDeBits(n) <= 12) return true;
    const int nn = Lg(n);
    const Crible& c = LeCrible();
    for (const auto& g : c.groupes) {
        u64 reste = 0;
        // Each prime of the group divides its product, so the remainder modulo the product,
        // reduced by a prime, equals n modulo that prime.
        for (int i = nn; i >= 1; --i) reste = ((reste << 32) | n.W[i]) % g.produit;
        for (int j = g.debut; j < g.fin; ++j) {
            u64 r = reste % c.premiers[static_cast<std::size_t>(j)];
            // For odd n and an odd prime q, q divides (n - 1) / 2 exactly when n leaves remainder
            // 1.
            if (r == 0 || (sur && r == 1)) return false;
        }
    }
    return true;
}

bool SolovayStrassen(const TCALCUL& n, int tours) {
    if (!Testable(n)) return false;
    const int bits = NombreDeBits(n);
    TCALCUL n1, h, a, x, g;
    Soustraire(n, Un(), n1);
    h = n1;
    DecalerDroite(h, 1);
    // Testable has made n odd, which the Montgomery reduction needs.
    Montgomery mont(n.W + 1, Lg(n));
    for (int t = 0; t < tours; ++t) {
        TirerBase(bits, a);
        Pgcd(a, n, g);
        // A common factor above 1 proves n composite.
        if (!EstUn(g)) return false;
        mont.Expo(a, h, x);
        int j = Jacobi(a, n);
        // Euler's criterion: a^((n-1)/2) must equal the Jacobi symbol modulo n; 0 cannot occur
        // after the gcd check.
        if (!((j == 1 && EstUn(x)) || (j == -1 && Egal(x, n1)))) return false;
    }
    return true;
}

bool Lehmann(const TCALCUL& n, int tours) {
    if (!Testable(n)) return false;
    const int bits = NombreDeBits(n);
    TCALCUL n1, h, a, x;
    Soustraire(n, Un(), n1);
    h = n1;
    DecalerDroite(h, 1);
    Montgomery mont(n.W + 1, Lg(n));
    // Every x must be 1 or -1 (a square root of 1 other than these gives a composite away),
    // and -1 must come at least once: for a prime it does for half the bases, while some
    // Carmichael numbers give 1 for every base.
    bool moinsUn = false;
    for (int t = 0; t < tours; ++t) {
        TirerBase(bits, a);
        mont.Expo(a, h, x);
        if (Egal(x, n1)) {
            moinsUn = true;
        } else if (!EstUn(x)) {
            return false;
        }
    }
    // With no rounds asked, nothing is tested and n is accepted.
    return moinsUn || tours <= 0;
}

bool RabinMiller(const TCALCUL& n, int tours) {
    if (!Testable(n)) return false;
    const int bits = NombreDeBits(n);
    TCALCUL n1, d, a, x, deux;
    Soustraire(n, Un(), n1);
    d = n1;
    int s = 0;
    // Writes n - 1 = 2^s d with d odd: n = 13 gives d = 3, s = 2.
    while (!EstImpair(d)) {
        DecalerDroite(d, 1);
        ++s;
    }
    DepuisEntier(2, deux);
    Montgomery mont(n.W + 1, Lg(n));
    for (int t = 0; t < tours; ++t) {
        TirerBase(bits, a);
        mont.Expo(a, d, x);
        // A start at 1 or -1 says nothing about n; the next base is tried.
        if (EstUn(x) || Egal(x, n1)) continue;
        bool temoin = true;
        // Up to s - 1 squarings; reaching -1 clears the witness, while reaching 1 first means a
        // square root of 1 other than 1 and -1, so n is composite.
        for (int i = 1; i < s; ++i) {
            mont.Expo(x, deux, x);
            if (Egal(x, n1)) {
                temoin = false;
                break;
            }
            if (EstUn(x)) break;
        }
        if (temoin) return false;
    }
    return true;
}

// ---- Prime searches ----

bool GenererPremier(int k, int toursSS, int toursL, int toursRM, TCALCUL& p,
                    const TAbandon& abandon) {
    if (k < 2) {
        Zero(p);
        return false;
    }
    k = std::min(k, TCALCUL_BITS);
    toursSS = std::max(toursSS, 0);
    toursL = std::max(toursL, 0);
    toursRM = std::max(toursRM, 0);
    // With no count given, 10 Rabin-Miller rounds are used.
    if (toursSS == 0 && toursL == 0 && toursRM == 0) toursRM = 10;
    for (;;) {
        if (Abandonne(abandon)) {
            Zero(p);
            return false;
        }
        Aleatoire(k, p);
        // Forcing the low bit keeps k bits, as Aleatoire already set bit k - 1.
        p.W[1] |= 1;
        if (Accepte(p, toursSS, toursL, toursRM)) return true;
    }
}

bool GenererPremierFort(int k, int toursSS, int toursL, int toursRM, TCALCUL& p,
                        const TAbandon& abandon, const TCritere& critere) {
    Zero(p);
    if (k < 256) return false;
    k = std::min(k, TCALCUL_BITS);
    toursSS = std::max(toursSS, 0);
    toursL = std::max(toursL, 0);
    // At least 50 Rabin-Miller rounds, also for the auxiliary primes s, t and r.
    toursRM = std::max(toursRM, 50);
    TCALCUL s, t, j, r, x, p0, rs2, i, tmp;
    TCALCUL deux;
    DepuisEntier(2, deux);
    auto Efface = [&] {
        for (TCALCUL* v : {&s, &t, &j, &r, &x, &p0, &rs2, &i, &tmp}) Effacer(*v);
    };
    // With a criterion the caller may ask for what these auxiliary primes cannot give:
    // a few fresh starts, then give up.
    const int departsMax = critere ? 8 : 0;
    const int essaisMax = critere ? 4096 : 100 * k;
    // Without a criterion departsMax is 0 and the loop ends only on success or abandon.
    for (int depart = 0; departsMax == 0 || depart < departsMax; ++depart) {
        // Auxiliary primes s and t.
        const u32 ecart = k >= 300 ? 30 : 5;
        // Auxiliary lengths are 100 to 104 bits, or 100 to 129 when k >= 300.
        const int ls = 100 + static_cast<int>(AleatoireBorne(ecart));
        const int lt = 100 + static_cast<int>(AleatoireBorne(ecart));
        if (!GenererPremier(ls, toursSS, toursL, toursRM, s, abandon) ||
            !GenererPremier(lt, toursSS, toursL, toursRM, t, abandon)) {
            break;
        }
        // r = 2 j t + 1, prime.
        const int lj = std::max((k - ls - lt) / 2, 2);
        bool abandonne = false;
        for (;;) {
            if (Abandonne(abandon)) {
                abandonne = true;
                break;
            }
            Aleatoire(lj, j);
            Multiplier(j, t, r);
            DecalerGauche(r, 1);
            Additionner(r, Un(), r);
            if (Accepte(r, toursSS, toursL, toursRM)) break;
        }
        if (abandonne) break;
        // p0 = 2 (s^(r-2) mod r) s - 1: 1 modulo r and -1 modulo s.
        Soustraire(r, deux, tmp);
        // For prime r not dividing s, s^(r-2) is the inverse of s modulo r, so x s = 1 modulo r; x
        // = 0 means r divides s and a fresh start follows.
        ExpoModulaire(s, tmp, r, x);
        if (EstZero(x)) continue;
        Multiplier(x, s, p0);
        DecalerGauche(p0, 1);
        Soustraire(p0, Un(), p0);
        Multiplier(r, s, rs2);
        DecalerGauche(rs2, 1);
        // li makes i * 2rs stay below about 2^k; candidates not of exactly k bits are dropped
        // below.
        const int li = k - NombreDeBits(rs2) + 1;
        if (li < 2) continue;
        // p = p0 + i 2 r s, of exactly k bits. i is uniform below 2^li, so that the k-bit
        // candidates spread over the whole range rather than near its bottom.
        for (int essai = 0; essai < essaisMax; ++essai) {
            if (Abandonne(abandon)) {
                abandonne = true;
                break;
            }
            // Draws li + 1 bits (bit li set) then clears bit li, leaving a value below 2^li; Poser
            // then drops the zero top words.
            Aleatoire(li + 1, i);
            i.W[1 + li / 32] &= ~(1u << (li % 32));
            Poser(i, i.W + 1, static_cast<int>(i.W[0]));
            Multiplier(i, rs2, tmp);
            if (!Additionner(p0, tmp, p) || NombreDeBits(p) != k) continue;
            // The criterion is checked before the costly primality tests.
            if (critere && !critere(p)) continue;
            if (Accepte(p, toursSS, toursL, toursRM)) {
                Efface();
                return true;
            }
        }
        // Running out of tries starts again with new s and t.
        if (abandonne) break;
    }
    Efface();
    Zero(p);
    return false;
}

bool Difference100Bits(const TCALCUL& a, const TCALCUL& b) {
    TCALCUL x = a, y = b;
    for (TCALCUL* v : {&x, &y}) {
        int bits = NombreDeBits(*v);
        if (bits >= 100) {
            // Both become values of at most 100 bits (bit 99 set unless zero), so equality
            // compares exactly the leading 100 bits.
            DecalerDroite(*v, bits - 100);
        } else {
            DecalerGauche(*v, 100 - bits);
        }
    }
    bool difference = !Egal(x, y);
    Effacer(x);
    Effacer(y);
    return difference;
}
