/*
 * Checks how ConfigService loads, merges, repairs and saves cfg.json, using real files in a
 * temporary directory and an in-memory credential store. A test typically puts bytes on disk,
 * builds a service with loaded(), then compares what the getters return, what the file holds
 * afterwards and what was logged. An ordinary load merges missing defaults into memory and leaves
 * the file as it is; a later setter writes the merged map out. The clock and the rename used by a
 * save are replaced through global hooks, which the fixture clears after each test.
 */
#include "CfgTestSupport.h"

#include "core/AtomicFile.h"
#include "core/ConfigService.h"
#include "store/AppException.h"
#include "store/Clock.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <thread>
#include <vector>

namespace {

using Json = ConfigService::Json;

// The exact bytes expected of a fresh file: key order, two-space indent, 16 as an integer, 0.5 as
// a real, and no newline after the last brace. The tests for new files, failed parses and rejected
// temporary files all compare against it, so a changed default or indent must be changed here too.
const char *const defaultFileText = R"({
  "storage": {
    "base_path": "",
    "data_dir": "database",
    "attachment_dir": "attachment"
  },
  "sync": {
    "server_url": "",
    "password": ""
  },
  "font": {
    "family_id": "yahei_consolas",
    "size": 16,
    "background_color": "#F8F8F8",
    "button_blue_id": "blue_700"
  },
  "layout": {
    "notebook_ratio": 0.55,
    "home_left_width": 280,
    "home_right_width": 320,
    "edit_left_width": 260,
    "edit_right_width": 240,
    "edit_show_outline": true,
    "edit_show_preview": true,
    "edit_show_edit": true,
    "edit_show_tools": true,
    "edit_preview_ratio": 0.5
  },
  "editor": {
    "typewriter_caret_mode": true,
    "keep_ime_on_drawer": true
  }
})";

// A frozen clock makes the name of a set-aside file predictable: cfg.json.bad-1700000000000.
constexpr qint64 fixedNow = 1700000000000;

QByteArray repeatedBytes(const QByteArray &piece, int times)
{
    QByteArray out;
    // Reserves the whole result at once, so the appends need not reallocate: 58000 copies of a
    // 6-byte piece take 348000 bytes.
    out.reserve(piece.size() * times);
    for (int i = 0; i < times; ++i)
        out += piece;
    return out;
}

// A file whose layout section holds arrays nested the given number of levels (two more for the
// file's object and the section).
QByteArray nestedArrays(int levels)
{
    // For example, 2 levels give {"layout": {"x": [[]]}}, which is 4 deep in all.
    return "{\"layout\": {\"x\": " + QByteArray(levels, '[') + QByteArray(levels, ']') + "}}";
}

// Returns the keys in iteration order. The order tests rely on Json iterating in insertion order;
// with sorted keys, "layout" would come before "zeta" and they would fail.
std::vector<std::string> keysOf(const Json &object)
{
    std::vector<std::string> keys;
    for (const auto &item : object.items())
        keys.push_back(item.key());
    return keys;
}

// Gives each test its own directory and its own credential store, so no cfg.json, temporary file
// or secret carries over from one test to the next.
class ConfigServiceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        setNowSourceForTesting([] { return fixedNow; });
    }
    // Both hooks are global, so one left in place would change the tests that run after this one.
    // GoogleTest calls this even when an ASSERT ended the test body early, so a test that injects
    // a failing rename need not clean up on every path.
    void TearDown() override
    {
        setNowSourceForTesting({});
        setRenameFunctionForTesting({});
    }

    QString cfgPath() const { return dir.filePath(QStringLiteral("cfg.json")); }
    // Must be the same name a save writes to before its rename; several tests plant a file or a
    // directory here to disturb the save or the recovery.
    QString tmpPath() const { return cfgPath() + QStringLiteral(".tmp"); }
    // Directories are listed too, because one test puts a directory in the place of cfg.json and
    // must notice if that was moved aside.
    QStringList badCopies() const
    {
        return QDir(dir.path()).entryList({QStringLiteral("cfg.json.bad-*")}, QDir::Files | QDir::Dirs);
    }
    // Parsing throws on damaged text, so a half-written file fails the calling test instead of
    // giving an empty value.
    Json fileJson() const { return Json::parse(readBytes(cfgPath()).toStdString()); }

    // Builds and loads a new service over the same directory and store. Calling it again acts like
    // a restart of the program: only the file and the stored secrets survive.
    std::unique_ptr<ConfigService> loaded()
    {
        return createConfigService(dir.path(), store);
    }

    QTemporaryDir dir;
    // Shared with the service, so a test can inspect the secrets or switch on failures after the
    // service has been built.
    std::shared_ptr<MemoryCredentialStore> store = std::make_shared<MemoryCredentialStore>();
};

// The directory starts empty, so this load takes the path that creates the file. The log capture
// is opened first because both messages are logged during the load.
TEST_F(ConfigServiceTest, NewFileIsTheDefaultsByteForByte)
{
    LogCapture log;
    auto config = loaded();
    EXPECT_EQ(readBytes(cfgPath()), QByteArray(defaultFileText));
    EXPECT_TRUE(config->isLoaded());
    EXPECT_TRUE(log.anyContains(QStringLiteral("Created default cfg.json: ") + cfgPath()));
    EXPECT_TRUE(log.anyContains(QStringLiteral("Config loaded: ") + cfgPath()));
    EXPECT_FALSE(QFileInfo::exists(tmpPath()));
}

TEST_F(ConfigServiceTest, DefaultConfigIsAFreshCopy)
{
    // The change is made one level down, in a section, so a copy that still shared its sections
    // with the defaults would show up as 99 in the next call.
    Json a = ConfigService::defaultConfig();
    a["font"]["size"] = 99;
    EXPECT_EQ(ConfigService::defaultConfig()["font"]["size"], 16);
}

// One input file and what loading it must lead to. check may be empty; when set, it runs on the
// loaded service after the checks on the files, whether or not the parse failed.
struct LoadCase
{
    const char *name;
    QByteArray content;
    bool parseFailure;  // kept aside as cfg.json.bad-<ms> and rewritten with the defaults
    std::function<void(ConfigService &)> check;
};

// Each case runs with a new fixture object and so a new directory, which lets the test expect
// exactly one set-aside file.
class ConfigLoadTest : public ConfigServiceTest, public ::testing::WithParamInterface<LoadCase>
{
};

TEST_P(ConfigLoadTest, Loads)
{
    const LoadCase &c = GetParam();
    writeBytes(cfgPath(), c.content);
    LogCapture log;
    auto config = loaded();
    // Even a file that cannot be parsed must end in a loaded service, because the defaults take
    // its place.
    ASSERT_TRUE(config->isLoaded());
    if (c.parseFailure) {
        EXPECT_EQ(readBytes(cfgPath()), QByteArray(defaultFileText));
        const QStringList bad = badCopies();
        // Exactly one copy, named after the frozen clock, must exist and hold the original bytes,
        // so the user can still get the old settings back.
        ASSERT_EQ(bad, QStringList{QStringLiteral("cfg.json.bad-%1").arg(fixedNow)});
        EXPECT_EQ(readBytes(dir.filePath(bad.front())), c.content);
        EXPECT_TRUE(log.anyContains(QStringLiteral("cfg.json load failed, rewriting defaults: ")));
        // The damaged file's text never reaches the log.
        for (const QString &line : log.lines())
            EXPECT_FALSE(line.contains(QStringLiteral("hunter2"))) << line.toStdString();
    } else {
        EXPECT_EQ(readBytes(cfgPath()), c.content) << "the merged map is not written back at load";
        EXPECT_TRUE(badCopies().isEmpty());
    }
    if (c.check)
        c.check(*config);
}

// The nesting cases sit on both sides of the cap: maxNestingDepth - 2 arrays plus the two
// enclosing objects reach it exactly and load, one more array is refused. 1e400 and the 400-digit
// integer are too large for a double and count as parse failures. The last argument turns the case
// names into test names, so they must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Files, ConfigLoadTest,
    ::testing::Values(
        LoadCase{"EmptyList", "[]", true, {}},
        LoadCase{"NumberOutOfRange", R"({"font": {"size": 1e400}})", true, {}},
        LoadCase{"NegativeNumberOutOfRange", R"({"layout": {"home_left_width": -1e400}})", true, {}},
        LoadCase{"IntegerOf400Digits", "{\"layout\": {\"x\": " + QByteArray(400, '7') + "}}", true, {}},
        LoadCase{"ArraysNestedPastTheCap", nestedArrays(58000), true, {}},
        LoadCase{"ObjectsNestedPastTheCap",
                 "{\"zeta\": " + repeatedBytes("{\"a\": ", 58000) + "1" + QByteArray(58001, '}'), true, {}},
        LoadCase{"OneLevelPastTheCap", nestedArrays(ConfigService::maxNestingDepth - 1), true, {}},
        LoadCase{"NestedAtTheCap", nestedArrays(ConfigService::maxNestingDepth - 2), false,
                 [](ConfigService &c) { EXPECT_TRUE(c.section(QStringLiteral("layout"))["x"].is_array()); }},
        LoadCase{"BracketsInStringsDoNotCount",
                 "{\"layout\": {\"x\": \"\\\"" + QByteArray(60000, '[') + "\"}}", false,
                 [](ConfigService &c) {
                     // One escaped quote plus 60000 brackets. The quote comes first so that a
                     // depth count which took it for the end of the string would go on to count
                     // the brackets and refuse the file.
                     EXPECT_EQ(c.getString({QStringLiteral("layout"), QStringLiteral("x")}).size(), 60001);
                 }},
        LoadCase{"Number", "42", true, {}},
        LoadCase{"EmptyFile", "", true, {}},
        LoadCase{"TruncatedJson", R"({"sync": {"password": "hunter2")", true,
                 [](ConfigService &c) { EXPECT_EQ(c.readSyncPasswordSetting(), QString()); }},
        LoadCase{"InvalidLiteral", R"({"sync": hunter2})", true, {}},
        LoadCase{"Utf8Bom", "\xEF\xBB\xBF{\"font\": {\"size\": 20}}", false,
                 [](ConfigService &c) { EXPECT_EQ(c.readFontSizeSetting(), 20); }},
        LoadCase{"SectionOfWrongType", R"({"font": 5})", false,
                 [](ConfigService &c) {
                     // font comes first because the file already has that key, although its value
                     // 5 is replaced by the default section; the other sections follow in default
                     // order. Comparing the dumps checks the order as well as the values.
                     const Json defaults = ConfigService::defaultConfig();
                     Json expected = Json::object();
                     expected["font"] = defaults["font"];
                     for (const char *section : {"storage", "sync", "layout", "editor"})
                         expected[section] = defaults[section];
                     EXPECT_EQ(c.data().dump(), expected.dump());
                 }},
        LoadCase{"MissingKey", R"({"layout": {"home_left_width": 300}})", false,
                 [](ConfigService &c) {
                     // The fallback of -1 can be told apart from the default, so 0.5 proves that
                     // the missing key was merged in and not made up by the getter.
                     EXPECT_EQ(c.getLayoutDouble(QStringLiteral("edit_preview_ratio"), -1), 0.5);
                     EXPECT_EQ(c.getLayoutDouble(QStringLiteral("home_left_width"), -1), 300);
                 }},
        LoadCase{"KnownKeyOfWrongTypeKept", R"({"font": {"size": "18"}})", false,
                 [](ConfigService &c) {
                     // The typed read falls back to 16, but the map keeps the string "18", so a
                     // later save does not destroy what the user wrote.
                     EXPECT_EQ(c.readFontSizeSetting(), 16);
                     EXPECT_EQ(c.section(QStringLiteral("font"))["size"], "18");
                 }},
        LoadCase{"UnknownKeysKeepTheirOrder",
                 R"({"zeta": {"x": 1}, "layout": {"custom": "k", "home_left_width": 300}})", false,
                 [](ConfigService &c) {
                     const Json data = c.data();
                     // Keys from the file come first in their own order, then the missing defaults
                     // in theirs. Inside layout the same rule puts custom and home_left_width
                     // before notebook_ratio.
                     EXPECT_EQ(keysOf(data),
                               (std::vector<std::string>{"zeta", "layout", "storage", "sync", "font", "editor"}));
                     const std::vector<std::string> layout = keysOf(data["layout"]);
                     ASSERT_GE(layout.size(), 3u);
                     EXPECT_EQ(layout[0], "custom");
                     EXPECT_EQ(layout[1], "home_left_width");
                     EXPECT_EQ(layout[2], "notebook_ratio");
                     EXPECT_EQ(data["zeta"]["x"], 1);
                 }}),
    [](const ::testing::TestParamInfo<LoadCase> &info) { return std::string(info.param.name); });

TEST_F(ConfigServiceTest, MergedKeysAndUnknownSectionsAreWrittenBackInOrder)
{
    writeBytes(cfgPath(), R"({"zeta": {"x": 1}, "layout": {"custom": "k", "home_left_width": 300}})");
    auto config = loaded();
    // Loading leaves the file alone, so a setter is needed to bring the merged map to disk. It
    // changes one value, yet the whole map is written.
    config->setSyncServerUrl(QStringLiteral("http://host"));
    const Json onDisk = fileJson();
    EXPECT_EQ(keysOf(onDisk), (std::vector<std::string>{"zeta", "layout", "storage", "sync", "font", "editor"}));
    EXPECT_EQ(onDisk["layout"]["edit_preview_ratio"], 0.5);
    EXPECT_EQ(onDisk["layout"]["custom"], "k");
    EXPECT_EQ(onDisk["sync"]["server_url"], "http://host");
}

TEST_F(ConfigServiceTest, IntegersStayIntegersAndSettersWriteReals)
{
    writeBytes(cfgPath(), R"({"font": {"size": 16.0}, "layout": {"home_left_width": 300}})");
    auto config = loaded();
    // The setter takes a double, so 250 is stored as a real and written as 250.0.
    config->setLayoutDouble(QStringLiteral("edit_left_width"), 250);
    const QByteArray text = readBytes(cfgPath());
    EXPECT_TRUE(text.contains("\"size\": 16.0")) << text.constData();
    // The comma is part of the check: it rules out 300.0, which would mean that an untouched
    // integer had been turned into a real.
    EXPECT_TRUE(text.contains("\"home_left_width\": 300,")) << text.constData();
    EXPECT_TRUE(text.contains("\"edit_left_width\": 250.0")) << text.constData();
    EXPECT_TRUE(text.contains("\"home_right_width\": 320,")) << text.constData();
    EXPECT_EQ(config->readFontSizeSetting(), 16);
}

// Separates two questions: whether the key is there at all, and which notebook it names.
// "__ALL__", null and a number are present but name none, so a caller can tell a stored choice of
// all notebooks from no choice yet.
TEST_F(ConfigServiceTest, LastNotebookIdCases)
{
    struct Case
    {
        const char *value;  // JSON text of the value, or null for a missing key
        bool present;
        std::optional<QString> id;
    };
    const Case cases[] = {
        {nullptr, false, std::nullopt},
        {R"("__ALL__")", true, std::nullopt},
        {"null", true, std::nullopt},
        {"5", true, std::nullopt},
        {R"("0123456789abcdef")", true, QStringLiteral("0123456789abcdef")},
    };
    for (const Case &c : cases) {
        // A null value leaves the key out entirely, while the text "null" writes a JSON null; the
        // two differ in hasLastNotebookId().
        const QByteArray content = c.value ? QByteArray(R"({"layout": {"last_notebook_id": )") + c.value + "}}"
                                           : QByteArray(R"({"layout": {}})");
        writeBytes(cfgPath(), content);
        auto config = loaded();
        SCOPED_TRACE(content.toStdString());
        EXPECT_EQ(config->hasLastNotebookId(), c.present);
        EXPECT_EQ(config->lastNotebookId(), c.id);
    }
    auto config = loaded();
    // No id is saved as the marker "__ALL__", not by removing the key, so it still counts as
    // present after the next load.
    config->setLastNotebookId(std::nullopt);
    EXPECT_EQ(fileJson()["layout"]["last_notebook_id"], "__ALL__");
    config->setLastNotebookId(QStringLiteral("00000000000000aa"));
    EXPECT_EQ(fileJson()["layout"]["last_notebook_id"], "00000000000000aa");
}

TEST_F(ConfigServiceTest, TypedReadsGiveTheirFallbacks)
{
    // Each value here has the wrong type or is empty. Keys left out, such as keep_ime_on_drawer,
    // are filled from the defaults by the merge, so they do not test the fallback of a getter.
    writeBytes(cfgPath(), R"({"layout": {"edit_show_tools": "no", "home_left_width": true},
        "editor": {"typewriter_caret_mode": 1}, "font": {"family_id": "", "background_color": "",
        "button_blue_id": ""}, "sync": {"server_url": 7}})");
    auto config = loaded();
    // The layout and editor getters differ on a value that is not a boolean: layout gives true,
    // editor gives false, even though the default of typewriter_caret_mode is true.
    EXPECT_TRUE(config->getLayoutBool(QStringLiteral("edit_show_tools")));
    EXPECT_TRUE(config->getLayoutBool(QStringLiteral("missing")));
    EXPECT_EQ(config->getLayoutDouble(QStringLiteral("home_left_width"), 1.5), 1.5);
    EXPECT_EQ(config->getLayoutDoubleOrNull(QStringLiteral("home_left_width")), std::nullopt);
    EXPECT_FALSE(config->getEditorBool(QStringLiteral("typewriter_caret_mode")));
    EXPECT_TRUE(config->getEditorBool(QStringLiteral("keep_ime_on_drawer")));
    // An empty font family is kept as a valid setting, while an empty colour falls back to its
    // default.
    EXPECT_EQ(config->readFontFamilySetting(), QString());
    EXPECT_EQ(config->readBackgroundColorSetting(), QStringLiteral("#F8F8F8"));
    EXPECT_EQ(config->readButtonColorSetting(), QStringLiteral("blue_700"));
    EXPECT_EQ(config->readSyncServerUrlSetting(), QString());
    // A path through a value that is not an object gives the fallback.
    EXPECT_EQ(config->getString({QStringLiteral("font"), QStringLiteral("family_id"), QStringLiteral("x")},
                                QStringLiteral("fb")),
              QStringLiteral("fb"));
    // The same 7 that reads as an empty string above is still in the map and can be read as a
    // number.
    EXPECT_EQ(config->getNumber({QStringLiteral("sync"), QStringLiteral("server_url")}), 7);
}

TEST_F(ConfigServiceTest, FontSizeIsClampedAtLoadAndAtSet)
{
    struct Case
    {
        double set;
        double stored;
    };
    const double inf = std::numeric_limits<double>::infinity();
    // Finite sizes are limited to 8 to 48, so 100 becomes 48 and -5 becomes 8. NaN and both
    // infinities have no sensible nearest size and become the default 16; JSON could not hold them
    // either.
    const Case cases[] = {{20.5, 20.5}, {100, 48}, {2, 8}, {-5, 8}, {std::nan(""), 16}, {inf, 16}, {-inf, 16}};
    auto config = loaded();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.set);
        config->setFontSize(c.set);
        EXPECT_EQ(fileJson()["font"]["size"].get<double>(), c.stored);
        EXPECT_EQ(config->readFontSizeSetting(), c.stored);
    }
    for (const char *text : {"100", "1", "-3"}) {
        writeBytes(cfgPath(), QByteArray(R"({"font": {"size": )") + text + "}}");
        // 100 is over the upper limit and gives 48; 1 and -3 are under the lower one and give 8.
        const double expected = QByteArray(text).toDouble() > 48 ? 48 : 8;
        EXPECT_EQ(loaded()->readFontSizeSetting(), expected) << text;
    }
}

TEST_F(ConfigServiceTest, WritesBeforeLoadStayInMemory)
{
    // Built directly rather than through loaded(), because load() must not have run. A save at
    // this point would put defaults over a file that had not been read yet.
    ConfigService config(dir.path(), store);
    config.setSyncServerUrl(QStringLiteral("http://early"));
    EXPECT_FALSE(QFileInfo::exists(cfgPath()));
    EXPECT_EQ(config.readSyncServerUrlSetting(), QStringLiteral("http://early"));
}

TEST_F(ConfigServiceTest, SetBasePathAddsMissingStorageKeys)
{
    writeBytes(cfgPath(), R"({"storage": {"data_dir": "db"}})");
    auto config = loaded();
    config->setBasePath(QStringLiteral("/data/notes"));
    const Json storage = fileJson()["storage"];
    // data_dir stays first because the file had it; the two missing keys are added after it in
    // default order.
    EXPECT_EQ(keysOf(storage), (std::vector<std::string>{"data_dir", "base_path", "attachment_dir"}));
    EXPECT_EQ(storage["base_path"], "/data/notes");
    EXPECT_EQ(storage["data_dir"], "db");
    EXPECT_EQ(config->readStorageDataDirSetting(), QStringLiteral("db"));
    EXPECT_EQ(config->readStorageAttachmentDirSetting(), QStringLiteral("attachment"));
}

// A rename that fails after the temporary file was written must leave the old file whole.
TEST_F(ConfigServiceTest, FailedRenameKeepsTheOldFile)
{
    auto config = loaded();
    config->setSyncServerUrl(QStringLiteral("http://old"));
    const QByteArray before = readBytes(cfgPath());

    // Makes only the last step of a save fail: the new text is already in the temporary file when
    // the rename is refused.
    setRenameFunctionForTesting([](const QString &, const QString &, QString *error) {
        *error = QStringLiteral("injected rename failure");
        return false;
    });
    LogCapture log;
    EXPECT_THROW(config->setSyncServerUrl(QStringLiteral("http://new")), StorageException);
    EXPECT_EQ(readBytes(cfgPath()), before);
    // The setter changes the map before it saves and does not undo the change when the save
    // throws. A caller that catches the exception therefore still reads the new value.
    EXPECT_EQ(config->readSyncServerUrlSetting(), QStringLiteral("http://new")) << "memory keeps the change";
    EXPECT_TRUE(log.anyContains(QStringLiteral("injected rename failure")));

    setRenameFunctionForTesting({});
    // Saving an unrelated setting also writes the URL left over from the failed save, because each
    // save writes the whole map.
    config->setEditorValue(QStringLiteral("keep_ime_on_drawer"), false);
    EXPECT_EQ(fileJson()["sync"]["server_url"], "http://new");
    EXPECT_FALSE(QFileInfo::exists(tmpPath()));
}

TEST_F(ConfigServiceTest, UnwritableTemporaryFileKeepsTheOldFile)
{
    auto config = loaded();
    const QByteArray before = readBytes(cfgPath());
    // A directory under the temporary name makes opening that file for writing fail, so this save
    // stops before the rename.
    ASSERT_TRUE(QDir().mkdir(tmpPath()));
    EXPECT_THROW(config->setFontFamilyId(QStringLiteral("system")), StorageException);
    EXPECT_EQ(readBytes(cfgPath()), before);
}

TEST_F(ConfigServiceTest, LeftoverTemporaryFileIsNotReadWhenTheFileExists)
{
    writeBytes(cfgPath(), R"({"sync": {"server_url": "http://real"}})");
    writeBytes(tmpPath(), R"({"sync": {"server_url": "http://stale"}})");
    auto config = loaded();
    EXPECT_EQ(config->readSyncServerUrlSetting(), QStringLiteral("http://real"));
    // The next save writes over the stale temporary file and renames it away, so nothing of it is
    // left.
    config->setFontSize(18);
    EXPECT_FALSE(QFileInfo::exists(tmpPath()));
    EXPECT_EQ(fileJson()["sync"]["server_url"], "http://real");
}

// With cfg.json gone, a complete temporary file holds the last saved state and is taken over. It
// must pass the same tests as a normal file: a whole JSON object, with numbers in range and
// nesting within the cap. Otherwise the defaults are written.
TEST_F(ConfigServiceTest, MissingFileIsRecoveredFromACompleteTemporaryFile)
{
    struct Case
    {
        const char *name;
        QByteArray temp;
        QString expectedUrl;
    };
    const Case cases[] = {
        {"complete", R"({"sync": {"server_url": "http://saved"}})", QStringLiteral("http://saved")},
        {"truncated", R"({"sync": {"server_url": "http://sa)", QString()},
        {"not an object", "[1]", QString()},
        {"number out of range", R"({"sync": {"server_url": "http://saved"}, "font": {"size": 1e400}})", QString()},
        {"nested past the cap", nestedArrays(58000), QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The previous case left a cfg.json behind, and while that exists the temporary file is
        // not consulted.
        QFile::remove(cfgPath());
        writeBytes(tmpPath(), c.temp);
        auto config = loaded();
        EXPECT_EQ(config->readSyncServerUrlSetting(), c.expectedUrl);
        EXPECT_TRUE(QFileInfo(cfgPath()).isFile());
        if (!c.expectedUrl.isEmpty()) {
            // A successful recovery uses up the temporary file.
            EXPECT_FALSE(QFileInfo::exists(tmpPath()));
        } else {
            EXPECT_EQ(readBytes(cfgPath()), QByteArray(defaultFileText));
        }
        QFile::remove(tmpPath());
    }
}

// A cfg.json that exists but cannot be read is never replaced, not even by later setters.
TEST_F(ConfigServiceTest, ReadErrorNeverOverwritesTheFile)
{
    // A directory named cfg.json exists but cannot be read as a file, which separates a read error
    // from a parse error. The file inside it shows at the end whether the directory was left
    // untouched.
    ASSERT_TRUE(QDir().mkdir(cfgPath()));
    writeBytes(cfgPath() + QStringLiteral("/inside"), "keep");
    LogCapture log;
    auto config = loaded();
    EXPECT_TRUE(config->isLoaded());
    EXPECT_EQ(config->readFontSizeSetting(), 16);
    EXPECT_TRUE(log.anyContains(QStringLiteral("cfg.json load failed")));
    // The service runs on defaults here, so a save would replace settings it never managed to
    // read; the setter must throw instead.
    EXPECT_THROW(config->setFontSize(20), StorageException);
    EXPECT_TRUE(QFileInfo(cfgPath()).isDir());
    EXPECT_EQ(readBytes(cfgPath() + QStringLiteral("/inside")), QByteArray("keep"));
    EXPECT_TRUE(badCopies().isEmpty());
}

// The frozen clock gives both files the same timestamp, so the second needs a different name or it
// would replace the first. The order of the names is not checked, only that both contents survive.
TEST_F(ConfigServiceTest, TwoUnparsableFilesInTheSameMillisecondAreBothKept)
{
    writeBytes(cfgPath(), "first");
    loaded();
    writeBytes(cfgPath(), "second");
    loaded();
    const QStringList bad = badCopies();
    ASSERT_EQ(bad.size(), 2);
    QList<QByteArray> contents;
    for (const QString &name : bad)
        contents.append(readBytes(dir.filePath(name)));
    EXPECT_TRUE(contents.contains("first"));
    EXPECT_TRUE(contents.contains("second"));
}

// Saves from several threads never share the temporary file, and the last state wins on disk.
TEST_F(ConfigServiceTest, ConcurrentSavesAreSerialised)
{
    // Six threads share one service and each writes its own key 15 times, 90 saves in all. Saves
    // that shared the temporary file could fail or mix their text.
    auto config = loaded();
    constexpr int threads = 6;
    constexpr int rounds = 15;
    std::atomic<int> failures = 0;
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            for (int r = 0; r < rounds; ++r) {
                // An exception that leaves a thread function ends the whole program, so failures
                // are counted here and checked after the join.
                try {
                    config->setLayoutDouble(QStringLiteral("key_%1").arg(t), r);
                } catch (...) {
                    ++failures;
                }
            }
        });
    }
    for (std::thread &w : workers)
        w.join();
    EXPECT_EQ(failures.load(), 0);
    const Json onDisk = fileJson();
    for (int t = 0; t < threads; ++t)
        EXPECT_EQ(onDisk["layout"]["key_" + std::to_string(t)], rounds - 1);
    EXPECT_EQ(onDisk, config->data());
}

// ---- sync password

// A save writes the map as loaded, indented; however the file nests, what a save writes stays
// within a fixed multiple of what was read (an indented line per value, at most the cap deep).
TEST_F(ConfigServiceTest, SaveWritesAtMostAFixedMultipleOfWhatWasLoaded)
{
    struct Case
    {
        const char *name;
        QByteArray content;
        bool setAside;
    };
    // The cases are built from the constant, so they stay at the limit when it changes: cap - 2
    // arrays lie inside two objects, and cap - 1 inner objects lie inside one.
    const int cap = ConfigService::maxNestingDepth;
    const Case cases[] = {
        // 16 KB nested 8,000 deep: indenting it would write over 100 MB.
        {"nested 8,000 deep", nestedArrays(8000), true},
        {"values at the cap",
         "{\"layout\": {\"x\": " + QByteArray(cap - 2, '[') + repeatedBytes("1,", 5000) + "1" + QByteArray(cap - 2, ']')
             + "}}",
         false},
        {"objects at the cap",
         "{\"zeta\": " + repeatedBytes("{\"a\": 1, \"b\": ", cap - 1) + "1" + QByteArray(cap, '}'), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Removes copies set aside by an earlier case, so the count below belongs to this case
        // alone.
        for (const QString &bad : badCopies())
            QFile::remove(dir.filePath(bad));
        writeBytes(cfgPath(), c.content);
        auto config = loaded();
        EXPECT_EQ(badCopies().size(), c.setAside ? 1 : 0);
        // Any setter would do; it is called to make the service write the whole map.
        config->setFontSize(18);
        // A small file is filled up with the defaults before it is written, so the bound is based
        // on the size of the default file when that is larger.
        const qint64 loadedSize = std::max<qint64>(c.content.size(), qstrlen(defaultFileText));
        const qint64 written = QFileInfo(cfgPath()).size();
        EXPECT_LE(written, loadedSize * (cap + 2)) << "loaded " << c.content.size();
        EXPECT_EQ(fileJson()["font"]["size"], 18.0);
    }
}

TEST_F(ConfigServiceTest, PasswordGoesToTheCredentialStoreOnly)
{
    auto config = loaded();
    LogCapture log;
    config->setSyncPassword(QStringLiteral("s3cret-pw"));
    // The secret goes to the store, while the password key in the file stays as an empty string.
    EXPECT_EQ(store->secrets.value(QString::fromLatin1(ConfigService::syncPasswordKey)), QStringLiteral("s3cret-pw"));
    EXPECT_EQ(fileJson()["sync"]["password"], "");
    EXPECT_FALSE(readBytes(cfgPath()).contains("s3cret-pw"));
    EXPECT_EQ(config->readSyncPasswordSetting(), QStringLiteral("s3cret-pw"));

    // An empty password removes the entry from the store; an empty secret left behind would fail
    // the isEmpty check.
    config->setSyncPassword(QString());
    EXPECT_TRUE(store->secrets.isEmpty());
    EXPECT_EQ(config->readSyncPasswordSetting(), QString());
    EXPECT_FALSE(log.anyContains(QStringLiteral("s3cret-pw")));
}

TEST_F(ConfigServiceTest, LegacyPasswordMovesToTheStoreAtLoad)
{
    struct Case
    {
        const char *name;
        std::optional<QString> alreadyStored;
        bool storeFails;
        QString storedAfter;  // empty: nothing stored
        bool blankedInFile;
    };
    // When the store already holds a password it wins, and the copy in the file is only blanked.
    // When the store fails, the file keeps its password, since blanking it would lose the only
    // copy.
    const Case cases[] = {
        {"store empty", std::nullopt, false, QStringLiteral("legacy-pw"), true},
        {"store holds a newer one", QStringLiteral("newer-pw"), false, QStringLiteral("newer-pw"), true},
        {"store fails", std::nullopt, true, QString(), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // loaded() hands this member to the service, so replacing it first gives each case a store
        // of its own.
        store = std::make_shared<MemoryCredentialStore>();
        if (c.alreadyStored)
            store->secrets[QString::fromLatin1(ConfigService::syncPasswordKey)] = *c.alreadyStored;
        store->failReads = store->failWrites = c.storeFails;
        writeBytes(cfgPath(), R"({"sync": {"server_url": "http://s", "password": "legacy-pw"}})");
        LogCapture log;
        auto config = loaded();
        EXPECT_EQ(store->secrets.value(QString::fromLatin1(ConfigService::syncPasswordKey)), c.storedAfter);
        EXPECT_EQ(fileJson()["sync"]["password"], c.blankedInFile ? "" : "legacy-pw");
        if (!c.storeFails) {
            EXPECT_EQ(config->readSyncPasswordSetting(), c.storedAfter);
        } else {
            // The failure is passed on, not hidden behind the password that is still in the file.
            EXPECT_THROW(config->readSyncPasswordSetting(), CredentialStoreException);
        }
        EXPECT_FALSE(log.anyContains(QStringLiteral("legacy-pw")));
        EXPECT_FALSE(log.anyContains(QStringLiteral("newer-pw")));
    }
}

TEST_F(ConfigServiceTest, PasswordStoreFailureReachesTheCallerAndNothingIsWritten)
{
    auto config = loaded();
    config->setSyncServerUrl(QStringLiteral("http://s"));
    const QByteArray before = readBytes(cfgPath());
    store->failWrites = true;
    LogCapture log;
    EXPECT_THROW(config->setSyncPassword(QStringLiteral("pw-123")), CredentialStoreException);
    // The file must be identical after a failed store write, so the password cannot end up there
    // as a substitute.
    EXPECT_EQ(readBytes(cfgPath()), before);
    EXPECT_FALSE(log.anyContains(QStringLiteral("pw-123")));

    // Built without a store: setting a password must then throw as well, and not fall back to the
    // file.
    ConfigService noStore(dir.path());
    noStore.load();
    EXPECT_THROW(noStore.setSyncPassword(QStringLiteral("pw-123")), CredentialStoreException);
    EXPECT_FALSE(readBytes(cfgPath()).contains("pw-123"));
}

TEST_F(ConfigServiceTest, FilePasswordIsUsedWhenTheStoreHoldsNone)
{
    writeBytes(cfgPath(), R"({"sync": {"password": "from-file"}})");
    // With no store the password cannot be moved at load, so the value from the file is what the
    // getter returns.
    ConfigService withoutStore(dir.path());
    withoutStore.load();
    EXPECT_EQ(withoutStore.readSyncPasswordSetting(), QStringLiteral("from-file"));
}

} // namespace
