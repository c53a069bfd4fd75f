#pragma once

#include "screens/ui/SettingsExchangeSection.h"

class QBoxLayout;
class QComboBox;

// The import section: the Markdown files of one folder into a chosen notebook, with the
// strategy for notes of the same title. Below a window width of 900 its folder and strategy rows
// are stacked.
class ImportSection : public SettingsExchangeSection
{
    Q_OBJECT
public:
    static constexpr int wideWindowWidth = 900;

    explicit ImportSection(SettingsController &controller, QWidget *parent = nullptr);

    // "重名跳过", "重名覆盖", "重名追加".
    static QString strategyLabel(ImportDuplicateStrategy strategy);

    void start() override;
    void pickFolder() override;

    QComboBox *strategyBox() const { return m_strategy; }
    bool isStacked() const { return m_stacked; }
    // Lays the rows out for the window width.
    void fitWindowWidth(int width);

protected:
    void followRunning() override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QComboBox *m_strategy = nullptr;
    QBoxLayout *m_folderRow = nullptr;
    QBoxLayout *m_strategyRow = nullptr;
    QPointer<QWidget> m_window;
    bool m_stacked = false;
};
