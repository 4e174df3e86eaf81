// SPDX-License-Identifier: GPL-3.0-or-later
// Shared set-up of the fuzz targets: the build's program folder, a temporary per-user folder
// and the system started as a front end would start it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "model/types.h"

// The temporary per-user folder of the run (ends with "/").
const std::string& DossierFuzz();

// Writes the bytes to a file of the per-user folder and returns its full path.
std::string EcritFichierFuzz(const std::string& nom, const std::uint8_t* data, std::size_t size);

// The interpreter, the macro controls and the four contexts back to their start-up state, the
// trace emptied, the working folder the run's temporary folder; macros then run unattended
// or not.
void ReinitialiseSysteme(bool sansOperateur);

// One command line in a context, as a macro line runs; its status.
std::int32_t CommandeFuzz(int ctx, const std::string& ligne);

// A failed exchange leaves no answer behind it: stops the run otherwise.
void VerifieEchec(std::int32_t status, const TPDU& t);
