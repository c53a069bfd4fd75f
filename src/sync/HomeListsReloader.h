#pragma once

#include <QFuture>

// What a sync run reloads when it ends: the home screen's notebook, note and tag lists.
// The home controller implements it and hands itself to the sync service.
class HomeListsReloader
{
public:
    virtual ~HomeListsReloader() = default;
    virtual QFuture<void> reloadLists() = 0;
};
