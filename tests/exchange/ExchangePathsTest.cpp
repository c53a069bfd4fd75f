/*
 * Checks the path and text helpers behind import and export by calling them directly, without the
 * fixture or a database. Most tests are tables of inputs and expected results. The path half sets
 * a function that repairs a path beside ones that only judge it, and the text half feeds raw bytes
 * to the decoder and checks both the text and the flag that reports replaced characters.
 */
#include "exchange/ExchangeExceptions.h"
#include "support/TestNames.h"
#include "exchange/ExchangePaths.h"
#include "exchange/TextDecoding.h"

#include <QStringEncoder>
#include <QTemporaryDir>
#include <QFile>
#include <QDir>

#include <gtest/gtest.h>

namespace {

struct SafePathCase
{
    const char *target;
    const char *expected;
};

class SafeRelativePathTest : public ::testing::TestWithParam<SafePathCase>
{
};

TEST_P(SafeRelativePathTest, NeverLeavesItsFolder)
{
    const QString result = safeRelativePath(QString::fromUtf8(GetParam().target));
    EXPECT_EQ(result, QString::fromUtf8(GetParam().expected));
    // Joins the result to a folder, so a wrong entry in the expected column can't hide a path that
    // climbs out.
    EXPECT_TRUE(isInsideFolder(QStringLiteral("/out/") + result, QStringLiteral("/out")));
}

// Parts that can't stay are dropped, not resolved: ../../etc/passwd becomes etc/passwd, and a part
// with a control character goes as a whole. When no part is left the result is file. The literal
// with \x01 is split in two because b, a and d are hex digits and would otherwise join the escape.
INSTANTIATE_TEST_SUITE_P(Targets, SafeRelativePathTest,
                         ::testing::Values(SafePathCase{"attachment/3_5/a.png", "attachment/3_5/a.png"},
                                           SafePathCase{"../side/pic.png", "side/pic.png"},
                                           SafePathCase{"../../etc/passwd", "etc/passwd"},
                                           SafePathCase{"/etc/passwd", "etc/passwd"},
                                           SafePathCase{"C:\\x\\y.txt", "x/y.txt"},
                                           SafePathCase{"a/./b//c", "a/b/c"},
                                           SafePathCase{"a/\x01" "bad/c", "a/c"},
                                           SafePathCase{"..", "file"},
                                           SafePathCase{"", "file"}),
                         [](const ::testing::TestParamInfo<SafePathCase> &info) {
                             // gtest needs unique names made of letters, digits and underscores.
                             // Targets such as .. and the empty one offer none of these, so the
                             // index is passed as well.
                             return indexedTestName(info.index, info.param.target);
                         });

// Where safeRelativePath repairs a path, this check refuses it. Backslashes and drive letters
// count on every platform, while a..b.png passes because two dots matter only as a whole part.
TEST(PlainRelativePathTest, RefusesEveryWayOut)
{
    const char *refused[] = {"../x", "a/../../x", "/etc/passwd", "C:\\x", "C:/x", "c:x", "a\\..\\..\\x",
                             "a/b\x01", "", "  ", "\\\\server\\share\\x"};
    for (const char *path : refused)
        EXPECT_FALSE(isPlainRelativePath(QString::fromUtf8(path))) << path;
    // A NUL can't come from the table above, since fromUtf8 on a C string stops at it, so it is
    // inserted here.
    QString withNul = QStringLiteral("a.png");
    withNul.insert(1, QChar(0));
    EXPECT_FALSE(isPlainRelativePath(withNul));
    const char *allowed[] = {"img/a.png", "./a.png", "attachment/3_5/x.bin", "图片/猫.png", "a..b.png"};
    for (const char *path : allowed)
        EXPECT_TRUE(isPlainRelativePath(QString::fromUtf8(path))) << path;
}

TEST(LinkTargetCandidatesTest, BackslashesAndFragment)
{
    // The whole target comes before the one cut at #, because a file name may itself contain that
    // character. With nothing in front of the # there is no second candidate.
    EXPECT_EQ(linkTargetCandidates(QStringLiteral("img\\a.png#top")),
              (QStringList{QStringLiteral("img/a.png#top"), QStringLiteral("img/a.png")}));
    EXPECT_EQ(linkTargetCandidates(QStringLiteral("#only")), QStringList{QStringLiteral("#only")});
}

TEST(FileNameTest, LongChineseTitlesFitAFileName)
{
    const QString title = QString(200, QChar(0x4E2D));  // 600 bytes of UTF-8
    const QString base = noteFileBaseName(title);
    // Each character takes 3 bytes, so at most 84 of the 200 fit: 84 * 3 + 3 for the extension is
    // 255.
    EXPECT_LE((base + QStringLiteral(".md")).toUtf8().size(), 255);
    EXPECT_TRUE(title.startsWith(base));
    EXPECT_LE(notebookFolderName(title).toUtf8().size(), 255);
    // A character outside the basic plane is never cut in half.
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80").repeated(80);  // 320 bytes
    const QString capped = capFileNameBytes(emoji, 255);
    // Each emoji is two QChars and four bytes, so an even size means no lone half is left. At most
    // 63 of them, 252 bytes, fit.
    EXPECT_EQ(capped.size() % 2, 0);
    EXPECT_LE(capped.toUtf8().size(), 255);
    EXPECT_EQ(noteFileBaseName(QStringLiteral("   ")), QStringLiteral("无标题"));
    EXPECT_EQ(noteFileBaseName(QStringLiteral(" a/b:c ")), QStringLiteral("a_b_c"));
}

struct DecodeCase
{
    const char *name;
    QByteArray bytes;
    QString expected;
};

// Puts the byte order mark first, then two bytes for each code unit: # becomes 23 00 in little
// endian and 00 23 in big endian.
QByteArray utf16(const QString &text, bool littleEndian)
{
    QByteArray out = littleEndian ? QByteArray("\xFF\xFE", 2) : QByteArray("\xFE\xFF", 2);
    for (const QChar c : text) {
        const char lo = char(c.unicode() & 0xff);
        const char hi = char(c.unicode() >> 8);
        out.append(littleEndian ? lo : hi);
        out.append(littleEndian ? hi : lo);
    }
    return out;
}

TEST(DecodeTextBytesTest, DetectsEachEncoding)
{
    const QString text = QStringLiteral("# 标题\n正文 [图](img/猫.png)");
    QStringEncoder gbk("GBK");
    // GBK is not among Qt's built-in converters, so whether it exists depends on how Qt was built.
    ASSERT_TRUE(gbk.isValid());
    const QByteArray gbkBytes = gbk.encode(text);
    ASSERT_NE(gbkBytes, text.toUtf8());
    // In the odd-byte case the lone last byte is half a code unit and is dropped without a trace
    // in the text.
    const DecodeCase cases[] = {
        {"utf8", text.toUtf8(), text},
        {"utf8 bom", QByteArray("\xEF\xBB\xBF") + text.toUtf8(), text},
        {"utf16 le", utf16(text, true), text},
        {"utf16 be", utf16(text, false), text},
        {"utf16 odd byte", utf16(text, true) + QByteArray("\x41"), text},
        {"gbk", gbkBytes, text},
        {"empty", QByteArray(), QString()},
    };
    for (const DecodeCase &c : cases)
        EXPECT_EQ(decodeTextBytes(c.bytes), c.expected) << c.name;
}

TEST(DecodeTextBytesTest, BytesNeitherUtf8NorGbkBecomeReplacementCharacters)
{
    struct Lossy
    {
        const char *name;
        QByteArray bytes;
        QString expected;
    };
    QStringEncoder utf16le(QStringConverter::Utf16LE);
    // In the last case E8 6D would pass as a GBK pair, but E9 20 does not, so the whole text is
    // read as UTF-8 and the m after the replacement character survives.
    const Lossy lossy[] = {
        // 0xFF never starts a GBK character and is never valid UTF-8.
        {"ff", QByteArray("abc\xFF\xFF" "def"), QStringLiteral("abc\uFFFD\uFFFDdef")},
        {"gbk lead without trail", QByteArray("tail \x81"), QStringLiteral("tail \uFFFD")},
        {"cp1252", QByteArray("Caf\xE9 \xE0 la cr\xE8me"), QStringLiteral("Caf\uFFFD \uFFFD la cr\uFFFDme")},
    };
    for (const Lossy &c : lossy) {
        bool replaced = false;
        EXPECT_EQ(decodeTextBytes(c.bytes, &replaced), c.expected) << c.name;
        EXPECT_TRUE(replaced) << c.name;
    }
    // UTF-16 without a mark: whatever comes out, the file is read and marked as replaced.
    bool replaced = false;
    const QString chinese = decodeTextBytes(utf16le.encode(QStringLiteral("中文笔记：引言")), &replaced);
    EXPECT_TRUE(replaced);
    EXPECT_TRUE(chinese.contains(QChar(0xFFFD)));
    // Starts as true, so the check proves that the decoder resets the flag and doesn't only set
    // it.
    bool clean = true;
    decodeTextBytes(QByteArray("plain"), &clean);
    EXPECT_FALSE(clean);

    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("bad.md"));
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write("\x80\xFF\x80");
    out.close();
    // Undecodable bytes still give text; only a file that can't be read throws.
    EXPECT_EQ(readTextFileAutoDetect(file), QStringLiteral("\uFFFD\uFFFD\uFFFD"));
    EXPECT_THROW(readTextFileAutoDetect(dir.filePath(QStringLiteral("none.md"))), ImportException);
}

TEST(LinkLeavesFolderTest, FromTheTextAlone)
{
    // Follow the depth part by part: a/../b.png goes 1, 0, 1 and stays inside, while a/../../b.png
    // reaches -1 and leaves. Absolute paths and drive letters leave at once.
    const std::pair<const char *, bool> cases[] = {
        {"a.png", false},         {"img/a.png", false},      {"./a.png", false},
        {"a/../b.png", false},    {"../a.png", true},        {"a/../../b.png", true},
        {"..\\a.png", true},     {"/abs/a.png", true},      {"C:/a.png", true},
        {"c:\\a.png", true},     {"attachment/../x", false}, {"..", true},
    };
    for (const auto &[target, leaves] : cases)
        EXPECT_EQ(linkLeavesFolder(QString::fromUtf8(target)), leaves) << target;
}

} // namespace
