#pragma once

#include <QString>

#include <memory>

// A mount of a test's own, undone when it goes: a tmpfs with a size limit (a disk that fills up)
// or a file seen read-only at its own path. Where the process may not mount (no root, a
// container without the right), the factories give null and why() says so.
class TestMount
{
public:
    // A tmpfs of at most sizeBytes at directory (created when missing).
    static std::unique_ptr<TestMount> tmpfs(const QString &directory, qint64 sizeBytes);
    // The existing file, bound onto itself read-only: opening it for writing fails with EROFS.
    static std::unique_ptr<TestMount> readOnlyFile(const QString &file);
    // The existing directory, bound onto itself read-only: nothing can be created in it.
    static std::unique_ptr<TestMount> readOnlyDirectory(const QString &directory) { return readOnlyFile(directory); }
    // Why the last factory call gave null.
    static QString why();

    TestMount(const TestMount &) = delete;
    TestMount &operator=(const TestMount &) = delete;
    ~TestMount();

    const QString &target() const { return m_target; }

private:
    explicit TestMount(QString target) : m_target(std::move(target)) {}

    QString m_target;
};
