/*
 * Sorts link targets by prefix and derives a node's code lines and plain text on demand.
 */
#include "editor/preview/PreviewModel.h"

PreviewLinkTarget classifyLinkTarget(const QString &url)
{
    const QString target = url.trimmed();
    if (target.isEmpty())
        return PreviewLinkTarget::Inert;
    if (target.startsWith(u'#'))
        return PreviewLinkTarget::Fragment;
    for (const QLatin1String scheme : {QLatin1String("http://"), QLatin1String("https://"),
                                           QLatin1String("mailto:")}) {
        if (target.startsWith(scheme, Qt::CaseInsensitive) && target.size() > scheme.size())
            return PreviewLinkTarget::External;
    }
    // Case matters here, unlike for the schemes: "Attachment/x" is Inert.
    if (target.startsWith(QLatin1String("attachment/")))
        return PreviewLinkTarget::Attachment;
    return PreviewLinkTarget::Inert;
}

QStringList PreviewNode::codeLines() const
{
    // Empty code still gives one empty line.
    return code.split(u'\n');
}

QString PreviewNode::plainText() const
{
    QString text;
    for (const PreviewInline &run : inlines)
        text += run.text;
    return text;
}
