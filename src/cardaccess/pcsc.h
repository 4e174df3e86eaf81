// SPDX-License-Identifier: GPL-3.0-or-later
// PC/SC connector of a card context, over the PC/SC service (pcsc-lite, the WinSCard API).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "model/types.h"

// The WinSCard calls the connector makes, with pcsc-lite's types (LONG results and handles,
// DWORD sizes). The service's are the real ones; the tests put scripted readers in their place.
class TAccesWinSCard {
  public:
    virtual ~TAccesWinSCard() = default;
    virtual long EstablishContext(long& contexte) = 0;
    virtual long ReleaseContext(long contexte) = 0;
    virtual long IsValidContext(long contexte) = 0;
    virtual long Cancel(long contexte) = 0;
    // Reader names as a multi-string: `taille` is the room given, and receives what is needed.
    virtual long ListReaders(long contexte, char* noms, unsigned long& taille) = 0;
    virtual long Connect(long contexte, const std::string& lecteur, unsigned long partage,
                         unsigned long protocoles, long& carte, unsigned long& actif) = 0;
    virtual long Reconnect(long carte, unsigned long partage, unsigned long protocoles,
                           unsigned long initialisation, unsigned long& actif) = 0;
    virtual long Disconnect(long carte, unsigned long disposition) = 0;
    // `protocole` 1 (T=0) or 2 (T=1) chooses the protocol control information; 0 gives none.
    virtual long Transmit(long carte, unsigned long protocole, const OCTET* envoi,
                          unsigned long lEnvoi, OCTET* recu, unsigned long& lRecu) = 0;
    virtual long GetAttrib(long carte, unsigned long attribut, OCTET* valeur,
                           unsigned long& taille) = 0;
    // The card's answer to reset (at most `taille` bytes) and active protocol.
    virtual long Status(long carte, OCTET* atr, unsigned long& taille,
                        unsigned long& protocole) = 0;
};

// The PC/SC service's own calls.
TAccesWinSCard& AccesWinSCardService();
// For the tests: connectors created from now on use `acces` (nullptr: the service again).
void DefinitAccesWinSCard(TAccesWinSCard* acces);

// A reader list keeps this many names at most.
inline constexpr std::size_t MAX_LECTEURS_PCSC = 11;
// SendReceiveCard: the longest command and the largest answer taken from the card.
inline constexpr std::size_t MAX_COMMANDE_PCSC = 1023;
inline constexpr std::size_t MAX_REPONSE_PCSC = 1022;

// The names of a reader multi-string (names ended by a zero, the list by an empty name), at
// most MAX_LECTEURS_PCSC of them.
std::vector<std::string> DecoupeListeLecteurs(const char* noms, std::size_t taille);

// A WinSCard result as a status number (0 for success).
std::int32_t TraduitEtatPCSC(long resultat);

class TPCSCConnector {
  public:
    // Create: no reader, no card, attributes cleared. `acces` nullptr: the one in force.
    explicit TPCSCConnector(TAccesWinSCard* acces = nullptr);
    // Destroy: the card is disconnected and the reader closed.
    ~TPCSCConnector();
    TPCSCConnector(const TPCSCConnector&) = delete;
    TPCSCConnector& operator=(const TPCSCConnector&) = delete;

    // Lists the readers again (at most eleven); true when there is at least one.
    bool InitReader();
    bool OpenReader();
    void CloseReader();
    bool ConnectCard();
    bool ReConnectCard();
    void DisconnectCard();
    long GetReaderState() const { return ActReaderState; }
    void GetReaderAttributes();
    void ConnectCardToSelectedReader();
    // Sends DATA[1..LDATA]; the answer (data, SW1, SW2) replaces DATA[0..] and LDATA.
    bool SendReceiveCard(TPDU& PDU);

    int UseReaderNum() const { return FUseReaderNum; }
    void SetUseReaderNum(int Value);
    const std::vector<std::string>& ReaderList() const { return FReaderList; }
    int NumReaders() const { return FNumReaders; }
    bool ConnectedCard() const { return FConnectedCard; }
    bool ReaderOpen() const { return FReaderOpen; }
    const std::string& SelectedReader() const { return FAnsiSelectedReader; }
    int AttrProtocol() const { return FAttrProtocol; }
    const std::string& AttrICCType() const { return FAttrICCType; }
    const std::string& AttrCardATR() const { return FAttrCardATR; }
    const std::string& AttrVendorName() const { return FAttrVendorName; }
    const std::string& AttrVendorSerial() const { return FAttrVendorSerial; }
    long LastReaderState = 0;

    // The context's view: list the readers, and the list.
    void EnumereLecteurs() { InitReader(); }
    const std::vector<std::string>& Lecteurs() const { return FReaderList; }

  private:
    void EffaceAttributs();
    // A new context after the service went away, the selected reader found again by its name
    // in a fresh list; false leaves the reader closed (name kept) with the reason in
    // ActReaderState.
    bool RetablitContexte();

    TAccesWinSCard* acces_;
    long FContext = 0;
    long FCardHandle = 0;
    bool FConnectedCard = false;
    int FNumReaders = 0;
    int FUseReaderNum = -1;
    std::vector<std::string> FReaderList;
    std::string FAnsiSelectedReader;
    bool FReaderOpen = false;
    int FAttrProtocol = 0;
    // Protocol the service chose at connection: used to transmit when the reader does not
    // report its current protocol as an attribute.
    unsigned long FProtocoleActif = 0;
    std::string FAttrICCType;
    std::string FAttrCardATR;
    std::string FAttrVendorName;
    std::string FAttrVendorSerial;
    long ActReaderState = 0;
};
