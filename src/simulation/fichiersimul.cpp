// SPDX-License-Identifier: GPL-3.0-or-later
#include "simulation/fichiersimul.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "model/contextes.h"
#include "model/fichiers.h"
#include "simulation/cyclesimul.h"

#include "model/octets.h"

namespace {

// Reads and writes a 32-bit little-endian word at byte offset p with no bounds check, so callers
// first make sure the vector is long enough, as each decoder's size test does.
std::uint32_t Lit32(const std::vector<OCTET>& o, std::size_t p) { return Lit32LE(o.data() + p); }

void Ecrit32(std::vector<OCTET>& o, std::size_t p, std::uint32_t v) { Ecrit32LE(o.data() + p, v); }

template <std::size_t N>
void LitBloc(const std::vector<OCTET>& o, std::size_t p, std::array<OCTET, N>& a) {
    std::copy(o.begin() + static_cast<std::ptrdiff_t>(p),
              o.begin() + static_cast<std::ptrdiff_t>(p + N), a.begin());
}

template <std::size_t N>
void EcritBloc(std::vector<OCTET>& o, std::size_t p, const std::array<OCTET, N>& a) {
    std::copy(a.begin(), a.end(), o.begin() + static_cast<std::ptrdiff_t>(p));
}

// The result is eight 32-bit words, 32 bytes: in the M4 layout, starting at 1292 it covers 1292 to
// 1323, and SW2 follows at 1324.
void LitResultat(const std::vector<OCTET>& o, std::size_t p, std::array<std::uint32_t, 8>& r) {
    for (std::size_t i = 0; i < r.size(); ++i) r[i] = Lit32(o, p + 4 * i);
}

void EcritResultat(std::vector<OCTET>& o, std::size_t p, const std::array<std::uint32_t, 8>& r) {
    for (std::size_t i = 0; i < r.size(); ++i) Ecrit32(o, p + 4 * i, r[i]);
}

// A capture over an existing card goes through the card's cycle, so that it waits for an
// exchange in progress, keeps the card's links and is refused on a read-only card.
bool EcrireImageCapturee(const std::string& chemin, const std::vector<OCTET>& octets) {
    // lstat, not stat: a link is not a regular file here, so when the cycle cannot open it the
    // fallback write is refused instead of replacing the link; a path lstat cannot see is simply
    // created.
    struct stat st {};
    if (::lstat(chemin.c_str(), &st) != 0) return EcrireFichierAtomique(chemin, octets);
    CYCLE_SIMUL cycle(chemin);
    if (cycle.ETAT() == CYCLE_SIMUL::OUVERT) return cycle.Ecrit(octets);
    return cycle.ETAT() != CYCLE_SIMUL::LECTURE_SEULE && S_ISREG(st.st_mode) &&
           EcrireFichierAtomique(chemin, octets);
}

}  // namespace

// Reads the whole file without any lock, in 8 KiB chunks, retrying reads cut by a signal; a read
// error empties the vector so no partial file is returned, and anything but a regular file is
// refused.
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

// Fixed offsets of the M4 layout, all guarded by the size test; SW2 comes before SW1 here, the
// reverse of the M9 layout.
bool DecodeImageM4(const std::vector<OCTET>& o, IMAGE_M4& im) {
    if (o.size() < TAILLE_IMAGE_M4) return false;
    im.TYPE = o[0];
    im.MODELE = o[1];
    LitBloc(o, 2, im.MEMOIRE);
    im.SOUS_TENSION = o[1283];
    im.MUET = o[1284];
    im.CLE_OK = o[1285];
    im.ACCES = o[1286];
    im.PRESENTATION = o[1287];
    im.RESULTAT_DISPO = o[1288];
    LitBloc(o, 1289, im.RESERVE1);
    LitResultat(o, 1292, im.RESULTAT);
    im.SW2 = o[1324];
    im.SW1 = o[1325];
    LitBloc(o, 1326, im.RESERVE2);
    return true;
}

void EncodeImageM4(const IMAGE_M4& im, std::vector<OCTET>& o) {
    // Only grows the vector to the image size: bytes past it in a longer vector, such as one read
    // from a card file, are kept as they were.
    if (o.size() < TAILLE_IMAGE_M4) o.resize(TAILLE_IMAGE_M4, 0);
    o[0] = im.TYPE;
    o[1] = im.MODELE;
    EcritBloc(o, 2, im.MEMOIRE);
    o[1283] = im.SOUS_TENSION;
    o[1284] = im.MUET;
    o[1285] = im.CLE_OK;
    o[1286] = im.ACCES;
    o[1287] = im.PRESENTATION;
    o[1288] = im.RESULTAT_DISPO;
    EcritBloc(o, 1289, im.RESERVE1);
    EcritResultat(o, 1292, im.RESULTAT);
    o[1324] = im.SW2;
    o[1325] = im.SW1;
    EcritBloc(o, 1326, im.RESERVE2);
}

bool DecodeImageM9(const std::vector<OCTET>& o, IMAGE_M9& im) {
    if (o.size() < TAILLE_IMAGE_M9) return false;
    im.TYPE = o[0];
    im.MODELE = o[1];
    LitBloc(o, 2, im.MEMOIRE);
    im.SOUS_TENSION = o[8431];
    im.MUET = o[8432];
    im.CLE_OK = o[8433];
    im.ACCES = o[8434];
    im.RESERVE1 = o[8435];
    // PRESENTATION is a 32-bit word in this layout, where the M4 layout keeps a single byte.
    im.PRESENTATION = Lit32(o, 8436);
    im.RESULTAT_DISPO = o[8440];
    LitBloc(o, 8441, im.RESERVE2);
    LitResultat(o, 8444, im.RESULTAT);
    im.ADFIN = Lit32(o, 8476);
    im.APRES_RESET = o[8480];
    im.SW1 = o[8481];
    im.SW2 = o[8482];
    im.RESERVE3 = o[8483];
    return true;
}

void EncodeImageM9(const IMAGE_M9& im, std::vector<OCTET>& o) {
    if (o.size() < TAILLE_IMAGE_M9) o.resize(TAILLE_IMAGE_M9, 0);
    o[0] = im.TYPE;
    o[1] = im.MODELE;
    EcritBloc(o, 2, im.MEMOIRE);
    o[8431] = im.SOUS_TENSION;
    o[8432] = im.MUET;
    o[8433] = im.CLE_OK;
    o[8434] = im.ACCES;
    o[8435] = im.RESERVE1;
    Ecrit32(o, 8436, im.PRESENTATION);
    o[8440] = im.RESULTAT_DISPO;
    EcritBloc(o, 8441, im.RESERVE2);
    EcritResultat(o, 8444, im.RESULTAT);
    Ecrit32(o, 8476, im.ADFIN);
    o[8480] = im.APRES_RESET;
    o[8481] = im.SW1;
    o[8482] = im.SW2;
    o[8483] = im.RESERVE3;
}

// Fields are filled even when it returns false. The size test keeps the subtraction from wrapping;
// the header is refused when N exceeds MAX_DONNEES_ISO or fewer than N bytes follow it, for
// example 10 data bytes with N = 12.
bool DecodeEnteteISO(const std::vector<OCTET>& o, ENTETE_ISO& e) {
    if (o.size() < TAILLE_ENTETE_ISO) return false;
    e.TYPE = o[0];
    std::copy(o.begin() + 1, o.begin() + 4, e.RESERVE1.begin());
    e.N = Lit32(o, 4);
    e.RESERVE2 = o[8];
    e.SOUS_TENSION = o[9];
    e.RESERVE3 = o[10];
    e.SW2 = o[11];
    e.SW1 = o[12];
    std::copy(o.begin() + 13, o.begin() + 16, e.RESERVE4.begin());
    return e.N <= MAX_DONNEES_ISO && o.size() - TAILLE_ENTETE_ISO >= e.N;
}

void EncodeEnteteISO(const ENTETE_ISO& e, std::vector<OCTET>& o) {
    if (o.size() < TAILLE_ENTETE_ISO) o.resize(TAILLE_ENTETE_ISO, 0);
    o[0] = e.TYPE;
    std::copy(e.RESERVE1.begin(), e.RESERVE1.end(), o.begin() + 1);
    Ecrit32(o, 4, e.N);
    o[8] = e.RESERVE2;
    o[9] = e.SOUS_TENSION;
    o[10] = e.RESERVE3;
    o[11] = e.SW2;
    o[12] = e.SW1;
    std::copy(e.RESERVE4.begin(), e.RESERVE4.end(), o.begin() + 13);
}

// One mutex for this process, taken around each cycle opened here so its threads take turns; other
// programs are kept out by the file lock inside CYCLE_SIMUL.
std::mutex& VerrouSimulation() {
    static std::mutex verrou;
    return verrou;
}

// Only the bytes are copied out while the locks are held; decoding and filling the context happen
// after both are released. Types other than M4 or B4B0 are refused, and every element of the
// context's MEM is set to 0xFFFF.
bool ImporterSimulM4(int CTX) {
    PCONTEXTE_CARTE c = Contexte(CTX);
    if (c == nullptr || c->PT_M4() == nullptr) return false;
    std::vector<OCTET> octets;
    IMAGE_M4 im;
    {
        // A shared lock: never a half-written image from another program's exchange.
        std::lock_guard<std::mutex> garde(VerrouSimulation());
        CYCLE_SIMUL cycle(c->NOMSIMUL, false);
        // With ecriture false the write-bit check is skipped, so a card nobody may write still
        // imports; an unreadable one stops here.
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

// STATUS starts at ST_SIMUL_ECRITURE, so a missing context and a failed write both report it; it
// becomes 0 only when the write succeeds. The image is encoded before the mutex is taken, which
// then covers only the file work.
void CaptureSimulM4(int CTX, const std::string& chemin, std::int32_t& STATUS) {
    STATUS = ST_SIMUL_ECRITURE;
    PCONTEXTE_CARTE c = Contexte(CTX);
    if (c == nullptr || c->PT_M4() == nullptr) return;
    IMAGE_M4 im;  // every state byte 0
    // The type is taken from the context whatever its value, while the import takes back only M4
    // or B4B0.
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
    // Unlike the M4 capture, the end address is carried over and SW1 SW2 are set to 90 00.
    im.ADFIN = c->PT_M9()->ADFINM9;
    std::copy(c->PT_M9()->TRANSTAB.begin(), c->PT_M9()->TRANSTAB.end(), im.MEMOIRE.begin());
    im.SW1 = 0x90;
    im.SW2 = 0x00;
    std::vector<OCTET> octets;
    EncodeImageM9(im, octets);
    std::lock_guard<std::mutex> garde(VerrouSimulation());
    if (EcrireImageCapturee(chemin, octets)) STATUS = 0;
}
