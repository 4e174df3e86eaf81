// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's trace zone: read-only lines in a fixed font, both scroll bars. It keeps
// the last lines only, one string each, and paints the visible ones itself: a text document
// would lay out and keep every block, several times the weight of the lines for a flood of
// trace. Whole lines are selected with the mouse or the keyboard and copied.
#pragma once

#include <QAbstractScrollArea>
#include <QString>
#include <cstddef>
#include <deque>

class TZoneTrace : public QAbstractScrollArea {
    Q_OBJECT
  public:
    explicit TZoneTrace(QWidget* parent = nullptr);

    // How many lines are kept: past it the oldest go (never fewer than one).
    void DefinitLignesMax(std::size_t n);
    std::size_t LignesMax() const { return max_; }

    // Adds the lines of a block separated by '\n'. The view follows the end when it was there.
    void Ajoute(const QString& bloc);
    void Efface();

    std::size_t NbLignes() const { return lignes_.size(); }
    QString Ligne(std::size_t k) const { return lignes_.at(k); }
    // The lines kept, separated by '\n'.
    QString Texte() const;
    // The selected lines, separated by '\n'; empty without a selection.
    QString TexteSelectionne() const;
    bool ASelection() const;
    void SelectionneTout();
    void Copie() const;
    // True when the last line is in view.
    bool AuBout() const;

  protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;
    void changeEvent(QEvent* e) override;

  private:
    int HauteurLigne() const;
    int LignesVisibles() const;
    // Absolute number of the line under a viewport position, within the kept lines.
    long long LigneEn(int y) const;
    void MajBarres();
    // Drops the oldest lines past the bound, keeping the first line in view where it was.
    void Borne();

    std::deque<QString> lignes_;
    // Absolute number of lines_[0]: a selection stays on its lines when older ones go.
    long long premiere_ = 0;
    std::size_t max_ = 100000;
    // Longest line kept so far, in characters (the font is fixed).
    int colonnes_ = 0;
    // Selected lines from ancre_ to curseur_, absolute numbers; -1: none.
    long long ancre_ = -1;
    long long curseur_ = -1;
};
