#pragma once

#include "editor/EditorValue.h"

#include <QPointer>

#include <functional>

class QObject;

// Collects what happens to the editor field during one input event, or during one change made
// from outside any event (a menu action, another object), so that the input rules and the
// controller see it once, when it is over. Scopes nest; the outermost one finishes.
class EditorEditScope
{
public:
    struct Changes
    {
        EditorValue before;          // the field's value when the scope opened
        bool document = false;       // the document's text changed
        bool scrollRange = false;    // the scroll range changed meanwhile
    };

    // current gives the field's value now; finish runs when the outermost scope ends. A scope
    // opened outside any event ends on the next turn of context's event loop.
    EditorEditScope(QObject *context, std::function<EditorValue()> current, std::function<void(const Changes &)> finish);

    // Opens (or nests) a scope for the lifetime of the guard.
    class Guard
    {
    public:
        explicit Guard(EditorEditScope &scope) : m_scope(scope) { m_scope.begin(); }
        ~Guard() { m_scope.end(); }
        Guard(const Guard &) = delete;
        Guard &operator=(const Guard &) = delete;

    private:
        EditorEditScope &m_scope;
    };

    void begin();
    void end();
    bool isOpen() const { return m_depth > 0; }

    // The document is about to take a change; before is the value the field showed until now.
    // Outside any scope this opens one that ends on the next turn.
    void documentChanging(const EditorValue &before);
    // The cursor moved; outside any scope this opens one that ends on the next turn.
    void cursorMoved(const EditorValue &before);
    // A scroll range change inside a scope is handled when the scope ends (after the edit is
    // taken); true when the scope took it.
    bool deferScrollRangeChange();
    // Ends a scope opened outside any event now, before anything else happens to the field.
    void flushImplicit();
    // The field now shows the controller's value: what happened so far is not the user's.
    void rebase();

private:
    void openImplicit(const EditorValue &before);
    void finish();

    QPointer<QObject> m_context;
    std::function<EditorValue()> m_current;
    std::function<void(const Changes &)> m_finish;
    int m_depth = 0;
    bool m_implicit = false;
    quint64 m_implicitGeneration = 0;
    Changes m_changes;
};
