#pragma once

#include "screens/HomeNotices.h"
#include "store/Records.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <optional>

// True when a notebook of the list has exactly that id.
inline bool hasNotebook(const QList<Notebook> &notebooks, const QString &id)
{
    return std::any_of(notebooks.begin(), notebooks.end(), [&](const Notebook &notebook) { return notebook.id == id; });
}

// The trimmed name for a new entry: none when it is blank, or when an entry of taken has exactly
// that name, which the toast "名称已存在" says ("<kind>「name」已存在").
inline std::optional<QString> newEntryName(const QString &name, const QStringList &taken, const QString &kind,
                                           const HomeNotices &notices)
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    if (taken.contains(trimmed)) {
        notices.toast(QStringLiteral("名称已存在"), kind + QStringLiteral("「") + trimmed + QStringLiteral("」已存在"));
        return std::nullopt;
    }
    return trimmed;
}
