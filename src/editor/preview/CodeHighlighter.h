#pragma once

#include <QFuture>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

// A highlighted stretch of code: start and length in UTF-16 code units of the code text, and
// the highlight classes around it, outermost first ("hljs-function", "hljs-title").
struct CodeSpan
{
    int start = 0;
    int length = 0;
    QStringList classes;

    bool operator==(const CodeSpan &) const = default;
};

struct CodeHighlight
{
    QString language;          // as asked (the default language for an empty one)
    bool highlighted = false;  // false: unknown language, too long, or highlighting failed
    QList<CodeSpan> spans;
};

// Reads the markup highlight.js returns (spans with classes, escaped text) against the code it
// came from; none when the markup holds anything else or its text is not the code.
std::optional<QList<CodeSpan>> parseHighlightMarkup(const QString &markup, const QString &code);

// Highlights code blocks with highlight.js (embedded from the system's copy) in a JavaScript
// engine of its own on a worker thread. Results are cached by language and code; a request for
// a pair already under way shares its future.
class CodeHighlighter
{
public:
    static constexpr qsizetype maxCodeLength = 200000;

    explicit CodeHighlighter(QString defaultLanguage = QStringLiteral("plaintext"));
    ~CodeHighlighter();
    CodeHighlighter(const CodeHighlighter &) = delete;
    CodeHighlighter &operator=(const CodeHighlighter &) = delete;

    QFuture<CodeHighlight> highlight(const QString &language, const QString &code);
    // The cached result, when there is one.
    std::optional<CodeHighlight> cached(const QString &language, const QString &code) const;

private:
    struct Shared;
    std::shared_ptr<Shared> m_shared;
};
