#pragma once

#include "store/Records.h"

#include <QList>
#include <QString>

#include <algorithm>

// True when a notebook of the list has exactly that id.
inline bool hasNotebook(const QList<Notebook> &notebooks, const QString &id)
{
    return std::any_of(notebooks.begin(), notebooks.end(), [&](const Notebook &notebook) { return notebook.id == id; });
}
