/*
 * Checks that installing the toolkit's Chinese translation changes the texts of Qt's own folder
 * dialog, and that a directory without the translation leaves them in English. The texts are read
 * from a dialog that is built but not shown, once before and once after the installation.
 */
#include "core/ui/ToolkitTranslations.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLibraryInfo>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTranslator>

#include <gtest/gtest.h>

namespace {

struct FolderDialogTexts
{
    QString lookIn;
    QString choose;
};

// The toolkit's own folder dialog, as the desktop folder picker opens it.
FolderDialogTexts folderDialogTexts()
{
    QFileDialog dialog;
    // A native dialog has no Qt child widgets, so the searches by name below would find nothing.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    FolderDialogTexts texts;
    // A text whose widget is not found stays empty, and the comparisons in the tests then fail.
    if (auto *label = dialog.findChild<QLabel *>(QStringLiteral("lookInLabel")))
        texts.lookIn = label->text();
    if (auto *buttons = dialog.findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"))) {
        if (QPushButton *accept = buttons->button(QDialogButtonBox::Open))
            texts.choose = accept->text();
    }
    return texts;
}

TEST(ToolkitTranslations, FolderDialogSpeaksChineseWhenTheTranslationIsThere)
{
    const QString dir = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    if (!QFile::exists(dir + QStringLiteral("/qtbase_zh_CN.qm")))
        GTEST_SKIP() << "qtbase_zh_CN.qm is not installed (qt6-translations-l10n)";

    const FolderDialogTexts before = folderDialogTexts();
    EXPECT_EQ(before.lookIn, QStringLiteral("Look in:"));

    QTranslator *translator = installToolkitTranslations(*qApp);
    ASSERT_NE(translator, nullptr);
    // A new dialog is built for this, since a widget's texts are looked up when it is made.
    const FolderDialogTexts after = folderDialogTexts();
    // The translator acts on the whole application, so it is removed before the checks and the
    // next test starts with English texts.
    QCoreApplication::removeTranslator(translator);
    delete translator;

    EXPECT_EQ(after.lookIn, QStringLiteral("查找范围："));
    EXPECT_FALSE(after.choose.isEmpty());
    EXPECT_NE(after.choose, before.choose);
}

TEST(ToolkitTranslations, MissingTranslationLeavesTheToolkitTexts)
{
    QTemporaryDir empty;
    ASSERT_TRUE(empty.isValid());
    EXPECT_EQ(installToolkitTranslations(*qApp, empty.path()), nullptr);
    EXPECT_EQ(folderDialogTexts().lookIn, QStringLiteral("Look in:"));
}

} // namespace
