// SPDX-License-Identifier: GPL-3.0-or-later
// The I/O trace window: the bytes exchanged with cards and readers, 5001 lines at most.
#pragma once

#include <QAction>
#include <QPlainTextEdit>
#include <QVBoxLayout>
#include <QWidget>

class TDLG_TraceIO : public QWidget {
    Q_OBJECT
  public:
    static constexpr int MAX_LIGNES = 5001;

    // Its entry "I/O Trace" is in the Fenêtre menu while it is shown (the window manager).
    explicit TDLG_TraceIO(QWidget* parent);

    // Shown: the memo emptied, the core told to send its lines here.
    void Montre();
    // Hidden: the core stops sending.
    void Cache();
    void Bascule();
    void MettreFocusSurTrace();
    // Appends lines (separated by '\n') keeping the last MAX_LIGNES.
    void AjouteLignes(const QString& bloc);

    QPlainTextEdit& Memo() { return M_TraceIO; }
    QAction& Entree() { return MonItem; }
    bool Affichee() const { return affichee_; }
    void AppliqueTextes();

  protected:
    void closeEvent(QCloseEvent* e) override;
    void changeEvent(QEvent* e) override;

  private:
    QAction MonItem;
    QVBoxLayout disposition_;
    QPlainTextEdit M_TraceIO;
    bool affichee_ = false;
};
