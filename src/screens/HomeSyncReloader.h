#pragma once

#include "screens/HomeController.h"
#include "sync/HomeListsReloader.h"

// The home lists as the sync run reloads them at its end.
class HomeSyncReloader : public HomeListsReloader
{
public:
    explicit HomeSyncReloader(HomeController &home) : m_home(home) {}
    QFuture<void> reloadLists() override { return m_home.reloadLists(); }

private:
    HomeController &m_home;
};
