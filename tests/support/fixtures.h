// SPDX-License-Identifier: GPL-3.0-or-later
// Helpers for the tests: temporary folders and files, the built program folder.
#pragma once

#include <string>
#include <vector>

// Program folder of the build tree (catalogues in locale/).
std::string DossierProgrammeBuild();
// Source tree root, ending with '/'.
std::string DossierSources();

// A fresh temporary folder, removed with the object.
class DossierTemporaire {
public:
    DossierTemporaire();
    ~DossierTemporaire();
    DossierTemporaire(const DossierTemporaire&) = delete;
    DossierTemporaire& operator=(const DossierTemporaire&) = delete;
    const std::string& Chemin() const { return chemin_; }
    std::string Fichier(const std::string& nom) const { return chemin_ + "/" + nom; }
    void Ecrit(const std::string& nom, const std::string& contenu) const;
    void EcritOctets(const std::string& nom, const std::vector<unsigned char>& octets) const;

private:
    std::string chemin_;
};

std::string LitFichier(const std::string& chemin);
std::vector<unsigned char> LitOctets(const std::string& chemin);

// Runs a shell command; returns its exit status and fills `sortie` with its standard output.
int LanceCommande(const std::string& commande, std::string& sortie);
