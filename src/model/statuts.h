// Status numbers the project adds to the catalogue.
#pragma once

#include <cstdint>

// The function exists in the command language but its module is not in this build.
inline constexpr std::int32_t ST_NON_DISPONIBLE = 1200;
