// Scales the program's logo to the sizes of the freedesktop hicolor icon theme.
//   vantrel-render-icons LOGO.png OUTDIR SIZE...
// writes OUTDIR/<size>x<size>/apps/vantrel.png for each size.
#include <cstdio>
#include <cstdlib>

#include <QDir>
#include <QImage>
#include <QString>

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: vantrel-render-icons LOGO.png OUTDIR SIZE...\n");
        return 2;
    }
    const QImage logo(QString::fromLocal8Bit(argv[1]));
    if (logo.isNull()) {
        std::fprintf(stderr, "vantrel-render-icons: cannot read %s\n", argv[1]);
        return 1;
    }
    const QDir out(QString::fromLocal8Bit(argv[2]));
    for (int k = 3; k < argc; ++k) {
        const int size = std::atoi(argv[k]);
        if (size <= 0) {
            std::fprintf(stderr, "vantrel-render-icons: bad size %s\n", argv[k]);
            return 2;
        }
        const QString dir = QStringLiteral("%1x%1/apps").arg(size);
        // Smooth scaling from the largest picture keeps thin strokes at small sizes.
        const QImage icon = logo.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        if (!out.mkpath(dir) || !icon.save(out.filePath(dir + QStringLiteral("/vantrel.png")))) {
            std::fprintf(stderr, "vantrel-render-icons: cannot write size %d\n", size);
            return 1;
        }
    }
    return 0;
}
