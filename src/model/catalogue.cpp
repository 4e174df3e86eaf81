#include "model/catalogue.h"

#include <fcntl.h>
#include <unistd.h>

#include <map>
#include <mutex>

#include "host/hote.h"
#include "model/octets.h"
#include "model/texte.h"

namespace {

std::mutex g_verrou;
std::map<std::int32_t, int> g_fichiers;  // handle -> file descriptor
std::int32_t g_prochain = 0;
std::int32_t g_general = -1;
// Folder and language of the general catalogue, for the card-type catalogues too.
std::string g_dossier;
std::string g_langue;

bool LitExact(int fd, void* tampon, std::size_t n, off_t position) {
    auto* p = static_cast<char*>(tampon);
    while (n > 0) {
        ssize_t lu = ::pread(fd, p, n, position);
        if (lu <= 0) return false;
        p += lu;
        n -= static_cast<std::size_t>(lu);
        position += lu;
    }
    return true;
}

std::uint32_t Le32(const unsigned char* b) { return Lit32LE(b); }

}  // namespace

std::int32_t OuvrirCatalogue(const std::string& chemin) {
    int fd = ::open(chemin.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    std::lock_guard<std::mutex> garde(g_verrou);
    std::int32_t h = g_prochain++;
    g_fichiers[h] = fd;
    return h;
}

void FermerCatalogue(std::int32_t handle) {
    std::lock_guard<std::mutex> garde(g_verrou);
    auto it = g_fichiers.find(handle);
    if (it == g_fichiers.end()) return;
    ::close(it->second);
    g_fichiers.erase(it);
}

void LitMessage(std::int32_t handle, std::int32_t n, std::string& texte) {
    texte = "Msg N° " + std::to_string(n);
    // Held for the whole lookup so that a catalogue is never closed under a reader.
    std::lock_guard<std::mutex> garde(g_verrou);
    auto it = g_fichiers.find(handle);
    if (it == g_fichiers.end() || n < 1) return;
    int fd = it->second;
    unsigned char entrees[8];
    if (!LitExact(fd, entrees, 8, static_cast<off_t>(n - 1) * 4)) return;
    std::uint32_t debut = Le32(entrees);
    std::uint32_t fin = Le32(entrees + 4);
    std::uint32_t longueur = fin - debut;
    if (longueur >= 255) return;
    std::u16string utf16(longueur / 2, u'\0');
    std::string octets(longueur, '\0');
    if (longueur > 0 && !LitExact(fd, octets.data(), longueur, debut)) return;
    for (std::size_t i = 0; i < utf16.size(); ++i) {
        utf16[i] = static_cast<char16_t>(static_cast<unsigned char>(octets[2 * i]) |
                                         (static_cast<unsigned char>(octets[2 * i + 1]) << 8));
    }
    texte = Utf16VersUtf8(utf16);
}

std::string LitMessage(std::int32_t handle, std::int32_t n) {
    std::string t;
    LitMessage(handle, n, t);
    return t;
}

void Message(std::int32_t n, std::string& texte) { LitMessage(g_general, n, texte); }

std::string Message(std::int32_t n) { return LitMessage(g_general, n); }

std::string CheminCatalogue(const std::string& nom) {
    std::lock_guard<std::mutex> garde(g_verrou);
    return g_dossier + "locale/" + g_langue + "/" + nom;
}

bool OuvrirCatalogueGeneral(const std::string& dossierProgramme, const std::string& langue) {
    FermerCatalogueGeneral();
    {
        std::lock_guard<std::mutex> garde(g_verrou);
        g_dossier = dossierProgramme;
        g_langue = langue;
    }
    std::int32_t h = OuvrirCatalogue(CheminCatalogue(FICHIER_MESSAGES));
    g_general = h;
    if (h >= 0) return true;
    std::string dossier = dossierProgramme + "locale/" + langue;
    std::string texte;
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

std::int32_t OuvrirCatalogueCarte(const std::string& nom) {
    return OuvrirCatalogue(CheminCatalogue(nom));
}
