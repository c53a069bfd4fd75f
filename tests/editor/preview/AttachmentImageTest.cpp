/*
 * Runs an image resolver over a throwaway directory tree and checks which link targets it turns
 * into file paths. The fixture makes one real picture, a directory with a picture's name and a
 * file outside the root, and its mapper counts its own calls. The tests cover the form of the
 * target, refusals made before mapping, remembered existence and symbolic links. Resolvers built
 * from that mapper point back into the fixture, so they must not outlive the test.
 */
#include "editor/preview/AttachmentImageResolver.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

class AttachmentImageTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        root = dir.filePath(QStringLiteral("attachment"));
        // mkpath also creates the parent "3_5", which the next write needs because QFile does not
        // create directories.
        ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/3_5/folder.png")));
        write(root + QStringLiteral("/3_5/abc.png"));
        write(dir.filePath(QStringLiteral("outside.png")));
    }

    // A failed assertion here returns from this helper only; the calling test goes on.
    static void write(const QString &path)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("png");
    }

    // The mapping the storage service gives: "attachment/..." joined onto the attachment directory.
    AttachmentImageResolver::LinkMapper mapper()
    {
        // Cuts 11 characters without checking them, so "attachment/3_5/abc.png" becomes root +
        // "/3_5/abc.png". Rejecting other prefixes is left to the resolver.
        return [this](const QString &link) -> std::optional<QString> {
            ++mapped;
            return root + u'/' + link.mid(QStringLiteral("attachment/").size());
        };
    }

    QTemporaryDir dir;
    QString root;
    int mapped = 0;
};

TEST_F(AttachmentImageTest, OnlyPlainPathsUnderTheAttachmentDirectoryLoad)
{
    AttachmentImageResolver resolver(mapper(), root);
    struct Case
    {
        const char *target;
        bool shown;
    };
    // outside.png really exists next to the root, so the ".." rows must fail because of their path
    // and not because the file is missing. The "./" and "//" rows would reach abc.png and are
    // refused all the same.
    const Case cases[] = {
        {"attachment/3_5/abc.png", true},
        {"attachment/3_5/missing.png", false},
        {"attachment/3_5/folder.png", false},  // a directory counts as missing
        {"attachment/../outside.png", false},
        {"attachment/3_5/../../outside.png", false},
        {"attachment/./3_5/abc.png", false},
        {"attachment//3_5/abc.png", false},
        {"attachment/3_5\\..\\..\\outside.png", false},
        {"attachment/C:/outside.png", false},
        {"attachment/", false},
        {"attachment/3_5/abc.png\n", false},
        {"https://example.com/a.png", false},
        {"/etc/passwd", false},
        {"image/a.png", false},
        {"Attachment/3_5/abc.png", false},
    };
    for (const Case &c : cases) {
        const std::optional<QString> file = resolver.resolve(QString::fromUtf8(c.target));
        EXPECT_EQ(file.has_value(), c.shown) << c.target;
        if (file) {
            EXPECT_EQ(*file, QDir(root).filePath(QStringLiteral("3_5/abc.png")));
        }
    }
}

TEST_F(AttachmentImageTest, TheMapperDecidesAndRefusalsLoadNothing)
{
    AttachmentImageResolver resolver([](const QString &) { return std::optional<QString>(); });
    EXPECT_FALSE(resolver.resolve(QStringLiteral("attachment/3_5/abc.png")));
    AttachmentImageResolver unsafe(mapper());
    EXPECT_FALSE(unsafe.resolve(QStringLiteral("attachment/../outside.png")));
    // Only the fixture's mapper counts; the lambda of the first resolver leaves this number alone.
    EXPECT_EQ(mapped, 0);  // refused before the mapping is asked
}

TEST_F(AttachmentImageTest, ExistenceIsLookedUpOnceForTheResolversLife)
{
    AttachmentImageResolver resolver(mapper(), root);
    const QString target = QStringLiteral("attachment/3_5/abc.png");
    ASSERT_TRUE(resolver.resolve(target));
    ASSERT_TRUE(QFile::remove(root + QStringLiteral("/3_5/abc.png")));
    EXPECT_TRUE(resolver.resolve(target));  // still the answer of the first look-up

    const QString late = QStringLiteral("attachment/3_5/late.png");
    EXPECT_FALSE(resolver.resolve(late));
    write(root + QStringLiteral("/3_5/late.png"));
    EXPECT_FALSE(resolver.resolve(late));  // restored files stay missing until the page reopens
    // Four look-ups of two targets leave two entries: a hit and a miss are both remembered.
    EXPECT_EQ(resolver.existenceCache().size(), 2);

    // A new resolver starts with its own cache, so both answers turn round.
    AttachmentImageResolver reopened(mapper(), root);
    EXPECT_TRUE(reopened.resolve(late));
    EXPECT_FALSE(reopened.resolve(target));
}

TEST_F(AttachmentImageTest, SymbolicLinkOutOfTheDirectoryCountsAsMissing)
{
    // The link lies under the root and its target exists, so only following it shows that it leads
    // outside.
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("outside.png")), root + QStringLiteral("/3_5/link.png")));
    AttachmentImageResolver confined(mapper(), root);
    EXPECT_FALSE(confined.resolve(QStringLiteral("attachment/3_5/link.png")));
}

TEST(ImageDecodeWidth, PhysicalWidthHeldInRange)
{
    // Width times pixel ratio, cut to a whole number and held in 2 to 8192: 800 * 1.5 gives 1200,
    // 10000 * 2 = 20000 is lowered to 8192, and 0.5 and -5 are raised to 2.
    EXPECT_EQ(imageDecodeWidth(800, 1.5), 1200);
    EXPECT_EQ(imageDecodeWidth(333.3, 1.0), 333);
    EXPECT_EQ(imageDecodeWidth(0.5, 1), 2);
    EXPECT_EQ(imageDecodeWidth(10000, 2), 8192);
    EXPECT_EQ(imageDecodeWidth(-5, 1), 2);
}

}  // namespace
