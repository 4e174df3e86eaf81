// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/configuration.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "model/contextes.h"
#include "model/fichiers.h"
#include "model/fichiertrace.h"
#include "model/octets.h"
#include "model/statuts.h"
#include "model/texte.h"

namespace fs = std::filesystem;

namespace {

// The one record of the run: Configuration() and ConfigurationModifiable() hand it out,
// ChargeConfiguration fills it, and every writer below turns it into an image through
// ImageConfiguration.
CONFIGURATION g_configuration;
// Empty means no language is forced. ChargeConfiguration sets it, SauveConfiguration and
// EcritConfigurationConservee write it in place of LANGUE, and OublieLangueForcee clears it.
std::string g_langueSauvee;  // the configured language while a run forces another one

// readlink writes no terminator, so the count it returns sizes the string. The result keeps
// everything up to and including the last '/': "/opt/q/bin/quibo" gives "/opt/q/bin/". A failed
// read, or a path with no '/', gives "./".
std::string DossierExecutable() {
    char chemin[PATH_MAX];
    ssize_t n = ::readlink("/proc/self/exe", chemin, sizeof chemin - 1);
    if (n <= 0) return "./";
    std::string s(chemin, static_cast<std::size_t>(n));
    auto pos = s.rfind('/');
    return pos == std::string::npos ? std::string("./") : s.substr(0, pos + 1);
}

// A function-local static, computed on the first call only; DefinitDossierProgramme overwrites it
// afterwards.
std::string& DossierProgrammeMutable() {
    static std::string dossier = DossierExecutable();
    return dossier;
}

// Field offsets of the record.
constexpr std::size_t O_VERSION = 0x0000, O_NUM_TRACE = 0x0100, O_LECTEURS = 0x0104,
                      O_PORTS = 0x0108, O_PCSC = 0x0508, O_REPERTOIRE = 0x0518, O_LANGUE = 0x0D1C,
                      O_PROGRAMME = 0x0E1C, O_HAUTEUR = 0x1620, O_LARGEUR = 0x1624,
                      O_RSA_BITS = 0x1628, O_ITER = 0x162A, O_TESTS = 0x1630, O_INUTILISE1 = 0x1633,
                      O_RSA_OPTION = 0x1634, O_EXPOSANT = 0x1638, O_EXP_MIN = 0x1E3C,
                      O_EXP_MAX = 0x1E3E, O_RSA_A = 0x1E40, O_RSA_B = 0x1E43, O_LEGENDE = 0x1E46,
                      O_TAG = 0x1E47, O_AFFICHAGE = 0x1E48, O_SIM_NOMMAGE = 0x1E49,
                      O_SIM_DEBUT = 0x1E4A, O_SIM_FIN = 0x1E4C, O_EMV_RECHERCHE = 0x1E4E,
                      O_EMV_DEBUT = 0x1E50, O_EMV_FIN = 0x1E52, O_RESERVE1 = 0x1E54,
                      O_INUTILISE2 = 0x1E55, O_DATE = 0x1E58, O_GPO_CONTACT = 0x1E60,
                      O_GPO_SANS_CONTACT = 0x1E61, O_VERBEUX = 0x1E62, O_LECTEUR_FULL = 0x1E63,
                      O_CALYPSO_NOM = 0x1E64, O_C_CALYPSO = 0x1F64, O_METRO = 0x1F65,
                      O_CB_TRACE = 0x2065, O_INUTILISE3 = 0x2066;

using Image = std::array<OCTET, TAILLE_CONFIGURATION>;

// Little-endian accessors at offset `o` of the image; callers keep `o` plus the width inside
// TAILLE_CONFIGURATION, which the O_ offsets do.
void Ecrit16(Image& b, std::size_t o, std::uint32_t v) { Ecrit16LE(b.data() + o, v); }
void Ecrit32(Image& b, std::size_t o, std::uint32_t v) { Ecrit32LE(b.data() + o, v); }
std::uint16_t Lit16(const Image& b, std::size_t o) { return Lit16LE(b.data() + o); }
std::uint32_t Lit32(const Image& b, std::size_t o) { return Lit32LE(b.data() + o); }

// A short string takes a 256-byte slot: a length byte, then up to 255 single-byte characters. The
// slot is zeroed first so no old text stays behind: "FR" becomes 02 'F' 'R' followed by 253 zeros.
// Longer text is cut at 255 bytes.
void EcritCourte(Image& b, std::size_t o, const std::string& utf8) {
    std::string s = Utf16VersCp1252(Utf8VersUtf16(utf8));
    if (s.size() > 255) s.resize(255);
    std::fill(b.begin() + o, b.begin() + o + 256, 0);
    b[o] = static_cast<OCTET>(s.size());
    std::memcpy(&b[o + 1], s.data(), s.size());
}
// The length byte is at most 255, so the read never leaves the 256-byte slot.
std::string LitCourte(const Image& b, std::size_t o) {
    std::string s(reinterpret_cast<const char*>(&b[o + 1]), b[o]);
    return Utf16VersUtf8(Cp1252VersUtf16(s));
}

// A long string takes 4 + 2 × 1024 = 2052 bytes: a 32-bit count of UTF-16 units, then the units
// two bytes each. Text over 1024 units is not cut; it is stored as an empty string.
void EcritLongue(Image& b, std::size_t o, const std::string& utf8) {
    std::u16string s = Utf8VersUtf16(utf8);
    std::fill(b.begin() + o, b.begin() + o + 2052, 0);
    if (s.size() > 1024) return;  // stored as 0 with all units zero
    Ecrit32(b, o, static_cast<std::uint32_t>(s.size()));
    for (std::size_t i = 0; i < s.size(); ++i) Ecrit16(b, o + 4 + 2 * i, s[i]);
}
// The count is read as signed, so any count outside 0..1024 reads as an empty string instead of
// reaching past the slot: FF FF FF FF reads as -1 and gives "".
std::string LitLongue(const Image& b, std::size_t o) {
    auto n = static_cast<std::int32_t>(Lit32(b, o));
    if (n < 0 || n > 1024) return {};
    std::u16string s(static_cast<std::size_t>(n), u'\0');
    for (std::size_t i = 0; i < s.size(); ++i) s[i] = Lit16(b, o + 4 + 2 * i);
    return Utf16VersUtf8(s);
}

// Seconds become days, shifted by 25569: t = 0 gives 25569.0, and t = 86400 gives 25570.0.
double DateDelphi(std::time_t t) {
    return static_cast<double>(t) / 86400.0 + 25569.0;
}

// For example, a per-user folder of "/home/u/.config/QUIBO/" gives
// "/home/u/.config/QUIBO/QUIBO.Config".
std::string CheminConfiguration() {
    return DossierUtilisateur() + FICHIER_CONFIGURATION;
}

}  // namespace

const CONFIGURATION& Configuration() { return g_configuration; }

AccesConfiguration ConfigurationModifiable() { return AccesConfiguration(g_configuration); }

const std::string& DossierProgramme() {
    return DossierProgrammeMutable();
}

// A '/' is added so that file names can be appended directly; an empty argument becomes "/".
void DefinitDossierProgramme(const std::string& dossier) {
    std::string d = dossier;
    if (d.empty() || d.back() != '/') d += '/';
    DossierProgrammeMutable() = d;
}

namespace {
std::string g_dossierUtilisateur;
}

// Unlike the program folder, an empty value stays empty here, and DossierUtilisateur then falls
// back to the environment.
void DefinitDossierUtilisateur(const std::string& dossier) {
    g_dossierUtilisateur = dossier;
    if (!g_dossierUtilisateur.empty() && g_dossierUtilisateur.back() != '/') {
        g_dossierUtilisateur += '/';
    }
}

// The environment is read again on each call. Each branch yields a non-empty base, so base.back()
// is always valid. For example, with only HOME=/home/u set, the result is
// "/home/u/.config/QUIBO/".
std::string DossierUtilisateur() {
    if (!g_dossierUtilisateur.empty()) return g_dossierUtilisateur;
    std::string base;
    if (const char* a = std::getenv("APPDATA"); a != nullptr && *a != '\0') {
        base = a;
    } else if (const char* x = std::getenv("XDG_CONFIG_HOME"); x != nullptr && *x != '\0') {
        base = x;
    } else if (const char* h = std::getenv("HOME"); h != nullptr && *h != '\0') {
        base = std::string(h) + "/.config";
    } else {
        base = ".";
    }
    if (base.back() != '/') base += '/';
    return base + "QUIBO/";
}

// The first non-empty variable decides, even over a later one: LC_ALL=C with LANG=fr_FR gives
// "EN". Only the first two letters count, in either case: "fr_FR.UTF-8" gives "FR". A one-letter
// value compares its terminator and gives "EN".
std::string LangueDemarrage() {
    for (const char* nom : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* v = std::getenv(nom);
        if (v == nullptr || *v == '\0') continue;
        return (std::tolower(static_cast<unsigned char>(v[0])) == 'f' &&
                std::tolower(static_cast<unsigned char>(v[1])) == 'r')
                   ? "FR"
                   : "EN";
    }
    return "EN";
}

namespace {

// Every field of the record with its place, listed once: the writer and the reader walk the
// same list, so the two can never disagree on a place or a size.
template <class Champs, class Conf>
void ChampsConfiguration(Champs& v, Conf& c) {
    v.Courte(O_VERSION, c.VERSION);
    v.Entier32(O_NUM_TRACE, c.NUM_TRACE);
    // Three slots per reader. For i = 3: the type byte is at 0x107, the 256-byte port at 0x108 +
    // 0x300 = 0x408, and the number at 0x508 + 12 = 0x514. Each array ends exactly where the next
    // field begins.
    for (std::size_t i = 0; i < 4; ++i) {
        v.Lecteur(O_LECTEURS + i, c.LECTEUR[i]);
        v.Courte(O_PORTS + 256 * i, c.PORT[i]);
        v.Entier32(O_PCSC + 4 * i, c.PCSC_NUM[i]);
    }
    // A long string spans 0x804 bytes: 0x518 + 0x804 = 0xD1C, where LANGUE begins. In the same
    // way, 0xE1C + 0x804 = 0x1620, where HAUTEUR begins.
    v.Longue(O_REPERTOIRE, c.REPERTOIRE);
    v.Courte(O_LANGUE, c.LANGUE);
    v.Longue(O_PROGRAMME, c.PROGRAMME);
    v.Entier32(O_HAUTEUR, c.HAUTEUR);
    v.Entier32(O_LARGEUR, c.LARGEUR);
    // These are packed back to back: three 16-bit counts at 0x162A..0x162F, three flags at
    // 0x1630..0x1632, and a spare byte at 0x1633 before RSA_OPTION.
    v.Mot(O_RSA_BITS, c.RSA_BITS);
    v.Mot(O_ITER, c.ITER_SOLOVAY);
    v.Mot(O_ITER + 2, c.ITER_LEHMAN);
    v.Mot(O_ITER + 4, c.ITER_RABIN);
    v.Booleen(O_TESTS, c.TEST_SOLOVAY);
    v.Booleen(O_TESTS + 1, c.TEST_LEHMAN);
    v.Booleen(O_TESTS + 2, c.TEST_RABIN);
    v.Octet(O_INUTILISE1, c.INUTILISE1);
    v.Entier32(O_RSA_OPTION, c.RSA_OPTION);
    v.Longue(O_EXPOSANT, c.RSA_EXPOSANT);
    v.Mot(O_EXP_MIN, c.EXP_MIN);
    v.Mot(O_EXP_MAX, c.EXP_MAX);
    for (std::size_t i = 0; i < 3; ++i) {
        v.Booleen(O_RSA_A + i, c.RSA_OPTIONS_A[i]);
        v.Booleen(O_RSA_B + i, c.RSA_OPTIONS_B[i]);
    }
    v.Booleen(O_LEGENDE, c.CB_legende);
    v.Booleen(O_TAG, c.CB_tag);
    v.Octet(O_AFFICHAGE, c.AFFICHAGE);
    v.Octet(O_SIM_NOMMAGE, c.SIM_NOMMAGE);
    v.Mot(O_SIM_DEBUT, c.SIM_DEBUT);
    v.Mot(O_SIM_FIN, c.SIM_FIN);
    // Byte 0x1E4F, between this one-byte field and EMV_DEBUT at 0x1E50, belongs to no field. It is
    // the only such byte in the 0x2068 = 8296 bytes, so it survives only through BRUT.
    v.Octet(O_EMV_RECHERCHE, c.EMV_RECHERCHE);
    v.Mot(O_EMV_DEBUT, c.EMV_DEBUT);
    v.Mot(O_EMV_FIN, c.EMV_FIN);
    v.Octet(O_RESERVE1, c.RESERVE1);
    for (std::size_t i = 0; i < 3; ++i) v.Octet(O_INUTILISE2 + i, c.INUTILISE2[i]);
    v.Reel(O_DATE, c.DATE_RESERVEE);
    v.Booleen(O_GPO_CONTACT, c.GPO_CONTACT);
    v.Booleen(O_GPO_SANS_CONTACT, c.GPO_SANS_CONTACT);
    v.Booleen(O_VERBEUX, c.CB_verbeux);
    v.Booleen(O_LECTEUR_FULL, c.C_Lecteur7816_3_Full);
    v.Courte(O_CALYPSO_NOM, c.E_Calypso_Nom);
    v.Booleen(O_C_CALYPSO, c.C_Calypso);
    v.Courte(O_METRO, c.E_Metro_Nom);
    v.Booleen(O_CB_TRACE, c.CB_Trace);
    v.Octet(O_INUTILISE3, c.INUTILISE3[0]);
    v.Octet(O_INUTILISE3 + 1, c.INUTILISE3[1]);
}

// Signed integers are stored as two's complement: a PCSC_NUM of -1 becomes FF FF FF FF.
struct EcritureChamps {
    Image& b;
    void Courte(std::size_t o, const std::string& s) { EcritCourte(b, o, s); }
    void Longue(std::size_t o, const std::string& s) { EcritLongue(b, o, s); }
    void Entier32(std::size_t o, std::int32_t v) { Ecrit32(b, o, static_cast<std::uint32_t>(v)); }
    void Mot(std::size_t o, MOT16 v) { Ecrit16(b, o, v); }
    void Octet(std::size_t o, OCTET v) { b[o] = v; }
    void Booleen(std::size_t o, bool v) { b[o] = v ? 1 : 0; }
    void Lecteur(std::size_t o, TYP_LEC v) { b[o] = static_cast<OCTET>(v); }
    // The bits of the double are written low byte first, so the file layout does not depend on the
    // host's byte order.
    void Reel(std::size_t o, double v) {
        std::uint64_t bits;
        std::memcpy(&bits, &v, 8);
        for (int k = 0; k < 8; ++k) b[o + k] = static_cast<OCTET>(bits >> (8 * k));
    }
};

struct LectureChamps {
    const Image& b;
    void Courte(std::size_t o, std::string& s) { s = LitCourte(b, o); }
    void Longue(std::size_t o, std::string& s) { s = LitLongue(b, o); }
    // The cast brings FF FF FF FF back to -1.
    void Entier32(std::size_t o, std::int32_t& v) { v = static_cast<std::int32_t>(Lit32(b, o)); }
    void Mot(std::size_t o, MOT16& v) { v = Lit16(b, o); }
    void Octet(std::size_t o, OCTET& v) { v = b[o]; }
    void Booleen(std::size_t o, bool& v) { v = b[o] != 0; }
    // An unknown reader type reads as the default one.
    void Lecteur(std::size_t o, TYP_LEC& v) {
        v = b[o] < NB_TYPES_LECTEUR ? static_cast<TYP_LEC>(b[o]) : GCR200;
    }
    void Reel(std::size_t o, double& v) {
        std::uint64_t bits = 0;
        for (int k = 0; k < 8; ++k) bits |= std::uint64_t{b[o + k]} << (8 * k);
        std::memcpy(&v, &bits, 8);
    }
};

}  // namespace

// The image starts from BRUT, so byte 0x1E4F keeps its last-read value while every field
// overwrites its own slot. A default-built record has a zero BRUT.
std::array<OCTET, TAILLE_CONFIGURATION> ImageConfiguration(const CONFIGURATION& c) {
    Image b = c.BRUT;
    EcritureChamps e{b};
    ChampsConfiguration(e, c);
    return b;
}

// The whole image is kept in BRUT, so the next ImageConfiguration gives back the bytes no field
// covers as they were read.
CONFIGURATION LitImageConfiguration(const std::array<OCTET, TAILLE_CONFIGURATION>& b) {
    CONFIGURATION c;
    c.BRUT = b;
    LectureChamps l{b};
    ChampsConfiguration(l, c);
    return c;
}

// The defaults come from a fresh record, and only the listed fields carry over. Height and width
// are kept only when positive (0 or -5 give 600 and 800). The folders and the language come from
// the environment, not from the compiled-in "FR". DATE_RESERVEE is set to one day before now.
void ConfigurationParDefaut(CONFIGURATION& conf) {
    CONFIGURATION d;
    d.BRUT = conf.BRUT;
    d.CB_verbeux = conf.CB_verbeux;
    d.INUTILISE1 = conf.INUTILISE1;
    d.INUTILISE2 = conf.INUTILISE2;
    d.INUTILISE3 = conf.INUTILISE3;
    d.RESERVE1 = conf.RESERVE1;
    d.HAUTEUR = conf.HAUTEUR > 0 ? conf.HAUTEUR : d.HAUTEUR;
    d.LARGEUR = conf.LARGEUR > 0 ? conf.LARGEUR : d.LARGEUR;
    d.REPERTOIRE = DossierUtilisateur();
    d.LANGUE = LangueDemarrage();
    d.PROGRAMME = DossierProgramme();
    d.DATE_RESERVEE = DateDelphi(std::time(nullptr)) - 1.0;
    conf = d;
}

// BRUT is updated only once the file is written, so after a failure it still holds the last image
// read or written.
bool EcritConfiguration() {
    auto image = ImageConfiguration(g_configuration);
    if (!EcrireFichierAtomique(CheminConfiguration(), image.data(), image.size(), 0600)) {
        return false;
    }
    g_configuration.BRUT = image;
    return true;
}

namespace {

// A per-user copy worth keeping: a regular file that opens and holds something. An empty one
// is what a program killed while copying left behind.
bool CopieUtilisable(const std::string& chemin) {
    std::error_code ec;
    // file_size reports an error as -1 rather than 0, which is why `ec` is tested as well.
    if (!fs::is_regular_file(chemin, ec) || fs::file_size(chemin, ec) == 0 || ec) return false;
    std::ifstream f{chemin, std::ios::binary};
    // peek checks that a byte can actually be read, not only that the file opened.
    return f.good() && f.peek() != std::ifstream::traits_type::eof();
}

// The whole master copy, or nothing.
bool LitFichierEntier(const std::string& chemin, std::string& contenu) {
    std::ifstream f{chemin, std::ios::binary};
    if (!f) return false;
    contenu.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    // Reading to the end sets eof and fail, so only `bad` counts as a failure.
    return !f.bad();
}

}  // namespace

// Stale temporaries are cleared first. A usable per-user copy is never overwritten. A missing or
// unreadable source adds its message unless that message is 0. The three Calypso_ files share 539,
// so that number can appear up to three times.
std::vector<std::int32_t> CopieFichiersReference() {
    std::vector<std::int32_t> manquants;
    for (const FICHIER_REFERENCE& f : FICHIERS_REFERENCE) {
        const std::string cible = DossierUtilisateur() + f.nom;
        SupprimeTemporairesPerimes(cible);
        if (CopieUtilisable(cible)) continue;
        const std::string source = DossierProgramme() + f.nom;
        std::string contenu;
        std::error_code ec;
        if (fs::is_regular_file(source, ec) && LitFichierEntier(source, contenu)) {
            // Seeded through a temporary file: a kill never leaves a half or empty copy.
            EcrireFichierAtomique(cible, reinterpret_cast<const OCTET*>(contenu.data()),
                                  contenu.size(), 0644);
        } else if (f.message != 0) {
            manquants.push_back(f.message);
        }
    }
    return manquants;
}

std::int32_t ChargeConfiguration(const std::string& langueForcee) {
    std::lock_guard<std::recursive_mutex> verrou(VerrouInterpreteur());
    const std::string langueDemarrage = LangueDemarrage();
    std::error_code ec;
    const std::string dossier = DossierUtilisateur();
    // Errors from create_directories are ignored; the is_directory test that follows decides.
    fs::create_directories(dossier, ec);
    if (!fs::is_directory(dossier, ec)) return ST_CONFIGURATION_IMPOSSIBLE;

    CONFIGURATION& conf = g_configuration;
    const std::string chemin = CheminConfiguration();
    SupprimeTemporairesPerimes(chemin);
    Image image{};
    bool lu = false;
    // `lu` holds only when a full 8296 bytes came in; a longer file is read for its first 8296
    // bytes only.
    if (std::ifstream f{chemin, std::ios::binary}) {
        f.read(reinterpret_cast<char*>(image.data()), static_cast<std::streamsize>(image.size()));
        lu = f.gcount() == static_cast<std::streamsize>(image.size());
    }
    // Existence is tested apart from the read. A missing file gets defaults written at once, and a
    // failed write gives ST_CONFIGURATION_IMPOSSIBLE. A file that exists but cannot be read gets
    // defaults that are not written here.
    if (!fs::exists(chemin, ec)) {
        conf = CONFIGURATION{};
        ConfigurationParDefaut(conf);
        if (!EcritConfiguration()) return ST_CONFIGURATION_IMPOSSIBLE;
    } else {
        // A short file or another version starts again from the defaults.
        conf = lu ? LitImageConfiguration(image) : CONFIGURATION{};
        // On a version mismatch, the defaults still keep BRUT and the fields
        // ConfigurationParDefaut carries over from what was read.
        if (!lu || conf.VERSION != VERSION_QUIBO) ConfigurationParDefaut(conf);
        if (conf.REPERTOIRE.empty() || !fs::is_directory(conf.REPERTOIRE, ec)) {
            conf.REPERTOIRE = dossier;
        }
    }
    conf.PROGRAMME = DossierProgramme();
    // Any LANGUE that is not exactly two bytes falls back to the locale.
    if (conf.LANGUE.size() != 2) conf.LANGUE = langueDemarrage;
    // Cleared on each load, so a language forced by an earlier call is not restored later.
    g_langueSauvee.clear();
    // A forced language equal to the configured one saves nothing, just as when none is forced.
    if (!langueForcee.empty() && langueForcee != conf.LANGUE) {
        g_langueSauvee = conf.LANGUE;
        conf.LANGUE = langueForcee;
    }
    return ST_OK;
}

void NouveauNumeroTrace() {
    std::lock_guard<std::recursive_mutex> verrou(VerrouInterpreteur());
    CONFIGURATION& conf = g_configuration;
    // Widened: a record may hold any 32-bit number here, and the next one must still be 0..9.
    conf.NUM_TRACE = static_cast<std::int32_t>(((std::int64_t{conf.NUM_TRACE} + 1) % 10 + 10) % 10);
    EcritConfiguration();
    std::string dossierTravail = conf.REPERTOIRE;
    if (dossierTravail.empty() || dossierTravail.back() != '/') dossierTravail += '/';
    FermeFichierTrace();
    std::error_code ec;
    // The error code swallows the failure when no file of that number exists yet.
    fs::remove(dossierTravail + "TRACE." + std::to_string(conf.NUM_TRACE), ec);
}

std::int32_t SauveConfiguration() {
    std::lock_guard<std::recursive_mutex> verrou(VerrouInterpreteur());
    CONFIGURATION& conf = g_configuration;
    // Context n fills slot n - 1. A slot whose context does not exist keeps the values already in
    // the record.
    for (int ctx = 1; ctx <= NB_CONTEXTES; ++ctx) {
        if (PCONTEXTE_CARTE c = Contexte(ctx)) {
            conf.PORT[ctx - 1] = c->PORT_ES;
            conf.PCSC_NUM[ctx - 1] = c->PCSC_NUM;
            conf.LECTEUR[ctx - 1] = c->LECTEUR;
        }
    }
    // A language forced for the run is not kept.
    const std::string langueDuRun = conf.LANGUE;
    if (!g_langueSauvee.empty()) conf.LANGUE = g_langueSauvee;
    bool ok = EcritConfiguration();
    // Restored whether or not the write succeeded, so the run keeps its language.
    conf.LANGUE = langueDuRun;
    return ok ? ST_OK : ST_CONFIGURATION_NON_SAUVEE;
}

void OublieLangueForcee() {
    std::lock_guard<std::recursive_mutex> verrou(VerrouInterpreteur());
    // From here on, SauveConfiguration and EcritConfigurationConservee write the run's LANGUE as
    // it stands.
    g_langueSauvee.clear();
}

bool EcritConfigurationConservee() {
    std::lock_guard<std::recursive_mutex> verrou(VerrouInterpreteur());
    CONFIGURATION& conf = g_configuration;
    const std::string langueDuRun = conf.LANGUE;
    // The same language swap as SauveConfiguration, without copying the contexts' readers.
    if (!g_langueSauvee.empty()) conf.LANGUE = g_langueSauvee;
    const bool ok = EcritConfiguration();
    conf.LANGUE = langueDuRun;
    return ok;
}
