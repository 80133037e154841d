// Every symbol the program asks for is drawn: by name, with some ink in it, as a pixmap and as the
// icon Style::icon gives (which falls back on a desktop theme the test machine does not have). The
// names are the table below; a second test reads the sources for names the table lacks.
#include "components/Style.h"
#include "components/Symbols.h"

#include <QApplication>
#include <QDirIterator>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QPalette>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

using namespace vl;

namespace {

// The sections, toolbar, tiles, reports, lists, empty states, row actions, banners, sheets and
// buttons of the program, each name once.
const QStringList kNames = {
    "antenna.radiowaves.left.and.right", "archivebox", "arrow.clockwise", "arrow.clockwise.circle",
    "arrow.counterclockwise", "arrow.down.to.line", "arrow.down.to.line.circle", "arrow.left.arrow.right",
    "arrow.triangle.2.circlepath", "arrow.uturn.backward", "arrow.uturn.backward.circle",
    "arrow.uturn.backward.circle.fill", "banknote", "calendar", "cart", "cart.badge.plus", "cart.fill.badge.plus",
    "chart.bar", "chart.bar.doc.horizontal", "chart.line.uptrend.xyaxis", "checkmark", "checkmark.circle",
    "checkmark.circle.fill", "checkmark.seal", "checkmark.shield", "clock.arrow.circlepath",
    "clock.badge.exclamationmark.fill", "doc.badge.plus", "doc.on.doc", "doc.richtext", "doc.text",
    "doc.text.magnifyingglass", "envelope", "exclamationmark.circle.fill", "exclamationmark.triangle",
    "exclamationmark.triangle.fill", "externaldrive.fill", "folder", "gauge.with.dots.needle.33percent", "gearshape",
    "graduationcap", "graduationcap.fill", "info.circle", "key", "key.fill", "line.3.horizontal.decrease.circle",
    "list.bullet.rectangle", "lock.shield", "mappin.and.ellipse", "minus.circle", "minus.circle.fill",
    "paperplane.fill", "pencil", "person", "person.2", "person.badge.key", "person.badge.plus", "person.crop.circle",
    "person.crop.circle.badge.checkmark", "person.crop.circle.badge.plus", "person.crop.circle.fill",
    "person.crop.rectangle.stack", "person.text.rectangle", "plus", "plus.circle", "plus.rectangle.on.rectangle",
    "plusminus.circle", "printer", "rectangle.portrait.and.arrow.right", "shippingbox", "sparkles",
    "square.and.arrow.down", "square.and.arrow.up", "square.and.pencil", "tablecells", "text.bubble", "trash",
    "tray.and.arrow.up", "truck.box", "waveform.path.ecg", "xmark", "xmark.circle", "xmark.circle.fill",
    "xmark.octagon", "xmark.octagon.fill", "xmark.seal",
};

// The share of the image's pixels with any ink.
double inked(const QImage& image) {
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    qint64 n = 0;
    for (int y = 0; y < argb.height(); ++y)
        for (int x = 0; x < argb.width(); ++x) n += qAlpha(argb.pixel(x, y)) > 40;
    return argb.isNull() ? 0.0 : double(n) / double(argb.width() * argb.height());
}

} // namespace

TEST(Symbols, EveryNameTheProgramAsksForIsDrawnWithInk) {
    QSet<QByteArray> drawings;
    for (const QString& name : kNames) {
        for (int pixels : {16, 18, 44}) {
            const QPixmap picture = Symbols::pixmap(name, Qt::black, pixels);
            ASSERT_FALSE(picture.isNull()) << name.toStdString() << " has no drawing";
            const double share = inked(picture.toImage());
            // Some ink, and not a filled square: a figure.
            EXPECT_GT(share, 0.04) << name.toStdString() << " at " << pixels << " draws next to nothing";
            EXPECT_LT(share, 0.8) << name.toStdString() << " at " << pixels;
        }
        const QIcon icon = Style::icon(name);
        ASSERT_FALSE(icon.isNull()) << name.toStdString();
        EXPECT_GT(inked(icon.pixmap(16).toImage()), 0.04) << name.toStdString();
        EXPECT_GT(inked(icon.pixmap(16, QIcon::Disabled).toImage()), 0.0) << name.toStdString();
        const QImage big = Symbols::pixmap(name, Qt::black, 44).toImage();
        drawings.insert(QByteArray(reinterpret_cast<const char*>(big.constBits()), big.sizeInBytes()));
    }
    // No two names share one drawing.
    EXPECT_EQ(drawings.size(), kNames.size());
    EXPECT_TRUE(Symbols::pixmap(QStringLiteral("no.such.symbol"), Qt::black, 16).isNull());
}

TEST(Symbols, TheTableHoldsEveryNameTheScreensAsk) {
    // Every dotted name the screens and shared widgets write (they write no other dotted texts), and
    // every name on a line that asks for a symbol.
    const QRegularExpression literal(QStringLiteral("\"([a-z][a-z0-9]*(?:\\.[a-z0-9]+)*)\""));
    const QRegularExpression asks(QStringLiteral("icon\\(|Icon\\(|pixmap\\(|glyph\\(|makeProminent\\(|EmptyStateView\\(|setContent\\("));
    QStringList missing;
    int files = 0;
    for (const char* folder : {"src/views", "src/components", "src/shell", "src/app"}) {
        QDirIterator it(QStringLiteral(VELMORA_SOURCE_DIR "/") + QString::fromLatin1(folder), {"*.cpp", "*.h"}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile file(it.next());
            ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
            ++files;
            const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
            for (const QString& line : lines)
                for (const QRegularExpressionMatch& m : literal.globalMatch(line)) {
                    const QString name = m.captured(1);
                    if (!name.contains(QLatin1Char('.')) && !asks.match(line).hasMatch()) continue;
                    if (!kNames.contains(name) && !missing.contains(name)) missing << name + QStringLiteral(" (") + it.fileName() + ")";
                }
        }
    }
    EXPECT_GT(files, 50);
    EXPECT_TRUE(missing.isEmpty()) << missing.join(QStringLiteral(", ")).toStdString();
}
