/*
 * Checks the outline of a note in two stages: finding the headings in the text, then choosing
 * which of them to show. The headings form a flat list in line order, and nesting follows from
 * their levels alone, a subtree ending at the next heading of the same or a smaller level.
 * Collapsing has an effect only if a heading exactly one level deeper stands in that subtree
 * within the level limit. The outline helper builds such lists from short strings, so the later
 * tests need no Markdown.
 */
#include "editor/preview/OutlineHeadings.h"

#include <gtest/gtest.h>

namespace {

struct ParseCase
{
    const char *name;
    QString text;
    QList<OutlineHeading> headings;
};

void PrintTo(const ParseCase &c, std::ostream *os) { *os << c.name; }

class OutlineParse : public testing::TestWithParam<ParseCase>
{
};

TEST_P(OutlineParse, FindsAtxHeadingsOutsideFences)
{
    EXPECT_EQ(parseOutlineHeadings(GetParam().text), GetParam().headings);
}

// Expected headings are level, title and line counted from 0. A fence is closed only by a run at
// least as long as its opener, without an info string and indented less than four blanks;
// otherwise it stays open to the end and hides "# no". Of "#  " and "# " only the first, with two
// blanks, gives a heading with an empty title.
INSTANTIATE_TEST_SUITE_P(
    Table, OutlineParse,
    testing::Values(
        ParseCase{"none", "text\nmore", {}},
        ParseCase{"levels_and_lines", "# A\ntext\n### B  \n   ## C", {{1, "A", 0}, {3, "B", 2}, {2, "C", 3}}},
        ParseCase{"closing_hashes_stay", "## T ##", {{2, "T ##", 0}}},
        ParseCase{"only_blanks_gives_empty_title", "#  \n# ", {{1, "", 0}}},
        ParseCase{"seven_hashes", "####### x", {}},
        ParseCase{"no_blank_after_run", "#x", {}},
        ParseCase{"four_blank_indent", "    # x", {}},
        ParseCase{"inside_fence", "```\n# no\n```\n# yes", {{1, "yes", 3}}},
        ParseCase{"four_backticks_not_closed_by_three", "````\n```\n# no\n````\n# yes", {{1, "yes", 4}}},
        ParseCase{"closer_with_info_string", "~~~\n~~~ x\n# no", {}},
        ParseCase{"closer_indented_four", "```\n    ```\n# no", {}},
        ParseCase{"tab_after_run", "#\tT", {{1, "T", 0}}},
        ParseCase{"windows_line_ends", "```\r\n# no\r\n```\r\n# yes\r\n## \r\n### z\r", {{1, "yes", 3}, {3, "z", 5}}}),
    [](const testing::TestParamInfo<ParseCase> &info) { return std::string(info.param.name); });

// Headings written as "level:title" with a leading "-" for collapsed ones.
QList<OutlineHeading> outline(const QStringList &spec)
{
    QList<OutlineHeading> headings;
    int line = 0;
    for (QString s : spec) {
        // The sign has to go before the level is read, or "-2:b" would give level -2. It yields
        // level 2, title "b", not expanded.
        const bool collapsed = s.startsWith(u'-');
        if (collapsed)
            s.remove(0, 1);
        // Each entry takes the next line number, so two headings with equal level and title still
        // differ.
        headings.append({s.section(u':', 0, 0).toInt(), s.section(u':', 1), line++, !collapsed});
    }
    return headings;
}

QStringList titles(const QList<OutlineHeading> &headings)
{
    QStringList t;
    for (const OutlineHeading &h : headings)
        t << h.title;
    return t;
}

struct CollapseCase
{
    const char *name;
    QStringList outline;
    int maxLevel;
    QStringList visible;
};

void PrintTo(const CollapseCase &c, std::ostream *os) { *os << c.name; }

class OutlineCollapse : public testing::TestWithParam<CollapseCase>
{
};

TEST_P(OutlineCollapse, HidesOnlyDescendantsOfCollapsedHeadingsWithChildren)
{
    EXPECT_EQ(titles(visibleOutlineHeadings(outline(GetParam().outline), GetParam().maxLevel)), GetParam().visible);
}

// In nested_collapse, "-2:b" hides both 3:c and 4:d, and 2:e ends its subtree. In
// children_beyond_max_level_do_not_count the limit removes 3:c first, so the collapsed b has no
// child left and hides nothing.
INSTANTIATE_TEST_SUITE_P(
    Table, OutlineCollapse,
    testing::Values(
        CollapseCase{"all_expanded", {"1:a", "2:b", "3:c"}, 3, {"a", "b", "c"}},
        CollapseCase{"max_level_filters", {"1:a", "2:b", "3:c", "4:d"}, 2, {"a", "b"}},
        CollapseCase{"collapsed_h1_hides_until_next_h1", {"-1:a", "2:b", "3:c", "2:d", "1:e", "2:f"}, 3, {"a", "e", "f"}},
        CollapseCase{"collapsed_h2_hides_its_h3", {"1:a", "-2:b", "3:c", "2:d", "3:e"}, 3, {"a", "b", "d", "e"}},
        // A collapsed level-2 heading is no ancestor of a level-3 heading under a later level 1.
        CollapseCase{"shallower_heading_ends_the_subtree", {"-2:a", "3:x", "1:b", "3:c"}, 3, {"a", "b", "c"}},
        // Without a heading exactly one level deeper there is no toggle, so nothing is hidden.
        CollapseCase{"collapsed_without_children_hides_nothing", {"-1:a", "3:b", "3:c"}, 3, {"a", "b", "c"}},
        CollapseCase{"children_beyond_max_level_do_not_count", {"1:a", "-2:b", "3:c", "2:d"}, 2, {"a", "b", "d"}},
        CollapseCase{"nested_collapse", {"1:a", "-2:b", "-3:c", "4:d", "2:e"}, 4, {"a", "b", "e"}}),
    [](const testing::TestParamInfo<CollapseCase> &info) { return std::string(info.param.name); });

TEST(OutlineChildren, ExactlyOneLevelDeeperWithinTheLevel)
{
    // For a, the search must pass over 3:b, which is two levels deeper, and go on to 2:c.
    const QList<OutlineHeading> all = outline({"1:a", "3:b", "2:c", "2:d", "3:e", "1:f"});
    const QList<OutlineHeading> within3 = outlineHeadingsWithinLevel(all, 3);
    EXPECT_TRUE(headingHasChildren(within3[0], within3));   // a: c follows under it
    EXPECT_FALSE(headingHasChildren(within3[2], within3));  // c: next is d, same level
    EXPECT_TRUE(headingHasChildren(within3[3], within3));   // d: e
    EXPECT_FALSE(headingHasChildren(within3[5], within3));  // f: last

    // The limit leaves a, c, d and f, so index 2 is now d, while in within3 it was c.
    const QList<OutlineHeading> within2 = outlineHeadingsWithinLevel(all, 2);
    EXPECT_FALSE(headingHasChildren(within2[2], within2));  // d: e is beyond the level

    // Level and title equal those of a, but the line does not. A heading that is not in the list
    // has no children.
    OutlineHeading stranger{1, QStringLiteral("a"), 99, true};
    EXPECT_FALSE(headingHasChildren(stranger, within3));
}

}  // namespace
