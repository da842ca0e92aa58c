// Builds the user manual, resources/docs/Help.pdf, from its HTML source and screenshots.
//   vantrel-make-help SOURCE.html OUT.pdf
#include <cstdio>

#include <QAbstractTextDocumentLayout>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTextDocument>
#include <QUrl>

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: vantrel-make-help SOURCE.html OUT.pdf\n");
        return 2;
    }
    QFile source(QString::fromLocal8Bit(argv[1]));
    if (!source.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "vantrel-make-help: cannot read %s\n", argv[1]);
        return 1;
    }
    QTextDocument doc;
    // Pictures are named relative to the source.
    doc.setBaseUrl(QUrl::fromLocalFile(QFileInfo(source).absolutePath() + QStringLiteral("/")));
    doc.setHtml(QString::fromUtf8(source.readAll()));

    QPdfWriter pdf(QString::fromLocal8Bit(argv[2]));
    pdf.setResolution(96);  // document lengths and pictures in screen pixels
    pdf.setTitle(QStringLiteral("Vantrel user manual"));
    pdf.setCreator(QStringLiteral("Vantrel"));
    pdf.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                  QMarginsF(18, 18, 18, 18), QPageLayout::Millimeter));
    // Paged by hand: each page shows its slice of the laid-out document, with its number below.
    QPainter painter(&pdf);
    doc.documentLayout()->setPaintDevice(&pdf);
    const QRectF area = pdf.pageLayout().paintRectPixels(pdf.resolution());
    const double footer = 24;
    doc.setPageSize(QSizeF(area.width(), area.height() - footer));
    const double slice = area.height() - footer;
    for (int page = 0; page < doc.pageCount(); ++page) {
        if (page > 0) pdf.newPage();
        painter.save();
        painter.translate(0, -page * slice);
        doc.drawContents(&painter, QRectF(0, page * slice, area.width(), slice));
        painter.restore();
        painter.setFont(QFont(QStringLiteral("Liberation Sans"), 8));
        painter.drawText(QRectF(0, slice, area.width(), footer), Qt::AlignCenter,
                         QStringLiteral("Vantrel user manual — page %1").arg(page + 1));
    }
    return painter.end() ? 0 : 1;
}
