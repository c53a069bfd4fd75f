#pragma once

#include "store/Records.h"

#include <QComboBox>

#include <optional>

class HomeController;

// The notebook drop-down of the import and export sections: one item per notebook of the home
// list, in its order. A chosen notebook that leaves the list drops out of the choice.
class SettingsNotebookBox : public QComboBox
{
    Q_OBJECT
public:
    explicit SettingsNotebookBox(HomeController &home, QWidget *parent = nullptr);

    std::optional<QString> chosenId() const { return m_chosen; }
    void setChosenId(const std::optional<QString> &id);

Q_SIGNALS:
    void chosenChanged();

private:
    void followList();

    HomeController &m_home;
    std::optional<QString> m_chosen;
};
