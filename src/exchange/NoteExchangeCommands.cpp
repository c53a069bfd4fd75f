#include "exchange/NoteExchangeCommands.h"

#include "exchange/ExchangeExceptions.h"

#include <QCoreApplication>

#include <memory>

namespace {

template <typename T>
std::shared_ptr<QPromise<T>> startedPromise()
{
    auto promise = std::make_shared<QPromise<T>>();
    promise->start();
    return promise;
}

QString errorTextOf(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return exchangeErrorText(e);
    } catch (...) {
        return QStringLiteral("未知错误");
    }
}

} // namespace

QString noteExportMessage(const NoteExportResult &result)
{
    QString message = QStringLiteral("已导出到：\n") + result.filePath + QStringLiteral("\n\n附件/图片：")
        + QString::number(result.copied) + QStringLiteral(" 个\n");
    if (!result.missing.isEmpty()) {
        message += QStringLiteral("\n以下 ") + QString::number(result.missing.size())
            + QStringLiteral(" 个引用文件缺失，未导出：\n");
        for (const QString &target : result.missing)
            message += QStringLiteral("• ") + target + u'\n';
    }
    return message;
}

QString reimportToastMessage(const ReimportResult &result)
{
    QString message = QStringLiteral("已导入 ") + QString::number(result.copied) + QStringLiteral(" 个附件");
    if (!result.missing.isEmpty()) {
        message += u'\n' + QString::number(result.missing.size()) + QStringLiteral(" 个链接文件缺失：")
            + result.missing.join(QStringLiteral("、"));
    }
    return message;
}

QFuture<NoteExportResult> exportOpenNote(NoteExchangeHost &host, const ExchangeServices &services)
{
    auto promise = startedPromise<NoteExportResult>();
    host.saveNote().then(QCoreApplication::instance(), [&host, services, promise](QFuture<bool> saved) {
        try {
            saved.waitForFinished();
            const std::optional<Note> note = host.currentNote();
            if (!note)
                throw ExportException(QStringLiteral("笔记尚未就绪，无法导出"));
            MarkdownExporter(services).exportNote(*note).then(
                QCoreApplication::instance(), [promise](QFuture<NoteExportResult> exported) {
                    try {
                        promise->addResult(exported.result());
                    } catch (...) {
                        promise->setException(std::current_exception());
                    }
                    promise->finish();
                });
        } catch (...) {
            promise->setException(std::current_exception());
            promise->finish();
        }
    });
    return promise->future();
}

QFuture<void> onEditorExportCommand(NoteExchangeHost &host, const ExchangeServices &services)
{
    auto done = startedPromise<void>();
    exportOpenNote(host, services).then(QCoreApplication::instance(), [&host, done](QFuture<NoteExportResult> f) {
        try {
            host.showMessageDialog(QStringLiteral("导出完成"), noteExportMessage(f.result()));
        } catch (...) {
            host.showToast(QStringLiteral("导出失败"), errorTextOf(std::current_exception()));
        }
        done->finish();
    });
    return done->future();
}

QFuture<void> importExportedCopyIntoEditor(NoteExchangeHost &host, const ExchangeServices &services)
{
    auto done = startedPromise<void>();
    auto fail = [&host, done](std::exception_ptr error) {
        try {
            std::rethrow_exception(error);
        } catch (const ReimportException &e) {
            host.showToast(QStringLiteral("未找到导出文件"), e.message());
        } catch (...) {
            host.showToast(QStringLiteral("导入失败"), errorTextOf(std::current_exception()));
        }
        done->finish();
    };
    auto readBack = [&host, services, done, fail]() {
        try {
            host.flushPendingSnapshot();
            const std::optional<Note> note = host.currentNote();
            if (!note || note->id.isEmpty()) {
                done->finish();
                return;
            }
            ExportedNoteReimporter(services).readExportedCopy(*note).then(
                QCoreApplication::instance(), [&host, done, fail](QFuture<ReimportResult> read) {
                    try {
                        const ReimportResult result = read.result();
                        host.replaceEditorText(result.text);
                        host.saveNote().then(QCoreApplication::instance(), [&host, done, result](QFuture<bool> saved) {
                            try {
                                saved.waitForFinished();
                                host.showToast(QStringLiteral("导入完成"), reimportToastMessage(result));
                            } catch (...) {
                                host.showToast(QStringLiteral("导入失败"), errorTextOf(std::current_exception()));
                            }
                            done->finish();
                        });
                    } catch (...) {
                        fail(std::current_exception());
                    }
                });
        } catch (...) {
            fail(std::current_exception());
        }
    };
    const std::optional<Note> note = host.currentNote();
    if (note && !note->id.isEmpty()) {
        readBack();
    } else {
        host.saveNote().then(QCoreApplication::instance(), [done, readBack, fail](QFuture<bool> saved) {
            try {
                saved.waitForFinished();
                readBack();
            } catch (...) {
                fail(std::current_exception());
            }
        });
    }
    return done->future();
}
