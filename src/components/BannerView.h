#pragma once
// A one-line outcome message: a screen keeps at most one Banner and shows it in a BannerView. Showing a
// banner plays its sound once; it stays until the user closes it or the screen replaces or clears it.
#include "components/WrappedLabel.h"
#include "utilities/SoundEffects.h"

#include <QLabel>
#include <QUuid>
#include <QWidget>

#include <optional>

class QToolButton;

namespace vl {

struct Banner {
    QUuid id = QUuid::createUuid();  // every banner made is a new one; a copy is the same banner
    QString text;
    bool isError = false;
    // The sound played when it is shown; without one, the error sound for an error and the saved sound
    // otherwise.
    std::optional<SoundEffect> sound;

    static Banner success(QString text, std::optional<SoundEffect> sound = std::nullopt) {
        return Banner{QUuid::createUuid(), std::move(text), false, sound};
    }
    static Banner failure(QString text, std::optional<SoundEffect> sound = std::nullopt) {
        return Banner{QUuid::createUuid(), std::move(text), true, sound};
    }
    SoundEffect effect() const { return sound.value_or(isError ? SoundEffect::error : SoundEffect::saved); }
    friend bool operator==(const Banner&, const Banner&) = default;
};

// A label that shows at most a number of lines of plain text, cutting the last one with "…". Its
// height is worked out once per width for the lines shown, as WrappedLabel does.
class ClampedLabel : public WrappedLabel {
    Q_OBJECT
public:
    explicit ClampedLabel(int maxLines, QWidget* parent = nullptr);
    void setFullText(const QString& text);
    const QString& fullText() const { return full_; }
    // The lines shown, at the label's current width.
    QStringList shownLines() const { return shown_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void relayout();
    int maxLines_;
    QString full_;
    QStringList shown_;
    int laidOutWidth_ = -1;   // the width shown_ was made for (-1: to be made again)
};

class BannerView : public QWidget {
    Q_OBJECT
public:
    explicit BannerView(QWidget* parent = nullptr);

    const std::optional<Banner>& banner() const { return banner_; }
    // Absent hides the view. A banner with another id than the one shown plays its sound once, now when
    // the view is on screen, else when it comes on screen; the same banner again plays nothing.
    void setBanner(std::optional<Banner> banner);
    void clear() { setBanner(std::nullopt); }

    // Shortcuts for the screens.
    void showSuccess(const QString& text, std::optional<SoundEffect> sound = std::nullopt) {
        setBanner(Banner::success(text, sound));
    }
    void showError(const QString& text, std::optional<SoundEffect> sound = std::nullopt) {
        setBanner(Banner::failure(text, sound));
    }

signals:
    // Every change of the banner, the user's close included.
    void bannerChanged();
    // The user pressed the close button; the banner is now absent.
    void closed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void playIfNew();

    std::optional<Banner> banner_;
    std::optional<QUuid> played_;  // the banner whose sound has sounded while the view is on screen
    QLabel* symbol_;
    ClampedLabel* text_;
    QToolButton* close_;
};

} // namespace vl
