#pragma once

#include "screens/ui/AboutSection.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>

class QScrollArea;
class RootApp;
class SettingsAccordionEntry;
class SettingsController;

// The page of "/settings": the app bar "设置" and an accordion of six sections with at most one
// open, the first when the page opens. A section's content is built the first time it opens and
// kept for the life of the page.
class SettingsPage : public QWidget
{
    Q_OBJECT
public:
    static constexpr int sectionCount = 6;

    struct Parts
    {
        // Opens the help page; none uses the platform's browser.
        AboutSection::UrlOpener openUrl;
    };

    SettingsPage(RootApp &root, Parts parts, QWidget *parent = nullptr);

    int openIndex() const { return m_openIndex; }
    // A tap on the header of entry index: closes it when open, else opens it and closes the other.
    void toggleSection(int index);
    SettingsAccordionEntry *entry(int index) const { return m_entries.value(index); }
    // The content of a section; null until it was first opened.
    QWidget *sectionContent(int index) const;
    template <typename T>
    T *section() const
    {
        return findChild<T *>();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *buildSection(int index);
    // Sliders and drop-downs take the wheel only once they have the focus; until then the wheel
    // scrolls the page, so that scrolling past them changes no setting.
    void guardWheel(QWidget *content);

    RootApp &m_root;
    SettingsController &m_controller;
    Parts m_parts;
    QList<SettingsAccordionEntry *> m_entries;
    QScrollArea *m_scroll = nullptr;
    int m_openIndex = -1;
};

// Registers the page of "/settings" and the licence page with the root application.
void registerSettingsPage(RootApp &root, SettingsPage::Parts parts = {});
