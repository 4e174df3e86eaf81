#include "model/fichiertrace.h"

#include <cstdio>

#include "host/hote.h"
#include "model/catalogue.h"
#include "model/configuration.h"
#include "model/texte.h"
#include "model/trace.h"

std::string CheminFichierTrace() {
    const CONFIGURATION& conf = Configuration();
    if (conf.REPERTOIRE.empty()) return {};
    std::string dossier = conf.REPERTOIRE;
    if (dossier.back() != '/') dossier += '/';
    return dossier + "TRACE." + std::to_string(conf.NUM_TRACE);
}

bool EcritFichierTrace() {
    std::vector<std::string> lignes = PrendListeTrace();
    const std::string chemin = CheminFichierTrace();
    // Without a working folder there is no trace file to keep the lines in.
    if (chemin.empty()) return true;
    std::string texte;
    for (const std::string& l : lignes) texte += Utf16VersCp1252(Utf8VersUtf16(l)) + "\r\n";
    bool ok = false;
    if (std::FILE* f = std::fopen(chemin.c_str(), "ab")) {
        ok = std::fwrite(texte.data(), 1, texte.size(), f) == texte.size();
        ok = (std::fclose(f) == 0) && ok;
    }
    if (!ok) {
        RemetListeTrace(std::move(lignes));
        HoteCourant().Boite(GenreBoite::Avertissement, Message(426));
    }
    return ok;
}
