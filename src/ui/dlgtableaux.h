// SPDX-License-Identifier: GPL-3.0-or-later
// The tables editor: T0..T9 as a hexadecimal and character grid, a view over the core's
// editing model.
#pragma once

#include <QAbstractTableModel>
#include <QComboBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>
#include <functional>

#include "language/editiontableaux.h"

// The grid's cells from the working copy.
class ModeleTableau : public QAbstractTableModel {
    Q_OBJECT
  public:
    explicit ModeleTableau(EDITION_TABLEAU& e, QObject* parent = nullptr)
        : QAbstractTableModel(parent), e_(e) {}
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // The whole grid shows the copy again.
    void Rafraichit();

  private:
    EDITION_TABLEAU& e_;
};

class TDLG_EditTableau;

// The grid: keys and clicks go to the editing model.
class GrilleHexa : public QTableView {
    Q_OBJECT
  public:
    GrilleHexa(TDLG_EditTableau& dlg, EDITION_TABLEAU& e);
    // The view's current cell from the model's cursor.
    void PlaceCurseur();

  protected:
    void keyPressEvent(QKeyEvent* ev) override;
    void currentChanged(const QModelIndex& actuel, const QModelIndex& ancien) override;
    bool focusNextPrevChild(bool next) override;
    // Typed letters edit bytes; they never jump to a cell that shows them.
    void keyboardSearch(const QString& texte) override { (void)texte; }

  private:
    TDLG_EditTableau& dlg_;
    EDITION_TABLEAU& e_;
    bool place_ = false;
};

class TDLG_EditTableau : public QDialog {
    Q_OBJECT
  public:
    TDLG_EditTableau(QWidget* parent, int i_IndexTableau);

    const EDITION_TABLEAU& Edition() const { return e_; }
    // The Yes/No/Cancel question asked before changes are lost (replaced by the tests).
    static std::function<QMessageBox::StandardButton(QWidget*, const QString&)> Question;

    // A byte or a nibble changed: its cells are drawn again.
    void OctetChange(int octet);

  public slots:
    void reject() override;

  private:
    void CB_TableauxChange(int index);
    void bsauveClick();
    void BannulClick();
    void Dispose();
    QString TexteQuestion(int table) const;

    EDITION_TABLEAU e_;
    ModeleTableau modele_;
    bool sansQuestion_ = false;

    QVBoxLayout disposition_;
    QHBoxLayout ligneHaut_;
    QLabel L_Tableaux;
    QComboBox CB_Tableaux;
    GrilleHexa sg_Hexa;
    QHBoxLayout ligneBoutons_;
    QPushButton bsauve;
    QPushButton Bannul;
};
