// SPDX-License-Identifier: GPL-3.0-or-later
// What a person does in the modal dialogs a menu entry opens, one step per dialog as it
// shows: a step is offered the active modal dialog and says whether it was its own.
#pragma once

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <deque>
#include <functional>

class ScenarioModaux {
  public:
    using Etape = std::function<bool(QWidget&)>;

    ScenarioModaux() {
        horloge_.start();
        minuterie_.setInterval(10);
        QObject::connect(&minuterie_, &QTimer::timeout, [this] {
            if (etapes_.empty()) {
                horloge_.restart();
                return;
            }
            QWidget* w = QApplication::activeModalWidget();
            if (w == nullptr || !w->isVisible()) return;
            // A dialog nobody answers is closed, so that a failing test ends.
            if (horloge_.elapsed() > ATTENTE_MAX_MS) {
                abandonne_ = true;
                if (auto* d = qobject_cast<QDialog*>(w)) d->reject();
                return;
            }
            if (poste_) return;
            // Run from a timer of its own, not from this one: a step that opens another
            // dialog waits in it, and this timer must go on firing for the next step (a timer
            // does not fire again while its own handler runs).
            poste_ = true;
            auto* une = new QTimer(&minuterie_);
            une->setSingleShot(true);
            une->setInterval(0);
            QObject::connect(une, &QTimer::timeout, [this, une, p = QPointer<QWidget>(w)] {
                une->deleteLater();
                poste_ = false;
                if (p.isNull() || !p->isVisible() || etapes_.empty()) return;
                Etape e = std::move(etapes_.front());
                etapes_.pop_front();
                horloge_.restart();
                if (e(*p)) {
                    ++faites_;
                } else {
                    etapes_.push_front(std::move(e));
                }
            });
            une->start();
        });
        minuterie_.start();
    }

    void Puis(Etape e) { etapes_.push_back(std::move(e)); }
    // A step for a dialog of type T.
    template <class T>
    void Puis(std::function<void(T&)> action) {
        etapes_.push_back([action](QWidget& w) {
            auto* d = qobject_cast<T*>(&w);
            if (d == nullptr) return false;
            action(*d);
            return true;
        });
    }
    // Every step done, and no dialog had to be closed for want of one.
    bool Fini() const { return etapes_.empty() && !abandonne_; }

  private:
    static constexpr int ATTENTE_MAX_MS = 30000;
    QTimer minuterie_;
    QElapsedTimer horloge_;
    std::deque<Etape> etapes_;
    bool poste_ = false;
    bool abandonne_ = false;
    int faites_ = 0;
};
