/*
 * Measures the text a widget tree shows against the room it has, and reports each misfit as a
 * sentence. layoutFaults walks the descendants of a root, sends each shown one to the check for
 * its type, and gathers the text controls a viewer can see so that they can be compared in pairs
 * for overlap. The checks append to one shared list and do not fail the test themselves; shot does
 * that, after it has let pending events run and taken the picture. Positions are mapped into the
 * root's coordinates before widgets from different parents are compared.
 */
#include "Screenshot.h"

#include "TestSupport.h"

#include "components/ElidedComboBox.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QTableView>
#include <QTextDocument>
#include <QToolButton>
#include <gtest/gtest.h>

namespace vltest {

namespace {

constexpr int kSlack = 1;  // rounding of text metrics against pixel rectangles

QString describe(const QWidget* w) {
    QString name = QString::fromLatin1(w->metaObject()->className());
    if (!w->objectName().isEmpty()) name += QStringLiteral(" \"") + w->objectName() + QLatin1Char('"');
    return name;
}

// Turns a text with mnemonic markers into what is drawn. The doubled marker is parked as \x01
// first, because removing the single ones would otherwise eat it: "Save && &Close" becomes "Save
// \x01 &Close", then "Save \x01 Close", then "Save & Close".
QString shown(QString text) {
    text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    text.remove(QLatin1Char('&'));
    text.replace(QStringLiteral("\x01"), QStringLiteral("&"));
    return text;
}

// Lines do not add up in width, so each is measured alone and the largest wins; an empty text
// gives 0.
int widestLine(const QFontMetrics& fm, const QString& text) {
    int widest = 0;
    for (const QString& line : text.split(QLatin1Char('\n'))) widest = std::max(widest, fm.horizontalAdvance(line));
    return widest;
}

// True only for the clipping widget of a scroll area, not for its other children; a null widget or
// one without a parent gives false.
bool isViewport(const QWidget* w) {
    const auto* area = w ? qobject_cast<const QAbstractScrollArea*>(w->parentWidget()) : nullptr;
    return area && area->viewport() == w;
}

// Being shown does not mean being in sight: a widget that passes may still be clipped away or lie
// under a panel, which visibleRect and covered decide.
bool showing(const QWidget* w, const QWidget* root) {
    return w->isVisible() && w->isVisibleTo(root) && w->width() > 0 && w->height() > 0;
}

// The part of the widget inside every ancestor up to the root, in the root's coordinates.
QRect visibleRect(const QWidget* w, const QWidget* root) {
    QRect r(w->mapTo(root, QPoint(0, 0)), w->size());
    for (const QWidget* a = w->parentWidget(); a && a != root; a = a->parentWidget())
        r &= QRect(a->mapTo(root, QPoint(0, 0)), a->size());
    // The loop stops before the root, so the root's own edges are applied here. A widget scrolled
    // wholly out of its view ends up with an empty rectangle.
    return r & root->rect();
}

// Serves two purposes: it picks the widgets compared for overlap, and it keeps them from counting
// as covers in covered(). A label with neither text nor picture is left out, as it draws nothing
// to read.
bool isTextControl(const QWidget* w) {
    if (const auto* label = qobject_cast<const QLabel*>(w)) return !label->text().isEmpty() || !label->pixmap().isNull();
    return qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QLineEdit*>(w) ||
           qobject_cast<const QComboBox*>(w) || qobject_cast<const QAbstractSpinBox*>(w);
}

// Covered by a panel stacked above it (a sheet's dimming, a pane raised over another): what lies
// below is not part of the picture a reader checks.
bool covered(const QWidget* w, const QWidget* root, const QPoint& centre) {
    // Climbs from the widget to just below the root, since a panel may be stacked above any
    // ancestor and not only above the widget itself.
    for (const QWidget* x = w; x && x != root; x = x->parentWidget()) {
        const QWidget* parent = x->parentWidget();
        if (!parent) break;
        const QObjectList& siblings = parent->children();
        const qsizetype at = siblings.indexOf(const_cast<QWidget*>(x));
        // Qt keeps child widgets in stacking order and raise() moves one to the end, so only later
        // siblings can lie above x.
        for (qsizetype i = at + 1; i < siblings.size(); ++i) {
            const auto* s = qobject_cast<const QWidget*>(siblings.at(i));
            // Text controls are passed over here so that two of them lying on each other still
            // reach the overlap comparison; treating the upper one as a cover would hide that
            // fault.
            if (!s || s->isWindow() || !showing(s, root) || isTextControl(s)) continue;
            // Only the given centre is tested, so a panel that reaches over just an edge does not
            // take the widget out of the picture.
            if (QRect(s->mapTo(root, QPoint(0, 0)), s->size()).contains(centre)) return true;
        }
    }
    return false;
}

// Picks one of three measures: the wrapped height for wrapping labels, the size hint for rich
// text, and font metrics for plain text.
void checkLabel(const QLabel* label, QStringList& faults) {
    if (label->text().isEmpty() || !label->pixmap().isNull()) return;
    const QString text = label->text();
    const bool rich = label->textFormat() == Qt::RichText ||
                      (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(text));
    if (label->wordWrap()) {
        // Wrapping text adapts to the width, so only the height can fall short. With 38 px to
        // spend, a need of 39 passes through kSlack and 40 is a fault.
        const int needed = label->heightForWidth(label->width());
        if (needed > label->height() + kSlack)
            faults << describe(label) + QStringLiteral(" \"") + text + QStringLiteral("\" needs ") +
                          QString::number(needed) + QStringLiteral(" px of height, has ") +
                          QString::number(label->height());
        return;
    }
    QSize needed;
    if (rich) {
        // Measuring rich text with font metrics would count its tags as characters, so the label's
        // own layout gives the size.
        needed = label->sizeHint();
    } else {
        const QFontMetrics fm(label->font());
        const QMargins m = label->contentsMargins();
        // QLabel reports a negative indent when none is set; taken as it is, that would shrink the
        // needed width.
        const int indent = label->indent() > 0 ? label->indent() : 0;
        // The margin surrounds the text and so counts twice in each direction. The height is one
        // font height per line: "A\nB" has one line break and needs two.
        needed = QSize(widestLine(fm, shown(text)) + m.left() + m.right() + 2 * label->margin() + indent,
                       fm.height() * int(text.count(QLatin1Char('\n')) + 1) + m.top() + m.bottom() +
                           2 * label->margin());
    }
    if (needed.width() > label->width() + kSlack || needed.height() > label->height() + kSlack)
        faults << describe(label) + QStringLiteral(" \"") + text + QStringLiteral("\" is cut off: needs ") +
                      QString::number(needed.width()) + QLatin1Char('x') + QString::number(needed.height()) +
                      QStringLiteral(", has ") + QString::number(label->width()) + QLatin1Char('x') +
                      QString::number(label->height());
}

// Compares the widest line with the room for text, which each kind of button works out
// differently; a kind not named below gets its full width.
void checkButton(const QAbstractButton* button, QStringList& faults) {
    const QString text = shown(button->text());
    if (text.isEmpty()) return;
    const QFontMetrics fm(button->font());
    int available = button->width();
    int needed = widestLine(fm, text);
    if (const auto* push = qobject_cast<const QPushButton*>(button)) {
        // The style computes the contents rectangle from this option, so it must carry the same
        // features the button is drawn with; flat and default buttons may have different borders.
        QStyleOptionButton opt;
        opt.initFrom(push);
        opt.text = text;
        opt.icon = push->icon();
        opt.iconSize = push->iconSize();
        if (push->isFlat()) opt.features |= QStyleOptionButton::Flat;
        if (push->isDefault()) opt.features |= QStyleOptionButton::DefaultButton;
        available = push->style()->subElementRect(QStyle::SE_PushButtonContents, &opt, push).width();
        // The icon shares the contents rectangle with the text, so its width and a gap of 4 px are
        // added to the need.
        if (!push->icon().isNull()) needed += push->iconSize().width() + 4;
    } else if (const auto* tool = qobject_cast<const QToolButton*>(button)) {
        // With only an icon drawn, the text is never seen and cannot be cut. Without an icon the
        // check goes on to measure the text.
        if (tool->toolButtonStyle() == Qt::ToolButtonIconOnly && !tool->icon().isNull()) return;
        available = tool->width() - 6;
        // Only an icon beside the text takes width from it; one above the text does not.
        if (tool->toolButtonStyle() == Qt::ToolButtonTextBesideIcon && !tool->icon().isNull())
            needed += tool->iconSize().width() + 4;
    } else if (qobject_cast<const QCheckBox*>(button) || qobject_cast<const QRadioButton*>(button)) {
        // The size hint already includes the indicator and its spacing, so it is compared with the
        // whole width of the button.
        needed = button->sizeHint().width();
    }
    if (needed > available + kSlack || fm.height() > button->height() + kSlack)
        faults << describe(button) + QStringLiteral(" \"") + text + QStringLiteral("\" is cut off: needs ") +
                      QString::number(needed) + QStringLiteral(" px, has ") + QString::number(available);
}

// An empty field is judged by its placeholder. Otherwise displayText is measured rather than text,
// because a password field draws masking characters of another width.
void checkField(const QLineEdit* field, QStringList& faults) {
    const QString text = field->text().isEmpty() ? field->placeholderText() : field->displayText();
    if (text.isEmpty() || !field->isVisible()) return;
    // The frame is taken off on both sides. A field 120 px wide with a frame of 2 and no text
    // margins keeps 120 - 4 - 4 = 112 px for its text.
    const int frame = field->hasFrame() ? field->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, field) : 0;
    const QMargins m = field->textMargins();
    // QLineEdit keeps two pixels between its frame and its text on each side, and keeps the room of
    // each button it shows inside (the clear button), with its margin, even while the button is faded out.
    int available = field->width() - 2 * frame - 4 - m.left() - m.right();
    const int iconMargin = field->style()->pixelMetric(QStyle::PM_LineEditIconMargin, nullptr, field);
    // isVisibleTo asks whether the button would show along with the field, and direct children
    // only keeps out buttons nested deeper.
    for (const QToolButton* side : field->findChildren<QToolButton*>(Qt::FindDirectChildrenOnly))
        if (side->isVisibleTo(field)) available -= side->width() + iconMargin;
    const int needed = QFontMetrics(field->font()).horizontalAdvance(text);
    if (needed > available + kSlack)
        faults << describe(field) + QStringLiteral(" shows \"") + text + QStringLiteral("\" cut off: needs ") +
                      QString::number(needed) + QStringLiteral(" px, has ") + QString::number(available);
}

// Covers pickers that draw their choice themselves; an editable one shows it through a line edit
// instead.
void checkPicker(const QComboBox* picker, QStringList& faults) {
    if (picker->isEditable() || picker->currentText().isEmpty()) return;
    QStyleOptionComboBox opt;
    opt.initFrom(picker);
    opt.editable = false;
    opt.frame = picker->hasFrame();
    opt.currentText = picker->currentText();
    // A picker that elides draws its choice ending in "…", with the whole of it in its tooltip.
    if (const auto* elided = qobject_cast<const vl::ElidedComboBox*>(picker); elided && elided->isElided()) {
        // From here on the shortened text is what gets measured, since that is what the picker
        // draws.
        opt.currentText = elided->shownText();
        if (!opt.currentText.endsWith(QChar(0x2026)) || picker->toolTip() != picker->currentText())
            faults << describe(picker) + QStringLiteral(" cuts \"") + picker->currentText() +
                          QStringLiteral("\" without an ellipsis and the whole choice in its tooltip");
    }
    opt.currentIcon = picker->itemIcon(picker->currentIndex());
    opt.iconSize = picker->iconSize();
    // The style takes the arrow and the frame out of the picker's rectangle, leaving the part
    // where the choice is drawn.
    const QRect field = picker->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, picker);
    int needed = QFontMetrics(picker->font()).horizontalAdvance(opt.currentText);
    if (!opt.currentIcon.isNull()) needed += opt.iconSize.width() + 4;
    if (needed > field.width() + kSlack)
        faults << describe(picker) + QStringLiteral(" shows \"") + opt.currentText +
                      QStringLiteral("\" cut off: needs ") + QString::number(needed) + QStringLiteral(" px, has ") +
                      QString::number(field.width());
}

// Checks titles of horizontal headers only, and needs a model to read them from. Hidden, collapsed
// and untitled sections are skipped.
void checkHeader(const QHeaderView* header, QStringList& faults) {
    if (header->orientation() != Qt::Horizontal || !header->model()) return;
    const int margin = header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
    for (int i = 0; i < header->count(); ++i) {
        if (header->isSectionHidden(i) || header->sectionSize(i) <= 0) continue;
        const QString title = header->model()->headerData(i, Qt::Horizontal, Qt::DisplayRole).toString();
        if (title.isEmpty()) continue;
        // A model may give one title its own font, for instance a wider bold, and that font
        // decides the width; otherwise the header's font applies.
        const QVariant fontData = header->model()->headerData(i, Qt::Horizontal, Qt::FontRole);
        const QFont font = fontData.isValid() ? fontData.value<QFont>() : header->font();
        // A title of 60 px with a margin of 4 needs 68 px. If the table is sorted by that column,
        // a mark of 12 px and another margin raise this to 84.
        int needed = QFontMetrics(font).horizontalAdvance(title) + 2 * margin;
        if (header->isSortIndicatorShown() && header->sortIndicatorSection() == i)
            needed += header->style()->pixelMetric(QStyle::PM_HeaderMarkSize, nullptr, header) + margin;
        if (needed > header->sectionSize(i) + kSlack)
            faults << QStringLiteral("the column title \"") + title + QStringLiteral("\" of ") +
                          describe(header->parentWidget()) + QStringLiteral(" is cut off: needs ") +
                          QString::number(needed) + QStringLiteral(" px, has ") +
                          QString::number(header->sectionSize(i));
    }
}

} // namespace

// Judges the descendants only; the root itself supplies the frame they are measured in.
QStringList layoutFaults(QWidget* root) {
    QStringList faults;
    QList<QWidget*> onTop;
    const QList<QWidget*> all = root->findChildren<QWidget*>();
    for (QWidget* w : all) {
        // A dialog or popup can be a child in the object tree and still be a window of its own,
        // placed outside its parent's rectangle.
        if (w->isWindow() || !showing(w, root)) continue;

        // Beyond its parent: cut off, or beyond the window. Scrolled content is cut by its view on purpose.
        QWidget* parent = w->parentWidget();
        if (parent && !isViewport(parent)) {
            // Both rectangles are in the parent's coordinates. In a parent 100 px wide, a child at
            // 0 may be 101 px wide; at 102 it is reported.
            const QRect inside = parent->rect().adjusted(-kSlack, -kSlack, kSlack, kSlack);
            if (!inside.contains(w->geometry()))
                faults << describe(w) + QStringLiteral(" lies beyond ") + describe(parent) + QStringLiteral(": ") +
                              QStringLiteral("%1,%2 %3x%4 in %5x%6")
                                  .arg(w->x()).arg(w->y()).arg(w->width()).arg(w->height())
                                  .arg(parent->width()).arg(parent->height());
        }
        // A strip that scrolls only sideways (a wide grid) may be wider than its view; a page may not.
        if (auto* area = qobject_cast<QScrollArea*>(w); area && area->widget() && area->widget()->isVisible()) {
            const bool sidewaysStrip = area->verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOff &&
                                       area->horizontalScrollBarPolicy() != Qt::ScrollBarAlwaysOff;
            if (!sidewaysStrip && area->widget()->width() > area->viewport()->width() + kSlack) {
                faults << describe(area) + QStringLiteral(" holds content ") + QString::number(area->widget()->width()) +
                              QStringLiteral(" px wide in a view ") + QString::number(area->viewport()->width()) +
                              QStringLiteral(" px wide");
            }
        }

        // The first matching type wins, so each widget gets at most one text check.
        if (auto* label = qobject_cast<QLabel*>(w)) checkLabel(label, faults);
        else if (auto* button = qobject_cast<QAbstractButton*>(w)) checkButton(button, faults);
        else if (auto* field = qobject_cast<QLineEdit*>(w)) {
            // The line edit inside a picker or spin box is a part of that control, not a field of
            // its own.
            if (!qobject_cast<QComboBox*>(field->parentWidget()) && !qobject_cast<QAbstractSpinBox*>(field->parentWidget()))
                checkField(field, faults);
        } else if (auto* picker = qobject_cast<QComboBox*>(w)) checkPicker(picker, faults);
        else if (auto* header = qobject_cast<QHeaderView*>(w)) checkHeader(header, faults);

        if (!isTextControl(w)) continue;
        // Only the unclipped part counts, so controls scrolled out of sight are not compared, nor
        // are slivers of a pixel.
        const QRect seen = visibleRect(w, root);
        if (seen.width() <= 1 || seen.height() <= 1) continue;
        if (covered(w, root, seen.center())) continue;
        onTop << w;
    }

    // Starting j after i compares each pair once, so an overlap is reported a single time.
    for (qsizetype i = 0; i < onTop.size(); ++i) {
        for (qsizetype j = i + 1; j < onTop.size(); ++j) {
            QWidget* a = onTop[i];
            QWidget* b = onTop[j];
            // A control inside another, such as the line edit of a spin box, overlaps it by
            // design.
            if (a->isAncestorOf(b) || b->isAncestorOf(a)) continue;
            const QRect both = visibleRect(a, root) & visibleRect(b, root);
            // Neighbours may share one row or column of pixels; the overlap must exceed one pixel
            // in both directions.
            if (both.width() > 1 && both.height() > 1)
                faults << describe(a) + QStringLiteral(" and ") + describe(b) + QStringLiteral(" overlap");
        }
    }
    return faults;
}

QStringList shot(QWidget* root, const QString& fileName) {
    // Pending layout requests are delivered first, so that the picture and the check see the same
    // settled geometry.
    processEvents();
    const QImage image = root->grab().toImage();
    EXPECT_FALSE(image.isNull()) << fileName.toStdString();
    const QString folder = qEnvironmentVariable("VELMORA_SHOT_DIR");
    if (!folder.isEmpty()) {
        // The picture is saved before the layout is checked, so a failing screen can still be
        // looked at. QImage::save does not create the folder, which must therefore exist.
        EXPECT_TRUE(image.save(QDir(folder).filePath(fileName))) << fileName.toStdString();
    }
    const QStringList faults = layoutFaults(root);
    // An EXPECT rather than an ASSERT, so the faults are still returned to the caller after the
    // failure is recorded.
    EXPECT_TRUE(faults.isEmpty()) << fileName.toStdString() << ":\n  " << faults.join(QStringLiteral("\n  ")).toStdString();
    return faults;
}

QStringList columnFaults(const QTableView* table) {
    QStringList faults;
    const QHeaderView* header = table->horizontalHeader();
    const int view = table->viewport()->width();
    for (int c = 0; c < header->count(); ++c) {
        if (header->isSectionHidden(c)) continue;
        // Where the column stands in the whole row, not where the view happens to be scrolled to.
        const int end = header->sectionPosition(c) + header->sectionSize(c);
        // With a view of 300 px and columns of 100, 120 and 90, the ends fall at 100, 220 and 310,
        // so only the third is reported.
        if (end > view + kSlack) {
            // Without a model there is no title, and the column's number stands in for it.
            const QString title = header->model() ? header->model()->headerData(c, Qt::Horizontal).toString() : QString::number(c);
            faults << QStringLiteral("the column \"") + title + QStringLiteral("\" of ") + describe(table) +
                          QStringLiteral(" ends at ") + QString::number(end) + QStringLiteral(" px in a view ") +
                          QString::number(view) + QStringLiteral(" px wide");
        }
    }
    // A range above zero means the table can be scrolled sideways; this is reported in addition to
    // the columns found above.
    if (table->horizontalScrollBar()->maximum() > 0)
        faults << describe(table) + QStringLiteral(" scrolls sideways");
    return faults;
}

QColor fillColour(QWidget* button) {
    const QImage image = button->grab().toImage();
    if (image.isNull()) return {};
    // The image is in device pixels. At a ratio of 2 the 6 px inset becomes 12, while
    // image.height() is already scaled and is only halved.
    const qreal ratio = image.devicePixelRatio();
    return image.pixelColor(QPoint(int(6 * ratio), int(image.height() / 2)));
}

} // namespace vltest
