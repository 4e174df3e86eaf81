// SPDX-License-Identifier: GPL-3.0-or-later
#include "exploration/codessim.h"

#include <array>
#include <vector>

#include "cardaccess/echange.h"
#include "exploration/sim.h"

namespace {

constexpr OCTET CLA_GSM = 0xA0;
constexpr OCTET INS_SELECT = 0xA4;
constexpr OCTET INS_VERIFY = 0x20;
constexpr OCTET INS_CHANGE = 0x24;
constexpr MOT16 FID_MF = 0x3F00;
// Number of attempts a CHV gets back once the card accepts it. Accepte writes this count rather
// than reading it from the card.
constexpr OCTET ESSAIS_CHV = 3;

// Key files of proprietary cards, asked after CHV1 and CHV2.
struct CLE_PROPRIETAIRE {
    const char* nom;
    MOT16 fid;
};
// RemplitCodesSIM asks these after CHV1 and CHV2, in this order. It stops at the first SELECT
// whose exchange fails, so the keys after that one are never asked.
constexpr CLE_PROPRIETAIRE CLES[] = {
    {"PIN univ", 0x000A}, {"LPIN1", 0x0010}, {"LPIN2", 0x0012}, {"LPIN3", 0x0013},
    {"LPIN4", 0x0014},    {"GPIN1", 0x0101}, {"GPIN2", 0x0102}, {"GPIN3", 0x0103},
    {"GPIN4", 0x0104},    {"ADM1", 0x1000},  {"ADM2", 0x1001},  {"ADM3", 0x1002},
    {"ADM4", 0x1003},
};
// The key files of CHV1 and CHV2 on cards that have them.
constexpr MOT16 FID_CLE_CHV[] = {0x0000, 0x0100};

// Null when CTX has no context. Callers check this before they touch the code list or free a
// record.
PCONTEXTE_ISO78164 Iso(int CTX) {
    PCONTEXTE_CARTE c = Contexte(CTX);
    return c == nullptr ? nullptr : c->PT_ISO();
}

// SELECT of a file identifier with Le 00: the header, or an empty vector.
std::vector<OCTET> Selectionne(int CTX, MOT16 FID, TAdEnr* GARDE, std::int32_t& STATUS) {
    PCONTEXTE_CARTE c = Contexte(CTX);
    TPDU t;
    t.DATA[IDX_DONNEES] = static_cast<OCTET>(FID >> 8);
    t.DATA[IDX_DONNEES + 1] = static_cast<OCTET>(FID & 0xFF);
    TAdEnr rep = nullptr;
    STATUS = 0;
    // P1P2 is 0000, Lc is 2 with the FID big-endian, and Le is 00. A header is kept only when the
    // exchange returns true with a record.
    bool ok = EchangeISO(CTX, c->CLA, INS_SELECT, 0x0000, 2, t, 0x00, rep, STATUS);
    std::vector<OCTET> h;
    if (ok && rep != nullptr) h = rep->Enr;
    // The record goes to GARDE only on success. In every other case it is freed here, so a refused
    // SELECT that still produced a record does not keep it.
    if (GARDE != nullptr && ok && rep != nullptr) {
        *GARDE = rep;
    } else if (rep != nullptr && Iso(CTX) != nullptr) {
        Iso(CTX)->Arbre.LibereEnr(rep);
    }
    return h;
}

// The MF header again, as the root's record.
bool RelitMF(int CTX, NoeudCarte* RACINE, std::vector<OCTET>& H) {
    TAdEnr rep = nullptr;
    std::int32_t status = 0;
    H = Selectionne(CTX, FID_MF, &rep, status);
    if (H.empty()) return false;
    // The root's record is marked as an MF with Info 3F00, and it becomes RACINE's record when
    // RACINE is given.
    rep->TypeEnr = MFstandard;
    rep->LInfo = 2;
    rep->Info[0] = 0x3F;
    rep->Info[1] = 0x00;
    if (RACINE != nullptr) RACINE->Enr = rep;
    return true;
}

// Searches from the last entry backwards, so when names repeat, the entry added last wins. Returns
// null when the context or the name is absent.
TCODE7816* Entree(int CTX, int N) {
    PCONTEXTE_ISO78164 iso = Iso(CTX);
    if (iso == nullptr) return nullptr;
    const std::string nom = "CHV" + std::to_string(N);
    for (std::int32_t i = iso->NBCODES; i >= 1; --i) {
        if (iso->CODE[static_cast<std::size_t>(i - 1)].NOM == nom)
            return &iso->CODE[static_cast<std::size_t>(i - 1)];
    }
    return nullptr;
}

// Entries past the array's capacity are dropped, so NBCODES never exceeds CODE.size().
void Ajoute(PCONTEXTE_ISO78164 iso, const TCODE7816& c) {
    if (iso->NBCODES < static_cast<std::int32_t>(iso->CODE.size()))
        iso->CODE[static_cast<std::size_t>(iso->NBCODES++)] = c;
}

// Attempts of CHV N from an MF header: the low nibble of its status byte.
bool EssaisMF(const std::vector<OCTET>& H, int N, int& ESSAIS) {
    // EtatCodeSIM reads status byte 0 for CHV1 and byte 2 for CHV2. For example, a byte 0x83 gives
    // 3 attempts.
    OCTET etat = 0;
    if (!EtatCodeSIM(H, N == 1 ? 0 : 2, etat)) return false;
    ESSAIS = etat & 0x0F;
    return true;
}

// After a refusal: the count the card now gives, the entry not presented.
std::int32_t RelitEssais(int CTX, int N, NoeudCarte* RACINE, bool& PRESENTE, int& ESSAIS) {
    PRESENTE = false;
    std::vector<OCTET> h;
    // Reading the MF again also replaces the root's record, so the tree carries the header that
    // holds the fresh count.
    if (!RelitMF(CTX, RACINE, h) || !EssaisMF(h, N, ESSAIS)) return MSG_ECHEC_SIM;
    if (TCODE7816* e = Entree(CTX, N)) {
        e->PRESENTE = false;
        e->COMPTEUR = static_cast<OCTET>(ESSAIS);
    }
    return 0;
}

// A right code restores the full count without asking the card again.
void Accepte(int CTX, int N, bool& PRESENTE, int& ESSAIS) {
    PRESENTE = true;
    ESSAIS = ESSAIS_CHV;
    if (TCODE7816* e = Entree(CTX, N)) {
        e->PRESENTE = true;
        e->COMPTEUR = ESSAIS_CHV;
    }
}

// One CHV command (VERIFY or CHANGE, class A0) with its data block; false with STATUS on a
// failed exchange.
bool EnvoieCHV(int CTX, OCTET INS, int N, const std::vector<OCTET>& DONNEES, bool& ACCEPTE,
               std::int32_t& STATUS) {
    TPDU t;
    // The data block starts at IDX_DONNEES: 8 bytes for VERIFY, or 16 for CHANGE (the current
    // code, then the new one).
    std::copy(DONNEES.begin(), DONNEES.end(), t.DATA.begin() + IDX_DONNEES);
    TAdEnr rep = nullptr;
    STATUS = 0;
    // P2 carries the CHV number and Le -1 expects no response data. The returned bool says whether
    // the card accepted; STATUS says whether the exchange itself went through.
    ACCEPTE = EchangeISO(CTX, CLA_GSM, INS, static_cast<MOT16>(N & 0xFF),
                         static_cast<int>(DONNEES.size()), t, -1, rep, STATUS);
    if (rep != nullptr && Iso(CTX) != nullptr) Iso(CTX)->Arbre.LibereEnr(rep);
    return STATUS == 0;
}

}  // namespace

bool RemplitCodesSIM(int CTX, NoeudCarte* RACINE) {
    PCONTEXTE_ISO78164 iso = Iso(CTX);
    if (iso == nullptr) return false;
    std::vector<OCTET> mf;
    if (!RelitMF(CTX, RACINE, mf)) return false;
    // The presented states are read before the list is cleared, because CodePresente looks them up
    // in that list.
    const bool presente[2] = {CodePresente(CTX, 1), CodePresente(CTX, 2)};
    iso->NBCODES = 0;
    iso->CODE.fill(TCODE7816{});
    // Byte 13 holds the file characteristics. A header of 13 bytes or fewer counts as 0, which
    // means CHV1 is enabled.
    OCTET caracteristiques = mf.size() > 13 ? mf[13] : 0;
    for (int n = 1; n <= 2; ++n) {
        OCTET etat = 0, deblocage = 0;
        // A CHV whose status byte or unblock byte cannot be read from the header gets no entry.
        if (!EtatCodeSIM(mf, n == 1 ? 0 : 2, etat) || !EtatCodeSIM(mf, n == 1 ? 1 : 3, deblocage))
            continue;
        TCODE7816 c;
        c.NOM = "CHV" + std::to_string(n);
        // b8 of a status byte: the code is initialised.
        c.INVALIDE = !(etat & 0x80);
        std::int32_t status = 0;
        std::vector<OCTET> cle = Selectionne(CTX, FID_CLE_CHV[n - 1], nullptr, status);
        bool invalide = false;
        // The key file can only add invalidity; it never makes an invalid code valid.
        if (!cle.empty() && InvalideSIM(cle, invalide)) c.INVALIDE = c.INVALIDE || invalide;
        // A disabled CHV1 is forced valid and not applicable, so CodeSatisfait treats its files as
        // open and CodeUtilisable refuses it.
        const bool desactive = n == 1 && (caracteristiques & 0x80);
        if (desactive) c.INVALIDE = false;
        c.APPLICABLE = !c.INVALIDE && !desactive;
        c.COMPTEUR = static_cast<OCTET>(etat & 0x0F);
        c.REHAB = static_cast<OCTET>(deblocage & 0x0F);
        c.PRESENTE = c.APPLICABLE && presente[n - 1];
        Ajoute(iso, c);
    }
    for (const CLE_PROPRIETAIRE& k : CLES) {
        std::int32_t status = 0;
        std::vector<OCTET> h = Selectionne(CTX, k.fid, nullptr, status);
        if (status != 0) break;  // the card no longer answers
        if (h.empty()) continue;
        TCODE7816 c;
        c.NOM = k.nom;
        bool invalide = false;
        // The entry is invalid only when InvalideSIM could read the header and reports it invalid.
        c.INVALIDE = InvalideSIM(h, invalide) && invalide;
        // Key entries are never applicable, so CodeSatisfait judges them by INVALIDE alone.
        c.APPLICABLE = false;
        Ajoute(iso, c);
    }
    // Back to the MF, where the walk starts.
    std::int32_t status = 0;
    // Leaves the card on the MF, whatever key file was selected last.
    Selectionne(CTX, FID_MF, nullptr, status);
    return true;
}

bool CodeUtilisable(int CTX, int N, int& INDEX) {
    INDEX = 0;
    PCONTEXTE_ISO78164 iso = Iso(CTX);
    TCODE7816* e = Entree(CTX, N);
    if (iso == nullptr || e == nullptr) return false;
    // INDEX is a 1-based position in CODE, so the second entry gives 2. It is set even when the
    // code turns out not to be usable.
    INDEX = static_cast<int>(e - iso->CODE.data()) + 1;
    return e->APPLICABLE && e->COMPTEUR > 0;
}

bool CodePresente(int CTX, int N) {
    TCODE7816* e = Entree(CTX, N);
    return e != nullptr && e->APPLICABLE && e->PRESENTE;
}

bool CodeSatisfait(int CTX, int N) {
    TCODE7816* e = Entree(CTX, N);
    if (e == nullptr) return false;
    // An applicable entry needs to be presented. A non-applicable one (a disabled CHV1 or a key
    // file) counts as satisfied unless it is invalid.
    return e->APPLICABLE ? e->PRESENTE : !e->INVALIDE;
}

std::int32_t VerifieCHV(int CTX, int N, NoeudCarte* RACINE, const std::string& TEXTE,
                        bool& PRESENTE, int& ESSAIS) {
    // CodeSecretSIM fills the 8-byte block. A text it refuses sends nothing to the card and costs
    // no attempt.
    std::array<OCTET, 8> bloc{};
    if (!CodeSecretSIM(TEXTE, bloc)) return MSG_CODE_SIM_REFUSE;
    bool accepte = false;
    std::int32_t status = 0;
    if (!EnvoieCHV(CTX, INS_VERIFY, N, std::vector<OCTET>(bloc.begin(), bloc.end()), accepte,
                   status))
        return MSG_ECHEC_SIM;
    if (accepte) {
        Accepte(CTX, N, PRESENTE, ESSAIS);
        return 0;
    }
    return RelitEssais(CTX, N, RACINE, PRESENTE, ESSAIS);
}

std::int32_t ChangeCHV(int CTX, int N, NoeudCarte* RACINE, const std::string& ACTUEL,
                       const std::string& NOUVEAU, const std::string& CONFIRMATION,
                       bool& PRESENTE, int& ESSAIS) {
    // Checked before any conversion, so mismatched codes never reach the card.
    if (NOUVEAU != CONFIRMATION) return MSG_CODES_DIFFERENTS;
    std::array<OCTET, 8> actuel{}, nouveau{};
    if (!CodeSecretSIM(ACTUEL, actuel) || !CodeSecretSIM(NOUVEAU, nouveau))
        return MSG_CODE_SIM_REFUSE;
    std::vector<OCTET> donnees(actuel.begin(), actuel.end());
    donnees.insert(donnees.end(), nouveau.begin(), nouveau.end());
    bool accepte = false;
    std::int32_t status = 0;
    if (!EnvoieCHV(CTX, INS_CHANGE, N, donnees, accepte, status)) return MSG_ECHEC_SIM;
    if (accepte) {
        Accepte(CTX, N, PRESENTE, ESSAIS);
        return MSG_CODE_CHANGE;
    }
    std::int32_t s = RelitEssais(CTX, N, RACINE, PRESENTE, ESSAIS);
    // A failed readback's 926 takes precedence over 1074.
    return s != 0 ? s : MSG_CHANGEMENT_REFUSE;
}
