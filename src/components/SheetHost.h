#pragma once
// Sheets shown inside the window, over its content, instead of as separate dialog windows.
//
// A SheetHost covers one widget of a window (the main window's content) with a dimmed layer and shows
// one sheet in a frame on it. The layer takes every click and key meant for the content below, so the
// sheet is modal within the window, while the window itself stays free: its close button and its menu
// commands still reach it, and the window can ask before it closes with a sheet up.
//
// A sheet presented while another is up goes over it; only the top one can be used, and ending it
// shows the one below again. Sheets never close themselves: a sheet tells what happened through its
// signals (done, cancelled, …), and the host ends it on the ones it was presented with, or the screen
// that presented it ends it.
#include <QList>
#include <QPointer>
#include <QWidget>

namespace vl {

class SheetHost : public QWidget {
    Q_OBJECT
public:
    // Covers `content`, following its size. One host per window is the rule; see of().
    explicit SheetHost(QWidget* content);
    ~SheetHost() override;

    // The host of the window that `widget` is in. When that window has none, one is made over the
    // whole window, so a screen shown on its own (in a test, say) can present sheets too.
    static SheetHost* of(QWidget* widget);
    // The host of that window, or nullptr when it has none; never makes one.
    static SheetHost* find(QWidget* widget);

    // Shows `sheet` on top, takes ownership, and gives it the keyboard focus.
    void present(QWidget* sheet);
    // The same, and ends the sheet when it emits any of `endings`, after the slots connected to that
    // signal before: `host->present(sheet, &RenameSheet::done, &RenameSheet::cancelled)`.
    template <class Sheet, class... Endings>
    Sheet* present(Sheet* sheet, Endings... endings) {
        present(static_cast<QWidget*>(sheet));
        (connect(sheet, endings, this, [this, sheet] { dismiss(sheet); }), ...);
        return sheet;
    }
    // Ends `sheet` and every sheet above it; the sheets are deleted later, in the event loop.
    // A widget that is not a sheet of this host is left alone.
    void dismiss(QWidget* sheet);
    // Ends the top sheet, if any.
    void dismissTop();
    // Ends every sheet, the top one first.
    void dismissAll();

    bool isPresenting() const { return !sheets_.isEmpty(); }
    // The sheet on top, or nullptr.
    QWidget* currentSheet() const;
    // Every sheet, bottom first.
    QList<QWidget*> sheets() const;
    QWidget* content() const { return content_; }

signals:
    void presented(QWidget* sheet);
    // Emitted for each sheet ended, before it is deleted.
    void dismissed(QWidget* sheet);
    void presentingChanged(bool presenting);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Entry {
        QPointer<QWidget> sheet;
        QWidget* frame = nullptr;
    };
    void layoutSheets();
    void updateStacking();
    void focusTopSheet();
    bool isInsideTopSheet(const QWidget* w) const;
    bool isUnderContent(const QWidget* w) const;

    QPointer<QWidget> content_;
    QList<Entry> sheets_;
};

} // namespace vl
