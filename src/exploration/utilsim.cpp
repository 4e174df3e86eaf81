// SPDX-License-Identifier: GPL-3.0-or-later
#include "exploration/utilsim.h"

#include <algorithm>
#include <mutex>

#include "exploration/codessim.h"
#include "exploration/moteur.h"
#include "exploration/sim.h"
#include "model/catalogue.h"
#include "model/statuts.h"
#include "model/verrou.h"

namespace {

// Dialling number record: alpha identifier (X bytes), BCD length, TON/NPI, 10 BCD bytes,
// capability and extension identifiers.
constexpr std::size_t OCTETS_NUMERO = 14;
// The BCD length byte counts the TON/NPI byte plus the 10 number bytes, so 11 is the largest value
// that describes a number.
constexpr OCTET LONGUEUR_BCD_MAX = 11;

// The SIM context of a card command from the utilities, or the status that refuses it.
// Runs F with the lock, the busy guard and the context's mark held.
// LIGNES gets the code list as F left it (as it was when F could not run).
template <class F>
std::int32_t SurLaCarte(int CTX, std::vector<LIGNE_CODE>& LIGNES, F&& f) {
    // Cleared first because the busy and no-SIM returns come before the rows are read at the end,
    // so they hand back an empty list rather than rows left from an earlier call.
    LIGNES.clear();
    // try_to_lock never waits: while another thread holds the interpreter lock, the call fails at
    // once with ST_OCCUPE. Being recursive, the lock is still taken by a thread that already owns
    // it.
    std::unique_lock<std::recursive_mutex> verrou(VerrouInterpreteur(), std::try_to_lock);
    if (!verrou.owns_lock()) return ST_OCCUPE;
    PCONTEXTE_CARTE c = Contexte(CTX);
    if (c == nullptr || c->PT_ISO() == nullptr || c->CARTE != SIM)
        return MSG_EXPLORATION_IMPOSSIBLE;
    std::int32_t status;
    // An explorer that is not at rest refuses the command, but the caller still gets the current
    // rows, because the code falls through to the read below.
    if (EtatExplorateur(CTX) != EtatExploration::Repos) {
        status = ST_CONTEXTE_OCCUPE;
    } else {
        // When the busy guard cannot be had, its own status is returned and f is not run.
        GardeOccupation occupation;
        if (occupation.Acquise()) {
            GardeContexte marque(CTX);
            status = f(c->PT_ISO()->Explo.CNodeMF);
        } else {
            status = occupation.Statut();
        }
    }
    // The guards have been released by now, but the lock is still held, so the rows show the
    // counters exactly as f left them on the card.
    LIGNES = LignesCodes(*c->PT_ISO());
    return status;
}

}  // namespace

bool LigneRepertoire(Octets ENR, LIGNE_REPERTOIRE& LIGNE) {
    LIGNE = {};
    if (ENR.size() < OCTETS_NUMERO) return false;
    // x is the alpha identifier's length. Example: a 28-byte record gives x = 14, so the name is
    // bytes 0 to 13, the BCD length is byte 14, TON/NPI is byte 15, the number is bytes 16 to 25,
    // and the last two bytes are not read.
    const std::size_t x = ENR.size() - OCTETS_NUMERO;
    LIGNE.NOM = AlphaSIM(ENR.first(x));
    // A BCD length out of range (0xFF in an empty slot) leaves no number.
    if (ENR[x] <= LONGUEUR_BCD_MAX) {
        LIGNE.NUMERO = NumeroBCDSIM(ENR.subspan(x + 2, 10));
        // TON/NPI is filled only when a number decoded, so a name-only row has an empty third
        // cell.
        if (!LIGNE.NUMERO.empty()) LIGNE.TON_NPI = TonNpiSIM(ENR[x + 1]);
    }
    return !LIGNE.NOM.empty() || !LIGNE.NUMERO.empty();
}

const NoeudCarte* NoeudFichierSIM(const NoeudCarte& RACINE, MOT16 FID) {
    // Walking from RACINE until the first node past its subtree limits the search to RACINE and
    // its descendants.
    const NoeudCarte* fin = RACINE.SuivantHorsSousArbre();
    for (const NoeudCarte* n = &RACINE; n != nullptr && n != fin; n = n->NoeudSuivant()) {
        // Record nodes and nodes without a record are skipped: only a file's header can name its
        // FID.
        if (n->Enr == nullptr || n->Enr->TypeEnr == RecordStandard) continue;
        MOT16 fid = 0;
        if (IdentFichierSIM(OctetsDe(n->Enr), fid) && fid == FID) return n;
    }
    return nullptr;
}

std::vector<LIGNE_REPERTOIRE> LignesRepertoire(const NoeudCarte& RACINE, MOT16 FID) {
    std::vector<LIGNE_REPERTOIRE> lignes;
    const NoeudCarte* f = NoeudFichierSIM(RACINE, FID);
    int longueur = 0, nombre = 0;
    // A missing file, or a header that gives no record length and count, yields no rows.
    if (f == nullptr || !EnregistrementsSIM(OctetsDe(f->Enr), longueur, nombre)) return lignes;
    int lus = 0;
    for (const auto& e : f->Enfants) {
        // Empty slots count toward the header's record count, because lus grows before the record
        // is tested. With nombre = 3 and an empty first record, at most two rows come back.
        if (lus >= nombre) break;
        if (e->Enr == nullptr || e->Enr->TypeEnr != RecordStandard) continue;
        ++lus;
        LIGNE_REPERTOIRE l;
        if (LigneRepertoire(OctetsDe(e->Enr), l)) lignes.push_back(std::move(l));
    }
    return lignes;
}

std::int32_t RepertoireContexte(int CTX, MOT16 FID, std::vector<LIGNE_REPERTOIRE>& LIGNES) {
    LIGNES.clear();
    std::unique_lock<std::recursive_mutex> verrou(VerrouInterpreteur(), std::try_to_lock);
    if (!verrou.owns_lock()) return ST_OCCUPE;
    PCONTEXTE_CARTE c = Contexte(CTX);
    // Unlike the card commands, a missing context is not an error: the result is 0 with no rows,
    // and no SIM or busy check is made, since only the tree is read.
    if (c == nullptr || c->PT_ISO() == nullptr) return 0;
    LIGNES = LignesRepertoire(c->PT_ISO()->Explo.CNodeMF, FID);
    return 0;
}

int NumeroCHV(const std::string& NOM) {
    if (NOM == "CHV1") return 1;
    if (NOM == "CHV2") return 2;
    return 0;
}

LIGNE_CODE LigneCode(const TCODE7816& CODE) {
    LIGNE_CODE l;
    l.NOM = CODE.NOM;
    l.APPLICABLE = CODE.APPLICABLE;
    l.CHV = NumeroCHV(CODE.NOM);
    // For a code that does not apply, ESSAIS stays 0 and UTILISABLE stays false from their
    // defaults.
    if (!CODE.APPLICABLE) {
        l.RESTANTS = l.DEBLOCAGE = l.PRESENTE = TEXTE_NON_APPLICABLE;
        return l;
    }
    l.ESSAIS = CODE.COMPTEUR;
    // Only CHV1 and CHV2 can be usable, and only while the counter is above zero.
    l.UTILISABLE = l.CHV != 0 && CODE.COMPTEUR > 0;
    l.RESTANTS = std::to_string(CODE.COMPTEUR);
    l.DEBLOCAGE = std::to_string(CODE.REHAB);
    l.PRESENTE = Message(CODE.PRESENTE ? MSG_CODE_PRESENTE : MSG_CODE_NON_PRESENTE);
    return l;
}

std::vector<LIGNE_CODE> LignesCodes(const CONTEXTE_ISO78164& ISO) {
    std::vector<LIGNE_CODE> lignes;
    const std::size_t n =
        std::min(static_cast<std::size_t>(std::max(ISO.NBCODES, 0)), ISO.CODE.size());
    for (std::size_t i = 0; i < n; ++i) lignes.push_back(LigneCode(ISO.CODE[i]));
    return lignes;
}

std::int32_t RemplitCodesContexte(int CTX, std::vector<LIGNE_CODE>& LIGNES) {
    return SurLaCarte(CTX, LIGNES, [CTX](NoeudCarte& racine) {
        // A failed read becomes MSG_ECHEC_SIM. The rows are read afterwards by SurLaCarte either
        // way.
        return RemplitCodesSIM(CTX, &racine) ? 0 : MSG_ECHEC_SIM;
    });
}

std::int32_t VerifieCodeContexte(int CTX, int N, const std::string& TEXTE,
                                 std::vector<LIGNE_CODE>& LIGNES) {
    return SurLaCarte(CTX, LIGNES, [&](NoeudCarte& racine) {
        int index = 0;
        // An N other than 1 or 2 is refused before CodeUtilisable is asked, and nothing is sent to
        // the card.
        if ((N != 1 && N != 2) || !CodeUtilisable(CTX, N, index)) return MSG_CODE_INUTILISABLE;
        bool presente = false;
        int essais = 0;
        // The card's new counter reaches the caller through the rows that SurLaCarte reads after
        // this returns.
        return VerifieCHV(CTX, N, &racine, TEXTE, presente, essais);
    });
}

std::int32_t ChangeCodeContexte(int CTX, int N, const std::string& ACTUEL,
                                const std::string& NOUVEAU, const std::string& VERIFICATION,
                                std::vector<LIGNE_CODE>& LIGNES) {
    return SurLaCarte(CTX, LIGNES, [&](NoeudCarte& racine) {
        // Said before anything else: the person types again, nothing reaches the card.
        if (NOUVEAU != VERIFICATION) return MSG_CODES_DIFFERENTS;
        int index = 0;
        if ((N != 1 && N != 2) || !CodeUtilisable(CTX, N, index)) return MSG_CODE_INUTILISABLE;
        bool presente = false;
        int essais = 0;
        return ChangeCHV(CTX, N, &racine, ACTUEL, NOUVEAU, VERIFICATION, presente, essais);
    });
}
