// SPDX-License-Identifier: GPL-3.0-or-later
// The window tests need a QApplication: our own main, offscreen unless told otherwise.
#include <gtest/gtest.h>

#include <QApplication>
#include <QByteArray>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "support/fixtures.h"

namespace {

// The offscreen platform says so for every window it cannot move or resize as asked.
void FiltreMessages(QtMsgType type, const QMessageLogContext& contexte, const QString& texte) {
    if (texte.startsWith("This plugin does not support")) return;
    std::fprintf(stderr, "%s\n",
                 qFormatLogMessage(type, contexte, texte).toLocal8Bit().constData());
}

}  // namespace

int main(int argc, char** argv) {
    // Listing the tests needs no window system.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--gtest_list_tests") == 0) {
            ::testing::InitGoogleTest(&argc, argv);
            return RUN_ALL_TESTS();
        }
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // Whatever a test forgets, the user's configuration is never touched.
    DossierTemporaire appdata;
    ::setenv("APPDATA", appdata.Chemin().c_str(), 1);
    qInstallMessageHandler(FiltreMessages);
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
