#pragma once

#include <QString>

// The home page's side of the move to the public notes folder.
class PublicStoragePage
{
public:
    virtual ~PublicStoragePage() = default;

    // False once the page has left the screen.
    virtual bool isShown() const = 0;
    // Shows the modal countdown reminder (a tap outside does not close it; the back key is
    // refused while it is up); its confirmation closes it.
    virtual void showStorageReminder(const QString &title, const QString &content, const QString &confirmLabel,
                                     int countdownSeconds) = 0;

    // Set while the system page for all-files access is open.
    bool waitingForAllFilesAccess = false;
};
