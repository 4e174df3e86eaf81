// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/style.h"

#include <QApplication>
#include <QPalette>
#include <QStyle>

// Sets the Fusion style, then one application-wide palette. Each colour is given as red, green and
// blue bytes.
void AppliqueStyle(QApplication& application) {
    QApplication::setStyle("Fusion");
    QPalette p;
    const QColor fond(0xE3, 0xE8, 0xEE);
    const QColor base(0xF8, 0xFA, 0xFC);
    const QColor bouton(0xD3, 0xDC, 0xE6);
    const QColor texte(0x1E, 0x2A, 0x37);
    const QColor ardoise(0x4A, 0x67, 0x86);
    const QColor gris(0x8A, 0x96, 0xA3);
    p.setColor(QPalette::Window, fond);
    p.setColor(QPalette::WindowText, texte);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, QColor(0xEC, 0xF0, 0xF5));
    p.setColor(QPalette::ToolTipBase, QColor(0xF4, 0xF7, 0xFA));
    p.setColor(QPalette::ToolTipText, texte);
    p.setColor(QPalette::PlaceholderText, gris);
    p.setColor(QPalette::Text, texte);
    p.setColor(QPalette::Button, bouton);
    p.setColor(QPalette::ButtonText, texte);
    p.setColor(QPalette::BrightText, Qt::white);
    p.setColor(QPalette::Light, QColor(0xF6, 0xF8, 0xFB));
    p.setColor(QPalette::Midlight, QColor(0xE9, 0xEE, 0xF3));
    p.setColor(QPalette::Mid, QColor(0xA9, 0xB6, 0xC4));
    p.setColor(QPalette::Dark, QColor(0x7D, 0x8C, 0x9C));
    p.setColor(QPalette::Shadow, QColor(0x3C, 0x48, 0x55));
    p.setColor(QPalette::Highlight, ardoise);
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::Link, QColor(0x2F, 0x5D, 0x8A));
    p.setColor(QPalette::LinkVisited, QColor(0x5A, 0x4A, 0x86));
    // Disabled window, field and button text all takes gris, the same grey as placeholder text.
    for (QPalette::ColorRole r : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        p.setColor(QPalette::Disabled, r, gris);
    }
    // A disabled field takes the window colour, so it no longer stands out from its background.
    p.setColor(QPalette::Disabled, QPalette::Base, fond);
    p.setColor(QPalette::Disabled, QPalette::Button, QColor(0xDC, 0xE2, 0xE8));
    p.setColor(QPalette::Disabled, QPalette::Highlight, QColor(0x9A, 0xA8, 0xB7));
    QApplication::setPalette(p);
    application.setApplicationName("QUIBO");
    application.setApplicationDisplayName("QUIBO");
}
