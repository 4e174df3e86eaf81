// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/zonetrace.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStringTokenizer>
#include <algorithm>

namespace {

constexpr int MARGE = 4;

}  // namespace

// The vertical single step of 1 makes the bar count lines, not pixels: its value is the index in
// lignes_ of the top visible line, which paintEvent and LigneEn both rely on.
TZoneTrace::TZoneTrace(QWidget* parent) : QAbstractScrollArea(parent) {
    setFocusPolicy(Qt::ClickFocus);
    viewport()->setCursor(Qt::IBeamCursor);
    viewport()->setBackgroundRole(QPalette::Base);
    verticalScrollBar()->setSingleStep(1);
    MajBarres();
}

// A bound of 0 is raised to 1. AuBout is read before Borne and MajBarres because both move the
// scroll bar, and the view could no longer tell whether it was following the end.
void TZoneTrace::DefinitLignesMax(std::size_t n) {
    max_ = std::max<std::size_t>(n, 1);
    const bool bout = AuBout();
    Borne();
    MajBarres();
    if (bout) verticalScrollBar()->setValue(verticalScrollBar()->maximum());
    viewport()->update();
}

int TZoneTrace::HauteurLigne() const {
    return std::max(1, fontMetrics().lineSpacing());
}

// Only whole lines count. For example, a 100 px viewport with 16 px lines gives 6.
int TZoneTrace::LignesVisibles() const {
    return std::max(1, viewport()->height() / HauteurLigne());
}

bool TZoneTrace::AuBout() const {
    return verticalScrollBar()->value() >= verticalScrollBar()->maximum();
}

void TZoneTrace::MajBarres() {
    const int visibles = LignesVisibles();
    const long long n = static_cast<long long>(lignes_.size());
    QScrollBar* v = verticalScrollBar();
    v->setPageStep(visibles);
    v->setRange(0, static_cast<int>(std::max<long long>(0, n - visibles)));
    const int largeur = fontMetrics().horizontalAdvance(QLatin1Char('M'));
    QScrollBar* h = horizontalScrollBar();
    h->setSingleStep(largeur);
    h->setPageStep(viewport()->width());
    // The width comes from colonnes_ times the advance of 'M', assuming a fixed font. colonnes_
    // only shrinks in Efface, so the range can stay wider than the lines now kept.
    h->setRange(0, std::max(0, colonnes_ * largeur + 2 * MARGE - viewport()->width()));
}

void TZoneTrace::Borne() {
    if (lignes_.size() <= max_) return;
    // premiere_ grows by the lines dropped, so every kept line keeps its absolute number and a
    // selection stays on the same text.
    const std::size_t trop = lignes_.size() - max_;
    lignes_.erase(lignes_.begin(), lignes_.begin() + static_cast<std::ptrdiff_t>(trop));
    premiere_ += static_cast<long long>(trop);
    QScrollBar* v = verticalScrollBar();
    // Lowering the value by the same count keeps the same line on top. It stops at 0 when that
    // line itself was dropped.
    v->setValue(
        static_cast<int>(std::max<long long>(0, v->value() - static_cast<long long>(trop))));
    // A selection whose two ends were both dropped is cleared. Otherwise, any end that was dropped
    // is moved up to the oldest kept line.
    if (ancre_ >= 0 && std::max(ancre_, curseur_) < premiere_) {
        ancre_ = curseur_ = -1;
    } else if (ancre_ >= 0) {
        ancre_ = std::max(ancre_, premiere_);
        curseur_ = std::max(curseur_, premiere_);
    }
}

void TZoneTrace::Ajoute(const QString& bloc) {
    const bool bout = AuBout();
    // Only the lines that can stay are copied out of a block longer than the bound.
    std::size_t total = static_cast<std::size_t>(bloc.count(QLatin1Char('\n'))) + 1;
    // total counts this line and those after it, so only the last max_ lines of the block are
    // copied. For example, with max_ 3 and a 5-line block, totals 5 and 4 are skipped and 3, 2, 1
    // are kept. Borne then drops older lines from earlier blocks.
    for (QStringView l : QStringTokenizer(bloc, QLatin1Char('\n'))) {
        if (total-- > max_) continue;
        colonnes_ = std::max(colonnes_, static_cast<int>(l.size()));
        lignes_.emplace_back(l.toString());
    }
    Borne();
    MajBarres();
    if (bout) verticalScrollBar()->setValue(verticalScrollBar()->maximum());
    viewport()->update();
}

void TZoneTrace::Efface() {
    lignes_.clear();
    // Absolute numbering restarts at 0 with the selection cleared, so no stale number can match a
    // new line.
    premiere_ = 0;
    colonnes_ = 0;
    ancre_ = curseur_ = -1;
    MajBarres();
    verticalScrollBar()->setValue(0);
    horizontalScrollBar()->setValue(0);
    viewport()->update();
}

QString TZoneTrace::Texte() const {
    QString t;
    for (std::size_t k = 0; k < lignes_.size(); ++k) {
        if (k > 0) t += QLatin1Char('\n');
        t += lignes_[k];
    }
    return t;
}

bool TZoneTrace::ASelection() const {
    return ancre_ >= 0 && !lignes_.empty();
}

QString TZoneTrace::TexteSelectionne() const {
    if (!ASelection()) return {};
    // The absolute ends become indices into lignes_. An index below 0 is clamped and one past the
    // end stops the loop.
    const long long de = std::min(ancre_, curseur_) - premiere_;
    const long long a = std::max(ancre_, curseur_) - premiere_;
    QString t;
    for (long long k = std::max(0LL, de); k <= a && k < static_cast<long long>(lignes_.size());
         ++k) {
        if (k > std::max(0LL, de)) t += QLatin1Char('\n');
        t += lignes_[static_cast<std::size_t>(k)];
    }
    return t;
}

void TZoneTrace::SelectionneTout() {
    if (lignes_.empty()) return;
    ancre_ = premiere_;
    curseur_ = premiere_ + static_cast<long long>(lignes_.size()) - 1;
    viewport()->update();
}

void TZoneTrace::Copie() const {
    if (ASelection()) QApplication::clipboard()->setText(TexteSelectionne());
}

long long TZoneTrace::LigneEn(int y) const {
    const long long n = static_cast<long long>(lignes_.size());
    // A y above the viewport gives the line above the top. For example, with top value 4, 16 px
    // lines and y 40, k is 6. The clamp then keeps k inside the kept lines, so a y below the last
    // line gives the last line.
    long long k = verticalScrollBar()->value() + (y < 0 ? -1 : y / HauteurLigne());
    k = std::clamp(k, 0LL, std::max(0LL, n - 1));
    return premiere_ + k;
}

void TZoneTrace::paintEvent(QPaintEvent*) {
    QPainter p(viewport());
    const int h = HauteurLigne();
    const int ascent = fontMetrics().ascent();
    const int x = MARGE - horizontalScrollBar()->value();
    const int largeur = viewport()->width();
    // Without a selection, de is -1 and a is -2, so no line number can satisfy both tests.
    const long long de = ASelection() ? std::min(ancre_, curseur_) : -1;
    const long long a = ASelection() ? std::max(ancre_, curseur_) : -2;
    const QPalette& pal = palette();
    std::size_t k = static_cast<std::size_t>(verticalScrollBar()->value());
    for (int y = 0; y < viewport()->height() && k < lignes_.size(); y += h, ++k) {
        const long long numero = premiere_ + static_cast<long long>(k);
        const bool choisie = numero >= de && numero <= a;
        if (choisie) p.fillRect(0, y, largeur, h, pal.brush(QPalette::Highlight));
        p.setPen(pal.color(choisie ? QPalette::HighlightedText : QPalette::Text));
        p.drawText(x, y + ascent, lignes_[k]);
    }
}

void TZoneTrace::resizeEvent(QResizeEvent* e) {
    // AuBout is read before the base class and MajBarres change the height and the maximum.
    const bool bout = AuBout();
    QAbstractScrollArea::resizeEvent(e);
    MajBarres();
    if (bout) verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

void TZoneTrace::changeEvent(QEvent* e) {
    QAbstractScrollArea::changeEvent(e);
    // A font change alters the line height and the width of 'M', both of which the ranges are
    // built from.
    if (e->type() == QEvent::FontChange) MajBarres();
}

void TZoneTrace::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton || lignes_.empty()) {
        QAbstractScrollArea::mousePressEvent(e);
        return;
    }
    curseur_ = LigneEn(e->position().toPoint().y());
    // Shift extends from the existing anchor. A plain click, or a shift-click with no anchor,
    // starts a one-line selection.
    if (!(e->modifiers() & Qt::ShiftModifier) || ancre_ < 0) ancre_ = curseur_;
    viewport()->update();
}

void TZoneTrace::mouseMoveEvent(QMouseEvent* e) {
    if (!(e->buttons() & Qt::LeftButton) || ancre_ < 0 || lignes_.empty()) return;
    const int y = e->position().toPoint().y();
    // Dragging past an edge scrolls on.
    QScrollBar* v = verticalScrollBar();
    // Each move event past an edge scrolls one line. y is then held to the last visible pixel, so
    // the cursor follows the bottom line, while a negative y reaches the line above the top.
    if (y < 0) v->setValue(v->value() - 1);
    if (y >= viewport()->height()) v->setValue(v->value() + 1);
    curseur_ = LigneEn(std::min(y, viewport()->height() - 1));
    viewport()->update();
}

void TZoneTrace::keyPressEvent(QKeyEvent* e) {
    QScrollBar* v = verticalScrollBar();
    if (e->matches(QKeySequence::Copy)) {
        Copie();
    } else if (e->matches(QKeySequence::SelectAll)) {
        SelectionneTout();
    } else if (e->matches(QKeySequence::MoveToStartOfDocument) || e->key() == Qt::Key_Home) {
        v->setValue(0);
    } else if (e->matches(QKeySequence::MoveToEndOfDocument) || e->key() == Qt::Key_End) {
        v->setValue(v->maximum());
    } else {
        QAbstractScrollArea::keyPressEvent(e);
    }
}

void TZoneTrace::contextMenuEvent(QContextMenuEvent* e) {
    QMenu menu(this);
    QAction* copier = menu.addAction(tr("Copier"), this, &TZoneTrace::Copie);
    copier->setShortcut(QKeySequence::Copy);
    // Both actions are enabled from the state when the menu opens. They run through the same slots
    // as the keys.
    copier->setEnabled(ASelection());
    QAction* tout = menu.addAction(tr("Tout sélectionner"), this, &TZoneTrace::SelectionneTout);
    tout->setShortcut(QKeySequence::SelectAll);
    tout->setEnabled(!lignes_.empty());
    menu.exec(e->globalPos());
}
