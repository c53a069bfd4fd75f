#pragma once

#include "editor/EditorHost.h"

class HomeController;

// The home screen as the editor sees it: its lists, their reload and the search reopening.
class HomeEditorHost : public EditorHost
{
public:
    explicit HomeEditorHost(HomeController &home) : m_home(home) {}

    QFuture<void> loadNotes() override;
    void replaceTags(const QList<Tag> &tags) override;
    QList<Notebook> notebooks() const override;
    QList<Tag> tags() const override;
    void reopenSearchIfRequested() override;

private:
    HomeController &m_home;
};
