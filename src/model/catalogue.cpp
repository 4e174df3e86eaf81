// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/catalogue.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <memory>
#include <mutex>

#include "host/hote.h"
#include "model/octets.h"
#include "model/statuts.h"
#include "model/texte.h"
#include "model/types.h"

namespace {

// A catalogue is read whole when it is opened: it does not change while the program runs, and
// a lookup then costs no system call. Files far larger than any catalogue are not loaded.
constexpr std::uintmax_t TAILLE_MAX_CATALOGUE = 16u * 1024 * 1024;

std::mutex g_verrou;
// Each handle maps to the whole file contents; shared ownership lets a lookup keep reading after
// FermerCatalogue drops the entry.
std::map<std::int32_t, std::shared_ptr<const std::string>> g_catalogues;  // handle -> contents
// Handles only grow, so a closed handle is never given to another catalogue.
std::int32_t g_prochain = 0;
std::int32_t g_general = -1;
// Folder and language of the general catalogue, for the card-type catalogues too.
std::string g_dossier;
std::string g_langue;

// Reads until end of file, retrying reads cut short by a signal; fails on a read error or once the
// contents pass the size cap.
bool LitTout(int fd, std::string& contenu) {
    char tampon[65536];
    for (;;) {
        ssize_t lu = ::read(fd, tampon, sizeof tampon);
        if (lu < 0 && errno == EINTR) continue;
        if (lu < 0) return false;
        if (lu == 0) return true;
        contenu.append(tampon, static_cast<std::size_t>(lu));
        if (contenu.size() > TAILLE_MAX_CATALOGUE) return false;
    }
}

std::uint32_t Le32(const unsigned char* b) { return Lit32LE(b); }

}  // namespace

std::int32_t OuvrirCatalogue(const std::string& chemin) {
    // O_NONBLOCK keeps open itself from waiting on a FIFO; the fstat check below then rejects
    // anything but a regular file.
    int fd = ::open(chemin.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return -1;
    struct stat st {};
    auto contenu = std::make_shared<std::string>();
    // A FIFO or a device is no catalogue: refused rather than waited on.
    const bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && LitTout(fd, *contenu);
    ::close(fd);
    if (!ok) return -1;
    std::lock_guard<std::mutex> garde(g_verrou);
    std::int32_t h = g_prochain++;
    g_catalogues[h] = std::move(contenu);
    return h;
}

void FermerCatalogue(std::int32_t handle) {
    std::lock_guard<std::mutex> garde(g_verrou);
    g_catalogues.erase(handle);
}

// The fallback text is set first, so every early return leaves "Msg N° n".
void LitMessage(std::int32_t handle, std::int32_t n, std::string& texte) {
    texte = "Msg N° " + std::to_string(n);
    if (n < 1) return;
    std::shared_ptr<const std::string> cat;
    {
        std::lock_guard<std::mutex> garde(g_verrou);
        auto it = g_catalogues.find(handle);
        if (it == g_catalogues.end()) return;
        cat = it->second;  // stays alive even if the catalogue is closed meanwhile
    }
    const auto* o = reinterpret_cast<const unsigned char*>(cat->data());
    const std::uint64_t taille = cat->size();
    // Entry n-1 of the table of 32-bit little-endian offsets is the start of message n and entry n
    // its end: message 1 reads bytes 0 to 7.
    const std::uint64_t position = static_cast<std::uint64_t>(n - 1) * 4;
    if (position + 8 > taille) return;
    std::uint32_t debut = Le32(o + position);
    std::uint32_t fin = Le32(o + position + 4);
    // An end below the start wraps to a huge length, which the 255 limit rejects; the bounds sum
    // is taken in 64 bits so it cannot wrap.
    std::uint32_t longueur = fin - debut;
    if (longueur >= 255 || debut + std::uint64_t{longueur} > taille) return;
    // The text is UTF-16 little-endian; an odd length drops its last byte.
    std::u16string utf16(longueur / 2, u'\0');
    for (std::size_t i = 0; i < utf16.size(); ++i) {
        utf16[i] = static_cast<char16_t>(o[debut + 2 * i] | (o[debut + 2 * i + 1] << 8));
    }
    texte = Utf16VersUtf8(utf16);
}

std::string LitMessage(std::int32_t handle, std::int32_t n) {
    std::string t;
    LitMessage(handle, n, t);
    return t;
}

std::int32_t NumeroMessage(std::int32_t status) {
    // -1 (nothing answered) is a status without a message of its own.
    return status == ST_PAS_DE_REPONSE ? MSG_PAS_DE_REPONSE : status;
}

void Message(std::int32_t n, std::string& texte) {
    LitMessage(g_general, NumeroMessage(n), texte);
}

std::string Message(std::int32_t n) {
    return LitMessage(g_general, NumeroMessage(n));
}

std::string CheminCatalogue(const std::string& nom) {
    std::lock_guard<std::mutex> garde(g_verrou);
    return g_dossier + "locale/" + g_langue + "/" + nom;
}

bool OuvrirCatalogueGeneral(const std::string& dossierProgramme, const std::string& langue) {
    // Closes any previous general catalogue first, then records folder and language so
    // CheminCatalogue and later card-type catalogues use the same place.
    FermerCatalogueGeneral();
    {
        std::lock_guard<std::mutex> garde(g_verrou);
        g_dossier = dossierProgramme;
        g_langue = langue;
    }
    std::int32_t h = OuvrirCatalogue(CheminCatalogue(FICHIER_MESSAGES));
    // The handle is stored even when it is -1, so Message then falls back to "Msg N° n" texts.
    g_general = h;
    if (h >= 0) return true;
    std::string dossier = dossierProgramme + "locale/" + langue;
    std::string texte;
    // The warning cannot come from the catalogue that just failed to open, so it is built here in
    // French or English.
    if (langue == "FR") {
        texte = std::string("Fichier de messages ") + FICHIER_MESSAGES + " introuvable" + "\n\r" +
                "Ce fichier devrait se trouver dans le repertoire " + dossier;
    } else {
        texte = std::string("File ") + FICHIER_MESSAGES + " not available." + "\n\r" +
                "This file should be in the directory " + dossier;
    }
    HoteCourant().Boite(GenreBoite::Avertissement, texte);
    return false;
}

void FermerCatalogueGeneral() {
    if (g_general >= 0) FermerCatalogue(g_general);
    g_general = -1;
}

// Shares the folder and language set by OuvrirCatalogueGeneral; before that call both are empty.
std::int32_t OuvrirCatalogueCarte(const std::string& nom) {
    return OuvrirCatalogue(CheminCatalogue(nom));
}
