// Shared set-up of the fuzz targets: the build's program folder, a temporary per-user folder
// and the system started as a front end would start it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The temporary per-user folder of the run (ends with "/").
const std::string& DossierFuzz();

// Writes the bytes to a file of the per-user folder and returns its full path.
std::string EcritFichierFuzz(const std::string& nom, const std::uint8_t* data, std::size_t size);
