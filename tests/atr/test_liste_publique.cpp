// SPDX-License-Identifier: GPL-3.0-or-later
// The public list of answers to reset: its patterns and entries.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "atr/listepublique.h"

namespace {

const std::vector<std::string> LISTE = {
    "\tA description without its pattern",
    "# comment",
    "3B 02 14 50",
    "\tFirst card",
    "",
    "# a comment among the descriptions",
    "\tits second line  ",
    "",
    "3B 6F 00 00 80 5A .. 0[1-5] 82 90 00",
    "\tRange card",
    "3F 65 25 00 2[2C] 09 [F6]9 90 00",
    "\tSet card",
    "3B EF 00 FF 81 31 42 45 .* 38",
    "\tRepeat card",
    "3b 65 00 00 9c 1[01] 01 01 03",
    "\tLower-case card",
    "3B (01|02) 90 00",
    "\tGroup card: a pattern we do not read",
    "3[1,3] 00",
    "\tComma set card",
};

TEST(ListePublique, MotifsEtEntrees) {
    struct CAS {
        const char* atr;
        std::vector<std::string> descriptions;
    };
    const std::vector<CAS> cas = {
        {"3B 02 14 50", {"First card", "its second line"}},
        {"3B 02 14 51", {}},
        {"3B 02 14", {}},     // shorter than the pattern
        {"3B 02 14 50 00", {}},  // longer
        {"3B 6F 00 00 80 5A 11 03 82 90 00", {"Range card"}},
        {"3B 6F 00 00 80 5A 11 06 82 90 00", {}},
        {"3F 65 25 00 2C 09 69 90 00", {"Set card"}},
        {"3F 65 25 00 2D 09 69 90 00", {}},
        {"3B EF 00 FF 81 31 42 45 01 38", {"Repeat card"}},
        {"3B EF 00 FF 81 31 42 45 01 02 03 38", {"Repeat card"}},
        {"3B EF 00 FF 81 31 42 45 01 02 03 39", {}},
        {"3B 65 00 00 9C 11 01 01 03", {"Lower-case card"}},
        {"3B 01 90 00", {}},
        {"31 00", {"Comma set card"}},
        {"3, 00", {"Comma set card"}},  // what a regex set with a comma also takes
    };
    for (const CAS& c : cas) {
        int ignorees = -1;
        EXPECT_EQ(DescriptionsListePublique(LISTE, c.atr, ignorees), c.descriptions) << c.atr;
        // The group pattern, its description, and the description without a pattern.
        EXPECT_EQ(ignorees, 2) << c.atr;
    }
}

TEST(ListePublique, MotifsMalFormesOuCouteux) {
    int ignorees = 0;
    // Unclosed or empty sets, a leading or doubled "*", escapes: skipped, never guessed at.
    const std::vector<std::string> mal = {"3B [12", "\tx", "3B []", "\tx", "* 3B", "\tx",
                                          "3B .**", "\tx", "3B \\d", "\tx", "3B [9-1]", "\tx"};
    EXPECT_TRUE(DescriptionsListePublique(mal, "3B 12", ignorees).empty());
    EXPECT_EQ(ignorees, 6);
    // Many repeats against a long answer to reset: no backtracking blow-up.
    std::string motif, atr;
    for (int i = 0; i < 30; ++i) motif += ".*";
    motif += "Z";
    for (int i = 0; i < 33; ++i) atr += (i ? " " : "") + std::string("3B");
    EXPECT_TRUE(DescriptionsListePublique({motif, "\tnever"}, atr, ignorees).empty());
    EXPECT_EQ(DescriptionsListePublique({motif.substr(0, motif.size() - 1) + "B", "\tyes"}, atr,
                                        ignorees),
              std::vector<std::string>{"yes"});
}

}  // namespace
