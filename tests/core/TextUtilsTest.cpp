/*
 * Runs two text helpers over tables of input and expected output. Non-fatal checks inside the
 * loops let the later rows run after a mismatch.
 */
#include "core/TextUtils.h"

#include <gtest/gtest.h>

namespace {

struct TextCase
{
    const char *input;
    const char *expected;
};

TEST(TextUtils, NormalizeLineEndings)
{
    // A \r\n pair is one break and a lone \r is another, so "a\r\r\nb" gives two newlines, as does
    // the reversed pair \n\r.
    const TextCase cases[] = {
        {"a\r\nb", "a\nb"},
        {"a\rb", "a\nb"},
        {"a\r\r\nb", "a\n\nb"},
        {"a\n\rb", "a\n\nb"},
        {"\r\n\r\n", "\n\n"},
        {"\r", "\n"},
        {"plain\n", "plain\n"},
        {"", ""},
    };
    for (const TextCase &c : cases) {
        EXPECT_EQ(normalizeLineEndings(QString::fromUtf8(c.input)), QString::fromUtf8(c.expected))
            << testing::PrintToString(c.input);
    }
}

TEST(TextUtils, SanitizeFileName)
{
    // Dots and spaces at the end go as one mixed run, so "x. . " becomes "x", while leading dots
    // stay. A tab turns into "_" instead of being trimmed, and a name with nothing left becomes
    // "_".
    const TextCase cases[] = {
        {" a/b. ", "a_b"},
        {"...", "_"},
        {"", "_"},
        {"   ", "_"},
        {". . .", "_"},
        {"..", "_"},
        {"AUX", "AUX"},
        {".hidden", ".hidden"},
        {"a\\b:c*d?e\"f<g>h|i", "a_b_c_d_e_f_g_h_i"},
        {"tab\there", "tab_here"},
        {"line\nbreak", "line_break"},
        {"\tlead", "_lead"},
        {"end\x1f", "end_"},
        {"日记 2024.", "日记 2024"},
        {"x. . ", "x"},
        {"a.b", "a.b"},
        {"  中文标题  ", "中文标题"},
        {"../../etc", ".._.._etc"},
        {"C:\\x", "C__x"},
    };
    for (const TextCase &c : cases)
        EXPECT_EQ(sanitizeFileName(QString::fromUtf8(c.input)), QString::fromUtf8(c.expected)) << c.input;

    // NUL is a control character like the others.
    EXPECT_EQ(sanitizeFileName(QString(QChar(0)) + QStringLiteral("x")), QStringLiteral("_x"));
    EXPECT_EQ(sanitizeFileName(QStringLiteral("a") + QChar(0x7f)), QStringLiteral("a") + QChar(0x7f));
}

} // namespace
