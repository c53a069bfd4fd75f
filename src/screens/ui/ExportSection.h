#pragma once

#include "screens/ui/SettingsExchangeSection.h"

// The export section: every note of a chosen notebook into a folder of Markdown files.
class ExportSection : public SettingsExchangeSection
{
    Q_OBJECT
public:
    explicit ExportSection(SettingsController &controller, QWidget *parent = nullptr);

    void start() override;
    void pickFolder() override;
};
