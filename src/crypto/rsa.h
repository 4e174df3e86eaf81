// SPDX-License-Identifier: GPL-3.0-or-later
// RSA key sets: the generation wizard's engine, the .RSA key file and the key test.
// Headless: the windows of the wizard implement AssistantRSA; progress, message boxes and
// the Abort button go through the host.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "crypto/longcalc.h"
#include "model/configuration.h"

// Generation states.
enum TETAT : int {
    GenP = 0,
    GenQ = 1,
    VerifN = 2,
    CalcS = 3,
    VerifSN = 4,
    Etat_Pb = 5,
    Etat_Abort = 6,
    Sortie = 7,
};

// The options of the wizard, one field per control of its options dialog.
struct OPTIONS_RSA {
    int TailledeCles = 2048;            // SE_TailledeCles
    bool ExpoImpose = false;            // RB_ExpoImpose (else RB_ExpoCalculeImpair)
    std::string ValeurExpo = "#10001";  // L_ValeurPlus: decimal, or hexadecimal after "#"
    bool Taille = true;                 // CB_Taille
    int ExpoMin = 17, ExpoMax = 32;     // L_ExpoMin, L_ExpoMax
    bool SolovayStrassen = true, Lehman = true, RabinMiller = true;
    int IterSolovayStrassen = 20, IterLehman = 20, IterRabinMiller = 20;
    bool Condition2 = true;      // (p-1)/2 and (q-1)/2 coprime
    bool Condition3 = false;     // (p-1)/2 and (q-1)/2 prime
    bool GrandsFacteurs = true;  // strong primes
    bool Diff100bits = true;     // p and q differ within their first 100 bits
    bool Condition4 = false;     // P and Q written to the file
};

// The options kept with the preferences.
OPTIONS_RSA OptionsDepuisConfiguration(const CONFIGURATION& c);
void OptionsVersConfiguration(const OPTIONS_RSA& o, CONFIGURATION& c);

// 0 when the options are valid, else the message number of the first fault (756, 757, 758,
// 769, 770, 771). `confirmer` is set when the key size calls for the warning of message 828.
std::int32_t ValiderOptions(const OPTIONS_RSA& o, bool* confirmer = nullptr);

// The dialogs of the wizard, implemented by the front end.
enum class ChoixGraine { Generer, Precedent, Annuler };
class TGB_RSA;
class AssistantRSA {
  public:
    virtual ~AssistantRSA() = default;
    // Options dialog: true for "&Suivant >>" (the options are then validated), false ends.
    virtual bool DialogueOptions(OPTIONS_RSA& options) = 0;
    // Seed dialog: feeds rsa.AjouterGraine() with each key and mouse movement.
    virtual ChoixGraine DialogueGraine(TGB_RSA& rsa) = 0;
    // Save dialog (default extension "RSA", the working folder): false when cancelled.
    virtual bool DialogueSauvegarde(std::string& chemin) = 0;
};

// A key file as read back: which numbers it holds.
struct FICHIER_RSA {
    bool aKeyLength = false, aE = false, aN = false, aD = false, aP = false, aQ = false;
    int KeyLength = 0;
    TCALCUL e, n, d, p, q;
};

class TGB_RSA {
  public:
    TGB_RSA();
    ~TGB_RSA();
    TGB_RSA(const TGB_RSA&) = delete;
    TGB_RSA& operator=(const TGB_RSA&) = delete;

    // The wizard: options, seed, generation, save. 0 once the key file is written; 768 when
    // the user cancels or aborts, 772 when the generation fails (each shown in a box).
    std::int32_t GB_Generer(AssistantRSA& assistant);
    // The test of a key file; an empty path (open dialog cancelled) gives an empty report.
    // 0, or 784 when the file cannot be read.
    std::int32_t GB_Tester(const std::string& chemin, std::vector<std::string>& L);
    // The last GB_Tester's verdict: the numbers were there and every check agreed.
    bool TestReussi = false;

    // Seed gathering: one entry per key typed or mouse movement, at most 1 020.
    void AjouterGraine(std::uint32_t valeur);
    int EntreesGraine() const { return entrees_; }
    bool GraineSuffisante() const { return entrees_ > 255; }
    // Seeds the random generator with the entries read as 32-bit words.
    void SemerGraine();

    // The generation states with the current options; progress and Abort through the host.
    TETAT Generer();
    // Writes the key set (owner-only, through a temporary file); 0 or 777.
    std::int32_t EcrireFichier(const std::string& chemin) const;

    OPTIONS_RSA Options;
    TCALCUL e, d, n, p, q;
    TETAT GB_Etat = GenP;

  private:
    TCALCUL G;  // seed entries, bytes from word 1 on
    int entrees_ = 0;
};

// Reads a key file; 0 or 784.
std::int32_t LireFichierRSA(const std::string& chemin, FICHIER_RSA& f);

// For the console: a key set of `bits` bits with the options, seeded from the system when the
// user has not seeded the generator, written to `chemin`. 0, a validation status, 768, 772
// or 777.
std::int32_t GenererFichierRSA(const std::string& chemin, int bits, OPTIONS_RSA options);
// For the console: the test report of a key file (lines without the "*-- " prefix); 0 or 784.
// `valide` (optional) tells whether the key set passed the test.
std::int32_t TesterFichierRSA(const std::string& chemin, std::vector<std::string>& rapport,
                              bool* valide = nullptr);
