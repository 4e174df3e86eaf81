// Files the program rewrites: written beside their final place, then renamed over it, so
// that a crash never leaves half a file.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <optional>
#include <string>

#include "model/types.h"

// `mode`: the permissions of the new file; without it the old file's are kept (0644 for a
// new one). `durable` also makes the rename itself survive a crash (the folder is synced).
bool EcrireFichierAtomique(const std::string& chemin, const OCTET* octets, std::size_t n,
                           std::optional<mode_t> mode = std::nullopt, bool durable = false);
