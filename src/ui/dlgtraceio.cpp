// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/dlgtraceio.h"

#include <QCloseEvent>
#include <QEvent>
#include <QFontDatabase>

#include "cardaccess/traceio.h"

TDLG_TraceIO::TDLG_TraceIO(QWidget* parent) : QWidget(parent, Qt::Window), MonItem(this) {
    // MonItem is parented to the window and retitled with it. setMaximumBlockCount makes the memo
    // drop its oldest lines once MAX_LIGNES is reached, and undo is off so appended text keeps no
    // history.
    setObjectName("TDLG_TraceIO");
    MonItem.setObjectName("MonItem");
    M_TraceIO.setObjectName("M_TraceIO");
    M_TraceIO.setReadOnly(true);
    M_TraceIO.setLineWrapMode(QPlainTextEdit::NoWrap);
    M_TraceIO.setMaximumBlockCount(MAX_LIGNES);
    M_TraceIO.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    M_TraceIO.setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    M_TraceIO.setUndoRedoEnabled(false);
    disposition_.setContentsMargins(0, 0, 0, 0);
    disposition_.addWidget(&M_TraceIO);
    setLayout(&disposition_);
    resize(640, 360);
    AppliqueTextes();
}

void TDLG_TraceIO::AppliqueTextes() {
    setWindowTitle(tr("Traces I/O"));
    MonItem.setText(tr("I/O Trace"));
}

void TDLG_TraceIO::changeEvent(QEvent* e) {
    // On a language change the title and menu entry are re-translated before the base class
    // handles the event.
    if (e->type() == QEvent::LanguageChange) AppliqueTextes();
    QWidget::changeEvent(e);
}

void TDLG_TraceIO::Montre() {
    // A second call to Montre only brings the window forward and keeps its lines. A first call
    // empties the memo, shows it, then asks the core to send trace lines here.
    if (affichee_) {
        MettreFocusSurTrace();
        return;
    }
    affichee_ = true;
    M_TraceIO.clear();
    show();
    DefinitTraceIOVisible(true);
}

void TDLG_TraceIO::Cache() {
    affichee_ = false;
    DefinitTraceIOVisible(false);
    hide();
}

void TDLG_TraceIO::Bascule() {
    if (affichee_) {
        Cache();
    } else {
        Montre();
    }
}

void TDLG_TraceIO::MettreFocusSurTrace() {
    show();
    raise();
    activateWindow();
}

void TDLG_TraceIO::AjouteLignes(const QString& bloc) {
    M_TraceIO.appendPlainText(bloc);
}

void TDLG_TraceIO::closeEvent(QCloseEvent* e) {
    // Closing from the title bar resets the same state as Cache, so the next Montre or Bascule
    // clears the memo and opens it again.
    affichee_ = false;
    DefinitTraceIOVisible(false);
    QWidget::closeEvent(e);
}
