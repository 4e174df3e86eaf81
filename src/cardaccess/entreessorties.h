// SPDX-License-Identifier: GPL-3.0-or-later
// Serial line of a card context: a terminal device in raw mode, opened for exclusive use.
#pragma once

#include <termios.h>

#include <cstdint>
#include <string>
#include <vector>

#include "model/statuts.h"
#include "model/types.h"

// Parity and stop-bit codes as the reader drivers pass them.
inline constexpr OCTET PARITE_AUCUNE = 0;
inline constexpr OCTET PARITE_IMPAIRE = 1;
inline constexpr OCTET PARITE_PAIRE = 2;
inline constexpr OCTET PARITE_MARQUE = 3;
inline constexpr OCTET PARITE_ESPACE = 4;
inline constexpr OCTET UN_BIT_STOP = 0;
inline constexpr OCTET UN_BIT_STOP_ET_DEMI = 1;  // no such thing on POSIX: two are used
inline constexpr OCTET DEUX_BITS_STOP = 2;

// Message number for a system error (errno) met on a serial port.
std::int32_t StatutErreurSysteme(int erreur);

// A line with no device behind it, for the tests and fuzzing: a scripted reader that takes
// what the driver writes and hands out the bytes it answers.
class TLigneEssai {
  public:
    virtual ~TLigneEssai() = default;
    virtual void Ecrire(const OCTET* octets, int n) = 0;
    // The reader's next byte; false when it sends nothing more, which the line reports at
    // once as the silence of a reader that does not answer.
    virtual bool Lire(OCTET& o) = 0;
    // Bytes pending when the driver purges; a scripted reader answers only after a command.
    virtual void Purger() {}
};

class TEntreesSorties {
  public:
    TEntreesSorties() = default;
    TEntreesSorties(const TEntreesSorties&) = delete;
    TEntreesSorties& operator=(const TEntreesSorties&) = delete;
    ~TEntreesSorties() { Fermer(); }

    // UART: a device name opened under /dev ("ttyUSB0") or a full device path. "----" and
    // "USB " name no serial port (384).
    void OuvrirCom(const std::string& UART, MOT16 BaudRate, OCTET ByteSize, OCTET Parity,
                   OCTET StopBits, std::int32_t& STATUS);
    void FermerCom(std::int32_t& STATUS);
    // Writes PDU.DATA[0..L-1] and traces them under NomUART.
    void SEND(int L, const TPDU& PDU, const std::string& NomUART, std::int32_t& STATUS);
    // Reads into PDU.DATA from 0 until CAR_FIN (-1: none) or L bytes; L and PDU.LDATA give
    // the count read. TIMEOUT (seconds) bounds the silence between two bytes: STATUS -1. The
    // whole receive lasts at most the time L characters take at the line's speed plus
    // TIMEOUT: a reader still sending then gets STATUS 81.
    void RECEIVE(int& L, int CAR_FIN, int TIMEOUT, TPDU& PDU, const std::string& NomUART,
                 std::int32_t& STATUS);
    // Drops what the reader sent and nobody read, so that a stale tail is never taken for
    // the next answer.
    void Purger();

    bool EstOuvert() const { return HandleUart >= 0 || Essai != nullptr; }
    void Fermer();

    // For the tests: reads and writes go through `ligne` (kept by the caller) in place of a
    // device, until the line is closed or opened again. Any open port is closed first.
    void BrancherLigneEssai(TLigneEssai* ligne);

  private:
    int HandleUart = -1;
    TLigneEssai* Essai = nullptr;
    termios DCB{};
};

// Serial ports of the machine: the tty devices backed by hardware (USB adapters included),
// ttyS* only when their UART is real, in a stable natural order ("ttyS2" before "ttyS10").
std::vector<std::string> ListePortsSerie();
// The same, read from a sysfs tty class folder (for the tests).
std::vector<std::string> ListePortsSysfs(const std::string& racine);
// The port list as one comma-separated text, as the reader choice dialog splits it.
std::string ListeCom();

// Waits `ms` milliseconds letting the host run its pending events.
void Attendre(int ms);
