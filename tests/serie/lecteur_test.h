// SPDX-License-Identifier: GPL-3.0-or-later
// A started system whose context 1 is bound to an emulated serial reader.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "cardaccess/echange.h"
#include "cardaccess/lecteur.h"
#include "emulateur.h"
#include "model/contextes.h"
#include "support/systeme_test.h"

class LecteurSerie : public SystemeTest {
  protected:
    // Binds context 1 to a reader type and port, as the reader choice does.
    bool Lie(TYP_LEC type, const std::string& port) {
        PCONTEXTE_CARTE c = Contexte(1);
        c->LECTEUR = type;
        c->PORT_ES = port;
        c->PCSC_NUM = -1;
        return OuvrirLecteur(1);
    }
    // EchangeCarte on context 1, the command data placed first.
    bool Echange(OCTET op, MOT16 cla_ins, MOT16 p1p2, const Octets& donnees, int le, TPDU& t,
                 std::int32_t& status) {
        std::copy(donnees.begin(), donnees.end(), t.DATA.begin() + IDX_DONNEES);
        return EchangeCarte(1, op, static_cast<OCTET>(cla_ins >> 8),
                            static_cast<OCTET>(cla_ins & 0xFF), p1p2,
                            static_cast<int>(donnees.size()), t, le, status);
    }
    // The answer to reset, or the data and SW1 SW2, as the drivers lay them out.
    static Octets ATR(const TPDU& t) {
        return {t.DATA.begin() + 6, t.DATA.begin() + 6 + t.DATA[5]};
    }
    static Octets Reponse(const TPDU& t) {
        return {t.DATA.begin() + 6, t.DATA.begin() + 6 + t.DATA[5] + 2};
    }
    static Octets SW(const PCONTEXTE_CARTE c) { return {c->ME1, c->ME2}; }
};

// Seconds a call took.
template <typename F>
double Duree(F f) {
    const auto debut = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - debut).count();
}
