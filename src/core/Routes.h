#pragma once

// Route names and the editor route's arguments. Header only (Qt Core), so controllers can build
// route arguments without linking the widgets.

#include "store/Records.h"

#include <QMetaType>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <optional>

namespace Routes {
inline const QString home = QStringLiteral("/");
inline const QString diaryEdit = QStringLiteral("/diary/edit");
inline const QString settings = QStringLiteral("/settings");
} // namespace Routes

// Arguments of "/diary/edit", carried as a map with the keys id, initialDiary, isNew, lineIndex,
// query and fromHomeSearch; absent optionals are left out of the map.
struct EditRouteArgs
{
    std::optional<QString> id;
    std::optional<Note> initialDiary;
    bool isNew = false;
    std::optional<int> lineIndex;
    std::optional<QString> query;
    bool fromHomeSearch = false;

    // Without an id and an initial note the editor has nothing to open.
    bool hasNote() const { return id.has_value() || initialDiary.has_value(); }

    QVariantMap toMap() const
    {
        QVariantMap map;
        if (id)
            map.insert(QStringLiteral("id"), *id);
        if (initialDiary)
            map.insert(QStringLiteral("initialDiary"), QVariant::fromValue(*initialDiary));
        map.insert(QStringLiteral("isNew"), isNew);
        if (lineIndex)
            map.insert(QStringLiteral("lineIndex"), *lineIndex);
        if (query)
            map.insert(QStringLiteral("query"), *query);
        map.insert(QStringLiteral("fromHomeSearch"), fromHomeSearch);
        return map;
    }

    // Values of the wrong type read as absent (or false).
    static EditRouteArgs fromMap(const QVariantMap &map)
    {
        EditRouteArgs args;
        const auto text = [&](const char *key) -> std::optional<QString> {
            const QVariant v = map.value(QString::fromLatin1(key));
            if (v.typeId() != QMetaType::QString)
                return std::nullopt;
            return v.toString();
        };
        const auto flag = [&](const char *key) {
            const QVariant v = map.value(QString::fromLatin1(key));
            return v.typeId() == QMetaType::Bool && v.toBool();
        };
        args.id = text("id");
        const QVariant note = map.value(QStringLiteral("initialDiary"));
        if (note.metaType() == QMetaType::fromType<Note>())
            args.initialDiary = note.value<Note>();
        args.isNew = flag("isNew");
        const QVariant line = map.value(QStringLiteral("lineIndex"));
        if (line.typeId() == QMetaType::Int || line.typeId() == QMetaType::LongLong)
            args.lineIndex = line.toInt();
        args.query = text("query");
        args.fromHomeSearch = flag("fromHomeSearch");
        return args;
    }

    bool operator==(const EditRouteArgs &) const = default;
};

// Opens pages by route name; the root application registers one in the service registry.
class Navigator
{
public:
    virtual ~Navigator() = default;
    // Opens the route with its arguments; false when it is the current route already or unknown.
    virtual bool pushNamed(const QString &route, const QVariantMap &arguments = {}) = 0;
    // Leaves the current page (the home page stays).
    virtual void pop() = 0;
    virtual QString currentRoute() const = 0;
};
