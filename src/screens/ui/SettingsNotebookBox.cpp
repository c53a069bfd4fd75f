/*
 * Mirrors the home notebooks in a drop-down and keeps the choice by id rather than by row, so it
 * survives a rebuild of the list. User picks, setChosenId and list changes all end in
 * chosenChanged when the choice differs.
 */
#include "screens/ui/SettingsNotebookBox.h"

#include "screens/HomeController.h"

#include <QSignalBlocker>

SettingsNotebookBox::SettingsNotebookBox(HomeController &home, QWidget *parent) : QComboBox(parent), m_home(home)
{
    setObjectName(QStringLiteral("notebookBox"));
    setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    setMinimumContentsLength(8);
    setPlaceholderText(QStringLiteral("请选择笔记本"));
    // activated fires for user picks only, so filling the box in code doesn't come through here.
    connect(this, &QComboBox::activated, this, [this](int index) {
        const QString id = itemData(index).toString();
        if (m_chosen == id)
            return;
        m_chosen = id;
        Q_EMIT chosenChanged();
    });
    connect(&m_home.notebooks, &ObservableSignal::changed, this, &SettingsNotebookBox::followList);
    followList();
}

void SettingsNotebookBox::setChosenId(const std::optional<QString> &id)
{
    if (m_chosen == id)
        return;
    m_chosen = id;
    followList();
    Q_EMIT chosenChanged();
}

void SettingsNotebookBox::followList()
{
    int selected = -1;
    {
        const QSignalBlocker blocker(this);
        clear();
        for (const Notebook &notebook : m_home.notebooks.get()) {
            // count() is read before addItem, so it is the row this notebook is about to get.
            if (m_chosen && notebook.id == *m_chosen)
                selected = count();
            addItem(notebook.title, notebook.id);
        }
        setCurrentIndex(selected);
    }
    // Must stay outside the blocker's scope, which would swallow chosenChanged too.
    if (m_chosen && selected < 0) {
        m_chosen.reset();
        Q_EMIT chosenChanged();
    }
}
