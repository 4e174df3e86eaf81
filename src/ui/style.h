// SPDX-License-Identifier: GPL-3.0-or-later
// The look of the workbench: Fusion with a light slate palette.
#pragma once

class QApplication;

void AppliqueStyle(QApplication& application);
