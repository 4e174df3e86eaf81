// SPDX-License-Identifier: GPL-3.0-or-later
#include "cardaccess/pcsc.h"

#include <reader.h>
#include <winscard.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <type_traits>

// Compilation stops unless the pcsc-lite types are exactly long and unsigned long, so handles and
// sizes cross the interface with no narrowing.
static_assert(std::is_same_v<LONG, long> && std::is_same_v<SCARDCONTEXT, long> &&
                  std::is_same_v<SCARDHANDLE, long> && std::is_same_v<DWORD, unsigned long>,
              "the connector passes pcsc-lite's handles and sizes as long and unsigned long");

namespace {

// The calls of the PC/SC service itself.
class AccesService final : public TAccesWinSCard {
  public:
    // On failure the context is 0, the value the connector takes for no context at all, as
    // CloseReader's test shows.
    long EstablishContext(long& contexte) override {
        SCARDCONTEXT c = 0;
        LONG r = SCardEstablishContext(SCARD_SCOPE_USER, nullptr, nullptr, &c);
        contexte = r == SCARD_S_SUCCESS ? c : 0;
        return r;
    }
    long ReleaseContext(long contexte) override { return SCardReleaseContext(contexte); }
    long IsValidContext(long contexte) override { return SCardIsValidContext(contexte); }
    long Cancel(long contexte) override { return SCardCancel(contexte); }
    // Called with a null buffer it only reports the size the list needs; on return taille holds
    // the size the service gave.
    long ListReaders(long contexte, char* noms, unsigned long& taille) override {
        DWORD t = taille;
        LONG r = SCardListReaders(contexte, nullptr, noms, &t);
        taille = t;
        return r;
    }
    long Connect(long contexte, const std::string& lecteur, unsigned long partage,
                 unsigned long protocoles, long& carte, unsigned long& actif) override {
        SCARDHANDLE h = 0;
        DWORD a = 0;
        LONG r = SCardConnect(contexte, lecteur.c_str(), partage, protocoles, &h, &a);
        carte = r == SCARD_S_SUCCESS ? h : 0;
        actif = a;
        return r;
    }
    long Reconnect(long carte, unsigned long partage, unsigned long protocoles,
                   unsigned long initialisation, unsigned long& actif) override {
        DWORD a = 0;
        LONG r = SCardReconnect(carte, partage, protocoles, initialisation, &a);
        actif = a;
        return r;
    }
    long Disconnect(long carte, unsigned long disposition) override {
        return SCardDisconnect(carte, disposition);
    }
    long Transmit(long carte, unsigned long protocole, const OCTET* envoi, unsigned long lEnvoi,
                  OCTET* recu, unsigned long& lRecu) override {
        // Only T=0 and T=1 get a send header; any other protocol value passes null. On entry lRecu
        // is the room in recu; on return it is the bytes received, or 0 on failure.
        const SCARD_IO_REQUEST* pci = protocole == SCARD_PROTOCOL_T0   ? SCARD_PCI_T0
                                      : protocole == SCARD_PROTOCOL_T1 ? SCARD_PCI_T1
                                                                       : nullptr;
        DWORD l = lRecu;
        LONG r = SCardTransmit(carte, pci, envoi, lEnvoi, nullptr, recu, &l);
        lRecu = r == SCARD_S_SUCCESS ? l : 0;
        return r;
    }
    long GetAttrib(long carte, unsigned long attribut, OCTET* valeur,
                   unsigned long& taille) override {
        DWORD t = taille;
        LONG r = SCardGetAttrib(carte, attribut, valeur, &t);
        taille = r == SCARD_S_SUCCESS ? t : 0;
        return r;
    }
    // The reader name and card state are not asked for; only the answer to reset and the protocol
    // are passed back.
    long Status(long carte, OCTET* atr, unsigned long& taille, unsigned long& protocole) override {
        DWORD etat = 0, proto = 0, t = taille;
        LONG r = SCardStatus(carte, nullptr, nullptr, &etat, &proto, atr, &t);
        taille = r == SCARD_S_SUCCESS ? t : 0;
        protocole = proto;
        return r;
    }
};

// Set by DefinitAccesWinSCard and read by each connector built without an explicit access; being
// atomic, a store and a load on different threads do not race.
std::atomic<TAccesWinSCard*> g_accesEssai{nullptr};

// Attributes are read into buffers of this size.
constexpr unsigned long TAILLE_ATTRIBUT = 127;
// Both protocols are offered on connect and reconnect; the one the service keeps comes back in
// FProtocoleActif.
constexpr unsigned long PROTOCOLES = SCARD_PROTOCOL_T0 | SCARD_PROTOCOL_T1;

// Pairs a PC/SC result with a message number; the first matching entry wins, so several results
// can share one message (no card and card removed both give 145).
struct TRADUCTION {
    long resultat;
    std::int32_t status;
};

// Results with a message of their own; the other PC/SC codes fall in the ranges below.
constexpr std::array<TRADUCTION, 21> TRADUCTIONS = {{
    {SCARD_S_SUCCESS, 0},
    {SCARD_F_INTERNAL_ERROR, 598},
    {SCARD_E_INVALID_HANDLE, 380},
    {SCARD_E_INVALID_PARAMETER, 381},
    {87, 381},  // the system's "invalid parameter"
    {SCARD_E_INSUFFICIENT_BUFFER, 705},
    {SCARD_E_UNKNOWN_READER, 92},
    {SCARD_E_SHARING_VIOLATION, 25},
    {SCARD_E_NO_SMARTCARD, 145},
    {SCARD_W_REMOVED_CARD, 145},
    {SCARD_E_UNKNOWN_CARD, 4},
    {SCARD_E_CARD_UNSUPPORTED, 4},
    {SCARD_W_UNSUPPORTED_CARD, 4},
    {SCARD_E_NOT_READY, 153},
    {SCARD_F_COMM_ERROR, 81},
    {SCARD_F_UNKNOWN_ERROR, 160},
    {SCARD_E_INVALID_ATR, 383},
    {SCARD_E_READER_UNAVAILABLE, 285},
    {SCARD_E_NO_SERVICE, 596},
    {SCARD_E_SERVICE_STOPPED, 596},
    {SCARD_E_COMM_DATA_LOST, 212},
}};

// A service restarted since the context was established answers these to its old handles.
bool ContexteObsolete(long r) {
    return r == SCARD_E_NO_SERVICE || r == SCARD_E_SERVICE_STOPPED || r == SCARD_E_INVALID_HANDLE;
}

// Reads up to the first four bytes as a little-endian value: 02 00 00 00 gives 2, n = 0 gives 0,
// bytes past the fourth are ignored.
std::uint32_t Mot32(const OCTET* o, unsigned long n) {
    std::uint32_t v = 0;
    for (unsigned long i = std::min<unsigned long>(n, 4); i > 0; --i) v = v << 8 | o[i - 1];
    return v;
}

}  // namespace

// One service object for the program, built on the first call.
TAccesWinSCard& AccesWinSCardService() {
    static AccesService service;
    return service;
}

void DefinitAccesWinSCard(TAccesWinSCard* acces) {
    g_accesEssai.store(acces);
}

// noms is a multi-string: names ended by a zero, the list ended by an empty name. "A\0B\0\0" with
// taille 5 gives A, B; a last name cut at taille is still kept; a null buffer gives an empty list.
std::vector<std::string> DecoupeListeLecteurs(const char* noms, std::size_t taille) {
    std::vector<std::string> liste;
    std::size_t debut = 0;
    while (noms != nullptr && debut < taille && liste.size() < MAX_LECTEURS_PCSC) {
        std::size_t fin = debut;
        while (fin < taille && noms[fin] != '\0') ++fin;
        if (fin == debut) break;  // the empty name ends the list
        liste.emplace_back(noms + debut, fin - debut);
        debut = fin + 1;
    }
    return liste;
}

// The table is searched first, so results inside the ranges below still get their own message; two
// card warnings come next, then any other code in the PC/SC error or warning ranges, then anything
// else as unknown.
std::int32_t TraduitEtatPCSC(long resultat) {
    for (const TRADUCTION& t : TRADUCTIONS) {
        if (t.resultat == resultat) return t.status;
    }
    if (resultat == SCARD_W_UNRESPONSIVE_CARD) return ST_CARTE_MUETTE;
    if (resultat == SCARD_W_UNPOWERED_CARD) return ST_CARTE_HORS_TENSION;
    if ((resultat >= SCARD_E_CANCELLED && resultat <= SCARD_E_NO_KEY_CONTAINER) ||
        (resultat >= SCARD_W_RESET_CARD && resultat <= SCARD_W_CARD_NOT_AUTHENTICATED)) {
        return ST_ERREUR_PCSC;
    }
    return ST_ERREUR_INCONNUE;
}

// The access is the one passed, else the one set by DefinitAccesWinSCard, else the real service.
TPCSCConnector::TPCSCConnector(TAccesWinSCard* acces)
    : acces_(acces != nullptr                 ? acces
             : g_accesEssai.load() != nullptr ? g_accesEssai.load()
                                              : &AccesWinSCardService()) {
    EffaceAttributs();
}

// Any connected card is unpowered before the context is released.
TPCSCConnector::~TPCSCConnector() {
    DisconnectCard();
    CloseReader();
}

void TPCSCConnector::EffaceAttributs() {
    FAttrProtocol = 0;
    FAttrICCType.clear();
    FAttrCardATR.clear();
    FAttrVendorName.clear();
    FAttrVendorSerial.clear();
}

// Closes any card and context, lists the readers with a short-lived context, and returns true when
// at least one reader is listed; ActReaderState holds the last service result.
bool TPCSCConnector::InitReader() {
    DisconnectCard();
    CloseReader();
    FReaderList.clear();
    FNumReaders = 0;
    long contexte = 0;
    ActReaderState = acces_->EstablishContext(contexte);
    if (ActReaderState != SCARD_S_SUCCESS) return false;
    // The list may grow between asking its size and reading it: ask again then.
    std::vector<char> noms;
    // Asks the size, then reads; only a too-small buffer (the list grew meanwhile) loops, at most
    // three times. An empty list (size 0) leaves noms empty with a successful state.
    for (int essai = 0; essai < 3; ++essai) {
        unsigned long taille = 0;
        ActReaderState = acces_->ListReaders(contexte, nullptr, taille);
        if (ActReaderState != SCARD_S_SUCCESS || taille == 0) break;
        noms.assign(taille, '\0');
        ActReaderState = acces_->ListReaders(contexte, noms.data(), taille);
        if (ActReaderState != SCARD_E_INSUFFICIENT_BUFFER) {
            // The list is trimmed to the length the service reports having written.
            noms.resize(std::min<std::size_t>(taille, noms.size()));
            break;
        }
    }
    // The list is read with a context of its own: the reader is opened by OpenReader.
    acces_->ReleaseContext(contexte);
    // A failed read leaves the list empty, so FNumReaders is 0 and the call returns false.
    if (ActReaderState == SCARD_S_SUCCESS)
        FReaderList = DecoupeListeLecteurs(noms.data(), noms.size());
    FNumReaders = static_cast<int>(FReaderList.size());
    // The selection follows the list: a name that moved or left is no longer ours.
    if (FUseReaderNum >= FNumReaders ||
        (FUseReaderNum >= 0 && FReaderList[FUseReaderNum] != FAnsiSelectedReader)) {
        FUseReaderNum = -1;
        FAnsiSelectedReader.clear();
    }
    return FNumReaders > 0;
}

// Unlike InitReader, the context is kept in FContext for connecting and transmitting; on failure
// FReaderOpen stays false, since CloseReader cleared it.
bool TPCSCConnector::OpenReader() {
    DisconnectCard();
    CloseReader();
    ActReaderState = acces_->EstablishContext(FContext);
    if (ActReaderState == SCARD_S_SUCCESS) {
        FReaderOpen = true;
        LastReaderState = 0;
    } else {
        FContext = 0;
    }
    return FReaderOpen;
}

// Cancel stops calls still waiting on the context; release is asked only of a context the service
// still counts valid, a stale one is just forgotten.
void TPCSCConnector::CloseReader() {
    DisconnectCard();
    if (FContext != 0) {
        acces_->Cancel(FContext);
        if (acces_->IsValidContext(FContext) == SCARD_S_SUCCESS) acces_->ReleaseContext(FContext);
    }
    FContext = 0;
    FReaderOpen = false;
}

// A negative index deselects; the current index changes nothing; any other change closes the
// reader, so it must be opened again; an index past the list deselects too.
void TPCSCConnector::SetUseReaderNum(int Value) {
    if (Value < 0) {
        DisconnectCard();
        CloseReader();
        FUseReaderNum = -1;
        FAnsiSelectedReader.clear();
        return;
    }
    if (Value == FUseReaderNum) return;
    DisconnectCard();
    CloseReader();
    if (Value < FNumReaders) {
        FUseReaderNum = Value;
        FAnsiSelectedReader = FReaderList[Value];
    } else {
        FUseReaderNum = -1;
        FAnsiSelectedReader.clear();
    }
}

// Exclusive use: no other program shares the card. On failure the handle goes back to 0 and the
// old attributes are dropped.
void TPCSCConnector::ConnectCardToSelectedReader() {
    FProtocoleActif = 0;
    ActReaderState = acces_->Connect(FContext, FAnsiSelectedReader, SCARD_SHARE_EXCLUSIVE,
                                     PROTOCOLES, FCardHandle, FProtocoleActif);
    if (ActReaderState == SCARD_S_SUCCESS) {
        FConnectedCard = true;
        GetReaderAttributes();
    } else {
        FConnectedCard = false;
        FCardHandle = 0;
        EffaceAttributs();
    }
}

// With no reader named, the call fails before the service is asked.
bool TPCSCConnector::ConnectCard() {
    if (FConnectedCard) DisconnectCard();
    if (FAnsiSelectedReader.empty()) {
        ActReaderState = SCARD_E_READER_UNAVAILABLE;
        return false;
    }
    // A reader whose opening failed (the service was away) is opened now.
    if (!FReaderOpen && !RetablitContexte()) return false;
    ConnectCardToSelectedReader();
    // A service restarted since the reader was opened no longer knows our context: the
    // reader is opened again, once.
    if (ContexteObsolete(ActReaderState) && RetablitContexte()) ConnectCardToSelectedReader();
    return ActReaderState == SCARD_S_SUCCESS;
}

// InitReader may clear the selection, so the name is saved and put back, then its new place is
// found: reader B moved from index 1 to 0 gives FUseReaderNum 0.
bool TPCSCConnector::RetablitContexte() {
    const std::string nom = FAnsiSelectedReader;
    // The list is read anew: the reader keeps its name, not always its place.
    InitReader();
    FAnsiSelectedReader = nom;
    const auto it = std::find(FReaderList.begin(), FReaderList.end(), nom);
    FUseReaderNum = it == FReaderList.end() ? -1 : static_cast<int>(it - FReaderList.begin());
    if (FUseReaderNum < 0) {
        // The service answers but does not know the reader (yet): the name is kept for the
        // next try.
        if (ActReaderState == SCARD_S_SUCCESS) ActReaderState = SCARD_E_UNKNOWN_READER;
        return false;
    }
    return OpenReader();
}

// A connected card is reset through Reconnect, keeping its handle; without one the card is
// connected from scratch.
bool TPCSCConnector::ReConnectCard() {
    if (!FReaderOpen) {
        ActReaderState = SCARD_E_READER_UNAVAILABLE;
        return false;
    }
    if (!FConnectedCard) return ConnectCard();
    ActReaderState = acces_->Reconnect(FCardHandle, SCARD_SHARE_EXCLUSIVE, PROTOCOLES,
                                       SCARD_RESET_CARD, FProtocoleActif);
    if (ActReaderState == SCARD_S_SUCCESS) {
        GetReaderAttributes();
    } else {
        EffaceAttributs();
    }
    return ActReaderState == SCARD_S_SUCCESS;
}

// The connection state is cleared whatever Disconnect returns.
void TPCSCConnector::DisconnectCard() {
    if (!FConnectedCard) return;
    ActReaderState = acces_->Disconnect(FCardHandle, SCARD_UNPOWER_CARD);
    FConnectedCard = false;
    FCardHandle = 0;
}

// Reads the answer to reset, vendor name and serial, protocol and card type into one buffer; an
// attribute that cannot be read leaves its field empty or 0.
void TPCSCConnector::GetReaderAttributes() {
    std::array<OCTET, TAILLE_ATTRIBUT> b{};
    // A size beyond the room given cannot be what was written: the reading failed.
    auto lit = [&](unsigned long attribut, unsigned long& n) {
        n = b.size();
        return acces_->GetAttrib(FCardHandle, attribut, b.data(), n) == SCARD_S_SUCCESS &&
               n <= b.size();
    };
    auto texte = [&](unsigned long n) {
        // Reader texts may carry their terminating zero.
        while (n > 0 && b[n - 1] == 0) --n;
        return std::string(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(n));
    };
    unsigned long n = 0;
    if (lit(SCARD_ATTR_ATR_STRING, n)) {
        FAttrCardATR.assign(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(n));
    } else {
        // Readers that keep no attributes (virtual ones): the service knows the answer to reset.
        unsigned long proto = 0;
        n = b.size();
        if (acces_->Status(FCardHandle, b.data(), n, proto) == SCARD_S_SUCCESS && n <= b.size()) {
            FAttrCardATR.assign(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(n));
        } else {
            FAttrCardATR.clear();
        }
    }
    FAttrVendorName = lit(SCARD_ATTR_VENDOR_NAME, n) ? texte(n) : std::string();
    FAttrVendorSerial = lit(SCARD_ATTR_VENDOR_IFD_SERIAL_NO, n) ? texte(n) : std::string();
    // The attribute is read as a little-endian word; SendReceiveCard takes 1 as T=0 and 2 as T=1.
    FAttrProtocol =
        lit(SCARD_ATTR_CURRENT_PROTOCOL_TYPE, n) ? static_cast<int>(Mot32(b.data(), n)) : 0;
    if (lit(SCARD_ATTR_ICC_TYPE_PER_ATR, n)) {
        const std::uint32_t t = Mot32(b.data(), n);
        FAttrICCType = t == 1 ? "ISO7816A" : t == 2 ? "ISO7816S" : "UNKNOWN";
    } else {
        FAttrICCType.clear();
    }
}

// The command is sent from DATA[1] for LDATA bytes, DATA[0] not sent; the answer, status word
// last, is written from DATA[0]. On failure LDATA and DATA[5] are set to 0.
bool TPCSCConnector::SendReceiveCard(TPDU& PDU) {
    auto echec = [&PDU] {
        PDU.DATA[5] = 0;
        PDU.LDATA = 0;
        return false;
    };
    if (PDU.LDATA > MAX_COMMANDE_PCSC) {
        ActReaderState = SCARD_E_INSUFFICIENT_BUFFER;
        return echec();
    }
    // CLA INS P1 P2 at least: a shorter command is no command for the card.
    if (PDU.LDATA < 4) {
        ActReaderState = SCARD_E_INVALID_PARAMETER;
        return echec();
    }
    std::array<OCTET, MAX_COMMANDE_PCSC> recu{};
    unsigned long lRecu = 0;
    auto transmet = [&] {
        // The protocol read from the reader comes first; with no such attribute, the one
        // negotiated at connect is used.
        const unsigned long protocole = FAttrProtocol == 1   ? SCARD_PROTOCOL_T0
                                        : FAttrProtocol == 2 ? SCARD_PROTOCOL_T1
                                                             : FProtocoleActif;
        lRecu = recu.size();
        ActReaderState = acces_->Transmit(FCardHandle, protocole, PDU.DATA.data() + 1, PDU.LDATA,
                                          recu.data(), lRecu);
    };
    transmet();
    // The service went away and came back since the card was connected: a new context, the
    // card connected again (the restart has reset it anyway), and the command sent once more.
    if (ContexteObsolete(ActReaderState) && RetablitContexte()) {
        ConnectCardToSelectedReader();
        if (ActReaderState == SCARD_S_SUCCESS) transmet();
    }
    if (ActReaderState != SCARD_S_SUCCESS) return echec();
    // An answer must hold at least SW1 SW2 and no more than MAX_REPONSE_PCSC bytes.
    if (lRecu < 2 || lRecu > MAX_REPONSE_PCSC) {
        // Not an answer from a card: the exchange failed, whatever the service said.
        ActReaderState = SCARD_E_COMM_DATA_LOST;
        return echec();
    }
    // A two-byte answer 90 00 leaves DATA[0..1] = 90 00 and LDATA 2.
    std::copy(recu.begin(), recu.begin() + static_cast<std::ptrdiff_t>(lRecu), PDU.DATA.begin());
    PDU.LDATA = static_cast<MOT16>(lRecu);
    return true;
}
