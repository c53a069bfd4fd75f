/*
 * Runs the tag changes of the home screen as coroutines: each one writes to the store first, then
 * replaces the tag list in memory through reloadTags. A store error becomes a notice and ends the
 * command. Rename and remove go on to reload the notes and rerun the search, but only once the tag
 * list was replaced.
 */
#include "screens/HomeTagCommands.h"

#include "core/Async.h"
#include "screens/HomeController.h"
#include "screens/HomeListLookup.h"
#include "store/DatabaseService.h"

QFuture<std::optional<QString>> HomeTagCommands::create(QString name)
{
    QStringList names;
    for (const Tag &tag : m_home.tags.get())
        names.append(tag.name);
    // Checked against the tag list in memory, so a name missing from it goes on to getOrCreateTag.
    const std::optional<QString> tagName = newEntryName(name, names, QStringLiteral("标签"), m_home.notices());
    if (!tagName)
        co_return std::nullopt;
    QString id;
    try {
        id = co_await inContext(&m_home, m_database.getOrCreateTag(*tagName));
    } catch (...) {
        m_home.notices().reportError(std::current_exception());
        co_return std::nullopt;
    }
    // The tag exists whether or not the list follows.
    co_await inContext(&m_home, reloadTags());
    co_return id;
}

QFuture<void> HomeTagCommands::rename(QString tagId, QString name)
{
    try {
        co_await inContext(&m_home, m_database.renameTag(tagId, name));
    } catch (const UniqueConflictException &) {
        // The store keeps tag names unique.
        m_home.notices().toast(QStringLiteral("名称已存在"), QStringLiteral("标签「") + name.trimmed() + QStringLiteral("」已存在"));
        co_return;
    } catch (...) {
        m_home.notices().reportError(std::current_exception());
        co_return;
    }
    const bool reloaded = co_await inContext(&m_home, reloadTags());
    if (!reloaded)
        co_return;
    co_await inContext(&m_home, m_home.loadNotes());
    m_home.rerunActiveSearch();
}

QFuture<void> HomeTagCommands::remove(QString tagId)
{
    if (isConflictTagId(tagId)) {
        m_home.notices().toast(QStringLiteral("无法删除"), QStringLiteral("「冲突」标签不能删除"));
        co_return;
    }
    try {
        co_await inContext(&m_home, m_database.deleteTag(tagId));
    } catch (...) {
        m_home.notices().reportError(std::current_exception());
        co_return;
    }
    // The id leaves the filter before the search runs again, since a search passes selectedTagIds
    // to the store. An id that is not selected leaves the list as it was.
    QStringList ids = m_home.selectedTagIds.get();
    ids.removeAll(tagId);
    m_home.selectedTagIds.set(ids);
    const bool reloaded = co_await inContext(&m_home, reloadTags());
    if (!reloaded)
        co_return;
    co_await inContext(&m_home, m_home.loadNotes());
    m_home.rerunActiveSearch();
}

QFuture<bool> HomeTagCommands::reloadTags()
{
    try {
        // set runs only after the await succeeded, so a failed load keeps the previous list.
        m_home.tags.set(co_await inContext(&m_home, m_database.getTagsWithCounts()));
    } catch (...) {
        m_home.notices().reportError(std::current_exception());
        co_return false;
    }
    co_return true;
}
