// SPDX-License-Identifier: GPL-3.0-or-later
// Small M4 and M9 images built by the tests, and SCOT orders sent to them through the card
// exchange of a simulated context.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "cardaccess/lecteur.h"
#include "cardaccess/echange.h"
#include "model/configuration.h"
#include "model/contextes.h"
#include "simulation/fichiersimul.h"
#include "support/fixtures.h"

using Octets = std::vector<OCTET>;

// Offsets of the state bytes in the two image formats.
struct ETATS_IMAGE {
    std::size_t sousTension, muet, cleOk, acces, presentation, dispo, resultat, sw1, sw2;
};
inline constexpr ETATS_IMAGE ETATS_M4 = {1283, 1284, 1285, 1286, 1287, 1288, 1292, 1325, 1324};
inline constexpr ETATS_IMAGE ETATS_M9 = {8431, 8432, 8433, 8434, 8436, 8440, 8444, 8481, 8482};

// A whole image: memory erased, powered, status word 90 00, nothing presented.
class ImageTest {
  public:
    static ImageTest M4(OCTET type = ::M4, OCTET modele = 0x33) {
        ImageTest im(TAILLE_IMAGE_M4, ETATS_M4);
        im.o[0] = type;
        im.o[1] = modele;
        std::fill(im.o.begin() + 2, im.o.begin() + 1283, 0xFF);
        im.o[ETATS_M4.sousTension] = 1;
        im.o[ETATS_M4.sw1] = 0x90;
        return im;
    }
    static ImageTest M9(std::uint32_t fin = 4320, OCTET modele = 3) {
        ImageTest im(TAILLE_IMAGE_M9, ETATS_M9);
        im.o[0] = ::M9;
        im.o[1] = modele;
        std::fill(im.o.begin() + 2, im.o.begin() + 8431, 0xFF);
        for (int i = 0; i < 4; ++i) im.o[8476 + i] = static_cast<OCTET>(fin >> (8 * i));
        im.o[ETATS_M9.sousTension] = 1;
        im.o[ETATS_M9.sw1] = 0x90;
        im.fin = static_cast<std::int32_t>(fin);
        return im;
    }

    // Nibble a of the memory.
    int N(std::int32_t a) const {
        const OCTET b = o[2 + a / 2];
        return a % 2 == 0 ? b >> 4 : b & 0x0F;
    }
    OCTET B(std::int32_t a) const { return static_cast<OCTET>(N(a) << 4 | N(a + 1)); }
    ImageTest& Nibble(std::int32_t a, int v) {
        OCTET& b = o[2 + a / 2];
        b = static_cast<OCTET>(a % 2 == 0 ? (b & 0x0F) | v << 4 : (b & 0xF0) | v);
        return *this;
    }
    // Bytes from an even nibble address.
    ImageTest& Memoire(std::int32_t a, std::initializer_list<OCTET> v) {
        std::size_t k = 2 + static_cast<std::size_t>(a / 2);
        for (OCTET x : v) o[k++] = x;
        return *this;
    }
    std::size_t Offset(std::int32_t a) const { return 2 + static_cast<std::size_t>(a / 2); }

    // The zone pointers, coded as the card keeps them.
    ImageTest& PointeursM4(int adl, int adt, int adc, int adm, int ad2, int ads) {
        const int v[6] = {adl, adt, adc, adm, ad2, ads};
        for (int i = 0; i < 6; ++i) {
            const int a = 2504 + 4 * i;
            const int q = v[i] / 8;
            Nibble(a, (q / 8) >> 4 & 0xF).Nibble(a + 1, (q / 8) & 0xF).Nibble(a + 2, (q % 8) * 2);
        }
        return *this;
    }
    ImageTest& PointeursM9(int adl, int adt, int adc, int adm, int ad2, int ads) {
        const int v[6] = {adl, adt, adc, adm, ad2, ads};
        for (int i = 0; i < 6; ++i) {
            const int a = fin - 86 + 8 * i;
            Nibble(a, v[i] >> 12 & 0xF).Nibble(a + 1, v[i] >> 8 & 0xF);
            Nibble(a + 2, v[i] >> 4 & 0xF).Nibble(a + 3, v[i] & 0xF);
        }
        return *this;
    }

    ImageTest& Etat(std::size_t ETATS_IMAGE::*champ, OCTET v) {
        o[etats.*champ] = v;
        return *this;
    }
    OCTET Etat(std::size_t ETATS_IMAGE::*champ) const { return o[etats.*champ]; }

    Octets o;
    ETATS_IMAGE etats;
    std::int32_t fin = 2560;

  private:
    ImageTest(std::size_t taille, ETATS_IMAGE e) : o(taille, 0), etats(e) {}
};

struct REPONSE {
    bool ok = false;
    std::int32_t status = 0;
    Octets donnees;  // answer data, without SW1 SW2
    OCTET sw1 = 0, sw2 = 0;
};

// A context simulating one file; the file is named again before every exchange, since the
// dispatcher leaves simulation after a failure.
class CarteSimulee : public ::testing::Test {
  protected:
    void SetUp() override {
        *ConfigurationModifiable() = CONFIGURATION{};
        OuvrirContexte(1);
    }
    void TearDown() override { FermerContexte(1); }

    void Pose(const ImageTest& im) { d_.EcritOctets("carte.SIM", im.o); }
    Octets Fichier() const { return LitOctets(d_.Fichier("carte.SIM")); }

    REPONSE Operation(OCTET op, OCTET cla, OCTET ins, int A, const Octets& donnees, int Le) {
        PCONTEXTE_CARTE c = Contexte(1);
        c->SIMUL = true;
        c->NOMSIMUL = d_.Fichier("carte.SIM");
        TPDU t;
        std::copy(donnees.begin(), donnees.end(), t.DATA.begin() + IDX_DONNEES);
        REPONSE r;
        r.ok = EchangeCarte(1, op, cla, ins, static_cast<MOT16>(A),
                            static_cast<int>(donnees.size()), t, Le, r.status);
        const int n = t.DATA[5];
        if (n >= 2)
            r.donnees.assign(t.DATA.begin() + IDX_DONNEES, t.DATA.begin() + IDX_DONNEES + n - 2);
        r.sw1 = c->ME1;
        r.sw2 = c->ME2;
        return r;
    }
    // An order with data (ISO IN), or expecting Le bytes (ISO OUT) when Le >= 0.
    REPONSE Ordre(OCTET ins, int A, const Octets& donnees = {}, int Le = -1, OCTET cla = 0xBC) {
        return Operation(Le >= 0 ? OP_ISO_OUT : OP_ISO_IN, cla, ins, A, donnees, Le);
    }
    REPONSE MiseSousTension() { return Operation(OP_MST, 0, 0, 0, {}, -1); }

    DossierTemporaire d_;
};

// The file after an order: the image before it with exactly these bytes changed.
inline Octets Avec(Octets avant, const std::map<std::size_t, OCTET>& changes) {
    for (const auto& [k, v] : changes) avant[k] = v;
    return avant;
}

// First differing offset, for readable failures.
inline std::string Differences(const Octets& a, const Octets& b) {
    if (a.size() != b.size())
        return "sizes " + std::to_string(a.size()) + " / " + std::to_string(b.size());
    std::string s;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i] != b[i])
            s += " @" + std::to_string(i) + ":" + std::to_string(a[i]) + "/" + std::to_string(b[i]);
    }
    return s.empty() ? "none" : s;
}
