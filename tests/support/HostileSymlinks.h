#pragma once

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <gtest/gtest.h>

// Symbolic links planted in an attachment folder, leading out of it (to a secret file outside the
// storage root, to cfg.json, to the storage root itself) and, for contrast, to files inside it.
// Every link target of the table names a file whose bytes say where it really lies.
struct HostileSymlinkCase
{
    const char *name;
    const char *link;  // as a note writes it
    bool followed;     // its real location lies inside the attachment folder
};

inline const HostileSymlinkCase kHostileSymlinkCases[] = {
    {"plainFile", "attachment/3_5/real.png", true},
    {"fileLinkInside", "attachment/3_5/alias.png", true},
    {"folderLinkInside", "attachment/same/real.png", true},
    {"fileLinkOut", "attachment/3_5/out.png", false},
    {"fileLinkToCfg", "attachment/3_5/cfg.png", false},
    {"folderLinkOut", "attachment/away/secret.png", false},
    {"folderLinkToCfgFolder", "attachment/back/cfg.json", false},
    {"folderLinkToRootAndBackIn", "attachment/uproot/attachment/3_5/real.png", false},
    {"danglingFileLink", "attachment/3_5/dangling.png", false},
    {"dayFolderLinkOut", "attachment/4_1/secret.png", false},
};

inline std::string hostileSymlinkName(const ::testing::TestParamInfo<HostileSymlinkCase> &info)
{
    return info.param.name;
}

// Builds the layout (the bytes may be given, e.g. as images): real files in attachmentDir/3_5, the secret in outsideDir, and the links.
// root is the storage root holding attachmentDir; cfgDir holds cfg.json (written when missing).
struct HostileSymlinkLayout
{
    static constexpr const char *realBytes = "real bytes";
    static constexpr const char *secretBytes = "secret bytes";

    static void plant(const QString &attachmentDir, const QString &root, const QString &cfgDir,
                      const QString &outsideDir, const QByteArray &real = realBytes,
                      const QByteArray &secret = secretBytes)
    {
        const auto write = [](const QString &file, const QByteArray &bytes) {
            QDir().mkpath(QFileInfo(file).path());
            QFile out(file);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly)) << file.toStdString();
            out.write(bytes);
        };
        const auto link = [](const QString &target, const QString &at) {
            QDir().mkpath(QFileInfo(at).path());
            ASSERT_TRUE(QFile::link(target, at)) << at.toStdString();
        };
        write(attachmentDir + QStringLiteral("/3_5/real.png"), real);
        write(outsideDir + QStringLiteral("/secret.png"), secret);
        if (!QFileInfo::exists(cfgDir + QStringLiteral("/cfg.json")))
            write(cfgDir + QStringLiteral("/cfg.json"), "{}");
        link(attachmentDir + QStringLiteral("/3_5/real.png"), attachmentDir + QStringLiteral("/3_5/alias.png"));
        link(attachmentDir + QStringLiteral("/3_5"), attachmentDir + QStringLiteral("/same"));
        link(outsideDir + QStringLiteral("/secret.png"), attachmentDir + QStringLiteral("/3_5/out.png"));
        link(cfgDir + QStringLiteral("/cfg.json"), attachmentDir + QStringLiteral("/3_5/cfg.png"));
        link(outsideDir, attachmentDir + QStringLiteral("/away"));
        link(cfgDir, attachmentDir + QStringLiteral("/back"));
        link(root, attachmentDir + QStringLiteral("/uproot"));
        link(outsideDir + QStringLiteral("/none.png"), attachmentDir + QStringLiteral("/3_5/dangling.png"));
        link(outsideDir, attachmentDir + QStringLiteral("/4_1"));
    }
};
