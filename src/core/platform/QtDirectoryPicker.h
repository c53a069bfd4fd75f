#pragma once

#include "core/DirectoryPicker.h"

#include <QSize>
#include <QString>

// The directory picker of the desktop: the toolkit's folder dialog over the active window,
// waiting for the user's choice.
class QtDirectoryPicker : public DirectoryPicker
{
public:
    explicit QtDirectoryPicker(QString title = QStringLiteral("选择目录"));

    std::optional<QString> pickDirectory() override;

    // The folder the dialog starts in: the last one picked, else the home folder.
    QString startDirectory() const;
    // The dialog's size over a window of the given size.
    static QSize dialogSize(QSize window);

private:
    QString m_title;
    QString m_last;
};
