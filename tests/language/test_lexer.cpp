// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "language/lexer.h"
#include "model/texte.h"

namespace {

LECTYPE Lex(const std::u16string& ligne) {
    LECTYPE L;
    L.BUFFER = ligne;
    InitLex(L);
    return L;
}

// Trailing spaces are cut but a trailing tab is kept, as "MST \t" shows. After InitLex the first
// character is already current (CH is the leading space, INDEX 2). A line of only spaces becomes
// empty, with T at FINLIGNE and CH at 0.
TEST(Lexer, InitLexRemovesTrailingSpacesOnly) {
    LECTYPE L = Lex(u"  MST   ");
    EXPECT_EQ(L.BUFFER, u"  MST");
    EXPECT_EQ(L.CH, u' ');
    EXPECT_EQ(L.INDEX, 2);
    EXPECT_EQ(L.T, CARACTERE);

    EXPECT_EQ(Lex(u"MST \t").BUFFER, u"MST \t");
    LECTYPE vide = Lex(u"    ");
    EXPECT_TRUE(vide.BUFFER.empty());
    EXPECT_EQ(vide.T, FINLIGNE);
    EXPECT_EQ(vide.CH, 0);
}

// CH holds the upper-case form and CL the character as written. The fold goes beyond ASCII and
// Latin-1: U+00FF becomes U+0178 and U+0101 becomes U+0100. At end of line CH drops to 0.
TEST(Lexer, LireCarUpperCasesCHAndKeepsCL) {
    LECTYPE L = Lex(u"\u00e9\u00ff\u0101a");
    EXPECT_EQ(L.CH, u'\u00c9');
    EXPECT_EQ(L.CL, u'\u00e9');
    LireCar(L);
    EXPECT_EQ(L.CH, u'\u0178');
    LireCar(L);
    EXPECT_EQ(L.CH, u'\u0100');
    LireCar(L);
    EXPECT_EQ(L.CH, u'A');
    EXPECT_EQ(L.CL, u'a');
    LireCar(L);
    EXPECT_EQ(L.T, FINLIGNE);
    EXPECT_EQ(L.CH, 0);
    EXPECT_EQ(L.CL, u'a');  // CL is left as it was
}

// A no-break space is not blank. Decimal digits include the Arabic-Indic and fullwidth runs.
// U+0080 is not a letter but U+0081 is. ValeurHexa also gives the digit value of a non-ASCII
// decimal digit.
TEST(Lexer, CharacterClasses) {
    EXPECT_TRUE(EstBlanc(u' '));
    EXPECT_TRUE(EstBlanc(u'\t'));
    EXPECT_FALSE(EstBlanc(u'\u00a0'));
    EXPECT_TRUE(EstChiffre(u'7'));
    EXPECT_FALSE(EstChiffre(u'\u00b2'));  // superscript two is not a decimal digit
    EXPECT_TRUE(EstChiffre(u'\u0663'));   // Arabic-Indic three
    EXPECT_TRUE(EstChiffre(u'\uff19'));   // fullwidth nine
    EXPECT_FALSE(EstChiffre(u'\u066a'));  // just past the Arabic-Indic run
    EXPECT_TRUE(EstLettre(u'z'));
    EXPECT_TRUE(EstLettre(u'_'));
    EXPECT_FALSE(EstLettre(u'\u0080'));
    EXPECT_TRUE(EstLettre(u'\u0081'));
    EXPECT_FALSE(EstLettre(u'1'));
    EXPECT_TRUE(EstChiffreHexa(u'F'));
    EXPECT_FALSE(EstChiffreHexa(u'G'));
    EXPECT_EQ(ValeurHexa(u'a'), 10);
    EXPECT_EQ(ValeurHexa(u'F'), 15);
    EXPECT_EQ(ValeurHexa(u'\u0663'), 3);
}

// LireMot compares the characters as written, not the upper-cased CH. So "mst" fails against "MST"
// and leaves the lexer on the first non-blank (CH 'M', INDEX 2). A full match that reaches the end
// sets T to FINLIGNE with CH a space.
TEST(Lexer, LireMotComparesTheRawLine) {
    LECTYPE L = Lex(u"MST");
    EXPECT_TRUE(LireMot(L, u"MST"));
    EXPECT_EQ(L.T, FINLIGNE);
    EXPECT_EQ(L.CH, u' ');

    L = Lex(u"mst");
    EXPECT_FALSE(LireMot(L, u"MST"));
    EXPECT_EQ(L.CH, u'M');
    EXPECT_EQ(L.INDEX, 2);

    // No word boundary.
    L = Lex(u"  MSTX");
    // Leading blanks are skipped, and the match leaves CH on the following 'X' with T still
    // CARACTERE.
    EXPECT_TRUE(LireMot(L, u"MST"));
    EXPECT_EQ(L.CH, u'X');
    EXPECT_EQ(L.T, CARACTERE);

    // The character made current only gets the ASCII fold.
    L = Lex(u"=\u00e9");
    EXPECT_TRUE(LireMot(L, u"="));
    // Here CL and CH are both the lower-case U+00E9, whereas InitLex and LireCar would have put
    // U+00C9 in CH.
    EXPECT_EQ(L.CL, u'\u00e9');
    EXPECT_EQ(L.CH, u'\u00e9');

    // Partial match leaves the position after the blanks.
    L = Lex(u"  <x");
    EXPECT_FALSE(LireMot(L, u"<="));
    EXPECT_EQ(L.CH, u'<');
}

// At end of line the last consumed character still matches again, any number of times, while any
// other word fails. This holds after LireMot, after LireEntier and after LireIdent. On an empty
// line there is no last character, so only the empty word succeeds.
TEST(Lexer, LireMotMatchesTheLastCharacterAgainAtEndOfLine) {
    LECTYPE L = Lex(u"(5)");
    ASSERT_TRUE(LireMot(L, u"("));
    std::uint32_t v = 0;
    ASSERT_TRUE(LireEntier(L, v));
    ASSERT_TRUE(LireMot(L, u")"));
    EXPECT_EQ(L.T, FINLIGNE);
    EXPECT_TRUE(LireMot(L, u")"));
    EXPECT_TRUE(LireMot(L, u")"));
    EXPECT_FALSE(LireMot(L, u"("));
    EXPECT_EQ(L.T, FINLIGNE);

    // Also after a recogniser that ran into the end of the line.
    L = Lex(u"XA");
    std::u16string id;
    ASSERT_TRUE(LireIdent(L, id));
    EXPECT_EQ(L.T, FINLIGNE);
    EXPECT_TRUE(LireMot(L, u"A"));
    EXPECT_FALSE(LireMot(L, u"X"));

    L = Lex(u"");
    EXPECT_FALSE(LireMot(L, u")"));
    EXPECT_TRUE(LireMot(L, u""));
}

// The empty word succeeds only when nothing but blanks remains: "x" fails and " \t " passes.
TEST(Lexer, LireMotEmptyTestsEndOfLine) {
    LECTYPE L = Lex(u"x");
    EXPECT_FALSE(LireMot(L, u""));
    L = Lex(u" \t ");
    EXPECT_TRUE(LireMot(L, u""));
}

// Each case gives the line, the expected result, the expected upper-cased identifier and the CH
// left after reading. An identifier may start with '_' or a non-ASCII letter. Non-ASCII digits
// inside it are kept unchanged. A leading digit or '=' fails and leaves CH on that character.
TEST(Lexer, LireIdent) {
    struct Cas {
        std::u16string ligne;
        bool ok;
        std::u16string ident;
        char16_t suivant;
    };
    const Cas cas[] = {
        {u"card2=5", true, u"CARD2", u'='},
        {u"  _x1 y", true, u"_X1", u' '},
        {u"\u00e9t\u00e9", true, u"\u00c9T\u00c9", 0},
        {u"A\u0663B", true, u"A\u0663B", 0},
        {u"9a", false, u"", u'9'},
        {u"", false, u"", 0},
        {u"=A", false, u"", u'='},
    };
    for (const Cas& c : cas) {
        LECTYPE L = Lex(c.ligne);
        // s starts as "?" so the checks also prove that a failed read empties the output instead
        // of leaving it untouched.
        std::u16string s = u"?";
        EXPECT_EQ(LireIdent(L, s), c.ok) << Utf16VersUtf8(c.ligne);
        EXPECT_EQ(s, c.ident) << Utf16VersUtf8(c.ligne);
        EXPECT_EQ(L.CH, c.suivant) << Utf16VersUtf8(c.ligne);
    }
}

// A doubled delimiter yields one delimiter, and a missing closing quote is accepted at end of
// line. An empty string or text not opened by the delimiter fails. With a space as delimiter, the
// text runs up to the next blank.
TEST(Lexer, LireChaine) {
    struct Cas {
        std::u16string ligne;
        char16_t delim;
        bool ok;
        std::u16string texte;
    };
    const std::u16string x254(254, u'x');
    // 254 characters fit between quotes. A closed string of 255 fails yet still returns its 255
    // characters.
    const std::u16string x255(255, u'x');
    const Cas cas[] = {
        {u"'it''s'", u'\'', true, u"it's"},
        {u"  'Abc' reste", u'\'', true, u"Abc"},
        {u"'abc", u'\'', true, u"abc"},
        {u"''", u'\'', false, u""},
        {u"abc'", u'\'', false, u""},
        {u"'" + x254 + u"'", u'\'', true, x254},
        {u"'" + x255 + u"'", u'\'', false, x255},  // cut at 255 characters
        {u"'" + x255, u'\'', true, x255},          // ...unless the line ends there
        {u"  nom.mac suite", u' ', true, u"nom.mac"},
        {u"   ", u' ', false, u""},
    };
    for (const Cas& c : cas) {
        LECTYPE L = Lex(c.ligne);
        std::u16string s;
        EXPECT_EQ(LireChaine(L, c.delim, s), c.ok) << Utf16VersUtf8(c.ligne);
        EXPECT_EQ(s, c.texte) << Utf16VersUtf8(c.ligne);
    }
    // After the closing quote the lexer stands on the next character, so reading goes on directly
    // with LireIdent.
    LECTYPE L = Lex(u"'ab' x");
    std::u16string s;
    ASSERT_TRUE(LireChaine(L, u'\'', s));
    EXPECT_EQ(L.CH, u' ');
    std::u16string reste;
    EXPECT_TRUE(LireIdent(L, reste));
    EXPECT_EQ(reste, u"X");
}

// LireHexa32 needs '#', allows blanks after it and rejects a ninth digit, a non-hex digit or a
// missing '#'. LireHexa16 rejects values above 0xFFFF. LireEntier accepts no sign, takes
// Arabic-Indic digits, and a 32-bit signed target gets the same bits (4294967295 gives -1).
TEST(Lexer, NumbersAndHexadecimal) {
    std::uint32_t v = 0;
    LECTYPE L = Lex(u"#123456789");
    EXPECT_FALSE(LireHexa32(L, v));
    L = Lex(u"# 1F");
    EXPECT_TRUE(LireHexa32(L, v));
    EXPECT_EQ(v, 0x1Fu);
    L = Lex(u"#ffffFFFF");
    EXPECT_TRUE(LireHexa32(L, v));
    EXPECT_EQ(v, 0xFFFFFFFFu);
    L = Lex(u"#G");
    EXPECT_FALSE(LireHexa32(L, v));
    L = Lex(u"12");
    EXPECT_FALSE(LireHexa32(L, v));

    MOT16 w = 0;
    L = Lex(u"#FFFF");
    EXPECT_TRUE(LireHexa16(L, w));
    EXPECT_EQ(w, 0xFFFF);
    L = Lex(u"#10000");
    EXPECT_FALSE(LireHexa16(L, w));

    L = Lex(u"  4294967297x");
    EXPECT_TRUE(LireEntier(L, v));
    EXPECT_EQ(v, 1u);  // wraps modulo 2^32
    EXPECT_EQ(L.CH, u'X');
    std::int32_t s = 0;
    L = Lex(u"4294967295");
    EXPECT_TRUE(LireEntier(L, s));
    EXPECT_EQ(s, -1);
    L = Lex(u"-5");
    EXPECT_FALSE(LireEntier(L, s));
    L = Lex(u"\u0664\u0662");  // Arabic-Indic 42
    EXPECT_TRUE(LireEntier(L, v));
    EXPECT_EQ(v, 42u);

    // 65537 is 65536 + 1, so the 16-bit decimal read keeps 1, the same wrap LireEntier shows at 32
    // bits. LireMot16 accepts both the '#' hex form and the decimal form.
    L = Lex(u"65537");
    EXPECT_TRUE(LireDecimal16(L, w));
    EXPECT_EQ(w, 1);
    L = Lex(u" #1F");
    EXPECT_TRUE(LireMot16(L, w));
    EXPECT_EQ(w, 0x1F);
    L = Lex(u" 300");
    EXPECT_TRUE(LireMot16(L, w));
    EXPECT_EQ(w, 300);
}

// LireOctetHexa reads at most two hex digits, so "7f3" gives 0x7F and then 0x03 on a second call.
// The '#' is optional, but " 7" without it fails, as does a bare '#'.
TEST(Lexer, LireOctetHexa) {
    OCTET b = 0;
    LECTYPE L = Lex(u"# 7");
    EXPECT_TRUE(LireOctetHexa(L, b));
    EXPECT_EQ(b, 0x07);
    L = Lex(u" 7");
    EXPECT_FALSE(LireOctetHexa(L, b));
    L = Lex(u"7f3");
    EXPECT_TRUE(LireOctetHexa(L, b));
    EXPECT_EQ(b, 0x7F);
    EXPECT_EQ(L.CH, u'3');
    EXPECT_TRUE(LireOctetHexa(L, b));
    EXPECT_EQ(b, 0x03);
    L = Lex(u"#");
    EXPECT_FALSE(LireOctetHexa(L, b));
}

// Bytes are written from buf[start + 1]. "#3F00A" yields 0x3F and 0x00 with n = 2, and the lone
// trailing 'A' is still stored as 0x0A in buf[3]. Unlike LireHexa32, a blank after '#' fails, with
// n set to 0. A blank also ends the byte run.
TEST(Lexer, LireOctetsLeavesAHalfByte) {
    std::array<OCTET, 1025> buf{};
    buf.fill(0xEE);
    int n = -1;
    LECTYPE L = Lex(u"#3F00A");
    EXPECT_TRUE(LireOctets(L, 0, n, buf.data()));
    EXPECT_EQ(n, 2);
    EXPECT_EQ(buf[1], 0x3F);
    EXPECT_EQ(buf[2], 0x00);
    EXPECT_EQ(buf[3], 0x0A);
    EXPECT_EQ(buf[4], 0xEE);

    L = Lex(u"  #3f 41");
    EXPECT_TRUE(LireOctets(L, 4, n, buf.data()));
    EXPECT_EQ(n, 1);
    EXPECT_EQ(buf[5], 0x3F);
    EXPECT_EQ(L.CH, u' ');

    L = Lex(u"# 12");
    EXPECT_FALSE(LireOctets(L, 0, n, buf.data()));
    EXPECT_EQ(n, 0);
    L = Lex(u"12");
    EXPECT_FALSE(LireOctets(L, 0, n, buf.data()));
}

// 3000 digits would make 1500 bytes, but writing stops at index 1023 and leaves buf[1024] alone.
// From start 1020, only buf[1021..1023] are filled, so n is 3 out of the 10 bytes offered.
TEST(Lexer, LireOctetsStopsAtTheEndOfTheBuffer) {
    std::array<OCTET, 1025> buf{};
    buf.fill(0xEE);
    int n = 0;
    LECTYPE L = Lex(u"#" + std::u16string(3000, u'1'));
    EXPECT_TRUE(LireOctets(L, 0, n, buf.data()));
    EXPECT_EQ(n, 1023);
    EXPECT_EQ(buf[1023], 0x11);
    EXPECT_EQ(buf[1024], 0xEE);

    buf.fill(0xEE);
    L = Lex(u"#" + std::u16string(20, u'2'));
    EXPECT_TRUE(LireOctets(L, 1020, n, buf.data()));
    EXPECT_EQ(n, 3);
    EXPECT_EQ(buf[1023], 0x22);
    EXPECT_EQ(buf[1024], 0xEE);
}

// A pattern gives one element per nibble: a hex digit, '.' for any value, or a bracket set of
// values and ranges. Both nibbles are required, so "3" fails. Take "[1,3..5]0" against 0x40: the
// high nibble 4 lies in 3..5 and the low nibble is 0, so it matches. 0x20 fails because 2 is not
// in the set. A reversed range, an unclosed bracket, a trailing comma or a single dot in a range
// all fail.
TEST(Lexer, CompareMotif) {
    struct Cas {
        std::u16string motif;
        OCTET v;
        bool ok;
    };
    const Cas cas[] = {
        {u"3[B..F]", 0x3B, true},
        {u"3[B..F]", 0x3F, true},
        {u"3[B..F]", 0x3A, false},
        {u"3[B..F]", 0x4B, false},
        {u"..", 0x00, true},
        {u"..", 0xA7, true},
        {u"[1,3..5]0", 0x40, true},
        {u"[1,3..5]0", 0x20, false},
        {u"[1,3..5]0", 0x10, true},
        {u"[1,3..5]0", 0x41, false},
        {u"3f", 0x3F, true},
        {u"  3.", 0x35, true},
        {u"3[B..A]", 0x3B, false},
        {u"3[B", 0x3B, false},
        {u"3[B,]", 0x3B, false},
        {u"3[1.2]", 0x31, false},
        {u"X5", 0x05, false},
        {u"3", 0x30, false},
        {u"[0..2,7][8,9]", 0x79, true},
        {u"[0..2,7][8,9]", 0x38, false},
    };
    for (const Cas& c : cas) {
        LECTYPE L = Lex(c.motif);
        EXPECT_EQ(CompareMotif(L, c.v), c.ok) << Utf16VersUtf8(c.motif) << " " << int(c.v);
    }
    // Patterns are read one after the other from the same line.
    LECTYPE L = Lex(u"3B [0..9]. 41");
    EXPECT_TRUE(CompareMotif(L, 0x3B));
    EXPECT_TRUE(CompareMotif(L, 0x9C));
    EXPECT_TRUE(CompareMotif(L, 0x41));
    EXPECT_EQ(L.T, FINLIGNE);
}

}  // namespace
