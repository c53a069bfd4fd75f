/*
 * Keeps the settings as one JSON object in memory and mirrors it to cfg.json. load() comes first:
 * it recovers or creates the file, reads it, fills in defaults and moves a password found in the
 * file to the credential store. After that, readers look values up under m_dataMutex, while
 * setters change the object and have save() write all of it. m_dataMutex guards the object and the
 * loaded and writable flags; m_writeMutex puts writes in order and is taken first where both are
 * held.
 */
#include "core/ConfigService.h"

#include "core/AtomicFile.h"
#include "core/CredentialStore.h"
#include "core/JsonNesting.h"
#include "store/AppException.h"
#include "store/Clock.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>

namespace {

using Json = ConfigService::Json;

constexpr double minFontSize = 8;
constexpr double maxFontSize = 48;
constexpr double defaultFontSize = 16;

std::string key(const QString &text)
{
    return text.toStdString();
}

// Throws when the value is not a string, so callers test is_string() first.
QString text(const Json &value)
{
    return QString::fromStdString(value.get<std::string>());
}

// Used on reading and on writing, so a hand-edited size of 200 reads as 48 and 3 reads as 8. NaN
// and infinity are caught first, since clamp would let NaN through.
double saneFontSize(double size)
{
    if (!std::isfinite(size))
        return defaultFontSize;
    return std::clamp(size, minFontSize, maxFontSize);
}

// The name has to be the same in every run: writeFile() writes through it, and
// recoverFromTemporaryFile() looks for it at the next start.
QString temporaryPath(const QString &filePath)
{
    return filePath + QStringLiteral(".tmp");
}

// Parses the file's bytes into an object; *error never quotes the text.
bool parseObject(QByteArray bytes, Json *out, QString *error)
{
    // A UTF-8 byte order mark is not part of the JSON text; byte positions in the errors below
    // count from after it.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    // Copying, writing and freeing a value recurse once per level: a deeper file is refused
    // before it is built.
    if (jsonNestsDeeperThan(bytes, ConfigService::maxNestingDepth)) {
        *error = QStringLiteral("JSON nested deeper than %1 levels").arg(ConfigService::maxNestingDepth);
        return false;
    }
    Json parsed;
    try {
        parsed = Json::parse(bytes.constBegin(), bytes.constEnd());
    } catch (const Json::parse_error &e) {
        *error = QStringLiteral("invalid JSON at byte %1").arg(qulonglong(e.byte));
        return false;
    } catch (const Json::exception &e) {
        // A number out of range and the like; what() would quote the text.
        *error = QStringLiteral("unreadable JSON value (error %1)").arg(e.id);
        return false;
    }
    // Text such as "[]" or "5" parses but cannot hold sections, so it counts as damaged too.
    if (!parsed.is_object()) {
        *error = QStringLiteral("top-level value is not an object");
        return false;
    }
    *out = std::move(parsed);
    return true;
}

} // namespace

// Touches no file. Until load() has run the object is empty, so the getters give their fallbacks
// and save() returns without writing.
ConfigService::ConfigService(QString baseDirectory, std::shared_ptr<CredentialStore> credentials)
    : m_baseDirectory(std::move(baseDirectory)), m_credentials(std::move(credentials)),
      m_data(Json::object())
{
}

ConfigService::~ConfigService() = default;

bool ConfigService::isLoaded() const
{
    std::lock_guard lock(m_dataMutex);
    return m_loaded;
}

QString ConfigService::baseDirectory() const
{
    return m_baseDirectory;
}

QString ConfigService::filePath() const
{
    return QDir(m_baseDirectory).filePath(QString::fromLatin1(fileName));
}

// Serves both as the content of a new file and as the list mergeDefaults() completes an older file
// from. "layout" has no last_notebook_id here, so the merge never adds one and hasLastNotebookId()
// can still tell that none was ever saved.
Json ConfigService::defaultConfig()
{
    Json storage = Json::object();
    storage["base_path"] = "";
    storage["data_dir"] = "database";
    storage["attachment_dir"] = "attachment";

    Json sync = Json::object();
    sync["server_url"] = "";
    sync["password"] = "";

    Json font = Json::object();
    font["family_id"] = "yahei_consolas";
    font["size"] = 16;
    font["background_color"] = "#F8F8F8";
    font["button_blue_id"] = "blue_700";

    Json layout = Json::object();
    layout["notebook_ratio"] = 0.55;
    layout["home_left_width"] = 280;
    layout["home_right_width"] = 320;
    layout["edit_left_width"] = 260;
    layout["edit_right_width"] = 240;
    layout["edit_show_outline"] = true;
    layout["edit_show_preview"] = true;
    layout["edit_show_edit"] = true;
    layout["edit_show_tools"] = true;
    layout["edit_preview_ratio"] = 0.5;

    Json editor = Json::object();
    editor["typewriter_caret_mode"] = true;
    editor["keep_ime_on_drawer"] = true;

    Json config = Json::object();
    config["storage"] = std::move(storage);
    config["sync"] = std::move(sync);
    config["font"] = std::move(font);
    config["layout"] = std::move(layout);
    config["editor"] = std::move(editor);
    return config;
}

// Damaged content is replaced by defaults once the old file is kept aside; a file that cannot be
// read is left alone. Throws StorageException when a default file cannot be written, and the
// service then stays unloaded.
void ConfigService::load()
{
    const QString path = filePath();
    QDir().mkpath(m_baseDirectory);

    // Recovery comes before the defaults are written, because writeFile() goes through the same
    // temporary path and would overwrite what could be recovered.
    if (!QFileInfo::exists(path))
        recoverFromTemporaryFile();

    if (!QFileInfo::exists(path)) {
        {
            std::lock_guard lock(m_dataMutex);
            m_data = defaultConfig();
        }
        // Calls writeFile() directly, as save() does nothing before m_loaded is set. The data lock
        // is released by now because writeFile() takes it itself.
        writeFile();
        qInfo().noquote() << "Created default cfg.json: " + path;
    }

    QString error;
    const ReadOutcome outcome = readFile(&error);
    switch (outcome) {
    case ReadOutcome::Ok:
        break;
    case ReadOutcome::ParseError: {
        qInfo().noquote() << "cfg.json load failed, rewriting defaults: " + error;
        {
            std::lock_guard lock(m_dataMutex);
            m_data = defaultConfig();
        }
        // Moves the damaged file away before defaults take its name. This clears m_writable when
        // the move fails, so the flag is read afterwards.
        keepUnparsableFile();
        bool writable;
        {
            std::lock_guard lock(m_dataMutex);
            writable = m_writable;
        }
        if (writable)
            writeFile();
        break;
    }
    case ReadOutcome::Missing:
    case ReadOutcome::ReadError: {
        // The file may be sound; running on defaults must never overwrite it.
        qInfo().noquote() << "cfg.json load failed, keeping the file unchanged: " + error;
        std::lock_guard lock(m_dataMutex);
        m_data = defaultConfig();
        // From here on setters still change the values in memory, but save() throws instead of
        // replacing the file.
        m_writable = false;
        break;
    }
    }

    {
        std::lock_guard lock(m_dataMutex);
        m_loaded = true;
    }
    // Runs after m_loaded is set, since the migration blanks the file's password through save().
    if (outcome == ReadOutcome::Ok)
        migrateLegacyPassword();
    qInfo().noquote() << "Config loaded: " + path;
}

// The outcome decides the file's fate in load(): ParseError lets it be replaced, Missing and
// ReadError do not. m_data changes on Ok alone.
ConfigService::ReadOutcome ConfigService::readFile(QString *error)
{
    const QString path = filePath();
    const QFileInfo info(path);
    if (!info.exists()) {
        *error = QStringLiteral("file is missing");
        return ReadOutcome::Missing;
    }
    if (!info.isFile()) {
        *error = QStringLiteral("not a regular file");
        return ReadOutcome::ReadError;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = file.errorString();
        return ReadOutcome::ReadError;
    }
    const QByteArray bytes = file.readAll();
    // readAll() returns what it got before an error. Without this check a partial read would look
    // like damaged JSON, and a sound file would be moved aside.
    if (file.error() != QFileDevice::NoError) {
        *error = file.errorString();
        return ReadOutcome::ReadError;
    }
    Json parsed;
    if (!parseObject(bytes, &parsed, error))
        return ReadOutcome::ParseError;
    {
        std::lock_guard lock(m_dataMutex);
        m_data = std::move(parsed);
    }
    mergeDefaults();
    return ReadOutcome::Ok;
}

// Completes m_data in memory; the file gains the additions at the next save. A file with "font":
// {"size": 20} keeps 20 and gains the other three font keys, while "font": 5 is replaced by the
// whole default section. Unknown keys stay, and so does a known key with a value of the wrong
// type, which the typed getters then answer with a fallback.
void ConfigService::mergeDefaults()
{
    const Json defaults = defaultConfig();
    std::lock_guard lock(m_dataMutex);
    for (const auto &[sectionName, defaultSection] : defaults.items()) {
        Json &section = m_data[sectionName];
        if (!section.is_object()) {
            section = defaultSection;
            continue;
        }
        for (const auto &[name, value] : defaultSection.items()) {
            if (!section.contains(name))
                section[name] = value;
        }
    }
}

// A write that stopped before its rename leaves the temporary file behind. It takes the place of
// the missing cfg.json when it parses as a complete object; one cut off halfway lacks its closing
// brace and is ignored. The parsed value is discarded, as readFile() reads the file again.
void ConfigService::recoverFromTemporaryFile()
{
    const QString path = filePath();
    const QString tempPath = temporaryPath(path);
    if (!QFileInfo(tempPath).isFile())
        return;
    QFile temp(tempPath);
    if (!temp.open(QIODevice::ReadOnly))
        return;
    const QByteArray bytes = temp.readAll();
    // An open handle can block the rename on Windows.
    temp.close();
    Json parsed;
    QString error;
    if (!parseObject(bytes, &parsed, &error))
        return;
    if (replaceFile(tempPath, path, &error))
        qInfo().noquote() << "Recovered cfg.json from cfg.json.tmp: " + path;
    else
        qInfo().noquote() << "cfg.json recovery failed: " + error;
}

void ConfigService::keepUnparsableFile()
{
    const QString path = filePath();
    const QString stem = path + QStringLiteral(".bad-") + QString::number(nowMs());
    // replaceFile() overwrites its target, so a free name is sought to keep earlier damaged
    // copies: "cfg.json.bad-5", then "cfg.json.bad-5-1", then "cfg.json.bad-5-2".
    QString target = stem;
    for (int n = 1; QFileInfo::exists(target); ++n)
        target = stem + QLatin1Char('-') + QString::number(n);
    QString error;
    if (replaceFile(path, target, &error)) {
        qInfo().noquote() << "Kept unreadable cfg.json as " + target;
        return;
    }
    // Without a copy of the damaged file it is left in place and not overwritten.
    qInfo().noquote() << "cfg.json could not be kept aside, leaving it unchanged: " + error;
    std::lock_guard lock(m_dataMutex);
    m_writable = false;
}

// The credential is written before the file's copy is blanked, so a failure in between leaves the
// password in both places rather than in neither. When the store fails, the file keeps its copy
// and the next load() tries again.
void ConfigService::migrateLegacyPassword()
{
    const QString legacy = getString({QStringLiteral("sync"), QStringLiteral("password")});
    if (legacy.isEmpty())
        return;
    if (!m_credentials) {
        qInfo() << "Sync password migration skipped: no credential store";
        return;
    }
    try {
        // A stored credential wins over the file's value, so it is never overwritten here.
        if (!m_credentials->read(QString::fromLatin1(syncPasswordKey)))
            m_credentials->write(QString::fromLatin1(syncPasswordKey), legacy);
    } catch (const CredentialStoreException &e) {
        qInfo().noquote() << "Sync password migration failed: " + e.message();
        return;
    }
    // When this save fails, the file still holds the password; the next load() finds the stored
    // credential, leaves it as it is and tries to blank the file again.
    try {
        setValue(QStringLiteral("sync"), QStringLiteral("password"), "");
        qInfo() << "Sync password moved to the credential store";
    } catch (const AppException &e) {
        qInfo().noquote() << "Sync password migration: cfg.json not updated: " + e.message();
    }
}

Json ConfigService::data() const
{
    std::lock_guard lock(m_dataMutex);
    return m_data;
}

// A missing section and one that is not an object both give an empty object. The lookup uses
// find(), which adds nothing to m_data.
Json ConfigService::section(const QString &name) const
{
    std::lock_guard lock(m_dataMutex);
    auto it = m_data.find(key(name));
    if (it == m_data.end() || !it->is_object())
        return Json::object();
    return *it;
}

// Indexing a missing name adds a null entry, which then becomes an empty object. A value of
// another type is lost, but indexing into it by key, as setValue() does next, would throw.
void ConfigService::ensureSection(const QString &name)
{
    std::lock_guard lock(m_dataMutex);
    Json &section = m_data[key(name)];
    if (!section.is_object())
        section = Json::object();
}

void ConfigService::ensureStorageDefaults()
{
    // Called before the lock below is taken, because it locks the same mutex.
    ensureSection(QStringLiteral("storage"));
    const Json defaults = defaultConfig()["storage"];
    std::lock_guard lock(m_dataMutex);
    Json &storage = m_data["storage"];
    for (const auto &[name, value] : defaults.items()) {
        if (!storage.contains(name))
            storage[name] = value;
    }
}

// Does nothing before load() has finished, so an unloaded service cannot overwrite the file with
// its empty object.
void ConfigService::save()
{
    {
        std::lock_guard lock(m_dataMutex);
        if (!m_loaded)
            return;
        if (!m_writable) {
            throw StorageException(QStringLiteral("配置文件 cfg.json 无法读取，设置未保存：")
                                   + filePath());
        }
    }
    writeFile();
}

void ConfigService::writeFile()
{
    // Holding the write lock while taking the snapshot keeps the newest state last on disk.
    std::lock_guard writeLock(m_writeMutex);
    std::string encoded;
    {
        // The data lock covers just the encoding, so readers do not wait for the disk.
        std::lock_guard lock(m_dataMutex);
        // Invalid UTF-8 in a string is written as the replacement character; the default handler
        // would throw, and nothing could be saved.
        encoded = m_data.dump(2, ' ', false, Json::error_handler_t::replace);
    }
    const QString path = filePath();
    QString error;
    if (!QDir().mkpath(m_baseDirectory)) {
        qInfo().noquote() << "Config save failed: cannot create " + m_baseDirectory;
        throw StorageException(QStringLiteral("无法创建配置目录：") + m_baseDirectory);
    }
    if (!writeFileAtomically(path, temporaryPath(path), QByteArray::fromStdString(encoded), &error)) {
        qInfo().noquote() << "Config save failed: " + error;
        throw StorageException(QStringLiteral("无法写入配置文件：") + path);
    }
    qInfo().noquote() << "Config saved: " + path;
}

// The other setters come through here, except setBasePath(). When save() throws, the new value
// stays in memory although the file lacks it. The lock is released between the steps, so the file
// may also receive a change made meanwhile by another thread.
void ConfigService::setValue(const QString &sectionName, const QString &name, Json value)
{
    ensureSection(sectionName);
    {
        std::lock_guard lock(m_dataMutex);
        m_data[key(sectionName)][key(name)] = std::move(value);
    }
    save();
}

// Follows the keys down from the root, as in {"font", "size"}. A missing key or a step into
// something that is not an object gives null, which passes none of the getters' type checks. The
// result is a copy, because node points into m_data and holds only while the lock does.
Json ConfigService::valueAt(const QStringList &path) const
{
    std::lock_guard lock(m_dataMutex);
    const Json *node = &m_data;
    for (const QString &part : path) {
        if (!node->is_object())
            return Json();
        auto it = node->find(key(part));
        if (it == node->end())
            return Json();
        node = &*it;
    }
    return *node;
}

QString ConfigService::getString(const QStringList &path, const QString &fallback) const
{
    const Json value = valueAt(path);
    return value.is_string() ? text(value) : fallback;
}

// Whole numbers count as well: 16 gives 16.0, but the string "16" gives none.
std::optional<double> ConfigService::getNumber(const QStringList &path) const
{
    const Json value = valueAt(path);
    if (!value.is_number())
        return std::nullopt;
    return value.get<double>();
}

std::optional<bool> ConfigService::getBool(const QStringList &path) const
{
    const Json value = valueAt(path);
    if (!value.is_boolean())
        return std::nullopt;
    return value.get<bool>();
}

double ConfigService::getLayoutDouble(const QString &name, double fallback) const
{
    return getNumber({QStringLiteral("layout"), name}).value_or(fallback);
}

std::optional<double> ConfigService::getLayoutDoubleOrNull(const QString &name) const
{
    return getNumber({QStringLiteral("layout"), name});
}

// A missing or mistyped layout switch counts as on, whereas getEditorBool() takes the same case as
// off.
bool ConfigService::getLayoutBool(const QString &name) const
{
    return getBool({QStringLiteral("layout"), name}).value_or(true);
}

bool ConfigService::getEditorBool(const QString &name) const
{
    return getBool({QStringLiteral("editor"), name}).value_or(false);
}

// None stands for a missing id, a value that is not a string, and the stored marker for all
// notebooks; hasLastNotebookId() tells the first case from the marker.
std::optional<QString> ConfigService::lastNotebookId() const
{
    const Json value = valueAt({QStringLiteral("layout"), QStringLiteral("last_notebook_id")});
    if (!value.is_string())
        return std::nullopt;
    const QString id = text(value);
    if (id == QLatin1String(allNotebooksId))
        return std::nullopt;
    return id;
}

bool ConfigService::hasLastNotebookId() const
{
    std::lock_guard lock(m_dataMutex);
    auto layout = m_data.find("layout");
    return layout != m_data.end() && layout->is_object() && layout->contains("last_notebook_id");
}

QString ConfigService::readFontFamilySetting() const
{
    return getString({QStringLiteral("font"), QStringLiteral("family_id")}, QStringLiteral("yahei_consolas"));
}

double ConfigService::readFontSizeSetting() const
{
    return saneFontSize(getNumber({QStringLiteral("font"), QStringLiteral("size")}).value_or(defaultFontSize));
}

// An empty string counts as unset here and for the button colour; readFontFamilySetting() returns
// an empty string as it is.
QString ConfigService::readBackgroundColorSetting() const
{
    const QString value = getString({QStringLiteral("font"), QStringLiteral("background_color")});
    return value.isEmpty() ? QStringLiteral("#F8F8F8") : value;
}

QString ConfigService::readButtonColorSetting() const
{
    const QString value = getString({QStringLiteral("font"), QStringLiteral("button_blue_id")});
    return value.isEmpty() ? QStringLiteral("blue_700") : value;
}

QString ConfigService::readSyncServerUrlSetting() const
{
    return getString({QStringLiteral("sync"), QStringLiteral("server_url")});
}

// The stored credential wins over the file. The file's value still answers when there is no store
// or no entry in it, as after a failed migration. An exception from the store passes to the
// caller.
QString ConfigService::readSyncPasswordSetting() const
{
    if (m_credentials) {
        if (std::optional<QString> stored = m_credentials->read(QString::fromLatin1(syncPasswordKey)))
            return *stored;
    }
    return getString({QStringLiteral("sync"), QStringLiteral("password")});
}

QString ConfigService::readStorageBasePathSetting() const
{
    return getString({QStringLiteral("storage"), QStringLiteral("base_path")});
}

QString ConfigService::readStorageDataDirSetting() const
{
    return getString({QStringLiteral("storage"), QStringLiteral("data_dir")}, QStringLiteral("database"));
}

QString ConfigService::readStorageAttachmentDirSetting() const
{
    return getString({QStringLiteral("storage"), QStringLiteral("attachment_dir")}, QStringLiteral("attachment"));
}

void ConfigService::setLayoutValue(const QString &name, const Json &value)
{
    setValue(QStringLiteral("layout"), name, value);
}

void ConfigService::setLayoutDouble(const QString &name, double value)
{
    setValue(QStringLiteral("layout"), name, Json(value));
}

// No id is saved as the marker for all notebooks, not by removing the key, so that choice stays
// distinct from never having chosen.
void ConfigService::setLastNotebookId(const std::optional<QString> &id)
{
    setValue(QStringLiteral("layout"), QStringLiteral("last_notebook_id"),
             id ? key(*id) : std::string(allNotebooksId));
}

void ConfigService::setEditorValue(const QString &name, bool value)
{
    setValue(QStringLiteral("editor"), name, value);
}

void ConfigService::setSyncServerUrl(const QString &url)
{
    setValue(QStringLiteral("sync"), QStringLiteral("server_url"), key(url));
}

// The store is changed first; if that throws, cfg.json stays as it was. An empty password removes
// the entry.
void ConfigService::setSyncPassword(const QString &password)
{
    if (!m_credentials)
        throw CredentialStoreException(QStringLiteral("无法访问系统凭据存储，同步密码未保存"));
    if (password.isEmpty())
        m_credentials->remove(QString::fromLatin1(syncPasswordKey));
    else
        m_credentials->write(QString::fromLatin1(syncPasswordKey), password);
    // Needed after a removal too: readSyncPasswordSetting() falls back to the file, so a copy left
    // there would bring the old password back.
    setValue(QStringLiteral("sync"), QStringLiteral("password"), "");
}

void ConfigService::setBackgroundColor(const QString &hexColor)
{
    setValue(QStringLiteral("font"), QStringLiteral("background_color"), key(hexColor));
}

void ConfigService::setButtonColorId(const QString &id)
{
    setValue(QStringLiteral("font"), QStringLiteral("button_blue_id"), key(id));
}

// The limited size is what gets saved: 100 is stored as 48.
void ConfigService::setFontSize(double size)
{
    setValue(QStringLiteral("font"), QStringLiteral("size"), Json(saneFontSize(size)));
}

void ConfigService::setFontFamilyId(const QString &familyKey)
{
    setValue(QStringLiteral("font"), QStringLiteral("family_id"), key(familyKey));
}

// Fills the whole storage section before saving, so the file names the data and attachment
// directories beside the new base path. That step also makes sure "storage" is an object, which
// the indexing below relies on.
void ConfigService::setBasePath(const QString &path)
{
    ensureStorageDefaults();
    {
        std::lock_guard lock(m_dataMutex);
        m_data["storage"]["base_path"] = key(path);
    }
    save();
}

// An exception from load() passes to the caller, who then gets no service.
std::unique_ptr<ConfigService> createConfigService(const QString &baseDirectory,
                                                   std::shared_ptr<CredentialStore> credentials)
{
    auto service = std::make_unique<ConfigService>(baseDirectory, std::move(credentials));
    service->load();
    return service;
}
