/*
 * Scans the text once, tracking open brackets and whether it is inside a string, without recursion
 * or allocation.
 */
#include "core/JsonNesting.h"

bool jsonNestsDeeperThan(QByteArrayView text, int maxDepth)
{
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (const char c : text) {
        if (inString) {
            // An escaped character never ends the string: in "a\"[" the inner quote is skipped, so
            // the bracket after it is not counted.
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        switch (c) {
        case '"':
            inString = true;
            break;
        case '[':
        case '{':
            // With maxDepth 2, "[[" passes and a third "[" returns true at once.
            if (++depth > maxDepth)
                return true;
            break;
        case ']':
        case '}':
            // An unbalanced closer makes the text invalid; the parser says so.
            if (depth > 0)
                --depth;
            break;
        default:
            break;
        }
    }
    return false;
}
