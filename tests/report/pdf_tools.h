#pragma once

// Reading a PDF back with poppler's tools, run as programs.
#include <QProcess>
#include <QString>
#include <QStringList>

namespace vantrel::testing {

struct ToolRun {
    int status = -1;
    QString out, err;
};

inline ToolRun run_tool(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    ToolRun r;
    if (!p.waitForFinished(60000)) return r;
    r.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

// The text of every page, in order (pdftotext ends each page with a form feed).
inline QStringList pdf_pages(const QString& pdf) {
    const ToolRun r =
        run_tool(QStringLiteral("pdftotext"),
                 {QStringLiteral("-enc"), QStringLiteral("UTF-8"), pdf, QStringLiteral("-")});
    QStringList pages = r.out.split(u'\f');
    if (!pages.isEmpty() && pages.back().trimmed().isEmpty()) pages.removeLast();
    return pages;
}

}  // namespace vantrel::testing
