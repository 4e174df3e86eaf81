// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/preferences.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <mutex>
#include <string_view>

#include "model/catalogue.h"
#include "model/champs.h"
#include "model/verrou.h"

namespace fs = std::filesystem;

namespace {

// A pair of language code and displayed name. The codes are lower case, which EntreeLangue relies
// on when it compares.
struct NOM_LANGUE {
    const char* code;
    const char* nom;
};
// Names of the languages a locale folder may be for, in French (English is named in English).
constexpr NOM_LANGUE NOMS_LANGUES[] = {
    {"af", "Afrikaans"},  {"ar", "Arabe"},          {"bg", "Bulgare"},   {"br", "Breton"},
    {"ca", "Catalan"},    {"co", "Corse"},          {"cs", "Tchèque"},   {"cy", "Gallois"},
    {"da", "Danois"},     {"de", "Allemand"},       {"el", "Grec"},      {"en", "English"},
    {"eo", "Espéranto"},  {"es", "Espagnol"},       {"et", "Estonien"},  {"eu", "Basque"},
    {"fa", "Persan"},     {"fi", "Finnois"},        {"fr", "Français"},  {"ga", "Irlandais"},
    {"he", "Hébreu"},     {"hi", "Hindi"},          {"hr", "Croate"},    {"hu", "Hongrois"},
    {"id", "Indonésien"}, {"is", "Islandais"},      {"it", "Italien"},   {"ja", "Japonais"},
    {"ko", "Coréen"},     {"lb", "Luxembourgeois"}, {"lt", "Lituanien"}, {"lv", "Letton"},
    {"mt", "Maltais"},    {"nl", "Néerlandais"},    {"no", "Norvégien"}, {"oc", "Occitan"},
    {"pl", "Polonais"},   {"pt", "Portugais"},      {"ro", "Roumain"},   {"ru", "Russe"},
    {"sk", "Slovaque"},   {"sl", "Slovène"},        {"sq", "Albanais"},  {"sr", "Serbe"},
    {"sv", "Suédois"},    {"th", "Thaï"},           {"tr", "Turc"},      {"uk", "Ukrainien"},
    {"vi", "Vietnamien"}, {"zh", "Chinois"},
};

// The char goes through unsigned char because tolower and toupper are undefined for negative
// values other than EOF.
std::string Minuscules(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string Majuscules(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// A code is exactly two letters: "EN" and "en" pass, while "E1" and "ENG" do not.
bool EstCode(const std::string& s) {
    return s.size() == 2 && std::isalpha(static_cast<unsigned char>(s[0])) &&
           std::isalpha(static_cast<unsigned char>(s[1]));
}

// The table is searched with the lower-cased code. An unknown code falls back on its own
// upper-case form: "FR" gives "fr-Français", and "XY" gives "xy-XY".
std::string EntreeLangue(const std::string& code) {
    const std::string c = Minuscules(code);
    for (const NOM_LANGUE& n : NOMS_LANGUES) {
        if (c == n.code) return c + "-" + n.nom;
    }
    return c + "-" + Majuscules(code);
}

// Writes four hexadecimal digits after '#', filling from the right. Only the low 16 bits show:
// 0x3F00 gives "#3F00", and 0x12345 gives "#2345".
std::string Hexa4(unsigned v) {
    static constexpr char chiffres[] = "0123456789ABCDEF";
    std::string s = "#0000";
    for (int i = 4; i >= 1; --i) {
        s[static_cast<std::size_t>(i)] = chiffres[v & 0xF];
        v >>= 4;
    }
    return s;
}

// A range of the chosen search: both ends read before anything is taken.
bool LitPlage(const std::string& debut, const std::string& fin, std::uint32_t maximum,
              std::uint32_t& a, std::uint32_t& b, std::string* champ, const char* nomDebut,
              const char* nomFin) {
    // The first end that fails to read is named in `champ` when the caller asks for it. The second
    // end is not read after such a failure.
    if (!LitNombreChamp(debut, maximum, a)) {
        if (champ != nullptr) *champ = nomDebut;
        return false;
    }
    if (!LitNombreChamp(fin, maximum, b)) {
        if (champ != nullptr) *champ = nomFin;
        return false;
    }
    // Ends typed in reverse order are accepted and put in order, so 10..5 is stored as 5..10.
    if (a > b) std::swap(a, b);
    return true;
}

}  // namespace

// The SIM range is shown in hexadecimal and the EMV range in decimal, which matches how
// ValidePreferences reads them back.
CHAMPS_PREFERENCES ChampsPreferences(const CONFIGURATION& conf) {
    CHAMPS_PREFERENCES c;
    c.Repertoire = conf.REPERTOIRE;
    c.Choix_Langue = conf.LANGUE;
    c.C_Lecteur7816_3_Full = conf.C_Lecteur7816_3_Full;
    c.CB_legende = conf.CB_legende;
    c.CB_Trace = conf.CB_Trace;
    c.CB_verbeux = conf.CB_verbeux;
    c.CB_tag = conf.CB_tag;
    // A radio value outside 0..2 in the record is shown as choice 0, so exactly one button is set.
    c.AFFICHAGE = conf.AFFICHAGE <= 2 ? conf.AFFICHAGE : 0;
    c.SIM_NOMMAGE = conf.SIM_NOMMAGE <= 2 ? conf.SIM_NOMMAGE : 0;
    c.E_deb = Hexa4(conf.SIM_DEBUT);
    c.E_Fin = Hexa4(conf.SIM_FIN);
    c.EMV_RECHERCHE = conf.EMV_RECHERCHE <= 2 ? conf.EMV_RECHERCHE : 0;
    c.E_debEMV = std::to_string(conf.EMV_DEBUT);
    c.E_FinEMV = std::to_string(conf.EMV_FIN);
    c.C_Calypso = conf.C_Calypso;
    c.E_Calypso_Nom = conf.E_Calypso_Nom;
    c.E_Metro_Nom = conf.E_Metro_Nom;
    return c;
}

std::vector<std::string> ListeLangues(const std::string& dossierProgramme,
                                      const std::string& langueConfiguree) {
    std::vector<std::string> codes;
    std::error_code ec;
    // The error_code overloads end the scan on an error instead of throwing. Without a locale
    // folder, only the configured code is offered.
    for (fs::directory_iterator it(dossierProgramme + "locale", ec), fin; !ec && it != fin;
         it.increment(ec)) {
        const std::string nom = it->path().filename().string();
        // The catalogues are looked for under the upper-case code only.
        if (EstCode(nom) && nom == Majuscules(nom) && it->is_directory(ec)) codes.push_back(nom);
    }
    // The configured code is added even when its folder is missing. sort and unique then drop the
    // duplicate when the folder exists. For example, folders EN and FR with "fr" configured give
    // "en-English" and "fr-Français".
    if (EstCode(langueConfiguree)) codes.push_back(Majuscules(langueConfiguree));
    std::sort(codes.begin(), codes.end());
    codes.erase(std::unique(codes.begin(), codes.end()), codes.end());
    std::vector<std::string> liste;
    for (const std::string& c : codes) liste.push_back(EntreeLangue(c));
    return liste;
}

// Both sides are upper-cased, so "en-English" matches both "EN" and "en".
int IndexLangue(const std::vector<std::string>& liste, const std::string& code) {
    const std::string c = Majuscules(code);
    for (std::size_t i = 0; i < liste.size(); ++i) {
        if (Majuscules(liste[i].substr(0, 2)) == c) return static_cast<int>(i);
    }
    return -1;
}

// There is no length check: an entry shorter than two characters gives only what it has.
std::string CodeLangue(const std::string& entree) {
    return Majuscules(entree.substr(0, 2));
}

std::int32_t ValidePreferences(const CHAMPS_PREFERENCES& champs, const CONFIGURATION& actuelle,
                               const std::string& dossierProgramme, CONFIGURATION& nouvelle,
                               std::string* champ) {
    // Works on a copy of `actuelle`, so fields the dialog does not edit keep their values.
    // `nouvelle` is only assigned at the end, so a refusal leaves it untouched.
    CONFIGURATION n = actuelle;
    n.REPERTOIRE = champs.Repertoire;
    n.CB_legende = champs.CB_legende;
    n.CB_tag = champs.CB_tag;
    n.C_Lecteur7816_3_Full = champs.C_Lecteur7816_3_Full;
    n.C_Calypso = champs.C_Calypso;
    n.E_Calypso_Nom = champs.E_Calypso_Nom;
    n.E_Metro_Nom = champs.E_Metro_Nom;
    n.CB_Trace = champs.CB_Trace;
    // The verbose box is disabled without the I/O trace: its flag stays as it was.
    if (champs.CB_Trace) n.CB_verbeux = champs.CB_verbeux;
    // Any value other than 1 or 2 maps to 0.
    n.AFFICHAGE = static_cast<OCTET>(champs.AFFICHAGE == 1 ? 1 : champs.AFFICHAGE == 2 ? 2 : 0);

    // Here only 0 and 1 are kept as they are; any other value, including a negative one, becomes
    // 2.
    n.SIM_NOMMAGE = static_cast<OCTET>(champs.SIM_NOMMAGE == 0   ? 0
                                       : champs.SIM_NOMMAGE == 1 ? 1
                                                                 : 2);
    // The range is read only for mode 2. In the other modes the bounds copied from `actuelle` stay
    // as they were.
    if (n.SIM_NOMMAGE == 2) {
        std::uint32_t a = 0, b = 0;
        if (!LitPlage(champs.E_deb, champs.E_Fin, 0xFFFF, a, b, champ, "E_deb", "E_Fin")) {
            return ST_PLAGE_INCORRECTE;
        }
        n.SIM_DEBUT = static_cast<MOT16>(a);
        n.SIM_FIN = static_cast<MOT16>(b);
    }
    // 0 and 1 are kept as they are; any other value becomes 2.
    n.EMV_RECHERCHE = static_cast<OCTET>(champs.EMV_RECHERCHE == 1   ? 1
                                         : champs.EMV_RECHERCHE == 0 ? 0
                                                                     : 2);
    if (n.EMV_RECHERCHE == 2) {
        std::uint32_t a = 0, b = 0;
        if (!LitPlage(champs.E_debEMV, champs.E_FinEMV, 0xFFFFFFFFu, a, b, champ, "E_debEMV",
                      "E_FinEMV")) {
            return ST_PLAGE_INCORRECTE;
        }
        // Ends up to 0xFFFFFFFF are accepted but stored capped at 999, so "5" and "2000" become 5
        // and 999.
        n.EMV_DEBUT = static_cast<MOT16>(std::min<std::uint32_t>(a, 999));
        n.EMV_FIN = static_cast<MOT16>(std::min<std::uint32_t>(b, 999));
    }

    // An entry shorter than two characters keeps the current language. Otherwise its first two
    // letters are upper-cased, so both "en-English" and "en" give "EN".
    std::string code =
        champs.Choix_Langue.size() >= 2 ? CodeLangue(champs.Choix_Langue) : actuelle.LANGUE;
    // Only a changed language is checked, so the current language stays accepted even when its
    // folder has been removed since.
    if (code != actuelle.LANGUE) {
        std::error_code ec;
        // With the error_code overload, an unreadable path counts as a missing folder instead of
        // throwing.
        if (!EstCode(code) || !fs::is_directory(dossierProgramme + "locale/" + code, ec)) {
            if (champ != nullptr) *champ = "Choix_Langue";
            return ST_LANGUE_ABSENTE;
        }
        n.LANGUE = code;
    }
    nouvelle = std::move(n);
    return ST_OK;
}

bool DossierTravailAbsent(const CHAMPS_PREFERENCES& champs) {
    std::error_code ec;
    // An empty path counts as missing without asking the file system.
    return champs.Repertoire.empty() || !fs::is_directory(champs.Repertoire, ec);
}

RESULTAT_PREFERENCES AppliquePreferences(const CHAMPS_PREFERENCES& champs) {
    RESULTAT_PREFERENCES r;
    // One hold of the lock from the check to the catalogue: no command line runs in between.
    std::lock_guard<std::recursive_mutex> verrou(VerrouInterpreteur());
    CONFIGURATION nouvelle;
    // The check runs against the live record while the lock is held, not against the record the
    // dialog was opened with.
    r.STATUS = ValidePreferences(champs, Configuration(), DossierProgramme(), nouvelle, &r.CHAMP);
    if (r.STATUS != ST_OK) return r;
    // This must be computed before the store: afterwards Configuration().LANGUE already holds the
    // new code.
    r.LANGUE_CHANGEE = nouvelle.LANGUE != Configuration().LANGUE;
    {
        // The block limits the life of the modifiable access to the copy of the fields. It ends
        // before the catalogue is opened and the record is written.
        AccesConfiguration conf = ConfigurationModifiable();
        // Only what the dialog edits: the rest of the record may have moved since it opened.
        CONFIGURATION& c = *conf;
        c.REPERTOIRE = nouvelle.REPERTOIRE;
        c.LANGUE = nouvelle.LANGUE;
        c.CB_legende = nouvelle.CB_legende;
        c.CB_tag = nouvelle.CB_tag;
        c.C_Lecteur7816_3_Full = nouvelle.C_Lecteur7816_3_Full;
        c.C_Calypso = nouvelle.C_Calypso;
        c.E_Calypso_Nom = nouvelle.E_Calypso_Nom;
        c.E_Metro_Nom = nouvelle.E_Metro_Nom;
        c.CB_Trace = nouvelle.CB_Trace;
        c.CB_verbeux = nouvelle.CB_verbeux;
        c.AFFICHAGE = nouvelle.AFFICHAGE;
        c.SIM_NOMMAGE = nouvelle.SIM_NOMMAGE;
        c.SIM_DEBUT = nouvelle.SIM_DEBUT;
        c.SIM_FIN = nouvelle.SIM_FIN;
        c.EMV_RECHERCHE = nouvelle.EMV_RECHERCHE;
        c.EMV_DEBUT = nouvelle.EMV_DEBUT;
        c.EMV_FIN = nouvelle.EMV_FIN;
    }
    if (r.LANGUE_CHANGEE) {
        OublieLangueForcee();
        // A missing catalogue is told by the catalogue itself; the language stays chosen.
        OuvrirCatalogueGeneral(DossierProgramme(), Configuration().LANGUE);
    }
    // The record is written even when no field changed. A failed write shows only in ECRITE:
    // STATUS stays ST_OK.
    r.ECRITE = EcritConfigurationConservee();
    return r;
}
