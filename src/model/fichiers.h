// SPDX-License-Identifier: GPL-3.0-or-later
// Files the program rewrites: written beside their final place, then renamed over it, so
// that a crash never leaves half a file.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <optional>
#include <string>

#include "model/types.h"

// The temporary file is "<file>.quibo-<pid>-XXXXXX": the program knows its own, and one whose
// process is gone is stale (SupprimeTemporairesPerimes).
// `mode`: the permissions of the new file; without it the old file's are kept (0644 for a
// new one). `durable` also makes the rename itself survive a crash (the folder is synced).
bool EcrireFichierAtomique(const std::string& chemin, const OCTET* octets, std::size_t n,
                           std::optional<mode_t> mode = std::nullopt, bool durable = false);

// Removes the temporary files of `chemin` left by programs that died in the middle of a write
// (their process no longer exists). Those of a living program are left alone.
void SupprimeTemporairesPerimes(const std::string& chemin);
