// SPDX-License-Identifier: GPL-3.0-or-later
#include "memorycards/editeurcarte.h"

#include <sys/stat.h>

#include <algorithm>
#include <mutex>
#include <span>

#include "memorycards/memoire.h"
#include "simulation/cyclesimul.h"
#include "simulation/fichiersimul.h"

namespace {

constexpr std::size_t I(CHAMP_CARTE c) {
    return static_cast<std::size_t>(c);
}

// M4 memory bytes the card addresses: writing stops after byte 1279.
constexpr std::int32_t OCTETS_M4 = FIN_M4 / 2;
constexpr std::int32_t OCTETS_M9 = 8429;
constexpr std::size_t DEBUT_MEMOIRE = 2;

// Creation positions of the keys (memory bytes).
constexpr std::int32_t POS_CLE_FAB = 260;
constexpr std::int32_t POS_CLE_1B = 264;
constexpr std::int32_t POS_CLE_1A = 272;
constexpr std::int32_t POS_JEU_SECRET = 280;
constexpr std::int32_t POS_CLE_2A = 292;
constexpr std::int32_t POS_CLE_2B = 300;
// A computation key block: six words.
constexpr std::int32_t OCTETS_JEU_SECRET = TAILLE_BLOC_CALCUL / 2;
// The room the creation layout leaves to the secret set, up to key 2A.
constexpr std::int32_t OCTETS_JEU_CREATION = POS_CLE_2A - POS_JEU_SECRET;

// M4 identity words.
constexpr std::int32_t M4_APPLI = 1264;
constexpr std::int32_t M4_MOT_AD1 = 1268;
constexpr std::int32_t M4_ENCART = 1270;
constexpr std::int32_t M4_SERIE = 1272;
constexpr std::int32_t M4_NI = 1276;
constexpr std::int32_t M4_VERROU = 1278;
// Pointer of AD1 (528) as the word 1268 carries it.
constexpr std::uint32_t POINTEUR_AD1 = 0x0840;

// Lock byte of a new card: manufactured, zones not configured.
constexpr OCTET VERROU_NEUF = 0xDF;

// The digits of each field, M4 then M9.
constexpr std::array<int, NB_CHAMPS_CARTE> CHIFFRES_M4 = {8, 4, 4, 4, 16, 16, 24, 8, 8, 8};
constexpr std::array<int, NB_CHAMPS_CARTE> CHIFFRES_M9 = {8, 4, 4, 4, 16, 16, 24, 16, 16, 8};

std::int32_t OctetsMemoire(bool M9) {
    return M9 ? OCTETS_M9 : OCTETS_M4;
}

int ValeurHexaAscii(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return 0xF;
}

// The field's text into n memory bytes from `octet`: two digits a byte, high first; missing
// digits are F, extra digits ignored, nothing beyond the card's memory.
void EcritTexte(std::vector<OCTET>& f, bool M9, std::int32_t octet, std::int32_t n,
                std::string_view texte) {
    for (std::int32_t i = 0; i < n; ++i) {
        const std::int32_t k = octet + i;
        if (k < 0 || k >= OctetsMemoire(M9)) break;
        const std::size_t j = static_cast<std::size_t>(2 * i);
        const int h = j < texte.size() ? ValeurHexaAscii(texte[j]) : 0xF;
        const int l = j + 1 < texte.size() ? ValeurHexaAscii(texte[j + 1]) : 0xF;
        f[DEBUT_MEMOIRE + static_cast<std::size_t>(k)] = static_cast<OCTET>(h << 4 | l);
    }
}

std::string LitTexte(const std::vector<OCTET>& f, std::int32_t octet, std::int32_t n) {
    static constexpr char HEXA[] = "0123456789ABCDEF";
    std::string s;
    for (std::int32_t i = 0; i < n; ++i) {
        const std::size_t j = DEBUT_MEMOIRE + static_cast<std::size_t>(octet + i);
        const OCTET o = octet + i >= 0 && j < f.size() ? f[j] : 0xFF;
        s += HEXA[o >> 4];
        s += HEXA[o & 0x0F];
    }
    return s;
}

OCTET& Octet(std::vector<OCTET>& f, std::int32_t k) {
    return f[DEBUT_MEMOIRE + static_cast<std::size_t>(k)];
}

bool ImageValide(bool M9, const std::vector<OCTET>& f) {
    if (M9) {
        IMAGE_M9 im;
        return f.size() == TAILLE_IMAGE_M9 && DecodeImageM9(f, im) && im.TYPE == ::M9 &&
               FinM9Valide(im.ADFIN);
    }
    return f.size() == TAILLE_IMAGE_M4 && (f[0] == ::M4 || f[0] == B4B0);
}

std::int32_t FinM9(const std::vector<OCTET>& f) {
    IMAGE_M9 im;
    DecodeImageM9(f, im);
    return static_cast<std::int32_t>(im.ADFIN);
}

MEMOIRE_CARTE Vue(bool M9, const std::vector<OCTET>& f) {
    const std::span<const OCTET> memoire(f.data() + DEBUT_MEMOIRE,
                                         static_cast<std::size_t>(OctetsMemoire(M9)));
    return M9 ? MemoireM9(memoire, FinM9(f)) : MemoireM4(memoire);
}

// Identity fields: where creation writes them (and where a change shows them from).
struct PLACES_IDENTITE {
    std::int32_t APPLI, ENCART, SERIE, NI, VERROU;
};

PLACES_IDENTITE Identite(bool M9, std::int32_t E) {
    if (!M9) return {M4_APPLI, M4_ENCART, M4_SERIE, M4_NI, M4_VERROU};
    return {(E - 40) / 2, (E - 20) / 2, (E - 16) / 2, (E - 8) / 2, (E - 4) / 2};
}

// The masks a change applies after writing a key (zones configured): clears the first two
// bits of the first byte of each word.
void MasqueMots(std::vector<OCTET>& f, bool M9, std::int32_t octet, std::int32_t n) {
    for (std::int32_t k = octet; k < octet + n && k < OctetsMemoire(M9); k += 4) {
        Octet(f, k) &= 0x3F;
    }
}

bool EstHexa(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
}

}  // namespace

EDITEUR_CARTE NouvelEditeur(bool M9) {
    EDITEUR_CARTE e;
    e.M9 = M9;
    e.ACreer = true;
    e.CHIFFRES = M9 ? CHIFFRES_M9 : CHIFFRES_M4;
    for (std::size_t i = 0; i < e.TEXTES.size(); ++i) {
        e.TEXTES[i] = std::string(static_cast<std::size_t>(e.CHIFFRES[i]), 'F');
        e.EDITABLE[i] = true;
    }
    // The M4 card's key 2B is never written by the editor.
    if (!M9) e.EDITABLE[I(CHAMP_CARTE::CLE_2B)] = false;
    e.TEXTES_LUS = e.TEXTES;
    e.TYPE_CARTE = e.TYPE_LU = 0;
    e.TYPE_EDITABLE = true;
    return e;
}

std::array<PLACE_CHAMP, NB_CHAMPS_CARTE> PlacesChamps(const EDITEUR_CARTE& e,
                                                      const std::vector<OCTET>& f,
                                                      std::int32_t& STATUS) {
    std::array<PLACE_CHAMP, NB_CHAMPS_CARTE> p{};
    STATUS = 0;
    const bool M9 = e.M9;
    const std::int32_t E = M9 ? FinM9(f) : FIN_M4;
    const PLACES_IDENTITE id = Identite(M9, E);
    p[I(CHAMP_CARTE::TYPE_APPLI)] = {id.APPLI, 2, e.ACreer};
    p[I(CHAMP_CARTE::NUM_ENCART)] = {id.ENCART, 2, e.ACreer};
    p[I(CHAMP_CARTE::NUM_SERIE)] = {id.SERIE, 4, e.ACreer};
    p[I(CHAMP_CARTE::NI_ET_I)] = {id.NI, 2, e.ACreer};
    p[I(CHAMP_CARTE::CLE_FAB)] = {POS_CLE_FAB, 4, true};
    p[I(CHAMP_CARTE::CLE_1B)] = {POS_CLE_1B, 8, true};

    bool zones = false;
    POINTEURS ptr;
    if (!e.ACreer) {
        const MEMOIRE_CARTE m = Vue(M9, f);
        zones = (OctetEtat(m) & S6_LC) != 0;
        if (zones) {
            ptr = LitPointeurs(m);
            if (!ptr.VALIDES) {
                STATUS = ST_EDITEUR_POINTEURS;
                return p;
            }
        }
    }
    if (!zones) {
        // New card, or a card without zones: the creation layout.
        p[I(CHAMP_CARTE::CLE_1A)] = {POS_CLE_1A, 8, true};
        p[I(CHAMP_CARTE::JEU_SECRET)] = {POS_JEU_SECRET, OCTETS_JEU_CREATION, true};
        p[I(CHAMP_CARTE::CLE_2A)] = {POS_CLE_2A, 8, true};
        p[I(CHAMP_CARTE::CLE_2B)] = {POS_CLE_2B, M9 ? 8 : 4, M9};
        // A change keeps the M4 key 2A to its 4 bytes.
        if (!e.ACreer && !M9) p[I(CHAMP_CARTE::CLE_2A)].N = 4;
        return p;
    }
    p[I(CHAMP_CARTE::CLE_1A)] = {(ptr.ADS - 16) / 2, 8, true};
    // The secret set is the first computation key block, as far as the key 2 area.
    p[I(CHAMP_CARTE::JEU_SECRET)] = {ptr.ADS / 2,
                                     std::min(OCTETS_JEU_SECRET, (ptr.AD2 - ptr.ADS) / 2), true};
    p[I(CHAMP_CARTE::CLE_2A)] = {ptr.AD2 / 2, M9 ? 8 : 4, true};
    if (M9) {
        p[I(CHAMP_CARTE::CLE_2B)] = {(ptr.ADM - 16) / 2, 8, true};
    } else {
        p[I(CHAMP_CARTE::CLE_2B)] = {(ptr.ADM - 8) / 2, 4, false};
    }
    return p;
}

std::int32_t ChargeEditeur(EDITEUR_CARTE& e, const std::vector<OCTET>& f) {
    if (!ImageValide(e.M9, f)) return ST_EDITEUR_ILLISIBLE;
    EDITEUR_CARTE n = NouvelEditeur(e.M9);
    n.ACreer = false;
    std::int32_t st = 0;
    const auto places = PlacesChamps(n, f, st);
    if (st != 0) return st;
    const MEMOIRE_CARTE m = Vue(n.M9, f);
    n.ZONES = (OctetEtat(m) & S6_LC) != 0;
    for (std::size_t i = 0; i < places.size(); ++i) {
        n.CHIFFRES[i] = 2 * places[i].N;
        n.TEXTES[i] = LitTexte(f, places[i].OCTET, places[i].N);
        n.EDITABLE[i] = places[i].ECRIT && places[i].N > 0;
    }
    if (e.M9) {
        n.TYPE_CARTE = -1;
        for (std::size_t t = 0; t < TYPES_CARTE_M9.size(); ++t) {
            if (TYPES_CARTE_M9[t].MODELE == f[1]) n.TYPE_CARTE = static_cast<int>(t);
        }
        // The end address is the card's own: its type is not changed here.
        n.TYPE_EDITABLE = false;
    } else {
        n.TYPE_CARTE = f[0] == ::M4 ? 0 : 1;
    }
    n.TYPE_LU = n.TYPE_CARTE;
    n.TEXTES_LUS = n.TEXTES;
    e = std::move(n);
    return 0;
}

std::vector<OCTET> ImageCreation(const EDITEUR_CARTE& e) {
    std::vector<OCTET> f;
    if (e.M9) {
        const int t = std::clamp(e.TYPE_CARTE, 0, static_cast<int>(TYPES_CARTE_M9.size()) - 1);
        IMAGE_M9 im;
        im.TYPE = ::M9;
        im.MODELE = TYPES_CARTE_M9[static_cast<std::size_t>(t)].MODELE;
        im.MEMOIRE.fill(0xFF);
        im.ADFIN = static_cast<std::uint32_t>(TYPES_CARTE_M9[static_cast<std::size_t>(t)].FIN);
        im.SW1 = 0x90;
        im.SW2 = 0x00;
        EncodeImageM9(im, f);
    } else {
        IMAGE_M4 im;
        im.TYPE = e.TYPE_CARTE == 1 ? B4B0 : ::M4;
        im.MEMOIRE.fill(0xFF);
        im.SW1 = 0x90;
        im.SW2 = 0x00;
        EncodeImageM4(im, f);
    }
    std::int32_t st = 0;
    const auto p = PlacesChamps(e, f, st);
    auto ecrit = [&](CHAMP_CARTE c) {
        const PLACE_CHAMP& pl = p[I(c)];
        if (pl.ECRIT) EcritTexte(f, e.M9, pl.OCTET, pl.N, e.Texte(c));
    };
    const bool M9 = e.M9;
    const std::int32_t E = M9 ? FinM9(f) : FIN_M4;
    const PLACES_IDENTITE id = Identite(M9, E);

    // Identity.
    ecrit(CHAMP_CARTE::TYPE_APPLI);
    Octet(f, id.APPLI) |= 0xC0;
    if (!M9) {
        Octet(f, id.APPLI + 2) = 0x21;
        Octet(f, id.APPLI + 3) = 0x9F;
    }
    ecrit(CHAMP_CARTE::NUM_ENCART);
    Octet(f, id.ENCART + 1) |= 0x1F;
    ecrit(CHAMP_CARTE::NUM_SERIE);
    if (M9) {
        Octet(f, id.SERIE) |= 0xC0;
        Octet(f, id.SERIE + 3) |= 0x1F;
    } else {
        CalculeCCR1(&Octet(f, id.SERIE));
    }
    ecrit(CHAMP_CARTE::NI_ET_I);
    Octet(f, id.NI) &= 0x3F;
    Octet(f, id.VERROU) = VERROU_NEUF;

    // Keys.
    for (CHAMP_CARTE c : {CHAMP_CARTE::CLE_2A, CHAMP_CARTE::CLE_2B, CHAMP_CARTE::CLE_FAB,
                          CHAMP_CARTE::CLE_1B, CHAMP_CARTE::CLE_1A, CHAMP_CARTE::JEU_SECRET}) {
        ecrit(c);
    }
    Octet(f, POS_CLE_FAB) &= M9 ? 0x3F : 0x7F;

    if (!M9) {
        // The word before the embedder number: the pointer of AD1 and the number's high bits,
        // each half with its check code.
        const std::uint32_t haut = POINTEUR_AD1 | CodeControle(POINTEUR_AD1);
        std::uint32_t bas = Octet(f, M4_ENCART) * 256u + (Octet(f, M4_ENCART + 1) & 0xE0u);
        bas |= CodeControle(bas);
        Octet(f, M4_MOT_AD1) = static_cast<OCTET>(haut >> 8);
        Octet(f, M4_MOT_AD1 + 1) = static_cast<OCTET>(haut);
        Octet(f, M4_MOT_AD1 + 2) = static_cast<OCTET>(bas >> 8);
        Octet(f, M4_MOT_AD1 + 3) = static_cast<OCTET>(bas);
    }
    return f;
}

std::int32_t AppliqueModification(const EDITEUR_CARTE& e, std::vector<OCTET>& f) {
    if (!ImageValide(e.M9, f)) return ST_EDITEUR_ILLISIBLE;
    EDITEUR_CARTE lu = e;
    lu.ACreer = false;
    std::int32_t st = 0;
    const auto p = PlacesChamps(lu, f, st);
    if (st != 0) return st;
    const bool zones = (OctetEtat(Vue(e.M9, f)) & S6_LC) != 0;
    for (std::size_t i = 0; i < p.size(); ++i) {
        if (!p[i].ECRIT || e.TEXTES[i] == e.TEXTES_LUS[i]) continue;
        EcritTexte(f, e.M9, p[i].OCTET, p[i].N, e.TEXTES[i]);
        const auto c = static_cast<CHAMP_CARTE>(i);
        if (c == CHAMP_CARTE::CLE_FAB) {
            Octet(f, POS_CLE_FAB) &= e.M9 ? 0x3F : 0x7F;
        } else if (zones && c != CHAMP_CARTE::CLE_2B) {
            // Key words stay closed: key 2A in its first word only, the others in each word.
            MasqueMots(f, e.M9, p[i].OCTET, c == CHAMP_CARTE::CLE_2A ? 1 : p[i].N);
        }
    }
    if (!e.M9 && e.TYPE_CARTE != e.TYPE_LU) f[0] = e.TYPE_CARTE == 1 ? B4B0 : ::M4;
    return 0;
}

std::int32_t LitCarteEditeur(EDITEUR_CARTE& e, const std::string& chemin) {
    std::vector<OCTET> f;
    {
        std::lock_guard<std::mutex> garde(VerrouSimulation());
        CYCLE_SIMUL cycle(chemin, false);
        if (cycle.ETAT() != CYCLE_SIMUL::OUVERT) return ST_EDITEUR_ILLISIBLE;
        f = cycle.Octets();
    }
    return ChargeEditeur(e, f);
}

std::int32_t CreeCarteEditeur(const EDITEUR_CARTE& e, const std::string& chemin) {
    const std::vector<OCTET> f = ImageCreation(e);
    std::lock_guard<std::mutex> garde(VerrouSimulation());
    struct stat st {};
    if (::lstat(chemin.c_str(), &st) != 0) {
        return EcrireFichierAtomique(chemin, f) ? 0 : ST_EDITEUR_ECRITURE;
    }
    // Over an existing card: through its cycle, which waits for an exchange in progress and
    // keeps its links; a card nobody may write stays as it is.
    CYCLE_SIMUL cycle(chemin);
    if (cycle.ETAT() == CYCLE_SIMUL::OUVERT) return cycle.Ecrit(f) ? 0 : ST_EDITEUR_ECRITURE;
    const bool ok = cycle.ETAT() != CYCLE_SIMUL::LECTURE_SEULE && S_ISREG(st.st_mode) &&
                    EcrireFichierAtomique(chemin, f);
    return ok ? 0 : ST_EDITEUR_ECRITURE;
}

std::int32_t ModifieCarteEditeur(const EDITEUR_CARTE& e, const std::string& chemin) {
    std::lock_guard<std::mutex> garde(VerrouSimulation());
    CYCLE_SIMUL cycle(chemin);
    if (cycle.ETAT() == CYCLE_SIMUL::LECTURE_SEULE) return ST_EDITEUR_ECRITURE;
    if (cycle.ETAT() != CYCLE_SIMUL::OUVERT) return ST_EDITEUR_ILLISIBLE;
    std::vector<OCTET> f = cycle.Octets();
    const std::int32_t st = AppliqueModification(e, f);
    if (st != 0) return st;
    return cycle.Ecrit(f) ? 0 : ST_EDITEUR_ECRITURE;
}

std::string CompleteChamp(std::string_view texte, int chiffres) {
    std::string s(texte);
    if (static_cast<int>(s.size()) < chiffres) {
        s.insert(0, static_cast<std::size_t>(chiffres) - s.size(), '0');
    }
    return s;
}

char FiltreCaractereHexa(char32_t c) {
    if (c >= U'a' && c <= U'f') return static_cast<char>(c - U'a' + U'A');
    if (c < 0x80 && EstHexa(static_cast<char>(c))) return static_cast<char>(c);
    return 0;
}
