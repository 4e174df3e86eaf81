// SPDX-License-Identifier: GPL-3.0-or-later
// Reader emulators for the serial tests: a pseudo-terminal pair, the driver on the slave
// side (opened by its full path), an emulated reader on the master side in a thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "model/types.h"

using Octets = std::vector<OCTET>;

class PaireTerminal {
  public:
    PaireTerminal();
    ~PaireTerminal();
    PaireTerminal(const PaireTerminal&) = delete;
    PaireTerminal& operator=(const PaireTerminal&) = delete;
    int Maitre() const { return maitre_; }
    // Full path of the slave side ("/dev/pts/N").
    const std::string& Esclave() const { return esclave_; }
    // A slave descriptor opened before the driver's: its line settings are the driver's.
    int Garde() const { return garde_; }
    // The other end of the line goes away, as an unplugged adapter.
    void FermeMaitre();

  private:
    int maitre_ = -1;
    int garde_ = -1;  // a slave descriptor kept open so that the master never sees a hang-up
    std::string esclave_;
};

// The master side as the emulated reader sees it. Reads give up when the emulator stops.
class Canal {
  public:
    Canal(int fd, const std::atomic<bool>& arret) : fd_(fd), arret_(arret) {}
    bool Actif() const { return !arret_.load(); }
    bool Lit(OCTET& o);
    bool LitN(std::size_t n, Octets& o);
    bool LitJusqua(OCTET fin, Octets& o);
    // Waits for a byte at most `ms` milliseconds.
    bool LitAvant(int ms, OCTET& o);
    void Ecrit(const Octets& o);

  private:
    int fd_;
    const std::atomic<bool>& arret_;
};

// What the emulated reader does to its next answer.
enum class Defaut {
    Aucun,
    LrcFaux,   // a wrong check byte
    Negatif,   // a negative acknowledgement
    Muet,      // no answer at all
    Charabia,  // characters that mean nothing, then the end character
    Tronque,   // the first half of the answer, then the end character
    TropLong,  // a flood of characters and no end character
};

class Emulateur {
  public:
    Emulateur() = default;
    virtual ~Emulateur();
    Emulateur(const Emulateur&) = delete;
    Emulateur& operator=(const Emulateur&) = delete;

    const std::string& Port() const { return paire_.Esclave(); }
    // Faults applied to the next answers, one per answer.
    void Prevoir(std::initializer_list<Defaut> d);
    // Reader status byte of the next answers.
    void DefinitStatut(OCTET s) { statut_.store(s); }
    // Commands received (decoded), in order.
    std::vector<Octets> Commandes() const;
    void OublieCommandes();
    // Waits until every command received has had its whole answer written (or none, as
    // the fault asked); false when the emulator is still busy after a long while.
    bool AttendRepos();

  protected:
    void Demarre(std::function<void(Canal&)> boucle);
    void Arrete();
    Defaut Suivant();
    void Note(const Octets& commande);
    OCTET Statut() const { return statut_.load(); }

  private:
    PaireTerminal paire_;
    std::atomic<bool> arret_{false};
    std::thread fil_;
    mutable std::mutex m_;
    std::deque<Defaut> defauts_;
    std::vector<Octets> commandes_;
    std::size_t notees_ = 0;  // commands noted since the start, forgotten or not
    std::size_t tours_ = 0;   // turns of the loop completed
    std::atomic<OCTET> statut_{0};
};

// The emulated card behind every reader.
inline const Octets ATR_TEST = {0x3B, 0x65, 0x00, 0x00, 0x9C, 0x11, 0x01, 0x01, 0x03};
// ISO OUT: Le bytes P2, P2+1, ...
Octets DonneesCarte(OCTET p2, int le);
// VERIFY (INS 0x20) is refused with 0x63 0xC1; everything else gives 0x90 0x00.
std::pair<OCTET, OCTET> SWCarte(OCTET ins);

Octets AvecLrc(Octets o);
OCTET XorOctets(const Octets& o, std::size_t debut = 0, std::size_t fin = SIZE_MAX);
