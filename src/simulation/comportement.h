// SPDX-License-Identifier: GPL-3.0-or-later
// What the simulated memory cards do with an operation. The load-answer-save cycle around
// these calls is the simulator's (simulmemoire.cpp); these only change the image and give the
// answer bytes (without SW1 SW2, which the cycle appends from the image).
#pragma once

#include <cstdint>
#include <vector>

#include "model/types.h"
#include "simulation/fichiersimul.h"

// Recomputes the status bits of SW2 from the memory.
void M4RecalculeStatuts(IMAGE_M4& image);
// Power-up (operations 1 and 8).
void M4MiseSousTension(IMAGE_M4& image, std::vector<OCTET>& reponse, std::int32_t& STATUS);
// An order (operations 3 and 4) while powered; a refusal makes the card mute with STATUS 100.
void M4Ordre(IMAGE_M4& image, const TPDU& T, std::vector<OCTET>& reponse, std::int32_t& STATUS);

// False for an end address the card's memory cannot hold: such an image is not worked on.
bool M9ImageValide(const IMAGE_M9& image);
void M9RecalculeStatuts(IMAGE_M9& image);
void M9MiseSousTension(IMAGE_M9& image, std::vector<OCTET>& reponse, std::int32_t& STATUS);
// Operations 3, 4 and 9 while powered.
void M9Ordre(IMAGE_M9& image, const TPDU& T, std::vector<OCTET>& reponse, std::int32_t& STATUS);
