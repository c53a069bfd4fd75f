#pragma once

#include "store/Records.h"

#include <QFuture>
#include <QList>

// What the editor needs of the home screen: its lists, their reload after a save and the
// reopening of its search panel. The home screen side implements it (the editor library must
// not depend on the screens) and registers it as EditorHost.
class EditorHost
{
public:
    virtual ~EditorHost() = default;

    // Reloads the home notes list; the future always finishes without an exception.
    virtual QFuture<void> loadNotes() = 0;
    // Replaces the home tags list (after a save, with the tags and their counts just read).
    virtual void replaceTags(const QList<Tag> &tags) = 0;
    // The home notebooks list, in its order ("移动到笔记本").
    virtual QList<Notebook> notebooks() const = 0;
    // The home tags list.
    virtual QList<Tag> tags() const = 0;
    // When the open note came from the home search: shows the home search panel again (once).
    virtual void reopenSearchIfRequested() = 0;
};
