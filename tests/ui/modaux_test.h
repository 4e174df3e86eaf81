// SPDX-License-Identifier: GPL-3.0-or-later
// What a person does in the modal dialogs a menu entry opens, one step per dialog as it
// shows: a step is offered the active modal dialog and says whether it was its own.
#pragma once

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <deque>
#include <functional>

class ScenarioModaux {
  public:
    using Etape = std::function<bool(QWidget&)>;

    ScenarioModaux() {
        minuterie_.setInterval(10);
        QObject::connect(&minuterie_, &QTimer::timeout, [this] {
            if (etapes_.empty()) return;
            QWidget* w = QApplication::activeModalWidget();
            if (w == nullptr || !w->isVisible()) return;
            // Taken before it runs: a step that opens another dialog waits in it, and the
            // next step must be there for that dialog.
            Etape e = std::move(etapes_.front());
            etapes_.pop_front();
            if (e(*w)) {
                ++faites_;
            } else {
                etapes_.push_front(std::move(e));
            }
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
    bool Fini() const { return etapes_.empty(); }
    int Faites() const { return faites_; }

  private:
    QTimer minuterie_;
    std::deque<Etape> etapes_;
    int faites_ = 0;
};
