// SPDX-License-Identifier: GPL-3.0-or-later
// quibo-vcard: one simulated card file served to the PC/SC service through the virtual reader
// driver of vsmartcard (vpcd), so that any PC/SC program can use it as a card in a reader.
//
// The driver listens on TCP (35963 for its first slot, 35964 for the second); the card connects
// to it. Every message is a 2-byte big-endian length and the bytes. A 1-byte message from the
// reader is a control byte: 0x00 power off, 0x01 power on, 0x02 warm reset, 0x04 send the answer
// to reset (one framed message back). A longer message is a command APDU, answered with one
// framed response: data, SW1, SW2.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "model/types.h"

inline constexpr int PORT_VPCD = 35963;
// The longest command the transfer record carries (DATA[1..1023]).
inline constexpr std::size_t MAX_APDU_VCARD = 1023;

inline constexpr OCTET VPCD_HORS_TENSION = 0x00;
inline constexpr OCTET VPCD_SOUS_TENSION = 0x01;
inline constexpr OCTET VPCD_RESET = 0x02;
inline constexpr OCTET VPCD_ATR = 0x04;

// The simulated card of a file, driven through an open card context (its simulation file is
// set here). Every operation goes to the simulator that the file's type byte names, as the
// card exchange dispatcher does; the card keeps its state in its file.
class TCarteVirtuelle {
  public:
    TCarteVirtuelle(int CTX, const std::string& fichier);

    // Power-up (cold, or warm) and power-down; the status of the simulated card.
    std::int32_t MiseSousTension(bool chaud);
    std::int32_t MiseHorsTension();
    // A command APDU; `reponse` gets data, SW1, SW2 when the status is 0.
    std::int32_t Commande(const std::vector<OCTET>& apdu, std::vector<OCTET>& reponse);

    // The answer to reset of the last power-up; empty while the card gives none.
    const std::vector<OCTET>& ATR() const { return atr_; }

    enum class Suite { Rien, Repondre, Deconnecter };
    // One message from the reader. Repondre: send `reponse` framed. Deconnecter: the card
    // cannot answer (its file is unusable): the reader must see it leave.
    Suite Traite(const std::vector<OCTET>& message, std::vector<OCTET>& reponse);

  private:
    std::int32_t Operation(TPDU& T);

    int ctx_;
    std::string fichier_;
    std::vector<OCTET> atr_;
};

struct OPTIONS_VCARD {
    std::string hote = "127.0.0.1";
    int port = PORT_VPCD;
    bool bavard = false;  // every message on standard error
    int pauseMs = 200;    // between two connection attempts
};

// Connects to the driver and serves the card until `arret` is set (checked at least at every
// pause), reconnecting whenever the connection is lost (the service was restarted). The
// caller blocks the signals that set `arret`: they are let through only while waiting.
void ServirCarte(TCarteVirtuelle& carte, const OPTIONS_VCARD& options,
                 const std::atomic<bool>& arret);
