/*
 * Forwards the editor's requests to the home controller and its observables.
 */
#include "screens/HomeEditorHost.h"

#include "screens/HomeController.h"

QFuture<void> HomeEditorHost::loadNotes() { return m_home.loadNotes(); }

void HomeEditorHost::replaceTags(const QList<Tag> &tags) { m_home.tags.set(tags); }

QList<Notebook> HomeEditorHost::notebooks() const { return m_home.notebooks.get(); }

QList<Tag> HomeEditorHost::tags() const { return m_home.tags.get(); }

void HomeEditorHost::reopenSearchIfRequested()
{
    // The flag stays set here; consumeReopenSearch is what clears it.
    if (m_home.reopenSearch.get())
        m_home.showSearchPanel();
}
