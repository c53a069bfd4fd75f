/*
 * Runs the sync password through a real system keyring: a password found in cfg.json moves there
 * at load, a new one replaces it, and an empty one removes the entry. The test first proves that
 * the keyring works and holds no entry, since later steps depend on that.
 */
#include "CfgTestSupport.h"

#include "core/ConfigService.h"
#include "core/platform/KeychainCredentialStore.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Runs against the session's Secret Service; fails, never skips, when none is reachable.
TEST(KeychainCredentialStoreRealKeyring, StoresReadsAndRemovesTheSyncPassword)
{
    auto store = std::make_shared<KeychainCredentialStore>(QStringLiteral("zelvo_notes_test"));
    const QString key = QString::fromLatin1(ConfigService::syncPasswordKey);
    try {
        // Writing and removing a probe also clears an entry left by an aborted run, which would
        // otherwise win over the password in the file.
        store->write(key, QStringLiteral("probe"));
        store->remove(key);
    } catch (const CredentialStoreException &e) {
        FAIL() << "No usable secret service: run inside dbus-run-session with a gnome-keyring whose "
                  "login collection exists and is unlocked (an empty unlock password creates none): "
               << e.message().toStdString();
    }
    EXPECT_EQ(store->read(key), std::nullopt);

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString cfgPath = dir.filePath(QStringLiteral("cfg.json"));
    // The non-ASCII characters check that the text survives the trip through the keyring
    // unchanged.
    writeBytes(cfgPath, R"({"sync": {"password": "legacy 密码"}})");
    LogCapture log;
    auto config = createConfigService(dir.path(), store);
    EXPECT_EQ(store->read(key), QStringLiteral("legacy 密码"));
    EXPECT_FALSE(readBytes(cfgPath).contains("legacy"));

    config->setSyncPassword(QStringLiteral("new-secret"));
    EXPECT_EQ(config->readSyncPasswordSetting(), QStringLiteral("new-secret"));
    EXPECT_FALSE(readBytes(cfgPath).contains("new-secret"));
    EXPECT_FALSE(log.anyContains(QStringLiteral("new-secret")));
    EXPECT_FALSE(log.anyContains(QStringLiteral("legacy 密码")));

    config->setSyncPassword(QString());
    EXPECT_EQ(store->read(key), std::nullopt);
    EXPECT_EQ(config->readSyncPasswordSetting(), QString());
}

} // namespace
