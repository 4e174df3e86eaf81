// SPDX-License-Identifier: GPL-3.0-or-later
#include "language/expression.h"

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

#include "language/variables.h"
#include "model/contextes.h"
#include "model/statuts.h"

namespace {

// Value types.
enum TYPE_VAL : int {
    // V_OCTETS values keep their bytes in O with their count in LONG; the three numeric kinds keep
    // V masked by Masque to 32, 16 or 8 bits; V_VERITE holds the 0 or 1 written by Compare.
    V_OCTETS = 1,
    V_ENTIER = 2,
    V_MOT = 3,
    V_OCTET = 4,
    V_VERITE = 14,
    // A hexadecimal literal of one or two bytes whose type is settled by the operand it meets (see
    // Adapte); LitteralHexa fills both V and its bytes with LONG, so it can still become a byte
    // string.
    V_ADAPTATIF = 15,
};

// Subscripts nested in subscripts: each one is a whole expression of its own.
constexpr int MAX_IMBRICATION = 10;
// Levels opened by "(" and by comparisons.
constexpr int MAX_NIVEAUX = 10;
// LitteralHexa refuses the byte that would be the 1024th, so a literal holds at most 1023 bytes.
constexpr int MAX_LITTERAL = 1023;

// Every value carries a full 1024-byte buffer, so each move or copy moves that much; a level holds
// four of them.
struct Valeur {
    int TYPE = V_ENTIER;
    std::int32_t V = 0;  // numeric value; bytes and words are kept zero-extended
    int LONG = 0;        // byte strings, and the bytes of an adaptive literal
    std::array<OCTET, 1024> O{};
};

// OP_EG to OP_GT are handled only by Compare, the rest by Combine.
enum OPER : int {
    OP_PLUS,
    OP_MOINS,
    OP_FOIS,
    OP_DIV,
    OP_ET,
    OP_OU,
    OP_OUX,
    OP_SL,
    OP_SR,
    OP_EG,
    OP_NE,
    OP_LE,
    OP_GE,
    OP_LT,
    OP_GT
};

// Only + and - are held back in a level; every other binary operator combines at once with the
// operand on its left, so "1+2 AND 3" is 1+(2 AND 3).
bool Additif(int op) {
    return op == OP_PLUS || op == OP_MOINS;
}
bool EstNumerique(int t) {
    return t == V_ENTIER || t == V_MOT || t == V_OCTET;
}

// Wraps a 64-bit result to the width of the type: a word 0x12345 gives 0x2345, a byte 0x1F0 gives
// 0xF0, and any other type keeps the low 32 bits, so -5 stays -5 as a 32-bit integer.
std::int32_t Masque(int type, std::int64_t v) {
    switch (type) {
        case V_MOT:
            return static_cast<std::int32_t>(v & 0xFFFF);
        case V_OCTET:
            return static_cast<std::int32_t>(v & 0xFF);
        default:
            return static_cast<std::int32_t>(static_cast<std::uint32_t>(v & 0xFFFFFFFF));
    }
}

// An adaptive operand takes the type of the other one; two adaptive ones become integers.
void Adapte(Valeur& a, Valeur& b) {
    // Turning into a byte string leaves V alone: the literal's bytes and LONG, set by
    // LitteralHexa, already stand for it.
    auto convertit = [](Valeur& x, int type) {
        if (type != V_OCTETS) x.V = Masque(type, x.V);
        x.TYPE = type;
    };
    if (a.TYPE == V_ADAPTATIF && b.TYPE == V_ADAPTATIF) {
        a.TYPE = V_ENTIER;
        b.TYPE = V_ENTIER;
    } else if (a.TYPE == V_ADAPTATIF) {
        convertit(a, b.TYPE);
    } else if (b.TYPE == V_ADAPTATIF) {
        convertit(b, a.TYPE);
    }
}

// Shifts a byte string as one big-endian bit string.
void DecaleOctets(Valeur& a, std::uint32_t n, bool gauche) {
    // Worked example on bytes 12 34 shifted by 4: left gives 23 40, right gives 01 23.
    const int lg = a.LONG;
    if (lg <= 0) return;
    // Shifting by the whole bit length or more clears every byte.
    if (n >= static_cast<std::uint32_t>(lg) * 8) {
        std::fill_n(a.O.begin(), lg, OCTET{0});
        return;
    }
    const int octets = static_cast<int>(n / 8);
    const int bits = static_cast<int>(n % 8);
    // The result is built apart because shifting a.O in place would read bytes already
    // overwritten.
    std::array<OCTET, 1024> r{};
    for (int i = 0; i < lg; ++i) {
        unsigned v;
        if (gauche) {
            int s = i + octets;
            unsigned hi = s < lg ? a.O[s] : 0;
            unsigned lo = s + 1 < lg ? a.O[s + 1] : 0;
            v = bits == 0 ? hi : ((hi << bits) | (lo >> (8 - bits)));
        } else {
            int s = i - octets;
            unsigned lo = s >= 0 ? a.O[s] : 0;
            unsigned hi = s - 1 >= 0 ? a.O[s - 1] : 0;
            v = bits == 0 ? lo : ((lo >> bits) | (hi << (8 - bits)));
        }
        r[i] = static_cast<OCTET>(v);
    }
    // Only the lg bytes in use are copied back; the rest of O is left as it was.
    std::copy_n(r.begin(), lg, a.O.begin());
}

// Reads one expression from the lexer and builds its value on a stack of levels: a BASE level, one
// per open parenthesis and one for the right side of a comparison. Each token is checked against
// etat_, the state left by the token before it, and then opens or closes a level, records an
// operator, or hands an operand to the top level through Operande. Fin collapses what remains into
// resultat.
class Evaluateur {
  public:
    // OCTETS asks for byte results where possible, LONGMAX bounds byte strings during execution,
    // and prof is the nesting depth of subscripts.
    Evaluateur(LECTYPE& L, const ENV_EVAL& E, bool OCTETS, int LONGMAX, int prof)
        : L_(L), E_(E), octets_(OCTETS), longmax_(LONGMAX), prof_(prof) {}

    // The result is left in `resultat`.
    bool Evalue(std::int32_t& STATUS) {
        STATUS = 0;
        // Depths 0 to 10 are accepted; each subscript inside a subscript adds one.
        if (prof_ > MAX_IMBRICATION) return Echec(STATUS, ST_TROP_DE_NIVEAUX);
        niv_.emplace_back();
        niv_.back().genre = BASE;
        for (;;) {
            SauteBlancs(L_);
            // A ',' or ']' is left unread, so the subscript reader that started this evaluation
            // can consume it.
            if (L_.T == FINLIGNE || L_.CH == u',' || L_.CH == u']') break;
            // A string literal must be the whole expression: no token may follow it.
            if (etat_ == CHAINE) return Echec(STATUS, ST_MOT_INATTENDU);
            std::int32_t st = Jeton();
            if (st != 0) return Echec(STATUS, st);
        }
        std::int32_t st = Fin();
        if (st != 0) return Echec(STATUS, st);
        return true;
    }

    // Meaningful only after Evalue has returned true.
    Valeur resultat;

  private:
    // COMPARAISON levels hold the right side of a comparison and keep its left side in gauche.
    enum GENRE_NIVEAU { BASE, PARENTHESE, COMPARAISON };
    // DEBUT is before any token, OUVERT just after a level opens, PREFIXE after a unary - or NOT,
    // OPERATEUR after a binary operator, OPERANDE after an operand, GROUPE after a ")" closed a
    // comparison at BASE, and CHAINE after a string.
    enum ETAT { DEBUT, OUVERT, PREFIXE, OPERATEUR, OPERANDE, GROUPE, CHAINE };

    struct Niveau {
        GENRE_NIVEAU genre = BASE;
        int nb = 0;              // operands held, at most three
        bool enAttente = false;  // an operator waits for its right operand
        // op[0] is the left operand; op[1] is the right side of a held-back + or -.
        std::array<Valeur, 3> op;
        // oper[0] joins op[0] and op[1]; oper[1] is a tighter operator waiting on op[1].
        std::array<int, 2> oper{};
        bool non = false;    // NOT waiting for the first operand
        bool moins = false;  // unary minus waiting for the first operand
        // Set on the level that contains a comparison, so a second one there is refused.
        bool aEuComparaison = false;
        int comparaison = 0;  // comparison level: its operator and left side
        Valeur gauche;
    };

    LECTYPE& L_;
    const ENV_EVAL& E_;
    bool octets_;
    int longmax_;
    int prof_;
    std::vector<Niveau> niv_;
    ETAT etat_ = DEBUT;
    // Lets Fin close comparison levels still open at end of line instead of reporting an unclosed
    // parenthesis.
    bool comparaisonVue_ = false;

    static bool Echec(std::int32_t& STATUS, std::int32_t st) {
        STATUS = st;
        return false;
    }

    // True wherever the next token must be an operand or a prefix.
    bool AttendOperande() const {
        return etat_ == DEBUT || etat_ == OUVERT || etat_ == PREFIXE || etat_ == OPERATEUR;
    }

    // The two-character comparisons are tried before "=", "<" and ">", so "<=" is not taken as "<"
    // followed by "=".
    std::int32_t Jeton() {
        if (LireMot(L_, u"(")) return Parenthese();
        if (LireMot(L_, u")")) return FermeParenthese();
        if (LireMot(L_, u"*")) return Binaire(OP_FOIS);
        if (LireMot(L_, u"/")) return Binaire(OP_DIV);
        if (LireMot(L_, u"+")) return Binaire(OP_PLUS);
        if (LireMot(L_, u"-")) return Moins();
        if (LireMot(L_, u"<=")) return Comparaison(OP_LE);
        if (LireMot(L_, u">=")) return Comparaison(OP_GE);
        if (LireMot(L_, u"<>")) return Comparaison(OP_NE);
        if (LireMot(L_, u"=")) return Comparaison(OP_EG);
        if (LireMot(L_, u"<")) return Comparaison(OP_LT);
        if (LireMot(L_, u">")) return Comparaison(OP_GT);
        if (L_.CH == u'#') return LitteralHexa();
        if (L_.CH == u'\'') return Chaine();
        if (EstChiffre(L_.CH)) return Decimal();
        std::u16string id;
        if (LireIdent(L_, id)) {
            if (id == u"OR") return Binaire(OP_OU);
            if (id == u"XOR") return Binaire(OP_OUX);
            if (id == u"AND") return Binaire(OP_ET);
            if (id == u"SL") return Binaire(OP_SL);
            if (id == u"SR") return Binaire(OP_SR);
            if (id == u"NOT") return Non();
            return Nom(id);
        }
        return ST_MOT_INATTENDU;
    }

    // The size is tested before the push, so at most 11 levels exist counting BASE.
    std::int32_t OuvreNiveau(GENRE_NIVEAU genre) {
        if (static_cast<int>(niv_.size()) > MAX_NIVEAUX) return ST_TROP_DE_NIVEAUX;
        niv_.emplace_back();
        niv_.back().genre = genre;
        etat_ = OUVERT;
        return 0;
    }

    std::int32_t Parenthese() {
        if (!AttendOperande()) return ST_MOT_INATTENDU;
        return OuvreNiveau(PARENTHESE);
    }

    // For "(1+2)*3" the ")" reduces the level to 3, pops it and delivers 3 as an operand to the
    // level below, where "*3" then applies.
    std::int32_t FermeParenthese() {
        if (etat_ != OPERANDE && etat_ != GROUPE) return ST_MOT_INATTENDU;
        std::int32_t st = 0;
        if (niv_.back().genre == COMPARAISON) {
            st = TermineComparaison();
            if (st != 0) return st;
            // The ")" closes the level in which the comparison stands.
            if (niv_.back().genre == BASE) {
                etat_ = GROUPE;
                return 0;
            }
        } else if (niv_.back().genre == BASE) {
            // A ")" with no "(" open is consumed without effect.
            return 0;  // read and ignored at the outermost level
        }
        st = Reduit(niv_.back());
        if (st != 0) return st;
        Valeur v = std::move(niv_.back().op[0]);
        niv_.pop_back();
        return Operande(v);
    }

    std::int32_t Binaire(int op) {
        if (etat_ == GROUPE && (op == OP_ET || op == OP_OU || op == OP_OUX)) {
            // a completed comparison group may be combined logically
        } else if (etat_ != OPERANDE) {
            // An operator where an operand is expected gets its own status, distinct from one
            // after a string or a closed group.
            return AttendOperande() ? 180 : ST_MOT_INATTENDU;
        }
        Niveau& n = niv_.back();
        // Reducing first keeps + and - left to right: in "1-2-3" the second "-" turns 1-2 into -1
        // before 3 arrives.
        if (Additif(op)) {
            std::int32_t st = Reduit(n);
            if (st != 0) return st;
            n.oper[0] = op;
        } else if (n.nb == 1) {
            n.oper[0] = op;
        } else if (n.nb == 2) {
            n.oper[1] = op;
        } else {
            return ST_EXPRESSION_INCORRECTE;
        }
        n.enAttente = true;
        etat_ = OPERATEUR;
        return 0;
    }

    // After an operand "-" is binary; at the start of a level it is a sign applied to the level's
    // first operand.
    std::int32_t Moins() {
        if (etat_ == OPERANDE) return Binaire(OP_MOINS);
        if (etat_ == DEBUT || etat_ == OUVERT) {
            niv_.back().moins = true;
            etat_ = PREFIXE;
            return 0;
        }
        // A second sign, as in "--1", gets its own status; after a binary operator, as in "1 -
        // -2", the sign is refused.
        return etat_ == PREFIXE ? 185 : ST_MOT_INATTENDU;
    }

    // NOT is only accepted at the start of a level: "1 + NOT 2" is refused, "1 + (NOT 2)" is read.
    std::int32_t Non() {
        if (etat_ != DEBUT && etat_ != OUVERT) return ST_NOT_MAL_PLACE;
        niv_.back().non = true;
        etat_ = PREFIXE;
        return 0;
    }

    std::int32_t Comparaison(int op) {
        // The left side is all the level holds so far: in "1+2 = 3" it is 3.
        if (etat_ != OPERANDE) return AttendOperande() ? 180 : ST_MOT_INATTENDU;
        // One comparison per level, and none inside the right side of another.
        if (niv_.back().aEuComparaison) return ST_MOT_INATTENDU;
        for (const Niveau& n : niv_) {
            if (n.genre == COMPARAISON) return ST_MOT_INATTENDU;
        }
        Niveau& p = niv_.back();
        std::int32_t st = Reduit(p);
        if (st != 0) return st;
        // The level is emptied; TermineComparaison later puts the truth value back in op[0].
        Valeur g = std::move(p.op[0]);
        p.nb = 0;
        p.aEuComparaison = true;
        st = OuvreNiveau(COMPARAISON);
        if (st != 0) return st;
        niv_.back().comparaison = op;
        niv_.back().gauche = std::move(g);
        comparaisonVue_ = true;
        return 0;
    }

    // The right side of the comparison on top is complete: its truth value replaces the group
    // in the level below.
    std::int32_t TermineComparaison() {
        Niveau& c = niv_.back();
        std::int32_t st = Reduit(c);
        if (st != 0) return st;
        Valeur g = std::move(c.gauche);
        // Compare writes the truth value into g.
        st = Compare(g, c.comparaison, c.op[0]);
        if (st != 0) return st;
        niv_.pop_back();
        Niveau& p = niv_.back();
        p.op[0] = std::move(g);
        p.nb = 1;
        // etat_ is left to the caller: FermeParenthese sets GROUPE, Fin needs none.
        p.enAttente = false;
        return 0;
    }

    std::int32_t Fin() {
        if (etat_ == DEBUT) return ST_MOT_INATTENDU;
        // With no comparison, any level above BASE is a "(" never closed.
        if (!comparaisonVue_ && niv_.size() > 1) return ST_PARENTHESE_NON_FERMEE;
        if (etat_ != OPERANDE && etat_ != GROUPE && etat_ != CHAINE) return ST_MOT_INATTENDU;
        while (niv_.size() > 1) {
            if (niv_.back().genre != COMPARAISON) return ST_MOT_INATTENDU;  // a "(" left open
            std::int32_t st = TermineComparaison();
            if (st != 0) return st;
        }
        std::int32_t st = Reduit(niv_[0]);
        if (st != 0) return st;
        if (niv_[0].nb != 1) return ST_MOT_INATTENDU;
        resultat = std::move(niv_[0].op[0]);
        // During execution a byte result longer than LONGMAX is refused.
        if (resultat.TYPE == V_OCTETS && E_.EXEC && resultat.LONG > longmax_)
            return ST_LONGUEURS_OCTETS;
        return 0;
    }

    // Combines what the level holds into one operand.
    std::int32_t Reduit(Niveau& n) {
        // A trailing operator, as in "1+", leaves enAttente set and is refused.
        if (n.enAttente) return ST_MOT_INATTENDU;
        if (n.nb == 3) return ST_EXPRESSION_INCORRECTE;
        if (n.nb == 2) {
            std::int32_t st = Combine(n.op[0], n.oper[0], n.op[1]);
            if (st != 0) return st;
            n.nb = 1;
        }
        return 0;
    }

    // An operand arrives in the current level.
    std::int32_t Operande(Valeur& x) {
        // Trace of "2+3*4": 2 fills op[0]; after "+", 3 goes to op[1]; "*" sets oper[1]; 4 turns
        // op[1] into 12; the final Reduit gives 14.
        Niveau& n = niv_.back();
        std::int32_t st = 0;
        if (n.nb == 0) {
            // NOT applies before the sign, and both flags are cleared once the first operand has
            // taken them.
            if (n.non) st = AppliqueNon(x);
            if (st == 0 && n.moins) st = AppliqueMoins(x);
            if (st != 0) return st;
            n.non = n.moins = false;
            n.op[0] = std::move(x);
            n.nb = 1;
        } else if (!n.enAttente) {
            return ST_EXPRESSION_INCORRECTE;
        } else if (n.nb == 1 && !Additif(n.oper[0])) {
            st = Combine(n.op[0], n.oper[0], x);
        } else if (n.nb == 1) {
            n.op[1] = std::move(x);
            n.nb = 2;
        } else if (n.nb == 2) {
            // additive then multiplicative: the last two are combined at once
            st = Combine(n.op[1], n.oper[1], x);
        } else {
            return ST_EXPRESSION_INCORRECTE;
        }
        if (st != 0) return st;
        n.enAttente = false;
        etat_ = OPERANDE;
        return 0;
    }

    std::int32_t AppliqueNon(Valeur& x) {
        // An adaptive literal becomes a 32-bit integer first: NOT #12 gives 0xFFFFFFED.
        if (x.TYPE == V_ADAPTATIF) x.TYPE = V_ENTIER;
        switch (x.TYPE) {
            case V_OCTETS:
                for (int i = 0; i < x.LONG; ++i) x.O[i] = static_cast<OCTET>(~x.O[i]);
                return 0;
            case V_ENTIER:
                x.V = ~x.V;
                return 0;
            case V_MOT:
                // Words and bytes flip only their 16 or 8 bits.
                x.V ^= 0xFFFF;
                return 0;
            case V_OCTET:
                x.V ^= 0xFF;
                return 0;
            default:
                return ST_TYPES_INCOMPATIBLES;
        }
    }

    // Only integers take a sign; 5 becomes -5 through Masque, an adaptive literal being made an
    // integer first.
    std::int32_t AppliqueMoins(Valeur& x) {
        if (x.TYPE == V_ADAPTATIF) x.TYPE = V_ENTIER;
        if (x.TYPE != V_ENTIER) return ST_TYPES_INCOMPATIBLES;
        x.V = Masque(V_ENTIER, -static_cast<std::int64_t>(x.V));
        return 0;
    }

    std::int32_t Combine(Valeur& a, int op, Valeur& b) {
        // Types are settled first; the result is left in a, in a's type.
        Adapte(a, b);
        const bool exec = E_.EXEC;
        switch (op) {
            case OP_PLUS:
            case OP_MOINS:
            case OP_FOIS:
            case OP_DIV: {
                if (!EstNumerique(a.TYPE) || !EstNumerique(b.TYPE)) return ST_TYPES_INCOMPATIBLES;
                // Computed in 64 bits and then masked to the left type: a word 0xFFFF plus 1 gives
                // 0, a byte 0xF0 plus 0x20 gives 0x10.
                const std::int64_t x = a.V, y = b.V;
                std::int64_t r = 0;
                if (op == OP_PLUS) r = x + y;
                if (op == OP_MOINS) r = x - y;
                if (op == OP_FOIS) r = x * y;
                if (op == OP_DIV) {
                    // In analysis every operand reads as 0, so a zero divisor there yields 0
                    // instead of failing.
                    if (y == 0) {
                        if (exec) return ST_DIVISION_PAR_ZERO;
                    } else {
                        r = x / y;
                    }
                }
                a.V = Masque(a.TYPE, r);
                return 0;
            }
            case OP_ET:
            case OP_OU:
            case OP_OUX: {
                auto f = [op](std::uint32_t x, std::uint32_t y) {
                    return op == OP_ET ? (x & y) : op == OP_OU ? (x | y) : (x ^ y);
                };
                // Two truth values combine bit by bit, so the result stays 0 or 1.
                if ((EstNumerique(a.TYPE) && EstNumerique(b.TYPE)) ||
                    (a.TYPE == V_VERITE && b.TYPE == V_VERITE)) {
                    a.V = Masque(a.TYPE, f(static_cast<std::uint32_t>(a.V),
                                           static_cast<std::uint32_t>(b.V)));
                    return 0;
                }
                if (a.TYPE == V_OCTETS && b.TYPE == V_OCTETS) {
                    // Lengths are only known when values are computed.
                    if (exec && a.LONG != b.LONG) return ST_LONGUEURS_OCTETS;
                    // In analysis the lengths may differ; only the common bytes are combined.
                    const int n = std::min(a.LONG, b.LONG);
                    for (int i = 0; i < n; ++i) a.O[i] = static_cast<OCTET>(f(a.O[i], b.O[i]));
                    return 0;
                }
                return ST_TYPES_INCOMPATIBLES;
            }
            case OP_SL:
            case OP_SR: {
                const bool gauche = op == OP_SL;
                // A byte 0x81 shifted left by 1 gives 0x02 once masked.
                if (EstNumerique(a.TYPE)) {
                    if (!EstNumerique(b.TYPE)) return ST_TYPES_INCOMPATIBLES;
                    const auto n = static_cast<std::uint32_t>(b.V);
                    const std::uint32_t limite = a.TYPE == V_OCTET ? 8 : 16;
                    // A count above the limit is refused during execution and yields 0 in
                    // analysis.
                    if (n > limite) {
                        if (exec) return ST_DECALAGE_TROP_GRAND;
                        a.V = 0;
                        return 0;
                    }
                    const auto x = static_cast<std::uint32_t>(a.V);
                    const std::uint32_t r = gauche ? (x << n) : (x >> n);
                    a.V = static_cast<std::int32_t>(r & (a.TYPE == V_OCTET ? 0xFFu : 0xFFFFu));
                    return 0;
                }
                if (a.TYPE == V_OCTETS) {
                    std::uint32_t n = 0;
                    // In byte mode a small decimal is a one-byte string (see Decimal), so in "T1
                    // SL 4" the count 4 is taken from that byte.
                    if (b.TYPE == V_OCTETS) {
                        if (exec && b.LONG != 1) return ST_TYPES_INCOMPATIBLES;
                        n = b.LONG > 0 ? b.O[0] : 0;
                    } else if (EstNumerique(b.TYPE)) {
                        n = static_cast<std::uint32_t>(b.V);
                        // A numeric count above 255 is refused during execution and taken as 0 in
                        // analysis.
                        if (n > 0xFF) {
                            if (exec) return ST_DECALAGE_TROP_GRAND;
                            n = 0;
                        }
                    } else {
                        return ST_TYPES_INCOMPATIBLES;
                    }
                    DecaleOctets(a, n, gauche);
                    return 0;
                }
                return ST_TYPES_INCOMPATIBLES;
            }
            default:
                return ST_TYPES_INCOMPATIBLES;
        }
    }

    // Byte strings only test equality; other values compare as signed 32-bit numbers, so an
    // integer -1 is below 0. The truth value replaces a.
    std::int32_t Compare(Valeur& a, int op, Valeur& b) {
        Adapte(a, b);
        bool r = false;
        if (a.TYPE == V_OCTETS) {
            if (op != OP_EG && op != OP_NE) return ST_COMPARAISON_OCTETS;
            if (b.TYPE != V_OCTETS) return ST_TYPES_INCOMPATIBLES;
            const bool egal =
                a.LONG == b.LONG && std::equal(a.O.begin(), a.O.begin() + a.LONG, b.O.begin());
            r = op == OP_EG ? egal : !egal;
        } else {
            if (b.TYPE == V_OCTETS) return ST_TYPES_INCOMPATIBLES;
            const std::int32_t x = a.V, y = b.V;
            switch (op) {
                case OP_EG:
                    r = x == y;
                    break;
                case OP_NE:
                    r = x != y;
                    break;
                case OP_LE:
                    r = x <= y;
                    break;
                case OP_GE:
                    r = x >= y;
                    break;
                case OP_LT:
                    r = x < y;
                    break;
                case OP_GT:
                    r = x > y;
                    break;
                default:
                    return ST_TYPES_INCOMPATIBLES;
            }
        }
        a.TYPE = V_VERITE;
        a.V = r ? 1 : 0;
        a.LONG = 0;
        return 0;
    }

    // "#1234" gives two bytes, V 0x1234 and an adaptive type; "#123456" gives a three-byte string.
    std::int32_t LitteralHexa() {
        if (!AttendOperande()) return ST_MOT_INATTENDU;
        Valeur x;
        int k = 0;
        OCTET b = 0;
        while (LireOctetHexa(L_, b)) {
            if (k >= MAX_LITTERAL) return ST_HEXA_TROP_LONG;
            x.O[k++] = b;
        }
        if (k == 0) return ST_MOT_INATTENDU;
        // In analysis only the length is kept; the bytes read as zeros.
        if (!E_.EXEC) std::fill_n(x.O.begin(), k, OCTET{0});
        x.LONG = k;
        // In byte mode even a one-byte literal is a byte string.
        if (k > 2 || octets_) {
            if (E_.EXEC && longmax_ < k) return ST_LONGUEURS_OCTETS;
            x.TYPE = V_OCTETS;
        } else {
            x.V = k == 1 ? x.O[0] : (x.O[0] << 8) | x.O[1];
            const bool sousMoins = etat_ == PREFIXE && niv_.back().moins;
            // The literal is a plain integer when no byte string could hold it or when a sign
            // waits for it.
            x.TYPE = (longmax_ <= 0 || longmax_ < k || sousMoins) ? V_ENTIER : V_ADAPTATIF;
        }
        return Operande(x);
    }

    std::int32_t Decimal() {
        if (!AttendOperande()) return ST_MOT_INATTENDU;
        std::uint32_t v = 0;
        LireEntier(L_, v);
        Valeur x;
        // In byte mode with room for bytes, a decimal below 256 becomes a one-byte string, so "5"
        // can meet other bytes; otherwise it is an integer, 0 in analysis.
        if (octets_ && longmax_ > 0 && v < 256) {
            x.TYPE = V_OCTETS;
            x.LONG = 1;
            x.O[0] = E_.EXEC ? static_cast<OCTET>(v) : 0;
        } else {
            x.TYPE = V_ENTIER;
            x.V = E_.EXEC ? static_cast<std::int32_t>(v) : 0;
        }
        return Operande(x);
    }

    std::int32_t Chaine() {
        // Strings are accepted only as the first token; the CHAINE state then refuses anything
        // after them.
        if (etat_ != DEBUT) return ST_MOT_INATTENDU;
        if (!octets_) return ST_CHAINE_INTERDITE;
        std::u16string s;
        if (!LireChaine(L_, u'\'', s)) return ST_CHAINE_INTERDITE;
        if (E_.EXEC && static_cast<int>(s.size()) > longmax_) return ST_CHAINE_INTERDITE;
        Valeur x;
        x.TYPE = V_OCTETS;
        x.LONG = static_cast<int>(s.size());
        for (std::size_t i = 0; i < s.size(); ++i) {
            // Each character keeps its low 8 bits: 'A' gives 0x41.
            x.O[i] = E_.EXEC ? static_cast<OCTET>(s[i] & 0xFF) : 0;
        }
        std::int32_t st = Operande(x);
        etat_ = CHAINE;
        return st;
    }

    std::int32_t Nom(const std::u16string& id) {
        if (!AttendOperande()) return ST_MOT_INATTENDU;
        GENRE_VAR genre;
        int index = 0;
        std::int32_t st = 0;
        // The status set by RecVariable is replaced by ST_MOT_INATTENDU.
        if (!RecVariable(id, genre, index, st)) return ST_MOT_INATTENDU;
        Valeur x;
        st = ValeurNom(genre, index, x);
        if (st != 0) return st;
        return Operande(x);
    }

    // Byte string checked against LONGMAX.
    std::int32_t Octets(Valeur& x, const OCTET* o, int n) {
        if (E_.EXEC && n > longmax_) return ST_LONGUEURS_OCTETS;
        // The clamp keeps the copy inside O; in analysis, or with no source, only the length is
        // set and the bytes stay zero.
        n = std::clamp(n, 0, 1024);
        x.TYPE = V_OCTETS;
        x.LONG = n;
        if (E_.EXEC && o != nullptr) std::copy_n(o, n, x.O.begin());
        return 0;
    }

    // In analysis every value reads as 0; with no context the card values read as 0 and ATR and
    // IAD as empty strings.
    std::int32_t ValeurNom(GENRE_VAR genre, int index, Valeur& x) {
        const bool exec = E_.EXEC;
        VARIABLES_UTILISATEUR& var = Variables();
        const PCONTEXTE_CARTE c = Contexte(E_.CTX);
        auto octet = [&](unsigned v) {
            x.TYPE = V_OCTET;
            x.V = exec ? static_cast<std::int32_t>(v & 0xFF) : 0;
            return 0;
        };
        switch (genre) {
            case GENRE_VAR::T: {
                int a = 0, b = 1023;
                std::int32_t st = 0;
                // The subscript is read one level deeper, and an absent one gives the whole
                // variable, 0..1023.
                if (!IndiceInterne(L_, E_, genre, a, b, st, prof_ + 1)) return ST_INDICE_T_REFUSE;
                // A single index gives a byte; a range gives a string: T3[2,5] is 4 bytes, and T3
                // alone is 1024 bytes checked against LONGMAX.
                if (a == b) return octet(var.T[index][a]);
                return Octets(x, var.T[index].data() + a, b - a + 1);
            }
            case GENRE_VAR::I:
                x.TYPE = V_ENTIER;
                x.V = exec ? var.I[index] : 0;
                return 0;
            case GENRE_VAR::W:
                x.TYPE = V_MOT;
                x.V = exec ? var.W[index] : 0;
                return 0;
            case GENRE_VAR::O:
                return octet(var.O[index]);
            case GENRE_VAR::ME1:
            case GENRE_VAR::SW1:
                return octet(c ? c->ME1 : 0);
            case GENRE_VAR::ME2:
            case GENRE_VAR::SW2:
                return octet(c ? c->ME2 : 0);
            case GENRE_VAR::CTX:
                return octet(static_cast<unsigned>(E_.CTX));
            case GENRE_VAR::CLA:
                return octet(c ? c->CLA : 0);
            case GENRE_VAR::ADRLEC:
                return octet(c ? c->ADRLEC : 0);
            case GENRE_VAR::CARTE:
            case GENRE_VAR::CARD:
                return octet(c ? c->CARTE : 0);
            case GENRE_VAR::CONSTANTE:
                // A card type name reads as its ordinal.
                return octet(static_cast<unsigned>(index));
            case GENRE_VAR::ATR:
                if (c == nullptr) return Octets(x, nullptr, 0);
                // The first byte of OCTET_MST is the length of the bytes that follow it.
                return Octets(x, c->OCTET_MST.data() + 1, c->OCTET_MST[0]);
            case GENRE_VAR::IAD:
                if (c == nullptr) return Octets(x, nullptr, 0);
                return Octets(x, c->IAD.IADValue.data() + 1, std::clamp(c->IAD.IADLg, 0, 1024));
        }
        return ST_MOT_INATTENDU;
    }

  public:
    // Static, so subscripts can be read outside any Evaluateur, as Indice does.
    static bool IndiceInterne(LECTYPE& L, const ENV_EVAL& E, GENRE_VAR GENRE, int& A, int& B,
                              std::int32_t& STATUS, int prof, bool videAdmis = false);
};

bool EvalueInterne(LECTYPE& L, const ENV_EVAL& E, bool OCTETS, std::int32_t& VALEUR,
                   std::int32_t& STATUS, int& LONG, int LONGMAX, OCTET* TAMPON, int prof,
                   bool* estOctets = nullptr) {
    // The levels live on the heap: a nested subscript must not eat the macro thread's stack.
    auto ev = std::make_unique<Evaluateur>(L, E, OCTETS, LONGMAX, prof);
    if (!ev->Evalue(STATUS)) return false;
    const Valeur& r = ev->resultat;
    // Tells ExprOctets whether the result was a byte string.
    if (estOctets != nullptr) *estOctets = r.TYPE == V_OCTETS;
    if (r.TYPE == V_OCTETS) {
        // In analysis LONG and TAMPON are left untouched.
        if (E.EXEC) {
            LONG = std::clamp(r.LONG, 0, 1024);
            if (TAMPON != nullptr) std::copy_n(r.O.begin(), LONG, TAMPON);
        }
    } else {
        // A byte result leaves VALEUR as the caller set it.
        VALEUR = r.V;
    }
    return true;
}

bool Evaluateur::IndiceInterne(LECTYPE& L, const ENV_EVAL& E, GENRE_VAR GENRE, int& A, int& B,
                               std::int32_t& STATUS, int prof, bool videAdmis) {
    (void)GENRE;
    STATUS = 0;
    A = 0;
    B = 1023;
    // Without "[" nothing is read and the whole range is returned.
    if (!LireMot(L, u"[")) return true;
    std::int32_t v1 = 0, v2 = 0, st = 0;
    int lg = 0;
    // The bound is evaluated as an integer at the same depth; the evaluation stops at ',' or ']',
    // which are then read here.
    if (!EvalueInterne(L, E, false, v1, st, lg, 1024, nullptr, prof))
        return Echec(STATUS, ST_INDICE_REFUSE);
    bool plage = false;
    if (LireMot(L, u",")) {
        plage = true;
        if (!EvalueInterne(L, E, false, v2, st, lg, 1024, nullptr, prof))
            return Echec(STATUS, ST_INDICE_REFUSE);
    }
    if (!LireMot(L, u"]")) return Echec(STATUS, ST_INDICE_REFUSE);
    // Bounds keep their low 16 bits: -1 becomes 0xFFFF and is refused during execution.
    const int a = v1 & 0xFFFF;
    const int b = plage ? (v2 & 0xFFFF) : a;
    if (E.EXEC) {
        // A reversed range is refused unless videAdmis lets it through as an empty one.
        if (a > 1023 || b > 1023 || (b < a && !videAdmis)) return Echec(STATUS, ST_INDICE_REFUSE);
        A = a;
        B = b;
    } else if (!plage) {
        // No value is computed in analysis: a single index stays a single byte and a range
        // stays a range, whatever the bounds.
        A = B = a > 1023 ? 0 : a;
    } else {
        A = 0;
        B = 1023;
    }
    return true;
}

}  // namespace

// Tries the fixed names first, then a family letter followed by one digit.
bool RecVariable(const std::u16string& NOM, GENRE_VAR& GENRE, int& INDEX, std::int32_t& STATUS) {
    struct NomFixe {
        std::u16string_view nom;
        GENRE_VAR genre;
        int index;
    };
    static constexpr std::array<NomFixe, 23> NOMS = {{
        {u"CLA", GENRE_VAR::CLA, 0},
        {u"CTX", GENRE_VAR::CTX, 0},
        {u"ADRLEC", GENRE_VAR::ADRLEC, 0},
        {u"ATR", GENRE_VAR::ATR, 0},
        {u"ME1", GENRE_VAR::ME1, 0},
        {u"ME2", GENRE_VAR::ME2, 0},
        {u"SW1", GENRE_VAR::SW1, 0},
        {u"SW2", GENRE_VAR::SW2, 0},
        {u"IAD", GENRE_VAR::IAD, 0},
        {u"CARTE", GENRE_VAR::CARTE, 0},
        {u"CARD", GENRE_VAR::CARD, 0},
        {u"XXX", GENRE_VAR::CONSTANTE, XXX},
        {u"CAM", GENRE_VAR::CONSTANTE, CAM},
        {u"M4", GENRE_VAR::CONSTANTE, M4},
        {u"M64", GENRE_VAR::CONSTANTE, M64},
        {u"D1", GENRE_VAR::CONSTANTE, D1},
        {u"COS32", GENRE_VAR::CONSTANTE, COS32},
        {u"B4B0", GENRE_VAR::CONSTANTE, B4B0},
        {u"M9", GENRE_VAR::CONSTANTE, M9},
        {u"ISO7816_4", GENRE_VAR::CONSTANTE, ISO78164},
        {u"EMV", GENRE_VAR::CONSTANTE, EMV},
        {u"IAS_ECC", GENRE_VAR::CONSTANTE, IAS},
        {u"SIM", GENRE_VAR::CONSTANTE, SIM},
    }};
    STATUS = 0;
    INDEX = 0;
    auto inconnu = [&STATUS] {
        STATUS = ST_VARIABLE_INCONNUE;
        return false;
    };
    for (const NomFixe& n : NOMS) {
        if (NOM == n.nom) {
            GENRE = n.genre;
            INDEX = n.index;
            return true;
        }
    }
    // An empty name is rejected before its last character is taken.
    if (NOM.empty()) return inconnu();
    // "T3" gives family "T" and index 3; "T12" gives "T1" and is unknown; "TX" is a known family
    // with no digit.
    const std::u16string_view famille(NOM.data(), NOM.size() - 1);
    if (famille == u"O") {
        GENRE = GENRE_VAR::O;
    } else if (famille == u"I") {
        GENRE = GENRE_VAR::I;
    } else if (famille == u"T") {
        GENRE = GENRE_VAR::T;
    } else if (famille == u"W") {
        GENRE = GENRE_VAR::W;
    } else {
        return inconnu();
    }
    const char16_t chiffre = NOM.back();
    if (chiffre < u'0' || chiffre > u'9') {
        STATUS = ST_INDICE_ATTENDU;
        return false;
    }
    INDEX = chiffre - u'0';
    return true;
}

bool Evalue(LECTYPE& L, const ENV_EVAL& E, bool OCTETS, std::int32_t& VALEUR, std::int32_t& STATUS,
            int& LONG, int LONGMAX, OCTET* TAMPON) {
    // Top-level expressions start at depth 0.
    return EvalueInterne(L, E, OCTETS, VALEUR, STATUS, LONG, LONGMAX, TAMPON, 0);
}

bool ExprEntier(LECTYPE& L, const ENV_EVAL& E, std::int32_t& VALEUR, std::int32_t& STATUS) {
    // A byte-string result leaves the value unset: it counts as 0.
    VALEUR = 0;
    int lg = 0;
    // Integer mode with a 1024-byte limit, as for subscript bounds.
    return EvalueInterne(L, E, false, VALEUR, STATUS, lg, 1024, nullptr, 0);
}

bool ExprOctets(LECTYPE& L, const ENV_EVAL& E, OCTET* TAMPON, int LONGMAX, std::int32_t& STATUS,
                int& LONG) {
    std::int32_t v = 0;
    bool octets = false;
    // Byte mode: small decimals and short hexadecimal literals are read as bytes.
    if (!EvalueInterne(L, E, true, v, STATUS, LONG, LONGMAX, TAMPON, 0, &octets)) return false;
    // A number where bytes are expected would leave the caller with no bytes at all.
    if (!octets) {
        STATUS = ST_TYPES_INCOMPATIBLES;
        return false;
    }
    return true;
}

bool Indice(LECTYPE& L, const ENV_EVAL& E, GENRE_VAR GENRE, int& A, int& B, std::int32_t& STATUS) {
    // Subscript bounds start at depth 1, one below a top-level expression.
    return Evaluateur::IndiceInterne(L, E, GENRE, A, B, STATUS, 1);
}

bool Indice(LECTYPE& L, const ENV_EVAL& E, GENRE_VAR GENRE, int& A, int& B, std::int32_t& STATUS,
            bool VIDE_ADMIS) {
    // Same depth as the other form; VIDE_ADMIS only changes how a reversed range is treated during
    // execution.
    return Evaluateur::IndiceInterne(L, E, GENRE, A, B, STATUS, 1, VIDE_ADMIS);
}
