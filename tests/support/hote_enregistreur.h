// SPDX-License-Identifier: GPL-3.0-or-later
// A host that records what the core shows, for the tests.
#pragma once

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "host/hote.h"

// Every callback appends or counts under the one mutex m_. The core may therefore call it from any
// thread while the test reads copies through the getters.
class HoteEnregistreur : public Hote {
public:
    // Registers itself as the current host when built and clears that registration when destroyed,
    // so its lifetime bounds the recording.
    HoteEnregistreur() { DefinitHote(this); }
    ~HoteEnregistreur() override { DefinitHote(nullptr); }

    void LigneTrace(const std::string& ligne) override {
        std::lock_guard<std::mutex> g(m_);
        lignes_.push_back(ligne);
    }
    void EffaceTrace() override {
        std::lock_guard<std::mutex> g(m_);
        ++effacements_;
    }
    void Boite(GenreBoite genre, const std::string& texte) override {
        std::lock_guard<std::mutex> g(m_);
        boites_.emplace_back(genre, texte);
    }
    void OuvreFenetre(FenetreCarte genre, int ctx) override {
        std::lock_guard<std::mutex> g(m_);
        fenetres_.emplace_back(genre, ctx);
    }
    // Gives the same answer for every kind of window: true by default, or whatever
    // DefinitOffreFenetres set last.
    bool OffreFenetre(FenetreCarte) const override {
        std::lock_guard<std::mutex> g(m_);
        return offreFenetres_;
    }
    void CarteOubliee(int ctx) override {
        std::lock_guard<std::mutex> g(m_);
        oublis_.push_back(ctx);
    }
    void DefinitOffreFenetres(bool offre) {
        std::lock_guard<std::mutex> g(m_);
        offreFenetres_ = offre;
    }
    void FinProgramme() override {
        std::lock_guard<std::mutex> g(m_);
        ++fins_;
    }
    void LigneTraceIO(const std::string& ligne) override {
        std::lock_guard<std::mutex> g(m_);
        lignesIO_.push_back(ligne);
    }

    // Each getter returns a copy, so the caller can go through it without holding the lock while
    // callbacks keep arriving.
    std::vector<std::string> Lignes() const {
        std::lock_guard<std::mutex> g(m_);
        return lignes_;
    }
    std::vector<std::string> LignesIO() const {
        std::lock_guard<std::mutex> g(m_);
        return lignesIO_;
    }
    std::vector<std::pair<GenreBoite, std::string>> Boites() const {
        std::lock_guard<std::mutex> g(m_);
        return boites_;
    }
    std::vector<std::pair<FenetreCarte, int>> Fenetres() const {
        std::lock_guard<std::mutex> g(m_);
        return fenetres_;
    }
    std::vector<int> Oublis() const {
        std::lock_guard<std::mutex> g(m_);
        return oublis_;
    }
    int Fins() const {
        std::lock_guard<std::mutex> g(m_);
        return fins_;
    }
    int Effacements() const {
        std::lock_guard<std::mutex> g(m_);
        return effacements_;
    }
    // Clears lines, I/O lines, boxes and windows only. oublis_, effacements_ and fins_ keep
    // counting from construction.
    void Vide() {
        std::lock_guard<std::mutex> g(m_);
        lignes_.clear();
        lignesIO_.clear();
        boites_.clear();
        fenetres_.clear();
    }

private:
    // mutable lets the const getters lock it.
    mutable std::mutex m_;
    std::vector<std::string> lignes_;
    std::vector<std::string> lignesIO_;
    std::vector<std::pair<GenreBoite, std::string>> boites_;
    std::vector<std::pair<FenetreCarte, int>> fenetres_;
    std::vector<int> oublis_;
    bool offreFenetres_ = true;
    int effacements_ = 0;
    int fins_ = 0;
};
