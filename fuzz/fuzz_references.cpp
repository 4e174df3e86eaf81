// SPDX-License-Identifier: GPL-3.0-or-later
// Reference lookups over reference files of any content.
// Input: byte 0 the lookup, bytes 1-8 two 32-bit arguments A and B, byte 9 the length L of a
// text argument (at most 40), then L bytes of it; the rest is the content of the file(s) the
// lookup reads. The program folder is a temporary one, so that the lookups of the language
// and program folders read the fuzzed content too.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "model/configuration.h"
#include "model/references.h"
#include "model/texte.h"
#include "support.h"

namespace {

namespace fs = std::filesystem;

// Builds the folder once, on the first call, under the run's temporary folder with a locale
// subfolder named after the configured language, and makes it the program folder. It is called at
// the start of every run so that the language and program reference folders resolve inside it.
const std::string& DossierProgrammeFuzz() {
    static const std::string dossier = [] {
        std::string d = DossierFuzz() + "programme/";
        fs::create_directories(d + "locale/" + Configuration().LANGUE);
        DefinitDossierProgramme(d);
        return d;
    }();
    return dossier;
}

// Aborts with a message so that the fuzzer records any non-UTF-8 result as a crash.
void Verifie(const std::string& s) {
    if (!EstUtf8Valide(s)) {
        std::fprintf(stderr, "lookup result is not UTF-8\n");
        std::abort();
    }
}

constexpr const char* FICHIER_CALYPSO = "Calypso_component.txt";
constexpr const char* FICHIER_METRO_FUZZ = "RATP_Metro.txt";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    DossierProgrammeFuzz();
    // Copies the first ten bytes, zero-filled when the input is shorter, so an empty input still
    // runs lookup 0 with A = B = 0 and no text.
    std::uint8_t tete[10] = {};
    for (std::size_t i = 0; i < 10 && i < size; ++i) tete[i] = data[i];
    std::size_t pos = std::min<std::size_t>(size, 10);
    const int choix = tete[0] % 16;
    // A is little-endian over bytes 1-4: 01 02 03 04 gives 0x04030201. The cast on the top byte
    // keeps the shift by 24 out of the sign bit of int.
    const std::uint32_t A =
        tete[1] | (tete[2] << 8) | (tete[3] << 16) | (static_cast<std::uint32_t>(tete[4]) << 24);
    const std::uint32_t B =
        tete[5] | (tete[6] << 8) | (tete[7] << 16) | (static_cast<std::uint32_t>(tete[8]) << 24);
    // The length is the byte modulo 41, so 0 to 40, capped by the bytes left: a byte of 100 gives
    // 18, and with only 5 bytes after the header it gives 5.
    const std::size_t lg = std::min<std::size_t>(tete[9] % 41u, size - pos);
    const std::string texte(reinterpret_cast<const char*>(data + pos), lg);
    pos += lg;
    // Whatever follows the text is the file content. It may be empty, in which case an empty file
    // is written.
    const std::uint8_t* contenu = data + pos;
    const std::size_t taille = size - pos;

    std::vector<std::string> fichiers;
    // Truncates any earlier file and records the path, so that the end of the run removes it and
    // the next input never reads stale content.
    auto Ecrit = [&](const std::string& chemin) {
        std::ofstream f(chemin, std::ios::binary | std::ios::trunc);
        f.write(reinterpret_cast<const char*>(contenu), static_cast<std::streamsize>(taille));
        fichiers.push_back(chemin);
    };
    const std::string langue = DossierReferencesLangue();
    const std::string programme = DossierReferencesProgramme();
    const std::string utilisateur = DossierReferencesUtilisateur();
    // Only the low 16 bits of A and B are used as 16-bit arguments.
    const MOT16 a16 = static_cast<MOT16>(A), b16 = static_cast<MOT16>(B);
    std::string r1, r2;
    switch (choix) {
        case 0:
            Ecrit(utilisateur + FICHIER_BANQUES);
            Verifie(NomBanque(A));
            break;
        case 1:
        // Choices 1 and 2 pass 0 and 1 as the first argument of the country lookup.
        case 2:
            Ecrit(langue + FICHIER_ISO3166);
            Verifie(PaysISO3166(choix - 1, texte));
            break;
        case 3:
            Ecrit(programme + FICHIER_GSM_PAYS);
            Ecrit(langue + FICHIER_ISO3166);
            Verifie(PaysGSM(a16));
            break;
        case 4:
            Ecrit(programme + FICHIER_GSM_OPERATEURS);
            Verifie(OperateurGSM(a16, b16));
            break;
        case 5:
            Ecrit(langue + FICHIER_CBMI);
            Verifie(NomCBMI(a16));
            break;
        case 6: {
            Ecrit(langue + FICHIER_ISO7813);
            std::vector<std::string> liste;
            // Digits as a caller may pass them, nibbles or anything.
            CodeServiceISO7813(static_cast<std::int8_t>(tete[1]), static_cast<std::int8_t>(tete[2]),
                               static_cast<std::int8_t>(tete[3]), liste);
            // The service-code lookup must always yield exactly three lines.
            if (liste.size() != 3) std::abort();
            for (const std::string& l : liste) Verifie(l);
            break;
        }
        case 7:
            Ecrit(langue + FICHIER_ISO639);
            Verifie(LangueISO639(texte));
            break;
        case 8:
            Ecrit(langue + FICHIER_ISO4217);
            Verifie(MonnaieISO4217(texte));
            break;
        case 9:
            Ecrit(langue + FICHIER_NOMS_SIM);
            NomFichierSIM(a16, r1);
            Verifie(r1);
            break;
        case 10: {
            Ecrit(langue + FICHIER_NOMS_SIM);
            std::vector<std::string> liste;
            // Reads the written file back as lines and asks for line A. When the lookup succeeds,
            // the kind it reports must lie between 0 and 4.
            LitFichierTexte(langue + FICHIER_NOMS_SIM, liste);
            int genre = -1;
            if (LigneFichierSIM(static_cast<int>(A), liste, r1, genre, r2) &&
                (genre < 0 || genre > 4)) {
                std::abort();
            }
            Verifie(r1);
            Verifie(r2);
            break;
        }
        case 11:
            Ecrit(langue + FICHIER_AID);
            Ecrit(langue + FICHIER_AID_PIX);
            NomAID(texte, r1, r2);
            Verifie(r1);
            Verifie(r2);
            break;
        case 12:
            Ecrit(langue + FICHIER_EMV);
            TagEMV(a16, r1, r2);
            Verifie(r1);
            Verifie(r2);
            break;
        case 13:
            Ecrit(utilisateur + FICHIER_CALYPSO);
            Verifie(CodeCalypso(FICHIER_CALYPSO, a16));
            break;
        case 14:
        case 15:
            Ecrit(utilisateur + FICHIER_METRO_FUZZ);
            StationMetro(FICHIER_METRO_FUZZ, A, B, r1, r2);
            Verifie(r1);
            Verifie(r2);
            break;
    }
    // The error_code overload keeps a failed removal from throwing.
    std::error_code ec;
    for (const std::string& f : fichiers) fs::remove(f, ec);
    return 0;
}
