// SPDX-License-Identifier: GPL-3.0-or-later
// A system started as the front ends start it, with the build's catalogues, for the tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/hote_enregistreur.h"

class SystemeTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Runs one line as typed (context, execution, line number -1 unless given).
    std::int32_t Execute(const std::string& ligne, int ctx = 1, std::int32_t numero = -1);
    // Runs one line in analysis.
    std::int32_t Analyse(const std::string& ligne, int ctx = 1, std::int32_t numero = -1);
    // Lines shown in the trace zone since the last call, then forgets them.
    std::vector<std::string> Lignes();

    std::int32_t colonne_ = 0;
    std::int32_t saut_ = -1;
    HoteEnregistreur hote_;

private:
    std::string dossierUtilisateur_;  // a fresh per-user folder holding the build's card list
};
