#pragma once

#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <memory>
#include <mutex>
#include <optional>

class CredentialStore;

// Owns cfg.json in the base directory: sections of keys kept in file order, defaults merged in
// memory, typed reads, and a whole-file write after every change. Writes are synchronous and
// serialised; a failing write throws StorageException to the caller of the setter while the
// value in memory keeps the change. Password operations throw CredentialStoreException.
class ConfigService
{
public:
    using Json = nlohmann::ordered_json;

    static constexpr const char *fileName = "cfg.json";
    // The value of layout.last_notebook_id that stands for "all notes".
    static constexpr const char *allNotebooksId = "__ALL__";
    // The key of the sync password in the credential store.
    static constexpr const char *syncPasswordKey = "sync_password";
    // A file nesting arrays and objects deeper than this (the file's object counts as one, its
    // sections as two) is refused as unreadable.
    static constexpr int maxNestingDepth = 64;

    // baseDirectory holds cfg.json; credentials may be null (then password writes fail).
    explicit ConfigService(QString baseDirectory, std::shared_ptr<CredentialStore> credentials = {});
    ~ConfigService();
    ConfigService(const ConfigService &) = delete;
    ConfigService &operator=(const ConfigService &) = delete;

    // Finds, recovers or creates cfg.json and reads it; never throws for a bad file.
    void load();
    bool isLoaded() const;

    QString baseDirectory() const;
    QString filePath() const;

    // A fresh copy of the default sections and keys, in file order.
    static Json defaultConfig();

    // Snapshot of the whole map, and of one section (an empty object when missing or not an object).
    Json data() const;
    Json section(const QString &name) const;
    // Makes the section an object (anything else becomes an empty object); in memory only.
    void ensureSection(const QString &name);
    // ensureSection("storage") plus the three storage keys where missing; in memory only.
    void ensureStorageDefaults();
    // Writes the whole map when loaded; nothing otherwise.
    void save();

    // Typed reads by key path; a non-object on the way gives the fallback.
    QString getString(const QStringList &path, const QString &fallback = QString()) const;
    std::optional<double> getNumber(const QStringList &path) const;
    std::optional<bool> getBool(const QStringList &path) const;
    double getLayoutDouble(const QString &key, double fallback) const;
    std::optional<double> getLayoutDoubleOrNull(const QString &key) const;
    bool getLayoutBool(const QString &key) const;   // true unless a truth value says otherwise
    bool getEditorBool(const QString &key) const;   // false unless a truth value says otherwise
    std::optional<QString> lastNotebookId() const;  // none for "__ALL__", missing or non-text
    bool hasLastNotebookId() const;

    QString readFontFamilySetting() const;       // default "yahei_consolas"; "" stays ""
    double readFontSizeSetting() const;          // 16 when missing, non-numeric or non-finite; clamped to 8..48
    QString readBackgroundColorSetting() const;  // default and for "": "#F8F8F8"
    QString readButtonColorSetting() const;      // default and for "": "blue_700"
    QString readSyncServerUrlSetting() const;
    // The stored credential, else sync.password of the file. Throws CredentialStoreException
    // when the store cannot be read.
    QString readSyncPasswordSetting() const;

    QString readStorageBasePathSetting() const;      // storage.base_path, default ""
    QString readStorageDataDirSetting() const;       // storage.data_dir, default "database"
    QString readStorageAttachmentDirSetting() const; // storage.attachment_dir, default "attachment"

    // Writes: set in memory, then save.
    void setLayoutValue(const QString &key, const Json &value);
    void setLayoutDouble(const QString &key, double value);
    void setLastNotebookId(const std::optional<QString> &id);
    void setEditorValue(const QString &key, bool value);
    void setSyncServerUrl(const QString &url);
    // Stores the password in the credential store (an empty one removes it), then blanks
    // sync.password in the file. Nothing is written to the file when the store fails.
    void setSyncPassword(const QString &password);
    void setBackgroundColor(const QString &hexColor);
    void setButtonColorId(const QString &id);
    void setFontSize(double size);  // clamped to 8..48; non-finite becomes 16
    void setFontFamilyId(const QString &key);
    void setBasePath(const QString &path);

private:
    enum class ReadOutcome { Ok, Missing, ParseError, ReadError };

    ReadOutcome readFile(QString *error);
    void mergeDefaults();
    void writeFile();
    void recoverFromTemporaryFile();
    void keepUnparsableFile();
    void migrateLegacyPassword();
    void setValue(const QString &section, const QString &key, Json value);
    Json valueAt(const QStringList &path) const;

    const QString m_baseDirectory;
    std::shared_ptr<CredentialStore> m_credentials;

    mutable std::mutex m_dataMutex;  // guards m_data and the flags
    std::mutex m_writeMutex;         // one write of the file at a time
    Json m_data;
    bool m_loaded = false;
    bool m_writable = true;  // false after a read error that was not a parse error
};

// Builds the service and loads it.
std::unique_ptr<ConfigService> createConfigService(const QString &baseDirectory,
                                                   std::shared_ptr<CredentialStore> credentials);
