/*
 * Keeps a stack of sheets, each in its own frame on a dimmed layer over the content. present and
 * dismiss change the stack and then call updateStacking, which shows only the top frame, lays it
 * out and moves the focus into it, or hides the layer once the stack is empty. While a sheet is
 * up, an application-wide event filter holds back keys and clicks sent to widgets inside the
 * content but outside the top sheet. That filter goes in with the first sheet and comes out after
 * the last.
 */
#include "components/SheetHost.h"

#include <QApplication>
#include <QEvent>
#include <QFrame>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace vl {

namespace {

// Space in pixels kept free between a sheet and each edge of the layer.
constexpr int kMargin = 24;

// The frame a sheet is shown in. Tab and Shift+Tab go round the sheet's own controls: past the last
// one the keyboard comes back to the first, rather than leaving for the screen under the sheet (which
// cannot take it, so it stayed on the last control).
class SheetFrame final : public QFrame {
public:
    using QFrame::QFrame;

protected:
    // Collects the sheet's usable Tab stops in focus order, finds the current one and steps from
    // it with wrap-around. Returning true tells Qt the move is done, so the focus is not passed on
    // to the parent.
    bool focusNextPrevChild(bool next) override {
        QList<QWidget*> order;
        int guard = 0;
        // The guard ends the walk even if the focus chain never comes back to this frame.
        for (QWidget* w = nextInFocusChain(); w && w != this && guard < 100000; w = w->nextInFocusChain(), ++guard) {
            if (isAncestorOf(w) && w->isEnabled() && w->isVisibleTo(this) && !w->focusProxy() &&
                (w->focusPolicy() & Qt::TabFocus))
                order << w;
        }
        if (order.isEmpty()) return QFrame::focusNextPrevChild(next);
        // The focus may sit on an inner widget that is no Tab stop itself, so the search climbs to
        // the nearest parent that is one.
        QWidget* focused = QApplication::focusWidget();
        while (focused && focused != this && !order.contains(focused)) focused = focused->parentWidget();
        const qsizetype at = order.indexOf(focused);
        const qsizetype n = order.size();
        // With three stops, going on from index 2 gives 3 % 3 = 0, and going back from 0 gives (0
        // + 2) % 3 = 2. With no current stop, Tab starts at the first and Shift+Tab at the last.
        const qsizetype to = at < 0 ? (next ? 0 : n - 1) : (at + (next ? 1 : n - 1)) % n;
        order[to]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        return true;
    }
};

} // namespace

SheetHost::SheetHost(QWidget* content) : QWidget(content), content_(content) {
    setObjectName(QStringLiteral("sheetHost"));
    // Mouse events not handled here must not travel up to the content, which is this widget's
    // parent.
    setAttribute(Qt::WA_NoMousePropagation);
    setFocusPolicy(Qt::NoFocus);
    hide();
    if (content) {
        setGeometry(content->rect());
        content->installEventFilter(this);
    }
}

SheetHost::~SheetHost() {
    qApp->removeEventFilter(this);
    // The sheets go with this widget's children, after this object is no longer one.
    for (const Entry& e : sheets_) {
        // Otherwise the destroyed handler would run during the deletion of the children and use a
        // stack that is already gone.
        if (e.sheet) disconnect(e.sheet, nullptr, this, nullptr);
    }
    sheets_.clear();
}

SheetHost* SheetHost::find(QWidget* widget) {
    if (!widget) return nullptr;
    QWidget* window = widget->window();
    // A host made without content is its own window, and findChild would not return the window
    // itself.
    if (auto* self = qobject_cast<SheetHost*>(window)) return self;
    return window->findChild<SheetHost*>();
}

SheetHost* SheetHost::of(QWidget* widget) {
    if (!widget) return nullptr;
    if (SheetHost* host = find(widget)) return host;
    return new SheetHost(widget->window());
}

void SheetHost::present(QWidget* sheet) {
    if (!sheet) return;
    for (const Entry& e : sheets_) {
        if (e.sheet == sheet) return;  // already up
    }
    // Read before the stack grows, so the filter is installed and presentingChanged sent only for
    // the first sheet.
    const bool wasPresenting = isPresenting();

    auto* frame = new SheetFrame(this);
    frame->setObjectName(QStringLiteral("sheetFrame"));
    frame->setFrameShape(QFrame::StyledPanel);
    frame->setAutoFillBackground(true);
    frame->setBackgroundRole(QPalette::Window);
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(0, 0, 0, 0);
    // The layout makes the frame the sheet's parent, so deleting the frame deletes the sheet too.
    layout->addWidget(sheet);
    sheet->show();
    // The frame's layout requests arrive in eventFilter, which lets a sheet that changes its size
    // hint be placed again.
    frame->installEventFilter(this);

    // The entry is looked up by its frame because its pointer to the sheet is already null when
    // destroyed is emitted. Only this entry goes; sheets above it stay up.
    connect(sheet, &QObject::destroyed, this, [this, frame](QObject*) {
        // A sheet deleted by its owner ends like a dismissed one.
        for (qsizetype i = 0; i < sheets_.size(); ++i) {
            if (sheets_[i].frame == frame) {
                sheets_.removeAt(i);
                frame->deleteLater();
                updateStacking();
                if (!isPresenting()) emit presentingChanged(false);
                return;
            }
        }
    });

    sheets_.append({sheet, frame});
    if (content_) setGeometry(content_->rect());
    show();
    raise();
    if (!wasPresenting) qApp->installEventFilter(this);
    updateStacking();
    emit presented(sheet);
    if (!wasPresenting) emit presentingChanged(true);
}

void SheetHost::dismiss(QWidget* sheet) {
    qsizetype index = -1;
    for (qsizetype i = 0; i < sheets_.size(); ++i) {
        if (sheets_[i].sheet == sheet) index = i;
    }
    // A null argument is refused as well, since it could match an entry whose sheet has just been
    // deleted.
    if (index < 0 || !sheet) return;
    // Ends sheets from the top down: with A, B and C up, dismissing B ends C, then B, and leaves
    // A.
    while (sheets_.size() > index) {
        Entry e = sheets_.takeLast();
        if (e.sheet) {
            // The frame's deletion later destroys the sheet, and that must not be handled as a
            // second ending.
            disconnect(e.sheet, &QObject::destroyed, this, nullptr);
            emit dismissed(e.sheet);
        }
        e.frame->hide();
        // Deletion waits for the event loop because this call often comes from a signal the sheet
        // is still emitting.
        e.frame->deleteLater();
    }
    updateStacking();
    if (!isPresenting()) emit presentingChanged(false);
}

void SheetHost::dismissTop() {
    if (QWidget* top = currentSheet()) dismiss(top);
}

void SheetHost::dismissAll() {
    while (QWidget* top = currentSheet()) dismiss(top);
}

QWidget* SheetHost::currentSheet() const { return sheets_.isEmpty() ? nullptr : sheets_.last().sheet.data(); }

QList<QWidget*> SheetHost::sheets() const {
    QList<QWidget*> out;
    for (const Entry& e : sheets_) {
        if (e.sheet) out << e.sheet.data();
    }
    return out;
}

void SheetHost::updateStacking() {
    if (sheets_.isEmpty()) {
        qApp->removeEventFilter(this);
        // Asked before hide, because hiding the layer takes the focus away from its children.
        const bool hadFocus = isAncestorOf(QApplication::focusWidget());
        hide();
        if (hadFocus && content_) content_->setFocus(Qt::OtherFocusReason);
        return;
    }
    // Only the top sheet shows; the ones below wait, as they are, until it ends.
    for (qsizetype i = 0; i < sheets_.size(); ++i) sheets_[i].frame->setVisible(i == sheets_.size() - 1);
    sheets_.last().frame->raise();
    layoutSheets();
    // Comes last, since a widget must be visible to take the focus.
    focusTopSheet();
}

void SheetHost::layoutSheets() {
    // In an 800 by 600 layer the area is 752 by 552. A 400 by 300 sheet then gets x = 24 + 352 / 2
    // = 200 and y = 24 + 252 / 3 = 108, a little above the middle. A larger sheet is cut down to
    // the area.
    const QRect area = rect().adjusted(kMargin, kMargin, -kMargin, -kMargin);
    for (const Entry& e : sheets_) {
        QSize size = e.frame->sizeHint().expandedTo(e.frame->minimumSizeHint());
        size = size.boundedTo(area.size()).expandedTo(QSize(1, 1));
        const int x = area.left() + (area.width() - size.width()) / 2;
        const int y = area.top() + qMax(0, (area.height() - size.height()) / 3);
        e.frame->setGeometry(QRect(QPoint(x, y), size));
    }
}

void SheetHost::focusTopSheet() {
    QWidget* sheet = currentSheet();
    if (!sheet) return;
    // Focus already inside the sheet is left where the user put it.
    if (QWidget* w = QApplication::focusWidget(); w && sheet->isAncestorOf(w)) return;
    // A sheet remembers its last focused child, so one that is uncovered again resumes there.
    // Failing that, the first usable Tab stop is taken, and last the sheet itself.
    if (QWidget* chosen = sheet->focusWidget(); chosen && sheet->isAncestorOf(chosen) && chosen->isEnabled()) {
        chosen->setFocus(Qt::OtherFocusReason);
        return;
    }
    int guard = 0;
    for (QWidget* w = sheet->nextInFocusChain(); w && w != sheet && guard < 10000; w = w->nextInFocusChain(), ++guard) {
        if (sheet->isAncestorOf(w) && w->isEnabled() && w->isVisibleTo(sheet) && (w->focusPolicy() & Qt::TabFocus)) {
            w->setFocus(Qt::TabFocusReason);
            return;
        }
    }
    sheet->setFocus(Qt::OtherFocusReason);
}

bool SheetHost::isInsideTopSheet(const QWidget* w) const {
    if (sheets_.isEmpty() || !w) return false;
    const QWidget* frame = sheets_.last().frame;
    return w == frame || frame->isAncestorOf(w);
}

bool SheetHost::isUnderContent(const QWidget* w) const {
    return w && content_ && (w == content_ || content_->isAncestorOf(w));
}

// Serves three kinds of watched object: the content, for its size and new children; the frames,
// for layout requests; and, while a sheet is up, everything in the application. Returning true
// stops an event, false lets it through.
bool SheetHost::eventFilter(QObject* watched, QEvent* event) {
    if (watched == content_) {
        if (event->type() == QEvent::Resize) {
            setGeometry(content_->rect());
        } else if (event->type() == QEvent::ChildAdded && isPresenting()) {
            raise();  // a widget added to the content later must not cover the sheet
        }
        return false;
    }
    if (event->type() == QEvent::LayoutRequest) {
        for (const Entry& e : sheets_) {
            if (e.frame == watched) {
                layoutSheets();
                break;
            }
        }
        return false;
    }
    // The application filter also sees objects that are no widgets, so the type is checked before
    // the cast.
    if (!isPresenting() || !watched->isWidgetType()) return false;
    auto* w = static_cast<QWidget*>(watched);
    // Widgets outside the content keep working, and the layer itself is let through to take its
    // own clicks.
    if (!isUnderContent(w) || isInsideTopSheet(w) || w == this) return false;
    switch (event->type()) {
    // The call is queued so that the focus change under way can finish first.
    case QEvent::FocusIn:
        // The content below a sheet cannot hold the keyboard: send it back to the sheet.
        QMetaObject::invokeMethod(this, [this] { focusTopSheet(); }, Qt::QueuedConnection);
        return false;
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Shortcut:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
        return true;
    default:
        return false;
    }
}

void SheetHost::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), QColor(0, 0, 0, 70));
}

void SheetHost::mousePressEvent(QMouseEvent* event) { event->accept(); }

void SheetHost::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // A resize of the content sets this layer's geometry, which leads here and centres the sheets
    // again.
    layoutSheets();
}

} // namespace vl
