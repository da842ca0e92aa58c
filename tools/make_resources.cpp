// Draws the program's pictures: the window icon (a multi-size Windows icon), the logo of the
// report header and the picture of the About window, all three transparent around the disc.
//   vantrel-make-resources OUTDIR
#include <cstdio>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QtEndian>

namespace {

// A blue disc with a white pipe run: two straight pieces joined by an elbow, and a node.
// Transparent around the disc, so that it sits on whatever background shows it.
QImage draw_logo(int size) {
    QImage img(size, size, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 256.0, size / 256.0);
    QRadialGradient disc(QPointF(110, 90), 170);
    disc.setColorAt(0, QColor("#3b82f6"));
    disc.setColorAt(1, QColor("#1e3a8a"));
    p.setPen(Qt::NoPen);
    p.setBrush(disc);
    p.drawEllipse(QRectF(12, 12, 232, 232));

    QPainterPath run;
    run.moveTo(56, 88);
    run.lineTo(128, 88);
    run.arcTo(QRectF(104, 88, 48, 48), 90, -90);
    run.lineTo(152, 196);
    QPen pipe(QColor("white"), 26, Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin);
    p.setPen(pipe);
    p.setBrush(Qt::NoBrush);
    p.drawPath(run);
    QPen bore(QColor("#93c5fd"), 8, Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin);
    p.setPen(bore);
    p.drawPath(run);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor("#f59e0b"));
    p.drawEllipse(QPointF(56, 88), 20, 20);
    p.drawEllipse(QPointF(152, 196), 20, 20);
    p.end();
    return img;
}

QByteArray png_bytes(const QImage& img) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    img.save(&buffer, "PNG");
    return bytes;
}

// An ICO file whose entries are PNG images, one per size (read by Windows since Vista).
bool write_ico(const QString& path, const QList<int>& sizes) {
    QByteArray out;
    auto put16 = [&](quint16 v) { out.append(char(v & 0xff)).append(char(v >> 8)); };
    auto put32 = [&](quint32 v) {
        for (int k = 0; k < 4; ++k)
            out.append(char((v >> (8 * k)) & 0xff));
    };
    QList<QByteArray> images;
    for (int s : sizes)
        images << png_bytes(draw_logo(s));
    put16(0);
    put16(1);
    put16(static_cast<quint16>(sizes.size()));
    quint32 offset = 6 + 16 * static_cast<quint32>(sizes.size());
    for (int k = 0; k < sizes.size(); ++k) {
        const int s = sizes[k];
        out.append(char(s >= 256 ? 0 : s)).append(char(s >= 256 ? 0 : s));
        out.append(char(0)).append(char(0));
        put16(1);
        put16(32);
        put32(static_cast<quint32>(images[k].size()));
        put32(offset);
        offset += static_cast<quint32>(images[k].size());
    }
    for (const QByteArray& img : images)
        out.append(img);
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(out) == out.size();
}

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: vantrel-make-resources OUTDIR\n");
        return 2;
    }
    const QDir dir(QString::fromLocal8Bit(argv[1]));
    const bool ok =
        draw_logo(256).save(dir.filePath(QStringLiteral("logo.png"))) &&
        draw_logo(256).save(dir.filePath(QStringLiteral("about.png"))) &&
        write_ico(dir.filePath(QStringLiteral("logo.ico")), {16, 24, 32, 48, 64, 128, 256});
    if (!ok) std::fprintf(stderr, "vantrel-make-resources: cannot write into %s\n", argv[1]);
    return ok ? 0 : 1;
}
