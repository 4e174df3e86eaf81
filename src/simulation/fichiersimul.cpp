// SPDX-License-Identifier: GPL-3.0-or-later
#include "simulation/fichiersimul.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <type_traits>

#include "model/contextes.h"
#include "model/fichiers.h"
#include "simulation/cyclesimul.h"

#include "model/octets.h"

namespace {

// Each record of a .SIM file is one list of fields, in file order; the same list drives
// reading and writing, so that an offset cannot differ between the two.
template <class Image, class Op>
constexpr void ChampsImage(Image& im, Op&& op) {
    if constexpr (std::is_same_v<std::remove_const_t<Image>, IMAGE_M4>) {
        op(im.TYPE), op(im.MODELE), op(im.MEMOIRE), op(im.SOUS_TENSION), op(im.MUET),
            op(im.CLE_OK), op(im.ACCES), op(im.PRESENTATION), op(im.RESULTAT_DISPO),
            op(im.RESERVE1), op(im.RESULTAT), op(im.SW2), op(im.SW1), op(im.RESERVE2);
    } else if constexpr (std::is_same_v<std::remove_const_t<Image>, IMAGE_M9>) {
        op(im.TYPE), op(im.MODELE), op(im.MEMOIRE), op(im.SOUS_TENSION), op(im.MUET),
            op(im.CLE_OK), op(im.ACCES), op(im.RESERVE1), op(im.PRESENTATION),
            op(im.RESULTAT_DISPO), op(im.RESERVE2), op(im.RESULTAT), op(im.ADFIN),
            op(im.APRES_RESET), op(im.SW1), op(im.SW2), op(im.RESERVE3);
    } else {
        static_assert(std::is_same_v<std::remove_const_t<Image>, ENTETE_ISO>);
        op(im.TYPE), op(im.RESERVE1), op(im.N), op(im.RESERVE2), op(im.SOUS_TENSION),
            op(im.RESERVE3), op(im.SW2), op(im.SW1), op(im.RESERVE4);
    }
}

// Bytes a field takes in the file: bytes as they are, 32-bit words little-endian.
constexpr std::size_t TailleChamp(OCTET) { return 1; }
constexpr std::size_t TailleChamp(std::uint32_t) { return 4; }
template <class T, std::size_t N>
constexpr std::size_t TailleChamp(const std::array<T, N>&) { return N * TailleChamp(T{}); }

template <class Image>
constexpr std::size_t TailleImage() {
    Image im{};
    std::size_t n = 0;
    ChampsImage(im, [&n](const auto& champ) { n += TailleChamp(champ); });
    return n;
}
static_assert(TailleImage<IMAGE_M4>() == TAILLE_IMAGE_M4);
static_assert(TailleImage<IMAGE_M9>() == TAILLE_IMAGE_M9);
static_assert(TailleImage<ENTETE_ISO>() == TAILLE_ENTETE_ISO);

struct Lecteur {
    const OCTET* p;
    void operator()(OCTET& v) { v = *p++; }
    void operator()(std::uint32_t& v) {
        v = Lit32LE(p);
        p += 4;
    }
    template <class T, std::size_t N>
    void operator()(std::array<T, N>& a) {
        for (T& v : a) (*this)(v);
    }
};

struct Ecrivain {
    OCTET* p;
    void operator()(OCTET v) { *p++ = v; }
    void operator()(std::uint32_t v) {
        Ecrit32LE(p, v);
        p += 4;
    }
    template <class T, std::size_t N>
    void operator()(const std::array<T, N>& a) {
        for (const T& v : a) (*this)(v);
    }
};

template <class Image>
bool DecodeChamps(const std::vector<OCTET>& o, Image& im) {
    if (o.size() < TailleImage<Image>()) return false;
    ChampsImage(im, Lecteur{o.data()});
    return true;
}

template <class Image>
void EncodeChamps(const Image& im, std::vector<OCTET>& o) {
    if (o.size() < TailleImage<Image>()) o.resize(TailleImage<Image>(), 0);
    ChampsImage(im, Ecrivain{o.data()});
}

// A capture over an existing card goes through the card's cycle, so that it waits for an
// exchange in progress, keeps the card's links and is refused on a read-only card.
bool EcrireImageCapturee(const std::string& chemin, const std::vector<OCTET>& octets) {
    struct stat st {};
    if (::lstat(chemin.c_str(), &st) != 0) return EcrireFichierAtomique(chemin, octets);
    CYCLE_SIMUL cycle(chemin);
    if (cycle.ETAT() == CYCLE_SIMUL::OUVERT) return cycle.Ecrit(octets);
    return cycle.ETAT() != CYCLE_SIMUL::LECTURE_SEULE && S_ISREG(st.st_mode) &&
           EcrireFichierAtomique(chemin, octets);
}

}  // namespace

bool LireFichierOctets(const std::string& chemin, std::vector<OCTET>& octets) {
    octets.clear();
    int fd = ::open(chemin.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
    OCTET tampon[8192];
    bool ok = true;
    for (;;) {
        ssize_t n = ::read(fd, tampon, sizeof tampon);
        if (n < 0) {
            if (errno == EINTR) continue;
            ok = false;
            break;
        }
        if (n == 0) break;
        octets.insert(octets.end(), tampon, tampon + n);
    }
    ::close(fd);
    if (!ok) octets.clear();
    return ok;
}

bool EcrireFichierAtomique(const std::string& chemin, const std::vector<OCTET>& octets) {
    return EcrireFichierAtomique(chemin, octets.data(), octets.size());
}

bool DecodeImageM4(const std::vector<OCTET>& o, IMAGE_M4& im) { return DecodeChamps(o, im); }

void EncodeImageM4(const IMAGE_M4& im, std::vector<OCTET>& o) { EncodeChamps(im, o); }

bool DecodeImageM9(const std::vector<OCTET>& o, IMAGE_M9& im) { return DecodeChamps(o, im); }

void EncodeImageM9(const IMAGE_M9& im, std::vector<OCTET>& o) { EncodeChamps(im, o); }

bool DecodeEnteteISO(const std::vector<OCTET>& o, ENTETE_ISO& e) {
    return DecodeChamps(o, e) && e.N <= MAX_DONNEES_ISO && o.size() - TAILLE_ENTETE_ISO >= e.N;
}

void EncodeEnteteISO(const ENTETE_ISO& e, std::vector<OCTET>& o) { EncodeChamps(e, o); }

std::mutex& VerrouSimulation() {
    static std::mutex verrou;
    return verrou;
}

bool ImporterSimulM4(int CTX) {
    PCONTEXTE_CARTE c = Contexte(CTX);
    if (c == nullptr || c->PT_M4() == nullptr) return false;
    std::vector<OCTET> octets;
    IMAGE_M4 im;
    {
        // A shared lock: never a half-written image from another program's exchange.
        std::lock_guard<std::mutex> garde(VerrouSimulation());
        CYCLE_SIMUL cycle(c->NOMSIMUL, false);
        if (cycle.ETAT() != CYCLE_SIMUL::OUVERT) return false;
        octets = cycle.Octets();
    }
    if (!DecodeImageM4(octets, im) || (im.TYPE != M4 && im.TYPE != B4B0)) return false;
    CONTEXTE_M4& m = *c->PT_M4();
    std::copy(im.MEMOIRE.begin(), im.MEMOIRE.end(), m.TRANSTAB.begin());
    m.MEM.fill(0xFFFF);
    m.MCE = im.MODELE;
    m.MCF = 4;
    return true;
}

bool ImporterSimulM9(int CTX) {
    PCONTEXTE_CARTE c = Contexte(CTX);
    if (c == nullptr || c->PT_M9() == nullptr) return false;
    std::vector<OCTET> octets;
    IMAGE_M9 im;
    {
        // A shared lock: never a half-written image from another program's exchange.
        std::lock_guard<std::mutex> garde(VerrouSimulation());
        CYCLE_SIMUL cycle(c->NOMSIMUL, false);
        if (cycle.ETAT() != CYCLE_SIMUL::OUVERT) return false;
        octets = cycle.Octets();
    }
    if (!DecodeImageM9(octets, im) || im.TYPE != M9) return false;
    CONTEXTE_M9& m = *c->PT_M9();
    std::copy(im.MEMOIRE.begin(), im.MEMOIRE.end(), m.TRANSTAB.begin());
    m.MEM.fill(0xFFFF);
    m.MCE = im.MODELE;
    m.MCF = 9;
    return true;
}

void CaptureSimulM4(int CTX, const std::string& chemin, std::int32_t& STATUS) {
    STATUS = ST_SIMUL_ECRITURE;
    PCONTEXTE_CARTE c = Contexte(CTX);
    if (c == nullptr || c->PT_M4() == nullptr) return;
    IMAGE_M4 im;  // every state byte 0
    im.TYPE = c->CARTE;
    im.MODELE = c->PT_M4()->MCE;
    std::copy(c->PT_M4()->TRANSTAB.begin(), c->PT_M4()->TRANSTAB.end(), im.MEMOIRE.begin());
    std::vector<OCTET> octets;
    EncodeImageM4(im, octets);
    std::lock_guard<std::mutex> garde(VerrouSimulation());
    if (EcrireImageCapturee(chemin, octets)) STATUS = 0;
}

void CaptureSimulM9(int CTX, const std::string& chemin, std::int32_t& STATUS) {
    STATUS = ST_SIMUL_ECRITURE;
    PCONTEXTE_CARTE c = Contexte(CTX);
    if (c == nullptr || c->PT_M9() == nullptr) return;
    IMAGE_M9 im;
    im.TYPE = c->CARTE;
    im.MODELE = c->PT_M9()->MCE;
    im.ADFIN = c->PT_M9()->ADFINM9;
    std::copy(c->PT_M9()->TRANSTAB.begin(), c->PT_M9()->TRANSTAB.end(), im.MEMOIRE.begin());
    im.SW1 = 0x90;
    im.SW2 = 0x00;
    std::vector<OCTET> octets;
    EncodeImageM9(im, octets);
    std::lock_guard<std::mutex> garde(VerrouSimulation());
    if (EcrireImageCapturee(chemin, octets)) STATUS = 0;
}
