/*
 * Draws a tile's icon from text instead of loading an image: the key selects a glyph with its font
 * style from a fixed table, and the glyph is painted centred on a transparent pixmap.
 */
#include "editor/ui/ToolsPanelIcons.h"

#include <QFont>
#include <QHash>
#include <QPainter>
#include <QPixmap>

namespace {

// The table fills this by position (text, bold, italic), so a new or moved member changes the
// meaning of its rows.
struct Glyph
{
    QString text;
    bool bold = false;
    bool italic = false;
};

const QHash<QString, Glyph> &glyphs()
{
    // Built on the first call and shared by all later ones.
    static const QHash<QString, Glyph> table = {
        {QStringLiteral("标签"), {QStringLiteral("#"), true}},
        {QStringLiteral("时间"), {QStringLiteral("◷")}},
        {QStringLiteral("详情"), {QStringLiteral("ⓘ")}},
        {QStringLiteral("复制"), {QStringLiteral("❐")}},
        {QStringLiteral("剪切"), {QStringLiteral("✂")}},
        {QStringLiteral("粘贴"), {QStringLiteral("▤")}},
        {QStringLiteral("替换"), {QStringLiteral("⇄")}},
        {QStringLiteral("H1"), {QStringLiteral("H1"), true}},
        {QStringLiteral("H2"), {QStringLiteral("H2"), true}},
        {QStringLiteral("H3"), {QStringLiteral("H3"), true}},
        {QStringLiteral("H4"), {QStringLiteral("H4"), true}},
        {QStringLiteral("H5"), {QStringLiteral("H5"), true}},
        {QStringLiteral("分隔"), {QStringLiteral("—"), true}},
        {QStringLiteral("粗体"), {QStringLiteral("B"), true}},
        {QStringLiteral("斜体"), {QStringLiteral("I"), false, true}},
        {QStringLiteral("链接"), {QStringLiteral("∞")}},
        {QStringLiteral("image"), {QStringLiteral("▣")}},
        {QStringLiteral("代码"), {QStringLiteral("</>"), true}},
        {QStringLiteral("引用"), {QStringLiteral("❝")}},
        {QStringLiteral("列表"), {QStringLiteral("☰")}},
        {QStringLiteral("有序"), {QStringLiteral("1."), true}},
        {QStringLiteral("附件"), {QStringLiteral("⊕")}},
        {QStringLiteral("表格"), {QStringLiteral("⊞")}},
        {QStringLiteral("导出"), {QStringLiteral("⇪")}},
        {QStringLiteral("导入"), {QStringLiteral("⇩")}},
        {QStringLiteral("合并"), {QStringLiteral("⇉")}},
    };
    return table;
}

} // namespace

QIcon toolsPanelIcon(const QString &key)
{
    // An empty key gives an empty text and so a blank icon.
    const Glyph glyph = glyphs().value(key, Glyph{key.left(1)});
    // Twice ToolsPanel::iconSize, so the glyph is scaled down for the tile rather than up.
    constexpr int size = 40;
    QPixmap pixmap(size, size);
    // A new pixmap has undefined contents, so it must be cleared before the glyph is drawn.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::TextAntialiasing);
    QFont font = p.font();
    // Longer glyphs get a smaller font to fit the square: "</>" is drawn at 18 pixels, "H1" at 22
    // and "#" at 28.
    font.setPixelSize(glyph.text.size() > 2 ? 18 : glyph.text.size() > 1 ? 22 : 28);
    font.setBold(glyph.bold);
    font.setItalic(glyph.italic);
    p.setFont(font);
    p.setPen(QColor(0x44, 0x44, 0x44));
    p.drawText(QRect(0, 0, size, size), Qt::AlignCenter, glyph.text);
    // Painting must end before the pixmap is copied into the icon.
    p.end();
    return QIcon(pixmap);
}
